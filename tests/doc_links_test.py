#!/usr/bin/env python3
"""The docs' references resolve, and so do those of the programs' messages:

- each link of README.md and doc/developing.md ([text](target)) names a
  file of the tree, and its #anchor a heading of that file;
- each path of the tree that a doc names (doc/..., tests/..., dist/...)
  is there;
- each manual and section named, as in "k7cmos(8), EXIT STATUS" or
  "under LINUX" in a manual, is a section of that manual; each section of
  the table guide or the safety file named ("tables.txt, section 4",
  "safety.txt, A full disk") is one of its headings;
- what the programs, K7BOOT.BAT and start.sh print names only those
  manual sections, and the boot floppy's text only files on the floppy
  (the manuals, the tables, FreeDOS's note, and the backups it makes),
  and its usual text fits one 80x25 screen with the backup's line above
  it.

Usage: doc_links_test.py SOURCE-DIR BUILD-DIR (the manuals made from
doc/*.8.in lie in BUILD-DIR)
"""
import os
import re
import subprocess
import sys

SOURCE, BUILD = (os.path.abspath(a) for a in sys.argv[1:3])
sys.path.insert(0, os.path.join(SOURCE, "dist"))
import dos_files  # noqa: E402

MARKDOWN = ["README.md", "doc/developing.md"]
TEXTS = ["doc/tables.txt", "doc/safety.txt"]
MANUALS = ("k7tune", "k7cmos")
KEPT = ("A:\\BEFORE.TXT holds CMOS as the first boot found it; it stays as "
        "it is.")
TREE_PATH = re.compile(r"(?<![\w/.$-])((?:doc|tests|tools|dist|src|cmake|bench|"
                       r"fuzz|boards|tables|third_party|\.ci)/[\w./-]*\w)")
# "k7cmos(8), EXIT STATUS", "k7tune(8) under LINUX", "k7tune(8), Devices"
NAMED_SECTION = re.compile(r"\b(k7tune|k7cmos)\(8\)(?:'s)?,?\s+(?:under\s+)?"
                           r"([A-Z][A-Za-z]+(?:\s[A-Z]{2,})*)\b")
# "see SEE ALSO", "under EXIT STATUS"; "under DOS" is no section.
OWN_SECTION = re.compile(r"\b(?:see|under)\s+(?!DOS\b)([A-Z]{3,}(?:\s[A-Z]{2,})*)\b")
GUIDE_SECTION = re.compile(r"tables\.txt\b[`)\]]*,?\s+section\s+(\d+)|"
                           r"\bSection\s+(\d+)\s+below")
SAFETY_SECTION = re.compile(r"safety\.txt\b[`)\]]*,\s+([A-Z](?:[a-z]+|(?= ))(?: [a-z]+)*"
                            r"(?: \([A-Z]+\))?)")


def read(path):
    with open(os.path.join(SOURCE, path), encoding="latin-1") as f:
        return f.read()


def slug(heading):
    """A heading's anchor as GitHub makes it."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def manual_text(name):
    return subprocess.run(
        ["groff", "-t", "-man", "-Tascii", "-P-c", "-P-b", "-P-u",
         "-rLL=200n", os.path.join(BUILD, name + ".8")],
        check=True, capture_output=True, text=True).stdout


def manual_sections(text):
    return {line for line in text.split("\n")
            if re.fullmatch(r"[A-Z][A-Z ]*[A-Z]", line)}


def text_headings(text):
    """A plain-text doc's headings: lines underlined with - or =."""
    lines = text.split("\n")
    return [lines[i] for i in range(len(lines) - 1)
            if lines[i].strip() and re.fullmatch(r"[-=]{3,}", lines[i + 1])]


class Check:
    def __init__(self):
        self.failures = 0

    def __call__(self, ok, what):
        if not ok:
            print("FAIL  " + what)
            self.failures += 1
        return ok


