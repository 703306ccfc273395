#!/usr/bin/env python3
"""The README's steps for a live system, run as they stand on a simulated
board: the block that starts with stick="/media/user/USB DISK", each
command with its sudo taken out and K7TUNE_BOARD set, in a mount namespace
whose /tmp and /media are empty tmpfs, the stick's folder a tmpfs mounted
without exec (as a live system mounts a FAT stick), its name with a blank.
A sudo or modprobe that is run anyway meets a stand-in that records it and
fails; no command starts without K7TUNE_BOARD naming the test's board.

Checked: start.sh puts the programs in /tmp/k7 and links the stick's
tables there, saves the first backup on the stick and, run again, keeps
it; /i changes the board as the programs run elsewhere do; a section
learned with /l through /tmp/k7 lands in the stick's table; a /tmp/k7 that
is not root's own folder is refused.

Usage: live_stick_test.py PROGRAM-DIR (k7tune and k7cmos, their tables and
start.sh; K7TUNE_PROGRAM and K7CMOS_PROGRAM, when set, name other builds of
the programs). Exit 77 (skipped) where no mount namespace can be made (not
root), never under CI.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

from readme_blocks import readme_steps

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = 77
STICK = "/media/user/USB DISK"
K7 = STICK + "/k7"
RAM = "/tmp/k7"
BOARD = "/tmp/board"
FAKES = "/tmp/fakes"
CALLS = "/tmp/fakes/calls"
HELD = "/mnt"  # the /tmp outside, once fresh() has hidden it
PROGRAMS = {}  # k7tune, k7cmos: their paths
BESIDE = []  # the folder of their tables and start.sh
# What start.sh shows after its backup line.
TEXT = """
k7tune for ECS K7S5A boards. What to type:
  check the tables on this board first:     sudo /tmp/k7/k7cmos /t
  change the FSB preset (or the timings):   sudo /tmp/k7/k7tune /i   (or /m)
  back up CMOS again, to a file of its own: sudo /tmp/k7/k7cmos /s "{k7}/now.txt"
  compare CMOS with the first backup:       sudo /tmp/k7/k7cmos /c "{k7}/before.txt"
  put the first backup back:                sudo /tmp/k7/k7cmos /r "{k7}/before.txt"
  save the firmware on the stick:           cd "{k7}" && sudo /tmp/k7/k7tune /b
Reboot after a change, and run this again after each boot.
""".format(k7=K7)


def run(command, stdin=b"", board=BOARD, assignments=()):
    """Runs one command line as the README gives it, with sudo taken out,
    in bash after the block's assignments, on the simulated board."""
    env = {"PATH": FAKES + ":" + os.environ["PATH"], "HOME": "/tmp",
           "K7TUNE_BOARD": board, "LC_ALL": "C"}
    if not os.path.isfile(os.path.join(env.get("K7TUNE_BOARD", ""), "cmos.bin")):
        sys.exit("live stick test: refusing to run %r without a simulated "
                 "board in K7TUNE_BOARD" % command)
    line = re.sub(r"\bsudo\s+", "", command)
    return subprocess.run(["bash", "-c", "\n".join(list(assignments) + [line])],
                          input=stdin, capture_output=True, env=env, cwd="/tmp")


def in_sight(path):
    """Where a path under the /tmp that fresh() hides is still seen."""
    if path == "/tmp" or path.startswith("/tmp/"):
        return HELD + path[len("/tmp"):]
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def twin(program, args, stdin=b"", board=None):
    """A program of the build run as it is, outside the stick, on a copy
    of the board: what a step must give."""
    folder = "/tmp/twin"
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(board or os.path.join(SOURCE, "boards", "demo"), folder)
    result = subprocess.run([PROGRAMS[program]] + args, input=stdin,
                            capture_output=True, cwd=folder,
                            env={"PATH": os.environ["PATH"],
                                 "K7TUNE_BOARD": folder})
    return result, folder


def fresh():
    """An empty /tmp and /media, a stick with the programs, the tables and
    start.sh, the demo board, and the stand-ins for sudo and modprobe. The
    tree and the build may lie under the /tmp hidden here (a clone there):
    that /tmp stays in sight at HELD, and their paths are taken from it."""
    global SOURCE
    os.makedirs(HELD, exist_ok=True)
    subprocess.run(["mount", "--bind", "/tmp", HELD], check=True)
    SOURCE = in_sight(SOURCE)
    for name, path in PROGRAMS.items():
        PROGRAMS[name] = in_sight(path)
    BESIDE[0] = in_sight(BESIDE[0])
    for path in ("/tmp", "/media"):
        subprocess.run(["mount", "-t", "tmpfs", "none", path], check=True)
    os.makedirs(STICK)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "noexec", "none", STICK],
                   check=True)
    os.mkdir(K7)
    for name, path in PROGRAMS.items():
        shutil.copy(path, os.path.join(K7, name))
    for name in ("fsball.txt", "memall.txt", "start.sh"):
        shutil.copy(os.path.join(BESIDE[0], name), K7)
    shutil.copytree(os.path.join(SOURCE, "boards", "demo"), BOARD)
    os.mkdir(FAKES)
    for name in ("sudo", "modprobe"):
        with open(os.path.join(FAKES, name), "w") as f:
            f.write("#!/bin/sh\necho %s \"$@\" >> %s\nexit 1\n" % (name, CALLS))
        os.chmod(os.path.join(FAKES, name), 0o755)


