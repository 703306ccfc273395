#!/usr/bin/env python3
"""The real-hardware backend's refusals, on this host without its devices.

Each case runs k7tune (with no K7TUNE_BOARD) in a mount namespace of its own
whose /dev is an empty tmpfs, holding at most stand-ins made for the case:
regular files, or nodes of the null and zero devices, and a /proc/ioports of
the case's own. The host's own /dev/nvram, /dev/port and /dev/mem are never
reachable from there: the case refuses to start if a node with their numbers
turns up.

Usage: linux_refusal_test.py K7TUNE (K7TUNE_PROGRAM, when set, names another
build to run instead). Exit 77 (skipped) where no mount namespace can be
made (not root).
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

SKIP = 77
PORT_LISTS = {
    "ports-held": "0000-0cf7 : PCI Bus 0000:00\n  0000-001f : dma1\n"
                  "  0060-0060 : keyboard\n  0070-0077 : rtc0\n",
    "ports-free": "0000-0cf7 : PCI Bus 0000:00\n  0000-001f : dma1\n"
                  "  0060-0060 : keyboard\n  0080-008f : dma page reg\n",
}
NOT_ROOT = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
FAKE_CMOS = bytes(range(128))
NO_DEVICE = "this kernel offers no such device: boot one that does, or use " \
            "the DOS build"
REFUSED = "the kernel refuses the firmware range 0xF0000-0xFFFFF " \
          "(STRICT_DEVMEM): boot a kernel that allows it, or use the DOS build"

# What /proc/ioports says: a kernel driver on the CMOS ports, or none.
PORTS_HELD = "mount --bind /fake/ports-held /proc/ioports"
PORTS_FREE = "mount --bind /fake/ports-free /proc/ioports"
NVRAM = "mknod /dev/nvram c 1 5"  # zeros stand in for the driver's bytes

# name, what /dev (and /proc) holds, run as root?, mode, the line on stderr
CASES = [
    ("no devices", [], True, "/d",
     "/dev/nvram: No such file or directory; load the kernel's CMOS driver "
     "(modprobe nvram), or use the DOS build"),
    ("/dev/nvram reads nothing", ["mknod /dev/nvram c 1 3"], True, "/i",
     "/dev/nvram: no CMOS byte at its start; k7tune reaches CMOS only "
     "through the kernel's nvram driver"),
    ("no /dev/port, ports free", [NVRAM, PORTS_FREE], True, "/d",
     "/dev/port: No such file or directory; " + NO_DEVICE),
    # Ports that a driver holds are never opened, so no /dev/port is missed.
    ("no /dev/mem, ports held", [NVRAM, PORTS_HELD], True, "/d",
     "/dev/mem: No such file or directory; " + NO_DEVICE),
    # A socket in its place: opening it fails (ENXIO).
    ("an unreadable /proc/ioports counts as held",
     [NVRAM, "mount --bind /fake/ports-gone /proc/ioports"], True, "/d",
     "/dev/mem: No such file or directory; " + NO_DEVICE),
    ("/dev/mem ends early", [NVRAM, PORTS_FREE, "mknod /dev/port c 1 3",
                             "mknod /dev/mem c 1 3"], True, "/m",
     "/dev/mem: ends before 0x100000; k7tune needs the physical memory "
     "device"),
    ("firmware reads as zeros",
     [NVRAM, PORTS_HELD, "mknod /dev/mem c 1 5"], True, "/b",
     "/dev/mem: the firmware segment reads as zeros; " + REFUSED),
    ("not root", ["cp /fake/cmos /dev/nvram", "chmod 600 /dev/nvram",
                  "mknod /dev/mem c 1 5"], False, "/b",
     "/dev/nvram: Permission denied; run k7tune as root"),
    ("not root, usage", ["cp /fake/cmos /dev/nvram", "chmod 600 /dev/nvram"],
     False, "", "/dev/nvram: Permission denied; run k7tune as root"),
    ("a file in place of the device",
     ["cp /fake/cmos /dev/nvram", "chmod 666 /dev/nvram"], True, "/i",
     "/dev/nvram: not a character device; k7tune reaches the board only "
     "through the kernel's device"),
    ("a file in place of /dev/port",
     [NVRAM, PORTS_FREE, "cp /fake/cmos /dev/port"], True, "/d",
     "/dev/port: not a character device; k7tune reaches the board only "
     "through the kernel's device"),
    # A closed handle is filled from /dev/null before any device is opened;
    # without /dev/null the run ends there.
    ("standard output closed, no /dev/null", ["mknod /dev/port c 1 3"], True,
     "/d >&-", "/dev/null: No such file or directory"),
    # A slip in the environment is no request for the real board.
    ("K7TUNE_BOARD set but empty", ["cp /fake/cmos /dev/nvram"], True, "/d",
     "K7TUNE_BOARD: empty; name a simulated board's directory, or unset it "
     "to use the real hardware", "K7TUNE_BOARD="),
]


def guarded_script(work, setup, as_root, mode, board):
    lines = ["set -e", "mount -t tmpfs k7tune-test /dev"] + setup + [
        # mem is 1:1, port 1:4 and nvram 10:144; none may ever be here.
        'for node in /dev/*; do',
        '  if [ -c "$node" ]; then',
        '    case $(stat -c %t:%T "$node") in 1:1|1:4|a:90) exit 99;; esac',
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
    program_source = os.environ.get("K7TUNE_PROGRAM") or sys.argv[1]
    work = tempfile.mkdtemp(prefix="k7tune-refusal-")
    os.chmod(work, 0o755)
    shutil.copy(program_source, os.path.join(work, "k7tune"))
    with open(os.path.join(work, "cmos"), "wb") as f:
        f.write(FAKE_CMOS)
    for name, body in PORT_LISTS.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(body)
    with socket.socket(socket.AF_UNIX) as gone:
        gone.bind(os.path.join(work, "ports-gone"))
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
            print("FAIL  a stand-in for a device was written")
            failed += 1
    shutil.rmtree(work)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