def main():
    check = Check()
    manuals = {name: manual_text(name) for name in MANUALS}
    sections = {name: manual_sections(text) for name, text in manuals.items()}
    guide = text_headings(read("doc/tables.txt"))
    safety = text_headings(read("doc/safety.txt"))
    counted = {"link": 0, "path": 0, "section": 0, "floppy name": 0}

    def named_sections(where, text, own=None):
        flat = " ".join(text.replace("`", "").split())
        for manual, section in NAMED_SECTION.findall(flat):
            counted["section"] += 1
            check(section.upper() in sections[manual],
                  "%s: %s(8) has no section %s" % (where, manual, section))
        for match in (OWN_SECTION.finditer(flat) if own else ()):
            before = flat[max(0, match.start() - 40):match.start()]
            other = [m for m in MANUALS if m + "(8)" in before]
            counted["section"] += 1
            check(match.group(1) in sections[own] or any(
                match.group(1) in sections[m] for m in other),
                "%s: no section %s" % (where, match.group(1)))
        for number, below in GUIDE_SECTION.findall(flat):
            counted["section"] += 1
            check(any(h.startswith((number or below) + ". ") for h in guide),
                  "%s: the table guide has no section %s" % (where, number or below))
        for heading in SAFETY_SECTION.findall(flat):
            counted["section"] += 1
            check(heading in safety,
                  "%s: doc/safety.txt has no heading %s" % (where, heading))

    for path in MARKDOWN:
        text = read(path)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            counted["link"] += 1
            file, _, anchor = target.partition("#")
            full = os.path.normpath(os.path.join(SOURCE, os.path.dirname(path),
                                                 file)) if file else \
                os.path.join(SOURCE, path)
            if not check(os.path.exists(full), "%s: link to %s: no such file"
                         % (path, target)):
                continue
            if anchor:
                headings = re.findall(r"^#+ (.*)$", read(os.path.relpath(
                    full, SOURCE)), re.M) if full.endswith(".md") else []
                check(anchor in [slug(h) for h in headings],
                      "%s: link to %s: no such heading" % (path, target))
    for path in MARKDOWN + TEXTS + ["doc/k7tune.8.in", "doc/k7cmos.8.in"]:
        for tree_path in TREE_PATH.findall(read(path)):
            counted["path"] += 1
            check(os.path.exists(os.path.join(SOURCE, tree_path)),
                  "%s names %s: not in the tree" % (path, tree_path))
    for path in MARKDOWN + TEXTS:
        named_sections(path, read(path))
    for name, text in manuals.items():
        named_sections(name + "(8)", text, own=name)

    # What the programs print: their string literals, K7BOOT.BAT's ECHO
    # lines and start.sh's text.
    batch = read("dist/k7boot.bat")
    echoed = "\n".join(line[5:] for line in batch.split("\n")
                       if re.match(r"ECHO[ .]", line, re.I))
    for root, _, files in os.walk(os.path.join(SOURCE, "src")):
        for name in files:
            if name.endswith((".cc", ".h")) and "_test" not in name:
                path = os.path.relpath(os.path.join(root, name), SOURCE)
                literals = "\n".join(re.findall(r'"((?:[^"\\]|\\.)*)"', read(path)))
                named_sections(path, literals)
    named_sections("dist/k7boot.bat", echoed)
    named_sections("dist/start.sh", read("dist/start.sh"))
    on_floppy = {name for name, _ in dos_files.documents(BUILD)}
    on_floppy |= {"K7TUNE.COM", "K7CMOS.COM", "FSBALL.TXT", "MEMALL.TXT",
                  "FREEDOS.TXT", "K7BOOT.BAT"}
    made = {"BEFORE.TXT", "NOW.TXT", "BIOS.BIN"}  # the backups it names
    for name in re.findall(r"\b[\w$~-]+\.(?:TXT|COM|BAT|BIN)\b", echoed, re.I):
        counted["floppy name"] += 1
        check(name.upper() in on_floppy | made,
              "K7BOOT.BAT names %s, which is not on the floppy" % name)
    # The usual text, with the backup's line above it and the prompt
    # below, on one screen of 25 rows of at most 79 characters.
    text = re.search(r"\n:HELP\n(.*?)\n:END", batch, re.S).group(1)
    rows = [KEPT] + [line[5:] for line in text.split("\n")
                     if re.match(r"ECHO[ .]", line, re.I)] + ["A:\\>"]
    check(len(rows) <= 25 and all(len(row) <= 79 for row in rows),
          "K7BOOT.BAT's text and the backup's line: %d rows, the widest %d"
          % (len(rows), max(len(row) for row in rows)))
    print("doc links: %s (%s)" % (
        "%d FAILED" % check.failures if check.failures else "ok",
        ", ".join("%d %ss" % (n, what) for what, n in counted.items())))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
