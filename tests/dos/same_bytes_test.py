"""The DOS and host builds give the same bytes for the same case: a DOSBox
session saves its firmware (/b) and shows its CMOS (/d) before and after a
change; the host build then runs the same change on a simulated board made
of those bytes. Its output must equal the DOS run's, and its CMOS writes,
landed on DOSBox's CMOS, must give the CMOS the DOS run left.

It compares two builds of one core, so it sees only what differs between
them (the platform layers, the compilers): a fault in the core gives both
builds the same wrong bytes and passes here. The core's behaviour is checked
against fixed expectations elsewhere (the host tests, dosbox_test)."""
import os
import shutil
import subprocess
import tempfile
import unittest

import dosbox
from cmos_model import CONFIRM, READ_BACK_FAILED, parse_dump

BUILD = os.environ["K7TUNE_DOS_BUILD"]
HOST_PROGRAM = os.environ["K7TUNE_HOST_PROGRAM"]
SOURCE = os.environ["K7TUNE_SOURCE_DIR"]

FSB_ANSWERS = b"5\r\n\r\n"                 # 120MHz
MEM_ANSWERS = b"2\r\n7\r\n3\r\n3\r\n\r\n"  # CAS 3 sets bit 7 of 58h

root = None


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="k7same")
    folder = os.path.join(root, "SAME")
    os.mkdir(folder)
    for name in ("K7TUNE.COM", "FSBALL.TXT", "MEMALL.TXT"):
        shutil.copy(os.path.join(BUILD, name), folder)
    for name, data in (("FSB.TXT", FSB_ANSWERS), ("MEM.TXT", MEM_ANSWERS)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    p = r"C:\SAME\K7TUNE.COM"
    dosbox.run_session(root, [
        r"cd \SAME", p + " /b > B.TXT", p + " /d > D0.TXT",
        p + " /i < FSB.TXT > I.TXT", p + " /d > D1.TXT",
        p + " /m < MEM.TXT > M.TXT", p + " /d > D2.TXT", "cd \\"])


def tearDownModule():
    if root and not os.environ.get("K7TUNE_KEEP"):
        shutil.rmtree(root)


class SameBytesTest(unittest.TestCase):
    def dos_file(self, name):
        with open(os.path.join(root, "SAME", name), "rb") as f:
            return f.read()

    def dos_cmos(self, dump):
        cmos = parse_dump(self.dos_file(dump))
        self.assertIsNotNone(cmos, dump)
        return cmos

    def run_host(self, cmos, mode, answers=b""):
        """The host build in a folder of its own with the same tables, on a
        board of the DOS run's firmware and the given CMOS: its output and
        the CMOS writes it made, in order."""
        work = tempfile.mkdtemp(dir=root)
        program = os.path.join(work, "k7tune")
        shutil.copy(HOST_PROGRAM, program)
        for name in ("fsball.txt", "memall.txt"):
            shutil.copy(os.path.join(SOURCE, "tables", name), work)
        board = os.path.join(work, "board")
        os.mkdir(board)
        with open(os.path.join(board, "cmos.bin"), "wb") as f:
            f.write(cmos)
        shutil.copy(os.path.join(root, "SAME", "BIOS.BIN"),
                    os.path.join(board, "firmware.bin"))
        trace = os.path.join(work, "trace.txt")
        run = subprocess.run([program, mode], input=answers, cwd=work,
                             capture_output=True,
                             env=dict(os.environ, K7TUNE_BOARD=board,
                                      K7TUNE_TRACE=trace))
        self.assertEqual(run.stderr, b"")
        self.assertEqual(run.returncode, 0)
        with open(trace) as f:
            writes = [(int(i, 16), int(v, 16))
                      for kind, i, v in (line.split() for line in f)
                      if kind == "W"]
        return run.stdout, writes

    def assertSameCmos(self, expected, actual):
        """Equal but for the clock, which runs between the two dumps."""
        keep = [i for i in range(128) if not dosbox.clock_register(i)]
        self.assertEqual([expected[i] for i in keep], [actual[i] for i in keep])

    def test_firmware_saved(self):
        image = self.dos_file("BIOS.BIN")
        self.assertEqual(len(image), 65536)
        self.assertEqual(image[0xFFF5:0xFFFD], dosbox.BIOS_DATE)

    def test_dump(self):
        before = self.dos_cmos("D0.TXT")
        output, writes = self.run_host(before, "/d")
        self.assertEqual(output, self.dos_file("D0.TXT"))
        self.assertEqual(writes, [])

    def test_fsb_setting(self):
        before = self.dos_cmos("D0.TXT")
        output, writes = self.run_host(before, "/i", FSB_ANSWERS)
        self.assertEqual(output, self.dos_file("I.TXT"))
        self.assertEqual([i for i, _ in writes], [0x70, 0x71, 0x72, 0x3E, 0x3F])
        self.assertSameCmos(dosbox.apply_writes(before, writes),
                            self.dos_cmos("D1.TXT"))

    def test_memory_setting(self):
        before = self.dos_cmos("D1.TXT")
        output, writes = self.run_host(before, "/m", MEM_ANSWERS)
        # The simulated board keeps all 8 bits: the host run confirms where
        # the DOS run, reading 58h back without its bit 7, reports the
        # write that did not take. Up to there the bytes are the same.
        self.assertTrue(output.endswith(CONFIRM))
        self.assertEqual(output[:-len(CONFIRM)] + READ_BACK_FAILED,
                         self.dos_file("M.TXT"))
        self.assertEqual([i for i, _ in writes], [0x57, 0x58, 0x3E, 0x3F])
        # The case is one where DOSBox drops a bit: 58h's bit 7.
        self.assertNotEqual(dosbox.apply_writes(before, writes)[0x58],
                            dict(writes)[0x58])
        self.assertSameCmos(dosbox.apply_writes(before, writes),
                            self.dos_cmos("D2.TXT"))


if __name__ == "__main__":
    unittest.main()
