#!/usr/bin/env python3
"""K7TUNE.COM and K7CMOS.COM on a real DOS kernel and a real BIOS: FreeDOS
(kernel 2040, FreeCOM 0.82pl3) booted from a floppy in qemu-system-i386 on
SeaBIOS. DOSBox (tests/dos) emulates DOS at the level of its calls and has
a CMOS of 64 registers that keeps 7 bits; here CMOS has 128 registers of 8
bits, so bytes with bit 7 set and 40h-7Fh are seen to land.

How it runs: every case of CASES gets a folder on a boot floppy with the
programs its runs name, the test's own tables (cmos_model.py, for SeaBIOS's
date 990623) and its files. A boot runs its cases from AUTOEXEC.BAT, on as
many floppies as they need (FLOPPY_BUDGET), booted at once: each starts by
putting its CMOS image in place (CMOSPUT, skipping the clock and 32h/37h,
the century), runs its lines, catches each errorlevel into EL.TXT and ends
by reading CMOS raw into CMOS.BIN (CMOSGET). QUIT ends QEMU; the floppy's
files are then read back and checked here, whole: outputs byte for byte,
errorlevels, CMOS on 0Eh-7Fh but 32h and 37h, the folder's file names.
A second boot sweeps a break through every INT 21h call of /i, /m and /r
(BREAKAT, its call counts from the first boot), and drive B: holds a full
floppy in each boot (no free cluster in the first, one in the second).
Beside them, the boot floppy for users (the floppy target) boots as users
boot it: first, again, write-protected, and made on another DOS's floppy.

To add a case: a case(...) line below, with its runs (batch lines: {t}
K7TUNE.COM and {c} K7CMOS.COM in the case's folder, {h} the helpers'
folder, {d} the case's folder; a line starting with one of the programs,
{d}, LAUNCH, DIRTY or "BREAKAT ?" gets its errorlevel caught) and what it
must leave (see case()). The helpers: those of tests/dos (SHIFT, NOSHIFT, BREAK21, FAIL21,
SHORT21, BREAKAT, SAVEF000, LAUNCH, DIRTY; the break helpers built to count
only the program's calls, as FreeCOM makes calls of its own) and CMOSPUT,
CMOSGET, QUIT and DEVBIOS (a device named BIOS, as a driver adds one) of
this folder.

Usage: freedos_test.py DOS-BUILD-DIR [unittest arguments], after the
floppy target of that build. Exit code 77 when QEMU, SeaBIOS or mtools are
missing (never under CI).
"""
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, ".."), os.path.join(HERE, "..", "dos")]
import fat12  # noqa: E402
import freedos  # noqa: E402
from cmos_model import (CONFIRM, CUT_DUMP, EXITING, FSB_HINT,  # noqa: E402
                        FSB_PROMPT, K7CMOS_USAGE, NO_SECTION, SAME, USAGE,
                        banner, change_lines, changed, dos_lines, dump_table,
                        parse_dump, picking, presets, title, without_clock)
from cmos_model import MEM_PROMPTS as MEM_PROMPT_LIST  # noqa: E402
from cmos_model import OTHER_BOARD_DUMP as OTHER_BOARD  # noqa: E402
from freedos import (FSBALL, FSB_HEADER, MEMALL, MEM_HEADER,  # noqa: E402
                     OTHER, START, TEMPLATE, after_fsb, after_memory,
                     in_force, preset_bytes, saved_dump, timing_word)
from packed_images import packed_programs  # noqa: E402

SKIP = 77
BUILD = None
HELPERS = None
VERSION = None


def program_version(build):
    with open(os.path.join(build, "generated", "version.h")) as f:
        return re.search(r'#define K7TUNE_VERSION "([^"]+)"', f.read()).group(1)


def texts():
    """The programs' texts that name this build's version."""
    global BANNER, TITLE
    BANNER = banner(VERSION, freedos.VERSION)
    TITLE = title(VERSION)


PICKING_FSB = picking(FSB_HEADER)
PICKING_MEM = picking(MEM_HEADER)
MEM_PROMPTS = b"".join(MEM_PROMPT_LIST)


# ---- the cases ------------------------------------------------------------

CASES = []
IMAGES = {"START": START, "OTHER": OTHER}


def case(name, runs, files=None, tables=True, cmos="START", out=None,
         levels=None, after=None, names=(), check=None, boot=1,
         exact_names=True):
    """A case in folder name: its files (name: bytes) besides both programs
    and (tables) the test's tables; CMOS set to the image of IMAGES named
    cmos (None: left as the case before left it) before the runs. What it
    must leave: out, file: bytes, or a function of the file's bytes giving
    the bytes expected (for a dump, whose clock runs); levels, the
    errorlevels in order; after, CMOS at the end (bytes, compared where
    settled); names, the files expected besides those put there, the out
    files, EL.TXT and CMOS.BIN (exact_names: no other); check(test,
    folder), anything else; boot, the boot that runs it."""
    CASES.append(dict(name=name, runs=runs, files=files or {}, tables=tables,
                      cmos=cmos, out=out or {}, levels=levels, after=after,
                      names=set(names), check=check, boot=boot,
                      exact_names=exact_names))


def with_clock(cmos, shown):
    """cmos with the clock's registers and the century as shown holds them."""
    if shown is None:
        return cmos
    return bytes(shown[i] if not freedos.settled(i) else cmos[i]
                 for i in range(128))


def dump_of(cmos, before=b""):
    """The expected /d text (after before) on cmos, its clock as it ran."""
    def expected(data):
        return before + dump_table(with_clock(cmos, parse_dump(data[len(before):])))
    return expected


def saved_of(cmos):
    def expected(data):
        return saved_dump(with_clock(cmos, parse_dump(data[22:])))
    return expected


def fsb_run(marked, *tail):
    return BANNER + PICKING_FSB + presets(marked) + FSB_PROMPT + b"".join(tail)


def setting_cases():
    [marked] = in_force(START)
    case("USAGE", [r"{t} > OUT1.TXT", r"{t} /D > OUT2.TXT",
                   r"{t} /dx > OUT3.TXT", r"{t} -d > OUT4.TXT"],
         out={"OUT%d.TXT" % n: BANNER + USAGE for n in range(1, 5)},
         levels=[0] * 4, after=START)
    case("DUMP", [r"{t} /d > OUT1.TXT", r"{t}   /d more words > OUT2.TXT"],
         out={f: dump_of(START, BANNER) for f in ("OUT1.TXT", "OUT2.TXT")},
         levels=[0, 0], after=START)
    # The image replaces a longer file, and is the segment as SAVEF000
    # reads it straight from F000 in the same boot.
    case("BIOS", [r"{t} /b > OUT.TXT", r"{h}\SAVEF000.COM"],
         files={"BIOS.BIN": b"\x55" * 100000}, out={"OUT.TXT": BANNER},
         levels=[0], names={"F000.BIN"}, check=firmware_is_the_segment)
    case("BIOSDIR", ["mkdir BIOS.BIN", r"{t} /b > OUT.TXT"],
         out={"OUT.TXT": BANNER + dos_lines(
             "Could not write bios.bin: access denied")},
         levels=[1], names={"BIOS.BIN"})
    case("FSBNONE", [r"{t} /i < ANS.TXT > OUT.TXT"], files={"ANS.TXT": b"0\r\n"},
         out={"OUT.TXT": fsb_run(marked, EXITING)}, levels=[0], after=START)
    case("FSBBAD", [r"{t} /i < ANS.TXT > OUT.TXT"],
         files={"ANS.TXT": b"x\r\n65537\r\n10\r\n4294967297\r\n\r\n  0\r\n"},
         out={"OUT.TXT": fsb_run(marked, (FSB_HINT + FSB_PROMPT) * 4, EXITING)},
         levels=[0], after=START)
    case("FSBSET", [r"{t} /i < ANS.TXT > OUT.TXT"], files={"ANS.TXT": b"5\r\n\r\n"},
         out={"OUT.TXT": fsb_run(marked, dos_lines("Seting FSB to 120MHz"),
                                 CONFIRM)},
         levels=[0], after=after_fsb(START, 5))
    # Bit 7 of 70h and 72h: DOSBox drops it and reports the read-back;
    # here it lands.
    case("FSBBIT7", [r"{t} /i < ANS.TXT > OUT.TXT", r"{t} /d > DUMP.TXT"],
         files={"ANS.TXT": b"9\r\n\r\n"},
         out={"OUT.TXT": fsb_run(marked, dos_lines("Seting FSB to bit7"), CONFIRM),
              "DUMP.TXT": dump_of(after_fsb(START, 9), BANNER)},
         levels=[0, 0], after=after_fsb(START, 9))
    case("SHIFT", [r"{h}\SHIFT.COM", r"{t} < ANS.TXT > OUT1.TXT",
                   r"{h}\NOSHIFT.COM", r"{t} > OUT2.TXT"],
         files={"ANS.TXT": b"0\r\n"},
         out={"OUT1.TXT": fsb_run(marked, EXITING), "OUT2.TXT": BANNER + USAGE},
         levels=[0, 0], after=START)
    case("RENAMED", ["cd \\", r"{p} /i < A:\RENAMED\ANS.TXT > A:\RENAMED\OUT.TXT",
                     r"cd \RENAMED"],
         files={"ANS.TXT": b"0\r\n", "K7.COM": "K7TUNE.COM"},
         out={"OUT.TXT": fsb_run(marked, EXITING)}, levels=[0], after=START)
    case("MISSING", [r"{t} /i < ANS.TXT > OUT1.TXT", r"{t} /m < ANS.TXT > OUT2.TXT"],
         files={"ANS.TXT": b"0\r\n"}, tables=False,
         out={"OUT1.TXT": BANNER + dos_lines("fsball.txt is missing!"),
              "OUT2.TXT": BANNER + dos_lines("memall.txt is missing!")},
         levels=[1, 1], after=START)
    case("NOSECT", [r"{t} /i < ANS.TXT > OUT1.TXT", r"{t} /m < ANS.TXT > OUT2.TXT"],
         files={"ANS.TXT": b"0\r\n",
                "FSBALL.TXT": b"[030214] some board\r\n" + b"a 0 0\r\n" * 9,
                "MEMALL.TXT": b"[030214] some board\r\nxxAAxBBxCCxxxxDD\r\n"},
         tables=False,
         out={"OUT1.TXT": BANNER + NO_SECTION, "OUT2.TXT": BANNER + NO_SECTION},
         levels=[1, 1], after=START)
    # CAS latency 2.5 sets bit 7 of 58h: DOSBox reports the read-back.
    mem_set = {"A": "3", "B": "5", "C": "2.5", "D": "1"}
    case("MEMSET", [r"{t} /m < ANS.TXT > OUT.TXT"],
         files={"ANS.TXT": b"3\r\n5\r\n2.5\r\n1\r\n\r\n"},
         out={"OUT.TXT": BANNER + PICKING_MEM + MEM_PROMPTS + CONFIRM},
         levels=[0], after=after_memory(START, mem_set))
    case("MEMEND", [r"{t} /m < ANS.TXT > OUT.TXT"], files={"ANS.TXT": b"3\r\n"},
         out={"OUT.TXT": BANNER + PICKING_MEM + b"".join(MEM_PROMPT_LIST[:2]) +
              EXITING},
         levels=[0], after=START)
    # Breaks raised by BREAK21 inside the program's next INT 21h call of a
    # kind: the console read, the version query (output still held), the
    # first and the second write of the firmware image. A program that
    # FreeCOM starts with its output redirected gets handle 6 for its first
    # file (DOSBox: 5).
    case("BRKREAD", [r"{h}\BREAK21.COM 3F00", r"{t} /i < ANS.TXT > OUT.TXT"],
         files={"ANS.TXT": b"3\r\n"}, out={"OUT.TXT": fsb_run(marked)},
         levels=[255], after=START)
    case("BRKHELD", [r"{h}\BREAK21.COM 3000", r"{t} /d > OUT.TXT"],
         out={"OUT.TXT": BANNER}, levels=[255], after=START)
    for name, arm in (("BRKBIOS", "4006"), ("BRKHALF", "40061")):
        case(name, [r"{h}\BREAK21.COM " + arm, r"{t} /b > OUT.TXT"],
             files={"BIOS.BIN": b"old image\r\n"}, out={"OUT.TXT": BANNER},
             levels=[255], check=old_image_kept)
    case("RENAME", [r"{h}\FAIL21.COM 5600", r"{t} /b > OUT.TXT"],
         files={"BIOS.BIN": b"old image\r\n"}, levels=[1], exact_names=False,
         check=image_kept_under_temporary_name)
    # The second half of the image written short, as on a disk with 32-64
    # KiB free.
    case("SHORT", [r"{h}\SHORT21.COM 40061", r"{t} /b > OUT.TXT"],
         files={"BIOS.BIN": b"old image\r\n"},
         out={"OUT.TXT": BANNER + dos_lines("Could not write bios.bin: disk full")},
         levels=[1], after=START, check=old_image_kept)


