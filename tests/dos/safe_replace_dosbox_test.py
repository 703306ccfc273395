"""The replace of a saved file on DOS, K7CMOS /s and K7TUNE /b, in DOSBox:
the INT 21h calls it makes (CALLLOG), and a break inside each of them in
turn (BREAKAT).

The target is first opened for reading and asked whether it is a device
(IOCTL 4400h), before anything is made. The new file is committed (68h) before it is closed, and DOS's buffers are
flushed (0Dh) after the delete and the rename, all before the line that
reports it. Between the delete of the old file and the rename of the new
one a break waits: each run broken in any call ends with 255 and leaves the
old file or the whole new one, and no temporary file."""
import os
import shutil
import tempfile
import unittest

import dosbox
from cmos_model import dos_lines, parse_dump, title

BUILD = os.environ["K7TUNE_DOS_BUILD"]
HELPERS = os.environ["K7TUNE_DOS_HELPERS"]
TITLE = title(os.environ["K7TUNE_VERSION"])
OLD = b"old file\r\n"

# Each mode: the program, its command line, the file it replaces. The old
# file is replaced after a yes.
MODES = {
    "S": ("K7CMOS.COM", r"/s SAVE.TXT < C:\Y.TXT", "SAVE.TXT"),
    "B": ("K7TUNE.COM", "/b", "BIOS.BIN"),
}

# The target held against each of the two tables (DOS names have no case,
# so each is looked at once): both true names, then whether it exists.
TABLE_CHECKS = [(0x60, None), (0x60, None), (0x43, None)] * 2

root = None
calls = {}    # the whole run's INT 21h calls, (AH, BL) each
levels = {}   # errorlevels of the whole run
outputs = {}  # its standard output


def folder(*parts):
    return os.path.join(root, *parts)


def run_lines(mode, case, n):
    """One run of the mode in its own folder, with the break in call n (0:
    none): then its errorlevel and BREAKAT's count."""
    program, args, _ = MODES[mode]
    return [r"cd \%s" % case, r"C:\HELPERS\BREAKAT.COM %d" % n,
            r"C:\BIN\%s %s > OUT.TXT" % (program, args),
            r"call C:\EL.BAT C:\%s" % case, r"C:\HELPERS\BREAKAT.COM ?",
            r"call C:\EL.BAT C:\%s" % case, "cd \\"]


def make_case(mode, case):
    os.mkdir(folder(case))
    with open(folder(case, MODES[mode][2]), "wb") as f:
        f.write(OLD)


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7rep")
    shutil.copytree(HELPERS, folder("HELPERS"))
    os.mkdir(folder("BIN"))
    with open(folder("Y.TXT"), "wb") as f:
        f.write(b"y\r\n")
    for file in ("K7CMOS.COM", "K7TUNE.COM", "FSBALL.TXT", "MEMALL.TXT"):
        shutil.copy(os.path.join(BUILD, file), folder("BIN"))
    lines = []
    for mode, (program, args, _) in MODES.items():
        make_case(mode, "L" + mode)
        lines += [r"cd \L" + mode, r"C:\HELPERS\CALLLOG.COM",
                  r"C:\BIN\%s %s > OUT.TXT" % (program, args),
                  r"call C:\EL.BAT C:\L" + mode,
                  r"C:\HELPERS\CALLLOG.COM ? > CALLS.BIN", "cd \\"]
        make_case(mode, "W" + mode)
        lines += run_lines(mode, "W" + mode, 0)
    dosbox.run_session(root, lines)
    for mode in MODES:
        with open(folder("L" + mode, "CALLS.BIN"), "rb") as f:
            record = f.read()
        calls[mode] = [(record[i], record[i + 1])
                       for i in range(0, len(record), 2)]
        levels[mode] = dosbox.errorlevels(folder("L" + mode))
        with open(folder("L" + mode, "OUT.TXT"), "rb") as f:
            outputs[mode] = f.read()
    # The first call sets the program's own break handler: a break inside
    # it meets the shell's, which DOSBox's shell does not come back from.
    lines = []
    for mode in MODES:
        counted = dosbox.errorlevels(folder("W" + mode))
        for n in range(2, counted[1] + 1):
            make_case(mode, "%s%02d" % (mode, n))
            lines += run_lines(mode, "%s%02d" % (mode, n), n)
    dosbox.run_session(root, lines)


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)


def read(*parts):
    with open(folder(*parts), "rb") as f:
        return f.read()


