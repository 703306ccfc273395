"""The images that the packer's test and both unpacker tests (DOSBox's and
FreeDOS's) pack: the packer's stress cases, and programs that write their
own unpacked image to standard output, packed as the programs are."""
import os
import random
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))


def stress_images():
    rng = random.Random(7)
    noise = bytes(rng.randrange(256) for _ in range(6000))
    block = noise[:40]
    return {
        "empty": b"",
        "one byte": b"\x90",
        "a run": b"\0" * 5000,
        "noise": noise,
        # Copies of each length from either side of 256 back, where copies
        # from afar of 2 bytes end, and from past 32 KiB back.
        "near and far": b"".join(
            noise[n:n + 4] + noise[3000:3000 + distance - 4] + noise[n:n + length]
            for n, (distance, length) in enumerate(
                (d, k) for d in (255, 256, 257, 258, 511, 512, 513)
                for k in (2, 3, 4))),
        "far back": block + b"\0" * 33000 + block,
        "text": b"Not enough memory\r\n" * 300 + noise[:100],
    }


def payloads(build):
    """The flat K7CMOS image of the DOS build in build, and the stress
    cases in one."""
    images = stress_images()
    with open(os.path.join(build, "k7cmos_dos.bin"), "rb") as f:
        program = f.read()
    return {
        "IMAGE": program,
        # A run of 2,000 literals among them.
        "STRESS": b"".join(images[name] for name in
                           ("near and far", "text", "a run", "far back"))
                  + images["noise"][:2000],
    }


def packed_programs(root, build, nasm):
    """Each payload as a program that shows its image, packed into
    root/NAME.COM: the image before packing, by name."""
    flats = {}
    for name, payload in payloads(build).items():
        data = os.path.join(root, name + ".DAT")
        with open(data, "wb") as f:
            f.write(payload)
        flat = os.path.join(root, name + ".BIN")
        subprocess.run([nasm, "-f", "bin", f"-DPAYLOAD='{data}'", "-o",
                        flat, os.path.join(SOURCE, "tests", "dos",
                                           "showimage.asm")],
                       check=True)
        subprocess.run([sys.executable,
                        os.path.join(SOURCE, "tools", "pack_dos.py"),
                        nasm, os.path.join(SOURCE, "src", "os",
                                           "unpack_dos.asm"),
                        flat, os.path.join(root, name + ".COM")],
                       check=True)
        with open(flat, "rb") as f:
            flats[name] = f.read()
    return flats
