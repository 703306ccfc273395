"""FreeDOS on SeaBIOS in QEMU, headless, for the tests: floppies made from
the FreeDOS boot floppy in third_party/freedos with mtools, one boot of
qemu-system-i386 (TCG, no network) per batch of runs, the results read
back from the floppy, and the screen read from the VGA text buffer; and
what the programs must leave on QEMU's CMOS of 128 registers with 8 bits
each: the test's CMOS images and tables, and the changes of /i and /m on
them.

A batch ends with QUIT.COM, which flushes DOS's buffers and stops QEMU
through its isa-debug-exit port; QEMU's exit status is then 1. Errorlevels
are caught inside the batch: FreeCOM expands %ERRORLEVEL%.
"""
import gzip
import os
import random
import shutil
import socket
import subprocess
import time

import cmos_model
from cmos_model import (FSB_BYTES, changed, dos_lines, preset_writes,
                        timing_writes)

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
BASE_IMAGE = os.path.join(SOURCE, "third_party", "freedos",
                          "freedos-boot-1440k.img.gz")
QEMU = "qemu-system-i386"
SEABIOS = "/usr/share/seabios/bios-256k.bin"

# Measured on QEMU 7.2 with SeaBIOS 1.16.2: the firmware's date stamp, and
# a CMOS of 128 registers that keeps all 8 bits, where 32h and 37h are both
# the clock's century (a write moves the guest's clock) and 00h-0Dh are the
# running clock and its status.
BIOS_DATE = b"06/23/99"
# FreeCOM's prompt in the root of the boot floppy, a line of the screen.
PROMPT = "A:\\>"
VERSION = "990623"
CENTURY = (0x32, 0x37)
CLOCK = range(0x0E)


def missing_tools():
    """The tools this needs that are not here, each with its package."""
    missing = []
    if shutil.which(QEMU) is None:
        missing.append(QEMU + " (package qemu-system-x86)")
    if not os.path.isfile(SEABIOS):
        missing.append(SEABIOS + " (package seabios)")
    if shutil.which("mcopy") is None:
        missing.append("mtools (package mtools)")
    return missing


def settled(index):
    """The registers a test compares byte for byte: all but the clock's."""
    return index not in CLOCK and index not in CENTURY


def mtools(*args):
    """Runs an mtools command, its messages kept unless it fails; returns
    what it wrote on standard output (a file copied to "-")."""
    return subprocess.run(args, check=True, capture_output=True,
                          env=dict(os.environ, MTOOLS_NO_VFAT="1")).stdout


def make_floppy(path, tree=None, base=None):
    """Writes a boot floppy at path: the FreeDOS floppy (or the image at
    base) with the folder tree copied onto it, subfolders included."""
    if base is None:
        with gzip.open(BASE_IMAGE, "rb") as f:
            image = f.read()
    else:
        with open(base, "rb") as f:
            image = f.read()
    with open(path, "wb") as f:
        f.write(image)
    if tree is not None and os.listdir(tree):
        mtools("mcopy", "-s", "-o", "-i", path,
               *[os.path.join(tree, n) for n in sorted(os.listdir(tree))],
               "::")


def read_floppy(path, into):
    """Copies every file of the floppy at path into the folder into."""
    os.makedirs(into, exist_ok=True)
    mtools("mcopy", "-s", "-n", "-i", path, "::*", into)


def free_bytes(path):
    """The free bytes that the floppy at path has left."""
    listing = subprocess.run(["mdir", "-i", path, "::"], check=True,
                             capture_output=True, text=True).stdout
    last = listing.strip().splitlines()[-1]
    return int(last.split("bytes free")[0].replace(" ", ""))


def last_line(screen):
    """The screen's last line that is not blank: where the cursor is."""
    return next((line for line in reversed(screen) if line), "")


class Monitor:
    """QEMU's human monitor on a unix socket: the screen read from the VGA
    text buffer, keys typed."""

    def __init__(self, path, timeout):
        deadline = time.time() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        self.sock.settimeout(timeout)
        self.command(None)

    def close(self):
        self.sock.close()

    def command(self, line):
        if line is not None:
            self.sock.sendall(line.encode() + b"\n")
        reply = b""
        while not reply.endswith(b"(qemu) "):
            data = self.sock.recv(4096)
            if not data:
                break
            reply += data
        return reply

    def screen(self, work):
        """The 25 lines of the text screen, trailing blanks dropped."""
        path = os.path.join(work, "screen.bin")
        self.command('pmemsave 0xb8000 4000 "%s"' % path)
        with open(path, "rb") as f:
            cells = f.read()
        return [cells[row * 160:row * 160 + 160:2].decode("cp437").rstrip()
                for row in range(25)]

    def await_screen(self, work, ready, timeout):
        """The screen once ready(screen) holds; None after timeout seconds."""
        deadline = time.time() + timeout
        while True:
            screen = self.screen(work)
            if ready(screen):
                return screen
            if time.time() > deadline:
                return None
            time.sleep(0.05)

    def type_line(self, work, text, timeout=60, prompt=PROMPT):
        """Types text at the prompt (the shell's PROMPT, or a program's
        question that the screen's last line shows), then Enter. Each key
        waits until the one before it shows on its line: the BIOS holds 15
        keys, and a guest that a busy host slows down would drop those typed
        ahead of it. False when a key did not show within timeout seconds."""
        names = {":": "shift-semicolon", "\\": "backslash", ".": "dot",
                 " ": "spc", "/": "slash"}
        typed = ""
        for char in text.lower():
            self.command("sendkey " + names.get(char, char))
            typed += char
            line = (prompt + typed).rstrip()
            if self.await_screen(work, lambda s: last_line(s) == line,
                                 timeout) is None:
                return False
        self.command("sendkey ret")
        return True