class LiveStick(unittest.TestCase):
    def setUp(self):
        # Each test in a mount namespace of its own (see main): /tmp and
        # /media are new here.
        self.assignments, self.commands = readme_steps()
        fresh()

    def tearDown(self):
        self.assertFalse(os.path.exists(CALLS), "sudo or modprobe was run")

    def step(self, key, stdin=b"", board=BOARD):
        """The README's command that holds key, run."""
        command = next(c for c in self.commands if key in c)
        return run(command, stdin, board, self.assignments)

    def test_readme_steps(self):
        self.assertEqual(self.assignments, ['stick="%s"      # where the live '
                                            'system mounted it' % STICK])
        self.assertEqual(len(self.commands), 2, self.commands)
        # The stick, as a live system mounts it, runs nothing.
        self.assertEqual(run('"%s/k7tune" /d' % K7).returncode, 126)
        r = self.step("start.sh")
        saved, folder = twin("k7cmos", ["/s", "before.txt"])
        backup = read(folder + "/before.txt")
        nothing_to_learn, _ = twin("k7cmos", ["/l"])
        self.assertEqual(r.stderr, b"")
        self.assertEqual(r.stdout.decode(), saved.stdout.decode().replace(
            "before.txt", K7 + "/before.txt") +
            nothing_to_learn.stdout.decode() + TEXT)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(read(K7 + "/before.txt"), backup)
        self.assertEqual(sorted(os.listdir(RAM)),
                         ["fsball.txt", "k7cmos", "k7tune", "memall.txt"])
        for name in ("k7tune", "k7cmos"):
            self.assertEqual(read(os.path.join(RAM, name)), read(PROGRAMS[name]))
            self.assertEqual(os.stat(os.path.join(RAM, name)).st_mode & 0o777,
                             0o755)
        for name in ("fsball.txt", "memall.txt"):
            self.assertEqual(os.readlink(os.path.join(RAM, name)),
                             os.path.join(K7, name))

        r = self.step("k7tune /i", b"8\r\n\r\n")
        changed, folder = twin("k7tune", ["/i"], b"8\r\n\r\n")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, changed.stdout, changed.stderr))
        self.assertEqual(read(BOARD + "/cmos.bin"), read(folder + "/cmos.bin"))

        # The next boot: the first backup is kept, though CMOS has changed.
        before = read(K7 + "/before.txt")
        r = self.step("start.sh")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout.decode(), "%s/before.txt holds CMOS as the "
                         "first run found it; it stays as it is.\n" % K7 +
                         nothing_to_learn.stdout.decode() + TEXT)
        self.assertEqual(read(K7 + "/before.txt"), before)

    def test_section_learned_lands_on_the_stick(self):
        self.assertEqual(self.step("start.sh").returncode, 0)
        board = "/tmp/unknown"
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools",
                                                     "make-board"),
                        board, "--date", "07/22/02"], check=True)
        names = []
        for fsb, value in (("100MHZ", 0x00), ("133MHZ", 0x06)):
            cmos = bytearray(read(board + "/cmos.bin"))
            cmos[0x70] = value
            with open(board + "/cmos.bin", "wb") as f:
                f.write(cmos)
            names.append('"$stick/k7/%s.TXT"' % fsb)
            r = run("sudo /tmp/k7/k7cmos /s " + names[-1], board=board,
                    assignments=self.assignments)
            self.assertEqual(r.returncode, 0, r.stderr)
        table = read(K7 + "/fsball.txt")
        r = run("sudo /tmp/k7/k7cmos /l fsb " + " ".join(names), b"y\r",
                board=board, assignments=self.assignments)
        # The same learning on copies beside the build's own k7cmos.
        for fsb in ("100MHZ", "133MHZ"):
            shutil.copy("%s/%s.TXT" % (K7, fsb), "/tmp/%s.TXT" % fsb)
        folder = "/tmp/beside"
        os.mkdir(folder)
        shutil.copy(PROGRAMS["k7cmos"], folder)
        shutil.copy(os.path.join(BESIDE[0], "fsball.txt"), folder)
        shutil.copy(os.path.join(BESIDE[0], "memall.txt"), folder)
        wanted = subprocess.run(
            [os.path.join(folder, "k7cmos"), "/l", "fsb", "/tmp/100MHZ.TXT",
             "/tmp/133MHZ.TXT"], input=b"y\r", capture_output=True, cwd="/tmp",
            env={"PATH": os.environ["PATH"], "K7TUNE_BOARD": board})
        self.assertEqual(r.returncode, wanted.returncode)
        # The table written is named where the link leads: on the stick.
        out = wanted.stdout.replace(b"Added to /tmp/beside/", b"Added to " + K7.encode() + b"/")
        out = out.replace(b"/tmp/beside/", RAM.encode() + b"/")
        for fsb in (b"100MHZ", b"133MHZ"):
            out = out.replace(b"/tmp/%s.TXT" % fsb, K7.encode() + b"/%s.TXT" % fsb)
        self.assertEqual(r.stdout, out)
        self.assertNotEqual(read(K7 + "/fsball.txt"), table)
        self.assertEqual(read(K7 + "/fsball.txt"), read(folder + "/fsball.txt"))
        self.assertEqual(os.readlink(RAM + "/fsball.txt"), K7 + "/fsball.txt")
        self.assertEqual(sorted(os.listdir(RAM)),
                         ["fsball.txt", "k7cmos", "k7tune", "memall.txt"])
        self.assertEqual(sorted(os.listdir(K7)), [
            "100MHZ.TXT", "133MHZ.TXT", "before.txt", "fsball.txt", "k7cmos",
            "k7tune", "memall.txt", "start.sh"])

    def test_guided_step_keeps_its_dump_on_the_stick(self):
        board = "/tmp/unknown"
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools",
                                                     "make-board"),
                        board, "--date", "07/22/02"], check=True)
        answers = b"y\r83\r2\r4\r2\r3\r"
        r = self.step("start.sh", answers, board=board)
        # The same step beside the build's own k7cmos, with its tables.
        folder = "/tmp/beside"
        os.mkdir(folder)
        for name in ("k7cmos", "fsball.txt", "memall.txt"):
            shutil.copy(PROGRAMS.get(name) or os.path.join(BESIDE[0], name),
                        folder)
        env = {"PATH": os.environ["PATH"], "K7TUNE_BOARD": board}
        saved = subprocess.run([folder + "/k7cmos", "/s", folder + "/before.txt"],
                               capture_output=True, env=env)
        learned = subprocess.run([folder + "/k7cmos", "/l"], input=answers,
                                 capture_output=True, env=env)
        self.assertEqual(learned.returncode, 2, learned.stdout)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout, (saved.stdout + learned.stdout).replace(
            folder.encode(), K7.encode()))
        self.assertEqual(sorted(os.listdir(K7 + "/LEARN")),
                         sorted(os.listdir(folder + "/LEARN")))
        for name in os.listdir(folder + "/LEARN"):
            self.assertEqual(read(K7 + "/LEARN/" + name),
                             read(folder + "/LEARN/" + name))
        self.assertEqual(sorted(os.listdir(RAM)),
                         ["fsball.txt", "k7cmos", "k7tune", "memall.txt"])

    def test_folder_that_is_not_roots_own_is_refused(self):
        cases = {
            "another user's": lambda: (os.mkdir(RAM), os.chown(RAM, 65534, 65534)),
            "open to all": lambda: (os.mkdir(RAM), os.chmod(RAM, 0o777)),
            "a link": lambda: (os.mkdir("/tmp/elsewhere"),
                               os.symlink("/tmp/elsewhere", RAM)),
        }
        for name, make in cases.items():
            with self.subTest(name):
                make()
                r = self.step("start.sh")
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (
                    1, b"", "start.sh: /tmp/k7 is not root's own folder: "
                    "remove it (sudo rm -r /tmp/k7) and run this again\n"))
                self.assertFalse(os.path.exists(K7 + "/before.txt"))
                self.assertFalse(os.path.exists("/tmp/elsewhere/k7tune"))
                if os.path.islink(RAM):
                    os.remove(RAM)
                    os.rmdir("/tmp/elsewhere")
                else:
                    self.assertEqual(os.listdir(RAM), [])
                    os.rmdir(RAM)


