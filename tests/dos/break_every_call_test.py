"""A break inside every INT 21h call of a change, in turn (BREAKAT), for /i
and /m in DOSBox. DOS raises a break only from inside an INT 21h call, so
this is every point where one can reach the program: each such run must end
with 255 and leave CMOS as it was or wholly changed, never part of a change.

A first session counts the calls of a whole run; a second raises the break
in each of them, with CMOS set back to the same start before every run."""
import os
import shutil
import tempfile
import unittest

import dosbox
from cmos_model import (CONFIRM, FSB_PROMPT, MEM_PROMPTS, banner, dos_lines,
                        parse_dump, picking, presets)

BUILD = os.environ["K7TUNE_DOS_BUILD"]
HELPERS = os.environ["K7TUNE_DOS_HELPERS"]
BANNER = banner(os.environ["K7TUNE_VERSION"], dosbox.BIOS_VERSION)
PICKING_FSB = picking(dosbox.FSB_SECTION)
PICKING_MEM = picking(dosbox.MEM_SECTION)

START = dosbox.SESSION_START
RESTORE = r"C:\HELPERS\CMOSSET.COM " + " ".join(
    "%02X %02X" % pair for pair in sorted(START.items()))

# Each change: its folder, mode, answers, the output of the whole run and
# CMOS once the change is made.
CHANGES = {
    # 110MHz: 0xx00010 on 00 gives 02, and the checksum rises by 2.
    "FSB": ("/i", b"3\r\n\r\n",
            BANNER + PICKING_FSB + presets(1) + FSB_PROMPT +
            dos_lines("Seting FSB to 110MHz") + CONFIRM,
            {**START, 0x30: 0x02, 0x3F: 0x02}),
    # xxAAxBBxCCxxxxDD on 003C with 3, 5, 2, 1 gives 047D; the checksum
    # 0000 - 00 - 3C + 04 + 7D = 0045. No value has bit 7 set, which
    # DOSBox's CMOS would drop and /m's read-back then report.
    "MEM": ("/m", b"3\r\n5\r\n2\r\n1\r\n\r\n",
            BANNER + PICKING_MEM + b"".join(MEM_PROMPTS) + CONFIRM,
            {**START, 0x17: 0x04, 0x18: 0x7D, 0x3F: 0x45}),
}

root = None
whole_levels = {}  # errorlevels of each whole run: its exit code, its calls
calls = {}  # INT 21h calls of each whole run


def run_lines(name, n, out):
    """One run of a change with the break in call n (0: none), then the
    count of its calls and the CMOS it left."""
    mode = CHANGES[name][0]
    p = "C:\\%s\\K7TUNE.COM" % name
    el = "call C:\\EL.BAT C:\\" + name
    return ["cd \\" + name, RESTORE, r"C:\HELPERS\BREAKAT.COM %d" % n,
            "%s %s < ANS.TXT > %s.TXT" % (p, mode, out), el,
            r"C:\HELPERS\BREAKAT.COM ?", el, "%s /d > D%s.TXT" % (p, out),
            "cd \\"]


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7brk")
    shutil.copytree(HELPERS, os.path.join(root, "HELPERS"))
    for name, (_, answers, _, _) in CHANGES.items():
        folder = os.path.join(root, name)
        os.mkdir(folder)
        for file in ("K7TUNE.COM", "FSBALL.TXT", "MEMALL.TXT"):
            shutil.copy(os.path.join(BUILD, file), folder)
        with open(os.path.join(folder, "ANS.TXT"), "wb") as f:
            f.write(answers)
    dosbox.run_session(root, [line for name in CHANGES
                              for line in run_lines(name, 0, "WHOLE")])
    for name in CHANGES:
        whole_levels[name] = dosbox.errorlevels(os.path.join(root, name))
        calls[name] = whole_levels[name][1] if len(whole_levels[name]) == 2 else 0
        os.remove(os.path.join(root, name, "EL.TXT"))
    # The first call sets the program's own break handler: a break inside
    # it meets the shell's, which DOSBox's shell does not come back from.
    dosbox.run_session(root, [line for name in CHANGES
                              for n in range(2, calls[name] + 1)
                              for line in run_lines(name, n, "OUT%d" % n)])


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)


class BreakInEveryCallTest(unittest.TestCase):
    def read(self, name, file):
        with open(os.path.join(root, name, file), "rb") as f:
            return f.read()

    def cmos(self, name, out):
        """CMOS as /d showed it after the run, but for the running clock."""
        cmos = parse_dump(self.read(name, "D%s.TXT" % out))
        self.assertIsNotNone(cmos, "a /d output without the table's layout")
        return {i: cmos[i] for i in range(128) if not dosbox.clock_register(i)}

    def sweep(self, name):
        _, _, whole, changed = CHANGES[name]
        self.assertEqual(whole_levels[name], [0, calls[name]])
        self.assertEqual(self.read(name, "WHOLE.TXT"), whole)
        new = self.cmos(name, "WHOLE")
        self.assertEqual({i: new[i] for i in START}, changed)
        # Both halves of the dump show DOSBox's 64 registers.
        old = {**new, **{i | half: v for i, v in START.items()
                         for half in (0, dosbox.CMOS_REGISTERS)}}
        levels = dosbox.errorlevels(os.path.join(root, name))
        self.assertEqual(len(levels), 2 * (calls[name] - 1))
        states = []
        empty = []  # the calls whose break left no text
        for n in range(2, calls[name] + 1):
            out = "OUT%d" % n
            exit_code, counted = levels[2 * (n - 2):2 * (n - 1)]
            self.assertEqual(exit_code, 255, n)
            self.assertGreaterEqual(counted, n, "the break was not raised")
            # Output held when the break came is written; a write the
            # break cut is not made twice.
            text = self.read(name, out + ".TXT")
            self.assertEqual(text, whole[:len(text)], n)
            if not text:
                empty.append(n)
            cmos = self.cmos(name, out)
            self.assertTrue(cmos in (old, new), "break in call %d: %s" % (
                n, " ".join("%02X=%02X" % (i, v) for i, v in sorted(cmos.items())
                            if v != old[i])))
            states.append("new" if cmos == new else "old")
        # So a run shows nothing only when broken before the program held
        # any text (its first calls), or in the write that was to put out
        # the first of it: once some run has shown text, exactly one more
        # shows none.
        first_text = next((n for n in range(2, calls[name] + 1)
                           if n not in empty), None)
        self.assertIsNotNone(first_text, "no run showed any text")
        self.assertEqual(len([n for n in empty if n > first_text]), 1, empty)
        # Old up to the answer, new from the first call after the change:
        # both are seen, and no break before the change leaves it made.
        self.assertIn("new", states)
        first_new = states.index("new")
        self.assertGreater(first_new, 0)
        self.assertEqual(states, ["old"] * first_new +
                         ["new"] * (len(states) - first_new))

    def test_fsb_change(self):
        self.sweep("FSB")

    def test_memory_change(self):
        self.sweep("MEM")


if __name__ == "__main__":
    unittest.main()
