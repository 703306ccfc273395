"""K7CMOS /t in DOSBox, in one session: the shipped tables, then K7TUNE /i
and /m, then /t again, whose bytes now must be the ones the first /t
predicted; and two traps, a table with LF line ends and a template with a
one-letter field, each in a folder of its own.

DOSBox's CMOS keeps 7 bits a byte: the answers given to /m set no bit 7."""
import os
import re
import shutil
import tempfile
import unittest

import dosbox
from cmos_model import dos_lines, title

BUILD = os.environ["K7TUNE_DOS_BUILD"]
TITLE = title(os.environ["K7TUNE_VERSION"]) + dos_lines(
    "Bios version: " + dosbox.BIOS_VERSION)
FSB_HEADER = "Picking: " + dosbox.FSB_SECTION
MEM_HEADER = "Picking: " + dosbox.MEM_SECTION
NAMES = ["100MHz", "105MHz", "110MHz", "115MHz", "120MHz", "124MHz",
         "133MHz", "140MHz", "bit7  "]


def presets(now, marked):
    """The shipped DOSBox section on 70h = now, 71h = 3C, 72h = 20."""
    lines = []
    for n, name in enumerate(NAMES):
        new = 0x80 | now if n == 8 else n
        lines.append("%d. %s   70:%02X->%02X 71:3C->3C 72:20->20%s"
                     % (n + 1, name, now, new, " <-" if n == marked else ""))
    return lines


def fields(template, now, rows):
    return ["memall.txt", MEM_HEADER if template == "xxAAxBBxCCxxxxDD"
            else "Picking: [920101] t", "Template: " + template,
            "57 58 now: " + now] + rows


BEFORE = TITLE + dos_lines(
    "fsball.txt", FSB_HEADER, *presets(0x00, 0), *fields(
        "xxAAxBBxCCxxxxDD", "003C",
        ["A ..AA............ 2:103C 3:003C 4:203C",
         "B .....BB......... 4:063C 5:043C 6:003C 7:023C",
         "C ........CC...... 0:003C 2:007C 2.5:00BC 3:00FC",
         "D ..............DD 0:003C 1:003D 2:003E 3:003F"]))
# After preset 3 and the answers 4, 5, 2, 3: A gives 20, B 04, C 40, D 03.
AFTER_FIELDS = ["A ..AA............ 2:147F 3:047F 4:247F",
                "B .....BB......... 4:267F 5:247F 6:207F 7:227F",
                "C ........CC...... 0:243F 2:247F 2.5:24BF 3:24FF",
                "D ..............DD 0:247C 1:247D 2:247E 3:247F"]
AFTER = TITLE + dos_lines(
    "fsball.txt", FSB_HEADER, *presets(0x02, 2),
    *fields("xxAAxBBxCCxxxxDD", "247F", AFTER_FIELDS))
LF_ENDS = TITLE + dos_lines(
    "fsball.txt", "LF line ends: convert to CR LF (unix2dos)",
    *fields("xxAAxBBxCCxxxxDD", "247F", AFTER_FIELDS))
ONE_LETTER = TITLE + dos_lines(
    "fsball.txt", FSB_HEADER, *presets(0x02, 2), *fields(
        "xxAxxBBxCCxxxxDD", "247F",
        ["A ...A............ 2:347F 3:247F 4:247F",
         "line 2: A not 2 adjacent letters"] + AFTER_FIELDS[1:]))

# Each run: its folder, output file, command line and input file.
RUNS = [
    ("RT", "T0", r"C:\RT\K7CMOS.COM /t", None),
    ("RT", "I", r"C:\RT\K7TUNE.COM /i", "ANS.TXT"),
    ("RT", "M", r"C:\RT\K7TUNE.COM /m", "MEM.TXT"),
    ("RT", "T1", r"C:\RT\K7CMOS.COM /t", None),
    ("LF", "T2", r"C:\LF\K7CMOS.COM /t", None),
    ("ONE", "T3", r"C:\ONE\K7CMOS.COM /t", None),
]