class SafeReplaceInDosbox(unittest.TestCase):
    def replace_calls(self, mode):
        """The calls from the first open (the look at the target) on, by
        function number, and the handle of each IOCTL, read, write, commit
        and close."""
        record = calls[mode]
        first = [ah for ah, _ in record].index(0x3D)
        return [(ah, bl if ah in (0x3E, 0x3F, 0x40, 0x44, 0x68) else None)
                for ah, bl in record[first:]]

    def test_save_is_committed_and_flushed_before_it_is_reported(self):
        self.assertEqual(levels["S"], [0])
        self.assertEqual(outputs["S"], TITLE +
                         b"SAVE.TXT is not a CMOS dump. Replace it? (y/n): " +
                         dos_lines("Saved 128 bytes of CMOS to SAVE.TXT."))
        replace = self.replace_calls("S")
        at = 5 + len(TABLE_CHECKS)  # the open for the question
        old, asked = replace[1][1], replace[at + 1][1]
        new, back = replace[at + 9][1], replace[at + 18][1]
        for handle in (old, asked, new, back):
            self.assertGreater(handle, 4)
        # The old file looked at, its entry found, and held against the
        # tables; read for the question, which is written with the output
        # so far, and the answer read; room, create, write, commit, close;
        # the entry found again, delete, rename, flush; the read-back; then
        # the line that reports it, and the end.
        self.assertEqual(replace, [
            (0x3D, None), (0x44, old), (0x3E, old), (0x1A, None),
            (0x4E, None)] + TABLE_CHECKS + [
            (0x3D, None), (0x44, asked), (0x3F, asked), (0x3F, asked),
            (0x3E, asked), (0x40, 1), (0x3F, 0),
            (0x36, None), (0x5A, None), (0x40, new), (0x68, new), (0x3E, new),
            (0x1A, None), (0x4E, None), (0x41, None), (0x56, None),
            (0x0D, None),
            (0x3D, None), (0x44, back), (0x3F, back), (0x3F, back),
            (0x3E, back), (0x40, 1), (0x4C, None)])

    def test_image_is_committed_and_flushed_before_the_run_ends(self):
        self.assertEqual(levels["B"], [0])
        replace = self.replace_calls("B")
        old, new = replace[1][1], replace[5 + len(TABLE_CHECKS) + 3][1]
        self.assertGreater(old, 4)
        self.assertGreater(new, 4)
        self.assertEqual(replace, [
            (0x3D, None), (0x44, old), (0x3E, old), (0x1A, None),
            (0x4E, None)] + TABLE_CHECKS + [
            (0x40, 1), (0x36, None), (0x5A, None), (0x40, new), (0x40, new),
            (0x68, new), (0x3E, new), (0x1A, None), (0x4E, None), (0x41, None),
            (0x56, None), (0x0D, None), (0x4C, None)])

    def sweep(self, mode, whole_file):
        file = MODES[mode][2]
        whole_out = read("W" + mode, "OUT.TXT")
        counted = dosbox.errorlevels(folder("W" + mode))
        self.assertEqual(counted[0], 0)
        self.assertTrue(whole_file(read("W" + mode, file)))
        states = []
        empty = []  # the calls whose break left no text
        for n in range(2, counted[1] + 1):
            case = "%s%02d" % (mode, n)
            exit_code, seen = dosbox.errorlevels(folder(case))
            self.assertEqual(exit_code, 255, n)
            self.assertGreaterEqual(seen, n, "the break was not raised")
            self.assertEqual(sorted(os.listdir(folder(case))),
                             sorted([file, "OUT.TXT", "EL.TXT"]), n)
            # Output held when the break came is written; a write the
            # break cut is not made twice.
            out = read(case, "OUT.TXT")
            self.assertEqual(out, whole_out[:len(out)], n)
            if not out:
                empty.append(n)
            now = read(case, file)
            self.assertTrue(now == OLD or whole_file(now),
                            "break in call %d: %r" % (n, now[:40]))
            states.append("old" if now == OLD else "new")
        # So a run shows nothing only when broken in its first calls, before
        # the program held any text, or in the write that was to put out
        # the first of it (CALLLOG's record counts from the same first call).
        first_write = calls[mode].index((0x40, 1)) + 1
        first_text = next((n for n in range(2, counted[1] + 1)
                           if n not in empty), None)
        self.assertIsNotNone(first_text, "no run showed any text")
        self.assertLess(first_text, first_write)
        self.assertEqual(empty, list(range(2, first_text)) + [first_write])
        # Old until the replace, new from it on.
        self.assertIn("old", states)
        self.assertIn("new", states)
        first_new = states.index("new")
        self.assertEqual(states, ["old"] * first_new +
                         ["new"] * (len(states) - first_new))

    def test_break_in_every_call_of_a_save(self):
        def whole_dump(data):
            # The table's layout is checked to its very end.
            return (data.startswith(b"Bios version: 920101\r\n") and
                    parse_dump(data[22:]) is not None)
        self.sweep("S", whole_dump)

    def test_break_in_every_call_of_an_image(self):
        image = read("WB", "BIOS.BIN")
        self.assertEqual(len(image), 65536)
        self.assertEqual(image[0xFFF5:0xFFFD], dosbox.BIOS_DATE)
        self.sweep("B", lambda data: data == image)


if __name__ == "__main__":
    unittest.main()
