#!/usr/bin/env python3
"""A learning board: a simulated board whose BIOS date (07/22/02, version
020722) no shipped table knows, and whose setup keeps the FSB and the four
DRAM timings at places of its own. Those places are the layout, kept in a
file beside the board's folder, never inside it: the programs get only the
board, as they would get a real one, and must learn the layout from dumps.

    learn_board.py DIR [--seed N]       makes DIR/board and DIR/layout.json
    learn_board.py DIR setup            what BIOS setup shows now
    learn_board.py DIR setup NAME VALUE changes one setting as setup does,
                                        and saves: its bits and both checksums

NAME is FSB or a timing's letter as k7tune /m asks it: A (RAS precharge
time), B (RAS active time), C (CAS latency), D (DRAM timing). The board's
CMOS is DIR/board/cmos.bin, its firmware DIR/board/firmware.bin, as
tools/make-board writes them; run the programs with K7TUNE_BOARD=DIR/board.

The layout: the FSB is a code of four bits spread over 0x70-0x72, one code
per value; each timing is two adjacent bits of the timing word (0x57 high,
0x58 low) holding the code k7tune /m writes for the value. Setting a value
recomputes the firmware's standard checksum (0x2E/0x2F, the sum of
0x10-0x2D) and the setup checksum (0x3E/0x3F, the sum of 0x40-0x7F).
"""
import argparse
import json
import os
import random
import sys

DATE = "07/22/02"
VERSION = "020722"
FSB_NAMES = ["66", "75", "83", "90", "95", "100", "105", "110", "112", "115",
             "120", "124", "133", "140", "150", "166"]
# The timings' values as k7tune /m asks them, and the codes it writes.
TIMINGS = {
    "A": ("RAS precharge time", [("2", 1), ("3", 0), ("4", 2)]),
    "B": ("RAS active time", [("4", 3), ("5", 2), ("6", 0), ("7", 1)]),
    "C": ("CAS latency (0 = SPD)", [("0", 0), ("2", 1), ("2.5", 2), ("3", 3)]),
    "D": ("DRAM timing (0 SAFE, 1 NORMAL, 2 FAST, 3 ULTRA)",
          [("0", 0), ("1", 1), ("2", 2), ("3", 3)]),
}


def make_layout(rng):
    """A random layout: FSB values and their codes in four bits of
    0x70-0x72, and each timing's two bits in the timing word."""
    count = rng.randint(4, 9)
    names = sorted(rng.sample(FSB_NAMES, count), key=float)
    bits = sorted(rng.sample(range(24), 4))  # bit b: byte 0x70 + b // 8
    codes = rng.sample(range(16), count)
    positions, taken = {}, set()
    for letter in "ABCD":
        while True:
            high = rng.randint(1, 15)  # template position of the high bit
            if high not in taken and high + 1 not in taken:
                break
        taken |= {high, high + 1}
        positions[letter] = high
    return {"fsb": {"names": names, "bits": bits, "codes": codes},
            "timings": positions}


def fsb_bit(bit):
    return 0x70 + bit // 8, 1 << (bit % 8)


def put_value(cmos, layout, name, value):
    """Sets the setting's bits in cmos (a bytearray) for value; no
    checksum."""
    if name == "FSB":
        fsb = layout["fsb"]
        code = fsb["codes"][fsb["names"].index(value)]
        for k, bit in enumerate(fsb["bits"]):
            index, mask = fsb_bit(bit)
            cmos[index] = cmos[index] & ~mask | (mask if code >> k & 1 else 0)
        return
    code = dict(TIMINGS[name][1])[value]
    shift = 16 - (layout["timings"][name] + 1)
    word = cmos[0x57] << 8 | cmos[0x58]
    word = word & ~(3 << shift) | code << shift
    cmos[0x57], cmos[0x58] = word >> 8, word & 0xFF


def values_of(cmos, layout):
    """What setup shows: the value of each setting, from the bytes."""
    fsb = layout["fsb"]
    code = 0
    for k, bit in enumerate(fsb["bits"]):
        index, mask = fsb_bit(bit)
        code |= (1 << k) if cmos[index] & mask else 0
    shown = {"FSB": fsb["names"][fsb["codes"].index(code)]
             if code in fsb["codes"] else "?"}
    word = cmos[0x57] << 8 | cmos[0x58]
    for letter, (_, choices) in TIMINGS.items():
        code = word >> (16 - (layout["timings"][letter] + 1)) & 3
        shown[letter] = [a for a, c in choices if c == code][0]
    return shown


