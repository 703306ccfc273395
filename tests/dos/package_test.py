#!/usr/bin/env python3
"""The DOS package: layout, 8.3 upper-case names, DOS text files, and the
program in it being the one built. Usage: dos_package_test.py DOS-BUILD-DIR"""
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = None
VERSION = os.environ["K7TUNE_VERSION"]
NAME_83 = re.compile(r"^[A-Z0-9_$~!#%&-]{1,8}(\.[A-Z0-9_$~!#%&-]{1,3})?$")

LAYOUT = [
    "APPINFO/K7TUNE.LSM",
    "BIN/K7TUNE.COM",
    "BIN/K7CMOS.COM",
    "BIN/FSBALL.TXT",
    "BIN/MEMALL.TXT",
    "DOC/K7TUNE/K7TUNE.TXT",
    "DOC/K7TUNE/K7CMOS.TXT",
    "DOC/K7TUNE/TABLES.TXT",
    "DOC/K7TUNE/SAFETY.TXT",
    "DOC/K7TUNE/GPL.TXT",
    "SOURCE/K7TUNE/SOURCES.ZIP",
    "FLOPPY/K7TUNE.IMG",
]


class DosPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = subprocess.run([os.path.join(ROOT, "dist", "make-dos-package"), BUILD],
                             check=True, capture_output=True, text=True).stdout
        cls.path = out.strip()
        cls.zip = zipfile.ZipFile(cls.path)

    def test_name_and_layout(self):
        self.assertEqual(os.path.basename(self.path), f"k7tune-{VERSION}-dos.zip")
        self.assertEqual(self.zip.namelist(), LAYOUT)
        for name in self.zip.namelist():
            for part in name.split("/"):
                self.assertRegex(part, NAME_83, name)

    def test_programs_are_the_built_ones(self):
        for name in ("K7TUNE.COM", "K7CMOS.COM"):
            with open(os.path.join(BUILD, name), "rb") as f:
                self.assertEqual(self.zip.read("BIN/" + name), f.read(), name)

    def test_tables_are_the_shipped_ones(self):
        for name in ("fsball.txt", "memall.txt"):
            with open(os.path.join(ROOT, "tables", name), "rb") as f:
                self.assertEqual(self.zip.read("BIN/" + name.upper()), f.read())

    def test_build_folder_holds_the_same_files(self):
        # The build folder is what the README has copied to a floppy.
        for name in ("BIN/FSBALL.TXT", "BIN/MEMALL.TXT", "DOC/K7TUNE/GPL.TXT"):
            with open(os.path.join(BUILD, os.path.basename(name)), "rb") as f:
                self.assertEqual(f.read(), self.zip.read(name), name)

    def test_texts_have_dos_line_ends_and_short_lines(self):
        for name in self.zip.namelist():
            if not name.endswith((".TXT", ".LSM")):
                continue
            data = self.zip.read(name)
            self.assertTrue(data.endswith(b"\r\n"), name)
            self.assertNotRegex(data, rb"[^\r]\n|\r[^\n]", name)
            self.assertEqual(data.decode("ascii").count("\t"), 0, name)
            if name.startswith("DOC/"):
                for line in data.split(b"\r\n"):
                    self.assertLessEqual(len(line), 79, name)

    def test_description(self):
        lsm = self.zip.read("APPINFO/K7TUNE.LSM").decode("ascii").split("\r\n")
        self.assertEqual(lsm[0], "Begin3")
        fields = {l.split(":", 1)[0] for l in lsm if re.match(r"^[A-Z][\w-]+:", l)}
        for field in ("Title", "Version", "Entered-date", "Description",
                      "Keywords", "Author", "Primary-site", "Platforms",
                      "Copying-policy"):
            self.assertIn(field, fields)
        # Where the sources are: the package's own copy of the tree.
        self.assertIn("Primary-site:   SOURCE\\K7TUNE\\SOURCES.ZIP in this package: the whole",
                      lsm)
        self.assertIn("SOURCE/K7TUNE/SOURCES.ZIP", self.zip.namelist())
        self.assertIn("Version:        " + VERSION, lsm)
        self.assertEqual(lsm[-2:], ["End", ""])

    def test_manuals_are_the_rendered_man_pages(self):
        for name, title, prompt in [
                ("K7TUNE.TXT", "K7TUNE(8)",
                 "Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot"),
                ("K7CMOS.TXT", "K7CMOS(8)", "Write these N bytes? (y/n):")]:
            text = self.zip.read("DOC/K7TUNE/" + name).decode("ascii")
            self.assertTrue(text.startswith(title), name)
            self.assertIn(prompt, re.sub(r"\s+", " ", text), name)
            self.assertNotRegex(text, "\x08")  # no overstrike left by groff
            self.assertRegex(text, r"\r\nk7tune " + re.escape(VERSION) + " +2",
                             name)

    def test_boot_floppy_holds_the_package_files(self):
        # FreeDOS's boot floppy (the FreeDOS tests boot it); the files that
        # the package has in BIN/ and DOC/ lie in its root directory.
        with tempfile.TemporaryDirectory() as work:
            image = os.path.join(work, "K7TUNE.IMG")
            with open(image, "wb") as f:
                f.write(self.zip.read("FLOPPY/K7TUNE.IMG"))
            self.assertEqual(os.path.getsize(image), 1474560)
            for name in self.zip.namelist():
                if name.startswith(("BIN/", "DOC/")):
                    on_floppy = subprocess.run(
                        ["mcopy", "-i", image, "::" + os.path.basename(name), "-"],
                        check=True, capture_output=True).stdout
                    self.assertEqual(on_floppy, self.zip.read(name), name)

    def test_sources_hold_the_tree(self):
        sources = zipfile.ZipFile(io.BytesIO(self.zip.read("SOURCE/K7TUNE/SOURCES.ZIP")))
        names = set(sources.namelist())
        for name in ("src/k7tune/run.cc", "CMakeLists.txt", "tables/fsball.txt",
                     "doc/k7tune.8.in", "doc/k7cmos.8.in", "gpl.txt",
                     "third_party/freedos/src/freedos-kernel-2040.tar.gz",
                     "third_party/freedos/src/freecom-0.82pl3.tar.gz"):
            self.assertIn(f"k7tune-{VERSION}/" + name, names)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
