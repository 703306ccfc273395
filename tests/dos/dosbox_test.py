"""K7TUNE.COM end to end in DOSBox: every case in a folder of its own, all
cases in one session, in the order below (DOSBox keeps CMOS between runs of
one session, so the setting cases see what the earlier ones wrote)."""
import os
import shutil
import tempfile
import unittest

import dosbox
from cmos_model import (CONFIRM, EXITING, FSB_HINT, FSB_PROMPT, MEM_PROMPTS,
                        NO_SECTION, READ_BACK_FAILED, USAGE, banner,
                        dos_lines, parse_dump, picking, presets)

BUILD = os.environ["K7TUNE_DOS_BUILD"]
HELPERS = os.environ["K7TUNE_DOS_HELPERS"]

BANNER = banner(os.environ["K7TUNE_VERSION"], dosbox.BIOS_VERSION)
PICKING_FSB = picking(dosbox.FSB_SECTION)
PICKING_MEM = picking(dosbox.MEM_SECTION)


START = dosbox.SESSION_START
# Once MEMKEPT has run: the preset of FSBSET and the timings of MEMKEPT.
AFTER_MEMORY = {**START, 0x30: 0x02, 0x17: 0x04, 0x18: 0x7D, 0x3F: 0x47}

# Each case: its folder, the files put in it (None: the program and both
# tables), and the runs, as batch lines with the program's path as {p}.
# A run whose line starts with "{p}" is followed by its errorlevel capture.
CASES = []


def case(name, runs, files=None, program="K7TUNE.COM", tables=True):
    CASES.append(dict(name=name, runs=runs, files=files or {},
                      program=program, tables=tables))


case("USAGE", [r"{p} > OUT1.TXT", r"{p} /D > OUT2.TXT",
               r"{p} /dx > OUT3.TXT", r"{p} -d > OUT4.TXT"])
case("DUMP", [r"{p} /d > OUT1.TXT", r"{p}   /d more words > OUT2.TXT"])
case("BIOS", [r"{p} /b > OUT.TXT"], files={"BIOS.BIN": b"\x55" * 100000})
case("BIOSDIR", ["mkdir BIOS.BIN", r"{p} /b > OUT.TXT"])
case("FIRMWARE", [r"{p} /b > OUT.TXT", r"C:\HELPERS\SAVEF000.COM"])
case("FSBNONE", [r"{p} /i < ANS.TXT > OUT.TXT"], files={"ANS.TXT": b"0\r\n"})
case("FSBBAD", [r"{p} /i < ANS.TXT > OUT.TXT"],
     files={"ANS.TXT": b"x\r\n65537\r\n10\r\n4294967297\r\n\r\n  0\r\n"})
case("FSBSET", [r"{p} /i < ANS.TXT > OUT.TXT", r"{p} /d > DUMP.TXT"],
     files={"ANS.TXT": b"3\r\n\r\n"})
case("FSBBIT7", [r"{p} /i < ANS.TXT > OUT.TXT", r"{p} /d > DUMP.TXT"],
     files={"ANS.TXT": b"9\r\n"})
case("SHIFT", [r"C:\HELPERS\SHIFT.COM", r"{p} < ANS.TXT > OUT1.TXT",
               r"{p} /d > OUT2.TXT", r"C:\HELPERS\NOSHIFT.COM",
               r"{p} > OUT3.TXT"], files={"ANS.TXT": b"0\r\n"})
case("RENAMED", ["cd \\", r"{p} /i < C:\RENAMED\ANS.TXT > C:\RENAMED\OUT.TXT",
                 r"cd \RENAMED"], files={"ANS.TXT": b"0\r\n"},
     program="K7.COM")
case("MISSING", [r"{p} /i < ANS.TXT > OUT1.TXT", r"{p} /m < ANS.TXT > OUT2.TXT"],
     files={"ANS.TXT": b"0\r\n"}, tables=False)
case("NOSECT", [r"{p} /i < ANS.TXT > OUT1.TXT", r"{p} /m < ANS.TXT > OUT2.TXT"],
     files={"ANS.TXT": b"0\r\n",
            "FSBALL.TXT": b"[030214] some board\r\n" + b"a 0 0\r\n" * 9,
            "MEMALL.TXT": b"[030214] some board\r\nxxAAxBBxCCxxxxDD\r\n"},
     tables=False)
