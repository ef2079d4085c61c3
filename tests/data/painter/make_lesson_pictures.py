#!/usr/bin/env python3
"""Makes expected.png of the lesson cases tests/lessons/graphics_png_*.

Each case's LESSON.ZEL (graphics commands and a closing .PAU) is turned into the BASIC
statements the runner's commands stand for and run in PC-BASIC, as make_reference.py
does; the screen read back is written as a PNG picture in the mode's colours as the
emulated adapter shows them, with the pause's prompt printed in the top row. PC-BASIC's
8 x 8 letters are not the PC's (their top row is empty), so the cases pause with a prompt
of one full block, which is the same in every font.
  tests/data/painter/make_lesson_pictures.py [CASE...]
"""
import concurrent.futures
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import make_reference as ref

HERE = os.path.dirname(os.path.abspath(__file__))
LESSONS = os.path.join(HERE, "..", "..", "lessons")

PC_COLOURS = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
# The colours of a mode after it is selected: mode 1 with its second palette.
PALETTES = {
    1: [PC_COLOURS[i] for i in (0, 3, 5, 7)],
    2: [PC_COLOURS[0], PC_COLOURS[15]],
    7: PC_COLOURS, 8: PC_COLOURS, 9: PC_COLOURS,
}
PROMPT = "Press Enter: "


def keyword(line, key):
    """The text after KEY= up to the next blank, as the runner reads it; None without it."""
    at = line.find(key)
    if at < 0:
        return None
    value = line[at + len(key):].split(" ")[0]
    return value


def number(text, default):
    return default if text is None or text == "" else text


def statements(lesson):
    """The BASIC statements of the lesson's lines, and its mode."""
    mode = None
    out = []
    for line in lesson.replace("\r", "").split("\n"):
        word = line.split(" ")[0].upper()
        if word == ".SCR":
            mode = int(line.split()[1])
            out.append(f"SCREEN {mode}")
        elif word == ".LIN":
            m = re.match(r"\.LIN \((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\)", line)
            out.append("LINE ({},{})-({},{})".format(*m.groups()))
        elif word == ".CIR":
            m = re.search(r"CENTER=\((-?\d+),(-?\d+)\)", line)
            radius = keyword(line, "RADIUS=")
            colour = number(keyword(line, "COLOR="), "1")
            start = number(keyword(line, "START="), "0")
            stop = number(keyword(line, "STOP="), "6.28")
            aspect = number(keyword(line, "ASPECT="), "5" if mode == 2 else "10")
            aspect = str(round(float(aspect)))
            out.append(f"CIRCLE ({m.group(1)},{m.group(2)}),{radius},{colour},{start},{stop},{aspect}/12")
        elif word == ".PAI":
            m = re.search(r"CENTER=\((-?\d+),(-?\d+)\)", line)
            colour = number(keyword(line, "COLOR="), "0")
            bound = number(keyword(line, "BOUND="), "0")
            out.append(f"PAINT ({m.group(1)},{m.group(2)}),{colour},{bound}")
        elif word == ".DRA":
            m = re.search(r"\(\*(.*)\*\)", line)
            out.append(f'DRAW "{m.group(1)}"')
        elif word == ".PAU":
            m = re.search(r"\(\*(.*)\*\)", line)
            text = "+".join(f"CHR$({ord(c)})" for c in (m.group(1) if m else PROMPT))
            out.append(f"LOCATE 1,1: PRINT {text};")
        elif line.strip():
            raise ValueError(f"no BASIC for: {line}")
    return mode, out


def program(mode, body):
    width, height, _, _ = ref.MODES[mode]
    strip_rows = ref.STRIP_BYTES // ref.row_bytes_of(mode, width)
    lines = ["10 ON ERROR GOTO 9000", "20 DIM A%(1100): E$=\"\""]
    n = 100
    for i, statement in enumerate(body):
        lines.append(f"{n} OPN={i}: {statement}")
        n += 10
    strips = 0
    for top in range(0, height, strip_rows):
        bottom = min(height, top + strip_rows) - 1
        lines.append(f"{n} GET (0,{top})-({width - 1},{bottom}),A%: "
                     f'BSAVE "S{strips}.BIN",VARPTR(A%(0)),'
                     f"{ref.block_bytes(mode, width, bottom - top + 1)}")
        n += 10
        strips += 1
    lines.append(f'{n} OPEN "E.TXT" FOR OUTPUT AS #1: PRINT #1, E$: CLOSE #1: SYSTEM')
    lines.append("9000 E$=E$+STR$(OPN)+STR$(ERR): RESUME NEXT")
    return "\r\n".join(lines) + "\r\n", strips


def run(mode, body):
    work = tempfile.mkdtemp(prefix="lesson-png-")
    try:
        text, strips = program(mode, body)
        with open(os.path.join(work, "CASE.BAS"), "w", newline="") as f:
            f.write(text)
        subprocess.run(["pcbasic", "CASE.BAS", "--interface=none", "--video=vga"], cwd=work,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600, check=False)
        pixels = []
        for strip in range(strips):
            pixels += ref.decode_block(ref.words_of(os.path.join(work, f"S{strip}.BIN")), mode)
        errors = open(os.path.join(work, "E.TXT")).read().replace("\x1a", " ").split()
        return pixels, errors
    finally:
        shutil.rmtree(work)


def write_png(path, pixels, palette):
    raw = b"".join(b"\0" + bytes(v for c in row for v in palette[c]) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def make(folder):
    mode, body = statements(open(os.path.join(folder, "LESSON.ZEL"), encoding="latin-1").read())
    pixels, errors = run(mode, body)
    if errors:
        raise RuntimeError(f"{folder}: BASIC errors (statement, code): {errors}")
    write_png(os.path.join(folder, "expected.png"), pixels, PALETTES[mode])
    return folder


def main():
    folders = sorted(glob.glob(os.path.join(LESSONS, "graphics_png_*")))
    wanted = set(sys.argv[1:])
    if wanted:
        folders = [f for f in folders if os.path.basename(f) in wanted]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for folder in pool.map(make, folders):
            print(os.path.basename(folder))


if __name__ == "__main__":
    main()
