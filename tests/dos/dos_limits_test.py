"""K7TUNE.COM in DOSBox where DOS gives less than a program expects: a disk
that fills up under standard output (K7CMOS.COM's too), a memory block smaller than the
program's segment, an environment without a path, a rename that fails once
bios.bin is deleted, a break during /b on a FAT disk, and the lines on
standard error for a word that is no mode and for a BIOS that no table
knows. Each session runs
at most one program under LAUNCH, the last one of its session."""
import concurrent.futures
import os
import shutil
import tempfile
import unittest

import dosbox
import fat12
from cmos_model import (EXITING, FSB_PROMPT, NO_SECTION, USAGE, banner,
                        dos_lines, parse_dump, picking, presets, title)

BUILD = os.environ["K7TUNE_DOS_BUILD"]
HELPERS = os.environ["K7TUNE_DOS_HELPERS"]
BANNER = banner(os.environ["K7TUNE_VERSION"], dosbox.BIOS_VERSION)
PICKING_FSB = picking(dosbox.FSB_SECTION)
TITLE = title(os.environ["K7TUNE_VERSION"])
LAUNCH = r"C:\HELPERS\LAUNCH.COM"

# Each session: its folder (also drive C:'s folder of the case), the files
# put in it, a floppy image for A: (None: no A:) and the batch lines, with
# the program's path as {p} (K7CMOS.COM's as {c}, K7CMOS.COM's on A: as {a})
# and the case's name as {n}. A line that starts with "{p}", "{c}", "{a}" or
# LAUNCH is followed by its errorlevel capture.
SESSIONS = {}


def session(name, lines, files=None, floppy=None):
    SESSIONS[name] = dict(lines=lines, files=files or {}, floppy=floppy)


session("FULL", [r"{p} /d > WHOLE.TXT",
                 LAUNCH + r" 0000 - C:\FULL\ERR.TXT {p} /d > A:\BEFORE.TXT"],
        floppy=dict(free=1))
# /t's report, some 800 bytes, goes out in one write.
session("FULLC", [r"{c} /t > WHOLE.TXT",
                  LAUNCH + r" 0000 - C:\FULLC\ERR.TXT {c} /t > A:\CHECK.TXT"],
        floppy=dict(free=1))
for paras in ("0800", "0FFF", "1000"):
    session("MEM" + paras,
            [LAUNCH + " %s - C:\\MEM%s\\ERR.TXT {p} /d > OUT.TXT" % (paras, paras)])
for kind in ("U", "0"):
    session("ENV" + kind,
            [LAUNCH + " 0000 %s - {p} /i < ANS.TXT > OUT.TXT" % kind],
            files={"ANS.TXT": b"0\r\n"})
session("RENAME", [r"C:\HELPERS\FAIL21.COM 5600", r"{p} /b > OUT.TXT"],
        files={"BIOS.BIN": b"old image\r\n"})
# The second half of the image is written short, as on a disk with 32-64
# KiB free.
session("SHORT", [r"C:\HELPERS\SHORT21.COM 40051", r"{p} /b > OUT.TXT"],
        files={"BIOS.BIN": b"old image\r\n"})
# The break comes at the second write of the image, its first half written.
session("BRKFAT", ["a:", r"C:\HELPERS\BREAK21.COM 40051",
                   r"{p} /b > C:\BRKFAT\OUT.TXT", "c:"],
        floppy=dict(files={"BIOS.BIN": b"old image\r\n"}))

# A word that is no mode is named on standard error; /? asks for the usage
# list alone.
session("NOTMODE", [LAUNCH + r" 0000 - C:\NOTMODE\ERR.TXT {p} /D > OUT.TXT"])
session("ASKED", [LAUNCH + r" 0000 - C:\ASKED\ERR.TXT {p} /? > OUT.TXT"])
# Tables without a section for DOSBox's BIOS: beside the refusal, where a
# section is learned, for K7TUNE and K7CMOS /t alike.
OTHER_BIOS = {"FSBALL.TXT": b"[030214] some board\r\n" + b"a 0 0\r\n" * 9,
              "MEMALL.TXT": b"[030214] some board\r\nxxAAxBBxCCxxxxDD\r\n"}
session("NOSECTI", [LAUNCH + r" 0000 - C:\NOSECTI\ERR.TXT {p} /i < ANS.TXT > OUT.TXT"],
        files=dict(OTHER_BIOS, **{"ANS.TXT": b"0\r\n"}))