case("MEMSET", [r"{p} /m < ANS.TXT > OUT.TXT", r"{p} /d > DUMP.TXT"],
     files={"ANS.TXT": b"3\r\n5\r\n2.5\r\n1\r\n\r\n"})
case("MEMKEPT", [r"{p} /m < ANS.TXT > OUT.TXT", r"{p} /d > DUMP.TXT"],
     files={"ANS.TXT": b"3\r\n5\r\n2\r\n1\r\n\r\n"})
case("MEMEND", [r"{p} /m < ANS.TXT > OUT.TXT", r"{p} /d > DUMP.TXT"],
     files={"ANS.TXT": b"3\r\n"})
# Breaks, raised by BREAK21 from inside the program's next INT 21h call of
# the kind given: the console read, the DOS version query (output still
# held) and the first write of the firmware (DS = F000 then).
case("BRKREAD", [r"C:\HELPERS\BREAK21.COM 3F00", r"{p} /i < ANS.TXT > OUT.TXT",
                 r"{p} /d > DUMP.TXT"], files={"ANS.TXT": b"3\r\n"})
case("BRKHELD", [r"C:\HELPERS\BREAK21.COM 3000", r"{p} /d > OUT.TXT"])
case("BRKBIOS", [r"C:\HELPERS\BREAK21.COM 4005", r"{p} /b > OUT.TXT"],
     files={"BIOS.BIN": b"old image\r\n"})

root = None


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7dos")
    shutil.copytree(HELPERS, os.path.join(root, "HELPERS"))
    lines = []
    for c in CASES:
        folder = os.path.join(root, c["name"])
        os.mkdir(folder)
        shutil.copy(os.path.join(BUILD, "K7TUNE.COM"),
                    os.path.join(folder, c["program"]))
        if c["tables"]:
            for table in ("FSBALL.TXT", "MEMALL.TXT"):
                shutil.copy(os.path.join(BUILD, table), folder)
        for name, data in c["files"].items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        program = "C:\\%s\\%s" % (c["name"], c["program"])
        lines.append("cd \\" + c["name"])
        for run in c["runs"]:
            lines.append(run.format(p=program))
            if run.startswith("{p}"):
                lines.append("call C:\\EL.BAT C:\\" + c["name"])
        lines.append("cd \\")
    dosbox.run_session(root, lines)


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)


