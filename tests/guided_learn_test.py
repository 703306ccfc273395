#!/usr/bin/env python3
"""k7cmos /l alone, the guided learning, over scripted sessions on learning
boards whose setup layout the programs never see (tools/learn_board.py):
each step's whole output and exit code, the dumps it keeps and refuses, the
tables it adds to; and over random layouts, that k7tune /i and /m with the
tables learned write exactly the bytes that setup itself gives each learned
value, and never touch a value that was not learned.

Usage: guided_learn_test.py SOURCE-DIR BUILD-DIR (K7CMOS_PROGRAM and
K7TUNE_PROGRAM name other builds of the programs, as for the other tests
that run them)
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1))
BUILD = os.path.abspath(sys.argv.pop(1))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import learn_board  # noqa: E402

TITLE = "k7cmos v%s saves, compares and restores CMOS (ECS K7S5A boards only)\n"
QUESTION = ("y: tell what BIOS setup shows now, and keep a dump of CMOS;\n"
            "end: learning is over for good; Enter alone: not this boot.\n"
            "Learn from this boot? (y/end/Enter): ")
VALUES = "What BIOS setup shows now (Enter alone: as in the last dump):\n"
PROMPTS = ["FSB as setup shows it (1-8 characters, no blank)",
           "RAS Precharge time(2, 3, 4)", "RAS Active time(4, 5, 6, 7)",
           "CAS Latency(0=SPD, 2, 2.5, 3)",
           "DRAM Timing(Configuration 0=SAFE, 1=NORMAL, 2=FAST, 3=ULTRA)"]
NEXT = ("save, and boot again for the next step. Set only values that the board runs:\n"
        "one that does not boot cannot be learned; then clear CMOS with the board's\n"
        "jumper, and put the first backup back with K7CMOS /r.\n")
FILLERS = "- xxxxxxxx xxxxxxxx\n"


def version():
    with open(os.path.join(BUILD, "generated", "version.h")) as f:
        return re.search(r'#define K7TUNE_VERSION "([^"]+)"', f.read()).group(1)


def program(name):
    return os.environ.get(name.upper() + "_PROGRAM") or os.path.join(BUILD, name)


class Board:
    """A learning board with the programs and the shipped tables in a
    folder of their own, bin/ (LEARN/ goes there), and a current
    directory, work/."""

    def __init__(self, seed):
        self.root = tempfile.mkdtemp(prefix="k7guided-")
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        os.makedirs(os.path.join(self.root, "work"))
        for name in ("k7cmos", "k7tune"):
            shutil.copy(program(name), self.bin)
        for name in ("fsball.txt", "memall.txt"):
            shutil.copy(os.path.join(SOURCE, "tables", name), self.bin)
        learn_board.make(self.root, seed)
        self.cmos_path, layout = learn_board.paths(self.root)
        with open(layout) as f:
            import json
            self.layout = json.load(f)
        self.folder = os.path.join(self.bin, "LEARN") + "/"

    def close(self):
        shutil.rmtree(self.root)

    def run(self, name, args, answers, prefix=()):
        # Always on the simulated board: without it the program would
        # reach this machine's own CMOS.
        env = dict(os.environ, K7TUNE_BOARD=os.path.join(self.root, "board"))
        env.pop("K7TUNE_TRACE", None)
        # The layout is a FIFO while the program runs: opened, it would
        # hold the program until the timeout.
        layout = learn_board.paths(self.root)[1]
        os.rename(layout, layout + ".kept")
        os.mkfifo(layout)
        try:
            done = subprocess.run(list(prefix) + [os.path.join(self.bin, name)] + args,
                                  input=answers.replace("\n", "\r").encode(),
                                  capture_output=True, env=env, timeout=30,
                                  cwd=os.path.join(self.root, "work"))
        finally:
            os.remove(layout)
            os.rename(layout + ".kept", layout)
        out = done.stdout.decode("latin-1")
        if name == "k7cmos":
            self.assert_crlf(out)
        return done.returncode, out.replace("\r\n", "\n"), done.stderr.decode()

    @staticmethod
    def assert_crlf(out):
        assert "\n" not in out.replace("\r\n", ""), repr(out)

    def step(self, answers, prefix=()):
        code, out, err = self.run("k7cmos", ["/l"], answers, prefix)
        assert err == "", err
        return code, out.replace(self.folder, "{F}")

    def setup(self, name, value):
        assert learn_board.set_value(self.root, name, value) is None

    def cmos(self):
        with open(self.cmos_path, "rb") as f:
            return f.read()

    def put_cmos(self, data):
        with open(self.cmos_path, "wb") as f:
            f.write(data)

    def table(self, name):
        with open(os.path.join(self.bin, name), "rb") as f:
            return f.read().decode("latin-1")

    def learned(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []


def asked(values, last=None):
    """The value questions, answered (an answer is not echoed: standard
    input is a pipe)."""
    text = VALUES
    for n, prompt in enumerate(PROMPTS[:values]):
        text += prompt + (" [%s]" % last[n] if last else "") + ": "
    return text


def status(kept, lines):
    return "Learning for BIOS 020722; dumps kept in {F}: %d\n" % kept + "".join(
        "  %s\n" % line for line in lines)


# The layout of seed 1, the demo's: FSB 75 83 95 110 133 (setup shows 83),
# A at template positions 10-11, B 13-14, C 1-2, D 8-9; setup shows A 2,
# B 4, C 2, D 3.
START = ["FSB: (a section needs 2 values)"] + [
    "%s: (bits not told apart yet)" % name for name in
    ("A RAS Precharge time", "B RAS Active time", "C CAS Latency", "D DRAM Timing")]
TIMINGS = ("A RAS Precharge time", "B RAS Active time", "C CAS Latency", "D DRAM Timing")
# Its presets, learned from the dumps at each FSB value, and templates.
PRESETS = {"83": "83 x1xxxxxx 1xx1xxxx", "95": "95 x0xxxxxx 0xx0xxxx",
           "110": "110 x0xxxxxx 1xx1xxxx"}
FILLER = FILLERS.rstrip("\n")
LEARNED = "[020722] learned by k7cmos /l"


def section(*lines):
    """A section as it stands in a table."""
    return "".join(line + "\r\n" for line in (LEARNED,) + lines)


def fsb_section(*values):
    return section(*[PRESETS[v] for v in values] + [FILLER] * (9 - len(values)))


def timings(*values, held=""):
    """The status lines of the timings: those held in memall.txt, the
    others with their values, as yet not told apart."""
    return ["%s: %s" % (name, "in memall.txt" if name[0] in held else
                        "%s (bits not told apart yet)" % value)
            for name, value in zip(TIMINGS, values)]


def next_step(change):
    return "Next: reboot into BIOS setup, change one setting only, %s,\n" % change + NEXT


class Session(unittest.TestCase):
    def setUp(self):
        self.board = Board(1)
        self.title = TITLE % version()

    def tearDown(self):
        self.board.close()

    def expect(self, answers, code, out):
        got_code, got = self.board.step(answers)
        self.assertEqual(got, self.title + out)
        self.assertEqual(got_code, code)

    def test_a_session_from_the_first_dump_to_both_sections(self):
        b = self.board
        first = self.title + status(0, START) + QUESTION + asked(5)
        # Enter at the first question: nothing saved, the usual text.
        self.expect("\n", 1, status(0, START) + QUESTION + "Not learning this boot.\n")
        self.assertEqual(b.learned(), [])
        # The first dump: every value asked, Enter alone not taken.
        code, out = b.step("y\n\n83\n2\n4\n2\n3\n")
        self.assertEqual(out, first.replace(PROMPTS[0] + ": ", (PROMPTS[0] + ": ") * 2) +
                         "Kept {F}020722.01: FSB 83 A 2 B 4 C 2 D 3\n"
                         "Next: reboot into BIOS setup, change one setting only, the FSB,\n" + NEXT)
        self.assertEqual(code, 2)
        self.assertEqual(b.learned(), ["020722.01"])
        one = ["FSB: 83 (a section needs 2 values)"] + [
            "%s: %s (bits not told apart yet)" % (n, v) for n, v in
            (("A RAS Precharge time", "2"), ("B RAS Active time", "4"),
             ("C CAS Latency", "2"), ("D DRAM Timing", "3"))]
        # Setup's change that never reached CMOS: refused, with the reason.
        self.expect("y\n95\n\n\n\n\n", 2, status(1, one) + QUESTION +
                    asked(5, ["83", "2", "4", "2", "3"]) +
                    "CMOS is as in {F}020722.01, kept for FSB 83 A 2 B 4 C 2 D 3\n"
                    "Setup's change did not reach CMOS, or was not saved.\n"
                    "Next: reboot into BIOS setup, change one setting only, the FSB,\n" + NEXT)
        # The same values again: refused.
        b.setup("FSB", "95")
        self.expect("y\n\n\n\n\n\n", 2, status(1, one) + QUESTION +
                    asked(5, ["83", "2", "4", "2", "3"]) +
                    "{F}020722.01 holds these values already.\n"
                    "Next: reboot into BIOS setup, change one setting only, the FSB,\n" + NEXT)
        self.assertEqual(b.learned(), ["020722.01"])
        # Answers not offered are asked again; the FSB's name is checked.
        self.expect("x\ny\nfsb 95\n123456789\n95\n5\n\n\n\n\n", 2, status(1, one) +
                    QUESTION + "Please answer y, end, or Enter alone.\n"
                    "Learn from this boot? (y/end/Enter): " + VALUES +
                    (PROMPTS[0] + " [83]: Please answer 1 to 8 characters, no blank.\n") * 2 +
                    PROMPTS[0] + " [83]: " +
                    PROMPTS[1] + " [2]: Please answer one of the values in brackets ().\n" +
                    PROMPTS[1] + " [2]: " + "".join(
                        p + " [%s]: " % v for p, v in zip(PROMPTS[2:], "423")) +
                    "Kept {F}020722.02: FSB 95 A 2 B 4 C 2 D 3\n"
                    "[020722] learned by k7cmos /l\n"
                    "83 x1xxxxxx 1xx1xxxx\n95 x0xxxxxx 0xx0xxxx\n" + FILLERS * 7 +
                    "Picking: [020722] learned by k7cmos /l\n"
                    "Add this section to fsball.txt? (y/n): Nothing written.\n"
                    "Next: reboot into BIOS setup, change one setting only, "
                    "RAS Precharge time to 4,\n" + NEXT)
        self.assertEqual(b.learned(), ["020722.01", "020722.02"])
        self.assertNotIn("020722", b.table("fsball.txt"))

    def test_a_bit_changed_with_another_setting_goes_to_neither(self):
        b = self.board
        b.step("y\n83\n2\n4\n2\n3\n")
        b.setup("FSB", "95")
        b.setup("A", "3")
        code, out = b.step("y\n95\n3\n\n\n\n")
        self.assertEqual(code, 2)
        self.assertIn("Kept {F}020722.02: FSB 95 A 3 B 4 C 2 D 3\n"
                      "More than one setting changed since the last dump: "
                      "change one at a time.\n"
                      "Next: reboot into BIOS setup, change one setting only, the FSB,\n",
                      out)
        # Setting A back tells the two apart: the FSB from dumps 1 and 3,
        # A from dumps 2 and 3. A byte outside the FSB moved with it too.
        b.setup("A", "2")
        cmos = bytearray(b.cmos())
        cmos[0x41] ^= 0x10
        b.put_cmos(bytes(cmos))
        code, out = b.step("y\n\n2\n\n\n\nn\n")
        self.assertEqual(out.split("Kept ")[1], "{F}020722.03: FSB 95 A 2 B 4 C 2 D 3\n"
                         "0x41 differs too: a section sets only 0x70-0x72\n"
                         "[020722] learned by k7cmos /l\n"
                         "83 x1xxxxxx 1xx1xxxx\n95 x0xxxxxx 0xx0xxxx\n" + FILLERS * 7 +
                         "Picking: [020722] learned by k7cmos /l\n"
                         "Add this section to fsball.txt? (y/n): Nothing written.\n"
                         "Next: reboot into BIOS setup, change one setting only, "
                         "RAS Precharge time to 4,\n" + NEXT)
        self.assertEqual(code, 2)
        code, out = b.step("\n")
        self.assertIn("  FSB: 83 95\n  A RAS Precharge time: 3 2 (bits not told apart yet)\n",
                      out)

    def test_a_full_disk_or_a_read_only_folder_keeps_nothing(self):
        if os.geteuid() != 0:
            self.skipTest("mounts need root")
        b = self.board
        os.mkdir(b.folder)
        for options, fill, reason in (("size=4k", True, "No space left on device"),
                                      ("ro", False, "Read-only file system")):
            script = ('mount -t tmpfs -o %s none "$0" && %s exec "$@"'
                      % (options, 'cat /dev/zero > "$0/pad" 2>/dev/null;' if fill else ""))
            code, out = b.step("y\n83\n2\n4\n2\n3\n", prefix=[
                "unshare", "--mount", "--propagation", "private", "sh", "-c", script,
                b.folder])
            self.assertEqual(out.split(asked(5))[1],
                             "Could not write {F}020722.01: %s\n" % reason)
            self.assertEqual(code, 3)
        self.assertEqual(b.learned(), [])

    def test_one_table_only_then_the_end(self):
        """The FSB alone, or the timings alone, then learning ended by hand:
        only that table gets a section, and the floppy asks no more."""
        for setting, value, table, other in (("FSB", "95", "fsball.txt", "memall.txt"),
                                             ("A", "4", "memall.txt", "fsball.txt")):
            with self.subTest(setting):
                self.board.close()
                self.board = b = Board(1)
                b.step("y\n83\n2\n4\n2\n3\n")
                b.setup(setting, value)
                answers = "y\n" + ("95\n\n" if setting == "FSB" else "\n4\n") + "\n\n\ny\n"
                code, out = b.step(answers)
                self.assertEqual(code, 2, out)
                self.assertIn("Added to %s.\n" % os.path.join(b.bin, table), out)
                self.assertNotIn("Add this section to %s" % other, out)
                self.assertIn("[020722] learned by k7cmos /l", b.table(table))
                self.assertNotIn("020722", b.table(other))
                code, out = b.step("end\n")
                self.assertIn("  %s: in %s\n" % ("FSB" if setting == "FSB" else
                                                  "A RAS Precharge time", table), out)
                self.assertTrue(out.endswith(
                    "Learning has ended for BIOS 020722: the boot floppy asks no more.\n"))
                self.assertEqual(code, 0)
                self.assertEqual(b.learned(), ["020722.01", "020722.02", "020722.END"])
                self.assertEqual(b.step("\n"), (0, self.title + "Learning has ended for "
                                                 "BIOS 020722 ({F}020722.END).\n"))

    def test_end_of_input_at_each_question_saves_nothing(self):
        b = self.board
        answers = ["y", "83", "2", "4", "2", "3"]
        for n in range(len(answers)):
            code, out = b.step("\n".join(answers[:n]) + ("\n" if n else ""))
            ending = "Not learning this boot.\n" if n == 0 else "Nothing saved.\n"
            self.assertTrue(out.endswith(ending), out)
            self.assertEqual(code, 1)
            self.assertEqual(b.learned(), [])

    def test_end_of_input_at_the_offer_adds_nothing(self):
        b = self.board
        b.step("y\n83\n2\n4\n2\n3\n")
        b.setup("FSB", "95")
        table = b.table("fsball.txt")
        code, out = b.step("y\n95\n\n\n\n\n")
        self.assertIn("Add this section to fsball.txt? (y/n): Nothing written.\n"
                      "Next: reboot into BIOS setup, change one setting only, "
                      "RAS Precharge time to 4,\n", out)
        self.assertEqual(code, 2)
        self.assertEqual(b.table("fsball.txt"), table)
        self.assertEqual(b.learned(), ["020722.01", "020722.02"])

    def test_ending_learning_stops_the_questions(self):
        b = self.board
        self.expect("end\n", 0, status(0, START) + QUESTION +
                    "Learning has ended for BIOS 020722: the boot floppy asks no more.\n")
        self.assertEqual(b.learned(), ["020722.END"])
        self.assertEqual(os.path.getsize(b.folder + "020722.END"), 0)
        self.expect("y\n", 0, "Learning has ended for BIOS 020722 ({F}020722.END).\n")

    def shipped(self, name):
        with open(os.path.join(SOURCE, "tables", name), "rb") as f:
            return f.read().decode("latin-1")

    def first_line(self, name):
        """The number of the line that a section added to the shipped
        table starts on."""
        return self.shipped(name).count("\n") + 1

    def start_with_two_fsb_values(self):
        b = self.board
        b.step("y\n83\n2\n4\n2\n3\n")
        b.setup("FSB", "95")
        code, out = b.step("y\n95\n\n\n\n\ny\n")
        self.assertIn("Added to %s.\n" % os.path.join(b.bin, "fsball.txt"), out)
        self.assertEqual(b.table("fsball.txt"), self.shipped("fsball.txt") +
                         fsb_section("83", "95"))

    def test_a_section_from_more_fsb_values_replaces_the_old_after_y(self):
        b = self.board
        self.start_with_two_fsb_values()
        first = self.first_line("fsball.txt")
        lines = "lines %d-%d of " % (first, first + 9)
        held = status(3, ["FSB: in fsball.txt"] + timings("2", "4", "2", "3")) + QUESTION
        # The old section's presets (its fillers set nothing), then the new.
        offer = ("The section for 020722 in fsball.txt, from line %d:\n" % first +
                 LEARNED + "\n" + PRESETS["83"] + "\n" + PRESETS["95"] + "\n"
                 "The section learned:\n" + fsb_section("83", "95", "110").replace(
                     "\r\n", "\n") + "Picking: " + LEARNED + "\n"
                 "Replace " + lines + "fsball.txt? (y/n): ")
        ras = next_step("RAS Precharge time to 4")
        two = b.table("fsball.txt")
        b.setup("FSB", "110")
        # n: the table byte for byte; the dump is kept.
        self.expect("y\n110\n\n\n\n\nn\n", 2, held.replace(": 3\n", ": 2\n") +
                    asked(5, ["95", "2", "4", "2", "3"]) +
                    "Kept {F}020722.03: FSB 110 A 2 B 4 C 2 D 3\n" + offer +
                    "Nothing written.\n" + ras)
        self.assertEqual(b.table("fsball.txt"), two)
        # Offered again at the next step; y puts it in the old one's place.
        same = held + asked(5, ["110", "2", "4", "2", "3"]) + (
            "{F}020722.03 holds these values already.\n")
        self.expect("y\n\n\n\n\n\ny\n", 2, same + offer + "Replaced " + lines +
                    os.path.join(b.bin, "fsball.txt") + ".\n" + ras)
        self.assertEqual(b.table("fsball.txt"), two.replace(
            fsb_section("83", "95"), fsb_section("83", "95", "110")))
        self.assertEqual(b.table("fsball.txt"), self.shipped("fsball.txt") +
                         fsb_section("83", "95", "110"))
        # The dumps teach nothing new: nothing offered.
        self.expect("y\n\n\n\n\n\n", 2, same + ras)
        b.setup("A", "4")
        code, out = b.step("y\n\n4\n\n\n\nn\n")
        self.assertEqual(out.split("Kept ")[1].split("[020722]")[0],
                         "{F}020722.04: FSB 110 A 4 B 4 C 2 D 3\n"
                         "Left out, their bits not yet told apart: B C D\n")
        self.assertNotIn("fsball.txt", out.split("Kept ")[1])

    def test_a_fuller_template_replaces_the_old_after_y(self):
        b = self.board
        self.start_with_two_fsb_values()
        b.setup("A", "4")
        code, out = b.step("y\n\n4\n\n\n\ny\n")
        # Both tables serve; the step still names the timing to learn next.
        self.assertTrue(out.endswith(
            "Add this section to memall.txt? (y/n): Added to %s.\n"
            % os.path.join(b.bin, "memall.txt") + next_step("RAS Active time to 5") +
            "Both tables have a section for BIOS 020722 now: try K7TUNE /i and /m.\n"), out)
        self.assertEqual(code, 0)
        memory = self.shipped("memall.txt") + section("xxxxxxxxxAAxxxxx")
        self.assertEqual(b.table("memall.txt"), memory)
        # Learning goes on while a timing is left out.
        b.setup("B", "5")
        self.expect("y\n\n\n5\n\n\n", 0, status(3, ["FSB: in fsball.txt"] + timings(
            "4", "4", "2", "3", held="A")) + QUESTION + asked(5, ["95", "4", "4", "2", "3"]) +
            "Kept {F}020722.04: FSB 95 A 4 B 5 C 2 D 3\n" + next_step("RAS Active time to 7") +
            "Both tables have a section for BIOS 020722 now: try K7TUNE /i and /m.\n")
        b.setup("B", "7")
        first = self.first_line("memall.txt")
        lines = "lines %d-%d of " % (first, first + 1)
        offer = ("Left out, their bits not yet told apart: C D\n"
                 "The section for 020722 in memall.txt, from line %d:\n" % first +
                 LEARNED + "\nxxxxxxxxxAAxxxxx\nThe section learned:\n" +
                 LEARNED + "\nxxxxxxxxxAAxBBxx\nPicking: " + LEARNED + "\n"
                 "line 22: C is missing\nline 22: D is missing\n"
                 "Replace " + lines + "memall.txt? (y/n): ")
        end = (next_step("CAS Latency to 2.5") +
               "Both tables have a section for BIOS 020722 now: try K7TUNE /i and /m.\n")
        held = status(5, ["FSB: in fsball.txt", "A RAS Precharge time: in memall.txt",
                          "B RAS Active time: 4 5 7"] + timings(
                              "4", "4", "2", "3", held="AB")[2:]) + QUESTION
        self.expect("y\n\n\n7\n\n\nn\n", 0, held.replace(
            "4 5 7", "4 5 (bits not told apart yet)").replace(": 5\n", ": 4\n", 1) +
            asked(5, ["95", "4", "5", "2", "3"]) +
            "Kept {F}020722.05: FSB 95 A 4 B 7 C 2 D 3\n" + offer + "Nothing written.\n" + end)
        self.assertEqual(b.table("memall.txt"), memory)
        self.expect("y\n\n\n\n\n\ny\n", 0, held + asked(5, ["95", "4", "7", "2", "3"]) +
                    "{F}020722.05 holds these values already.\n" + offer + "Replaced " +
                    lines + os.path.join(b.bin, "memall.txt") + ".\n" + end)
        self.assertEqual(b.table("memall.txt"), memory.replace(
            section("xxxxxxxxxAAxxxxx"), section("xxxxxxxxxAAxBBxx")))

    def test_two_sections_for_the_bios_are_refused_naming_both(self):
        b = self.board
        self.start_with_two_fsb_values()
        first = self.first_line("fsball.txt")
        second = "[020722] typed in by hand"
        with open(os.path.join(b.bin, "fsball.txt"), "ab") as f:
            f.write((second + "\r\n" + PRESETS["83"] + "\r\n").encode())
        table = b.table("fsball.txt")
        b.setup("FSB", "110")
        code, out = b.step("y\n110\n\n\n\n\ny\n")
        self.assertEqual(out.split("Kept ")[1],
                         "{F}020722.03: FSB 110 A 2 B 4 C 2 D 3\n"
                         "The section for 020722 in fsball.txt, from line %d:\n" % first +
                         LEARNED + "\n" + PRESETS["83"] + "\n" + PRESETS["95"] + "\n"
                         "fsball.txt line %d holds 020722 too: %s\n" % (first + 10, second) +
                         "Nothing written: k7tune reads only the first section for a BIOS.\n" +
                         next_step("RAS Precharge time to 4"))
        self.assertEqual(code, 2)
        self.assertEqual(b.table("fsball.txt"), table)

    def test_sections_not_learned_here_leave_nothing_to_learn(self):
        """Both tables with a section for the BIOS and no dump kept for it
        (shipped, or made by hand): the step ends at once. Once a dump is
        kept, learning goes on until the owner ends it."""
        b = self.board
        for name, line in (("fsball.txt", PRESETS["83"]), ("memall.txt", "xxAAxxxxxxxxxxxx")):
            with open(os.path.join(b.bin, name), "ab") as f:
                f.write(("[020722] by hand\r\n%s\r\n" % line).encode())
        self.expect("y\n", 0, "Both tables have a section for BIOS 020722: nothing to learn.\n")
        self.assertEqual(b.learned(), [])
        os.mkdir(b.folder)
        with open(b.folder + "020722.01", "wb") as f:
            f.write(b"Setup: FSB 83 A 2 B 4 C 2 D 3\r\n")
        code, out, _ = b.run("k7cmos", ["/s", b.folder + "dump"], "")
        self.assertEqual(code, 0, out)
        with open(b.folder + "020722.01", "ab") as f, open(b.folder + "dump", "rb") as d:
            f.write(d.read())
        os.remove(b.folder + "dump")
        self.expect("\n", 1, status(1, ["FSB: in fsball.txt"] + timings(
            "2", "4", "2", "3", held="A")) + QUESTION + "Not learning this boot.\n")


def play(board, rng, fsb_values, timing_values, take_each=False):
    """An owner who follows the steps: each FSB value in turn, then each
    timing value, one setting changed per boot, answering what setup
    shows; n to every offer until the last dump, then y (take_each: y to
    every offer, so that each fuller section replaces the one before).
    Returns the outputs."""
    outs = []
    plan = [("FSB", v) for v in fsb_values] + timing_values
    shown = learn_board.values_of(board.cmos(), board.layout)
    for k, (name, value) in enumerate(plan):
        if k > 0:
            board.setup(name, value)
        shown[name] = value
        last = k == len(plan) - 1
        answers = ["y", shown["FSB"]] + [shown[c] for c in "ABCD"]
        # What the offers ask: at most two questions; n until the end.
        answers += ["y" if last or take_each else "n"] * 2
        code, out = board.step("\n".join(answers) + "\n")
        outs.append((code, out))
    return outs


class RandomLayouts(unittest.TestCase):
    def test_learned_tables_write_what_setup_writes(self):
        rng = random.Random(28)
        self.replaced = 0
        for seed in range(100, 112):
            with self.subTest(seed=seed):
                self.learn_and_use(rng, seed, take_each=seed % 2 == 1)
        # The owners who took each section replaced some of them.
        self.assertGreater(self.replaced, 3)

    def learn_and_use(self, rng, seed, take_each):
        b = Board(seed)
        try:
            names = b.layout["fsb"]["names"]
            start = learn_board.values_of(b.cmos(), b.layout)
            fsb = [start["FSB"]] + rng.sample([n for n in names if n != start["FSB"]],
                                              rng.randint(1, len(names) - 1))
            timings, learned = [], {}
            for letter in rng.sample("ABCD", rng.randint(1, 4)):
                choices = [a for a, _ in learn_board.TIMINGS[letter][1]]
                order = [start[letter]] + rng.sample(
                    [c for c in choices if c != start[letter]], len(choices) - 1)
                # Enough values to tell the two bits apart, and a random
                # number more; then back to the first, which is no new dump.
                codes = dict(learn_board.TIMINGS[letter][1])
                take = 1
                while not told_apart([codes[v] for v in order[:take]]):
                    take += 1
                take = rng.randint(take, len(order))
                timings += [(letter, v) for v in order[1:take]]
                timings.append((letter, start[letter]))
                learned[letter] = order[:take]
            outs = play(b, rng, fsb, timings, take_each)
            both = False
            for code, out in outs[:-1]:
                # Learning goes on once both tables serve, until the end.
                both |= "Both tables have a section" in out
                self.assertEqual(code, 0 if both else 2, out)
            for _, out in outs:
                check_screens(self, out.replace("{F}", "A:\\LEARN\\"))
            for table in ("fsball.txt", "memall.txt"):
                if not take_each:
                    self.assertIn("Added to %s.\n" % os.path.join(b.bin, table),
                                  outs[-1][1])
                self.assertEqual(b.table(table).count("[020722]"), 1)
            self.replaced += sum(out.count("Replaced lines") for _, out in outs)
            self.assertEqual(outs[-1][0], 0, outs[-1][1])
            self.assertTrue(outs[-1][1].endswith(
                "Both tables have a section for BIOS 020722 now: try K7TUNE /i and /m.\n"))
            self.check_presets(b, rng, fsb)
            self.check_timings(b, rng, learned)
        finally:
            b.close()

    def check_presets(self, b, rng, fsb):
        """Preset k, chosen on a board at any learned value, writes what
        setup writes for the k-th value."""
        for k, value in enumerate(fsb):
            b.setup("FSB", rng.choice(fsb))
            expected = bytearray(b.cmos())
            learn_board.put_value(expected, b.layout, "FSB", value)
            learn_board.put_checksums(expected)
            code, out, _ = b.run("k7tune", ["/i"], "%d\n\n" % (k + 1))
            self.assertIn("Seting FSB to %s\n" % value, out)
            self.assertEqual(code, 0)
            self.assertEqual(b.cmos(), bytes(expected), value)

    def check_timings(self, b, rng, learned):
        """K7TUNE /m with each learned letter at a learned value and the
        others at any value writes what setup writes for the learned
        letters, and leaves every other field as it was."""
        for _ in range(6):
            for letter, values in learned.items():
                b.setup(letter, rng.choice(values))
            expected = bytearray(b.cmos())
            answers = []
            for letter in "ABCD":
                choices = [a for a, _ in learn_board.TIMINGS[letter][1]]
                value = rng.choice(learned.get(letter, choices))
                answers.append(value)
                if letter in learned:
                    learn_board.put_value(expected, b.layout, letter, value)
            learn_board.put_checksums(expected)
            code, out, _ = b.run("k7tune", ["/m"], "\n".join(answers) + "\n\n")
            self.assertEqual(code, 0, out)
            self.assertEqual(b.cmos(), bytes(expected), answers)


def check_screens(test, out):
    """What the step shows between two answers fits an 80 x 25 screen:
    with the answer's line below it, 24 lines of at most 79 columns (80
    would move the cursor to the next line)."""
    for screen in re.split(r"(?<=: )(?<!Picking: )(?=[^\n])", out):
        lines = screen.split("\n")
        test.assertLessEqual(len(lines), 24, screen)
        test.assertLessEqual(max(map(len, lines)), 79, screen)


def told_apart(codes):
    differ = 0
    for c in codes:
        differ |= c ^ codes[0]
    return differ == 3 and any(c in (1, 2) for c in codes)


if __name__ == "__main__":
    unittest.main()
