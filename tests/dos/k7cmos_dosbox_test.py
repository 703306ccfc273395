"""K7CMOS.COM end to end in DOSBox, in one session: save, change with
K7TUNE /i, compare, restore, compare again, and /c on two files, with each
errorlevel caught by IF ERRORLEVEL.

DOSBox's CMOS has 64 registers, so 40h-7Fh show 00h-3Fh again, and 40h-4Dh
are the running clock: the lines of those bytes come and go with the time
and are set apart before the outputs are compared whole."""
import os
import re
import shutil
import tempfile
import unittest

import dosbox
from cmos_model import (CHANGE_HEADER, CUT_DUMP, K7CMOS_USAGE as USAGE,
                        OTHER_BOARD_DUMP, SAME, dos_lines, parse_dump, title)

BUILD = os.environ["K7TUNE_DOS_BUILD"]
HELPERS = os.environ["K7TUNE_DOS_HELPERS"]
TITLE = title(os.environ["K7TUNE_VERSION"])
HEADER = dos_lines(CHANGE_HEADER)
# K7TUNE /i with preset 3 (110MHz, 0xx00010) on DOSBox's 30h = 00: 30h
# becomes 02 and the checksum 3Fh rises by 2; 70h and 7Fh show the same.
CHANGE = [
    "0x30   00 -> 02   00000000 -> 00000010  xxxxxx1x",
    "0x3F   00 -> 02   00000000 -> 00000010  xxxxxx1x  checksum",
    "0x70   00 -> 02   00000000 -> 00000010  xxxxxx1x",
    "0x7F   00 -> 02   00000000 -> 00000010  xxxxxx1x",
]
BACK = [
    "0x30   02 -> 00   00000010 -> 00000000  xxxxxx0x",
    "0x3F   02 -> 00   00000010 -> 00000000  xxxxxx0x  checksum",
    "0x70   02 -> 00   00000010 -> 00000000  xxxxxx0x",
    "0x7F   02 -> 00   00000010 -> 00000000  xxxxxx0x",
]

# Each run: its output file, the command line and its input file.
RUNS = [
    ("S", r"C:\RT\K7CMOS.COM /s SAVE.TXT", None),
    ("I", r"C:\RT\K7TUNE.COM /i", "ANS.TXT"),
    ("S2", r"C:\RT\K7CMOS.COM /s CHANGED.TXT", None),
    # Over a file saved before: asked first, kept after a no, replaced
    # after a yes.
    ("SN", r"C:\RT\K7CMOS.COM /s SAVE.TXT", "N.TXT"),
    ("SY", r"C:\RT\K7CMOS.COM /S CHANGED.TXT", "Y.TXT"),
    ("C1", r"C:\RT\K7CMOS.COM /c SAVE.TXT", None),
    ("R", r"C:\RT\K7CMOS.COM /r SAVE.TXT", "Y.TXT"),
    ("C2", r"C:\RT\K7CMOS.COM /c SAVE.TXT", None),
    ("C2U", r"C:\RT\K7CMOS.COM /C SAVE.TXT", None),
    ("C3", r"C:\RT\K7CMOS.COM /c SAVE.TXT CHANGED.TXT", None),
    ("C4", r"C:\RT\K7CMOS.COM /c CHANGED.TXT CHANGED.TXT", None),
    ("C5", r"C:\RT\K7CMOS.COM /c SAVE.TXT NONE.TXT", None),
    ("C6", r"C:\RT\K7CMOS.COM /c CUT.TXT", None),
    ("V", r"C:\RT\K7CMOS.COM /r OTHER.TXT", "Y.TXT"),
    ("SUB", r"C:\RT\K7CMOS.COM /s C:\RT\SUB\SAVE.TXT", None),
    ("U0", r"C:\RT\K7CMOS.COM", None),
    ("U1", r"C:\RT\K7CMOS.COM /x", None),
    ("U2", r"C:\RT\K7CMOS.COM /?", None),
    ("U3", r"C:\RT\K7CMOS.COM /c", None),
    ("D", r"C:\RT\K7TUNE.COM /d", None),
    # The tables beside the program, however the path names them.
    ("TB1", r"C:\RT\K7CMOS.COM /s FSBALL.TXT", None),
    ("TB2", r"C:\RT\K7CMOS.COM /s C:MEMALL.TXT", None),
    ("TB3", r"C:\RT\K7CMOS.COM /s ..\RT\FSBALL.TXT", None),
    ("TB4", r"C:\RT\K7CMOS.COM /s c:\rt\memall.txt", None),
    # The dump is in place; opening it again to read it back fails.
    ("RB", r"C:\RT\K7CMOS.COM /s C:\RT\RB\READ.TXT", None),
    # Last: DOS deletes the old KEEP.TXT, then the rename fails.
    ("KP", r"C:\RT\K7CMOS.COM /s C:\RT\KP\KEEP.TXT", "Y.TXT"),
]
# Names that DOS opens as a device, with a drive, a directory or an
# extension or not, in either case: refused as a file to write or to read,
# each with its line and errorlevel.
DEVICES = [
    ("DS1", "/s NUL", "Could not write NUL: not a regular file", 1),
    ("DS2", "/s CON", "Could not write CON: not a regular file", 1),
    ("DS3", r"/s C:\RT\NUL.TXT",
     r"Could not write C:\RT\NUL.TXT: not a regular file", 1),
    ("DS4", "/s aux", "Could not write aux: not a regular file", 1),
    ("DS5", "/s C:PRN", "Could not write C:PRN: not a regular file", 1),
    ("DC1", "/c NUL", "NUL: not a regular file", 2),
    # Read, CON would wait for the keyboard, and the session time out.
    ("DC2", "/c CON", "CON: not a regular file", 2),
    ("DC3", "/c SAVE.TXT LPT1.TXT", "LPT1.TXT: not a regular file", 2),
    ("DR", "/r COM1", "COM1: not a regular file", 1),
    ("DL", "/l fsb SAVE.TXT NUL", "NUL: not a regular file", 2),
]
RUNS += [(name, r"C:\RT\K7CMOS.COM " + args, None)
         for name, args, _, _ in DEVICES]
