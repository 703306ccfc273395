#!/usr/bin/env python3
"""Packs a flat DOS image (loaded at 100h) into a .COM that unpacks itself.

The image is stored as LZ77 tokens behind the unpacker (unpack_dos.asm):
runs of literal bytes and copies of earlier bytes, in one stream of bits
and whole bytes. Bits are taken from a byte of the stream, highest first;
the next such byte is read where the stream stands when the eight bits of
the last one have all been taken, so bits and bytes lie in the order the
unpacker uses them. A number N of one or more is coded as its bits after
the leading 1, highest first, each behind a 1, then a 0: 1 is "0", 2 is
"100", 3 is "110", 4 is "10100".

    at the start and after a copy:  0 = literals, 1 = a copy from afar
    after literals:                 0 = a copy from as far as the last one
                                        (1 back at the start),
                                    1 = a copy from afar
    literals:        the number of bytes N, then the N bytes
    copy from afar:  the distance D less one as ((D - 1) >> 8) + 1, then
                     the byte (D - 1) & 0FFh; then the length less one
                     (2 or more) from up to 256 back, less two (3 or
                     more) from farther
    copy from as far as the last:   the length (1 or more)

A copy may overlap the bytes it makes. The stream ends where the image
does.

Usage: pack_dos.py NASM UNPACK.ASM IMAGE.BIN OUT.COM
"""
import os
import subprocess
import sys
import tempfile

MIN_COPY = 2
# From farther back than this a copy is at least a byte longer.
NEAR = 256
# Where copies are looked for: the nearest earlier places that start with
# the same two bytes, at most this many.
CHAIN = 400
# Copies longer than this are tried at their full length only, and no
# farther copy is looked for then; literals are tried in runs of up to
# LONG_LITERALS, and longer runs only as the cheapest run a byte shorter
# and one more byte.
LONG_COPY = 80
LONG_LITERALS = 16
# The ways to each place that are followed further (parse).
LAST_DISTANCES = 4
# Past the unpacked image the unpacker puts its copy of the file, and the
# stack sits at the top of the segment.
SPACE_END = 0xF000


def number_bits(n):
    """The bits of a number of one or more, as a string of 0 and 1."""
    bits = bin(n)[3:]
    return "".join("1" + b for b in bits) + "0"


def number_cost(n):
    return 2 * (n.bit_length() - 1) + 1


def shortest_far(distance):
    """The shortest copy from afar at this distance: two bytes from up to
    256 back are cheaper than two literals, from farther they seldom are."""
    return MIN_COPY if distance <= NEAR else MIN_COPY + 1


def far_cost(distance, length):
    return (1 + number_cost(((distance - 1) >> 8) + 1) + 8
            + number_cost(length - shortest_far(distance) + 1))


def copies_at(data, i, heads, ends):
    """The copies that may start at i: (length, distance) pairs, each
    longer and farther than the one before."""
    found = []
    if i + MIN_COPY > len(data):
        return found
    key = data[i:i + MIN_COPY]
    chain = heads.setdefault(key, [])
    best = 0
    for j in reversed(chain[-CHAIN:]):
        n = copy_length(data, i, i - j, ends)
        if n > best:
            best = n
            found.append((n, i - j))
            if i + n == len(data) or n >= LONG_COPY:
                break
    chain.append(i)
    return found


def match_length(data, j, i):
    """How many bytes from i on equal those from j on (j < i)."""
    n = 0
    # Whole blocks first: long runs are compared faster so.
    while i + n + 32 <= len(data) and data[j + n:j + n + 32] == data[i + n:i + n + 32]:
        n += 32
    while i + n < len(data) and data[j + n] == data[i + n]:
        n += 1
    return n


def copy_length(data, i, distance, ends):
    """How many bytes from i on equal those from distance back. ends holds,
    for each distance, where the last long copy measured from it ends: up
    to there it is not compared again."""
    end = ends.get(distance, 0)
    if end - i > LONG_COPY:
        return end - i
    n = match_length(data, i - distance, i)
    ends[distance] = i + n
    return n


def lengths(longest, shortest):
    """The lengths to try of a copy that may be up to longest bytes."""
    if longest > LONG_COPY:
        return [longest]
    return range(shortest, longest + 1)