def limit_cases():
    """Both programs in a memory block smaller than their segment (LAUNCH:
    its errorlevel is 99 when DOS's arena is broken afterwards) and with an
    environment without a path."""
    for program, args, whole in (("T", "/d", dump_of(START, BANNER)),
                                 ("C", "", lambda data: TITLE + K7CMOS_USAGE)):
        p = "{t}" if program == "T" else "{c}"
        for paras in ("0800", "0FFF", "1000"):
            name = "MEM%s%s" % (program, paras)
            ok = paras == "1000"
            case(name, [r"{h}\LAUNCH.COM %s - A:\%s\ERR.TXT %s %s > OUT.TXT"
                        % (paras, name, p, args)],
                 out={"ERR.TXT": b"" if ok else dos_lines("Not enough memory"),
                      "OUT.TXT": whole if ok else b""},
                 levels=[0 if ok else 1], after=START)
    # Entered with the direction flag and ESP's high word set (DIRTY).
    case("DIRTY", [r"{h}\DIRTY.COM 0000 - - {t} /d > OUT.TXT"],
         out={"OUT.TXT": dump_of(START, BANNER)}, levels=[0], after=START)
    for kind in ("U", "0"):
        case("ENVT" + kind, [r"{h}\LAUNCH.COM 0000 %s - {t} /i < ANS.TXT > OUT.TXT"
                             % kind], files={"ANS.TXT": b"0\r\n"},
             out={"OUT.TXT": fsb_run(in_force(START)[0], EXITING)}, levels=[0],
             after=START)
        case("ENVC" + kind, [r"{h}\LAUNCH.COM 0000 %s - {c} /t > OUT.TXT" % kind],
             out={"OUT.TXT": table_check(START)}, levels=[0], after=START)


def unpack_case():
    """The DOS unpacker on FreeDOS: the images of the DOSBox test (the
    packer's stress cases, the flat K7CMOS image), each a program that
    writes its unpacked self to standard output, packed as the programs
    are; the output is the image before packing, byte for byte."""
    work = os.path.join(root, "unpack")
    os.mkdir(work)
    flats = packed_programs(work, BUILD, shutil.which("nasm") or "nasm")
    files = {}
    for name in flats:
        with open(os.path.join(work, name + ".COM"), "rb") as f:
            files[name + ".COM"] = f.read()
    case("UNPACK", [r"{d}\%s.COM > %s.OUT" % (name, name) for name in flats],
         files=files, tables=False, cmos=None, levels=[0] * len(flats),
         out={name + ".OUT": flat for name, flat in flats.items()})


def k7cmos_cases():
    """Save, compare and restore over the whole of 0Eh-7Fh: START saved,
    OTHER (every byte changed) put in, compared, restored from the file
    (0Eh/0Fh never written: they stay OTHER's), compared again."""
    restored = bytes(OTHER[i] if i in (0x0E, 0x0F) else START[i]
                     for i in range(128))
    listing = change_lines(OTHER, START, [i for i in range(0x10, 0x80)
                                          if i != 0x32])
    count = len(listing) - 1
    case("ROUND", [r"{c} /s SAVE.TXT > S.TXT", r"{h}\CMOSPUT.COM A:\IMAGES\OTHER.BIN",
                   r"{c} /s NEW.TXT > S2.TXT", r"{c} /c SAVE.TXT > C1.TXT",
                   r"{c} /r SAVE.TXT < Y.TXT > R.TXT", r"{c} /c SAVE.TXT > C2.TXT",
                   r"{c} /c SAVE.TXT NEW.TXT > C3.TXT",
                   r"{c} /c NEW.TXT NEW.TXT > C4.TXT",
                   r"{c} /s A:\ROUND\SUB\SAVE.TXT > SUB.TXT",
                   r"{t} /d > D.TXT"],
         files={"Y.TXT": b"y\r\n", "SUB": {}},
         out={"S.TXT": TITLE + dos_lines("Saved 128 bytes of CMOS to SAVE.TXT."),
              "SAVE.TXT": saved_of(START), "NEW.TXT": saved_of(OTHER),
              "S2.TXT": TITLE + dos_lines("Saved 128 bytes of CMOS to NEW.TXT."),
              "C1.TXT": TITLE + dos_lines(*change_lines(START, OTHER,
                                                        range(0x0E, 0x80))),
              "R.TXT": TITLE + dos_lines(*listing) + b"Write these %d bytes? "
              b"(y/n): " % count + dos_lines(
                  "Restored %d bytes; CMOS now matches SAVE.TXT." % count),
              "C2.TXT": TITLE + dos_lines(*change_lines(START, restored,
                                                        range(0x0E, 0x80))),
              "C3.TXT": TITLE + dos_lines(*change_lines(START, OTHER,
                                                        range(0x0E, 0x80))),
              "C4.TXT": TITLE + SAME,
              "SUB.TXT": TITLE + dos_lines(
                  r"Saved 128 bytes of CMOS to A:\ROUND\SUB\SAVE.TXT."),
              "D.TXT": dump_of(restored, BANNER)},
         levels=[0, 0, 1, 0, 1, 1, 0, 0, 0], after=restored,
         check=lambda test, folder: test.assertEqual(
             os.listdir(os.path.join(folder, "SUB")), ["SAVE.TXT"]))
    case("REFUSED", [r"{c} /c SAVE.TXT NONE.TXT > C5.TXT", r"{c} /c CUT.TXT > C6.TXT",
                     r"{c} /r OTHER.TXT < Y.TXT > V.TXT", r"{c} > U0.TXT",
                     r"{c} /x > U1.TXT"],
         files={"Y.TXT": b"y\r\n", "SAVE.TXT": saved_dump(START),
                "OTHER.TXT": OTHER_BOARD, "CUT.TXT": CUT_DUMP},
         out={"C5.TXT": TITLE + dos_lines("NONE.TXT: file not found"),
              "C6.TXT": TITLE + dos_lines("CUT.TXT: bad cell 07 in row 70"),
              "V.TXT": TITLE + dos_lines(
                  "Bios versions differ: 020517 in OTHER.TXT, %s on the board"
                  % freedos.VERSION, "Nothing written."),
              "U0.TXT": TITLE + K7CMOS_USAGE, "U1.TXT": TITLE + K7CMOS_USAGE},
         levels=[2, 2, 1, 0, 1], after=START)
    # Names that DOS opens as a device (CLOCK$ too, which DOSBox lacks),
    # with a drive, a directory or an extension or not: never written,
    # never read (CON and AUX would wait for input), nothing left behind.
    devices = [("S1", "/s NUL", "Could not write NUL: not a regular file", 1),
               ("S2", "/s CLOCK$", "Could not write CLOCK$: not a regular file", 1),
               ("S3", r"/s A:\DEVICES\COM1.TXT",
                r"Could not write A:\DEVICES\COM1.TXT: not a regular file", 1),
               ("S4", "/s prn", "Could not write prn: not a regular file", 1),
               ("C1", "/c CON", "CON: not a regular file", 2),
               ("C2", "/c SAVE.TXT AUX", "AUX: not a regular file", 2),
               ("R", "/r LPT1", "LPT1: not a regular file", 1),
               ("L", "/l fsb SAVE.TXT CLOCK$", "CLOCK$: not a regular file", 2),
               ("U", "/c", None, 2)]
    case("DEVICES", [r"{c} %s > %s.TXT" % (args, name)
                     for name, args, _, _ in devices],
         files={"SAVE.TXT": saved_dump(START)},
         out={name + ".TXT": TITLE + (dos_lines(line) if line else K7CMOS_USAGE)
              for name, _, line, _ in devices},
         levels=[level for _, _, _, level in devices], after=START)
    # A device that an installed driver adds, named BIOS: bios.bin is it
    # too. The case takes it out again, for the cases after it.
    case("DEVBIOS", [r"{h}\DEVBIOS.COM", r"{t} /b > B.TXT",
                     r"{c} /s BIOS.TXT > S.TXT", r"{c} /c A:\DEVBIOS\BIOS > C.TXT",
                     r"{h}\DEVBIOS.COM -", r"{t} /b > B2.TXT"],
         out={"B.TXT": BANNER + dos_lines(
                  "Could not write bios.bin: not a regular file"),
              "S.TXT": TITLE + dos_lines(
                  "Could not write BIOS.TXT: not a regular file"),
              "C.TXT": TITLE + dos_lines(r"A:\DEVBIOS\BIOS: not a regular file"),
              "B2.TXT": BANNER},
         levels=[1, 1, 2, 0], after=START, names={"BIOS.BIN"})
    case("KEEP", [r"{h}\FAIL21.COM 5600",
                  r"{c} /s A:\KEEP\KP\KEEP.TXT < Y.TXT > KP.TXT"],
         files={"KP": {"KEEP.TXT": b"old dump\r\n"}, "Y.TXT": b"y\r\n"},
         levels=[1], after=START,
         names={"KP.TXT"}, check=dump_kept_under_temporary_name)
    # The dump is in place; opening it again to read it back (the second
    # open, after the look at the target) fails.
    case("READBACK", [r"{h}\FAIL21.COM 3D001", r"{c} /s SAVE.TXT > S.TXT"],
         out={"S.TXT": TITLE + dos_lines("SAVE.TXT: access denied"),
              "SAVE.TXT": saved_of(START)},
         levels=[1], after=START)
    # A file whose century is 19 where the clock's is 20, its 37h (the same
    # register here) the board's, and 50h to write: the century stays.
    century = bytearray(START)
    century[0x32] = 0x19
    century[0x50] ^= 0xFF
    written = bytes(century[i] if i == 0x50 else START[i] for i in range(128))
    case("CENTURY", [r"{c} /r CENT.TXT < Y.TXT > R.TXT"],
         files={"Y.TXT": b"y\r\n", "CENT.TXT": saved_dump(bytes(century))},
         out={"R.TXT": TITLE + dos_lines(*change_lines(START, written, [0x50]))
              + b"Write these 1 bytes? (y/n): " + dos_lines(
                  "Restored 1 bytes; CMOS now matches CENT.TXT.")},
         levels=[0], after=written,
         check=lambda test, folder: test.assertEqual(
             read(folder, "CMOS.BIN")[0x32:0x38:5], b"\x20\x20", "century"))
    # /t on START, K7TUNE /i and /m, then /t again: the bytes the first /t
    # showed for preset 3 and the answers are the bytes now.
    changed = after_memory(after_fsb(START, 5),
                           {"A": "4", "B": "5", "C": "3", "D": "3"})
    case("TABLES", [r"{c} /t > T0.TXT", r"{t} /i < IA.TXT > I.TXT",
                    r"{t} /m < MA.TXT > M.TXT", r"{c} /t > T1.TXT"],
         files={"IA.TXT": b"5\r\n\r\n",
                "MA.TXT": b"4\r\n5\r\n3\r\n3\r\n\r\n"},
         names={"I.TXT", "M.TXT"},
         out={"T0.TXT": table_check(START), "T1.TXT": table_check(changed)},
         levels=[0, 0, 0, 0], after=changed)
    case("TABLELF", [r"{c} /t > T.TXT"], tables=False,
         files={"FSBALL.TXT": FSBALL.replace(b"\r\n", b"\n"), "MEMALL.TXT": MEMALL},
         out={"T.TXT": table_check(START, fsb=False)}, levels=[2], after=START)