root = None
out = {}
levels = []


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7cmost")
    for folder in ("RT", "LF", "ONE"):
        os.makedirs(os.path.join(root, folder))
        shutil.copy(os.path.join(BUILD, "K7CMOS.COM"),
                    os.path.join(root, folder))
    with open(os.path.join(BUILD, "FSBALL.TXT"), "rb") as f:
        fsb = f.read()
    with open(os.path.join(BUILD, "MEMALL.TXT"), "rb") as f:
        mem = f.read()
    files = {
        "RT": {"K7TUNE.COM": None, "FSBALL.TXT": fsb, "MEMALL.TXT": mem,
               "ANS.TXT": b"3\r\n\r\n",
               "MEM.TXT": b"4\r\n5\r\n2\r\n3\r\n\r\n"},
        "LF": {"FSBALL.TXT": fsb.replace(b"\r\n", b"\n"), "MEMALL.TXT": mem},
        "ONE": {"FSBALL.TXT": fsb,
                "MEMALL.TXT": b"[920101] t\r\nxxAxxBBxCCxxxxDD\r\n"},
    }
    for folder, named in files.items():
        for name, data in named.items():
            path = os.path.join(root, folder, name)
            if data is None:
                shutil.copy(os.path.join(BUILD, name), path)
            else:
                with open(path, "wb") as f:
                    f.write(data)
    lines = []
    for folder, name, command, given in RUNS:
        lines += ["cd \\" + folder,
                  command + (" < " + given if given else "")
                  + " > %s.TXT" % name, r"call C:\EL.BAT C:\RT"]
    dosbox.run_session(root, lines)
    for folder, name, _, _ in RUNS:
        with open(os.path.join(root, folder, name + ".TXT"), "rb") as f:
            out[name] = f.read()
    levels.extend(dosbox.errorlevels(os.path.join(root, "RT")))


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)


def level(name):
    return levels[[n for _, n, _, _ in RUNS].index(name)]


class TableCheckInDosbox(unittest.TestCase):
    def test_every_run_left_its_errorlevel(self):
        self.assertEqual(len(levels), len(RUNS))

    def test_shipped_tables_are_clean(self):
        self.assertEqual(out["T0"], BEFORE)
        self.assertEqual(level("T0"), 0)

    def test_k7tune_writes_what_was_predicted(self):
        self.assertEqual(level("I"), 0)
        self.assertEqual(level("M"), 0)
        self.assertEqual(out["T1"], AFTER)
        self.assertEqual(level("T1"), 0)
        # Preset 3's bytes as the first run showed them are the bytes now.
        predicted = re.search(rb"\r\n3\. .{8} 70:..->(..) 71:..->(..) "
                              rb"72:..->(..)", out["T0"]).groups()
        now = re.search(rb"\r\n3\. .{8} 70:(..)->.. 71:(..)->.. 72:(..)->",
                        out["T1"]).groups()
        self.assertEqual(now, predicted)
        # Each field's bits from the first run's row for its answer.
        word = 0x003C
        for letter, answer in ((b"A", b"4"), (b"B", b"5"), (b"C", b"2"),
                               (b"D", b"3")):
            row = re.search(rb"\r\n" + letter + rb" ([A-D.]{16})(.*)\r\n",
                            out["T0"])
            mask = sum(0x8000 >> i for i, c in enumerate(row.group(1))
                       if c != ord("."))
            bytes_ = int(re.search(rb" " + answer + rb":([0-9A-F]{4})",
                                   row.group(2)).group(1), 16)
            word = word & ~mask | bytes_ & mask
        self.assertIn(b"57 58 now: %04X\r\n" % word, out["T1"])

    def test_lf_line_ends_make_the_table_unusable(self):
        self.assertEqual(out["T2"], LF_ENDS)
        self.assertEqual(level("T2"), 2)

    def test_one_letter_field_is_flagged(self):
        self.assertEqual(out["T3"], ONE_LETTER)
        self.assertEqual(level("T3"), 1)


if __name__ == "__main__":
    unittest.main()
