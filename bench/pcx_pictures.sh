#!/usr/bin/env bash
# The picture program against netpbm's pcxtoppm on the same PCX files, in the same
# hyperfine runs, so that the ratios hold on any machine; the decoder alone in process;
# and the cost of a ".PCX" line in a headless lesson.
#   bench/pcx_pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
zel=$build/zel
zelpcx=$build/zelpcx
for tool in hyperfine ppmtopcx pcxtoppm; do
  command -v $tool >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Drawings with long runs and busy parts, as real pictures have.
python3 - <<'PY'
def ppm(name, w, h, colors, pick):
    with open(name, 'wb') as out:
        out.write(b'P6\n%d %d\n255\n' % (w, h))
        out.write(bytes(v for y in range(h) for x in range(w) for v in colors[pick(x, y) % len(colors)]))
ega = [(r * 85, g * 85, b * 85) for r, g, b in
       [(0,0,0),(0,0,2),(0,2,0),(0,2,2),(2,0,0),(2,0,2),(2,1,0),(2,2,2),(1,1,1),(1,1,3),(1,3,1),(1,3,3),(3,1,1),(3,1,3),(3,3,1),(3,3,3)]]
ppm('P16.ppm', 640, 350, ega, lambda x, y: (x // 40 + y // 25) if y < 200 else (x * y // 97 + x // 3))
ppm('P256.ppm', 640, 480, [(i, (i * 7) % 256, 255 - i) for i in range(256)],
    lambda x, y: (x // 4 + y // 3) if y < 240 else (x * 3 + y * 5 + (x * y) // 41))
ppm('P1600.ppm', 1600, 1200, [(i, (i * 7) % 256, 255 - i) for i in range(256)],
    lambda x, y: (x // 4 + y // 3) if y < 600 else (x * 3 + y * 5 + (x * y) // 41))
ppm('P4.ppm', 320, 200, [(0, 0, 0), (85, 255, 255), (255, 85, 255), (255, 255, 255)],
    lambda x, y: (x // 16) ^ (y // 10) if y < 100 else (x + y * y // 7))
# The worst case for a decoder: 640 x 480 in 256 colours, every pixel a run of its own.
import struct
w, h = 640, 480
header = struct.pack('<BBBBHHHHHH', 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72) + bytes(48) + \
    struct.pack('<BBHH', 0, 1, w, 1) + bytes(58)
body = bytes(b for y in range(h) for x in range(w) for b in (0xC1, 0xC0 | ((x * 7 + y) & 0x3F)))
palette = bytes([12]) + bytes(v for i in range(256) for v in (i, (i * 7) % 256, 255 - i))
open('PW256.PCX', 'wb').write(header + body + palette)
PY
ppmtopcx P16.ppm > P16.PCX 2>/dev/null
ppmtopcx P256.ppm > P256.PCX 2>/dev/null
ppmtopcx P1600.ppm > P1600.PCX 2>/dev/null
ppmtopcx -packed P4.ppm > P4.PCX 2>/dev/null
printf '.SCR 9\r\n' > MODE.ZEL
printf '.SCR 9\r\n.PCX P16\r\n' > PICTURE.ZEL

runs=(--warmup 10 --min-runs 100 -N)
# Type 5 is the 640 x 350 16-colour screen, type 7 the 640 x 480 one (the 256-colour
# picture is decoded whole and drawn in its low four bits), type 0 the 320 x 200 one.
hyperfine "${runs[@]}" --export-json p16.json "pcxtoppm P16.PCX" "$zelpcx --frontend=headless P16 5, 0, 0"
# With a picture that is not there zelpcx does all but the picture's work: its floor.
# It then ends with the status of a picture not read, which this run expects (-i).
hyperfine "${runs[@]}" -i --export-json p256.json "pcxtoppm P256.PCX" "$zelpcx --frontend=headless P256 7, 0, 0" \
  "$zelpcx --frontend=headless NOSUCH 7, 0, 0"
hyperfine "${runs[@]}" --export-json p1600.json "pcxtoppm P1600.PCX" "$zelpcx --frontend=headless P1600 7, 0, 0"
hyperfine "${runs[@]}" --export-json p4.json "pcxtoppm P4.PCX" "$zelpcx --frontend=headless P4 0, 0, 0"
PATH=$build:$PATH hyperfine "${runs[@]}" --export-json lesson.json \
  "$zel --frontend=headless MODE" "$zel --frontend=headless PICTURE"

PYTHONPATH=$here python3 - <<'PY'
from rows import means, row
for name, label, before, goal in (
        ("p16", "640 x 350 x 16", "0.56 x", 0.5), ("p256", "640 x 480 x 256", "0.77 x", 0.5),
        ("p1600", "1600 x 1200 x 256", "0.31 x", 0.3), ("p4", "320 x 200 x 4", "-", 0.6)):
    r = means(name + ".json")
    ref = [v for k, v in r.items() if k.startswith("pcxtoppm")][0]
    own = [v for k, v in r.items() if "zelpcx" in k and "NOSUCH" not in k][0]
    row(f"zelpcx vs pcxtoppm, {label}", before, goal, own / ref)
    if name == "p256":
        floor = [v for k, v in r.items() if "NOSUCH" in k][0]
        print(f"  (zelpcx without a picture to show, its start-up alone: {floor / ref:.3g} x pcxtoppm)")
r = means("lesson.json")
cost = [v for k, v in r.items() if k.endswith("PICTURE")][0] - [v for k, v in r.items() if k.endswith("MODE")][0]
row(".PCX line in a headless lesson", "-", 10, cost * 1000, " ms")
PY

bench=$build/tests/pcx_decoder_bench
if [ -x "$bench" ]; then
  PCX_BENCH_DIR=$work "$bench" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true > decode.json
  PYTHONPATH=$here python3 - <<'PY'
from rows import medians, row
m = {k.split("/")[-1]: v for k, v in medians("decode.json").items()}
row("PCX decode in process, 640 x 350 x 16", "-", 0.6, m["ega_640x350x16"], " ms")
row("PCX decode in process, 640 x 480 x 256, natural runs", "0.84-0.90 ms", 0.6, m["vga_640x480x256"], " ms")
row("PCX decode in process, 640 x 480 x 256, worst-case runs", "1.10-1.19 ms", 0.6,
    m["vga_640x480x256_worst"], " ms")
PY
else
  echo "bench: $bench is not built (libbenchmark-dev)" >&2
fi