def learn_cases():
    """K7CMOS /l from dumps that K7CMOS /s saved on this board, each after
    CMOSPUT set one FSB (or one RAS precharge) as BIOS setup would; K7TUNE
    then picks the learned section and each preset lands, from a board in
    another preset's state. The tables have no section for this BIOS yet."""
    fsb = {"F100": {0x70: 0x60, 0x72: 0x20}, "F133": {0x70: 0x66, 0x72: 0x21},
           "F150": {0x70: 0xE8, 0x72: 0x21}}
    # RAS precharge in bits 7 and 6 of 58h: 2 -> 01, 3 -> 00, 4 -> 10.
    ras = {"A2": 0x53, "A3": 0x13, "A4": 0x93}
    states = {name: bytes(v.get(i, b) for i, b in enumerate(START))
              for name, v in fsb.items()}
    states.update({name: bytes(v if i == 0x58 else b for i, b in enumerate(START))
                   for name, v in ras.items()})
    IMAGES.update(states)
    section = dos_lines("[%s] learned by k7cmos /l" % freedos.VERSION,
                        "F100 0xxx000x xxxxxxxx xxxxxxx0",
                        "F133 0xxx011x xxxxxxxx xxxxxxx1",
                        "F150 1xxx100x xxxxxxxx xxxxxxx1",
                        *["- xxxxxxxx xxxxxxxx"] * 6)
    template = dos_lines("[%s] learned by k7cmos /l" % freedos.VERSION,
                         "xxxxxxxxAAxxxxxx")
    fsball = dos_lines("; no section for this BIOS yet")
    memall = fsball + b"\x1a"
    runs, out, names = [], {}, set()
    for name in states:
        runs += [r"{h}\CMOSPUT.COM A:\IMAGES\%s.BIN" % name,
                 r"{c} /s %s.TXT > S%s.TXT" % (name, name)]
        out["%s.TXT" % name] = saved_of(states[name])
        out["S%s.TXT" % name] = TITLE + dos_lines(
            "Saved 128 bytes of CMOS to %s.TXT." % name)
    runs += [r"{c} /l fsb F100.TXT F133.TXT F150.TXT < Y.TXT > LF.TXT",
             r"{c} /l MEM A2.TXT A3.TXT A4.TXT < Y.TXT > LM.TXT"]
    # The new table checked before the question; the table named by the
    # path it was written to.
    out["LF.TXT"] = (TITLE + section + b"Picking: " + section.split(b"\r\n")[0] +
                     b"\r\nAdd this section to fsball.txt? (y/n): " +
                     dos_lines(r"Added to A:\LEARN\fsball.txt."))
    out["LM.TXT"] = (TITLE + template + b"Picking: " + template.split(b"\r\n")[0] +
                     b"\r\n" + dos_lines(*("line 3: %s is missing" % c for c in "BCD")) +
                     b"Add this section to memall.txt? (y/n): " +
                     dos_lines(r"Added to A:\LEARN\memall.txt."))
    out["FSBALL.TXT"] = fsball + section
    out["MEMALL.TXT"] = fsball + template + b"\x1a"
    # Each preset chosen on a board in the state of the one before it.
    picks = [(1, "F150"), (2, "F100"), (3, "F133"), (3, "F150"), (9, "F133")]
    for n, (preset, board) in enumerate(picks):
        runs += [r"{h}\CMOSPUT.COM A:\IMAGES\%s.BIN" % board,
                 r"{t} /i < I%d.TXT > OI%d.TXT" % (preset, n),
                 r"{h}\CMOSGET.COM A:\LEARN\I%d.BIN" % n]
        names |= {"OI%d.TXT" % n, "I%d.BIN" % n}
    runs += [r"{h}\CMOSPUT.COM A:\IMAGES\A3.BIN", r"{t} /m < M.TXT > OM.TXT"]
    names.add("OM.TXT")
    files = {"FSBALL.TXT": fsball, "MEMALL.TXT": memall, "Y.TXT": b"y\r\n",
             "M.TXT": b"4\r\n4\r\n0\r\n0\r\n\r\n"}
    files.update({"I%d.TXT" % n: b"%d\r\n\r\n" % n for n in (1, 2, 3, 9)})

    def presets_landed(test, folder):
        for n, (preset, board) in enumerate(picks):
            cmos = read(folder, "I%d.BIN" % n)
            chosen = states[board] if preset == 9 else states[
                ("F100", "F133", "F150")[preset - 1]]
            want = changed(states[board], {i: chosen[i] for i in (0x70, 0x71, 0x72)})
            test.assertEqual(" ".join("%02X=%02X" % (i, cmos[i]) for i in range(128)
                                      if freedos.settled(i) and cmos[i] != want[i]),
                             "", "preset %d on %s" % (preset, board))

    # K7TUNE /m answering RAS precharge 4 on the board at 3 sets bits 7 6.
    case("LEARN", runs, tables=False, files=files, out=out,
         levels=[0] * 6 + [0, 1] + [0] * 6, names=names,
         after=changed(states["A3"], {0x58: 0x93}), check=presets_landed)


def table_check(cmos, fsb=True):
    """What K7CMOS /t shows for the test's tables on cmos."""
    [marked] = in_force(cmos) or [0]
    lines = ["fsball.txt"]
    if fsb:
        lines.append("Picking: " + FSB_HEADER)
        names = ["100MHz", "105MHz", "110MHz", "115MHz", "120MHz", "124MHz",
                 "133MHz", "140MHz", "bit7"]
        for n, name in enumerate(names, 1):
            new = preset_bytes(cmos, n)
            lines.append("%d. %-8s %s%s" % (n, name, " ".join(
                "%02X:%02X->%02X" % (i, cmos[i], new[i]) for i in sorted(new)),
                " <-" if n == marked else ""))
    else:
        lines.append("LF line ends: convert to CR LF (unix2dos)")
    word = cmos[0x57] << 8 | cmos[0x58]
    lines += ["memall.txt", "Picking: " + MEM_HEADER, "Template: " + TEMPLATE,
              "57 58 now: %04X" % word]
    for letter, answers in (("A", "234"), ("B", "4567"), ("C", ["0", "2", "2.5", "3"]),
                            ("D", "0123")):
        row = "".join(c if c == letter else "." for c in TEMPLATE)
        lines.append("%s %s %s" % (letter, row, " ".join(
            "%s:%04X" % (a, timing_word(cmos, {letter: a})) for a in answers)))
    title = TITLE + dos_lines("Bios version: " + freedos.VERSION)
    return title + dos_lines(*lines)


