#!/usr/bin/env bash
# The painter's drawing operations (build/painter_bench), printed as ratios beside their
# goals: the full-screen fill against a memset and against a plain C scan-line fill of
# the same screen, the screen clear against a memset.
#   bench/painter.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
[ -x "$build/painter_bench" ] || { echo "bench: $build/painter_bench is not built (libbenchmark-dev)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/painter_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json > "$work/painter.json"
cd "$work"
PYTHONPATH=$here python3 - <<'PY'
from rows import medians, row
m = medians("painter.json")
for name, value in sorted(m.items()):
    print(f"  {name:40s} {value * 1000:10.1f} us")
row("full-screen PAINT, mode 9, vs a plain C scan-line fill", "1.2-2 x", 1.0,
    m["flood_fill_full_screen/mode9"] / m["plain_scanline_fill/mode9"])
row("full-screen PAINT, mode 9, vs a memset", "-", 500,
    m["flood_fill_full_screen/mode9"] / m["memset/mode9"])
row("screen clear, mode 9, vs a memset", "-", 20, m["clear/mode9"] / m["memset/mode9"])
PY