def parse(data):
    """The tokens with the fewest bits, as a list of ("literals", N),
    ("far", length, distance) and ("last", length). Each place is reached
    after a copy and after literals, each by the cheapest ways there with
    the LAST_DISTANCES different distances of the last copy that cost the
    least: a way that costs more may end in the distance a later copy
    needs."""
    n = len(data)
    # Per state and place: the ways there, the last distance of each
    # mapped to its cost, the state, place and last distance before it,
    # and its token.
    ways = {state: [{} for _ in range(n + 1)] for state in ("copy", "literals")}
    ways["copy"][0][1] = (0, None, 0, None, None)
    heads = {}
    ends = {}

    def reach(state, at, cost, last, before, token):
        there = ways[state][at]
        if last not in there or cost < there[last][0]:
            there[last] = (cost,) + before + (token,)

    for i in range(n):
        copies = copies_at(data, i, heads, ends)
        for state in ("copy", "literals"):
            here = ways[state][i]
            if not here:
                continue
            cheapest = sorted(here.items(), key=lambda way: way[1][0])
            del cheapest[LAST_DISTANCES:]
            for last, way in cheapest:
                cost = way[0]
                before = (state, i, last)
                if state == "copy":
                    for k in range(1, min(n - i, LONG_LITERALS) + 1):
                        reach("literals", i + k, cost + 1 + number_cost(k) + 8 * k,
                              last, before, ("literals", k))
                else:
                    # Longer runs of literals: this one a byte longer.
                    k = way[4][1]
                    if k >= LONG_LITERALS:
                        reach("literals", i + 1,
                              cost + 8 + number_cost(k + 1) - number_cost(k),
                              last, way[1:4], ("literals", k + 1))
                    longest = copy_length(data, i, last, ends) if last <= i else 0
                    for k in lengths(longest, 1):
                        reach("copy", i + k, cost + 1 + number_cost(k), last,
                              before, ("last", k))
            # A copy from afar sets the distance anew: only the cheapest
            # way here matters to it.
            last, way = cheapest[0]
            before = (state, i, last)
            shorter = MIN_COPY - 1
            for length, distance in copies:
                for k in lengths(length, max(shorter + 1, shortest_far(distance))):
                    reach("copy", i + k, way[0] + far_cost(distance, k),
                          distance, before, ("far", k, distance))
                shorter = length
    _, state, last = min((way[0], state, last) for state in ways
                         for last, way in ways[state][n].items())
    tokens = []
    at = n
    while at > 0:
        _, state, at, last, token = ways[state][at][last]
        tokens.append(token)
    tokens.reverse()
    return tokens


class Writer:
    def __init__(self):
        self.out = bytearray()
        self.bits_at = None
        self.bits_left = 0

    def bit(self, b):
        if self.bits_left == 0:
            self.bits_at, self.bits_left = len(self.out), 8
            self.out.append(0)
        self.bits_left -= 1
        if b:
            self.out[self.bits_at] |= 1 << self.bits_left

    def bits(self, text):
        for b in text:
            self.bit(b == "1")

    def number(self, n):
        self.bits(number_bits(n))


def pack(data):
    """The stream for data."""
    data = bytes(data)
    w = Writer()
    i = 0
    for token in parse(data):
        if token[0] == "literals":
            w.bit(0)
            w.number(token[1])
            w.out += data[i:i + token[1]]
            i += token[1]
        elif token[0] == "last":
            w.bit(0)
            w.number(token[1])
            i += token[1]
        else:
            _, length, distance = token
            w.bit(1)
            w.number(((distance - 1) >> 8) + 1)
            w.out.append((distance - 1) & 0xFF)
            w.number(length - shortest_far(distance) + 1)
            i += length
    return bytes(w.out)


class Reader:
    def __init__(self, stream):
        self.stream = stream
        self.at = 0
        self.bits = 0
        self.bits_left = 0

    def byte(self):
        if self.at >= len(self.stream):
            raise ValueError("the stream ends before the image")
        self.at += 1
        return self.stream[self.at - 1]

    def bit(self):
        if self.bits_left == 0:
            self.bits, self.bits_left = self.byte(), 8
        self.bits_left -= 1
        return self.bits >> self.bits_left & 1

    def number(self):
        n = 1
        while self.bit():
            n = n * 2 + self.bit()
        return n


def unpack(stream, size):
    """What the unpacker makes of the stream: size bytes, having read the
    whole stream and nothing past it."""
    r = Reader(stream)
    out = bytearray()
    last = 1
    after_literals = False

    def copy(distance, length):
        if distance > len(out):
            raise ValueError("copy from before the image")
        for _ in range(length):
            out.append(out[-distance])

    while len(out) < size:
        if r.bit():
            high = r.number() - 1
            last = (high << 8 | r.byte()) + 1
            copy(last, r.number() - 1 + shortest_far(last))
            after_literals = False
        elif after_literals:
            copy(last, r.number())
            after_literals = False
        else:
            for _ in range(r.number()):
                out.append(r.byte())
            after_literals = True
    if len(out) != size or r.at != len(stream):
        raise ValueError("the stream does not end where the image does")
    return bytes(out)


def main(nasm, stub, image_path, out_path):
    with open(image_path, "rb") as f:
        image = f.read()
    stream = pack(image)
    # The unpacker is checked here in its Python form; the DOS tests run it.
    try:
        if unpack(stream, len(image)) != image:
            raise ValueError("other bytes")
    except ValueError:
        sys.exit("pack_dos: the packed image does not unpack to the image")
    with tempfile.TemporaryDirectory() as folder:
        stream_path = os.path.join(folder, "stream.bin")
        with open(stream_path, "wb") as f:
            f.write(stream)
        subprocess.run([nasm, "-f", "bin", f"-DPACKED_STREAM='{stream_path}'",
                        f"-DUNPACKED_SIZE={len(image)}", "-o", out_path, stub],
                       check=True)
    packed = os.path.getsize(out_path)
    # The file is copied to just past the unpacked image in one forward
    # pass: the copy must not overlap the file.
    if packed > len(image) or 0x100 + len(image) + packed > SPACE_END:
        os.remove(out_path)
        sys.exit(f"pack_dos: {len(image)} bytes unpacked and {packed} packed:"
                 " packing gains nothing or leaves no room for the stack")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