# A break inside every INT 21h call of a change in turn (BREAKAT), for /i,
# /m and /r: DOS raises a break only from inside an INT 21h call, so these
# are all the points where one can reach the program. Each run must end with
# 255 and leave CMOS as it was or wholly changed, and old up to some call,
# new from there on. The first boot counts the calls of a whole run; the
# second raises the break in each one but the first (which sets the
# program's own break handler: a break there meets the shell's).
# Each change: program, mode, answers, the CMOS it starts from, extra files.
CHANGES = {
    "FSB": ("{t}", "/i", b"5\r\n\r\n", START, {}),
    "MEM": ("{t}", "/m", b"4\r\n7\r\n3\r\n3\r\n\r\n", START, {}),
    "RST": ("{c}", "/r SAVE.TXT", b"y\r\n", OTHER, {"SAVE.TXT": saved_dump(START)}),
}


def change_after(name):
    """CMOS once the change is made, and the output of the whole run."""
    [marked] = in_force(START)
    if name == "FSB":
        return after_fsb(START, 5), fsb_run(
            marked, dos_lines("Seting FSB to 120MHz"), CONFIRM)
    if name == "MEM":
        return (after_memory(START, {"A": "4", "B": "7", "C": "3", "D": "3"}),
                BANNER + PICKING_MEM + MEM_PROMPTS + CONFIRM)
    restored = bytes(OTHER[i] if i in (0x0E, 0x0F) else START[i]
                     for i in range(128))
    listing = change_lines(OTHER, START, [i for i in range(0x10, 0x80)
                                          if i != 0x32])
    count = len(listing) - 1
    return restored, (TITLE + dos_lines(*listing) + b"Write these %d bytes? "
                      b"(y/n): " % count + dos_lines(
                          "Restored %d bytes; CMOS now matches SAVE.TXT." % count))


def sweep_runs(name, calls):
    program, mode, _, _, _ = CHANGES[name]
    runs = []
    for n in calls:
        runs += [r"{h}\CMOSPUT.COM A:\IMAGES\%s.BIN" % IMAGE_NAMES[name],
                 r"{h}\BREAKAT.COM %d" % n,
                 r"%s %s < ANS.TXT > O%d.TXT" % (program, mode, n),
                 r"{h}\BREAKAT.COM ?",
                 r"{h}\CMOSGET.COM C%d.BIN" % n]
    return runs


IMAGE_NAMES = {"FSB": "START", "MEM": "START", "RST": "OTHER"}
whole_calls = {}


def whole_cases():
    for name, (_, _, answers, _, files) in CHANGES.items():
        new, whole = change_after(name)
        case("W" + name, sweep_runs(name, [0]), cmos=IMAGE_NAMES[name],
             files=dict(files, **{"ANS.TXT": answers}),
             out={"O0.TXT": whole}, names={"C0.BIN"}, after=new)


def sweep_cases():
    for name, (_, _, answers, _, files) in CHANGES.items():
        calls = whole_run_calls("W" + name)
        whole_calls[name] = calls
        numbers = range(2, calls + 1)
        case("S" + name, sweep_runs(name, numbers), cmos=IMAGE_NAMES[name],
             files=dict(files, **{"ANS.TXT": answers}), boot=2,
             out={}, names={"O%d.TXT" % n for n in numbers} |
             {"C%d.BIN" % n for n in numbers}, check=swept(name, numbers))


def whole_run_calls(case_name):
    """The INT 21h calls that the unbroken run of a case of the first boot
    made, as BREAKAT counted them; 0 when that run did not end with 0."""
    levels = read(os.path.join(results[1][1], case_name), "EL.TXT").split()
    return int(levels[1]) if len(levels) == 2 and levels[0] == b"0" else 0


def check_break_sweep(test, folder, numbers, whole, state_after):
    """The runs broken at each call in numbers: each ends with 255 once the
    break was raised, its output is the start of the whole run's and there
    (empty only where said below), and what it left (state_after(n): "old"
    or "new") is old up to some call and new from there on, with both
    seen."""
    levels = [int(n) for n in read(folder, "EL.TXT").split()]
    test.assertEqual(len(levels), 2 * len(numbers))
    states = []
    empty = []  # the calls whose break left no text
    for k, n in enumerate(numbers):
        exit_code, counted = levels[2 * k:2 * k + 2]
        test.assertEqual(exit_code, 255, n)
        test.assertGreaterEqual(counted, n, "the break was not raised")
        # Output held when the break came is written; a write the break
        # cut is not made twice.
        text = read(folder, "O%d.TXT" % n)
        test.assertEqual(text, whole[:len(text)], n)
        if not text:
            empty.append(n)
        states.append(state_after(n))
    # So a run shows nothing only when broken before the program held any
    # text (its first calls), or in the write that was to put out the first
    # of it: once some run has shown text, exactly one more shows none.
    first_text = next((n for n in numbers if n not in empty), None)
    test.assertIsNotNone(first_text, "no run showed any text")
    test.assertEqual(len([n for n in empty if n > first_text]), 1, empty)
    test.assertIn("old", states)
    test.assertIn("new", states)
    first_new = states.index("new")
    test.assertEqual(states, ["old"] * first_new +
                     ["new"] * (len(states) - first_new))


def swept(name, numbers):
    def check(test, folder):
        old = CHANGES[name][3]
        new, whole = change_after(name)
        test.assertGreater(whole_calls[name], 2, "the whole run's calls")

        def state_after(n):
            cmos = read(folder, "C%d.BIN" % n)
            state = [s for s, image in (("old", old), ("new", new))
                     if all(cmos[i] == image[i] for i in range(128)
                            if freedos.settled(i))]
            test.assertTrue(state, "break in call %d: %s" % (n, " ".join(
                "%02X=%02X" % (i, cmos[i]) for i in range(128)
                if freedos.settled(i) and cmos[i] != old[i])))
            return state[0]
        check_break_sweep(test, folder, numbers, whole, state_after)
    return check


# A break inside every INT 21h call of K7CMOS /s in turn, over an old file
# (replaced after a yes): each run ends with 255 and leaves the old file or
# the whole new dump, and
# no temporary file (the folder's names are exact), old up to some call and
# new from there on. Each run starts from the old file and its outcome is
# copied aside (FreeCOM's own calls are not counted).
OLD_SAVE = b"old dump\r\n"
SAVE_FILES = {"OLD.DAT": OLD_SAVE, "Y.TXT": b"y\r\n"}


def saved_over_old():
    """What the whole run says over OLD_SAVE."""
    return (TITLE + b"SAVE.TXT is not a CMOS dump. Replace it? (y/n): " +
            dos_lines("Saved 128 bytes of CMOS to SAVE.TXT."))


def save_runs(calls):
    runs = []
    for n in calls:
        runs += ["del SAVE.TXT", "copy OLD.DAT SAVE.TXT", r"{h}\BREAKAT.COM %d" % n,
                 r"{c} /s SAVE.TXT < Y.TXT > O%d.TXT" % n, r"{h}\BREAKAT.COM ?",
                 "copy SAVE.TXT F%d.DAT" % n]
    return runs


def save_whole_case():
    case("WSAV", save_runs([0]), files=SAVE_FILES,
         out={"O0.TXT": saved_over_old(),
              "F0.DAT": saved_of(START)},
         names={"SAVE.TXT"}, after=START)


def save_sweep_case():
    calls = whole_run_calls("WSAV")
    numbers = range(2, calls + 1)

    def check(test, folder):
        whole = saved_over_old()
        test.assertGreater(calls, 2, "the whole run's calls")

        def state_after(n):
            data = read(folder, "F%d.DAT" % n)
            if data == OLD_SAVE:
                return "old"
            test.assertEqual(data, saved_of(START)(data), n)
            return "new"
        check_break_sweep(test, folder, numbers, whole, state_after)
    case("SSAV", save_runs(numbers), files=SAVE_FILES, boot=2,
         names={"SAVE.TXT"} | {"O%d.TXT" % n for n in numbers} |
         {"F%d.DAT" % n for n in numbers}, after=START, check=check)


# Drive B: holds a full floppy: no free cluster in the first boot, one in
# the second, and an old dump and an old image. The runs' lines come back on
# A:; B:'s files are read from its image afterwards. /s and /b are refused
# before they make a file, the old ones kept, before /d > fills the one
# cluster. With none, FreeDOS reports the full disk for /d > too, where
# DOSBox gives the new file cluster 0 and writes into the root directory.
def full_cases():
    for boot, free in ((1, 0), (2, 1)):
        name = "FULL%d" % free
        case(name, [r"{c} /s B:\SAVE.TXT < Y.TXT > S.TXT", "b:",
                    r"{t} /b > A:\%s\B.TXT" % name,
                    "a:", r"{h}\LAUNCH.COM 0000 - A:\%s\ERR.TXT {t} /d > B:\DUMP.TXT"
                    % name, r"{t} /d > WHOLE.TXT"], boot=boot,
             files={"Y.TXT": b"y\r\n"},
             out={"S.TXT": TITLE + b"B:\\SAVE.TXT is not a CMOS dump. Replace "
                  b"it? (y/n): " + dos_lines(
                      "Could not write B:\\SAVE.TXT: disk full"),
                  "B.TXT": BANNER + dos_lines("Could not write bios.bin: disk full"),
                  "ERR.TXT": dos_lines("k7tune: standard output: disk full"),
                  "WHOLE.TXT": dump_of(START, BANNER)},
             levels=[1, 1, 1, 0], after=START, check=full_floppy(free))


def full_floppy(free):
    def check(test, folder):
        files = fat12.files(drive_b_of["FULL%d" % free])
        whole = read(folder, "WHOLE.TXT")
        cut = files.pop("DUMP.TXT")
        test.assertEqual(files, FULL_FILES)
        # The one free cluster takes the first 512 bytes of the dump.
        test.assertEqual(without_clock(cut), without_clock(whole)[:512 * free])
    return check