class DosBoxTest(unittest.TestCase):
    def folder(self, name):
        return os.path.join(root, name)

    def read(self, name, file):
        with open(os.path.join(self.folder(name), file), "rb") as f:
            return f.read()

    def files(self, name):
        return sorted(os.listdir(self.folder(name)))

    def dump(self, name, file):
        cmos = parse_dump(self.read(name, file))
        self.assertIsNotNone(cmos, "a /d output without the table's layout")
        return cmos

    def assertCmos(self, cmos, values):
        """The program's bytes as given, both halves of DOSBox's 64."""
        expected = {i | half: v for i, v in values.items() for half in (0, 0x40)}
        self.assertEqual({i: cmos[i] for i in expected}, expected)

    def test_usage_list_for_every_other_argument(self):
        for n in range(1, 5):
            self.assertEqual(self.read("USAGE", f"OUT{n}.TXT"), BANNER + USAGE)
        self.assertEqual(dosbox.errorlevels(self.folder("USAGE")), [0] * 4)

    def test_dump_layout_and_dosbox_cmos(self):
        for out in ("OUT1.TXT", "OUT2.TXT"):
            text = self.read("DUMP", out)
            self.assertTrue(text.startswith(BANNER))
            self.assertEqual(len(text) - len(BANNER), 561)
            cmos = self.dump("DUMP", out)
            # 64 registers, seen twice; the clock may tick between the two.
            for i in range(0x0E, 0x40):
                self.assertEqual(cmos[i], cmos[i + 0x40], hex(i))
            self.assertCmos(cmos, START)
        self.assertEqual(dosbox.errorlevels(self.folder("DUMP")), [0, 0])

    def test_firmware_image_replaces_longer_file(self):
        image = self.read("BIOS", "BIOS.BIN")
        self.assertEqual(len(image), 65536)
        self.assertEqual(image[0xFFF5:0xFFFD], dosbox.BIOS_DATE)
        self.assertEqual(self.read("BIOS", "OUT.TXT"), BANNER)
        self.assertEqual(dosbox.errorlevels(self.folder("BIOS")), [0])
        self.assertEqual(self.files("BIOS"), ["BIOS.BIN", "EL.TXT", "FSBALL.TXT",
                                              "K7TUNE.COM", "MEMALL.TXT",
                                              "OUT.TXT"])

    def test_firmware_image_refused_leaves_nothing(self):
        # DOS will not delete a directory named BIOS.BIN: the new image is
        # not put in its place, and the temporary file goes.
        self.assertEqual(self.read("BIOSDIR", "OUT.TXT"),
                         BANNER + dos_lines("Could not write bios.bin: access denied"))
        self.assertEqual(dosbox.errorlevels(self.folder("BIOSDIR")), [1])
        self.assertTrue(os.path.isdir(os.path.join(self.folder("BIOSDIR"),
                                                   "BIOS.BIN")))
        self.assertEqual(self.files("BIOSDIR"), ["BIOS.BIN", "EL.TXT",
                                                 "FSBALL.TXT", "K7TUNE.COM",
                                                 "MEMALL.TXT", "OUT.TXT"])

    def test_firmware_image_is_the_f000_segment(self):
        # SAVEF000 writes the segment in pieces of its own, straight from it.
        self.assertEqual(self.read("FIRMWARE", "BIOS.BIN"),
                         self.read("FIRMWARE", "F000.BIN"))
        self.assertEqual(len(self.read("FIRMWARE", "F000.BIN")), 65536)
        self.assertEqual(self.read("FIRMWARE", "OUT.TXT"), BANNER)
        self.assertEqual(dosbox.errorlevels(self.folder("FIRMWARE")), [0])

    def test_fsb_none(self):
        self.assertEqual(self.read("FSBNONE", "OUT.TXT"),
                         BANNER + PICKING_FSB + presets(1) + FSB_PROMPT + EXITING)
        self.assertEqual(dosbox.errorlevels(self.folder("FSBNONE")), [0])

    def test_fsb_answers_asked_again(self):
        self.assertEqual(
            self.read("FSBBAD", "OUT.TXT"),
            BANNER + PICKING_FSB + presets(1) + (FSB_PROMPT + FSB_HINT) * 4 +
            FSB_PROMPT + EXITING)
        self.assertEqual(dosbox.errorlevels(self.folder("FSBBAD")), [0])

    def test_fsb_set(self):
        self.assertEqual(
            self.read("FSBSET", "OUT.TXT"),
            BANNER + PICKING_FSB + presets(1) + FSB_PROMPT +
            dos_lines("Seting FSB to 110MHz") + CONFIRM)
        self.assertEqual(dosbox.errorlevels(self.folder("FSBSET")), [0, 0])
        # 0xx00010 on 00 gives 02; the checksum rises from 0000 by 2.
        self.assertCmos(self.dump("FSBSET", "DUMP.TXT"),
                        {**START, 0x30: 0x02, 0x3F: 0x02})

    def test_fsb_bit7_fails_read_back(self):
        self.assertEqual(
            self.read("FSBBIT7", "OUT.TXT"),
            BANNER + PICKING_FSB + presets(3) + FSB_PROMPT +
            dos_lines("Seting FSB to bit7") + READ_BACK_FAILED)
        self.assertEqual(dosbox.errorlevels(self.folder("FSBBIT7")), [1, 0])
        # 82h went to 30h and checksum 0082h to 3Eh/3Fh: 7 bits of each stay.
        self.assertCmos(self.dump("FSBBIT7", "DUMP.TXT"),
                        {**START, 0x30: 0x02, 0x3F: 0x02})

    def test_shift_held_runs_fsb_dialogue(self):
        self.assertEqual(self.read("SHIFT", "OUT1.TXT"),
                         BANNER + PICKING_FSB + presets(3) + FSB_PROMPT + EXITING)
        self.assertIsNotNone(self.dump("SHIFT", "OUT2.TXT"))
        self.assertEqual(self.read("SHIFT", "OUT3.TXT"), BANNER + USAGE)
        self.assertEqual(dosbox.errorlevels(self.folder("SHIFT")), [0, 0, 0])

    def test_renamed_program_finds_its_tables(self):
        self.assertEqual(self.read("RENAMED", "OUT.TXT"),
                         BANNER + PICKING_FSB + presets(3) + FSB_PROMPT + EXITING)
        self.assertEqual(dosbox.errorlevels(self.folder("RENAMED")), [0])

    def test_missing_tables(self):
        self.assertEqual(self.read("MISSING", "OUT1.TXT"),
                         BANNER + dos_lines("fsball.txt is missing!"))
        self.assertEqual(self.read("MISSING", "OUT2.TXT"),
                         BANNER + dos_lines("memall.txt is missing!"))
        self.assertEqual(dosbox.errorlevels(self.folder("MISSING")), [1, 1])

    def test_no_section_for_dosbox(self):
        for out in ("OUT1.TXT", "OUT2.TXT"):
            self.assertEqual(self.read("NOSECT", out), BANNER + NO_SECTION)
        self.assertEqual(dosbox.errorlevels(self.folder("NOSECT")), [1, 1])

    def test_memory_set_bit7_fails_read_back(self):
        self.assertEqual(self.read("MEMSET", "OUT.TXT"),
                         BANNER + PICKING_MEM + b"".join(MEM_PROMPTS) +
                         READ_BACK_FAILED)
        self.assertEqual(dosbox.errorlevels(self.folder("MEMSET")), [1, 0])
        # xxAAxBBxCCxxxxDD on 003C: A=0, B=2, C=2, D=1 give 04BD; the
        # checksum 0002 - 00 - 3C + 04 + BD = 0087. 7 bits of each stay,
        # and 58h reads back 3D instead of BD.
        self.assertCmos(self.dump("MEMSET", "DUMP.TXT"),
                        {**START, 0x30: 0x02, 0x17: 0x04, 0x18: 0x3D,
                                       0x3F: 0x07})

    def test_memory_set(self):
        self.assertEqual(self.read("MEMKEPT", "OUT.TXT"),
                         BANNER + PICKING_MEM + b"".join(MEM_PROMPTS) + CONFIRM)
        self.assertEqual(dosbox.errorlevels(self.folder("MEMKEPT")), [0, 0])
        # On 043D, C=1 (CAS 2) gives 047D; the checksum 0007 - 04 - 3D +
        # 04 + 7D = 0047. Every byte keeps bit 7 clear, so all of it stays.
        self.assertCmos(self.dump("MEMKEPT", "DUMP.TXT"), AFTER_MEMORY)

    def test_memory_end_of_input_writes_nothing(self):
        self.assertEqual(self.read("MEMEND", "OUT.TXT"),
                         BANNER + PICKING_MEM + b"".join(MEM_PROMPTS[:2]) + EXITING)
        self.assertEqual(dosbox.errorlevels(self.folder("MEMEND")), [0, 0])
        self.assertCmos(self.dump("MEMEND", "DUMP.TXT"), AFTER_MEMORY)

    def test_break_at_prompt(self):
        self.assertEqual(self.read("BRKREAD", "OUT.TXT"),
                         BANNER + PICKING_FSB + presets(3) + FSB_PROMPT)
        self.assertEqual(dosbox.errorlevels(self.folder("BRKREAD")), [255, 0])
        self.assertCmos(self.dump("BRKREAD", "DUMP.TXT"), AFTER_MEMORY)

    def test_break_writes_held_output(self):
        self.assertEqual(self.read("BRKHELD", "OUT.TXT"), BANNER)
        self.assertEqual(dosbox.errorlevels(self.folder("BRKHELD")), [255])

    def test_break_during_firmware_write(self):
        self.assertEqual(self.read("BRKBIOS", "OUT.TXT"), BANNER)
        self.assertEqual(dosbox.errorlevels(self.folder("BRKBIOS")), [255])
        self.assertEqual(self.read("BRKBIOS", "BIOS.BIN"), b"old image\r\n")
        # The run ends inside the write, and its temporary file goes with it.
        self.assertEqual(sorted(self.files("BRKBIOS")),
                         ["BIOS.BIN", "EL.TXT", "FSBALL.TXT", "K7TUNE.COM",
                          "MEMALL.TXT", "OUT.TXT"])


if __name__ == "__main__":
    unittest.main()
