#!/usr/bin/env bash
# Whole-process benchmarks of zel runs, each measured in the same hyperfine run as what
# it is compared with (a dynamically linked C++ hello-world, bwbasic, a smaller folder),
# so that the ratios hold on any machine; the runner's jumps and used files in process;
# and the window frontend's start, when an X server can be started.
#   bench/run.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
zel=$build/zel
command -v hyperfine >/dev/null || { echo "bench: hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

printf '#include <iostream>\nint main() { std::cout << "hello, world\\n"; }\n' > hello.cpp
g++ -O2 -o hello hello.cpp

# The same empty lesson in a folder of its own and in a folder of 2000 other files: the
# settings files zel looks for at start are absent from both.
mkdir one many
: > one/EMPTY.ZEL
: > many/EMPTY.ZEL
for i in $(seq 1 2000); do : > "many/FILE$i.DAT"; done
: > EMPTY.ZEL
for i in $(seq 1 1500); do printf 'This is text line number %d of the lesson.\r\n' "$i"; done > TEXT.ZEL
for i in $(seq 1 1500); do printf '20 PRINT "This is text line number %d of the lesson."\n' "$i"; done |
  awk '{ sub(/^20/, NR * 10); print }' > text.bas
# A lesson of a million lines that waits at its first line; of it 1500 lines are kept.
printf '.PAU\r\n' > PAUSE.ZEL
{ printf '.PAU\r\n'; seq 2 1000000 | sed 's/.*/Line & of a long lesson file.\r/'; } > LONG.ZEL

# Mode 9: 10 full-screen fills, 100 circles, 1000 lines and 200 figure strings.
{
  printf '.SCR 9\r\n'
  for i in $(seq 1 10); do printf '.PAI CENTER=(320,175) COLOR=%d BOUND=15\r\n' "$((i % 14 + 1))"; done
  for i in $(seq 1 100); do printf '.CIR CENTER=(%d,175) RADIUS=%d COLOR=%d\r\n' "$((i * 6))" "$((i + 20))" "$((i % 15))"; done
  for i in $(seq 1 1000); do printf '.LIN (%d,0)-(%d,349)\r\n' "$((i % 640))" "$(((i * 7) % 640))"; done
  for i in $(seq 1 200); do printf '.DRA (*BM%d,%d C%d R40 D30 L40 U30 E10 F10 TA45 R20 TA0*)\r\n' "$((i * 3))" "$((i % 300))" "$((i % 15))"; done
} > DRAW.ZEL

quiet=(--style none)
hyperfine "${quiet[@]}" --warmup 20 --min-runs 200 -N --export-json start.json \
  "./hello" "$zel --frontend=headless EMPTY" "$zel --frontend=headless TEXT" \
  "env -C one $zel --frontend=headless EMPTY" "env -C many $zel --frontend=headless EMPTY"
hyperfine "${quiet[@]}" --warmup 5 --min-runs 50 -N -i --export-json long.json \
  "$zel --frontend=headless --keys= PAUSE" "$zel --frontend=headless --keys= LONG"
hyperfine "${quiet[@]}" --warmup 5 --min-runs 50 -N --export-json draw.json \
  "./hello" "$zel --frontend=headless DRAW"
if command -v bwbasic >/dev/null; then
  printf 'SYSTEM\n' >> text.bas
  hyperfine "${quiet[@]}" --warmup 5 --min-runs 30 -N --export-json bas.json \
    "$zel --frontend=headless TEXT" "bwbasic text.bas" || true
fi
if [ -x "$build/script_bench" ]; then
  BENCH_DIR=$work "$build/script_bench" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true > script.json
fi

# The window frontend under a private X server: an empty lesson opens the window, draws
# its first frame and ends.
if command -v Xvfb >/dev/null && [ -e /usr/bin/time ]; then
  exec 3< <(Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>&1 2>/dev/null & echo "pid $!")
  read -r _ xvfb_pid <&3
  read -r display <&3 || display=
  if [ -n "$display" ]; then
    DISPLAY=:$display hyperfine "${quiet[@]}" --warmup 3 --min-runs 20 -N --export-json window.json \
      "$zel --frontend=window EMPTY" "$zel --frontend=headless EMPTY"
    DISPLAY=:$display /usr/bin/time -f %M -o window.rss "$zel" --frontend=window EMPTY
  fi
fi

PYTHONPATH=$here python3 - <<'PY'
import os
from rows import means, mean_of, medians, row
r = means("start.json")
hello = r["./hello"]
row("empty lesson, headless, vs a C++ hello-world", "1.45 x", 1.2, mean_of(r, " EMPTY") / hello)
one = [v for k, v in r.items() if k.startswith("env -C one")][0]
many = [v for k, v in r.items() if k.startswith("env -C many")][0]
row("the same in a folder of 2000 files vs a folder of one", "2.56 x", 1.1, many / one)
row("1500-line text lesson vs hello", "2.08 x", 1.5, mean_of(r, " TEXT") / hello)
if os.path.exists("bas.json"):
    b = means("bas.json")
    zel = [v for k, v in b.items() if "zel" in k][0]
    bas = [v for k, v in b.items() if "bwbasic" in k][0]
    row("1500-line text lesson vs bwbasic printing 1500 lines", "0.40 x", 0.3, zel / bas)
if os.path.exists("script.json"):
    s = medians("script.json")
    plain = s["used_file_1m/plain"]
    row("used file of 1 M lines, read through", "857-895 ms", 100, plain, " ms")
    row("the same, 1000 lines of 1000 continued parts, vs without", "(quadratic)", 1.1,
        s["used_file_1m/joined"] / plain)
l = means("long.json")
row("lesson file of 1 M lines (1500 used) to its first screen", "412-450 ms", 5,
    (mean_of(l, " LONG") - mean_of(l, " PAUSE")) * 1000, " ms")
if os.path.exists("script.json"):
    row("100 000 jumps to a label 1000 lines down", "900-1300 ms", 100, s["jumps_100000"], " ms")
d = means("draw.json")
row("drawing lesson (10 fills, 100 circles, 1000 lines, 200 figures) vs hello", "5.2 x", 3,
    mean_of(d, " DRAW") / d["./hello"])
if os.path.exists("window.json"):
    w = means("window.json")
    row("window frontend: empty lesson to its first frame and end", "145 ms", 60,
        [v for k, v in w.items() if "window" in k][0] * 1000, " ms")
    row("window frontend: its memory (largest resident set)", "89 MB", 40,
        int(open("window.rss").read().split()[-1]) / 1024, " MB")
else:
    print("window frontend: not measured (no Xvfb)")
PY
