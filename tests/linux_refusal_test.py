#!/usr/bin/env python3
"""The real-hardware backend's refusals, on this host without its devices.

Each case runs k7tune (with no K7TUNE_BOARD) in a mount namespace of its own
whose /dev is an empty tmpfs, holding at most stand-ins made for the case:
regular files, or nodes of the null and zero devices. The host's own
/dev/port and /dev/mem are never reachable from there: the case refuses to
start if a node with their numbers turns up.

Usage: linux_refusal_test.py K7TUNE. Exit 77 (skipped) where no mount
namespace can be made (not root).
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
NOT_ROOT = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
FAKE_CMOS = bytes(range(128))
NO_DEVICE = "this kernel offers no such device: boot one that does, or use " \
            "the DOS build"
REFUSED = "the kernel refuses the firmware range 0xF0000-0xFFFFF " \
          "(STRICT_DEVMEM): boot a kernel that allows it, or use the DOS build"

# name, what /dev holds, run as root?, mode, the one line on stderr
CASES = [
    ("no devices", [], True, "/d",
     "/dev/port: No such file or directory; " + NO_DEVICE),
    ("no /dev/mem", ["mknod /dev/port c 1 3"], True, "/i",
     "/dev/mem: No such file or directory; " + NO_DEVICE),
    ("/dev/mem ends early", ["mknod /dev/port c 1 3", "mknod /dev/mem c 1 3"],
     True, "/m",
     "/dev/mem: ends before 0x100000; k7tune needs the physical memory "
     "device"),
    ("firmware reads as zeros",
     ["mknod /dev/port c 1 3", "mknod /dev/mem c 1 5"], True, "/b",
     "/dev/mem: the firmware segment reads as zeros; " + REFUSED),
    ("not root", ["cp /fake/cmos /dev/port", "chmod 600 /dev/port",
                  "mknod /dev/mem c 1 5"], False, "/b",
     "/dev/port: Permission denied; run k7tune as root"),
    ("not root, usage", ["cp /fake/cmos /dev/port", "chmod 600 /dev/port"],
     False, "", "/dev/port: Permission denied; run k7tune as root"),
    ("a file in place of the device",
     ["cp /fake/cmos /dev/port", "chmod 666 /dev/port"], True, "/i",
     "/dev/port: not a character device; k7tune reaches the board only "
     "through the kernel's device"),
    # A closed handle is filled from /dev/null before any device is opened;
    # without /dev/null the run ends there.
    ("standard output closed, no /dev/null", ["mknod /dev/port c 1 3"], True,
     "/d >&-", "/dev/null: No such file or directory"),
    # A slip in the environment is no request for the real board.
    ("K7TUNE_BOARD set but empty", ["cp /fake/cmos /dev/port"], True, "/d",
     "K7TUNE_BOARD: empty; name a simulated board's directory, or unset it "
     "to use the real hardware", "K7TUNE_BOARD="),
]


def guarded_script(work, setup, as_root, mode, board):
    lines = ["set -e", "mount -t tmpfs k7tune-test /dev"] + setup + [
        # mem is 1:1 and port 1:4; neither may ever be here.
        'for node in /dev/*; do',
        '  if [ -c "$node" ]; then',
        '    case $(stat -c %t:%T "$node") in 1:1|1:4) exit 99;; esac',
        '  fi',
        'done',
        "cd %s/cwd" % work,
        'exec env -u K7TUNE_BOARD -u K7TUNE_TRACE %s %s %s/k7tune %s' % (
            board, "" if as_root else " ".join(NOT_ROOT), work, mode),
    ]
    return "\n".join(lines).replace("/fake", work)


def run_case(work, setup, as_root, mode, board=""):
    cwd = os.path.join(work, "cwd")
    shutil.rmtree(cwd, ignore_errors=True)
    os.mkdir(cwd)
    os.chmod(cwd, 0o777)
    script = guarded_script(work, setup, as_root, mode, board)
    return subprocess.run(["unshare", "--mount", "--propagation", "private",
                           "sh", "-c", script], capture_output=True, timeout=30)


def main():
    if os.geteuid() != 0:
        print("linux refusal test: SKIPPED, it needs root for a mount "
              "namespace with an empty /dev")
        return SKIP
    program_source = sys.argv[1]
    work = tempfile.mkdtemp(prefix="k7tune-refusal-")
    os.chmod(work, 0o755)
    shutil.copy(program_source, os.path.join(work, "k7tune"))
    with open(os.path.join(work, "cmos"), "wb") as f:
        f.write(FAKE_CMOS)
    failed = 0
    for name, setup, as_root, mode, line, *board in CASES:
        run = run_case(work, setup, as_root, mode, *board)
        wanted = ("k7tune: " + line + "\n").encode()
        cwd = os.listdir(os.path.join(work, "cwd"))
        ok = (run.returncode == 1 and run.stdout == b"" and
              run.stderr == wanted and cwd == [])
        print(("ok    " if ok else "FAIL  ") + name)
        if run.returncode == 99:
            print("      stopped: the host's own device was in reach")
        if not ok:
            failed += 1
            print("      exit %d, stdout %r, stderr %r, files %r\n      wanted "
                  "exit 1, no output, stderr %r" % (
                      run.returncode, run.stdout, run.stderr, cwd, wanted))
    with open(os.path.join(work, "cmos"), "rb") as f:
        if f.read() != FAKE_CMOS:
            print("FAIL  the stand-in for /dev/port was written")
            failed += 1
    shutil.rmtree(work)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
