#!/usr/bin/env python3
"""What a newcomer meets on a machine that lacks the test dependencies, in a
fresh copy of the source tree and mount namespaces that hide them:

- without GoogleTest, ./demo builds the programs alone and runs them (/d,
  /b into the caller's directory, a board with a file missing, reset, and
  k7cmos's round trip of /s, /i, /c, /r and its /t), and the host preset
  names what is missing;
- without DOSBox, the dos preset builds K7TUNE.COM (the same bytes as the
  build given), ctest says that the DOSBox tests were left out, and under
  CI the configure step fails instead;
- without QEMU and nasm, ./demo floppy names both packages in one line,
  and with an image of its own to boot, QEMU's alone;
- without the 32-bit headers or libraries (g++-multilib, libc6-dev-i386),
  the linux-static preset stops at configure with one message naming both.

Usage: bare_machine_test.py --host HOST-K7TUNE --dos K7TUNE.COM
Exit code 0: passed; 1: a check failed; 77: no mount namespace here (not
root), never under CI.
"""
import argparse
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = 77
GTEST = (glob.glob("/usr/lib/*/cmake/GTest") +
         glob.glob("/usr/local/lib/*/cmake/GTest") +
         ["/usr/lib/cmake/GTest", "/usr/local/lib/cmake/GTest",
          "/usr/include/gtest", "/usr/local/include/gtest"])
DOSBOX = ["/usr/bin/dosbox", "/usr/local/bin/dosbox", "/usr/games/dosbox"]
# What each multilib package brings that a 32-bit build cannot do without:
# gcc-multilib's link /usr/include/asm (the kernel's asm/errno.h for -m32;
# its target, the 64-bit folder, is hidden in its place), and the 32-bit
# libraries of libc6-dev-i386 and the compiler's 32-bit side.
MULTILIB = {"the 32-bit headers": ["/usr/include/asm"],
            "the 32-bit libraries": ["/usr/lib32"] +
            glob.glob("/usr/lib/gcc/x86_64-linux-gnu/*/32")}
failures = []


def check(ok, what, detail=""):
    print(("  ok    " if ok else "  FAIL  ") + what)
    if not ok:
        if detail:
            print("        " + str(detail).replace("\n", "\n        "))
        failures.append(what)
    return ok


def fresh_copy(work):
    """The source tree as a clone has it, changes not yet committed
    included: no build folder, no caches, a git index of its own (the DOS
    package takes its source list from git)."""
    copy = os.path.join(work, "k7tune")
    shutil.copytree(SOURCE, copy, symlinks=True, ignore=shutil.ignore_patterns(
        "build", ".git", "__pycache__"))
    for git in (["init", "-q"], ["add", "-A"]):
        subprocess.run(["git"] + git, cwd=copy, check=True)
    return copy


def hidden(paths, command, cwd, env=None, stdin=b""):
    """Runs command where each existing path of paths is hidden: a folder
    behind an empty tmpfs, a file behind an empty file that is not
    executable."""
    empty = os.path.join(os.path.dirname(cwd.rstrip("/")), "empty-file")
    open(empty, "w").close()
    os.chmod(empty, 0o644)
    mounts = []
    for path in paths:
        if os.path.isdir(path):
            mounts.append("mount -t tmpfs none '%s'" % path)
        elif os.path.exists(path):
            mounts.append("mount --bind '%s' '%s'" % (empty, path))
    script = " && ".join(mounts + ['exec "$@"'])
    return subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c", script,
         "sh"] + command, cwd=cwd, env=env, capture_output=True, timeout=600,
        input=stdin)


def program_run(program, board, args, cwd, stdin=b""):
    env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
    env["K7TUNE_BOARD"] = board
    return subprocess.run([program] + args, cwd=cwd, env=env,
                          capture_output=True, input=stdin)


def cmake_error(stderr):
    """The text of CMake's error message, its lines joined."""
    found = re.search(r"CMake Error at [^\n]*:\n((?:  .*\n)+)", stderr)
    return " ".join(found.group(1).split()) if found else stderr