def boot(work, floppy, drive_b=None, timeout=120, read_only=False,
         clock=None, steer=None):
    """Boots the floppy and waits for QEMU to end; returns its exit status
    (1 after QUIT.COM; None when it had to be killed). steer(monitor), when
    given, runs beside the guest and may read the screen and type."""
    drive = "file=%s,if=floppy,index=0,format=raw" % floppy
    if read_only:
        drive += ",readonly=on"
    command = [QEMU, "-machine", "pc", "-accel", "tcg", "-m", "16",
               "-bios", SEABIOS, "-drive", drive, "-boot", "a",
               "-display", "none", "-no-reboot", "-nic", "none",
               "-serial", "none", "-parallel", "none",
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
    if drive_b is not None:
        command += ["-drive", "file=%s,if=floppy,index=1,format=raw" % drive_b]
    if clock is not None:
        command += ["-rtc", "base=%s,clock=vm" % clock]
    monitor_path = os.path.join(work, "monitor.sock")
    command += ["-monitor", "unix:%s,server=on,wait=off" % monitor_path]
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        if steer is not None:
            monitor = Monitor(monitor_path, timeout)
            try:
                steer(monitor)
            finally:
                monitor.close()
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


# ---- the test's CMOS images and tables ------------------------------------

def image(seed, **fixed):
    """128 bytes of CMOS, every bit pattern likely in 0Eh-7Fh; the clock's
    registers are never written, and 32h and 37h hold the century 20h as
    QEMU's clock has it (a file that /r restores keeps them so, or the
    guest's clock would move)."""
    rng = random.Random(seed)
    cmos = bytearray(rng.randrange(256) for _ in range(128))
    cmos[0:0x0E] = bytes(0x0E)
    cmos[0x32] = cmos[0x37] = 0x20
    for name, value in fixed.items():
        cmos[int(name[1:], 16)] = value
    return bytes(cmos)


# The start of most cases: preset 3 (110MHz) in force, timing word 4A93h.
START = image(1999, x0E=0x00, x0F=0x00, x70=0x62, x71=0x3C, x72=0x20,
              x57=0x4A, x58=0x93)
# START with every byte of 0Eh-7Fh changed, bit 7 included, but the century.
OTHER = bytes(b if i < 0x0E or i in (0x32, 0x37) else b ^ 0xA5
              for i, b in enumerate(START))

# The test's own tables, for SeaBIOS's date. Preset 9 and CAS latency 2.5
# and 3 set bit 7 of their bytes, which DOSBox's CMOS would drop.
PRESETS = [("100MHz", "0xx00000", "xxxxxxxx"), ("105MHz", "0xx00001", "xxxxxxxx"),
           ("110MHz", "0xx00010", "xxxxxxxx"), ("115MHz", "0xx00011", "xxxxxxxx"),
           ("120MHz", "0xx00100", "xxxxxxxx"), ("124MHz", "0xx00101", "xxxxxxxx"),
           ("133MHz", "0xx00110", "xxxxxxxx"), ("140MHz", "0xx00111", "xxxxxxxx"),
           ("bit7", "1xxxxxxx", "xxxxxxxx", "1xxxxxxx")]
FSB_HEADER = "[%s] FreeDOS test (SeaBIOS, 8 bits a byte)" % VERSION
MEM_HEADER = "[%s] FreeDOS test (SeaBIOS, 8 bits a byte)" % VERSION
TEMPLATE = "xxAAxBBxCCxxxxDD"
FSBALL = dos_lines("; the FreeDOS stage's own presets", FSB_HEADER,
                   *(" ".join(p) for p in PRESETS))
MEMALL = dos_lines("; the FreeDOS stage's own timing layout", MEM_HEADER,
                   TEMPLATE)
# Each field's code for each answer, as the questions list them.
CODES = {"A": {"2": 1, "3": 0, "4": 2},
         "B": {"4": 3, "5": 2, "6": 0, "7": 1},
         "C": {"0": 0, "2": 1, "2.5": 2, "3": 3},
         "D": {"0": 0, "1": 1, "2": 2, "3": 3}}


def saved_dump(cmos):
    """A file of /s on this board."""
    return cmos_model.saved_dump(VERSION, cmos)


def preset_bytes(cmos, n):
    """Preset n's three bytes (70h-72h) on cmos, those it keeps included."""
    return {**{i: cmos[i] for i in FSB_BYTES},
            **preset_writes(cmos, PRESETS[n - 1][1:])}


def after_fsb(cmos, n):
    return changed(cmos, preset_bytes(cmos, n))


def in_force(cmos):
    return [n for n in range(1, 10)
            if all(cmos[i] == v for i, v in preset_bytes(cmos, n).items())]


def memory_writes(cmos, answers):
    """57h/58h once the answers (letter: answer) are merged by TEMPLATE."""
    return timing_writes(cmos, TEMPLATE, {letter: CODES[letter][answer]
                                          for letter, answer in answers.items()})


def timing_word(cmos, answers):
    writes = memory_writes(cmos, answers)
    return writes[0x57] << 8 | writes[0x58]


def after_memory(cmos, answers):
    return changed(cmos, memory_writes(cmos, answers))
