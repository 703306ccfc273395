"""The DOS unpacker against the packer: images packed by pack_dos.py, each
a program that writes its unpacked self to standard output, run in DOSBox
and compared byte for byte with the image before packing. The images hold
the stress cases of the packer's own test and the flat K7CMOS image. And
K7TUNE.COM entered as DOS makes no promise not to: with the direction flag
set and ESP's high word not zero (DIRTY, built from launch.asm)."""
import os
import shutil
import subprocess
import tempfile
import unittest

import dosbox
from cmos_model import parse_dump
from packed_images import packed_programs

BUILD = os.environ["K7TUNE_DOS_BUILD"]
HELPERS = os.environ["K7TUNE_DOS_HELPERS"]
NASM = os.environ.get("K7TUNE_NASM", "nasm")


def read_if_there(path):
    """The file's bytes; none when the run that was to write it never got
    as far as making it."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


class UnpackTest(unittest.TestCase):
    def test_packed_images_unpack_to_their_bytes(self):
        with tempfile.TemporaryDirectory() as root:
            flats = packed_programs(root, BUILD, NASM)
            dosbox.run_session(root, [f"{name}.COM > {name}.OUT"
                                      for name in flats])
            for name, flat in flats.items():
                with self.subTest(name):
                    packed = os.path.getsize(os.path.join(root, name + ".COM"))
                    self.assertLess(packed, len(flat))
                    with open(os.path.join(root, name + ".OUT"), "rb") as f:
                        self.assertEqual(f.read(), flat)

    def test_direction_flag_and_esp_high_word_set_at_the_start(self):
        # The unpacker copies and unpacks forwards, and the compiled code
        # addresses its stack through ESP: the same dump as a plain start.
        # A copy that runs backwards leaves a program that runs wild and
        # never ends: the session's own limit, a fraction of the others',
        # turns that into a failed comparison soon after.
        with tempfile.TemporaryDirectory() as root:
            shutil.copy(os.path.join(BUILD, "K7TUNE.COM"), root)
            shutil.copy(os.path.join(HELPERS, "DIRTY.COM"), root)
            ended = True
            try:
                dosbox.run_session(root, [
                    r"C:\K7TUNE.COM /d > WHOLE.TXT", r"call C:\EL.BAT C:",
                    r"C:\DIRTY.COM 0000 - - C:\K7TUNE.COM /d > OUT.TXT",
                    r"call C:\EL.BAT C:"], timeout=20)
            except subprocess.CalledProcessError:
                ended = False
            whole, dirty = (read_if_there(os.path.join(root, name))
                            for name in ("WHOLE.TXT", "OUT.TXT"))
            self.assertIsNotNone(parse_dump(whole))
            self.assertEqual(dosbox.without_clock(dirty), dosbox.without_clock(whole))
            self.assertTrue(ended, "DOSBox did not end within 20 s")
            self.assertEqual(dosbox.errorlevels(root), [0, 0])


if __name__ == "__main__":
    unittest.main()
