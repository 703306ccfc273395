"""The board's CMOS as the tests model it, on its own, from the manuals and
the tables' rules: the text of a dump and of a change listing, a dump read
back, a table's bit patterns, the checksum at 3Eh/3Fh moved by the
difference of a change, and the changes /i and /m make; and the programs'
fixed texts on DOS. The DOSBox, FreeDOS and Linux guest tests all check the
programs against it; what each board itself keeps or loses lives with its
suite (tests/dos/dosbox.py, tests/freedos/freedos.py)."""
import os
import re

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CHECKSUM_HIGH, CHECKSUM_LOW = 0x3E, 0x3F
# The bytes the setting changes write: the FSB preset's three, the timings'
# word.
FSB_BYTES = (0x70, 0x71, 0x72)
TIMING_HIGH, TIMING_LOW = 0x57, 0x58


def dos_lines(*lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


# ---- the programs' fixed texts --------------------------------------------

def banner(version, bios):
    """k7tune's opening lines, version given, on a board of that BIOS."""
    return dos_lines(
        "k7tune v" + version + " by its two authors (for ECS K7S5A boards only)",
        "Greetings to all the members of the K7S5A owners' web forum!",
        "Free software under the GNU GPL version 2, see gpl.txt",
    ) + b"\nBios version: " + bios.encode() + b"\r\n"


USAGE = b"\n\r" + dos_lines(
    "  /i - run FSB settings",
    "  /m - memory settings(expert mode!)",
    "  /d - dump cmos memory",
    "  /b - dump BIOS at 0xF000")
FSB_PROMPT = b"Set FSB(0=none): "
FSB_HINT = dos_lines("Please answer with a number from 0 to 9.")
MEM_PROMPTS = [b"RAS Precharge time(2, 3, 4): ",
               b"RAS Active time(4, 5, 6, 7): ",
               b"CAS Latency(0=SPD, 2, 2.5, 3): ",
               b"DRAM Timing(Configuration 0=SAFE, 1=NORMAL, 2=FAST, 3=ULTRA): "]
CONFIRM = b"Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot"
EXITING = dos_lines("Exiting..")
READ_BACK_FAILED = dos_lines(
    "Terminated, Win2k/XP users are advised to use DOS/win9x startup floppy "
    "disk!")
NO_SECTION = dos_lines("No luck, your BIOS is not on my list.")


def picking(header):
    """The line naming the table section in use, by its header line."""
    return dos_lines("Picking: " + header)


def presets(in_force):
    """The preset list of the test tables (DOSBox's and FreeDOS's alike),
    the preset in force marked."""
    names = ["100MHz", "105MHz", "110MHz", "115MHz", "120MHz", "124MHz",
             "133MHz", "140MHz", "bit7"]
    return dos_lines(*(f"{n + 1}. {name}" + (" <-" if n + 1 == in_force else "")
                       for n, name in enumerate(names)))


def title(version):
    """k7cmos's opening line, version given."""
    return dos_lines("k7cmos v" + version + " saves, compares and restores "
                     "CMOS (ECS K7S5A boards only)")


K7CMOS_USAGE = dos_lines(
    "",
    "  /s FILE         - save CMOS to FILE",
    "  /c FILE [FILE2] - compare FILE with CMOS, or with FILE2",
    "  /r FILE         - restore CMOS from FILE",
    "  /t              - check fsball.txt and memall.txt on this board",
    "  /l              - learn the sections step by step, a dump per boot",
    "  /l fsb FILE...  - learn an fsball.txt section from dumps, one per FSB",
    "  /l mem FILE...  - learn a memall.txt template from dumps named A2..D3")
SAME = dos_lines("No byte of 0x0E-0x7F differs.")
# A dump of another board's firmware, and one cut short.
OTHER_BOARD_DUMP = b"Bios version: 020517\r\n" + b"".join(
    b"%X0 - " % row + b"00 " * 16 + b"\r\n" for row in range(8))
CUT_DUMP = OTHER_BOARD_DUMP[:-30]


# ---- dumps ----------------------------------------------------------------

def dump_table(cmos):
    """The CMOS table as /d prints it after its banner and /s saves it."""
    text = "\nCMOS dump\r\n     " + "".join("%02X " % n for n in range(16))
    text += "\r\n" + "-" * 52
    for row in range(8):
        text += "\r\n%X0 - " % row + "".join(
            "%02X " % b for b in cmos[row * 16:row * 16 + 16])
    return (text + "\r\n").encode("ascii")


def saved_dump(version, cmos):
    """A file of /s: the BIOS version line, then the table."""
    return b"Bios version: " + version.encode() + b"\r\n" + dump_table(cmos)


def parse_dump(text):
    """The 128 bytes of the table that ends text (a /d output, a file of
    /s), from its first "CMOS dump" on; None when that is not a table laid
    out as /d lays it out."""
    at = text.find(b"\nCMOS dump")
    if at < 0:
        return None
    table = text[at:]
    rows = table.split(b"\r\n")[3:11]
    try:
        cmos = bytes.fromhex(b" ".join(row[5:] for row in rows).decode())
    except ValueError:
        return None
    if len(cmos) != 128 or dump_table(cmos) != table:
        return None
    return cmos


def without_clock(dump, rows=(0x00,)):
    """A dump with the values of the running clock's registers (00h-0Dh of
    each row given: 40h too where the registers show twice) blotted out."""
    labels = b"|".join(b"%X0" % (row >> 4) for row in rows)
    return re.sub(rb"(\r\n(?:" + labels + rb") - )((?:[0-9A-F]{2} ){14})",
                  lambda m: m.group(1) + b".. " * 14, dump)


# What QEMU's clock itself changes between two dumps of one boot: its time
# and date (00h-09h), its update-in-progress flag (bit 7 of status register
# A, 0Ah) and its interrupt flags (status register C, 0Ch), which it sets
# every second and every read of them clears.
CLOCK_BYTES = set(range(0x00, 0x0A)) | {0x0C}
CLOCK_BITS = {0x0A: 0x80}


def differences(a, b):
    """The bytes that differ between two dumps of QEMU's CMOS, but for what
    its clock changes, as "INDEX: OLD->NEW"."""
    return ["%02X: %02X->%02X" % (i, a[i], b[i]) for i in range(128)
            if i not in CLOCK_BYTES and
            (a[i] ^ b[i]) & ~CLOCK_BITS.get(i, 0) & 0xFF]


# ---- the tables' rules ----------------------------------------------------

def pattern(byte, bits):
    """A table pattern (bits 7..0: 0, 1, or any other character to keep the
    bit) applied to a byte; bits is text or bytes."""
    if isinstance(bits, bytes):
        bits = bits.decode("ascii")
    for n, char in enumerate(bits[:8]):
        bit = 0x80 >> n
        if char == "0":
            byte &= ~bit
        elif char == "1":
            byte |= bit
    return byte


def changed(cmos, writes):
    """cmos with the writes (index: value) made and the checksum 3Eh/3Fh
    moved by their difference, as a change of /i, /m or /r makes it."""
    out = bytearray(cmos)
    total = out[CHECKSUM_HIGH] << 8 | out[CHECKSUM_LOW]
    for index, value in writes.items():
        total += value - out[index]
        out[index] = value
    out[CHECKSUM_HIGH], out[CHECKSUM_LOW] = total >> 8 & 0xFF, total & 0xFF
    return bytes(out)


def preset_writes(cmos, patterns):
    """The bytes 70h-72h once a preset's patterns (up to three; a byte
    without one is kept) are applied to cmos."""
    return {index: pattern(cmos[index], bits)
            for index, bits in zip(FSB_BYTES, patterns)}


def timing_writes(cmos, template, codes):
    """The bytes 57h/58h once each field's code (letter: 0-3) is merged into
    the timing word where its two letters stand in the template (the
    template's first character is bit 15)."""
    word = cmos[TIMING_HIGH] << 8 | cmos[TIMING_LOW]
    for letter, code in codes.items():
        shift = 14 - template.index(letter)
        word = word & ~(3 << shift) | code << shift
    return {TIMING_HIGH: word >> 8, TIMING_LOW: word & 0xFF}


def section_lines(table, version):
    """The lines after the header of the section for version in one of the
    sample tables (tables/fsball.txt, tables/memall.txt)."""
    with open(os.path.join(SOURCE, "tables", table), "rb") as f:
        lines = f.read().split(b"\r\n")
    for n, line in enumerate(lines):
        if version.encode() in line:
            return lines[n + 1:]
    raise AssertionError("no section %s in %s" % (version, table))


def expected_after_fsb(before, version, choice):
    """CMOS once /i has set preset choice of the sample fsball.txt."""
    words = section_lines("fsball.txt", version)[choice - 1].split(b" ")
    return changed(before, preset_writes(before, words[1:4]))


def expected_after_memory(before, version, codes):
    """CMOS once /m has merged the codes (letter: 0-3) by the sample
    memall.txt's template."""
    template = section_lines("memall.txt", version)[0].decode("ascii")
    return changed(before, timing_writes(before, template, codes))


# ---- change listings ------------------------------------------------------

CHANGE_HEADER = "index  old -> new  bits 7..0            pattern"


def _bits(value, kept=0):
    return "".join("x" if kept >> (7 - n) & 1 else "01"[value >> (7 - n) & 1]
                   for n in range(8))


def _positions(changed_bits, first):
    words, bit = [], 0
    while bit < 8:
        if changed_bits & 0x80 >> bit:
            end = bit
            while end < 7 and changed_bits & 0x80 >> (end + 1):
                end += 1
            if end - bit >= 2:
                words.append("%d-%d" % (first + bit, first + end))
                bit = end
            else:
                words.append("%d" % (first + bit))
        bit += 1
    label = "  template positions"
    if 48 + len(label) + len(" " + " ".join(words)) > 79:
        label = "  positions"
    return label + " " + " ".join(words)


def change_lines(before, after, indexes):
    """The lines of k7cmos /c and /r for the bytes of indexes that differ."""
    lines = []
    for i in indexes:
        old, new = before[i], after[i]
        if old == new:
            continue
        line = "0x%02X   %02X -> %02X   %s -> %s  %s" % (
            i, old, new, _bits(old), _bits(new), _bits(new, ~(old ^ new)))
        if i in (0x2E, 0x2F, CHECKSUM_HIGH, CHECKSUM_LOW):
            line += "  checksum"
        if i in (TIMING_HIGH, TIMING_LOW):
            line += _positions(old ^ new, 1 if i == TIMING_HIGH else 9)
        lines.append(line)
    return [CHANGE_HEADER] + lines if lines else []
