#!/usr/bin/env python3
"""Every command of the README's code blocks, run as it stands, or named
as run by another test, or as not run:

- the demo board's commands (./demo and what feeds it, man -l on the
  manual ./demo made) are run here, in a fresh copy of the tree, in the
  README's order: each must end with exit code 0, or the one its comment
  gives ("exit N"), and each text its comment quotes ("...") must be in its
  output, ended by a line end; a command whose comment says "below" owns
  the next ```text block, which must be lines of its output, whole and in
  a row. Each screen of a guided learning step (from
  one answer to the next question; the first with the backup's line above
  it) fits 80x25, as on the boot floppy;
- the DOS build's commands are run with --dos, in a fresh copy: the boot
  floppy they make is the image the README then names;
- the live system's block is run as it stands by tests/live_stick_test.py,
  which takes exactly these lines; ./demo floppy is booted headless by
  tests/freedos/freedos_test.py; the 32-bit build's commands are those of
  ./check's i686 stage;
- not run: a command that writes a device or loads a module, and ./check,
  which runs this test.

A command that none of these takes fails the test. No command runs with
sudo: each is run with sudo taken out and K7TUNE_BOARD naming a simulated
board (./demo names its own), and the test refuses to start one without.

Usage: readme_test.py SOURCE-DIR [--dos]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
DOS = "--dos" in sys.argv[2:]
sys.path.insert(0, os.path.join(SOURCE, "tests"))
from readme_blocks import readme_steps  # noqa: E402

# Commands that write a device or load a module, and the test run itself.
NOT_RUN = [
    (r"(sudo )?dd .*\bof=/dev/", "writes a device"),
    (r"(sudo )?modprobe\b", "loads a module"),
    (r"\./check$", "runs every test, this one among them (.ci/run runs it)"),
]
# The first backup's line, which stands above a guided step on the floppy.
BACKUP_LINE = ("A:\\BEFORE.TXT holds CMOS as the first boot found it; it stays "
               "as it is.")


def code_blocks(text):
    """The README's code blocks: runs of lines indented by four blanks
    after a blank line, outside lists, as (first line number, lines)."""
    blocks, block, start, previous = [], None, 0, ""
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("    ") and (block is not None or previous == ""):
            if block is None:
                block, start = [], number
            block.append(line[4:])
        else:
            if block is not None:
                blocks.append((start, block))
            block = None
        previous = line
    return blocks


def output_blocks(text):
    """The README's ```text blocks, shown output: (first line number,
    lines)."""
    found = []
    for match in re.finditer(r"^```text\n(.*?)^```$", text, re.M | re.S):
        found.append((text[:match.start()].count("\n") + 2,
                      match.group(1).rstrip("\n").split("\n")))
    return found


def commands(lines):
    """A block's commands, a line ended by a backslash joined to the next:
    (command, comment)."""
    found, pending = [], ""
    for line in lines:
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        line, pending = pending + line, ""
        command, _, comment = line.partition("  #")
        if command.startswith("#"):
            continue
        found.append((command.strip(), comment.strip(" #")))
    return found


def fresh_copy(work):
    tree = os.path.join(work, "tree")
    shutil.copytree(SOURCE, tree, symlinks=True, ignore=shutil.ignore_patterns(
        "build", ".git", "__pycache__"))
    return tree


def simulated_board(work):
    board = os.path.join(work, "board")
    shutil.copytree(os.path.join(SOURCE, "boards", "demo"), board)
    return board


def run(command, cwd, board, stdin=b""):
    """Runs one command line in bash, sudo taken out, with K7TUNE_BOARD
    naming the simulated board: (exit code, output)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
    env.update(K7TUNE_BOARD=board, MANPAGER="cat", PAGER="cat", LC_ALL="C")
    if not os.path.isfile(os.path.join(env["K7TUNE_BOARD"], "cmos.bin")):
        sys.exit("readme test: refusing to run %r without a simulated board "
                 "in K7TUNE_BOARD" % command)
    line = re.sub(r"(^|[|;&(]\s*)sudo\s+", r"\1", command)
    done = subprocess.run(["bash", "-c", line], cwd=cwd, env=env, input=stdin,
                          capture_output=True, timeout=600)
    return done.returncode, (done.stdout + done.stderr).decode("latin-1")


def shown(comment):
    """What a comment says of its command's end: the exit code (0 unless
    "exit N") and the texts it quotes."""
    code = re.search(r"\bexit (\d+)", comment)
    return (int(code.group(1)) if code else 0), re.findall(r'"([^"]+)"', comment)


def screens(output, folder):
    """A guided step's screens as the floppy shows them, each from one
    answer to the next question, which the answer typed there ends: the
    first with the backup's line above it, the last with the prompt after
    it; the programs' folder is A:\\."""
    text = output.replace("\r\n", "\n").replace(folder, "A:\\")
    text = text.replace("LEARN/", "LEARN\\")
    found, screen = [], [BACKUP_LINE]
    for line in text.rstrip("\n").split("\n"):
        *asked, rest = re.split(r"(?<=[\])]: )(?=\S)", line)
        for question in asked:
            found.append(screen + [question])
            screen = []
        screen.append(rest)
    found.append(screen + ["A:\\>"])
    return found


