#!/usr/bin/env python3
"""Runs the static 32-bit k7tune on real (emulated) hardware: one QEMU guest
on SeaBIOS, the board's kind of processor (QEMU's Athlon without SSE and
SSE2), booted headless under TCG from Debian's 32-bit kernel and a busybox
initramfs, runs every case of tests/guest/init against its own CMOS RAM and
firmware and sends the results back on its second serial port. The host then
checks them, and replays the guest's setting runs on a simulated board built
from the guest's own dump and firmware: the outputs and the final CMOS must
be the same bytes.

Exit code 0: every check passed; 1: a check failed; 77: the tools for the
guest are missing on this machine (never under CI, where .ci/run installs
them).
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from files import SOURCE, TESTS, read
sys.path.insert(0, TESTS)
from cmos_model import (differences, dump_table,  # noqa: E402
                        expected_after_fsb, expected_after_memory, parse_dump)
from initramfs import make_initramfs, nvram_module  # noqa: E402
from guest_tools import is_static, run_on_board, tools_or_skip  # noqa: E402
from qemu_boot import CPU, SEABIOS, boot  # noqa: E402

ANSWERS = {
    # preset 7, then Enter at the closing prompt
    "i.txt": b"7\r\n\r\n",
    # RAS precharge 4, RAS active 7, CAS 2.5, DRAM timing 3, Enter
    "m.txt": b"4\r\n7\r\n2.5\r\n3\r\n\r\n",
    "i-other.txt": b"3\r\n\r\n",
    "yes.txt": b"y\r\n",
}
FSB_CHOICE = 7
MEMORY_CODES = {"A": 2, "B": 1, "C": 2, "D": 3}

failures = []
passes = []


def check(ok, what, detail=""):
    print(("  ok    " if ok else "  FAIL  ") + what)
    if ok:
        passes.append(what)
    if not ok:
        if detail:
            print("        " + detail.replace("\n", "\n        "))
        failures.append(what)
    return ok


# ---- the checks ------------------------------------------------------------

def check_results(out, host_k7tune, work):
    def rc(name):
        return out.get(name + ".rc", b"").strip().decode() or "(none)"

    print("Firmware (/b)")
    image = out.get("b/bios.bin", b"")
    check(rc("b") == "0" and out.get("b.err") == b"", "/b ends with exit 0")
    check(len(image) == 65536, "bios.bin is 65,536 bytes",
          "it is %d" % len(image))
    check(image[0xFFF5:0xFFFD] == b"06/23/99",
          "date stamp 06/23/99 at F000:FFF5", repr(image[0xFFF5:0xFFFD]))
    shipped = read(SEABIOS)[-65536:]
    changed = [i for i in range(min(len(image), 65536))
               if image[i] != shipped[i]]
    # SeaBIOS keeps a little run-time data in its F segment.
    check(image == out.get("mem.bin"),
          "bios.bin is the segment that dd reads from /dev/mem")
    # SeaBIOS builds its run-time tables ($PIR, _MP_, RSDP, SMBIOS) into
    # the F segment and relocates some of its code: those bytes cannot be
    # known from the file. Its entry, date stamp and model byte can.
    check(len(image) == 65536 and len(changed) <= 65536 // 20 and
          image[0xFFF0:0xFFFF] == shipped[0xFFF0:0xFFFF],
          "bios.bin is the last 64 KiB of %s but for %d run-time bytes, "
          "F000:FFF0-FFFE equal" % (os.path.basename(SEABIOS), len(changed)),
          "offsets: " + " ".join("%04X" % i for i in changed[:40]))
    version = (image[0xFFFB:0xFFFD] + image[0xFFF5:0xFFF7]
               + image[0xFFF8:0xFFFA]).decode("latin-1")

    print("CMOS dump (/d)")
    dumps = {}
    for name in ["d0", "d1", "d2", "d3"]:
        output = out.get(name + ".out", b"")
        dumps[name] = parse_dump(output)
        check(rc(name) == "0" and out.get(name + ".err") == b"" and
              dumps[name] is not None,
              "%s: exit 0, a 561-byte table after the banner" % name,
              "exit %s, %d bytes, stderr %r" % (rc(name), len(output),
                                                out.get(name + ".err")))
    if any(d is None for d in dumps.values()) or len(image) != 65536:
        return
    print("  guest CMOS at boot: " + dumps["d0"].hex(" ").upper())
    sim, _ = run_on_board(host_k7tune, work, "d", dumps["d0"], image, b"",
                          "/d")
    check(sim.stdout == out["d0.out"],
          "the guest's /d is the simulated board's /d, byte for byte")
    check(b"\nBios version: " + version.encode() + b"\r\n" in out["d0.out"]
          and version == "990623", "version line shows 990623")

    print("FSB presets (/i) and memory timings (/m)")
    settings = [
        ("i", "/i", "d0", "d1", expected_after_fsb, FSB_CHOICE, "i.txt"),
        ("m", "/m", "d1", "d2", expected_after_memory, MEMORY_CODES, "m.txt")]
    for name, mode, before, after, expect, given, answers in settings:
        want = expect(dumps[before], version, given)
        check(rc(name) == "0" and out.get(name + ".err") == b"",
              "%s ends with exit 0" % mode,
              "exit %s, stderr %r" % (rc(name), out.get(name + ".err")))
        diff = differences(want, dumps[after])
        check(not diff, "%s changed exactly the expected bytes, checksum "
              "0x3E/0x3F included (%s)" % (mode, ", ".join(
                  differences(dumps[before], dumps[after])) or "none"),
              "unexpected: " + ", ".join(diff))
        sim, sim_cmos = run_on_board(host_k7tune, work, name, dumps[before],
                                     image, ANSWERS[answers], mode)
        check(sim.returncode == 0 and sim.stdout == out.get(name + ".out"),
              "%s: the simulated board's output is the guest's, byte for byte"
              % mode, "guest:\n%r\nsimulated:\n%r" % (out.get(name + ".out"),
                                                      sim.stdout))
        diff = differences(sim_cmos, dumps[after])
        check(not diff, "%s: the simulated board's final CMOS is the guest's "
              "(clock aside)" % mode, ", ".join(diff))

    print("Refusals")
    denied = b"k7tune: /dev/nvram: Permission denied; run k7tune as root\n"
    for name, mode in [("nr_d", "/d"), ("nr_i", "/i"), ("nr_b", "/b")]:
        check(out.get(name + ".out") == b"" and out.get(name + ".err") == denied
              and rc(name) == "1", "not root, %s: one line, exit 1" % mode,
              "exit %s, stdout %r, stderr %r" % (rc(name), out.get(name + ".out"),
                                                 out.get(name + ".err")))
    check("nr/bios.bin" not in out, "not root, /b: no bios.bin")
    rawio = (b"k7tune: /dev/port: Operation not permitted; run k7tune as "
             b"root\n")
    check(out.get("nr_open.out") == b"" and out.get("nr_open.err") == rawio
          and rc("nr_open") == "1",
          "not root, /dev/port open to all: one line, exit 1",
          "exit %s, stderr %r" % (rc("nr_open"), out.get("nr_open.err")))
    diff = differences(dumps["d2"], dumps["d3"])
    check(not diff, "the refused runs wrote nothing", ", ".join(diff))
    locked = (b"k7tune: /dev/port: Operation not permitted; the kernel "
              b"refuses it to root (lockdown): boot without lockdown, or use "
              b"the DOS build\n")
    check(b"[integrity]" in out.get("lockdown.state", b"") and
          out.get("lockdown.out") == b"" and
          out.get("lockdown.err") == locked and rc("lockdown") == "1",
          "root under kernel lockdown: one line, exit 1",
          "state %r, exit %s, stderr %r" % (out.get("lockdown.state"),
                                            rc("lockdown"),
                                            out.get("lockdown.err")))

    check_nvram_driver(out, dumps["d0"])

    print("Shift keys on a virtual console")
    usage, _ = run_on_board(host_k7tune, work, "usage", dumps["d2"], image,
                            b"", "")
    check(rc("vc") == "0" and out.get("vc.out") == usage.stdout,
          "no Shift down: the usage list",
          "exit %s, stdout %r" % (rc("vc"), out.get("vc.out")))
    shifted, _ = run_on_board(host_k7tune, work, "shift", dumps["d3"], image,
                              b"0\r", "/i")
    check(rc("vcs") == str(shifted.returncode) and
          out.get("vcs.out") == shifted.stdout,
          "Shift held: the FSB dialogue, answered 0 on the console",
          "exit %s, stdout %r\nwanted %r" % (rc("vcs"), out.get("vcs.out"),
                                              shifted.stdout))


def check_processor(out, host_k7tune, work):
    """The guest's processor is the board's kind, and the kernel runs the
    i686 build on it but refuses the x86-64 one."""
    print("The board's processor")
    image = out.get("b/bios.bin", b"")
    usage = None
    if len(image) == 65536:
        usage = run_on_board(host_k7tune, work, "exec", bytes(128), image,
                             b"", "")[0].stdout
    info = out.get("cpuinfo", b"").decode("latin-1")
    flags = set(next((line.split(":", 1)[1].split() for line in
                      info.splitlines() if line.startswith("flags")), []))
    model = next((line.split(":", 1)[1].strip() for line in info.splitlines()
                  if line.startswith("model name")), "?")
    print("  guest CPU: %s; flags: %s" % (model, " ".join(sorted(flags))))
    check("cmov" in flags and "3dnow" in flags and
          not flags & {"sse", "sse2", "lm"},
          "a 32-bit Athlon without SSE and SSE2 (cmov and 3dnow there; "
          "no sse, sse2 or lm)")
    check(usage is not None and out.get("exec_i686.out") == usage and rc_of(out, "exec_i686") == "0"
          and out.get("exec_i686.err") == b"",
          "execve runs the i686 k7tune: the usage list, exit 0",
          "exit %s, stdout %r, stderr %r" % (
              rc_of(out, "exec_i686"), out.get("exec_i686.out"),
              out.get("exec_i686.err")))
    # The kernel checks the ELF's machine before it looks for the program's
    # loader: a program without one would give ENOENT, not ENOEXEC.
    check(out.get("exec_x86_64.out") ==
          b"execve /k7tune/k7tune-x86-64: ENOEXEC\n" and
          rc_of(out, "exec_x86_64") == "126",
          "execve refuses the x86-64 k7tune: ENOEXEC",
          "exit %s, stdout %r" % (rc_of(out, "exec_x86_64"),
                                  out.get("exec_x86_64.out")))


def rc_of(out, name):
    return out.get(name + ".rc", b"").strip().decode() or "(none)"


def check_own_code(build):
    """The objects of the program's own code, as built for the board: no
    SSE or SSE2 instruction in them, on any path (the guest runs only some).
    The static C library's faster routines are picked at run time after
    asking the CPU, and are not looked at."""
    print("The programs' own code")
    objects = sorted(glob.glob(os.path.join(build, "CMakeFiles", "k7*.dir",
                                            "**", "*.o"), recursive=True))
    found = []
    for path in objects:
        code = subprocess.run(["objdump", "-d", "--no-show-raw-insn", path],
                              capture_output=True, text=True).stdout
        found += ["%s: %s" % (os.path.relpath(path, build), line.strip())
                  for line in code.splitlines()
                  if re.search(r"%[xyz]mm|\b[lms]fence\b|\bmovnti\b|"
                               r"\bclflush", line)]
    check(len(objects) > 20 and not found,
          "%d objects of k7tune and k7cmos: no SSE or SSE2 instruction"
          % len(objects), "\n".join(found[:20]))


def check_closed_handles(out, host_k7tune, work):
    """/d with standard output closed, /i with standard input closed: the
    device opened next must not take the handle's place."""
    def rc(name):
        return out.get(name + ".rc", b"").strip().decode() or "(none)"

    print("Closed standard handles")
    before = parse_dump(out.get("hc0.out", b""))
    after = parse_dump(out.get("hc1.out", b""))
    image = out.get("b/bios.bin", b"")
    if not check(before is not None and after is not None and
                 len(image) == 65536,
                 "the dumps on either side and the firmware image are there"):
        return
    check(rc("hc_out") == "0" and out.get("hc_out.err") == b"",
          "/d >&-: exit 0, nothing on standard error",
          "exit %s, stderr %r" % (rc("hc_out"), out.get("hc_out.err")))
    sim, _ = run_on_board(host_k7tune, work, "closed-input", before, image,
                          b"", "/i")
    check(rc("hc_in") == str(sim.returncode) and
          out.get("hc_in.out") == sim.stdout and out.get("hc_in.err") == b"",
          "/i <&-: the end of input, as on a simulated board with no answers",
          "exit %s, stdout %r, stderr %r\nwanted exit %d, stdout %r" % (
              rc("hc_in"), out.get("hc_in.out"), out.get("hc_in.err"),
              sim.returncode, sim.stdout))
    changed = ["%02X: %02X->%02X" % (i, before[i], after[i])
               for i in range(0x0E, 0x80) if before[i] != after[i]]
    check(not changed, "CMOS 0x0E-0x7F unchanged by them", ", ".join(changed))