def without_googletest(copy, work, host):
    env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
    caller = os.path.join(work, "caller")
    os.mkdir(caller)
    board = os.path.join(work, "board")
    shutil.copytree(os.path.join(copy, "boards", "demo"), board)
    wanted_d = program_run(host, board, ["/d"], caller)
    wanted_b = program_run(host, board, ["/b"], caller)
    with open(os.path.join(caller, "bios.bin"), "rb") as f:
        image = f.read()
    os.remove(os.path.join(caller, "bios.bin"))
    demo = os.path.join(copy, "demo")

    def run_demo(*args, stdin=b""):
        return hidden(GTEST, [demo] + list(args), caller, env, stdin)

    r = run_demo("/d")
    if check(r.returncode == 0 and r.stdout == wanted_d.stdout and
             r.stderr == b"",
             "./demo /d builds the program alone and dumps the demo board",
             "exit %d\n%s" % (r.returncode, (r.stderr or r.stdout).decode())):
        demo_board(run_demo, copy, caller, wanted_d, wanted_b, image)
        demo_k7cmos(run_demo, copy, work, caller, host)

    r = hidden(GTEST, ["cmake", "--preset", "host"], copy, env)
    message = ("The tests cannot be built: missing GoogleTest (Debian: "
               "libgtest-dev). Install that, or build the program alone: "
               "./demo does, and so does cmake with -DBUILD_TESTING=OFF.")
    check(r.returncode != 0 and cmake_error(r.stderr.decode()) == message,
          "cmake --preset host names GoogleTest as missing",
          cmake_error(r.stderr.decode()))


def demo_board(run_demo, copy, caller, wanted_d, wanted_b, image):
    r = run_demo("/b")
    in_caller = sorted(os.listdir(caller))
    check(r.returncode == 0 and r.stdout == wanted_b.stdout and
          in_caller == ["bios.bin"] and
          open(os.path.join(caller, "bios.bin"), "rb").read() == image and
          not os.path.exists(os.path.join(copy, "bios.bin")),
          "./demo /b writes bios.bin into the caller's directory only",
          "exit %d, caller's directory %s" % (r.returncode, in_caller))
    cmos = os.path.join(copy, "build", "demo-board", "cmos.bin")
    if os.path.exists(cmos):
        os.remove(cmos)
    r = run_demo("/d")
    wanted = ("k7tune: %s: missing\n"
              "demo: ./demo reset makes a fresh demo board\n" % cmos).encode()
    check(r.returncode == 1 and r.stdout == b"" and r.stderr == wanted,
          "a demo board with cmos.bin missing: the hint to ./demo reset",
          "exit %d, stderr %r" % (r.returncode, r.stderr))
    r = run_demo("reset")
    again = run_demo("/d")
    check(r.stdout == b"demo board reset\n" and again.returncode == 0 and
          again.stdout == wanted_d.stdout,
          "./demo reset makes a fresh board that ./demo /d dumps")


def readme_round_trip(copy):
    """The commands of the README's round trip, as (arguments of ./demo,
    standard input): a line "printf 'TEXT' | ./demo ARGS" gives TEXT, its
    \\r and \\n as printf reads them."""
    with open(os.path.join(copy, "README.md")) as f:
        readme = f.read()
    block = readme.split("The round trip on the demo board")[1]
    block = block.split("\n\n")[1]
    steps = []
    for line in block.splitlines():
        command = shlex.split(line.split("#")[0])
        stdin = b""
        if command[0] == "printf":
            stdin = command[1].replace("\\r", "\r").replace(
                "\\n", "\n").encode()
            command = command[3:]
        steps.append((command[1:], stdin))
    return steps


def demo_k7cmos(run_demo, copy, work, caller, host):
    """The README's round trip on a fresh demo board, each step against the
    host build's k7tune and k7cmos run the same way on a copy of the
    board: the same output, exit code and saved file."""
    twin = os.path.join(work, "twin")
    twin_board = os.path.join(work, "twin-board")
    os.mkdir(twin)
    shutil.copytree(os.path.join(copy, "boards", "demo"), twin_board)
    for name in os.listdir(caller):
        os.remove(os.path.join(caller, name))
    run_demo("reset")
    steps = readme_round_trip(copy)
    # What each step of the README must end with: the change shows, the
    # restore writes it back, nothing differs after.
    codes = [0, 0, 1, 0, 0]
    if not check([args for args, _ in steps] == [
            ["k7cmos", "/s", "before.txt"], ["/i"],
            ["k7cmos", "/c", "before.txt"], ["k7cmos", "/r", "before.txt"],
            ["k7cmos", "/c", "before.txt"]],
            "the README's round trip: /s, /i, /c, /r, /c", steps):
        return
    steps = [(args, stdin, code) for (args, stdin), code in zip(steps, codes)]
    steps.append((["k7cmos", "/t"], b"", 0))
    for args, stdin, code in steps:
        r = run_demo(*args, stdin=stdin)
        program = os.path.join(os.path.dirname(host), "k7cmos") \
            if args[0] == "k7cmos" else host
        wanted = program_run(program, twin_board,
                             [a for a in args if a != "k7cmos"], twin, stdin)
        if not check(r.returncode == code == wanted.returncode and
                     r.stdout == wanted.stdout and r.stderr == wanted.stderr,
                     "./demo " + " ".join(args) + ": as the host build, exit "
                     + str(code),
                     "exit %d, output\n%s" % (r.returncode,
                                              (r.stdout + r.stderr).decode())):
            return
    with open(os.path.join(caller, "before.txt"), "rb") as f, \
            open(os.path.join(twin, "before.txt"), "rb") as g:
        check(f.read() == g.read() and os.listdir(caller) == ["before.txt"],
              "./demo k7cmos /s saves into the caller's directory only")