FULL_FILES = {"FULL.BIN": b"\xF6" * 2048, "SAVE.TXT": b"old dump\r\n",
              "BIOS.BIN": b"old image\r\n"}


# ---- checks beyond the outputs -------------------------------------------

def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def firmware_is_the_segment(test, folder):
    image = read(folder, "BIOS.BIN")
    test.assertEqual(len(image), 65536)
    test.assertEqual(image[0xFFF5:0xFFFD], freedos.BIOS_DATE)
    test.assertEqual(image, read(folder, "F000.BIN"))


def old_image_kept(test, folder):
    test.assertEqual(read(folder, "BIOS.BIN"), b"old image\r\n")


def temporary_file(test, folder, known):
    names = set(os.listdir(folder)) - known
    test.assertEqual(len(names), 1, names)
    return names.pop()


def image_kept_under_temporary_name(test, folder):
    # bios.bin is deleted, then the rename fails: the new image stays under
    # its temporary name, and the line gives that name.
    kept = temporary_file(test, folder, {
        "BIOS.BIN", "EL.TXT", "CMOS.BIN", "FSBALL.TXT", "MEMALL.TXT",
        "K7TUNE.COM", "K7CMOS.COM", "OUT.TXT", "RUN.BAT"})
    test.assertNotIn("BIOS.BIN", os.listdir(folder))
    test.assertEqual(read(folder, "OUT.TXT"), BANNER + dos_lines(
        "Could not write bios.bin: access denied; the image is saved as .\\"
        + kept))
    image = read(folder, kept)
    test.assertEqual(len(image), 65536)
    test.assertEqual(image[0xFFF5:0xFFFD], freedos.BIOS_DATE)


def dump_kept_under_temporary_name(test, folder):
    kept = temporary_file(test, os.path.join(folder, "KP"), set())
    test.assertEqual(read(folder, "KP.TXT"), TITLE +
                     b"A:\\KEEP\\KP\\KEEP.TXT is not a CMOS dump. Replace it? "
                     b"(y/n): " + dos_lines(
        "Could not write A:\\KEEP\\KP\\KEEP.TXT: access denied; the dump is"
        " saved as A:\\KEEP\\KP\\" + kept))
    saved = read(os.path.join(folder, "KP"), kept)
    test.assertEqual(saved, saved_of(START)(saved))


# ---- the boots ------------------------------------------------------------

root = None
results = {}  # boot number: the folder its floppy was read back into