def put_checksums(cmos):
    standard = sum(cmos[0x10:0x2E])
    setup = sum(cmos[0x40:0x80])
    cmos[0x2E], cmos[0x2F] = standard >> 8 & 0xFF, standard & 0xFF
    cmos[0x3E], cmos[0x3F] = setup >> 8 & 0xFF, setup & 0xFF


def start_cmos(rng, layout):
    """CMOS as the board left the factory: setup bytes of its own, the FSB
    at its second value and the timings at random values."""
    cmos = bytearray(rng.randrange(256) for _ in range(128))
    cmos[0x00:0x0E] = bytes([0x00, 0, 0x30, 0, 0x12, 0, 0x02, 0x22, 0x07, 0x02,
                             0x26, 0x02, 0x00, 0x80])
    cmos[0x0E] = cmos[0x0F] = 0
    cmos[0x32] = 0x20
    put_value(cmos, layout, "FSB", layout["fsb"]["names"][1])
    for letter, (_, choices) in TIMINGS.items():
        put_value(cmos, layout, letter, rng.choice(choices)[0])
    put_checksums(cmos)
    return cmos


def firmware_image():
    image = bytearray(b"\xff" * 65536)
    banner = b"k7tune learning board firmware"
    image[0xE000:0xE000 + len(banner)] = banner
    image[0xFFF0:0xFFF5] = b"\xea\x5b\xe0\x00\xf0"  # jmp far F000:E05B
    image[0xFFF5:0xFFFD] = DATE.encode("ascii")
    image[0xFFFE] = 0xFC
    return bytes(image)


def paths(folder):
    return (os.path.join(folder, "board", "cmos.bin"),
            os.path.join(folder, "layout.json"))


def make(folder, seed):
    rng = random.Random(seed)
    layout = make_layout(rng)
    os.makedirs(os.path.join(folder, "board"), exist_ok=True)
    cmos_path, layout_path = paths(folder)
    with open(cmos_path, "wb") as f:
        f.write(start_cmos(rng, layout))
    with open(os.path.join(folder, "board", "firmware.bin"), "wb") as f:
        f.write(firmware_image())
    with open(layout_path, "w") as f:
        json.dump(layout, f)


def load(folder):
    cmos_path, layout_path = paths(folder)
    with open(layout_path) as f:
        layout = json.load(f)
    with open(cmos_path, "rb") as f:
        return bytearray(f.read()), layout


def show(folder):
    cmos, layout = load(folder)
    shown = values_of(cmos, layout)
    lines = ["FSB  %-4s  CPU clock (MHz): %s" % (shown["FSB"], " ".join(
        layout["fsb"]["names"]))]
    for letter, (what, choices) in TIMINGS.items():
        lines.append("%s    %-4s  %s: %s" % (letter, shown[letter], what,
                                             " ".join(a for a, _ in choices)))
    return "\n".join(lines)


def set_value(folder, name, value):
    """Changes one setting and saves, as BIOS setup does; an error text for
    a name or value that setup does not offer."""
    cmos, layout = load(folder)
    name = name.upper()
    if name == "FSB":
        offered = layout["fsb"]["names"]
    elif name in TIMINGS:
        offered = [a for a, _ in TIMINGS[name][1]]
    else:
        return "setup has no setting %s: FSB, A, B, C or D" % name
    if value not in offered:
        return "setup offers %s %s" % (name, " ".join(offered))
    put_value(cmos, layout, name, value)
    put_checksums(cmos)
    with open(paths(folder)[0], "wb") as f:
        f.write(cmos)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("words", nargs="*", help="setup [NAME VALUE]")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if not args.words:
        make(args.dir, args.seed)
        return
    if args.words[0] != "setup" or len(args.words) not in (1, 3):
        parser.error("the words are: setup [NAME VALUE]")
    if len(args.words) == 3:
        error = set_value(args.dir, args.words[1], args.words[2])
        if error:
            sys.exit("learn board: " + error)
    print(show(args.dir))


if __name__ == "__main__":
    main()
