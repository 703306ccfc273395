#!/usr/bin/env python3
"""Prints the sizes of K7TUNE.COM and K7CMOS.COM, packed and unpacked,
beside each one's ceiling, and of the unpacker in front of them; the bytes
each group of flags that cmake/dos.cmake turns off spares; and the INT 21h
calls of k7tune /i and /m and of k7cmos /s and /r in DOSBox.

The counts come from K7COUNT.COM and K7CCOUNT.COM, the same programs built
to count their INT 21h calls (the closing 4Ch included) and to print the
count as a last line. Runs /i (answer 3) and /m on the sample tables, /i
once more on an fsball.txt padded with comment lines to 4 KiB before its
sections, then k7cmos /s, one byte changed, and /r answered y. Builds the
dos preset first. A benchmark, not a test: it checks nothing.

With a directory as its argument (another DOS build, say of main), each
packed size is also given as its change against the program there.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE, "build", "dos")
sys.path[:0] = [os.path.join(SOURCE, "tests"), os.path.join(SOURCE, "tests", "dos")]
import dosbox  # noqa: E402


IMAGES = (("K7TUNE.COM", "k7tune_dos.bin"), ("K7CMOS.COM", "k7cmos_dos.bin"))


def cmake_cache(build):
    """The entries of a build directory's CMakeCache.txt, by name."""
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"([^#/][^:]*):[A-Z]+=(.*)$", line)
            if m:
                entries[m.group(1)] = m.group(2)
    return entries


def flag_groups(cache, sizes):
    """What each group of flags that cmake/dos.cmake turns off spares: both
    programs built once more without the group, packed sizes compared."""
    for group in cache["K7TUNE_DOS_FLAG_GROUPS"].split(";"):
        with tempfile.TemporaryDirectory() as build:
            subprocess.run(["cmake", "--preset", "dos", "-B", build,
                            "-DK7TUNE_DOS_WITHOUT=" + group],
                           cwd=SOURCE, check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", build, "--target",
                            "k7tune_dos", "k7cmos_dos", "-j8"],
                           cwd=SOURCE, check=True, stdout=subprocess.DEVNULL)
            spared = [f"{image} {os.path.getsize(os.path.join(build, image)) - sizes[image]}"
                      for image, _ in IMAGES]
        flags = " ".join(cache["K7TUNE_DOS_FLAG_GROUP_" + group].split(";"))
        print(f"bytes spared by {flags}: {', '.join(spared)}")


def main():
    subprocess.run(["cmake", "--preset", "dos"], cwd=SOURCE, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "dos", "--target",
                    "k7tune_dos", "k7tune_dos_counting", "k7cmos_dos",
                    "k7cmos_dos_counting", "k7tune_dos_test_helpers"],
                   cwd=SOURCE, check=True, stdout=subprocess.DEVNULL)
    cache = cmake_cache(BUILD)
    # K7CMOS.COM carries the table check (/t) and the learning of a
    # section (/l) beside save, compare and restore, and has a ceiling of
    # its own.
    # On disk each is packed; the flat image is what runs once unpacked.
    other = sys.argv[1] if len(sys.argv) > 1 else None
    sizes = {}
    for image, flat in IMAGES:
        size = sizes[image] = os.path.getsize(os.path.join(BUILD, image))
        unpacked = os.path.getsize(os.path.join(BUILD, flat))
        limit = cache["K7TUNE_DOS_CEILING_" + image]
        line = (f"{image}: {size} bytes on disk (ceiling: {limit}),"
                f" {unpacked} bytes unpacked")
        if other is not None:
            before = os.path.join(other, image)
            if os.path.exists(before):
                was = os.path.getsize(before)
                line += (f"; {size - was:+d} bytes ({(size - was) / was:+.1%})"
                         f" against {was} in {other}")
            else:
                line += f"; no {image} in {other}"
        print(line)
    # The unpacker alone, behind an empty stream, for an image of K7TUNE's
    # size: for an empty one its jump to the moved copy would be a byte
    # shorter.
    unpacked = os.path.getsize(os.path.join(BUILD, "k7tune_dos.bin"))
    with tempfile.TemporaryDirectory() as folder:
        empty = os.path.join(folder, "empty.bin")
        stub = os.path.join(folder, "STUB.COM")
        open(empty, "wb").close()
        subprocess.run(["nasm", "-f", "bin", f"-DPACKED_STREAM='{empty}'",
                        f"-DUNPACKED_SIZE={unpacked}", "-o", stub,
                        os.path.join(SOURCE, "src", "os", "unpack_dos.asm")],
                       check=True)
        print(f"unpacker in front of each: {os.path.getsize(stub)} bytes")
    flag_groups(cache, sizes)

    with open(os.path.join(BUILD, "FSBALL.TXT"), "rb") as f:
        fsball = f.read()
    filler = b"; a comment line that pads this table to four kilobytes\r\n"
    padded = filler * -(-(4096 - len(fsball)) // len(filler)) + fsball
    runs = [("/i", "sample tables", "FSBALL.TXT", fsball, b"3\r\n\r\n"),
            ("/m", "sample tables", "FSBALL.TXT", fsball,
             b"3\r\n5\r\n2.5\r\n1\r\n\r\n"),
            ("/i", "fsball.txt of %d bytes" % len(padded), "FSBALL.TXT", padded,
             b"3\r\n\r\n")]
    root = tempfile.mkdtemp(prefix="k7bench")
    try:
        lines = []
        for n, (mode, _, table, data, answers) in enumerate(runs):
            folder = os.path.join(root, f"R{n}")
            os.mkdir(folder)
            shutil.copy(os.path.join(BUILD, "K7COUNT.COM"), folder)
            shutil.copy(os.path.join(BUILD, "MEMALL.TXT"), folder)
            with open(os.path.join(folder, table), "wb") as f:
                f.write(data)
            with open(os.path.join(folder, "ANS.TXT"), "wb") as f:
                f.write(answers)
            lines += [f"cd \\R{n}",
                      f"C:\\R{n}\\K7COUNT.COM {mode} < ANS.TXT > OUT.TXT"]
        # k7cmos: a save, then a restore of the one byte changed since.
        folder = os.path.join(root, "C")
        os.mkdir(folder)
        shutil.copy(os.path.join(BUILD, "K7CCOUNT.COM"), folder)
        shutil.copy(os.path.join(BUILD, "tests", "dos", "helpers",
                                 "CMOSSET.COM"), folder)
        with open(os.path.join(folder, "Y.TXT"), "wb") as f:
            f.write(b"y\r\n")
        lines += [r"cd \C", r"C:\C\K7CCOUNT.COM /s SAVE.TXT > S.TXT",
                  r"C:\C\CMOSSET.COM 30 05",
                  r"C:\C\K7CCOUNT.COM /r SAVE.TXT < Y.TXT > R.TXT"]
        dosbox.run_session(root, lines)
        outputs = [(os.path.join(f"R{n}", "OUT.TXT"), f"{mode} on the {what}")
                   for n, (mode, what, _, _, _) in enumerate(runs)]
        outputs += [(os.path.join("C", "S.TXT"), "k7cmos /s"),
                    (os.path.join("C", "R.TXT"),
                     "k7cmos /r of one register changed (0x30, also seen "
                     "at 0x70), answered y")]
        for path, what in outputs:
            with open(os.path.join(root, path), "rb") as f:
                m = re.search(rb"INT 21h calls: (\d+)\r\n$", f.read())
            count = int(m.group(1)) if m else "?"
            print(f"INT 21h calls, {what}: {count}")
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