def put_files(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        path = os.path.join(folder, name)
        if isinstance(data, dict):
            put_files(path, data)
        elif isinstance(data, str):
            shutil.copy(os.path.join(BUILD, data), path)
        else:
            with open(path, "wb") as f:
                f.write(data)


def errorlevel_line(name):
    return r"echo %%ERRORLEVEL%% >> A:\%s\EL.TXT" % name


# The runs whose errorlevel is caught: the programs, a program among the
# case's files ({d}), LAUNCH's and DIRTY's (the program it started, or its
# own) and BREAKAT's count of calls.
CAUGHT = ("{t}", "{c}", "{p}", "{d}", r"{h}\LAUNCH", r"{h}\DIRTY",
          r"{h}\BREAKAT.COM ?")


def case_lines(c):
    name = c["name"]
    folder = "A:\\" + name
    lines = ["cd \\" + name]
    if c["cmos"]:
        lines.append(r"A:\HELPERS\CMOSPUT.COM A:\IMAGES\%s.BIN" % c["cmos"])
    for run in c["runs"]:
        lines.append(run.format(t=folder + r"\K7TUNE.COM", c=folder + r"\K7CMOS.COM",
                                p=folder + r"\K7.COM", d=folder, h=r"A:\HELPERS"))
        if run.startswith(CAUGHT):
            lines.append(errorlevel_line(name))
    lines += [r"A:\HELPERS\CMOSGET.COM %s\CMOS.BIN" % folder, "cd \\"]
    return lines


def programs_of(c):
    """The programs that the case's runs name, to lie in its folder."""
    return {name for mark, name in (("{t}", "K7TUNE.COM"), ("{c}", "K7CMOS.COM"))
            if any(mark in run for run in c["runs"])}


def lay_out(tree, cases):
    shutil.copytree(HELPERS, os.path.join(tree, "HELPERS"))
    put_files(os.path.join(tree, "IMAGES"),
              {name + ".BIN": data for name, data in IMAGES.items()})
    lines = ["ECHO OFF"]
    for c in cases:
        files = {name: name for name in programs_of(c)}
        if c["tables"]:
            files.update({"FSBALL.TXT": FSBALL, "MEMALL.TXT": MEMALL})
        files.update(c["files"])
        # Each case's lines in a batch of its own, in its folder.
        files["RUN.BAT"] = dos_lines(*case_lines(c))
        put_files(os.path.join(tree, c["name"]), files)
        lines.append(r"call A:\%s\RUN.BAT" % c["name"])
    lines.append(r"A:\HELPERS\QUIT.COM")
    with open(os.path.join(tree, "AUTOEXEC.BAT"), "wb") as f:
        f.write(dos_lines(*lines))


# What the cases of one floppy may bring (programs, tables, files), in
# bytes: the rest of its 1.3 MB is for what they write (bios.bin images).
FLOPPY_BUDGET = 400 * 1024
drive_b_of = {}  # case name: the image in B: while it ran


def case_size(c):
    size = 4096 + sum(len(data) for data in c["files"].values()
                      if isinstance(data, bytes))
    return size + sum(os.path.getsize(os.path.join(BUILD, name))
                      for name in programs_of(c))


def run_boot(number, cases):
    """Boot number runs the cases, with a full floppy in B: (no free
    cluster in boot 1, one in boot 2): as many QEMU runs at once as the
    cases need floppies, their files read back into one folder."""
    floppies, size = [[]], 0
    for c in cases:
        if floppies[-1] and size + case_size(c) > FLOPPY_BUDGET:
            floppies.append([])
            size = 0
        floppies[-1].append(c)
        size += case_size(c)
    back = os.path.join(root, "boot%d" % number)
    with concurrent.futures.ThreadPoolExecutor(len(floppies)) as pool:
        statuses = list(pool.map(
            lambda part: run_floppy("%d-%d" % (number, part), floppies[part],
                                    number - 1, back), range(len(floppies))))
    results[number] = (statuses, back)


def run_floppy(name, cases, free, back):
    """One QEMU run of the cases: QEMU's exit status, and the free bytes
    left on the floppy (none: some case may have lost its files)."""
    work = os.path.join(root, "cases" + name)
    tree = os.path.join(work, "tree")
    os.makedirs(tree)
    lay_out(tree, cases)
    floppy = os.path.join(work, "A.IMG")
    freedos.make_floppy(floppy, tree)
    drive_b = os.path.join(work, "B.IMG")
    fat12.make(drive_b, files=FULL_FILES, free=free)
    for c in cases:
        drive_b_of[c["name"]] = drive_b
    status = freedos.boot(work, floppy, drive_b=drive_b, timeout=240)
    freedos.read_floppy(floppy, back)
    return status, freedos.free_bytes(floppy)


# ---- the boot floppy, booted as users boot it ----------------------------
# The built image with two helpers added in a folder of their own: at the
# prompt the test types CMOSGET (CMOS as the hardware holds it) and QUIT.
# The first boot saves BEFORE.TXT, the second (the clock a year on, so that
# a new backup would differ) keeps it, a read-only floppy gets the message
# and no file; a BEFORE.TXT that is no backup of this board (NOT_BACKUPS)
# is named, and the floppy keeps it. A boot floppy of the user's own DOS
# keeps its CONFIG.SYS, and its AUTOEXEC.BAT calls K7BOOT.BAT first and
# last: OWN ends in a CLS on a lone CR, which wipes the first call's text
# but not the last's; JUMP goes to a label it lacks, after the first call
# has made the backup.
OWN_AUTOEXECS = {
    "OWN": b"@ECHO OFF\r\nECHO Own DOS started.> A:\\OWN.TXT\r\nCLS\r",
    "JUMP": b"@ECHO OFF\r\nGOTO NOWHERE\r\nECHO Not reached.> A:\\OWN.TXT\r\n"}
OWN_CONFIG = b"FILES=20\r\nSHELL=A:\\COMMAND.COM /E:512 /P\r\n"
floppies = {}  # boot name: (QEMU's exit status, the screen, the floppy)
KEPT = ("A:\\BEFORE.TXT holds CMOS as the first boot found it; it stays as "
        "it is.")
FIRST_BACKUP = ("This first backup of CMOS is your way back: keep it on this "
                "floppy.")
LEARNING_FAILED = [
    "", "The learning step failed, as the line above says: it keeps its dumps in",
    "A:\\LEARN\\. If this floppy is write-protected, remove the write",
    "protection and reboot."]


def what_to_type():
    """The list that ends every boot's text but the first call's of another
    DOS's AUTOEXEC.BAT."""
    return [
        "", "k7tune %s for ECS K7S5A boards. What to type:" % VERSION,
        "  K7CMOS /s A:\\NOW.TXT      back up CMOS again, to a file of its own",
        "  K7CMOS /t                 check the tables on this board first",
        "  K7TUNE /i  or  K7TUNE /m  change the FSB preset or the DRAM timings",
        "  K7CMOS /c A:\\BEFORE.TXT   compare CMOS with the first backup",
        "  K7CMOS /r A:\\BEFORE.TXT   put the first backup back",
        "  K7TUNE /b                 save the firmware as BIOS.BIN",
        "Reboot after a change. The manuals on this floppy (K7TUNE.TXT, K7CMOS.TXT,",
        "TABLES.TXT, SAFETY.TXT) are longer than a screen: read them on another PC."]


MOVE_IT = [
    "It is no backup of this board, and nothing was written. Move it away",
    "(or rename it) and reboot: the next boot saves CMOS as A:\\BEFORE.TXT.",
    "Change no setting before A:\\BEFORE.TXT is saved."]
# Boot name: what A:\BEFORE.TXT is (bytes, or None for a directory), and
# the screen's first line about it.
NOT_BACKUPS = {
    "DIR": (None, "A:\\BEFORE.TXT is a directory, not a backup of CMOS."),
    "EMPTY": (b"", "A:\\BEFORE.TXT is not a CMOS dump (K7CMOS /c "
                   "A:\\BEFORE.TXT says why)."),
    "TEXT": (b"OLD\r\n", "A:\\BEFORE.TXT is not a CMOS dump (K7CMOS /c "
                         "A:\\BEFORE.TXT says why)."),
    "OTHERBIOS": (saved_dump(START).replace(b"990623", b"060606"),
                  "A:\\BEFORE.TXT is another BIOS's dump (K7CMOS /c "
                  "A:\\BEFORE.TXT names it)."),
}


def built_floppy():
    return os.path.join(BUILD, "k7tune-%s-floppy.img" % VERSION)


def with_helpers(source, image):
    shutil.copyfile(source, image)
    folder = os.path.join(os.path.dirname(image), "HELPERS")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        for name in ("CMOSGET.COM", "QUIT.COM"):
            shutil.copy(os.path.join(HELPERS, name), folder)
    freedos.mtools("mcopy", "-s", "-i", image, folder, "::")


def user_boot(name, image, clock, first_line, read_only=False):
    """Boots the floppy at image and reads the screen once the boot's text,
    from first_line on, stands above the prompt: the prompt that AUTOEXEC.BAT
    shows for its ECHO OFF comes before it, and its cls clears it."""
    work = os.path.dirname(image)
    screen = []

    def at_prompt(shown):
        return freedos.last_line(shown) == freedos.PROMPT

    def text_shown(shown):
        return first_line in shown and at_prompt(shown)

    def steer(monitor):
        screen[:] = (monitor.await_screen(work, text_shown, 60) or
                     monitor.screen(work))
        if read_only:
            monitor.command("quit")
        # QUIT once CMOSGET has ended and the prompt is back: keys typed
        # while a program runs wait in the BIOS's 15 places.
        elif (monitor.type_line(work, r"A:\HELPERS\CMOSGET.COM A:\CMOS.BIN")
              and monitor.await_screen(work, at_prompt, 60)):
            monitor.type_line(work, r"A:\HELPERS\QUIT.COM")
    status = freedos.boot(work, image, clock=clock, read_only=read_only,
                          timeout=90, steer=steer)
    back = os.path.join(work, "back")
    freedos.read_floppy(image, back)
    floppies[name] = (status, screen, back)


def own_floppy(work, name):
    """A boot floppy made by make-boot-floppy on a FreeDOS floppy whose
    AUTOEXEC.BAT and CONFIG.SYS are the test's own."""
    folder = os.path.join(work, name)
    base = os.path.join(folder, "BASE.IMG")
    freedos.make_floppy(base)
    freedos.mtools("mdel", "-i", base, "::AUTOEXEC.BAT", "::CONFIG.SYS")
    for file, data in (("AUTOEXEC.BAT", OWN_AUTOEXECS[name]),
                       ("CONFIG.SYS", OWN_CONFIG)):
        path = os.path.join(folder, file)
        with open(path, "wb") as f:
            f.write(data)
        freedos.mtools("mcopy", "-i", base, path, "::")
    made = os.path.join(folder, "MADE.IMG")
    subprocess.run([sys.executable, os.path.join(freedos.SOURCE, "dist",
                                                 "make-boot-floppy"),
                    BUILD, base, "--out", made], check=True,
                   stdout=subprocess.DEVNULL)
    image = os.path.join(folder, "F.IMG")
    with_helpers(made, image)
    return image


def floppy_boots():
    work = os.path.join(root, "floppy")
    for name in ("FIRST", "RO", "OWN", "JUMP"):
        os.makedirs(os.path.join(work, name))
    image = built_floppy()
    if not os.path.isfile(image):
        return
    first = os.path.join(work, "FIRST", "F.IMG")
    with_helpers(image, first)
    read_only = os.path.join(work, "RO", "F.IMG")
    with_helpers(image, read_only)
    with open(read_only, "rb") as f:
        floppies["RO image"] = f.read()
    title = TITLE.decode().rstrip("\r\n")
    with concurrent.futures.ThreadPoolExecutor(5 + len(NOT_BACKUPS)) as pool:
        boots = [pool.submit(demo_boot),
                 pool.submit(user_boot, "FIRST", first, "2001-02-03T04:05:06",
                             title),
                 pool.submit(user_boot, "RO", read_only, "2001-02-03T04:05:06",
                             title, read_only=True),
                 # After OWN's closing CLS, the last call's text.
                 pool.submit(user_boot, "OWN", own_floppy(work, "OWN"),
                             "2001-02-03T04:05:06", KEPT),
                 pool.submit(user_boot, "JUMP", own_floppy(work, "JUMP"),
                             "2001-02-03T04:05:06", title)]
        for name, (data, first_line) in NOT_BACKUPS.items():
            folder = os.path.join(work, name)
            os.makedirs(folder)
            floppy = os.path.join(folder, "F.IMG")
            with_helpers(image, floppy)
            if data is None:
                freedos.mtools("mmd", "-i", floppy, "::BEFORE.TXT")
            else:
                path = os.path.join(folder, "BEFORE.TXT")
                with open(path, "wb") as f:
                    f.write(data)
                freedos.mtools("mcopy", "-i", floppy, path, "::")
            freedos.read_floppy(floppy, os.path.join(folder, "before"))
            boots.append(pool.submit(user_boot, name, floppy,
                                     "2001-02-03T04:05:06", first_line))
        for done in boots:
            done.result()
    second = os.path.join(work, "SECOND", "F.IMG")
    os.makedirs(os.path.dirname(second))
    shutil.copyfile(first, second)
    user_boot("SECOND", second, "2002-02-03T04:05:06", KEPT)


def demo_image():
    """The floppy ./demo floppy boots a copy of: that of the source tree's
    DOS build, which must be the build under test."""
    return os.path.join(freedos.SOURCE, "build", "dos",
                        "k7tune-%s-floppy.img" % VERSION)


def demo_boot():
    """./demo floppy as a user runs it, but headless: QEMU's display off
    and its monitor on a socket, ended with quit once the first boot's text
    stands above the prompt. The built image is read once QEMU has started
    (after the demo's build, long before the boot gets to K7CMOS)."""
    work = os.path.join(root, "floppy", "DEMO")
    os.makedirs(work)
    monitor_path = os.path.join(work, "monitor.sock")
    title = TITLE.decode().rstrip("\r\n")
    proc = subprocess.Popen(
        [os.path.join(freedos.SOURCE, "demo"), "floppy", "-display", "none",
         "-monitor", "unix:%s,server=on,wait=off" % monitor_path],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE)
    screen = []
    try:
        monitor = freedos.Monitor(monitor_path, 300)
        try:
            with open(demo_image(), "rb") as f:
                floppies["DEMO built"] = f.read()
            screen = (monitor.await_screen(work, lambda shown: title in shown
                                           and freedos.last_line(shown) ==
                                           freedos.PROMPT, 90)
                      or monitor.screen(work))
            monitor.command("quit")
        finally:
            monitor.close()
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    back = os.path.join(work, "back")
    freedos.read_floppy(os.path.join(freedos.SOURCE, "build",
                                     "demo-floppy.img"), back)
    floppies["DEMO"] = (proc.returncode, screen, back, out, err)


# ---- guided learning on the boot floppy, across boots ---------------------
# The built floppy with tables that lack QEMU's 990623, booted again and
# again as its owner would: before each boot the test puts the CMOS that
# setup would leave into A:\HELPERS\SETUP.BIN, which the first line of
# AUTOEXEC.BAT writes (CMOSPUT) before K7BOOT.BAT runs; setup's layout is
# one of the learning board's (tools/learn_board.py), which the programs
# never see. At each question the test types what setup shows.
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import learn_board  # noqa: E402

LAYOUT = learn_board.make_layout(random.Random(2028))
NO_SECTION_TABLE = dos_lines("; no section for this BIOS yet")
LEARN_QUESTION = "Learn from this boot? (y/end/Enter): "
LEARN_PROMPTS = ["FSB as setup shows it (1-8 characters, no blank)",
                 "RAS Precharge time(2, 3, 4)", "RAS Active time(4, 5, 6, 7)",
                 "CAS Latency(0=SPD, 2, 2.5, 3)",
                 "DRAM Timing(Configuration 0=SAFE, 1=NORMAL, 2=FAST, 3=ULTRA)"]
learning = {}  # boot name: (QEMU's exit status, the screen, the floppy read back)


def setup_cmos(values):
    """START with the settings at the values, as setup would save them."""
    cmos = bytearray(START)
    for name, value in values.items():
        learn_board.put_value(cmos, LAYOUT, name, value)
    learn_board.put_checksums(cmos)
    return bytes(cmos)


def learning_floppy(image):
    """The built floppy with the helpers, tables without a section for
    990623, and AUTOEXEC.BAT putting SETUP.BIN into CMOS first."""
    with_helpers(built_floppy(), image)
    work = os.path.dirname(image)
    freedos.mtools("mcopy", "-i", image, os.path.join(HELPERS, "CMOSPUT.COM"),
                   "::HELPERS")
    for name in ("FSBALL.TXT", "MEMALL.TXT"):
        put_on(image, work, name, NO_SECTION_TABLE)
    autoexec = freedos.mtools("mcopy", "-i", image, "::AUTOEXEC.BAT", "-")
    put_on(image, work, "AUTOEXEC.BAT", dos_lines(
        "@A:\\HELPERS\\CMOSPUT.COM A:\\HELPERS\\SETUP.BIN") + autoexec)


def put_on(image, work, name, data, folder="::"):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    freedos.mtools("mcopy", "-o", "-i", image, path, folder)


def learning_boot(name, image, values, steps, read_only=False):
    """Boots the floppy with setup at values; steps: (the question's last
    line, the answer) in turn, each typed once the question shows, then the
    screen read at the shell's prompt. Ends with CMOSGET and QUIT, but on a
    write-protected floppy."""
    work = os.path.dirname(image)
    put_on(image, work, "SETUP.BIN", setup_cmos(values), "::HELPERS")
    with open(image, "rb") as f:
        learning[name + " image"] = f.read()
    screen = []

    def shows(line):
        return lambda shown: freedos.last_line(shown) == line.rstrip()

    def steer(monitor):
        for question, answer in steps:
            if (monitor.await_screen(work, shows(question), 90) is None or
                    not monitor.type_line(work, answer, prompt=question)):
                screen[:] = ["did not show: " + question] + monitor.screen(work)
                monitor.command("quit")
                return
        screen[:] = (monitor.await_screen(work, shows(freedos.PROMPT), 90) or
                     monitor.screen(work))
        if read_only:
            monitor.command("quit")
        elif (monitor.type_line(work, r"A:\HELPERS\CMOSGET.COM A:\CMOS.BIN")
              and monitor.await_screen(work, shows(freedos.PROMPT), 60)):
            monitor.type_line(work, r"A:\HELPERS\QUIT.COM")
    status = freedos.boot(work, image, clock="2001-02-03T04:05:06",
                          read_only=read_only, timeout=180, steer=steer)
    back = os.path.join(work, "back")
    shutil.rmtree(back, ignore_errors=True)
    freedos.read_floppy(image, back)
    learning[name] = (status, screen, back)


def values_asked(values, last=None):
    """The questions of the values, each answered: Enter alone where the
    last dump's value stands."""
    steps = [(LEARN_QUESTION, "y")]
    for n, setting in enumerate(["FSB", "A", "B", "C", "D"]):
        prompt = LEARN_PROMPTS[n] + (" [%s]" % last[setting] if last else "")
        same = last is not None and last[setting] == values[setting]
        steps.append((prompt + ": ", "" if same else values[setting]))
    return steps


# The owner's path: setup's values at each boot.
FSB_NAMES = LAYOUT["fsb"]["names"]
FIRST_VALUES = {"FSB": FSB_NAMES[0], "A": "2", "B": "6", "C": "2.5", "D": "1"}
SECOND_VALUES = dict(FIRST_VALUES, FSB=FSB_NAMES[1])
# A third FSB value: a fuller section, in place of the one from two.
MORE_VALUES = dict(FIRST_VALUES, FSB=FSB_NAMES[2])
# A 2 (code 1, binary 01) and A 4 (code 2, 10): each bit differs, so the
# two bits are told apart at once.
THIRD_VALUES = dict(MORE_VALUES, A="4")


def learning_boots():
    work = os.path.join(root, "learning")
    images = {}
    for name in ("FIRST", "ENTER", "RO", "SECOND", "MORE", "THIRD", "TUNE"):
        os.makedirs(os.path.join(work, name))
        images[name] = os.path.join(work, name, "F.IMG")
    if not os.path.isfile(built_floppy()):
        return
    learning_floppy(images["FIRST"])
    learning_boot("FIRST", images["FIRST"], FIRST_VALUES, values_asked(FIRST_VALUES))
    for name in ("ENTER", "RO", "SECOND"):
        shutil.copyfile(images["FIRST"], images[name])
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        boots = [pool.submit(learning_boot, "ENTER", images["ENTER"], SECOND_VALUES,
                             [(LEARN_QUESTION, "")]),
                 pool.submit(learning_boot, "RO", images["RO"], SECOND_VALUES,
                             values_asked(SECOND_VALUES, FIRST_VALUES), True),
                 pool.submit(learning_boot, "SECOND", images["SECOND"], SECOND_VALUES,
                             values_asked(SECOND_VALUES, FIRST_VALUES) + [
                                 ("Add this section to fsball.txt? (y/n): ", "y")])]
        for done in boots:
            done.result()
    shutil.copyfile(images["SECOND"], images["MORE"])
    learning_boot("MORE", images["MORE"], MORE_VALUES,
                  values_asked(MORE_VALUES, SECOND_VALUES) + [
                      ("Replace lines 2-11 of fsball.txt? (y/n): ", "y")])
    shutil.copyfile(images["MORE"], images["THIRD"])
    learning_boot("THIRD", images["THIRD"], THIRD_VALUES,
                  values_asked(THIRD_VALUES, MORE_VALUES) + [
                      ("Add this section to memall.txt? (y/n): ", "y")])
    # Learning goes on: Enter at its question. Then preset 1 (the first
    # FSB) on a board at the third; RAS precharge 3, a value never dumped,
    # and the other timings answered otherwise than they stand.
    shutil.copyfile(images["THIRD"], images["TUNE"])
    learning_boot("TUNE", images["TUNE"], THIRD_VALUES, [
        (LEARN_QUESTION, ""),
        (freedos.PROMPT, "K7TUNE /i"), ("Set FSB(0=none): ", "1"),
        ("Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot", ""),
        (freedos.PROMPT, "K7TUNE /m"), ("RAS Precharge time(2, 3, 4): ", "3"),
        ("RAS Active time(4, 5, 6, 7): ", "4"),
        ("CAS Latency(0=SPD, 2, 2.5, 3): ", "0"),
        ("DRAM Timing(Configuration 0=SAFE, 1=NORMAL, 2=FAST, 3=ULTRA): ", "3"),
        ("Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot", "")])


def until_prompt(screen, first_line):
    start = screen.index(first_line)
    return screen[start:screen.index("A:\\>", start) + 1]


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7fdos")
    texts()
    setting_cases()
    limit_cases()
    k7cmos_cases()
    unpack_case()
    learn_cases()
    whole_cases()
    save_whole_case()
    full_cases()
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        users = pool.submit(floppy_boots)
        guided = pool.submit(learning_boots)
        run_boot(1, [c for c in CASES if c["boot"] == 1])
        sweep_cases()
        save_sweep_case()
        run_boot(2, [c for c in CASES if c["boot"] == 2])
        users.result()
        guided.result()


class BootFloppy(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(built_floppy()), "%s is not built "
                        "(cmake --build --preset dos --target floppy)"
                        % built_floppy())
        self.help = what_to_type()
        self.title = TITLE.decode().rstrip("\r\n")
        # The shipped tables have sections for QEMU's 990623: the guided
        # learning has nothing to do.
        self.nothing_to_learn = [
            self.title, "Both tables have a section for BIOS 990623: nothing to learn."]

    def test_first_boot_saves_cmos_and_shows_the_text(self):
        status, screen, back = floppies["FIRST"]
        self.assertEqual(status, 1, "QUIT not reached")
        self.assertEqual(until_prompt(screen, self.title), [
            self.title, "Saved 128 bytes of CMOS to A:\\BEFORE.TXT."] +
            [FIRST_BACKUP] + self.nothing_to_learn + self.help +
            ["A:\\>"])
        saved = read(back, "BEFORE.TXT")
        cmos = read(back, "CMOS.BIN")
        # The bytes the test's helper read are the file's, but for the
        # running clock.
        self.assertEqual(saved, saved_of(with_clock(cmos, cmos))(saved))
        self.assertEqual(saved[:22], b"Bios version: 990623\r\n")

    def test_second_boot_keeps_the_first_backup(self):
        status, screen, back = floppies["SECOND"]
        self.assertEqual(status, 1, "QUIT not reached")
        self.assertEqual(until_prompt(screen, KEPT),
                         [KEPT] + self.nothing_to_learn + self.help +
                         ["A:\\>"])
        first = read(floppies["FIRST"][2], "BEFORE.TXT")
        self.assertEqual(read(back, "BEFORE.TXT"), first)
        # The clock of the second boot is a year on: a new backup would
        # have another year in 09h.
        self.assertNotEqual(read(back, "CMOS.BIN")[9], parse_dump(first[22:])[9])

    def test_write_protected_floppy_gets_the_message_and_no_file(self):
        _, screen, back = floppies["RO"]
        # FreeDOS gives "access denied" for the write-protected floppy.
        self.assertEqual(until_prompt(screen, self.title), [
            self.title, "Could not write A:\\BEFORE.TXT: access denied", "",
            "The first backup of CMOS failed, as the line above says. If this",
            "floppy is write-protected, remove the write protection and "
            "reboot.",
            "Change no setting before A:\\BEFORE.TXT is saved.", "A:\\>"])
        self.assertNotIn("BEFORE.TXT", os.listdir(back))
        with open(os.path.join(root, "floppy", "RO", "F.IMG"), "rb") as f:
            self.assertEqual(f.read(), floppies["RO image"])

    def test_a_before_txt_that_is_no_backup_is_named_and_kept(self):
        for name, (data, first_line) in NOT_BACKUPS.items():
            with self.subTest(name):
                status, screen, back = floppies[name]
                self.assertEqual(status, 1, "QUIT not reached")
                self.assertIn(first_line, screen)
                self.assertEqual(until_prompt(screen, first_line),
                                 [first_line] + MOVE_IT + ["A:\\>"])
                before = os.path.join(root, "floppy", name, "before")
                self.assertEqual(sorted(os.listdir(back)),
                                 sorted(os.listdir(before) + ["CMOS.BIN"]))
                if data is None:
                    self.assertEqual(os.listdir(os.path.join(back,
                                                             "BEFORE.TXT")), [])
                else:
                    self.assertEqual(read(back, "BEFORE.TXT"), data)

    def test_own_dos_floppy_calls_the_batch_first_and_last(self):
        status, screen, back = floppies["OWN"]
        self.assertEqual(status, 1, "QUIT not reached")
        # The closing CLS (on a lone CR, which the floppy ends with CR LF)
        # has run, and the last call's text stands below it.
        self.assertEqual(until_prompt(screen, screen[0]),
                         [KEPT] + self.help + ["A:\\>"])
        self.assertEqual(read(back, "OWN.TXT"), b"Own DOS started.\r\n")
        self.assertEqual(read(back, "BEFORE.TXT")[:22],
                         b"Bios version: 990623\r\n")
        self.assertEqual(read(back, "CONFIG.SYS"), OWN_CONFIG)
        self.assertEqual(read(back, "AUTOEXEC.BAT"),
                         b"@CALL A:\\K7BOOT.BAT START\r\n" +
                         OWN_AUTOEXECS["OWN"] + b"\n" +
                         b"@CALL A:\\K7BOOT.BAT TEXT\r\n")
        self.assertIn("K7BOOT.BAT", os.listdir(back))
        self.assertNotIn("FREEDOS.TXT", os.listdir(back))

    def test_own_dos_floppy_that_jumps_away_has_its_backup(self):
        status, screen, back = floppies["JUMP"]
        self.assertEqual(status, 1, "QUIT not reached")
        # The first call's text, without the list, then FreeCOM's word on
        # the missing label.
        shown = until_prompt(screen, self.title)
        self.assertEqual(shown[:3], [
            self.title, "Saved 128 bytes of CMOS to A:\\BEFORE.TXT.", FIRST_BACKUP])
        self.assertNotIn(self.help[1], shown)
        saved = read(back, "BEFORE.TXT")
        cmos = read(back, "CMOS.BIN")
        self.assertEqual(saved, saved_of(with_clock(cmos, cmos))(saved))
        self.assertNotIn("OWN.TXT", os.listdir(back))

    def test_demo_floppy_boots_a_copy_and_leaves_the_image_alone(self):
        self.assertTrue(os.path.samefile(BUILD, os.path.dirname(demo_image())),
                        "./demo floppy boots the source tree's build/dos")
        status, screen, back, out, err = floppies["DEMO"]
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out.decode(), (
            "demo: booting build/demo-floppy.img, a copy of %s, which stays as"
            " it is; Alt+2 (or Esc, then 2), then quit, ends QEMU\n"
            "demo: build/demo-floppy.img holds what the boot wrote (mdir -i "
            "build/demo-floppy.img ::)\n" % demo_image()))
        self.assertEqual(until_prompt(screen, self.title), [
            self.title, "Saved 128 bytes of CMOS to A:\\BEFORE.TXT."] +
            [FIRST_BACKUP] + self.nothing_to_learn + self.help +
            ["A:\\>"])
        saved = read(back, "BEFORE.TXT")
        self.assertEqual(saved[:22], b"Bios version: 990623\r\n")
        self.assertEqual(len(parse_dump(saved[22:])), 128)
        # The image to be written out is as the build made it: no backup
        # of QEMU's CMOS in it.
        with open(demo_image(), "rb") as f:
            self.assertEqual(f.read(), floppies["DEMO built"])
        names = subprocess.run(["mdir", "-b", "-i", demo_image(), "::"],
                               check=True, capture_output=True,
                               text=True).stdout
        self.assertNotIn("BEFORE.TXT", names.upper())


