#!/usr/bin/env python3
"""Each program's usage list against its manual: the modes, in order, and
the words each takes must be those of the manual's SYNOPSIS and of its
MODES (each mode has its entry there), so that a mode added to a program
cannot be left out of it; and the tools' --help text whole.

Usage: usage_docs_test.py SOURCE-DIR BUILD-DIR
(the programs and the manuals made from doc/*.8.in lie in BUILD-DIR)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ("k7tune", "k7cmos")


def usage_modes(program, board):
    """(mode, words) for each line of the usage list the program prints
    when given no word: "  /c FILE [FILE2] - compare ..." gives
    ("/c", ("file", "[file2]"))."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
    env["K7TUNE_BOARD"] = board  # never the real hardware
    out = subprocess.run([program], env=env, cwd=board, capture_output=True,
                         input=b"", check=False).stdout.decode("ascii")
    modes = []
    for line in re.split(r"[\r\n]+", out):
        found = re.match(r"  (/\S+)((?: \S+)*?) +- ", line)
        if found:
            modes.append((found.group(1), tuple(found.group(2).lower().split())))
    return modes


def manual_sections(page):
    """The rendered manual's sections, by title: lists of lines."""
    text = subprocess.run(
        ["groff", "-t", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rLL=200n",
         page], check=True, capture_output=True, text=True).stdout
    sections, current = {}, None
    for line in text.split("\n"):
        if re.match(r"[A-Z][A-Z ]*$", line):
            current = sections.setdefault(line, [])
        elif current is not None:
            current.append(line)
    return sections


def synopsis_modes(name, lines):
    """k7tune [/i|/m|/d|/b] gives each mode without words; k7cmos /c file
    [file2] gives ("/c", ("file", "[file2]"))."""
    modes = []
    for line in lines:
        words = line.split()
        if not words or words[0] != name:
            continue
        choice = re.fullmatch(r"\[(/\S+(?:\|/\S+)*)\]", " ".join(words[1:]))
        if choice:
            modes += [(m, ()) for m in choice.group(1).split("|")]
        else:
            modes.append((words[1], tuple(w.lower() for w in words[2:])))
    return modes


def entry_modes(lines):
    """The modes that have an entry of their own under MODES: the tags at
    the section's first indent."""
    return [m.group(1) for m in
            (re.match(r" {7}(/\S+)", line) for line in lines) if m]


def help_is_whole(source, tool):
    """A tool's --help: its description the whole first paragraph of the
    script's opening text, ended by its full stop, not its first line."""
    path = os.path.join(source, "tools", tool)
    with open(path) as f:
        opening = f.read().split('"""')[1].split("\n\n")[0]
    out = subprocess.run([sys.executable, path, "--help"], capture_output=True,
                         text=True, check=False).stdout
    shown = out.split("\n\n")[1]
    ok = " ".join(shown.split()) == " ".join(opening.split()) and \
        shown.endswith(".")
    print("%s  tools/%s --help: %s" % ("ok  " if ok else "FAIL", tool,
                                      " ".join(shown.split())))
    return ok


def main():
    source, build = sys.argv[1], sys.argv[2]
    board = tempfile.mkdtemp(prefix="k7tune-usage-")
    failures = 0
    try:
        for name in ("cmos.bin", "firmware.bin"):
            shutil.copy(os.path.join(source, "boards", "demo", name), board)
        for name in PROGRAMS:
            usage = usage_modes(os.path.join(build, name), board)
            sections = manual_sections(os.path.join(build, name + ".8"))
            docs = {
                name + ".8 SYNOPSIS":
                    synopsis_modes(name, sections.get("SYNOPSIS", [])),
                name + ".8 MODES":
                    [(m, w) for m, w in usage
                     if m in entry_modes(sections.get("MODES", []))],
            }
            if not usage:
                print("FAIL  %s prints no usage list" % name)
                failures += 1
            for where, modes in docs.items():
                ok = modes == usage
                print("%s  %s: %s" % ("ok  " if ok else "FAIL", where,
                                      " ".join(m for m, _ in modes)))
                if not ok:
                    print("      the program's usage list: %s\n      %s: %s"
                          % (usage, where, modes))
                    failures += 1
    finally:
        shutil.rmtree(board)
    if not help_is_whole(source, "make-board"):
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
