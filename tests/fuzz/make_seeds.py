#!/usr/bin/env python3
"""Seed folders for the libFuzzer targets, one per target, from tests/data/bad_inputs
(and the lesson cases' lessons and key scripts): make_seeds.py OUT."""

import glob
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
BAD = os.path.join(SOURCE, "tests", "data", "bad_inputs")
CASES = os.path.join(SOURCE, "tests", "lessons")
SEPARATOR = b"\n#####\n"  # kPartSeparator of fuzz_harness.h


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files(folder, pattern="*"):
    return sorted(p for p in glob.glob(os.path.join(BAD, folder, pattern)) if os.path.isfile(p))


def case_files(name):
    return sorted(glob.glob(os.path.join(CASES, "*", name)))


def main():
    out = sys.argv[1]
    seeds = {name: [] for name in ("lesson", "codec", "pcx", "macro", "key_script", "bank", "image", "config")}
    lessons = files("plain_lessons") + files("encoded_lessons") + case_files("LESSON.ZEL")
    for path in lessons:
        seeds["lesson"].append(read(path))
    # Lessons of the cases with the side files the harness names, where a case has them.
    for folder in sorted(glob.glob(os.path.join(CASES, "*"))):
        qd3 = glob.glob(os.path.join(folder, "*.QD3"))
        if qd3 and os.path.exists(os.path.join(folder, "LESSON.ZEL")):
            stem = os.path.splitext(os.path.basename(qd3[0]))[0].encode()
            lesson = read(os.path.join(folder, "LESSON.ZEL")).replace(stem, b"BANK")
            qdr = qd3[0][:-1] + "R"
            parts = [lesson, b"", read(qd3[0]), read(qdr) if os.path.exists(qdr) else b""]
            seeds["lesson"].append(SEPARATOR.join(parts))
    for path in files("encoded_lessons"):
        lines = read(path).split(b"\r\n")
        number = re.match(rb"\s*(-?\d+)", lines[0][9:]) if lines and lines[0] else None
        key = (int(number.group(1)) - 1000) if number else 0
        for line in lines[1:4]:
            seeds["codec"].append(struct.pack("<h", max(-32768, min(32767, key))) + line)
    for path in lessons[:40]:
        for line in read(path).split(b"\r\n")[:20]:
            seeds["codec"].append(b"\x05\x00" + line)
    seeds["pcx"] = [read(p) for p in files("pcx", "*.pcx")]
    for path in case_files("LESSON.ZEL"):
        for line in read(path).split(b"\r\n"):
            literal = re.search(rb"\(\*(.*?)(\*\)|$)", line)
            if not literal:
                continue
            word = line[:4].upper()
            if word == b".PLA":
                seeds["macro"].append(b"\x00" + literal.group(1))
            elif word == b".DRA":
                seeds["macro"].append(b"\x05" + literal.group(1))
    seeds["key_script"] = [read(p) for p in files("key_scripts") + case_files("keys")]
    for index in files("banks", "*.QD3"):
        text = index[:-1] + "R"
        seeds["bank"].append(read(index) + SEPARATOR + (read(text) if os.path.exists(text) else b""))
    seeds["image"] = [read(p) for p in files("images")]
    alt_keys, settings = files("alt_keys"), files("settings")
    for i in range(max(len(alt_keys), len(settings))):
        seeds["config"].append(read(alt_keys[i % len(alt_keys)]) + SEPARATOR + read(settings[i % len(settings)]))
    for name, items in seeds.items():
        folder = os.path.join(out, name + "_fuzzer")
        os.makedirs(folder, exist_ok=True)
        for n, data in enumerate(items):
            with open(os.path.join(folder, "seed%04d" % n), "wb") as f:
                f.write(data)
        print("%-18s %4d seeds" % (name + "_fuzzer", len(items)))


if __name__ == "__main__":
    main()