session("NOSECTT", [LAUNCH + r" 0000 - C:\NOSECTT\ERR.TXT {c} /t > OUT.TXT"],
        files=OTHER_BIOS)
# Floppies with too little room for the whole file beside the old one
# (the dump needs two clusters, the image 128): refused before anything is
# made, where DOSBox with no cluster free would take the new file into a
# sector of the root directory and lose it. Two clusters are enough.
OLD_DUMP = b"old dump\r\n"
# The old file is replaced after a yes.
for name, free in (("ROOM0", 0), ("ROOM1", 1), ("ROOM2", 2)):
    session(name, [r"{c} /s A:\BEFORE.TXT < Y.TXT > OUT.TXT"],
            files={"Y.TXT": b"y\r\n"},
            floppy=dict(files={"BEFORE.TXT": OLD_DUMP}, free=free))
session("ROOMB", ["a:", r"{p} /b > C:\ROOMB\OUT.TXT", "c:"],
        floppy=dict(files={"BIOS.BIN": b"old image\r\n"}, free=127))


def dump(fsb):
    """A saved dump of a board whose 70h holds fsb, all else 00."""
    return b"Bios version: 030214\r\n" + b"".join(
        b"%X0 - " % row + (b"%02X " % fsb if row == 7 else b"00 ")
        + b"00 " * 15 + b"\r\n" for row in range(8))


def learn_session(name, table, **floppy):
    """K7CMOS /l fsb run from a floppy that holds it and the table, and
    answered yes."""
    session(name, ["a:", r"{a} /l fsb C:\{n}\SLOW.TXT C:\{n}\FAST.TXT"
                   r" < C:\{n}\Y.TXT > C:\{n}\OUT.TXT", "c:"],
            files={"SLOW.TXT": dump(1), "FAST.TXT": dump(2), "Y.TXT": b"y\r\n"},
            floppy=dict(files=dict(on_floppy, **{"FSBALL.TXT": table}), **floppy))


# K7CMOS /l from a floppy with room for the section alone (one cluster),
# for all of the new table but part of its last cluster (two), and for all
# of it (three): the old table's 1,000 bytes and the section's 226, which
# are no whole number of clusters.
OLD_TABLE = (b";" * 38 + b"\r\n") * 25
with open(os.path.join(BUILD, "K7CMOS.COM"), "rb") as f:
    on_floppy = {"K7CMOS.COM": f.read()}
for free in (1, 2, 3):
    learn_session("LROOM%d" % free, OLD_TABLE, free=free)
# The same on a floppy of 4 KiB clusters (8 sectors), whose old table of
# 4,000 bytes fills most of one: the new table, 4,226 bytes, needs two.
# One free cluster is refused, two are enough.
BIG_TABLE = (b";" * 38 + b"\r\n") * 100
for free in (1, 2):
    learn_session("LBIG%d" % free, BIG_TABLE, free=free, cluster_sectors=8)

root = None


def run(name, setup):
    folder = os.path.join(root, name)
    os.mkdir(folder)
    shutil.copytree(HELPERS, os.path.join(folder, "HELPERS"))
    case = os.path.join(folder, name)
    os.mkdir(case)
    programs = ["K7TUNE.COM"]
    if any("{c}" in line for line in setup["lines"]):
        programs.append("K7CMOS.COM")
    for file in programs + ["FSBALL.TXT", "MEMALL.TXT"]:
        shutil.copy(os.path.join(BUILD, file), case)
    for file, data in setup["files"].items():
        with open(os.path.join(case, file), "wb") as f:
            f.write(data)
    lines = []
    if setup["floppy"] is not None:
        fat12.make(os.path.join(case, "A.IMG"), **setup["floppy"])
        lines.append(r"imgmount a C:\%s\A.IMG -t floppy" % name)
    lines.append("cd \\" + name)
    for line in setup["lines"]:
        lines.append(line.format(p="C:\\%s\\K7TUNE.COM" % name,
                                 c="C:\\%s\\K7CMOS.COM" % name,
                                 a=r"A:\K7CMOS.COM", n=name))
        if line.startswith(("{p}", "{c}", "{a}", LAUNCH)):
            lines.append("call C:\\EL.BAT C:\\" + name)
    dosbox.run_session(folder, lines, timeout=60)


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7lim")
    with concurrent.futures.ThreadPoolExecutor(len(SESSIONS)) as pool:
        for done in [pool.submit(run, n, s) for n, s in SESSIONS.items()]:
            done.result()


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)


