#!/usr/bin/env python3
"""The boot floppy made on a boot floppy image of the user's own DOS
(dist/make-boot-floppy DOS-BUILD-DIR IMAGE): its AUTOEXEC.BAT calls
K7BOOT.BAT first and last, its own lines kept byte for byte in between, and
an image that could not boot into that AUTOEXEC.BAT is refused in one line.
The images are made with mtools from the FreeDOS boot floppy, or blank.
FreeDOS boots such a floppy in tests/freedos.

Usage: boot_floppy_test.py DOS-BUILD-DIR. Exit code 77 without mtools
(never under CI, which installs it)."""
import concurrent.futures
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAKE = os.path.join(ROOT, "dist", "make-boot-floppy")
FREEDOS = os.path.join(ROOT, "third_party", "freedos", "freedos-boot-1440k.img.gz")
BUILD = None
VERSION = os.environ["K7TUNE_VERSION"]
START = b"@CALL A:\\K7BOOT.BAT START\r\n"
TEXT = b"@CALL A:\\K7BOOT.BAT TEXT\r\n"
MTOOLS_ENV = dict(os.environ, MTOOLS_NO_VFAT="1")


def mtools(*args):
    return subprocess.run(args, check=True, capture_output=True,
                          env=MTOOLS_ENV).stdout


def freedos_image(path, files=None, remove=()):
    """The FreeDOS boot floppy at path, with files (name: bytes) written
    into its root and the names in remove deleted."""
    with gzip.open(FREEDOS, "rb") as f, open(path, "wb") as g:
        g.write(f.read())
    put(path, files or {}, remove)


def blank_image(path, size_switch, files=None):
    """A floppy formatted by mformat (-f 1440 or -f 720): a boot sector
    with its signature but no DOS, with files written into its root."""
    mtools("mformat", "-C", "-f", size_switch, "-i", path, "::")
    put(path, files or {})


def put(path, files, remove=()):
    folder = path + ".files"
    os.makedirs(folder, exist_ok=True)
    for name in remove:
        mtools("mdel", "-i", path, "::" + name)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        mtools("mcopy", "-o", "-i", path, os.path.join(folder, name), "::")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make(image, out):
    return subprocess.run([sys.executable, MAKE, BUILD, image, "--out", out],
                          capture_output=True, text=True)


def batch_file():
    with open(os.path.join(ROOT, "dist", "k7boot.bat")) as f:
        return f.read().replace("@VERSION@", VERSION).replace(
            "\n", "\r\n").encode()


# AUTOEXEC.BAT as the image has it, and its lines as the boot floppy keeps
# them between the two calls.
AUTOEXECS = [
    ("jumps away", b"@ECHO OFF\r\nGOTO NOWHERE\r\nECHO never\r\n",
     b"@ECHO OFF\r\nGOTO NOWHERE\r\nECHO never\r\n"),
    ("closing CLS on a lone CR", b"@ECHO OFF\r\nCLS\r",
     b"@ECHO OFF\r\nCLS\r\n"),
    ("no end on its last line", b"@ECHO OFF\r\nCLS", b"@ECHO OFF\r\nCLS\r\n"),
    ("LF line ends", b"ECHO A\nECHO B\n", b"ECHO A\nECHO B\n"),
    ("CR CR LF kept", b"ECHO A\r\r\n", b"ECHO A\r\r\n"),
    ("Ctrl-Z and what follows it", b"ECHO A\r\n\x1aREM after", b"ECHO A\r\n"),
    ("Ctrl-Z after an open line", b"ECHO A\x1a", b"ECHO A\r\n"),
    ("empty", b"", b""),
]

# CONFIG.SYS (or FDCONFIG.SYS) lines that keep the shell from running
# AUTOEXEC.BAT, and the reason given.
NO_P = "without /P the shell runs no AUTOEXEC.BAT"
REFUSED = [
    ("CONFIG.SYS", b"FILES=20\r\nSHELL=A:\\COMMAND.COM /E:512 /MSG\r\n", 2,
     "SHELL=A:\\COMMAND.COM /E:512 /MSG", NO_P),
    ("CONFIG.SYS", b"SHELL=A:\\COMMAND.COM /E:512 /P=A:\\START.BAT\r\n", 1,
     "SHELL=A:\\COMMAND.COM /E:512 /P=A:\\START.BAT",
     "/P=A:\\START.BAT has the shell run that instead of AUTOEXEC.BAT"),
    ("CONFIG.SYS", b"MENU 1 = one\r\n1?SHELL=A:\\COMMAND.COM /P:START.BAT\r\n",
     2, "1?SHELL=A:\\COMMAND.COM /P:START.BAT",
     "/P=START.BAT has the shell run that instead of AUTOEXEC.BAT"),
    ("CONFIG.SYS", b"12? shell = a:\\command.com\r\n", 1,
     "12? shell = a:\\command.com", NO_P),
    ("CONFIG.SYS", b"!SHELL?=A:\\COMMAND.COM\r\n", 1, "!SHELL?=A:\\COMMAND.COM",
     NO_P),
    ("FDCONFIG.SYS", b"SHELLHIGH=A:\\COMMAND.COM /E:512\n", 1,
     "SHELLHIGH=A:\\COMMAND.COM /E:512", NO_P),
    ("CONFIG.SYS", b"SHELL=A:\\COMMAND.COM /E:512 /P /D\r\n", 1,
     "SHELL=A:\\COMMAND.COM /E:512 /P /D", "/D has the shell skip AUTOEXEC.BAT"),
    ("CONFIG.SYS", b"SHELL A:\\COMMAND.COM/E:512\r\n", 1,
     "SHELL A:\\COMMAND.COM/E:512", NO_P),
]