def without_dosbox(copy, com):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("K7TUNE") and k != "CI"}
    steps = [["cmake", "--preset", "dos"],
             ["cmake", "--build", "--preset", "dos", "-j",
              str(os.cpu_count() or 2)]]
    for step in steps:
        r = hidden(DOSBOX, step, copy, env)
        if not check(r.returncode == 0, " ".join(step[:3]) + " without DOSBox",
                     (r.stderr or r.stdout).decode()[-2000:]):
            return
    with open(com, "rb") as f:
        wanted = f.read()
    with open(os.path.join(copy, "build", "dos", "K7TUNE.COM"), "rb") as f:
        check(f.read() == wanted, "K7TUNE.COM built without DOSBox is the same"
              " bytes as " + com)
    r = hidden(DOSBOX, ["ctest", "--preset", "dos"], copy, env)
    out = r.stdout.decode()
    # The DOSBox tests, and nothing else, listed as not run.
    left_out = re.compile(r"The following tests did not run:\n"
                          r"\t +\d+ - DOSBox tests \(left out: DOSBox is not "
                          r"installed\) \(Skipped\)\n\n*\Z")
    check(r.returncode == 0 and left_out.search(out) is not None and
          re.search(r"Test +#1: dos_package \.+ +Passed", out) is not None,
          "ctest --preset dos says the DOSBox tests were left out", out)
    r = hidden(DOSBOX, ["cmake", "--preset", "dos"], copy, dict(env, CI="1"))
    check(r.returncode != 0 and
          cmake_error(r.stderr.decode()).startswith("Could not find DOSBOX"),
          "under CI, cmake --preset dos without DOSBox fails",
          r.stderr.decode()[-2000:])


def without_qemu(copy, work):
    env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
    demo = os.path.join(copy, "demo")
    tools = [os.path.join(folder, tool) for tool in ("qemu-system-i386", "nasm")
             for folder in os.environ["PATH"].split(os.pathsep)]
    image = os.path.join(work, "K7TUNE.IMG")
    open(image, "wb").close()
    for args, packages in ((["floppy"], "qemu-system-x86 nasm"),
                           (["floppy", image], "qemu-system-x86")):
        r = hidden(tools, [demo] + args, copy, env)
        wanted = ("demo: ./demo floppy needs %s (sudo apt-get install %s)\n"
                  % (packages, packages)).encode()
        check(r.returncode == 1 and r.stdout == b"" and r.stderr == wanted,
              "./demo %s without QEMU and nasm names %s"
              % (" ".join(args[:1] + ["IMAGE"] * (len(args) - 1)), packages),
              "exit %d, stderr %r" % (r.returncode, r.stderr))
    check(not os.path.exists(os.path.join(copy, "build", "demo-floppy.img")),
          "./demo floppy without QEMU makes no copy")


def without_multilib(copy):
    env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
    message = ("A 32-bit (-m32) program does not link here: install "
               "g++-multilib and libc6-dev-i386 (apt-get install g++-multilib "
               "libc6-dev-i386), then run cmake --preset linux-static again.")
    for what, paths in MULTILIB.items():
        shutil.rmtree(os.path.join(copy, "build", "linux-static"),
                      ignore_errors=True)
        r = hidden(paths, ["cmake", "--preset", "linux-static"], copy, env)
        check(r.returncode != 0 and cmake_error(r.stderr.decode()) == message,
              "cmake --preset linux-static without %s names the packages"
              % what, cmake_error(r.stderr.decode()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", required=True, help="host k7tune")
    parser.add_argument("--dos", required=True, help="K7TUNE.COM")
    args = parser.parse_args()
    host = os.path.abspath(args.host)
    com = os.path.abspath(args.dos)
    if os.geteuid() != 0:
        why = "it needs root for its mount namespaces"
        if os.environ.get("CI"):
            print("bare machine test: FAILED: " + why + " (CI runs as root)")
            return 1
        print("bare machine test: SKIPPED: " + why)
        return SKIP
    work = tempfile.mkdtemp(prefix="k7tune-bare-")
    copy = fresh_copy(work)
    without_googletest(copy, work, host)
    without_dosbox(copy, com)
    without_qemu(copy, work)
    without_multilib(copy)
    if failures:
        print("bare machine test: %d check(s) failed; files kept in %s"
              % (len(failures), work))
        return 1
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