def main():
    folder = os.path.abspath(sys.argv.pop(1))
    PROGRAMS.update(
        k7tune=os.environ.get("K7TUNE_PROGRAM") or os.path.join(folder, "k7tune"),
        k7cmos=os.environ.get("K7CMOS_PROGRAM") or os.path.join(folder, "k7cmos"))
    BESIDE.append(folder)
    if os.environ.get("K7TUNE_STICK_TEST_NAMESPACE"):
        unittest.main()
        return
    if os.geteuid() != 0:
        why = "it needs root for its mount namespaces"
        if os.environ.get("CI"):
            print("live stick test: FAILED: " + why + " (CI runs as root)")
            sys.exit(1)
        print("live stick test: SKIPPED: " + why)
        sys.exit(SKIP)
    # Each test in a namespace of its own, the programs named by absolute
    # paths outside the /tmp that it hides.
    failed = 0
    for name in ("test_readme_steps", "test_section_learned_lands_on_the_stick",
                 "test_guided_step_keeps_its_dump_on_the_stick",
                 "test_folder_that_is_not_roots_own_is_refused"):
        failed |= subprocess.run(
            ["unshare", "--mount", "--propagation", "private", sys.executable,
             os.path.abspath(__file__), folder, "LiveStick." + name] + sys.argv[1:],
            env=dict(os.environ, K7TUNE_STICK_TEST_NAMESPACE="1",
                     K7TUNE_PROGRAM=PROGRAMS["k7tune"],
                     K7CMOS_PROGRAM=PROGRAMS["k7cmos"])).returncode
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