class DosLimitsTest(unittest.TestCase):
    def path(self, name, file):
        return os.path.join(root, name, name, file)

    def read(self, name, file):
        with open(self.path(name, file), "rb") as f:
            return f.read()

    def files(self, name):
        return sorted(os.listdir(os.path.join(root, name, name)))

    def errorlevels(self, name):
        return dosbox.errorlevels(os.path.join(root, name, name))

    def test_full_disk_ends_the_run_with_a_line(self):
        # The one free cluster takes the first 512 bytes of the dump; DOS
        # reports the short write, and the run says so on standard error.
        self.assertEqual(self.read("FULL", "ERR.TXT"),
                         dos_lines("k7tune: standard output: disk full"))
        self.assertEqual(self.errorlevels("FULL"), [0, 1])
        whole = self.read("FULL", "WHOLE.TXT")
        self.assertIsNotNone(parse_dump(whole))
        cut = fat12.files(self.path("FULL", "A.IMG"))["BEFORE.TXT"]
        self.assertEqual(dosbox.without_clock(cut), dosbox.without_clock(whole)[:512])

    def test_full_disk_line_names_the_program(self):
        self.assertEqual(self.read("FULLC", "ERR.TXT"),
                         dos_lines("k7cmos: standard output: disk full"))
        self.assertEqual(self.errorlevels("FULLC"), [0, 1])
        whole = self.read("FULLC", "WHOLE.TXT")
        self.assertGreater(len(whole), 512)
        cut = fat12.files(self.path("FULLC", "A.IMG"))["CHECK.TXT"]
        self.assertEqual(cut, whole[:512])

    def test_small_memory_block_is_refused(self):
        for paras in ("0800", "0FFF"):
            name = "MEM" + paras
            self.assertEqual(self.read(name, "ERR.TXT"),
                             dos_lines("Not enough memory"), name)
            self.assertEqual(self.read(name, "OUT.TXT"), b"", name)
            # LAUNCH gives 99 when the arena headers are broken afterwards.
            self.assertEqual(self.errorlevels(name), [1], name)

    def test_whole_segment_is_enough(self):
        self.assertEqual(self.read("MEM1000", "ERR.TXT"), b"")
        self.assertIsNotNone(parse_dump(self.read("MEM1000", "OUT.TXT")))
        self.assertEqual(self.errorlevels("MEM1000"), [0])

    def test_environment_without_a_path_means_the_current_directory(self):
        # U: the block ends before its double NUL; behind it lies a path to
        # a directory without tables. 0: no environment at all.
        for kind in ("U", "0"):
            name = "ENV" + kind
            self.assertEqual(self.read(name, "OUT.TXT"),
                             BANNER + PICKING_FSB + presets(1) + FSB_PROMPT +
                             EXITING, name)
            self.assertEqual(self.errorlevels(name), [0], name)

    def test_a_word_that_is_no_mode_is_named_on_standard_error(self):
        self.assertEqual(self.read("NOTMODE", "ERR.TXT"), dos_lines(
            "k7tune: /D is not a mode; the modes are /i /m /d /b, in lower case"))
        self.assertEqual(self.read("ASKED", "ERR.TXT"), b"")
        for name in ("NOTMODE", "ASKED"):
            self.assertEqual(self.read(name, "OUT.TXT"), BANNER + USAGE, name)
            self.assertEqual(self.errorlevels(name), [0], name)

    def test_a_bios_without_a_section_is_pointed_to_learning(self):
        for name, program, out, level in (
                ("NOSECTI", "k7tune", BANNER + NO_SECTION, 1),
                ("NOSECTT", "k7cmos", TITLE + dos_lines(
                    "Bios version: 920101",
                    "fsball.txt", "no line holds the version",
                    "memall.txt", "no line holds the version"), 2)):
            self.assertEqual(self.read(name, "ERR.TXT"), dos_lines(
                program + ": 920101 has no section: the boot floppy learns "
                "one, or k7cmos /l by hand"), name)
            self.assertEqual(self.read(name, "OUT.TXT"), out, name)
            self.assertEqual(self.errorlevels(name), [level], name)

    def test_failed_rename_keeps_the_only_image(self):
        # bios.bin is deleted, then the rename fails: the new image stays
        # under its temporary name, and the line gives that name.
        names = set(self.files("RENAME")) - {
            "ANS.TXT", "EL.TXT", "FSBALL.TXT", "K7TUNE.COM", "MEMALL.TXT",
            "OUT.TXT"}
        self.assertEqual(len(names), 1, names)
        kept = names.pop()
        self.assertEqual(self.read("RENAME", "OUT.TXT"),
                         BANNER + dos_lines(
                             "Could not write bios.bin: access denied; the "
                             "image is saved as .\\" + kept))
        self.assertEqual(self.errorlevels("RENAME"), [1])
        image = self.read("RENAME", kept)
        self.assertEqual(len(image), 65536)
        self.assertEqual(image[0xFFF5:0xFFFD], dosbox.BIOS_DATE)

    def test_short_second_half_of_the_image_keeps_the_old_one(self):
        self.assertEqual(self.read("SHORT", "OUT.TXT"),
                         BANNER + dos_lines("Could not write bios.bin: disk full"))
        self.assertEqual(self.errorlevels("SHORT"), [1])
        self.assertEqual(self.read("SHORT", "BIOS.BIN"), b"old image\r\n")
        self.assertEqual(self.files("SHORT"),
                         ["BIOS.BIN", "EL.TXT", "FSBALL.TXT", "K7TUNE.COM",
                          "MEMALL.TXT", "OUT.TXT"])

    def test_disk_without_room_for_the_file_is_refused_first(self):
        asked = TITLE + b"A:\\BEFORE.TXT is not a CMOS dump. Replace it? (y/n): "
        for name in ("ROOM0", "ROOM1"):
            self.assertEqual(self.read(name, "OUT.TXT"), asked + dos_lines(
                r"Could not write A:\BEFORE.TXT: disk full"), name)
            self.assertEqual(self.errorlevels(name), [1], name)
            self.assertTrue(self.image_as_made(name), name)
        self.assertEqual(self.read("ROOM2", "OUT.TXT"), asked + dos_lines(
            r"Saved 128 bytes of CMOS to A:\BEFORE.TXT."))
        self.assertEqual(self.errorlevels("ROOM2"), [0])
        saved = fat12.files(self.path("ROOM2", "A.IMG"))
        self.assertEqual(list(saved), ["BEFORE.TXT"])
        self.assertIsNotNone(parse_dump(saved["BEFORE.TXT"][22:]))
        self.assertEqual(self.read("ROOMB", "OUT.TXT"),
                         BANNER + dos_lines("Could not write bios.bin: disk full"))
        self.assertEqual(self.errorlevels("ROOMB"), [1])
        self.assertTrue(self.image_as_made("ROOMB"))

    def image_as_made(self, name):
        """Whether the floppy holds just what it was made with: not even a
        deleted file's directory entry or data."""
        with tempfile.TemporaryDirectory() as scratch:
            fat12.make(os.path.join(scratch, "A.IMG"), **SESSIONS[name]["floppy"])
            with open(os.path.join(scratch, "A.IMG"), "rb") as f:
                return f.read() == self.read(name, "A.IMG")

    def test_floppy_without_room_for_the_new_table_is_refused_first(self):
        section = dos_lines("[030214] learned by k7cmos /l",
                            "SLOW xxxxxx01 xxxxxxxx", "FAST xxxxxx10 xxxxxxxx",
                            *["- xxxxxxxx xxxxxxxx"] * 7)
        asked = (TITLE + section + dos_lines("Picking: [030214] learned by k7cmos /l") +
                 b"Add this section to fsball.txt? (y/n): ")
        for name in ("LROOM1", "LROOM2", "LBIG1"):
            self.assertEqual(self.read(name, "OUT.TXT"), asked + dos_lines(
                r"Could not write A:\fsball.txt: disk full"), name)
            self.assertEqual(self.errorlevels(name), [2], name)
            self.assertTrue(self.image_as_made(name), name)
        for name, table in (("LROOM3", OLD_TABLE), ("LBIG2", BIG_TABLE)):
            self.assertEqual(self.read(name, "OUT.TXT"), asked + dos_lines(
                r"Added to A:\fsball.txt."), name)
            self.assertEqual(self.errorlevels(name), [0], name)
            self.assertEqual(fat12.files(self.path(name, "A.IMG")),
                             dict(on_floppy, **{"FSBALL.TXT": table + section}),
                             name)

    def test_break_during_firmware_write_on_a_fat_disk(self):
        self.assertEqual(self.read("BRKFAT", "OUT.TXT"), BANNER)
        self.assertEqual(self.errorlevels("BRKFAT"), [255])
        self.assertEqual(fat12.files(self.path("BRKFAT", "A.IMG")),
                         {"BIOS.BIN": b"old image\r\n"})


if __name__ == "__main__":
    unittest.main()