def check_k7cmos(out, host_k7tune, host_k7cmos, work):
    """k7cmos on the guest's CMOS: a save, a change made by k7tune, what
    the compare shows of it, the restore, and a restore after 0x10-0x7F
    were cleared. Each k7cmos run is held byte for byte against the same
    run on a simulated board that holds the guest's CMOS of that moment."""
    def rc(name):
        return out.get(name + ".rc", b"").strip().decode() or "(none)"

    print("k7cmos: save, compare, restore")
    image = out.get("b/bios.bin", b"")
    saved = out.get("k7cmos/before.txt", b"")
    dumps = {n: parse_dump(out.get(n + ".out", b""))
             for n in ["cm_d0", "cm_d1", "cm_d2"]}
    ports = out.get("cm_ports.bin", b"")
    if not check(all(d is not None for d in dumps.values()) and
                 len(image) == 65536 and len(ports) == 128,
                 "the dumps between the k7cmos runs, the firmware image and "
                 "the port read are there",
                 "dumps %s, image %d bytes, ports %d bytes" % (
                     [n for n, d in dumps.items() if d is None], len(image),
                     len(ports))):
        return
    version = (image[0xFFFB:0xFFFD] + image[0xFFF5:0xFFF7]
               + image[0xFFF8:0xFFFA])
    files = {"before.txt": saved}

    # given: the files the simulated run starts with, when not all of them.
    def same_on_board(name, cmos, mode, args, answers=b"", given=None):
        sim, sim_cmos = run_on_board(host_k7cmos, work, name, cmos, image,
                                     answers, mode, args,
                                     files if given is None else given)
        check(out.get(name + ".err") == b"" and sim.stderr == b"" and
              rc(name) == str(sim.returncode) and
              out.get(name + ".out") == sim.stdout,
              "k7cmos %s: exit %s, the simulated board's output byte for byte"
              % (" ".join([mode] + args), rc(name)),
              "guest: exit %s, stdout %r, stderr %r\nsimulated: exit %d, "
              "stdout %r, stderr %r" % (
                  rc(name), out.get(name + ".out"), out.get(name + ".err"),
                  sim.returncode, sim.stdout, sim.stderr))
        return sim, sim_cmos

    # /s: the version line, then the table as /d prints it.
    kept = parse_dump(saved)
    check(kept is not None and
          saved == b"Bios version: " + version + b"\r\n" + dump_table(kept),
          "/s: the file is the version line and the CMOS table",
          "the file: %r" % saved)
    if kept is None:
        return
    check(rc("cm_s") == "0" and not differences(dumps["cm_d0"], kept),
          "/s: exit 0, the file holds the guest's CMOS (clock aside)",
          "exit %s; %s" % (rc("cm_s"),
                           ", ".join(differences(dumps["cm_d0"], kept))))
    # As in the guest, before.txt is made, not asked for.
    sim, _ = same_on_board("cm_s", kept, "/s", ["before.txt"], given={})
    check(read(os.path.join(work, "sim-cm_s", "before.txt")) == saved,
          "/s: the simulated board's file is the guest's, byte for byte")

    # The change, then what /c shows of it: the bytes /i wrote, no others.
    want = expected_after_fsb(kept, version.decode(), 3)
    diff = differences(want, dumps["cm_d1"])
    check(rc("cm_i") == "0" and not diff,
          "k7tune /i changed the expected bytes", ", ".join(diff))
    changed = [i for i in range(0x0E, 0x80) if want[i] != kept[i]]
    listed = [int(line[2:4], 16) for line in
              out.get("cm_c1.out", b"").split(b"\r\n")
              if line[:2] == b"0x"]
    check(changed and listed == changed and rc("cm_c1") == "1",
          "/c lists exactly the bytes of the change, exit 1: %s" % " ".join(
              "%02X" % i for i in changed),
          "exit %s, listed: %s" % (rc("cm_c1"),
                                   " ".join("%02X" % i for i in listed)))
    same_on_board("cm_c1", dumps["cm_d1"], "/c", ["before.txt"])
    _, restored = same_on_board("cm_r1", dumps["cm_d1"], "/r",
                                ["before.txt"], ANSWERS["yes.txt"])
    check(rc("cm_r1") == "0" and rc("cm_c2") == "0",
          "/r answered y: exit 0; /c then exit 0")
    same_on_board("cm_c2", restored, "/c", ["before.txt"])

    # The jumper: 0x10-0x7F cleared, then restored from the file.
    cleared = dumps["cm_d2"]
    left = ["%02X=%02X" % (i, cleared[i]) for i in range(0x10, 0x80)
            if cleared[i] and i not in (0x32, 0x37)]
    check(not left, "0x10-0x7F cleared through the ports (the century "
          "0x32/0x37 aside), the nvram driver reads them", " ".join(left))
    same_on_board("cm_r2", cleared, "/r", ["before.txt"], ANSWERS["yes.txt"])
    wrong = ["%02X: %02X, saved %02X" % (i, ports[i], kept[i])
             for i in range(0x10, 0x80) if i != 0x32 and ports[i] != kept[i]]
    check(rc("cm_r2") == "0" and not wrong,
          "after the clear, /r: exit 0, 0x10-0x7F read through the ports "
          "are the file's (0x32 aside)", "; ".join(wrong))
    total = sum(ports[0x10:0x2E])
    check(ports[0x2E] << 8 | ports[0x2F] == total,
          "after the restore the standard checksum 0x2E/0x2F is right: "
          "%02X %02X" % (ports[0x2E], ports[0x2F]),
          "the sum of 0x10-0x2D is %04X" % total)
    setup = ports[0x3E:0x40]
    check(setup == kept[0x3E:0x40],
          "after the restore the setup checksum 0x3E/0x3F is the file's: "
          "%02X %02X" % tuple(setup))
    check(rc("cm_c3") == "0", "/c after the restore: exit 0")
    # QEMU keeps the century in both 0x32 and 0x37: the clear set it back,
    # the restore of 0x37 forward. The board's CMOS is what the ports read.
    same_on_board("cm_c3", ports, "/c", ["before.txt"])

    # A path holding a blank is one word.
    blank = b"/out/USB DISK/before.txt"
    title = out.get("cm_s.out", b"").split(b"\r\n")[0] + b"\r\n"
    check(rc("cm_sb") == "0" and out.get("cm_sb.out") ==
          title + b"Saved 128 bytes of CMOS to " + blank + b".\r\n" and
          parse_dump(out.get("USB DISK/before.txt", b"")) is not None,
          "/s %s: exit 0, the file saved" % blank.decode(),
          "exit %s, stdout %r" % (rc("cm_sb"), out.get("cm_sb.out")))
    check(rc("cm_cb") == "0" and out.get("cm_cb.out") ==
          title + b"No byte of 0x0E-0x7F differs.\r\n",
          "/c %s: exit 0, no byte differs" % blank.decode(),
          "exit %s, stdout %r" % (rc("cm_cb"), out.get("cm_cb.out")))
    check(rc("cm_long") == "2" and out.get("cm_long.out") ==
          title + b"File name too long.\r\n",
          "/c with a name of 300 characters: refused, exit 2",
          "exit %s, stdout %r" % (rc("cm_long"), out.get("cm_long.out")))
    # A file with another century than the clock's, both non-zero, and the
    # board's 0x37: /r writes 0x50 alone, and the century stays 20.
    century = out.get("k7cmos/century.txt", b"")
    theirs = parse_dump(century)
    if not check(theirs is not None and
                 [i for i in range(128) if theirs[i] != kept[i]] == [0x32, 0x50]
                 and theirs[0x32] == 0x19 and ports[0x32] == 0x20 and
                 theirs[0x37] == ports[0x37] and ports[0x50] != 0xA5,
                 "century.txt is before.txt with 0x32 = 19 and 0x50 = A5; "
                 "the clock's century is 20",
                 "century.txt: %r; 0x32 and 0x37 on the board: %02X %02X" % (
                     century, ports[0x32], ports[0x37])):
        return
    files["century.txt"] = century
    same_on_board("cm_r3", ports, "/r", ["century.txt"], ANSWERS["yes.txt"])
    after = out.get("cm_ports2.bin", b"")
    want = bytearray(ports)
    want[0x50] = 0xA5
    wrong = ["%02X: %02X, wanted %02X" % (i, after[i], want[i])
             for i in range(0x0E, min(len(after), 0x80)) if after[i] != want[i]]
    check(rc("cm_r3") == "0" and len(after) == 128 and not wrong,
          "/r from a file with century 19: exit 0, 0x50 written, 0x0E-0x7F "
          "read through the ports otherwise as before, the century 20",
          "exit %s, %d bytes; %s" % (rc("cm_r3"), len(after), "; ".join(wrong)))


