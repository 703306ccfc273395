#!/usr/bin/env python3
"""The learning board of tools/learn_board.py, which the guided learning
tests and ./demo rely on: over random layouts, setting a value as setup
does changes that setting's bits and the two checksums and nothing else,
setup then shows that value and every other as before, the fields never
share a bit, and the board's folder holds only the board.

Usage: learn_board_test.py SOURCE-DIR
"""
import os
import random
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(sys.argv.pop(1), "tools"))
import learn_board  # noqa: E402


def checksums_right(cmos):
    standard, setup = sum(cmos[0x10:0x2E]), sum(cmos[0x40:0x80])
    return (cmos[0x2E] << 8 | cmos[0x2F]) == standard & 0xFFFF and \
        (cmos[0x3E] << 8 | cmos[0x3F]) == setup & 0xFFFF


class LearnBoard(unittest.TestCase):
    def test_each_value_lands_alone(self):
        rng = random.Random(7)
        for seed in range(40):
            with tempfile.TemporaryDirectory() as folder:
                learn_board.make(folder, seed)
                self.assertEqual(sorted(os.listdir(folder)), ["board", "layout.json"])
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "board"))),
                                 ["cmos.bin", "firmware.bin"])
                cmos, layout = learn_board.load(folder)
                self.assertTrue(checksums_right(cmos))
                fields = [set(layout["fsb"]["bits"])] + [
                    {layout["timings"][c], layout["timings"][c] + 1} for c in "ABCD"]
                self.assertEqual(sum(map(len, fields[1:])),
                                 len(set().union(*fields[1:])), seed)
                offered = {"FSB": layout["fsb"]["names"]}
                offered.update({c: [a for a, _ in learn_board.TIMINGS[c][1]]
                                for c in "ABCD"})
                for _ in range(30):
                    name = rng.choice(list(offered))
                    value = rng.choice(offered[name])
                    before, _ = learn_board.load(folder)
                    shown = learn_board.values_of(before, layout)
                    self.assertIsNone(learn_board.set_value(folder, name, value))
                    after, _ = learn_board.load(folder)
                    shown[name] = value
                    self.assertEqual(learn_board.values_of(after, layout), shown)
                    self.assertTrue(checksums_right(after))
                    setting = {0x57, 0x58} if name != "FSB" else {0x70, 0x71, 0x72}
                    self.assertEqual({i for i in range(128) if before[i] != after[i]}
                                     - setting - {0x2E, 0x2F, 0x3E, 0x3F}, set())
                self.assertEqual(learn_board.set_value(folder, "A", "5"),
                                 "setup offers A 2 3 4")


if __name__ == "__main__":
    unittest.main()
