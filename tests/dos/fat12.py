"""A 1.44 MB FAT12 floppy image, written and read without any tool: one
sector per cluster unless asked for more, files in the root directory only.
The clusters not meant to be free are marked bad, so that a test can leave
a disk with just as much room as it wants."""
import struct

SECTOR = 512
SECTORS = 2880
FAT_SECTORS = 9
ROOT_ENTRIES = 224
ROOT_SECTORS = ROOT_ENTRIES * 32 // SECTOR
FIRST_DATA = 1 + 2 * FAT_SECTORS + ROOT_SECTORS
BAD = 0xFF7
END = 0xFFF


def _entry(fat, n):
    at = n * 3 // 2
    pair = fat[at] | fat[at + 1] << 8
    return pair >> 4 if n & 1 else pair & 0xFFF


def _set_entry(fat, n, value):
    at = n * 3 // 2
    pair = fat[at] | fat[at + 1] << 8
    pair = (pair & 0x000F) | value << 4 if n & 1 else (pair & 0xF000) | value
    fat[at], fat[at + 1] = pair & 0xFF, pair >> 8


def _split(name):
    base, _, ext = name.partition(".")
    return base.ljust(8).encode() + ext.ljust(3).encode()


def make(path, files=None, free=None, cluster_sectors=1):
    """Writes the image with the files given (name: bytes) and then just
    `free` free clusters (None: every other cluster free), each cluster
    cluster_sectors sectors."""
    cluster_size = cluster_sectors * SECTOR
    image = bytearray(SECTORS * SECTOR)
    image[0:3] = b"\xEB\x3C\x90"
    image[3:11] = b"K7TEST  "
    image[11:36] = struct.pack("<HBHBHHBHHHLL", SECTOR, cluster_sectors, 1,
                               2, ROOT_ENTRIES, SECTORS, 0xF0, FAT_SECTORS, 18, 2, 0, 0)
    image[510:512] = b"\x55\xAA"
    fat = bytearray(FAT_SECTORS * SECTOR)
    _set_entry(fat, 0, 0xFF0)
    _set_entry(fat, 1, END)
    root = bytearray(ROOT_SECTORS * SECTOR)
    cluster = 2
    for n, (name, data) in enumerate((files or {}).items()):
        first = cluster if data else 0
        for at in range(0, len(data), cluster_size):
            chunk = data[at:at + cluster_size]
            offset = FIRST_DATA * SECTOR + (cluster - 2) * cluster_size
            image[offset:offset + len(chunk)] = chunk
            last = at + cluster_size >= len(data)
            _set_entry(fat, cluster, END if last else cluster + 1)
            cluster += 1
        root[n * 32:n * 32 + 32] = (_split(name) + b"\x20" + bytes(14) +
                                    struct.pack("<HL", first, len(data)))
    if free is not None:
        clusters = (SECTORS - FIRST_DATA) // cluster_sectors
        for n in range(cluster + free, clusters + 2):
            _set_entry(fat, n, BAD)
    for copy in range(2):
        offset = (1 + copy * FAT_SECTORS) * SECTOR
        image[offset:offset + len(fat)] = fat
    offset = (1 + 2 * FAT_SECTORS) * SECTOR
    image[offset:offset + len(root)] = root
    with open(path, "wb") as f:
        f.write(image)


def files(path):
    """The root directory's files as name: bytes, their chains followed."""
    with open(path, "rb") as f:
        image = f.read()
    fat = image[SECTOR:SECTOR + FAT_SECTORS * SECTOR]
    cluster_size = image[13] * SECTOR
    root = image[(1 + 2 * FAT_SECTORS) * SECTOR:FIRST_DATA * SECTOR]
    found = {}
    for at in range(0, len(root), 32):
        entry = root[at:at + 32]
        if entry[0] == 0:
            break
        if entry[0] == 0xE5 or entry[11] & 0x18:
            continue
        name = entry[0:8].decode().rstrip()
        ext = entry[8:11].decode().rstrip()
        first, size = struct.unpack("<HL", entry[26:32])
        data = bytearray()
        cluster = first
        while 2 <= cluster < 0xFF0 and len(data) < size:
            offset = FIRST_DATA * SECTOR + (cluster - 2) * cluster_size
            data += image[offset:offset + cluster_size]
            cluster = _entry(fat, cluster)
        found[name + ("." + ext if ext else "")] = bytes(data[:size])
    return found