def check_nvram_driver(out, cmos):
    """k7tune before the nvram module is loaded, and while the standard
    checksum is still as SeaBIOS leaves it."""
    print("The kernel's CMOS driver (/dev/nvram)")
    lines = [
        ("nv_none", "no nvram module",
         b"k7tune: /dev/nvram: No such file or directory; load the kernel's "
         b"CMOS driver (modprobe nvram), or use the DOS build\n"),
        ("nv_sum", "standard checksum 0x2E/0x2F wrong",
         b"k7tune: /dev/nvram: Input/output error; the kernel refuses CMOS "
         b"while its checksum at 0x2E-0x2F is wrong: save the BIOS setup "
         b"once to mend it, or use the DOS build\n"),
    ]
    lines += [("nvc" + name[2:], what + ", k7cmos /c",
               b"k7cmos" + line[len(b"k7tune"):]) for name, what, line in lines]
    for name, what, line in lines:
        code = b"2\n" if name.startswith("nvc") else b"1\n"
        check(out.get(name + ".out") == b"" and out.get(name + ".err") == line
              and out.get(name + ".rc") == code,
              "%s: one line, exit %s" % (what, code.decode().strip()),
              "exit %r, stdout %r, stderr %r" % (
                  out.get(name + ".rc"), out.get(name + ".out"),
                  out.get(name + ".err")))
    total = sum(cmos[0x10:0x2E])
    check(cmos[0x2E] << 8 | cmos[0x2F] == total,
          "the guest mended the standard checksum: %02X %02X"
          % (cmos[0x2E], cmos[0x2F]), "the sum of 0x10-0x2D is %04X" % total)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--static", required=True, help="static k7tune")
    parser.add_argument("--host", required=True, help="host k7tune")
    # Seconds for the boot and its cases: some 16 here, past 100 on one
    # core shared with four other busy processes.
    parser.add_argument("--timeout", type=int, default=300)
    args = parser.parse_args()

    tools, code = tools_or_skip("guest test", args)
    if tools is None:
        return code
    qemu, busybox, kernel = tools
    # k7cmos is built beside k7tune in both builds.
    static_k7cmos = os.path.join(os.path.dirname(args.static), "k7cmos")
    host_k7cmos = os.path.join(os.path.dirname(args.host), "k7cmos")
    try_exec = os.path.join(os.path.dirname(args.static), "try_exec")
    for program in [args.static, static_k7cmos, try_exec]:
        if not is_static(program):
            print("guest test: %s is missing, or no static 32-bit x86 "
                  "program (the linux-static preset builds it)" % program)
            return 1
    elf = read(args.host)[:0x14]
    if elf[:5] != b"\x7fELF\x02" or elf[0x12] != 62:
        print("guest test: %s is no x86-64 program" % args.host)
        return 1

    module = nvram_module(kernel)
    if module is None:
        print("guest test: no nvram.ko beside %s (tools/fetch-guest-kernel "
              "keeps it)" % kernel)
        return 1

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="k7tune-guest-")
    initramfs = os.path.join(work, "initramfs.cpio")
    with open(initramfs, "wb") as f:
        f.write(make_initramfs(busybox, args.static, ANSWERS, module,
                               programs={"k7cmos": static_k7cmos,
                                         "try_exec": try_exec,
                                         "k7tune-x86-64": args.host}))
    out, log = boot(qemu, kernel, initramfs, work, args.timeout)
    booted = time.monotonic() - started
    print("guest test: boot and cases took %.1f s" % booted)
    if out.get("complete") != b"done\n":
        print("guest test: FAILED: the guest sent no complete results; "
              "its console said:")
        print("\n".join(log[-40:]))
        return 1
    check_own_code(os.path.dirname(args.static))
    check_processor(out, args.host, work)
    check_results(out, args.host, work)
    check_closed_handles(out, args.host, work)
    check_k7cmos(out, args.host, host_k7cmos, work)
    total = time.monotonic() - started
    print("guest: %d passed, %d failed" % (len(passes), len(failures)))
    if failures:
        print("guest test: %d check(s) failed; files kept in %s"
              % (len(failures), work))
        return 1
    shutil.rmtree(work)
    print("guest test: all checks passed in %.1f s" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