# CONFIG.SYS texts whose shell does run AUTOEXEC.BAT.
ACCEPTED = [
    b"FILES=20\r\nSHELL=A:\\COMMAND.COM /E:512 /MSG /P\r\n",
    b"SHELL=A:\\COMMAND.COM /P=A:\\AUTOEXEC.BAT\r\n",
    b"1?SHELL=A:\\COMMAND.COM /P=\\autoexec.bat\r\n2?SHELLHIGH=COMMAND.COM /P\r\n",
    b"SHELL=A:\\COMMAND.COM/E:512/P\r\n",
    b"SHELL=A:\\COMMAND.COM /P /D-\r\n",
    b"REM SHELL=A:\\COMMAND.COM\r\nDEVICE=A:\\SHELL.SYS\r\nFILES=20\r\n",
    b"SHELL=A:\\COMMAND.COM /P\r\n\x1aSHELL=A:\\COMMAND.COM\r\n",
]


class OwnBootFloppy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def path(self, name):
        return os.path.join(self.work.name, name)

    def made(self, cases):
        """make-boot-floppy on each (name, make the image) of cases, side
        by side: {name: (the run, the made image's path)}."""
        def run(case):
            name, prepare = case
            image, out = self.path(name + ".img"), self.path(name + ".out")
            prepare(image)
            return name, (make(image, out), out)
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return dict(pool.map(run, cases))

    def read(self, image, name):
        return mtools("mcopy", "-i", image, "::" + name, "-")

    def test_autoexec_calls_the_batch_first_and_last(self):
        runs = self.made([(name, lambda image, text=text: freedos_image(
            image, {"AUTOEXEC.BAT": text})) for name, text, _ in AUTOEXECS])
        for name, _, kept in AUTOEXECS:
            with self.subTest(name):
                run, out = runs[name]
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(self.read(out, "AUTOEXEC.BAT"),
                                 START + kept + TEXT)
                self.assertEqual(self.read(out, "K7BOOT.BAT"), batch_file())
                self.assertEqual(self.read(out, "CONFIG.SYS"),
                                 self.read(self.path(name + ".img"),
                                           "CONFIG.SYS"))

    def test_no_autoexec_gets_the_batch_as_that(self):
        runs = self.made([("none", lambda image: freedos_image(
            image, remove=["AUTOEXEC.BAT"]))])
        run, out = runs["none"]
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(self.read(out, "AUTOEXEC.BAT"), batch_file())

    def test_shell_that_runs_no_autoexec_is_refused(self):
        cases = [("shell%d" % n, lambda image, name=name, text=text: freedos_image(
            image, {name: text}, remove=["CONFIG.SYS"]))
            for n, (name, text, _, _, _) in enumerate(REFUSED)]
        runs = self.made(cases)
        for n, (name, _, number, line, why) in enumerate(REFUSED):
            with self.subTest(line):
                run, out = runs["shell%d" % n]
                image = self.path("shell%d.img" % n)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (
                    1, "", "make-boot-floppy: %s: %s line %d (%s): %s, so the "
                    "first backup would never be made\n"
                    % (image, name, number, line, why)))
                self.assertFalse(os.path.exists(out))

    def test_shell_that_runs_autoexec_is_taken(self):
        runs = self.made([("ok%d" % n, lambda image, text=text: freedos_image(
            image, {"CONFIG.SYS": text})) for n, text in enumerate(ACCEPTED)])
        for n, text in enumerate(ACCEPTED):
            with self.subTest(text):
                run, out = runs["ok%d" % n]
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(self.read(out, "CONFIG.SYS"), text)

    def test_image_that_is_no_dos_boot_floppy_is_refused(self):
        command = b"COMMAND.COM is here"
        cases = [
            ("720 KiB", lambda image: blank_image(image, "720"),
             "not a 1.44 MB FAT12 floppy image: 737280 bytes, not 1474560"),
            ("zeros", lambda image: write(image, bytes(1474560)),
             "not a 1.44 MB FAT12 floppy image: its boot sector describes no "
             "such floppy"),
            ("formatted, no DOS", lambda image: blank_image(image, "1440"),
             "no DOS to boot in its root directory: no KERNEL.SYS or IO.SYS or"
             " IBMBIO.COM and no COMMAND.COM"),
            ("no kernel", lambda image: blank_image(
                image, "1440", {"COMMAND.COM": command}),
             "no DOS to boot in its root directory: no KERNEL.SYS or IO.SYS or"
             " IBMBIO.COM"),
            ("no shell", lambda image: freedos_image(
                image, remove=["COMMAND.COM"]),
             "no DOS to boot in its root directory: no COMMAND.COM"),
        ]
        runs = self.made([(name, prepare) for name, prepare, _ in cases])
        for name, _, why in cases:
            with self.subTest(name):
                run, out = runs[name]
                self.assertEqual((run.returncode, run.stdout, run.stderr), (
                    1, "", "make-boot-floppy: %s: %s\n"
                    % (self.path(name + ".img"), why)))
                self.assertFalse(os.path.exists(out))

    def test_other_dos_system_files_are_taken(self):
        cases = [(kernel, lambda image, kernel=kernel: blank_image(
            image, "1440", {kernel: b"kernel", "COMMAND.COM": b"shell"}))
            for kernel in ("IO.SYS", "IBMBIO.COM", "KERNEL.SYS")]
        for name, (run, out) in self.made(cases).items():
            with self.subTest(name):
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(self.read(out, "AUTOEXEC.BAT"), batch_file())


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    if shutil.which("mcopy") is None:
        under_ci = bool(os.environ.get("CI"))
        print("boot floppy test: %s: missing mtools (package mtools)"
              % ("FAILED (CI installs it)" if under_ci else "SKIPPED"))
        sys.exit(1 if under_ci else 77)
    unittest.main()
