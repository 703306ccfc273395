"""What the DOS programs must leave and show on QEMU's CMOS of 128 registers
with 8 bits each: the test's CMOS images, the changes of /i and /m worked
out by the tables' rules, and the text of a dump and of a change listing as
the manuals give them."""
import random

from freedos import VERSION, dos_lines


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


def changed(cmos, writes):
    """cmos with the writes (index: value) made and the checksum 3Eh/3Fh
    moved by their difference, as a change of /i or /m makes it."""
    out = bytearray(cmos)
    total = out[0x3E] << 8 | out[0x3F]
    for index, value in writes.items():
        total += value - out[index]
        out[index] = value
    out[0x3E], out[0x3F] = total >> 8 & 0xFF, total & 0xFF
    return bytes(out)


def pattern(byte, bits):
    """A table pattern (bits 7..0: 0, 1, or keep) applied to a byte."""
    for n, char in enumerate(bits):
        bit = 0x80 >> n
        if char == "0":
            byte &= ~bit
        elif char == "1":
            byte |= bit
    return byte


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


def preset_bytes(cmos, n):
    """Preset n's three bytes (70h-72h) on cmos."""
    p = PRESETS[n - 1]
    return {0x70 + i: pattern(cmos[0x70 + i], p[1 + i]) if 1 + i < len(p)
            else cmos[0x70 + i] for i in range(3)}


def after_fsb(cmos, n):
    return changed(cmos, preset_bytes(cmos, n))


def in_force(cmos):
    return [n for n in range(1, 10)
            if all(cmos[i] == v for i, v in preset_bytes(cmos, n).items())]


def timing_word(cmos, answers, template=TEMPLATE):
    """The timing word once the fields of the answers (letter: answer) are
    merged into it where the two-letter fields of the template stand."""
    word = cmos[0x57] << 8 | cmos[0x58]
    for letter, answer in answers.items():
        first = template.index(letter)
        shift = 15 - first - 1
        word = word & ~(3 << shift) | CODES[letter][answer] << shift
    return word


def after_memory(cmos, answers):
    word = timing_word(cmos, answers)
    return changed(cmos, {0x57: word >> 8, 0x58: word & 0xFF})


def dump_table(cmos):
    """The CMOS table as /d prints it after its banner and /s saves it."""
    text = "\nCMOS dump\r\n     " + "".join("%02X " % n for n in range(16))
    text += "\r\n" + "-" * 52
    for row in range(8):
        text += "\r\n%X0 - " % row + "".join(
            "%02X " % b for b in cmos[row * 16:row * 16 + 16])
    return (text + "\r\n").encode("ascii")


def saved_dump(cmos):
    return b"Bios version: " + VERSION.encode() + b"\r\n" + dump_table(cmos)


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
    """The lines of /c and /r for the bytes of indexes that differ."""
    lines = []
    for i in indexes:
        old, new = before[i], after[i]
        if old == new:
            continue
        line = "0x%02X   %02X -> %02X   %s -> %s  %s" % (
            i, old, new, _bits(old), _bits(new), _bits(new, ~(old ^ new)))
        if i in (0x2E, 0x2F, 0x3E, 0x3F):
            line += "  checksum"
        if i in (0x57, 0x58):
            line += _positions(old ^ new, 1 if i == 0x57 else 9)
        lines.append(line)
    return ["index  old -> new  bits 7..0            pattern"] + lines \
        if lines else []
