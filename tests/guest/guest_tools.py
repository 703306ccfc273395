"""What both guest tests need: the guest's tools, found or reported
missing, and the runs the guest makes made once more on a simulated board
by the host's programs."""
import os
import shutil
import subprocess

from files import SOURCE, read
from qemu_boot import QEMU, SEABIOS

SKIP = 77


# ---- what the guest needs -------------------------------------------------

def is_static(path):
    """True for a 32-bit x86 ELF program without a program interpreter:
    what runs on the board's processors and in the guest."""
    try:
        elf = read(path)
    except OSError:
        return False
    ELFCLASS32, EM_386, PT_INTERP = 1, 3, 3
    if (elf[:4] != b"\x7fELF" or elf[4] != ELFCLASS32 or
            int.from_bytes(elf[0x12:0x14], "little") != EM_386):
        return False
    phoff = int.from_bytes(elf[0x1C:0x20], "little")
    size = int.from_bytes(elf[0x2A:0x2C], "little")
    count = int.from_bytes(elf[0x2C:0x2E], "little")
    return all(int.from_bytes(elf[phoff + i * size:phoff + i * size + 4],
                              "little") != PT_INTERP for i in range(count))


def find_tools(args):
    missing = []
    qemu = shutil.which(QEMU)
    if qemu is None:
        missing.append(QEMU + " (package qemu-system-x86)")
    if not os.path.isfile(SEABIOS):
        missing.append(SEABIOS + " (package seabios)")
    kernel = busybox = None
    if not missing:
        fetch = subprocess.run([os.path.join(SOURCE, "tools", "fetch-guest")],
                               capture_output=True, text=True)
        found = fetch.stdout.split()
        if fetch.returncode == 0 and len(found) == 2:
            kernel, busybox = (os.path.join(SOURCE, p) for p in found)
        else:
            why = (fetch.stderr.strip().splitlines() or ["failed"])[-1]
            missing.append("Debian's i386 kernel and busybox "
                           "(tools/fetch-guest: " + why + ")")
    if busybox is not None and not is_static(busybox):
        missing.append("a static 32-bit busybox (%s)" % busybox)
    return qemu, busybox, kernel, missing


def tools_or_skip(label, args):
    """The guest's tools, or the exit code when some are missing: a skip,
    but a failure under CI, which installs them."""
    qemu, busybox, kernel, missing = find_tools(args)
    if not missing:
        return (qemu, busybox, kernel), None
    print("%s: missing %s" % (label, "; ".join(missing)))
    if os.environ.get("CI"):
        print("%s: FAILED (CI installs these; see .ci/run)" % label)
        return None, 1
    print("%s: SKIPPED (install them, as .ci/run does, to run it)" % label)
    return None, SKIP


# ---- the same runs on a simulated board ------------------------------------

def run_on_board(host_k7tune, work, name, cmos, firmware, answers, mode,
                 args=(), files=None):
    """host_k7tune (or k7cmos) run with the arguments mode and args, in a
    folder of its own that holds the tables and files (name: bytes)."""
    folder = os.path.join(work, "sim-" + name)
    board = os.path.join(folder, "board")
    os.makedirs(board)
    shutil.copy(host_k7tune, folder)
    for file, body in (files or {}).items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(body)
    for table in ["fsball.txt", "memall.txt"]:
        shutil.copy(os.path.join(SOURCE, "tables", table), folder)
    with open(os.path.join(board, "cmos.bin"), "wb") as f:
        f.write(cmos)
    with open(os.path.join(board, "firmware.bin"), "wb") as f:
        f.write(firmware)
    env = {k: v for k, v in os.environ.items() if not k.startswith("K7TUNE")}
    env["K7TUNE_BOARD"] = board
    program = os.path.join(folder, os.path.basename(host_k7tune))
    run = subprocess.run([program, mode] + list(args),
                         input=answers, capture_output=True, env=env,
                         cwd=folder, timeout=30)
    return run, read(os.path.join(board, "cmos.bin"))