class GuidedLearningOnTheFloppy(unittest.TestCase):
    """The boot floppy with tables that lack 990623, from the first boot to
    K7TUNE /i and /m that land."""

    def setUp(self):
        self.assertTrue(os.path.isfile(built_floppy()))
        self.help = what_to_type() + ["A:\\>"]

    def learned(self, back):
        return sorted(os.listdir(os.path.join(back, "LEARN")))

    def test_first_boot_backs_up_and_keeps_the_first_dump(self):
        status, screen, back = learning["FIRST"]
        self.assertEqual(status, 1, screen)
        kept = "Kept A:\\LEARN\\990623.01: FSB %s A 2 B 6 C 2.5 D 1" % FSB_NAMES[0]
        self.assertIn("Saved 128 bytes of CMOS to A:\\BEFORE.TXT.", screen)
        self.assertEqual(until_prompt(screen, kept), [
            kept, "Next: reboot into BIOS setup, change one setting only, the FSB,",
            "save, and boot again for the next step. Set only values that the board runs:",
            "one that does not boot cannot be learned; then clear CMOS with the board's",
            "jumper, and put the first backup back with K7CMOS /r.", "A:\\>"])
        self.assertEqual(self.learned(back), ["990623.01"])
        dump = read(os.path.join(back, "LEARN"), "990623.01")
        values = ("Setup: FSB %s A 2 B 6 C 2.5 D 1\r\n" % FSB_NAMES[0]).encode()
        self.assertEqual(dump[:len(values)], values)
        rest = dump[len(values):]
        self.assertEqual(rest, saved_of(setup_cmos(FIRST_VALUES))(rest))

    def test_enter_at_the_first_question_saves_nothing(self):
        status, screen, back = learning["ENTER"]
        self.assertEqual(status, 1, screen)
        self.assertEqual(until_prompt(screen, LEARN_QUESTION.rstrip()), [
            LEARN_QUESTION.rstrip(), "Not learning this boot."] + self.help)
        self.assertEqual(self.learned(back), ["990623.01"])

    def test_a_write_protected_floppy_gets_the_advice_and_no_file(self):
        _, screen, back = learning["RO"]
        line = "Could not write A:\\LEARN\\990623.02: access denied"
        self.assertEqual(until_prompt(screen, line), [line] + LEARNING_FAILED +
                         self.help)
        with open(os.path.join(root, "learning", "RO", "F.IMG"), "rb") as f:
            self.assertEqual(f.read(), learning["RO image"])

    def test_the_section_and_the_template_are_added(self):
        for name, table in (("SECOND", "FSBALL.TXT"), ("THIRD", "MEMALL.TXT")):
            status, screen, back = learning[name]
            self.assertEqual(status, 1, screen)
            text = read(back, table)
            self.assertEqual(text[:len(NO_SECTION_TABLE)], NO_SECTION_TABLE)
            self.assertEqual(text[len(NO_SECTION_TABLE):].split(b"\r\n")[0],
                             b"[990623] learned by k7cmos /l")
        _, screen, back = learning["THIRD"]
        done = "Both tables have a section for BIOS 990623 now: try K7TUNE /i and /m."
        self.assertEqual(until_prompt(screen, done), [done] + self.help)
        self.assertEqual(self.learned(back),
                         ["990623.01", "990623.02", "990623.03", "990623.04"])
        self.assertEqual(read(back, "FSBALL.TXT"), read(learning["TUNE"][2], "FSBALL.TXT"))

    def test_a_third_fsb_value_replaces_the_section_after_y(self):
        status, screen, back = learning["MORE"]
        self.assertEqual(status, 1, screen)
        old = read(learning["SECOND"][2], "FSBALL.TXT")[len(NO_SECTION_TABLE):]
        old = old.decode().split("\r\n")
        # The old section's presets, not its fillers, then the new section.
        start = "The section for 990623 in fsball.txt, from line 2:"
        shown = until_prompt(screen, start)
        self.assertEqual(shown[:4], [start] + old[:3])
        self.assertEqual(shown[4], "The section learned:")
        new = shown[5:15]
        self.assertEqual([line.split()[0] for line in new[1:4]], FSB_NAMES[:3])
        self.assertEqual(shown[15:], [
            "Picking: [990623] learned by k7cmos /l",
            "Replace lines 2-11 of fsball.txt? (y/n): y",
            "Replaced lines 2-11 of A:\\fsball.txt.",
            "Next: reboot into BIOS setup, change one setting only, RAS Precharge time to 4,",
            "save, and boot again for the next step. Set only values that the board runs:",
            "one that does not boot cannot be learned; then clear CMOS with the board's",
            "jumper, and put the first backup back with K7CMOS /r.", "A:\\>"])
        # The rest of the table byte for byte.
        self.assertEqual(read(back, "FSBALL.TXT"),
                         NO_SECTION_TABLE + dos_lines(*new))

    def test_k7tune_then_writes_what_setup_would(self):
        status, screen, back = learning["TUNE"]
        self.assertEqual(status, 1, screen)
        # The first FSB, and RAS precharge 3; B, C and D, not learned, stay.
        want = setup_cmos(dict(THIRD_VALUES, FSB=FSB_NAMES[0], A="3"))
        cmos = read(back, "CMOS.BIN")
        self.assertEqual(" ".join("%02X=%02X/%02X" % (i, cmos[i], want[i])
                                  for i in range(128)
                                  if freedos.settled(i) and cmos[i] != want[i]), "")


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)
    elif root:
        print("FreeDOS test: files kept in " + root)


