"""CMOS dumps as k7tune prints them, and the changes that /i and /m must
make, worked out here from the tables on their own."""
import os

from files import SOURCE, read

# What the clock itself changes between two dumps of one boot: its time and
# date (0x00-0x09), its update-in-progress flag (bit 7 of status register A,
# 0x0A) and its interrupt flags (status register C, 0x0C), which it sets
# every second and every read of them clears.
CLOCK_BYTES = set(range(0x00, 0x0A)) | {0x0C}
CLOCK_BITS = {0x0A: 0x80}


def dump_lines(cmos):
    """The CMOS table as k7tune prints it, built here on its own."""
    text = "\nCMOS dump\r\n     " + "".join("%02X " % c for c in range(16))
    text += "\r\n" + "-" * 52
    for row in range(8):
        text += "\r\n%02X - " % (row * 16)
        text += "".join("%02X " % b for b in cmos[row * 16:row * 16 + 16])
    return (text + "\r\n").encode()


def parse_dump(output):
    """The 128 bytes of a /d output's table, or None if it is not one."""
    if len(output) < 561:
        return None
    table = output[-561:]
    try:
        cmos = bytearray()
        for row in table.split(b"\r\n")[3:11]:
            cmos += bytes(int(v, 16) for v in row[5:].split())
    except ValueError:
        return None
    if len(cmos) != 128 or dump_lines(cmos) != table:
        return None
    return cmos


def differences(a, b):
    return ["%02X: %02X->%02X" % (i, a[i], b[i]) for i in range(128)
            if i not in CLOCK_BYTES and
            (a[i] ^ b[i]) & ~CLOCK_BITS.get(i, 0) & 0xFF]


def section_lines(table, version):
    lines = read(os.path.join(SOURCE, "tables", table)).split(b"\r\n")
    for n, line in enumerate(lines):
        if version.encode() in line:
            return lines[n + 1:]
    raise AssertionError("no section %s in %s" % (version, table))


def apply_pattern(value, pattern):
    for i, ch in enumerate(pattern[:8]):
        mask = 0x80 >> i
        if ch == ord("0"):
            value &= ~mask
        elif ch == ord("1"):
            value |= mask
    return value


def expected_after_fsb(before, version, choice):
    words = section_lines("fsball.txt", version)[choice - 1].split(b" ")
    patterns = (words[1:4] + [b"xxxxxxxx"])[:3]
    after = bytearray(before)
    for index, pattern in zip((0x70, 0x71, 0x72), patterns):
        after[index] = apply_pattern(before[index], pattern)
    return with_checksum(before, after, (0x70, 0x71, 0x72))


def expected_after_memory(before, version, codes):
    template = section_lines("memall.txt", version)[0]
    word = before[0x57] << 8 | before[0x58]
    for letter, code in codes.items():
        p = template.index(letter.encode()) + 1  # two letters, at p and p+1
        for k in range(2):
            bit = 1 << (16 - (p + 1 - k))
            word = word | bit if code >> k & 1 else word & ~bit
    after = bytearray(before)
    after[0x57], after[0x58] = word >> 8, word & 0xFF
    return with_checksum(before, after, (0x57, 0x58))


def with_checksum(before, after, changed):
    total = before[0x3E] << 8 | before[0x3F]
    for i in changed:
        total = (total - before[i] + after[i]) & 0xFFFF
    after[0x3E], after[0x3F] = total >> 8, total & 0xFF
    return after
