"""The packer's token stream: its layout byte for byte on small images, and
the images that stress it (long runs, the window's edge, bytes that do not
pack) unpacked again to the same bytes. The unpacker in DOS is checked
against the same images by tests/dos/unpack_dosbox_test.py."""
import os
import random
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


def stress_images():
    rng = random.Random(7)
    noise = bytes(rng.randrange(256) for _ in range(6000))
    # A block seen again exactly 4096 bytes later may be copied; 4097 bytes
    # later it may not.
    block = noise[:40]
    return {
        "empty": b"",
        "one byte": b"\x90",
        "a run": b"\0" * 5000,
        "noise": noise,
        "window edge": block + noise[1000:1000 + 4056] + block,
        "past the window": block + noise[1000:1000 + 4057] + block,
        "text": b"Not enough memory\r\n" * 300 + noise[:100],
    }


class PackTest(unittest.TestCase):
    def test_layout(self):
        cases = [
            (b"", b""),
            (b"ab", b"\x00ab"),
            # Three literals, then 6 bytes from 3 back (an overlapping copy).
            (b"abcabcabc", b"\x08abc\x02\x30"),
            # Nine tokens: the ninth takes a second flag byte.
            (b"abcdefghi", b"\x00abcdefgh\x00i"),
            # The longest copy is 18 bytes, from 1 back.
            (b"a" * 19, b"\x02a\x00\xf0"),
        ]
        for image, stream in cases:
            with self.subTest(image=image):
                self.assertEqual(pack_dos.pack(image), stream)
                self.assertEqual(pack_dos.unpack(stream, len(image)), image)

    def test_stress_images_unpack_to_themselves(self):
        for name, image in stress_images().items():
            with self.subTest(name):
                stream = pack_dos.pack(image)
                self.assertEqual(pack_dos.unpack(stream, len(image)), image)

    def test_copies_stay_in_the_window(self):
        images = stress_images()
        sizes = {name: len(pack_dos.pack(images[name]))
                 for name in ("window edge", "past the window")}
        # The block 4096 back is one 18-byte copy and change shorter.
        self.assertLess(sizes["window edge"] + 30, sizes["past the window"])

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
