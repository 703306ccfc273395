"""The packer's token stream: its layout byte for byte on small images, and
the images that stress it (long runs, copies from either side of 256 back
and from past 32 KiB, bytes that do not pack) unpacked again to the same
bytes. The unpacker in DOS is checked against the same images by
tests/dos/unpack_dosbox_test.py."""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
PACKER = os.path.join(SOURCE, "tools", "pack_dos.py")
UNPACKER = os.path.join(SOURCE, "src", "os", "unpack_dos.asm")
sys.path.insert(0, os.path.dirname(PACKER))
import pack_dos  # noqa: E402
from packed_images import stress_images  # noqa: E402


class PackTest(unittest.TestCase):
    def test_layout(self):
        cases = [
            (b"", b""),
            # Literals (0), two of them (100), then the two bytes.
            (b"ab", b"\x40ab"),
            # Three literals (0 110); 6 bytes from 3 back (1, 0, the byte 2,
            # 101 10), an overlapping copy; the ninth bit takes a second
            # bit byte, read where the stream stands.
            (b"abcabcabc", b"\x6aabc\x02\xc0"),
            # After the literal Y, the 4 bytes from as far as the last copy
            # (0 10100).
            (b"abcdXabcdYabcd", b"\x5aabcdX\x04\xc2Y\x80"),
            # A copy from as far as the last one at the start: 1 back.
            (b"a" * 19, b"\x15a\xc0"),
            # From 256 back a copy of 2 bytes (1, 0, the byte FF, 0); from
            # 257 back the two are literals, and 3 bytes are the shortest
            # copy (0 for 3, after 100 and the byte 1).
            (b"ab" + b"-" * 254 + b"ab", b"\x67ab-\xff\x68\xff"),
            (b"ab" + b"-" * 255 + b"ab", b"\x67ab-\xff\xc4ab"),
            (b"abc" + b"-" * 255 + b"abc", b"\x51abc-\xff\xf3\x00\x01"),
        ]
        for image, stream in cases:
            with self.subTest(image=image[:20]):
                self.assertEqual(pack_dos.pack(image), stream)
                self.assertEqual(pack_dos.unpack(stream, len(image)), image)

    def test_stress_images_unpack_to_themselves(self):
        for name, image in stress_images().items():
            with self.subTest(name):
                stream = pack_dos.pack(image)
                self.assertEqual(pack_dos.unpack(stream, len(image)), image)

    def test_copies_reach_far_back(self):
        # The second block is one copy from 33,040 back: a few bytes.
        images = stress_images()
        self.assertLess(len(pack_dos.pack(images["far back"])),
                        len(pack_dos.pack(images["a run"])) + 40 + 10)

    def test_streams_that_do_not_fit_the_image_are_refused(self):
        # The decoder the packer checks its stream with refuses a copy
        # from before the image, a stream cut short and one with bytes
        # left over.
        for stream, size in ((b"\x80\x00", 2),   # 2 bytes from 1 back
                             (b"\x40a", 2), (b"\x40abc", 2)):
            with self.subTest(stream=stream):
                with self.assertRaises(ValueError):
                    pack_dos.unpack(stream, size)

    def test_an_image_that_does_not_pack_is_refused(self):
        nasm = os.environ.get("K7TUNE_NASM", "nasm")
        noise = stress_images()["noise"]
        with tempfile.TemporaryDirectory() as folder:
            image = os.path.join(folder, "noise.bin")
            out = os.path.join(folder, "NOISE.COM")
            with open(image, "wb") as f:
                f.write(noise)
            # The unpacker alone, behind an empty stream: the file that was
            # refused is it and the noise's stream.
            empty = os.path.join(folder, "empty.bin")
            open(empty, "wb").close()
            stub = os.path.join(folder, "STUB.COM")
            subprocess.run([nasm, "-f", "bin", f"-DPACKED_STREAM='{empty}'",
                            f"-DUNPACKED_SIZE={len(noise)}", "-o", stub,
                            UNPACKER], check=True)
            packed = os.path.getsize(stub) + len(pack_dos.pack(noise))
            self.assertGreater(packed, len(noise))
            run = subprocess.run(
                [sys.executable, PACKER, nasm, UNPACKER, image, out],
                capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr,
                             f"pack_dos: 6000 bytes unpacked and {packed} packed:"
                             " packing gains nothing or leaves no room for"
                             " the stack\n")
            self.assertFalse(os.path.exists(out))

if __name__ == "__main__":
    unittest.main()