def screens_fit(output, folder):
    """Each screen at most 25 rows of at most 79 characters (a row of 80
    moves the cursor on by itself, and its line end adds an empty row)."""
    bad = [s for s in screens(output, folder)
           if len(s) > 25 or any(len(row) > 79 for row in s)]
    return not bad, "screens that do not fit:\n" + "\n--\n".join(
        "\n".join(s) for s in bad)


class Check:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what, detail=""):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            if detail:
                print("      " + str(detail).replace("\n", "\n      "))
            self.failures.append(what)
        return ok


def demo_commands(check, taken, work, shown_outputs):
    """The demo board's commands, in order, in a fresh copy of the tree;
    shown_outputs: the output blocks, by the line of the command that owns
    each."""
    tree = fresh_copy(work)
    board = simulated_board(work)
    folder = os.path.join(tree, "build", "learn", "bin") + "/"
    for number, command, comment in taken:
        code, out = run(command, tree, board)
        if number in shown_outputs:
            start, lines = shown_outputs[number]
            rows = out.replace("\r\n", "\n").split("\n")
            check(any(rows[i:i + len(lines)] == lines for i in range(len(rows))),
                  "line %d: the output shown at line %d" % (number, start),
                  "output:\n" + out)
        wanted, texts = shown(comment)
        missing = [t for t in texts if not re.search(
            re.escape(t) + r"\r?\n", out)]
        check(code == wanted and not missing,
              "line %d: %s: exit %d%s" % (number, command, wanted, "".join(
                  ', "%s"' % t for t in texts)),
              "exit %d, %s missing; output:\n%s" % (code, missing, out))
        if "k7cmos /l" in command:
            ok, why = screens_fit(out, folder)
            check(ok, "line %d: each screen of the guided step fits 80x25"
                  % number, why)


def dos_commands(check, taken, work, readme):
    """The DOS build's commands in a fresh copy: they make the floppy image
    that the README's next steps name."""
    tree = fresh_copy(work)
    board = simulated_board(work)
    for number, command, comment in taken:
        code, out = run(command, tree, board)
        check(code == shown(comment)[0], "line %d: %s" % (number, command), out)
    with open(os.path.join(tree, "build", "dos", "generated", "version.h")) as f:
        version = re.search(r'K7TUNE_VERSION "([^"]+)"', f.read()).group(1)
    named = set(re.findall(r"build/dos/k7tune-VERSION-floppy\.img", readme))
    image = os.path.join(tree, "build", "dos", "k7tune-%s-floppy.img" % version)
    check(named and os.path.isfile(image) and
          os.path.getsize(image) == 1474560,
          "the floppy named build/dos/k7tune-VERSION-floppy.img is made, "
          "1.44 MB", image)


def main():
    with open(os.path.join(SOURCE, "README.md")) as f:
        readme = f.read()
    with open(os.path.join(SOURCE, "check")) as f:
        check_lines = [line.strip() for line in f]
    assignments, live = readme_steps()
    live_block = {c.split("  #")[0].strip() for c in assignments + live}
    check = Check()
    demo, dos, elsewhere = [], [], []
    outputs = output_blocks(readme)
    for start, lines in code_blocks(readme):
        for offset, (command, comment) in enumerate(commands(lines)):
            number = start + offset
            why = next((w for p, w in NOT_RUN if re.match(p, command)), None)
            if why:
                elsewhere.append((number, command, "not run: " + why))
            elif command in live_block:
                elsewhere.append((number, command, "run by tests/"
                                  "live_stick_test.py, as the live system's block"))
            elif command.startswith("./demo floppy"):
                elsewhere.append((number, command, "booted headless by "
                                  "tests/freedos/freedos_test.py"))
            elif "--preset linux-static" in command and all(
                    any(line.startswith(part.strip()) for line in check_lines)
                    for part in command.split("&&")):
                elsewhere.append((number, command, "run by ./check's i686 stage"))
            elif "--preset dos" in command:
                dos.append((number, command, comment))
            elif re.match(r"(printf '[^']*' \| )?\./demo\b", command) or \
                    command.startswith("man -l build/demo/"):
                demo.append((number, command, comment))
            else:
                check(False, "line %d: %s: no test runs this README command"
                      % (number, command))
    for number, command, why in elsewhere:
        print("      line %d: %s: %s" % (number, command, why))
    check(len(live_block) == len(live_block & {c for _, c, w in elsewhere
                                               if "live_stick" in w}),
          "the live system's block, as tests/live_stick_test.py takes it, is "
          "in the README")
    # Each output block to the command before it that says "below".
    shown_outputs = {}
    for start, lines in outputs:
        owner = [n for n, _, c in demo if n < start and "below" in c]
        if check(owner and owner[-1] not in shown_outputs and not any(
                s < start for s, _ in outputs if s > owner[-1] and s != start),
                "the output shown at line %d belongs to a command" % start):
            shown_outputs[owner[-1]] = (start, lines)
    owners = [n for n, _, c in demo if "below" in c]
    check(sorted(owners) == sorted(shown_outputs),
          "each command that says its output is below has it there")
    work = tempfile.mkdtemp(prefix="k7readme-")
    try:
        if DOS:
            dos_commands(check, dos, work, readme)
        else:
            demo_commands(check, demo, work, shown_outputs)
    finally:
        shutil.rmtree(work)
    print("README commands: %s" % ("%d FAILED" % len(check.failures)
                                  if check.failures else "ok"))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