class FreeDosCases(unittest.TestCase):
    def test_boots_ended_through_quit_with_room_left(self):
        for number, (statuses, _) in results.items():
            for part, (status, free) in enumerate(statuses):
                self.assertEqual(status, 1, "boot %d-%d" % (number, part))
                self.assertGreater(free, 0, "boot %d-%d: the floppy filled up "
                                   "(FLOPPY_BUDGET)" % (number, part))

    def test_cases(self):
        for c in CASES:
            with self.subTest(c["name"]):
                self.check_case(c)

    def check_case(self, c):
        _, back = results[c["boot"]]
        folder = os.path.join(back, c["name"])
        self.assertTrue(os.path.isdir(folder), "the case did not run")
        for name, expected in c["out"].items():
            data = read(folder, name)
            if callable(expected):
                expected = expected(data)
            self.assertEqual(data, expected, name)
        levels_path = os.path.join(folder, "EL.TXT")
        levels = []
        if os.path.exists(levels_path):
            levels = [int(n) for n in read(folder, "EL.TXT").split()]
        if c["levels"] is not None:
            self.assertEqual(levels, c["levels"], "errorlevels")
        if c["after"] is not None:
            cmos = read(folder, "CMOS.BIN")
            self.assertEqual(
                " ".join("%02X=%02X" % (i, cmos[i]) for i in range(128)
                         if freedos.settled(i) and cmos[i] != c["after"][i]),
                "", "CMOS bytes other than expected")
        expected = (programs_of(c) | {"RUN.BAT", "EL.TXT", "CMOS.BIN"} |
                    set(c["files"]) | set(c["out"]) | c["names"])
        if c["tables"]:
            expected |= {"FSBALL.TXT", "MEMALL.TXT"}
        if c["exact_names"]:
            self.assertEqual(set(os.listdir(folder)), expected, "files")
        if c["check"] is not None:
            c["check"](self, folder)


def main():
    global BUILD, HELPERS, VERSION
    BUILD = os.path.abspath(sys.argv.pop(1))
    HELPERS = os.path.join(BUILD, "freedos-helpers")
    VERSION = program_version(BUILD)
    missing = freedos.missing_tools()
    if missing:
        under_ci = bool(os.environ.get("CI"))
        print("FreeDOS test: %s: missing %s" % (
            "FAILED (CI installs them)" if under_ci else "SKIPPED",
            ", ".join(missing)))
        sys.exit(1 if under_ci else SKIP)
    unittest.main()


if __name__ == "__main__":
    main()
