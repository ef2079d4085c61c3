#!/usr/bin/env python3
"""Makes the reference pictures of the painter tests.

Each case of cases.txt is run as a small BASIC program in PC-BASIC (Debian's
python3-pcbasic), which emulates the PC graphics layer; the screen is read back with
GET in strips, saved with BSAVE and written to expected.txt as runs of colours.
  tests/data/painter/make_reference.py [CASE...]
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# mode: (width, height, bits per pixel or planes, planar)
MODES = {
    1: (320, 200, 2, False),
    2: (640, 200, 1, False),
    7: (320, 200, 4, True),
    8: (640, 200, 4, True),
    9: (640, 350, 4, True),
}
STRIP_BYTES = 2000


def read_cases(path):
    cases = []
    for raw in open(path, encoding="ascii"):
        line = raw.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        word, _, rest = line.strip().partition(" ")
        if word == "case":
            name, mode = rest.split()[:2]
            cases.append({"name": name, "mode": int(mode), "ops": []})
        else:
            cases[-1]["ops"].append((word, rest))
    return cases


def basic_field(value):
    return "" if value == "_" else value


def op_to_basic(mode, word, rest):
    a = rest.split()
    if word == "pset":
        colour = "," + a[2] if len(a) > 2 else ""
        return f"PSET ({a[0]},{a[1]}){colour}"
    if word == "line":
        colour = "," + a[4] if len(a) > 4 else ""
        return f"LINE ({a[0]},{a[1]})-({a[2]},{a[3]}){colour}"
    if word == "circle":
        fields = [basic_field(v) for v in a[3:]]
        tail = "".join("," + f for f in fields)
        return f"CIRCLE ({a[0]},{a[1]}),{a[2]}{tail}"
    if word == "paint":
        return f"PAINT ({a[0]},{a[1]}),{a[2]},{a[3]}"
    if word == "draw":
        return f'DRAW "{rest}"'
    if word == "color":
        return f"COLOR {a[0]}"
    if word == "getput":
        x1, y1, x2, y2, x, y, op = a
        return (f"GET ({x1},{y1})-({x2},{y2}),B%: "
                f"PUT ({x},{y}),B%,{op.upper()}")
    if word == "getwords":
        x1, y1, x2, y2 = (int(v) for v in a)
        size = block_bytes(mode, abs(x2 - x1) + 1, abs(y2 - y1) + 1)
        return (f"GET ({x1},{y1})-({x2},{y2}),A%: "
                f'BSAVE "W"+MID$(STR$(OPN),2)+".BIN",VARPTR(A%(0)),{size}')
    raise ValueError(f"unknown operation {word}")


def row_bytes_of(mode, width):
    _, _, bits, planar = MODES[mode]
    return (width + 7) // 8 * bits if planar else (width * bits + 7) // 8


def block_bytes(mode, width, height):
    """The bytes of an image block: two words of size, the rows, padded to a whole word."""
    return 4 + (row_bytes_of(mode, width) * height + 1) // 2 * 2


def program(case):
    mode = case['mode']
    width, height, bits, planar = MODES[mode]
    row_bytes = row_bytes_of(case["mode"], width)
    strip_rows = STRIP_BYTES // row_bytes
    lines = ["10 ON ERROR GOTO 9000", "20 DIM B%(2000), A%(1100): E$=\"\"",
             f"30 SCREEN {case['mode']}"]
    number = 100
    for index, (word, rest) in enumerate(case["ops"]):
        lines.append(f"{number} OPN={index}: {op_to_basic(case['mode'], word, rest)}")
        number += 10
    strip = 0
    for top in range(0, height, strip_rows):
        bottom = min(height, top + strip_rows) - 1
        lines.append(f"{number} GET (0,{top})-({width - 1},{bottom}),A%: "
                     f'BSAVE "S{strip}.BIN",VARPTR(A%(0)),'
                     f'{block_bytes(mode, width, bottom - top + 1)}')
        number += 10
        strip += 1
    lines.append(f'{number} OPEN "E.TXT" FOR OUTPUT AS #1: PRINT #1, E$: CLOSE #1: SYSTEM')
    lines.append("9000 E$=E$+STR$(OPN)+STR$(ERR): RESUME NEXT")
    return "\r\n".join(lines) + "\r\n", strip


def words_of(path):
    data = open(path, "rb").read()[7:]
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data) - 1, 2)]


def decode_block(words, mode):
    """The pixels of one image block, as rows of colour indices."""
    _, _, bits, planar = MODES[mode]
    width = words[0] if planar else words[0] // bits
    height = words[1]
    data = bytearray()
    for w in words[2:]:
        data += bytes((w & 0xFF, w >> 8))
    rows = []
    pos = 0
    for _ in range(height):
        if planar:
            plane_bytes = (width + 7) // 8
            row = [0] * width
            for plane in range(bits):
                for x in range(width):
                    if data[pos + x // 8] >> (7 - x % 8) & 1:
                        row[x] |= 1 << plane
                pos += plane_bytes
        else:
            row_bytes = (width * bits + 7) // 8
            per_byte = 8 // bits
            row = [data[pos + x // per_byte] >> (8 - bits * (x % per_byte + 1)) & ((1 << bits) - 1)
                   for x in range(width)]
            pos += row_bytes
        rows.append(row)
    return rows


def run_case(case):
    video = ["--video=vga"]
    work = tempfile.mkdtemp(prefix="painter-ref-")
    try:
        text, strips = program(case)
        with open(os.path.join(work, "CASE.BAS"), "w", newline="") as f:
            f.write(text)
        subprocess.run(["pcbasic", "CASE.BAS", "--interface=none", *video], cwd=work,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600, check=False)
        pixels = []
        for strip in range(strips):
            pixels += decode_block(words_of(os.path.join(work, f"S{strip}.BIN")), case["mode"])
        errors = open(os.path.join(work, "E.TXT")).read().replace("\x1a", " ").split()
        blocks = {}
        for name in os.listdir(work):
            if name.startswith("W") and name.endswith(".BIN"):
                words = words_of(os.path.join(work, name))
                blocks[int(name[1:-4])] = words
        return pixels, errors, blocks
    finally:
        shutil.rmtree(work)


def runs(pixels):
    flat = [c for row in pixels for c in row]
    out = []
    start = 0
    for i in range(1, len(flat) + 1):
        if i == len(flat) or flat[i] != flat[start]:
            out.append(f"{flat[start]}:{i - start}" if i - start > 1 else f"{flat[start]}")
            start = i
    return out


def main():
    cases = read_cases(os.path.join(HERE, "cases.txt"))
    wanted = set(sys.argv[1:])
    if wanted:
        cases = [c for c in cases if c["name"] in wanted]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        results = list(pool.map(run_case, cases))
    out_path = os.path.join(HERE, "expected.txt")
    old = {}
    if wanted and os.path.exists(out_path):
        name = None
        for line in open(out_path):
            if line.startswith("case "):
                name = line.split()[1]
                old[name] = []
            if name is not None:
                old[name].append(line)
    fresh = {}
    for case, (pixels, errors, blocks) in zip(cases, results):
        lines = [f"case {case['name']} {len(pixels[0])} {len(pixels)}\n"]
        pairs = [(int(errors[i]), int(errors[i + 1])) for i in range(0, len(errors), 2)]
        for op, err in pairs:
            lines.append(f"error {op} {err}\n")
        for op, words in sorted(blocks.items()):
            lines.append(f"words {op} " + " ".join(f"{w:04x}" for w in words) + "\n")
        tokens = runs(pixels)
        for i in range(0, len(tokens), 24):
            lines.append("pixels " + " ".join(tokens[i:i + 24]) + "\n")
        fresh[case["name"]] = lines
    order = [c["name"] for c in read_cases(os.path.join(HERE, "cases.txt"))]
    with open(out_path, "w") as f:
        f.write("# Made by make_reference.py from cases.txt; do not edit.\n")
        for name in order:
            lines = fresh.get(name) or old.get(name)
            if lines:
                f.writelines(lines)


if __name__ == "__main__":
    main()
