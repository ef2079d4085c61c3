#!/usr/bin/env python3
"""Random lessons for the lesson runner: a short fuzzing pass, not a test.

Writes lessons made of random mixes of the lesson language (jumps, question
paragraphs, boxes, menus of cases, the viewer, graphics, images, pictures, question
banks, used files, function keys, inline codes, long lines and odd numbers), some of
them mutated copies of the lesson cases, each with a random key script and a few
damaged side files, and runs zel headless over each under a time limit. A run that
crashes, ends in a sanitizer report, or does not end in time is kept under OUT with
its folder, its command line and its error output.

    tests/fuzz/fuzz_lessons.py --zel build-fuzz-asan/zel --minutes 15 --out /tmp/zelfuzz

Build zel with -DZEL_SANITIZE=ON for the sanitizer reports. Programs are never
started: lines that would start a shell, chain or the program chooser are left out,
and pictures run the zelpcx next to zel.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# Commands that start another program (or replace the runner by one): never written.
UNSAFE = re.compile(r"SHE|@CHA|@MEN|\.TAL|\.VOI|\.EDI|EXEC|RUN", re.IGNORECASE)
# A picture line becomes a command line of the picture program: no shell syntax in it.
UNSAFE_PICTURE = re.compile(r"^\s*\.PCX.*[^A-Za-z0-9 .,+\-]", re.IGNORECASE)

NAMES = ["A", "B", "PIC", "WALK1", "WALK2", "BANK", "PART2", "NONE", "X.Y", "LESSON"]
KEYS = ["{ENTER}", "{ESC}", "{BS}", "{TAB}", "{UP}", "{DOWN}", "{LEFT}", "{RIGHT}",
        "{PGUP}", "{PGDN}", "{HOME}", "{END}", "{INS}", "{DEL}", "{F1}", "{F2}", "{F5}",
        "{F10}", "{ALT+A}", "{ALT+1}", "{CLICK}", "{RCLICK}", "{CHR 0}", "{CHR 255}",
        "{CHR 13}", "{CHR 27}", "y", "n", "1", "2", "A", "B", "Paris", "yes", " ", "\n"]


def number(r):
    return r.choice([
        "0", "1", "2", "5", "9", "10", "-1", "-32768", "32767", "32768", "65536",
        "99999", "1E10", "1E40", "-1E40", "0.5", "1.5", "2.5", "-0.5", "", " ", "x",
        ".", "-", "+", "1e", "3.", "007", str(r.randint(-50, 700)), str(r.randint(0, 30)),
    ])


def point(r):
    return "(%s,%s)" % (number(r), number(r))


def word(r, length=None):
    length = length if length is not None else r.randint(0, 12)
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789 ,;:=()*~&.-+!?\"'"
    return "".join(r.choice(alphabet) for _ in range(length))


def noise(r, length):
    # Any byte but line ends; a leading letter keeps it from being a command.
    return "Z" + "".join(chr(r.randint(0, 255)) for _ in range(length)).replace("\r", "").replace("\n", "")


def inline(r):
    return r.choice([
        "(~C%s,%s~)" % (number(r), number(r)), "(~C~)", "(~", "~)", "(.INF %s)" % number(r),
        "(.CHR %s)" % number(r), "(.BAD)", "(.", "(.INF", "(." * r.randint(1, 300),
        "(~C14,1~)" * r.randint(1, 50), "(.INF 1)(.CHR 201)",
    ])


def draw_string(r):
    parts = []
    for _ in range(r.randint(1, 12)):
        parts.append(r.choice(["U", "D", "L", "R", "E", "F", "G", "H", "M", "BM", "NM", "C",
                               "TA", "A", "S", "P", "X", "B", "N"]) + number(r))
        if r.random() < 0.2:
            parts.append(",%s" % number(r))
    return " ".join(parts)


def music(r):
    return "".join(r.choice(["MF", "MB", "T", "L", "O", "P", "N", "A", "C#", "E-", ">", "<",
                             "MS", "ML", ".", "X"]) + r.choice(["", number(r)])
                   for _ in range(r.randint(1, 10)))


LABELS = ["START", "END1", "A", "B", "HELP", "X"]


def label(r):
    # Mostly labels that the lesson holds: a jump to a missing one ends the lesson.
    if r.random() < 0.85:
        return r.choice(LABELS)
    return r.choice(["", "NOWHERE", word(r, 4)])


def simple_line(r):
    choices = [
        lambda: "@GOT:%s" % label(r),
        lambda: "@GOT %s" % label(r),
        lambda: "@GOTO :%s" % label(r),
        lambda: "@GOBACK",
        lambda: "@GOB",
        lambda: "@LAB %s" % label(r),
        lambda: "@LAB:%s" % label(r),
        lambda: ".PAU",
        lambda: ".PAU (*%s*)" % word(r),
        lambda: ".CLS",
        lambda: ".SCR %s" % r.choice(["0", "1", "2", "7", "8", "9", "10", "11", "12", "13", number(r)]),
        lambda: ".DRA (*%s*)" % draw_string(r),
        lambda: ".DRA (*%s" % draw_string(r),
        lambda: ".CIR CENTER=%s RADIUS=%s COLOR=%s" % (point(r), number(r), number(r)),
        lambda: ".CIR CENTER=%s RADIUS=%s" % (point(r), number(r)),
        lambda: ".CIR %s" % word(r),
        lambda: ".PAI CENTER=%s COLOR=%s BOUND=%s" % (point(r), number(r), number(r)),
        lambda: ".LIN %s-%s" % (point(r), point(r)),
        lambda: ".LIN %s-%s COLOR=%s BOX" % (point(r), point(r), number(r)),
        lambda: ".PSE %s,%s" % (number(r), number(r)),
        lambda: ".PAL %s,%s" % (number(r), number(r)),
        lambda: ".LOA %s" % ",".join(r.choice(NAMES) for _ in range(r.randint(1, 6))),
        lambda: ".GET %s" % r.choice(NAMES),
        lambda: ".PUT %s,%s" % (number(r), number(r)),
        lambda: ".MOV %s-%s STEPS=%s" % (point(r), point(r), number(r)),
        lambda: ".ANI %s-%s STEPX=%s STEPY=%s PAUSE=%s" % (point(r), point(r), number(r), number(r), number(r)),
        lambda: ".PCX %s %s,%s" % (r.choice(NAMES), number(r), number(r)),
        lambda: ".PCX %s" % r.choice(NAMES),
        lambda: "@QBA =%s PICK(%s)%s" % (r.choice(["BANK", "NONE", "B"]),
                                         r.choice(["ALL", number(r), "%s-%s" % (number(r), number(r)),
                                                   ",".join(number(r) for _ in range(r.randint(1, 80)))]),
                                         r.choice(["", " RAND"])),
        lambda: "@QBA =BANK PICK(%s" % number(r),
        lambda: "@QBA %s" % word(r),
        lambda: ".USE %s" % r.choice(["PROG=PART2", "PART2", "PROG=NONE", "PROG=", "", "PROG=LESSON"]),
        lambda: ".FUN %s=GO:%s" % (number(r), label(r)),
        lambda: ".FUN %s" % word(r),
        lambda: ".COL %s,%s" % (number(r), number(r)),
        lambda: ".COL %s" % r.choice(["NOR", "REV", "", number(r)]),
        lambda: ".LOC %s,%s (*%s*)" % (number(r), number(r), word(r)),
        lambda: ".LOC %s" % number(r),
        lambda: ".BOR %s(*%s,%s,%s,%s*)" % (r.choice(["", "DOUBLE ", "FILL "]), number(r), number(r), number(r), number(r)),
        lambda: ".BLA %s" % number(r),
        lambda: ".SKI %s" % number(r),
        lambda: ".CEN (*%s*)" % word(r, r.randint(0, 100)),
        lambda: ".WAI %s" % number(r),
        lambda: ".PLA (*%s*)" % music(r),
        lambda: ".INF %s (*%s*)%s" % (number(r), word(r), r.choice(["", " CONDITIONAL"])),
        lambda: ".INF %s =:%s" % (number(r), word(r)),
        lambda: ".REC (*%s*)" % (word(r) + inline(r)),
        lambda: ".REC FILE=SCORES.TXT%s" % r.choice(["", " TIME"]),
        lambda: "@GRA%s" % r.choice(["", " SCREEN", " FILE=GRADES.TXT"]),
        lambda: "@OPTIONS %s" % r.choice(["ESCAPE:%s" % label(r), "NOESC", word(r)]),
        lambda: "@MOU %s" % r.choice(["ON", "OFF", word(r)]),
        lambda: "@MON%s" % r.choice(["", "ITOR", " 9"]),
        lambda: "@RESET",
        lambda: "@IF %s %s" % (r.choice(["RIGHT", "WRONG", "(.INF 1)=X", word(r)]), "@GOT:%s" % label(r)),
        lambda: r.choice(["@STOP", "@END", ".PAU"]) if r.random() < 0.1 else ".PAU",
        lambda: ".END",
        lambda: ".REM %s" % word(r),
        lambda: word(r, r.randint(0, 90)),
        lambda: word(r) + inline(r) + word(r),
        lambda: "x" * r.choice([79, 80, 81, 255, 1000, 100000]),
        lambda: "&",
        lambda: word(r) + "&",
        lambda: noise(r, r.randint(0, 100)),
        lambda: "",
        lambda: "." + word(r, 3),
        lambda: "@" + word(r, 3),
    ]
    return r.choice(choices)()


def paragraph(r):
    lines = ["@BEG" + r.choice(["", "IN", " NOCOUNT", " " + word(r)])]
    for _ in range(r.randint(0, 4)):
        lines.append(word(r, r.randint(0, 60)))
    for _ in range(r.randint(0, 6)):
        lines.append(r.choice([
            "@READ", "@READ (*%s*)" % word(r), "@TRI %s" % number(r), "@TRIES %s" % number(r),
            "@RIGHT (*%s*)%s" % (word(r), r.choice(["", " EXACT", " NOCASE", " NUMERIC", " LIST", " SOUNDS"])),
            "@RIGHT (*%s;%s*) NUMERIC" % (number(r), number(r)),
            "@WRONG", "@WRONG (*%s*)" % word(r), word(r), "@GOT:%s" % label(r),
            ".PAU", "@RIGHT", "@OPT %s" % word(r),
        ]))
    if r.random() < 0.85:
        lines.append("@END")
    return lines


def box(r):
    lines = [r.choice([".BOX", ".BOX BORDER", ".BOX BORDER SHADOW", ".BOX CENTER", ".BOX RIGHT SHADOW BORDER"])
             + r.choice(["", " (*%s,%s*)" % (number(r), number(r))])]
    for _ in range(r.randint(0, 24)):
        lines.append(word(r, r.randint(0, 85)))
    if r.random() < 0.85:
        lines.append(".END")
    return lines


def case(r):
    letters = "".join(r.choice("ABXY12") for _ in range(r.randint(0, 6)))
    labels = ",".join(label(r) for _ in range(r.randint(0, 7)))
    lines = ["@CASE %s(*%s:%s*)" % (r.choice(["", "BORDER ", "NOBOX ", "BORDER CENTER ", "RIGHT SHADOW ", "NOCHOICE "]),
                                    letters, labels)]
    for _ in range(r.randint(0, 6)):
        lines.append(word(r, r.randint(0, 40)))
    if r.random() < 0.85:
        lines.append("@END")
    return lines


def viewer(r):
    lines = [".VIE"]
    for _ in range(r.randint(0, 60)):
        lines.append(word(r, r.randint(0, 90)) + (inline(r) if r.random() < 0.2 else ""))
    if r.random() < 0.85:
        lines.append(".END")
    return lines


def generated_lesson(r):
    lines = []
    for _ in range(r.randint(1, 60)):
        pick = r.random()
        if pick < 0.12:
            lines += paragraph(r)
        elif pick < 0.2:
            lines += box(r)
        elif pick < 0.26:
            lines += case(r)
        elif pick < 0.3:
            lines += viewer(r)
        else:
            lines.append(simple_line(r))
    for name in LABELS:
        if r.random() < 0.8:
            lines.insert(r.randint(0, len(lines)), "@LAB " + name)
    return lines


def mutated_lesson(r, sources):
    with open(r.choice(sources), "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    for _ in range(r.randint(1, 8)):
        op = r.random()
        if not lines or op < 0.3:
            lines.insert(r.randint(0, len(lines)), simple_line(r))
        elif op < 0.5:
            del lines[r.randrange(len(lines))]
        elif op < 0.7:
            i = r.randrange(len(lines))
            line = lines[i]
            j = r.randint(0, len(line))
            lines[i] = line[:j] + r.choice([number(r), word(r, 3), inline(r), "&", "(*", "*)", ""]) + line[j + r.randint(0, 3):]
        elif op < 0.85:
            i = r.randrange(len(lines))
            lines.insert(r.randint(0, len(lines)), lines[i])
        else:
            lines[r.randrange(len(lines))] = noise(r, r.randint(0, 80))
    return lines


def safe(lines):
    # Every jump target and the restart at the first line are followed by a pause, so
    # that a loop of jumps waits for a key each time round and ends when the keys run
    # out: a lesson that loops without waiting hangs by its author's doing.
    out = [".PAU"]
    for i, line in enumerate(lines):
        joined = line + (lines[i + 1] if i + 1 < len(lines) else "")
        if any(p.search(line) or (line.endswith("&") and p.search(joined)) for p in (UNSAFE, UNSAFE_PICTURE)):
            continue
        out.append(line)
        if line.upper().lstrip().startswith("@LAB"):
            out.append(".PAU")
    return out


def encode_bytes(lines, r):
    text = r.choice(["\r\n", "\n"]).join(lines)
    if r.random() < 0.5:
        text += "\r\n"
    return text.encode("latin-1", "replace")


def image_file(r):
    if r.random() < 0.5:
        words = [str(r.randint(-32768, 32767)) for _ in range(r.randint(0, 40))]
        return ("%s %s %s\r\n%s\r\n" % (len(words) + r.choice([0, 0, 0, -1, 1, 1000]), r.randint(1, 40),
                                        r.randint(1, 40), ",".join(words))).encode()
    return r.choice([b"", b"x", b"99999 10 8 1 2", b"3 2 2\r\n1,2,3", b"-1 1 1", bytes(r.randint(0, 255) for _ in range(30))])


def bank_files(r):
    count = r.choice([0, 1, 3, -1, 30000, r.randint(0, 70000)])
    header = bytearray(128)
    header[0:4] = (count & 0xFFFFFFFF).to_bytes(4, "little")
    header[121] = ord(r.choice("33x"))
    qd3 = bytes(header)
    for _ in range(r.randint(0, 5)):
        rec = bytearray(128)
        first, last = r.choice([(1, 1), (1, 2), (2, 1), (0, 0), (-5, 3), (1, 30000), (r.randint(-3, 9), r.randint(-3, 9))])
        rec[4:8] = (first & 0xFFFFFFFF).to_bytes(4, "little")
        rec[8:12] = (last & 0xFFFFFFFF).to_bytes(4, "little")
        qd3 += bytes(rec)
    if r.random() < 0.2:
        qd3 = qd3[:r.randint(0, len(qd3))]
    qdr = b""
    for _ in range(r.randint(0, 4)):
        text = "\xfe".join(paragraph(r)).encode("latin-1", "replace")
        text = bytes((c + 5) if 5 <= c < 250 else c for c in text)
        text += b" " * (-len(text) % 75)
        qdr += text
    if r.random() < 0.3:
        qdr = qdr[:r.randint(0, len(qdr))]
    return qd3, qdr


def pcx_file(r):
    corpus = os.path.join(SOURCE, "tests", "data", "bad_inputs", "pcx")
    files = sorted(os.listdir(corpus))
    with open(os.path.join(corpus, r.choice(files)), "rb") as f:
        return f.read()


def key_script(r):
    keys = []
    for _ in range(r.randint(0, 80)):
        pick = r.random()
        if pick < 0.1:
            keys.append("{AHEAD}" + r.choice([k for k in KEYS if "CLICK" not in k]))
        elif pick < 0.15:
            keys.append("{WAIT %s}" % r.choice(["0", "1", "30", "0.5", "3600"]))
        else:
            keys.append(r.choice(KEYS))
    return "".join(keys)


def write_case(r, folder, sources):
    lines = mutated_lesson(r, sources) if r.random() < 0.3 else generated_lesson(r)
    with open(os.path.join(folder, "LESSON.ZEL"), "wb") as f:
        f.write(encode_bytes(safe(lines), r))
    with open(os.path.join(folder, "PART2.ZEL"), "wb") as f:
        f.write(encode_bytes(safe(generated_lesson(r)), r))
    for name in ("A", "B", "PIC", "WALK1", "WALK2"):
        if r.random() < 0.7:
            with open(os.path.join(folder, name + ".IMG"), "wb") as f:
                f.write(image_file(r))
    if r.random() < 0.7:
        qd3, qdr = bank_files(r)
        with open(os.path.join(folder, "BANK.QD3"), "wb") as f:
            f.write(qd3)
        if r.random() < 0.9:
            with open(os.path.join(folder, "BANK.QDR"), "wb") as f:
                f.write(qdr)
    for name in ("PIC", "A"):
        if r.random() < 0.5:
            with open(os.path.join(folder, name + ".PCX"), "wb") as f:
                f.write(pcx_file(r))
    return key_script(r)


def run_one(zel, seed, out, sources, timeout_s):
    r = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="zelfuzz-")
    try:
        keys = write_case(r, folder, sources)
        argv = [zel, "--frontend=headless", "--keys=" + keys, "--seed=%d" % seed,
                "--clock=09:00:00", "--date=12-20-2026", "LESSON"]
        env = dict(os.environ)
        env["PATH"] = os.path.dirname(zel) + ":/usr/bin:/bin"
        env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0"
        env["UBSAN_OPTIONS"] = "print_stacktrace=1"
        try:
            p = subprocess.run(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout_s)
            status, err = p.returncode, p.stderr.decode("utf-8", "replace")
        except subprocess.TimeoutExpired as e:
            status, err = "timeout", (e.stderr or b"").decode("utf-8", "replace")
        bad = (status == "timeout" or (isinstance(status, int) and (status < 0 or status not in (0, 2, 3)))
               or "AddressSanitizer" in err or "runtime error:" in err or "LeakSanitizer" in err)
        if bad:
            kept = os.path.join(out, "case-%d" % seed)
            shutil.copytree(folder, kept, dirs_exist_ok=True)
            with open(os.path.join(kept, "keys"), "w") as f:
                f.write(keys)
            with open(os.path.join(kept, "result.txt"), "w") as f:
                f.write("status %s\nargv %r\n\n%s" % (status, argv, err))
            return seed, status, err
        return seed, status, None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zel", default=os.path.join(SOURCE, "build-fuzz-asan", "zel"))
    ap.add_argument("--minutes", type=float, default=15)
    ap.add_argument("--runs", type=int, default=0, help="stop after this many runs (0: by time)")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    ap.add_argument("--timeout", type=float, default=10)
    ap.add_argument("--out", default="/tmp/zelfuzz")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    zel = os.path.abspath(args.zel)
    lessons = os.path.join(SOURCE, "tests", "lessons")
    sources = [os.path.join(lessons, d, "LESSON.ZEL") for d in sorted(os.listdir(lessons))
               if os.path.exists(os.path.join(lessons, d, "LESSON.ZEL"))]
    sources.append(os.path.join(SOURCE, "examples", "demo", "DEMO.ZEL"))
    deadline = time.time() + args.minutes * 60
    runs, found, statuses = 0, 0, {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        pending = set()
        seed = args.seed
        while True:
            while len(pending) < args.jobs * 2 and time.time() < deadline and (not args.runs or runs + len(pending) < args.runs):
                pending.add(pool.submit(run_one, zel, seed, args.out, sources, args.timeout))
                seed += 1
            if not pending:
                break
            done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for d in done:
                s, status, err = d.result()
                runs += 1
                statuses[status] = statuses.get(status, 0) + 1
                if err is not None:
                    found += 1
                    first = next((l for l in err.splitlines() if "ERROR" in l or "runtime error" in l), "")
                    print("seed %d: status %s %s" % (s, status, first[:200]), flush=True)
    print("%d runs from seed %d, %d kept in %s; statuses %s" % (runs, args.seed, found, args.out, statuses))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