# The old file looked for again before the replace (Find First, 4Eh), and
# not found, as if removed while the question waited: nothing replaced.
RUNS += [("CM", r"C:\RT\K7CMOS.COM /s C:\RT\CM\OLD.TXT", "Y.TXT")]
# Helper runs ahead of a run: the second open (INT 21h 3Dh, after the look
# at the target), the next rename (56h) or the second Find First (4Eh)
# fails, access denied.
ARMED = {"RB": r"C:\HELPERS\FAIL21.COM 3D001",
         "KP": r"C:\HELPERS\FAIL21.COM 5600",
         "CM": r"C:\HELPERS\FAIL21.COM 4E001"}
OTHER, CUT = OTHER_BOARD_DUMP, CUT_DUMP

root = None
out = {}
levels = []


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7cmos")
    folder = os.path.join(root, "RT")
    os.makedirs(os.path.join(folder, "SUB"))
    os.makedirs(os.path.join(folder, "KP"))
    os.makedirs(os.path.join(folder, "RB"))
    os.makedirs(os.path.join(folder, "CM"))
    for name in (("KP", "KEEP.TXT"), ("CM", "OLD.TXT")):
        with open(os.path.join(folder, *name), "wb") as f:
            f.write(b"old dump\r\n")
    shutil.copytree(HELPERS, os.path.join(root, "HELPERS"))
    for file in ("K7CMOS.COM", "K7TUNE.COM", "FSBALL.TXT", "MEMALL.TXT"):
        shutil.copy(os.path.join(BUILD, file), folder)
    for name, data in (("ANS.TXT", b"3\r\n\r\n"), ("Y.TXT", b"y\r\n"),
                       ("N.TXT", b"n\r\n"),
                       ("OTHER.TXT", OTHER), ("CUT.TXT", CUT)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    lines = [r"cd \RT"]
    for name, command, given in RUNS:
        if name in ARMED:
            lines.append(ARMED[name])
        lines += [command + (" < " + given if given else "") + " > %s.TXT" % name,
                  r"call C:\EL.BAT C:\RT"]
    dosbox.run_session(root, lines)
    for name, _, _ in RUNS:
        with open(os.path.join(folder, name + ".TXT"), "rb") as f:
            out[name] = f.read()
    levels.extend(dosbox.errorlevels(folder))


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)


def level(name):
    return levels[[n for n, _, _ in RUNS].index(name)]


def split_clock(text):
    """The text with the change lines of clock bytes taken out, and those."""
    kept, clock = [], []
    for line in text.split(b"\r\n"):
        m = re.match(rb"0x([0-9A-F]{2})(?:   |: )", line)
        if m and dosbox.clock_register(int(m.group(1), 16)):
            clock.append(line)
        else:
            kept.append(line)
    return b"\r\n".join(kept), clock


def read(name):
    with open(os.path.join(root, "RT", name), "rb") as f:
        return f.read()


