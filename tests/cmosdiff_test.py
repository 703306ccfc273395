#!/usr/bin/env python3
"""tools/cmosdiff on two k7tune /d dumps (CR LF, as k7tune writes them)."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "tools", "cmosdiff")
BEFORE = os.path.join(HERE, "data", "dump-before.txt")
AFTER = os.path.join(HERE, "data", "dump-after.txt")


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True,
                          text=True)


class CmosDiff(unittest.TestCase):
    def test_changed_bits_and_patterns(self):
        r = run(BEFORE, AFTER)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout,
            "index  old -> new  bits 7..0            pattern\n"
            "0x3F   2D -> CF   00101101 -> 11001111  110xxx1x\n"
            "0x57   4A -> 6A   01001010 -> 01101010  xx1xxxxx"
            "  template positions 3\n"
            "0x58   31 -> B3   00110001 -> 10110011  1xxxxx1x"
            "  template positions 9 15\n"
            "0x70   06 -> 07   00000110 -> 00000111  xxxxxxx1\n")

    def test_clock_registers_only_on_request(self):
        r = run("--all", BEFORE, AFTER)
        self.assertEqual(r.stdout,
            "index  old -> new  bits 7..0            pattern\n"
            "0x00   00 -> 59   00000000 -> 01011001  x1x11xx1\n"
            "0x0C   00 -> 40   00000000 -> 01000000  x1xxxxxx\n"
            + run(BEFORE, AFTER).stdout.split("\n", 1)[1])

    def test_same_dump(self):
        self.assertEqual(run(BEFORE, BEFORE).stdout, "no byte changed\n")

    def test_incomplete_dump_is_refused(self):
        with open(BEFORE, "rb") as f:
            text = f.read()
        with tempfile.NamedTemporaryFile(suffix=".txt") as cut:
            cut.write(text[:-60])
            cut.flush()
            r = run(BEFORE, cut.name)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr,
                         f"cmosdiff: {cut.name}: not a complete k7tune /d dump\n")
        self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    unittest.main()
