#!/usr/bin/env python3
"""The README's rehearsal of guided learning, run as it stands: the lines
of its block after "Rehearse learning a BIOS that no table knows", each
in a fresh copy of the tree (no build folder), where ./demo builds the
programs and makes the learning board. Every guided step but the last exits 2, the last
0 with both sections added; /i and /m then land: the board holds exactly
the bytes that the hidden layout's setup gives for the values chosen, and
no program ever opened the layout (a FIFO in its place while they run).

Usage: readme_learning_test.py SOURCE-DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import learn_board  # noqa: E402


def block_lines():
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read().split("Rehearse learning a BIOS that no table knows", 1)[1]
    lines = []
    for line in text.split("\n")[1:]:
        if line.startswith("    "):
            lines.append(re.sub(r"\s+#.*$", "", line.strip()))
        elif lines and line.strip():
            break
    return lines


def main():
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL  " + what)

    work = tempfile.mkdtemp(prefix="k7readme-")
    try:
        tree = os.path.join(work, "tree")
        shutil.copytree(SOURCE, tree, symlinks=True, ignore=shutil.ignore_patterns(
            "build", ".git", "__pycache__"))
        caller = os.path.join(work, "caller")
        os.mkdir(caller)
        env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
        env["PATH"] = tree + ":" + env["PATH"]
        learn = os.path.join(tree, "build", "learn")
        layout = os.path.join(learn, "layout.json")
        model, steps = None, []
        for line in block_lines():
            command = line.replace("./demo", os.path.join(tree, "demo"))
            hidden = "./demo setup" not in line and "learn-board" not in line
            if hidden:
                os.rename(layout, layout + ".kept")
                os.mkfifo(layout)
            try:
                done = subprocess.run(["bash", "-c", command + '; echo "rc=${PIPESTATUS[-1]}"'],
                                      cwd=caller, env=env, capture_output=True,
                                      timeout=600)
            except subprocess.TimeoutExpired:
                check(False, "%s: timed out (the layout opened?)" % line)
                break
            finally:
                if hidden:
                    os.remove(layout)
                    os.rename(layout + ".kept", layout)
            out = done.stdout.decode("latin-1")
            code = int(out.rsplit("rc=", 1)[1])
            steps.append((line, code, out))
            if "learn-board" in line:
                with open(layout) as f:
                    layout_data = json.load(f)
                with open(os.path.join(learn, "board", "cmos.bin"), "rb") as f:
                    model = bytearray(f.read())
            words = line.split()
            if words[:2] == ["./demo", "setup"] and len(words) == 4:
                learn_board.put_value(model, layout_data, words[2], words[3])
        guided = [(code, out) for line, code, out in steps if "k7cmos /l" in line]
        check(len(guided) >= 2 and [c for c, _ in guided] ==
              [2] * (len(guided) - 1) + [0], "the guided steps' exit codes: %s"
              % [c for c, _ in guided])
        check(guided and guided[-1][1].replace("\r\n", "\n").endswith(
            "Both tables have a section for BIOS 020722 now: try K7TUNE /i and /m.\n"
            "rc=0\n"), "the last step adds both sections")
        # /i's preset and /m's answers, as the block gives them.
        for line, code, out in steps:
            answers = re.findall(r"printf '([^']*)'", line)
            if line == "./demo /i":
                check(code == 1 and "No luck, your BIOS is not on my list." in out,
                      "before learning, /i finds no section")
            elif line.endswith("./demo /i"):
                check(code == 0 and "Press [Enter]" in out, line)
                fsb = layout_data["fsb"]
                chosen = int(answers[0].split("\\r")[0])
                presets = re.findall(r"^(\d)\. (\S+)", out.replace("\r", ""), re.M)
                learn_board.put_value(model, layout_data, "FSB", dict(presets)[str(chosen)])
            if line.endswith("./demo /m"):
                check(code == 0 and "Press [Enter]" in out, line)
                # Only the letters the template holds move.
                with open(os.path.join(learn, "bin", "memall.txt")) as f:
                    template = f.read().split("[020722]")[1].split("\n")[1]
                for letter, value in zip("ABCD", answers[0].split("\\r")):
                    if letter in template:
                        learn_board.put_value(model, layout_data, letter, value)
        learn_board.put_checksums(model)
        with open(os.path.join(learn, "board", "cmos.bin"), "rb") as f:
            cmos = f.read()
        check(cmos[0x0E:] == bytes(model[0x0E:]), "the board after /i and /m: %s" % " ".join(
            "%02X=%02X/%02X" % (i, cmos[i], model[i]) for i in range(0x0E, 128)
            if cmos[i] != model[i]))
        others = [(line, code) for line, code, _ in steps
                  if code and "k7cmos /l" not in line and line != "./demo /i"]
        check(not others, "commands that failed: %s" % others)
    finally:
        shutil.rmtree(work)
    print("%d lines of the README's rehearsal, %s" % (
        len(block_lines()), "FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
