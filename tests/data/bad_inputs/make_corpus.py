#!/usr/bin/env python3
"""Writes the files of the bad-inputs corpus into the folders beside this script.

Run again after changing a case; files dropped in by hand (fuzzer finds) are left as
they are. See README for what each folder holds and who reads it.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_MARK = 251
HEADER_MARK = 254
KEY_OFFSET = 1000
SEPARATOR = 254
SHIFT = 5


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def header(number_text):
    return bytes([HEADER_MARK]) + b"VEMOLI  " + number_text.encode()


def shifted(text, key):
    # The plain shift of the codes above the blank (no turn-around needed for ASCII and key 3).
    return bytes(c + key if c > 32 else c for c in text.encode())


def encoded_lessons():
    d = "encoded_lessons"
    body = b"\r\n" + shifted("Hello&", 3) + b"\r\n" + shifted(".PAU", 3) + b"\r\n"
    write(d, "header_only.ZEL", header("1003"))
    write(d, "header_without_number.ZEL", header("") + body)
    write(d, "header_number_not_a_number.ZEL", header("KEY") + body)
    write(d, "header_mark_alone.ZEL", bytes([HEADER_MARK]) + body)
    write(d, "header_cut_in_the_signature.ZEL", bytes([HEADER_MARK]) + b"VEM")
    write(d, "run_mark_at_the_end.ZEL", header("1003") + b"\r\n" + shifted("Hello", 3) + bytes([RUN_MARK]))
    write(d, "run_mark_and_count_at_the_end.ZEL",
          header("1003") + b"\r\n" + shifted("Hello", 3) + bytes([RUN_MARK, 40]) + b"\r\n" + bytes([RUN_MARK]) + b"\r\n")
    write(d, "run_counts_below_one.ZEL",
          header("1003") + b"\r\n" + bytes([RUN_MARK, 0, 65, RUN_MARK, 32, 65, RUN_MARK, 31, 65]) + b"\r\n")
    # Every run as long as a count can make it, on one line and on many.
    write(d, "huge_counts_on_one_line.ZEL", header("1003") + b"\r\n" + bytes([RUN_MARK, 255, 68]) * 3000 + b"\r\n")
    write(d, "huge_counts_on_every_line.ZEL",
          header("1003") + (b"\r\n" + bytes([RUN_MARK, 255, 38]) * 4) * 1700 + b"\r\n")
    write(d, "runs_of_run_marks.ZEL", header("1003") + b"\r\n" + bytes([RUN_MARK, 255, RUN_MARK]) * 50 + b"\r\n")
    # Keys outside 0 to 252 shift codes past either end and wrap.
    for name, number in [("key_below_zero", "990"), ("key_far_below_zero", "-31000"),
                         ("key_above_252", "1253"), ("key_far_above", "32000"),
                         ("key_beyond_16_bits", "99999"), ("key_huge_exponent", "1E40"),
                         ("key_with_fraction", "1002.5"), ("key_negative_overflow", "-40000")]:
        write(d, name + ".ZEL", header(number) + b"\r\n" + bytes(range(33, 256)) + b"\r\n" + shifted(".PAU", 3) + b"\r\n")
    write(d, "all_bytes_after_the_header.ZEL", header("1077") + b"\r\n" + bytes(range(256)) + b"\r\n")
    write(d, "only_continuations.ZEL", header("1000") + (b"\r\n&") * 40 + b"\r\n")


def plain_lessons():
    d = "plain_lessons"
    seed = 12345

    def noise(n):
        nonlocal seed
        out = bytearray()
        for _ in range(n):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            out.append((seed >> 16) & 0xFF)
        return bytes(out)

    write(d, "binary_noise.ZEL", noise(6000))
    write(d, "nul_bytes.ZEL", b"\0" * 3000)
    write(d, "nul_bytes_in_lines.ZEL", b"Hello\0World\r\n\0\r\n.PAU\0\r\n@GOT\0:X\r\n.BOX\0\r\n.END\r\n")
    write(d, "long_line.ZEL", b"x" * 100000 + b"\r\n")
    write(d, "long_command_line.ZEL", b".REC (*" + b"(.INF 1)" * 12000 + b"*)\r\n")
    write(d, "only_continuation_lines.ZEL", b"&\r\n" * 2000)
    write(d, "continuation_at_the_end.ZEL", b"Hello &\r\n.PAU &")
    write(d, "deep_inline_nesting.ZEL", b"(." * 12000 + b"\r\n" + b"(~" * 12000 + b"\r\n")
    write(d, "deep_inline_nesting_in_records.ZEL", b".REC (*" + b"(." * 12000 + b"*)\r\n" + b".INF 1 (*" + b"(." * 12000 + b"*)\r\n")
    write(d, "unclosed_inline_codes.ZEL", b"(.INF\r\n(.CHR 300)(.CHR -1)(.CHR 1E40)\r\n(~C99,99~)(~C~)(~\r\n")
    write(d, "ctrl_z_first.ZEL", b"\x1a.PAU\r\n")
    write(d, "lone_carriage_returns.ZEL", b"Hello\rWorld\r\r\r.PAU\r")
    write(d, "utf8_broken.ZEL", b"Caf\xc3\xa9 \xc3\r\n\xe2\x82\r\n\xf0\x9f\x98\r\n")
    write(d, "more_than_1500_lines.ZEL", b"line\r\n" * 4000)
    write(d, "paragraphs_never_ended.ZEL", b"@BEG\r\nQuestion\r\n@READ\r\n@RIGHT (*a\r\n.BOX\r\n@CASE (*AB:X\r\n.VIE\r\n")
    write(d, "odd_numbers.ZEL", b".SCR 1E40\r\n.LOC -32769,99999\r\n.BLA 1E40\r\n.SKI -5\r\n.WAI -1\r\n"
          b".SCR 9\r\n.CIR CENTER=(1E40,-1E40) RADIUS=99999\r\n.PSE 32768,-32769\r\n"
          b".DRA (*M99999,99999 U-32768 TA1E40*)\r\n.SCR 0\r\n")


def images():
    d = "images"
    write(d, "empty.IMG", b"")
    write(d, "short_counts.IMG", b"5 10 8\r\n1,2\r\n")
    write(d, "only_the_count.IMG", b"3")
    write(d, "negative_count.IMG", b"-5 10 8\r\n1,2,3\r\n")
    write(d, "zero_count.IMG", b"0 10 8\r\n")
    write(d, "huge_count.IMG", b"32767 10 8\r\n1,2,3\r\n")
    write(d, "count_beyond_16_bits.IMG", b"99999 10 8 1 2\r\n")
    write(d, "huge_sizes.IMG", b"2 32767 32767\r\n1,2\r\n")
    write(d, "negative_sizes.IMG", b"2 -10 -8\r\n1,2\r\n")
    write(d, "sizes_beyond_16_bits.IMG", b"2 1E40 99999\r\n1,2\r\n")
    write(d, "not_numbers.IMG", b"two ten eight\r\n")
    write(d, "word_not_a_number.IMG", b"2 10 8\r\n1,abc\r\n")
    write(d, "word_beyond_16_bits.IMG", b"2 10 8\r\n1,70000\r\n")
    write(d, "binary_noise.IMG", bytes((i * 97 + 13) & 0xFF for i in range(400)))
    write(d, "ctrl_z_inside.IMG", b"3 2 2\r\n1,\x1a2,3\r\n")
    write(d, "nul_bytes.IMG", b"\0" * 64)
    write(d, "commas_only.IMG", b",,,,,,,,\r\n")
    # Sizes that claim more pixels than the words hold.
    write(d, "sizes_larger_than_the_words.IMG", b"2 200 320\r\n-1,-1\r\n")


def bank(folder, name, count, questions, text, version=b"3", cut_index=None, cut_text=None, no_text=False):
    index = bytearray(128)
    index[0:4] = (count & 0xFFFFFFFF).to_bytes(4, "little")
    index[121:122] = version
    for first, last in questions:
        rec = bytearray(128)
        rec[4:8] = (first & 0xFFFFFFFF).to_bytes(4, "little")
        rec[8:12] = (last & 0xFFFFFFFF).to_bytes(4, "little")
        index += rec
    if cut_index is not None:
        index = index[:cut_index]
    write(folder, name + ".QD3", bytes(index))
    if not no_text:
        if cut_text is not None:
            text = text[:cut_text]
        write(folder, name + ".QDR", text)


def stored(lines):
    raw = bytes([SEPARATOR]).join(line.encode("latin-1") for line in lines) + bytes([SEPARATOR])
    raw = bytes(c + SHIFT if SHIFT <= c < SEPARATOR - SHIFT else c for c in raw)
    return raw + b" " * (-len(raw) % 75)


def banks():
    d = "banks"
    q = stored(["@BEG", "What is 1+1?", "@READ", "@RIGHT (*2*)", "Right.", "@WRONG", "No.", "@END"])
    records = len(q) // 75
    bank(d, "EMPTYIDX", 0, [], b"", cut_index=0)
    bank(d, "SHORTHDR", 1, [(1, records)], q, cut_index=60)
    bank(d, "NOQUEST", 3, [], q)
    bank(d, "CUTQUEST", 2, [(1, records), (1, records)], q, cut_index=128 + 128 + 7)
    bank(d, "VERSION2", 1, [(1, records)], q, version=b"2")
    bank(d, "NEGCOUNT", -3, [(1, records)], q)
    bank(d, "HUGECNT", 32767, [(1, records)], q)
    bank(d, "WIDECNT", 0x7FFFFFFF, [(1, records)], q)
    bank(d, "REVERSED", 1, [(records, 1)], q)
    bank(d, "ZERONEG", 2, [(0, 0), (-5, -1)], q)
    bank(d, "PASTEND", 2, [(1, 30000), (32767, 32767)], q)
    bank(d, "WIDEREC", 1, [(0x10001, 0x7FFFFFFF)], q)
    bank(d, "CUTTEXT", 1, [(1, records)], q, cut_text=100)
    bank(d, "NOTEXT", 1, [(1, records)], q, no_text=True)
    bank(d, "NOSEPS", 1, [(1, 40)], bytes([0x41 + SHIFT]) * 75 * 40)
    bank(d, "ONLYSEPS", 1, [(1, 40)], bytes([SEPARATOR]) * 75 * 40)
    bank(d, "NOISE", 2, [(1, 3), (2, 5)], bytes((i * 131 + 7) & 0xFF for i in range(75 * 5)))
    many = stored(["line"] * 2000)
    bank(d, "MANYLINE", 1, [(1, len(many) // 75)], many)
    # A question whose text asks for the bank again, and one that jumps out of it.
    again = stored(["@QBA =AGAIN PICK(ALL)", "@GOT:NOWHERE", "@END"])
    bank(d, "AGAIN", 1, [(1, len(again) // 75)], again)


def settings():
    d = "settings"
    write(d, "empty.INI", b"")
    write(d, "binary_noise.INI", bytes((i * 57 + 3) & 0xFF for i in range(300)))
    write(d, "nul_bytes.INI", b"\0\r\n\0\r\n\0\r\n\0,\0\r\n\0,\0\r\n")
    write(d, "unclosed_quote.INI", b"\"C:\\LESSONS\r\n1\r\n\r\n14,1\r\n0,0\r\n")
    write(d, "numbers_beyond_16_bits.INI", b"P\\\r\n1E40\r\n\r\n99999,-99999\r\n0,0\r\n")
    write(d, "colours_out_of_range.INI", b"P\\\r\n1\r\n\r\n300,-7\r\n0,0\r\n")
    write(d, "long_prefix.INI", b"P" * 20000 + b"\r\n1\r\n\r\n14,1\r\n0,0\r\n")
    write(d, "commas_only.INI", b",,,\r\n,,,\r\n,,,\r\n,,,\r\n,,,\r\n")
    write(d, "only_blanks.INI", b"   \r\n   \r\n   \r\n   \r\n   \r\n")


def alt_keys():
    d = "alt_keys"
    write(d, "empty.DAT", b"")
    write(d, "binary_noise.DAT", bytes((i * 71 + 5) & 0xFF for i in range(300)).replace(b"=", b"+"))
    write(d, "nul_bytes.DAT", b"\0=\0\r\nA=\0\r\n\0\0\0\r\n")
    write(d, "equals_only.DAT", b"=\r\n==\r\n===\r\n = \r\n")
    write(d, "names_too_long.DAT", b"AB=x\r\nF10=y\r\n" + b"Q" * 5000 + b"=z\r\n")
    write(d, "every_byte_assigned.DAT", b"".join(b"A=" + bytes([c]) + b"\r\n" for c in range(256) if c not in (10, 13, 26)))
    write(d, "long_line.DAT", b"A=" + b"x" * 20000 + b"\r\n")
    write(d, "utf8_broken.DAT", b"A=\xc3\r\nB=\xe2\x82\r\n")


def key_scripts():
    d = "key_scripts"
    write(d, "unclosed_brace.keys", b"abc{ENTER")
    write(d, "empty_braces.keys", b"{}")
    write(d, "unknown_name.keys", b"{NOSUCHKEY}")
    write(d, "chr_out_of_range.keys", b"{CHR 256}{CHR -1}")
    write(d, "chr_not_a_number.keys", b"{CHR x}")
    write(d, "chr_fraction.keys", b"{CHR 1.5}")
    write(d, "chr_huge.keys", b"{CHR 1E40}")
    write(d, "wait_negative.keys", b"{WAIT -1}")
    write(d, "wait_huge.keys", b"{WAIT 1E300}{ENTER}")
    write(d, "wait_not_a_number.keys", b"{WAIT soon}")
    write(d, "ahead_at_the_end.keys", b"x{AHEAD}")
    write(d, "ahead_before_a_click.keys", b"{AHEAD}{CLICK}")
    write(d, "ahead_twice.keys", b"{AHEAD}{AHEAD}{ENTER}")
    write(d, "alt_without_key.keys", b"{ALT+}")
    write(d, "alt_unknown_key.keys", b"{ALT+\xc3\xa9}{ALT+F1}")
    write(d, "invalid_utf8.keys", b"abc\xff\xfe{ENTER}")
    write(d, "utf8_cut_short.keys", b"abc\xc3")
    write(d, "nul_bytes.keys", b"a\0b\0{ENTER}")
    write(d, "lone_closing_brace.keys", b"}}}{ENTER}")
    write(d, "many_keys.keys", b"{ENTER}" * 3000)
    write(d, "long_name.keys", b"{" + b"A" * 20000 + b"}")
    write(d, "carriage_returns.keys", b"a\r\nb\rc\n")


if __name__ == "__main__":
    encoded_lessons()
    plain_lessons()
    images()
    banks()
    settings()
    alt_keys()
    key_scripts()
