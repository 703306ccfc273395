"""Runs DOS programs in one headless DOSBox session and knows DOSBox's board.

A session costs most of a second, so a test lays out one folder per case
under a root that becomes drive C:, writes one batch file with every run,
and looks at the folders afterwards. Errorlevels are caught inside the batch
(DOSBox itself always exits 0): after each run, CALL C:\\EL.BAT FOLDER
appends the errorlevel to FOLDER\\EL.TXT.
"""
import os
import subprocess

import cmos_model
from cmos_model import dos_lines

# Measured in DOSBox 0.74-3: its firmware's date stamp, and a CMOS of 64
# registers (index AND 3Fh) that keeps 7 bits of a written value, ignores
# writes to 32h (the century) and keeps no checksum.
BIOS_DATE = b"01/01/92"
CMOS_REGISTERS = 0x40
CENTURY = 0x32
# Registers 00h-0Dh, the running clock, show twice: at 00h and at 40h.
CLOCK_ROWS = (0x00, 0x40)
# The version the programs read from that date, and the headers of the
# sample tables' sections for it.
BIOS_VERSION = "920101"
FSB_SECTION = "[920101] DOSBox (CMOS keeps 7 bits, 0x70 is its 0x30)"
MEM_SECTION = "[920101] DOSBox (CMOS keeps 7 bits, 0x57 is its 0x17)"
# Its CMOS as a session starts (measured), at the registers the programs'
# changes read or write: 70h-72h are its 30h-32h, 57h/58h its 17h/18h.
SESSION_START = {0x30: 0x00, 0x31: 0x3C, 0x32: 0x20, 0x17: 0x00, 0x18: 0x3C,
                 0x3E: 0x00, 0x3F: 0x00}

CONFIG = """[sdl]
output=surface
[cpu]
cycles=max
[autoexec]
"""


def errorlevel_batch():
    """EL.BAT: the first IF ERRORLEVEL N that holds, from 255 down, is it."""
    lines = [f"if errorlevel {n} goto e{n}" for n in range(255, -1, -1)]
    for n in range(255, -1, -1):
        lines += [f":e{n}", f"echo {n}>>%1\\EL.TXT", "goto end"]
    lines.append(":end")
    return dos_lines(*lines)


def run_session(root, batch_lines, timeout=120):
    """Runs the lines as C:\\RUN.BAT with root mounted as C:."""
    with open(os.path.join(root, "EL.BAT"), "wb") as f:
        f.write(errorlevel_batch())
    with open(os.path.join(root, "RUN.BAT"), "wb") as f:
        f.write(dos_lines(*batch_lines))
    config = os.path.join(root, "DOSBOX.CNF")
    with open(config, "w") as f:
        f.write(CONFIG)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               HOME=root)
    # A run that waits for the console would hang the session: the timeout
    # turns that into a failure instead. A DOSBox whose guest has run wild
    # may not heed SIGTERM: a SIGKILL follows.
    subprocess.run(["timeout", "-k", "5", str(timeout), "dosbox", "-conf", config,
                    "-c", f"mount c {root}", "-c", "c:",
                    "-c", r"call C:\RUN.BAT", "-c", "exit"],
                   env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def errorlevels(folder):
    path = os.path.join(folder, "EL.TXT")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return [int(n) for n in f.read().split()]


def without_clock(dump):
    """A dump with the running clock's values blotted out, at 00h and 40h."""
    return cmos_model.without_clock(dump, CLOCK_ROWS)


def clock_register(index):
    """Time, date and status registers 00h-0Dh, which DOSBox keeps running."""
    return index % CMOS_REGISTERS < 0x0E


def apply_writes(view, writes):
    """What /d shows after the writes on DOSBox's CMOS, from what it showed
    before: each write lands in register index AND 3Fh, 7 bits kept."""
    registers = bytearray(view[:CMOS_REGISTERS])
    for index, value in writes:
        if index % CMOS_REGISTERS != CENTURY:
            registers[index % CMOS_REGISTERS] = value & 0x7F
    return bytes(registers) * 2
