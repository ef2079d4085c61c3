#!/usr/bin/env bash
# Whole-process benchmarks of headless zel runs, each measured in the same hyperfine run
# as a dynamically linked C++ hello-world, so that the ratios hold on any machine.
#   bench/run.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
zel=$build/zel
command -v hyperfine >/dev/null || { echo "bench: hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '#include <iostream>\nint main() { std::cout << "hello, world\\n"; }\n' > hello.cpp
g++ -O2 -o hello hello.cpp

: > EMPTY.ZEL
for i in $(seq 1 1500); do printf 'This is text line number %d of the lesson.\r\n' "$i"; done > TEXT.ZEL
for i in $(seq 1 1500); do printf '20 PRINT "This is text line number %d of the lesson."\n' "$i"; done |
  awk '{ sub(/^20/, NR * 10); print }' > text.bas

for i in $(seq 1 1500); do printf 'Line %d with (.CHR 65) and (.CHR 66) codes (.INF 1) here.\r\n' "$i"; done > INLINE.ZEL
for i in $(seq 1 1000); do printf '@GOT:L%d\r\nskipped\r\n@LAB:L%d\r\n' "$i" "$i"; done > JUMPS.ZEL

# Mode 9: 10 full-screen fills, 100 circles, 1000 lines and 200 figure strings.
{
  printf '.SCR 9\r\n'
  for i in $(seq 1 10); do printf '.PAI CENTER=(320,175) COLOR=%d BOUND=15\r\n' "$((i % 14 + 1))"; done
  for i in $(seq 1 100); do printf '.CIR CENTER=(%d,175) RADIUS=%d COLOR=%d\r\n' "$((i * 6))" "$((i + 20))" "$((i % 15))"; done
  for i in $(seq 1 1000); do printf '.LIN (%d,0)-(%d,349)\r\n' "$((i % 640))" "$(((i * 7) % 640))"; done
  for i in $(seq 1 200); do printf '.DRA (*BM%d,%d C%d R40 D30 L40 U30 E10 F10 TA45 R20 TA0*)\r\n' "$((i * 3))" "$((i % 300))" "$((i % 15))"; done
} > DRAW.ZEL

runs=(--warmup 20 --min-runs 200 -N)
hyperfine "${runs[@]}" --export-json empty.json \
  "./hello" "$zel --frontend=headless EMPTY" "$zel --frontend=headless TEXT"
hyperfine --warmup 10 --min-runs 100 -N --export-json script.json \
  "./hello" "$zel --frontend=headless INLINE" "$zel --frontend=headless JUMPS"
hyperfine --warmup 5 --min-runs 50 -N --export-json draw.json \
  "./hello" "$zel --frontend=headless DRAW"
if command -v bwbasic >/dev/null; then
  printf 'SYSTEM\n' >> text.bas
  hyperfine --warmup 5 --min-runs 30 -N --export-json bas.json \
    "$zel --frontend=headless TEXT" "bwbasic text.bas" || true
fi

python3 - <<'PY'
import json
r = {x["command"]: x["mean"] for x in json.load(open("empty.json"))["results"]}
hello = r["./hello"]
for name, limit in (("EMPTY", 2.5), ("TEXT", 5.0)):
    mean = [v for k, v in r.items() if k.endswith(name)][0]
    ratio = mean / hello
    print(f"zel {name:5s}: {mean*1000:.2f} ms, {ratio:.2f} x hello-world (target {limit} x)"
          f" {'ok' if ratio <= limit else 'SLOW'}")
s = {x["command"]: x["mean"] for x in json.load(open("script.json"))["results"]}
hello2 = s["./hello"]
for name, lines in (("INLINE", 1500), ("JUMPS", 3000)):
    mean = [v for k, v in s.items() if k.endswith(name)][0]
    work = max(mean - hello2, 1e-6)
    print(f"zel {name:6s}: {mean*1000:.2f} ms, about {lines / work:,.0f} lines a second"
          f" beyond process start-up")
d = {x["command"]: x["mean"] for x in json.load(open("draw.json"))["results"]}
hello3 = d["./hello"]
mean = [v for k, v in d.items() if k.endswith("DRAW")][0]
ratio = mean / hello3
print(f"zel DRAW  : {mean*1000:.2f} ms, {ratio:.2f} x hello-world (target 15 x)"
      f" {'ok' if ratio <= 15 else 'SLOW'}")
try:
    b = {x["command"]: x["mean"] for x in json.load(open("bas.json"))["results"]}
    zel = [v for k, v in b.items() if "zel" in k][0]
    bas = [v for k, v in b.items() if "bwbasic" in k][0]
    print(f"zel TEXT {zel*1000:.2f} ms against bwbasic {bas*1000:.2f} ms: "
          f"{'faster' if zel < bas else 'SLOWER'}")
except FileNotFoundError:
    pass
PY
