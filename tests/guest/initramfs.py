"""The guest's initramfs: busybox, the static k7tune (and further programs
beside it when given, such as k7cmos), the sample tables, the answer files, the kernel's CMOS driver
(nvram.ko, as /lib/nvram.ko) and an init script of tests/guest (init unless
told), as a newc archive made here."""
import glob
import io
import lzma
import os

from files import HERE, SOURCE, read


class Cpio:
    """A newc archive, the initramfs format; nodes need no root to make."""

    def __init__(self):
        self.data = io.BytesIO()
        self.inode = 1

    def add(self, name, mode, body=b"", rdev=(0, 0)):
        name_bytes = name.encode() + b"\0"
        fields = [self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0],
                  rdev[1], len(name_bytes), 0]
        self.inode += 1
        header = b"070701" + b"".join(b"%08X" % f for f in fields)
        self.data.write(header + name_bytes)
        self.pad()
        self.data.write(body)
        self.pad()

    def pad(self):
        self.data.write(b"\0" * (-self.data.tell() % 4))

    def finish(self):
        self.add("TRAILER!!!", 0)
        return self.data.getvalue()


def nvram_module(kernel):
    """nvram.ko from the kernel package that KERNEL (its vmlinuz) came in,
    uncompressed, or None if it is not there."""
    root = os.path.dirname(os.path.dirname(kernel))
    found = sorted(glob.glob(os.path.join(
        root, "lib", "modules", "*", "kernel", "drivers", "char", "nvram.ko*")))
    if not found:
        return None
    body = read(found[0])
    return lzma.decompress(body) if found[0].endswith(".xz") else body


def make_initramfs(busybox, k7tune, answers, module, init="init",
                   programs=None):
    """programs: name in /k7tune: the file to put there."""
    cpio = Cpio()
    for d in ["bin", "dev", "proc", "sys", "tmp", "etc", "lib", "k7tune",
              "answers"]:
        cpio.add(d, 0o40755)
    cpio.add("dev/console", 0o20600, rdev=(5, 1))
    cpio.add("init", 0o100755, read(os.path.join(HERE, init)))
    cpio.add("cmos_ports.sh", 0o100644, read(os.path.join(HERE,
                                                          "cmos_ports.sh")))
    cpio.add("lib/nvram.ko", 0o100644, module)
    cpio.add("bin/busybox", 0o100755, read(busybox))
    cpio.add("etc/passwd", 0o100644,
             b"root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n")
    cpio.add("etc/group", 0o100644, b"root:x:0:\nnogroup:x:65534:\n")
    cpio.add("k7tune/k7tune", 0o100755, read(k7tune))
    for name, path in (programs or {}).items():
        cpio.add("k7tune/" + name, 0o100755, read(path))
    for table in ["fsball.txt", "memall.txt"]:
        cpio.add("k7tune/" + table, 0o100644,
                 read(os.path.join(SOURCE, "tables", table)))
    for name, body in answers.items():
        cpio.add("answers/" + name, 0o100644, body)
    return cpio.finish()