class K7cmosInDosbox(unittest.TestCase):
    def test_every_run_left_its_errorlevel(self):
        self.assertEqual(len(levels), len(RUNS))

    def test_save_writes_the_version_and_the_dump(self):
        self.assertEqual(out["S"], TITLE + dos_lines(
            "Saved 128 bytes of CMOS to SAVE.TXT."))
        self.assertEqual(level("S"), 0)
        saved = read("SAVE.TXT")
        self.assertEqual(saved[:22], b"Bios version: 920101\r\n")
        cmos = parse_dump(saved[22:])
        self.assertIsNotNone(cmos)
        # 64 registers: the upper half repeats the lower.
        self.assertEqual(cmos[0x0E:0x40], cmos[0x4E:0x80])
        self.assertEqual(cmos[0x30], 0x00)

    def test_save_over_a_dump_asks_first(self):
        self.assertEqual(out["SN"], TITLE + b"SAVE.TXT is a CMOS dump of BIOS "
                         b"920101. Replace it? (y/n): " +
                         dos_lines("Nothing written: SAVE.TXT is kept."))
        self.assertEqual(level("SN"), 1)
        self.assertEqual(out["SY"], TITLE + b"CHANGED.TXT is a CMOS dump of "
                         b"BIOS 920101. Replace it? (y/n): " +
                         dos_lines("Saved 128 bytes of CMOS to CHANGED.TXT."))
        self.assertEqual(level("SY"), 0)

    def test_save_over_a_file_changed_meanwhile_writes_nothing(self):
        self.assertEqual(out["CM"], TITLE + b"C:\\RT\\CM\\OLD.TXT is not a "
                         b"CMOS dump. Replace it? (y/n): " + dos_lines(
                             r"Could not write C:\RT\CM\OLD.TXT: it changed "
                             "meanwhile"))
        self.assertEqual(level("CM"), 1)
        self.assertEqual(os.listdir(os.path.join(root, "RT", "CM")),
                         ["OLD.TXT"])
        self.assertEqual(read(os.path.join("CM", "OLD.TXT")), b"old dump\r\n")

    def test_failed_rename_keeps_the_only_dump(self):
        # The new dump stays beside it under the temporary name that DOS
        # made up, and the line gives that name.
        kept = os.listdir(os.path.join(root, "RT", "KP"))
        self.assertEqual(len(kept), 1, kept)
        self.assertNotEqual(kept[0], "KEEP.TXT")
        self.assertEqual(out["KP"], TITLE +
                         b"C:\\RT\\KP\\KEEP.TXT is not a CMOS dump. Replace it? "
                         b"(y/n): " + dos_lines(
            "Could not write C:\\RT\\KP\\KEEP.TXT: access denied; the dump is"
            " saved as C:\\RT\\KP\\" + kept[0]))
        self.assertEqual(level("KP"), 1)
        saved = read(os.path.join("KP", kept[0]))
        self.assertEqual(saved[:22], b"Bios version: 920101\r\n")
        self.assertIsNotNone(parse_dump(saved[22:]))

    def test_failed_read_back_names_the_saved_file(self):
        self.assertEqual(out["RB"], TITLE + dos_lines(
            r"C:\RT\RB\READ.TXT: access denied"))
        self.assertEqual(level("RB"), 1)
        self.assertEqual(os.listdir(os.path.join(root, "RT", "RB")),
                         ["READ.TXT"])
        saved = read(os.path.join("RB", "READ.TXT"))
        self.assertEqual(saved[:22], b"Bios version: 920101\r\n")
        self.assertIsNotNone(parse_dump(saved[22:]))

    def test_compare_shows_exactly_the_change(self):
        text, _ = split_clock(out["C1"])
        self.assertEqual(text, TITLE + HEADER + dos_lines(*CHANGE))
        self.assertEqual(level("C1"), 1)

    def test_restore_writes_the_change_back(self):
        # The prompt has no line end: what follows it starts on its line,
        # so the two sides of it are set apart from the clock each alone.
        listing, _, rest = out["R"].partition(b" bytes? (y/n): ")
        text, clock = split_clock(listing)
        count = len(BACK) + len(clock)
        self.assertEqual(text, TITLE + HEADER + dos_lines(*BACK) +
                         b"Write these %d" % count)
        after, wrote = split_clock(rest)
        # The clock runs on: a written clock byte may read back otherwise,
        # and then only that one is named.
        if wrote:
            self.assertEqual(after, b"")
            self.assertEqual(level("R"), 1)
        else:
            self.assertEqual(after, dos_lines(
                "Restored %d bytes; CMOS now matches SAVE.TXT." % count))
            self.assertEqual(level("R"), 0)
        # The dump after it: SAVE.TXT's but for the clock.
        saved = parse_dump(read("SAVE.TXT")[22:])
        now = parse_dump(out["D"])
        self.assertIsNotNone(now)
        self.assertEqual(
            {i: now[i] for i in range(128) if not dosbox.clock_register(i)},
            {i: saved[i] for i in range(128) if not dosbox.clock_register(i)})

    def assertNoChangeButTheClock(self, name):
        text, clock = split_clock(out[name])
        self.assertEqual(text, TITLE + (HEADER if clock else SAME), name)
        self.assertEqual(level(name), 1 if clock else 0, name)

    def test_compare_after_the_restore_shows_none(self):
        self.assertNoChangeButTheClock("C2")

    def test_compare_two_files(self):
        text, _ = split_clock(out["C3"])
        self.assertEqual(text, TITLE + HEADER + dos_lines(*CHANGE))
        self.assertEqual(level("C3"), 1)
        self.assertEqual(out["C4"], TITLE + SAME)
        self.assertEqual(level("C4"), 0)
        self.assertEqual(out["C5"], TITLE + dos_lines("NONE.TXT: file not found"))
        self.assertEqual(level("C5"), 2)
        self.assertEqual(out["C6"], TITLE + dos_lines("CUT.TXT: bad cell 07 in row 70"))
        self.assertEqual(level("C6"), 2)

    def test_restore_refuses_another_version(self):
        self.assertEqual(out["V"], TITLE + dos_lines(
            "Bios versions differ: 020517 in OTHER.TXT, 920101 on the board",
            "Nothing written."))
        self.assertEqual(level("V"), 1)

    def test_save_into_another_directory(self):
        self.assertEqual(out["SUB"], TITLE + dos_lines(
            r"Saved 128 bytes of CMOS to C:\RT\SUB\SAVE.TXT."))
        self.assertEqual(level("SUB"), 0)
        self.assertEqual(os.listdir(os.path.join(root, "RT", "SUB")),
                         ["SAVE.TXT"])
        self.assertEqual(read(os.path.join("SUB", "SAVE.TXT"))[:22],
                         b"Bios version: 920101\r\n")

    def test_save_refuses_the_tables(self):
        for name, path in (("TB1", "FSBALL.TXT"), ("TB2", "C:MEMALL.TXT"),
                           ("TB3", r"..\RT\FSBALL.TXT"),
                           ("TB4", r"c:\rt\memall.txt")):
            self.assertEqual(out[name], TITLE + dos_lines(
                "Could not write %s: it is a table (fsball.txt or memall.txt)"
                % path), name)
            self.assertEqual(level(name), 1, name)
        for table in ("FSBALL.TXT", "MEMALL.TXT"):
            with open(os.path.join(BUILD, table), "rb") as f:
                self.assertEqual(read(table), f.read(), table)

    def test_usage(self):
        self.assertEqual(out["U0"], TITLE + USAGE)
        self.assertEqual(level("U0"), 0)
        self.assertEqual(out["U1"], TITLE + USAGE)
        self.assertEqual(level("U1"), 1)
        self.assertEqual(out["U2"], TITLE + USAGE)
        self.assertEqual(level("U2"), 0)
        # For /c, whose 1 says that the two sides differ: 2.
        self.assertEqual(out["U3"], TITLE + USAGE)
        self.assertEqual(level("U3"), 2)

    def test_devices_are_refused(self):
        for name, _, line, code in DEVICES:
            self.assertEqual(out[name], TITLE + dos_lines(line), name)
            self.assertEqual(level(name), code, name)

    def test_a_mode_in_upper_case(self):
        # The same compare as C2's, a moment later: the clock's seconds may
        # have ticked between the two runs, and its lines with them.
        self.assertNoChangeButTheClock("C2U")

    def test_no_file_is_left_behind(self):
        names = set(os.listdir(os.path.join(root, "RT")))
        expected = {"K7CMOS.COM", "K7TUNE.COM", "FSBALL.TXT", "MEMALL.TXT",
                    "ANS.TXT", "Y.TXT", "N.TXT", "OTHER.TXT", "CUT.TXT",
                    "SAVE.TXT",
                    "CHANGED.TXT", "SUB", "KP", "RB", "CM", "EL.TXT"}
        expected |= {name + ".TXT" for name, _, _ in RUNS}
        self.assertEqual(names, expected)


if __name__ == "__main__":
    unittest.main()
