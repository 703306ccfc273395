"""The files of the DOS programs as DOS users get them, shared by
make-dos-package and make-boot-floppy: the programs and tables of a DOS
build, and the manuals, the table guide, the safety file and the licence
as DOS text (8.3 names, CR LF, lines of at most 79 characters)."""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fail(text):
    sys.exit(os.path.basename(sys.argv[0]) + ": " + text)


def dos_text(text):
    lines = text.replace("\r\n", "\n").split("\n")
    for n, line in enumerate(lines, 1):
        if len(line) > 79:
            fail(f"line {n} has {len(line)} characters")
    return "\r\n".join(lines).encode("ascii")


def build_version(build):
    try:
        with open(os.path.join(build, "generated", "version.h")) as f:
            found = re.search(r'#define K7TUNE_VERSION "([^"]+)"', f.read())
    except OSError:
        found = None
    if not found:
        fail(f"no version in {build}/generated/version.h (cmake --preset dos)")
    return found.group(1)


def manual_text(build, page):
    # The man page is the one source of a manual; groff renders it for DOS
    # from the build's copy, which carries the version.
    out = subprocess.run(
        ["groff", "-t", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rLL=78n",
         os.path.join(build, page)],
        check=True, capture_output=True, text=True).stdout
    return out.rstrip("\n") + "\n"


def read(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


def program(build, name):
    com = os.path.join(build, name)
    if not os.path.isfile(com):
        fail(f"{com} is not built (cmake --build --preset dos)")
    with open(com, "rb") as f:
        return f.read()


def programs(build):
    """The programs with their tables, to lie in one directory."""
    return [("K7TUNE.COM", program(build, "K7TUNE.COM")),
            ("K7CMOS.COM", program(build, "K7CMOS.COM")),
            ("FSBALL.TXT", read("tables/fsball.txt")),
            ("MEMALL.TXT", read("tables/memall.txt"))]


def documents(build):
    """The manuals, the table guide, the safety file and the licence."""
    return [("K7TUNE.TXT", dos_text(manual_text(build, "k7tune.8"))),
            ("K7CMOS.TXT", dos_text(manual_text(build, "k7cmos.8"))),
            ("TABLES.TXT", dos_text(read("doc/tables.txt").decode("ascii"))),
            ("SAFETY.TXT", dos_text(read("doc/safety.txt").decode("ascii"))),
            ("GPL.TXT", read("gpl.txt").replace(b"\r\n", b"\n")
             .replace(b"\n", b"\r\n"))]
