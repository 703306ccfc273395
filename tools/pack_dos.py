#!/usr/bin/env python3
"""Packs a flat DOS image (loaded at 100h) into a .COM that unpacks itself.

The image is stored as LZSS tokens behind the unpacker (unpack_dos.asm).
Each flag byte governs the eight tokens after it, lowest bit first: 0 is
one literal byte, 1 a copy of 3-18 bytes from 1-4096 bytes back, as one
little-endian word: the distance less one in bits 0-11, the length less
three in bits 12-15. The stream ends where the image does.

Usage: pack_dos.py NASM UNPACK.ASM IMAGE.BIN OUT.COM
"""
import os
import subprocess
import sys
import tempfile

WINDOW = 4096
MIN_COPY = 3
MAX_COPY = 18
# Past the unpacked image the unpacker puts its copy of the file, and the
# stack sits at the top of the segment.
SPACE_END = 0xF000


def longest_copies(data):
    """For each position, the longest earlier copy: (length, distance)."""
    found = [(0, 0)] * len(data)
    heads = {}
    for i in range(len(data)):
        best, at = 0, 0
        if i + MIN_COPY <= len(data):
            key = data[i:i + MIN_COPY]
            chain = heads.setdefault(key, [])
            for j in reversed(chain):
                if i - j > WINDOW:
                    break
                n = 0
                while n < MAX_COPY and i + n < len(data) and data[j + n] == data[i + n]:
                    n += 1
                if n > best:
                    best, at = n, i - j
                    if n == MAX_COPY:
                        break
            chain.append(i)
        found[i] = (best, at)
    return found


def pack(data):
    """The token stream for data, with the fewest bits (the flags counted
    as a bit per token)."""
    data = bytes(data)
    copies = longest_copies(data)
    n = len(data)
    cost = [0] * (n + 1)
    step = [1] * (n + 1)
    for i in range(n - 1, -1, -1):
        cost[i], step[i] = 9 + cost[i + 1], 1
        length = copies[i][0]
        for k in range(MIN_COPY, length + 1):
            if 17 + cost[i + k] < cost[i]:
                cost[i], step[i] = 17 + cost[i + k], k
    out = bytearray()
    flags_at, bit = 0, 8
    i = 0
    while i < n:
        if bit == 8:
            flags_at, bit = len(out), 0
            out.append(0)
        k = step[i]
        if k == 1:
            out.append(data[i])
        else:
            distance = copies[i][1]
            word = (distance - 1) | (k - MIN_COPY) << 12
            out += word.to_bytes(2, "little")
            out[flags_at] |= 1 << bit
        bit += 1
        i += k
    return bytes(out)


def unpack(stream, size):
    """What the unpacker makes of the stream: size bytes."""
    out = bytearray()
    at = 0
    while len(out) < size:
        flags = stream[at]
        at += 1
        for bit in range(8):
            if len(out) >= size:
                break
            if flags >> bit & 1:
                word = int.from_bytes(stream[at:at + 2], "little")
                at += 2
                start = len(out) - (word & 0xFFF) - 1
                if start < 0:
                    raise ValueError("copy from before the image")
                for k in range((word >> 12) + MIN_COPY):
                    out.append(out[start + k])
            else:
                out.append(stream[at])
                at += 1
    return bytes(out)


def main(nasm, stub, image_path, out_path):
    with open(image_path, "rb") as f:
        image = f.read()
    stream = pack(image)
    # The unpacker is checked here in its Python form; the DOS tests run it.
    if unpack(stream, len(image)) != image:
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
