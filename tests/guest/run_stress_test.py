#!/usr/bin/env python3
"""k7tune against the kernel's own users of the CMOS, on two CPUs: a QEMU
guest with two vCPUs (MTTCG) of the board's kind (tests/guest/qemu_boot.py)
and the kernel's RTC driver running, where one loop reads the clock and another sets it (hwclock -w) while k7tune dumps
CMOS a thousand times and makes a change, /i and /m in turn, after every
tenth dump (tests/guest/stress). The host then checks every dump and every
change byte for byte against the bytes they must show: the CMOS as the guest
read it through /dev/nvram at the start, with each change applied as the
tables say, and the dump's clock row as k7tune shows it while the RTC driver
holds the ports.

Exit code 0: every check passed; 1: a check failed; 77: the tools for the
guest are missing (never under CI).
"""
import argparse
import collections
import os
import re
import shutil
import sys
import tempfile
import time

from files import TESTS
sys.path.insert(0, TESTS)
from cmos_model import (differences, expected_after_fsb,  # noqa: E402
                        expected_after_memory, parse_dump)
from guest_tools import is_static, run_on_board, tools_or_skip  # noqa: E402
from initramfs import make_initramfs, nvram_module  # noqa: E402
from qemu_boot import boot  # noqa: E402

DUMPS = 1000
EVERY = 10  # a change after every tenth dump
VERSION = "990623"
NOTE = (b"k7tune: CMOS 0x00-0x0D: ports 0x70-0x71 belong to the kernel's "
        b"rtc0; the clock bytes show as 00 (hwclock -r reads the clock)\n")

# The answers of /m and the field codes they stand for.
RAS_PRECHARGE = {"2": 1, "3": 0, "4": 2}
RAS_ACTIVE = {"4": 3, "5": 2, "6": 0, "7": 1}
CAS_LATENCY = {"0": 0, "2": 1, "2.5": 2, "3": 3}


def plan():
    """The changes in their order: mode, answers, and what they ask for.
    Presets step by four through 1-9 and the timing answers each cycle at
    their own pace, so that no change repeats the one before it."""
    changes = []
    for k in range(DUMPS // EVERY):
        j = k // 2
        if k % 2 == 0:
            choice = 1 + j * 4 % 9
            changes.append(("/i", "%d\r\n\r\n" % choice, choice))
            continue
        p, a = "234"[j % 3], "4567"[j % 4]
        cas, dram = ["0", "2", "2.5", "3"][j // 3 % 4], j // 2 % 4
        answers = "%s\r\n%s\r\n%s\r\n%d\r\n\r\n" % (p, a, cas, dram)
        changes.append(("/m", answers, {
            "A": RAS_PRECHARGE[p], "B": RAS_ACTIVE[a], "C": CAS_LATENCY[cas],
            "D": dram}))
    return changes


def answer_files(changes):
    files = {"plan.txt": b"%d %d\n" % (DUMPS, EVERY)}
    for k, (mode, answers, _) in enumerate(changes):
        files["plan.txt"] += b"%s c%d.txt\n" % (mode.encode(), k)
        files["c%d.txt" % k] = answers.encode()
    return files


class Checks:
    def __init__(self):
        self.failed = []

    def check(self, ok, what, detail=""):
        print(("  ok    " if ok else "  FAIL  ") + what)
        if not ok:
            if detail:
                print("        " + detail.replace("\n", "\n        "))
            self.failed.append(what)


def sane_clock(out, timeout):
    """The guest clock after the run: the day it started on (QEMU's clock
    base), a time no later than the guest has run (at most the boot's
    timeout), and hwclock agreeing."""
    date = out.get("clock.date", b"")
    clock = re.fullmatch(rb"(\d\d):(\d\d):(\d\d)\n", out.get("clock.time", b""))
    if date != b"2000-01-01\n" or clock is None:
        return False
    seconds = int(clock[1]) * 3600 + int(clock[2]) * 60 + int(clock[3])
    return (int(out.get("seconds", b"0")) <= seconds <= timeout and
            b" 2000" in out.get("hwclock", b""))


def check_results(out, host_k7tune, work, changes, checks, timeout):
    check = checks.check
    start = out.get("start.bin", b"")
    image = out.get("mem.bin", b"")
    check(len(start) == 114 and len(image) == 65536,
          "the guest read /dev/nvram (114 bytes) and its firmware at the start")
    check(out.get("cpus") == b"2\n", "the guest runs on two processors",
          "/proc/cpuinfo counts %r" % out.get("cpus"))
    check(re.search(rb"^ *0070-0077 : rtc0$", out.get("ioports", b""),
                    re.M) is not None,
          "the RTC driver holds the CMOS ports (/proc/ioports: rtc0)")
    if len(start) != 114 or len(image) != 65536:
        return
    # While the driver holds the ports, k7tune shows the clock row as 00.
    state = bytearray(14) + start
    sims = {}

    def simulated(name, cmos, answers, mode):
        key = (bytes(cmos), answers, mode)
        if key not in sims:
            sims[key] = run_on_board(host_k7tune, work, "%s-%d" % (
                name, len(sims)), cmos, image, answers, mode)
        return sims[key]

    wrong, misread, not_exact, stray = [], 0, 0, collections.Counter()
    written, bad_changes, windows = set(), [], []
    for n in range(DUMPS):
        name = "d/%d" % n
        output = out.get(name + ".out", b"")
        dump = parse_dump(output)
        if dump is None or dump[14:] != state[14:]:
            wrong.append(n)
        if n % EVERY == 0:
            windows.append((bytes(state), set(written)))
        want, _ = simulated("d", state, b"", "/d")
        if (out.get(name + ".rc") != b"0\n" or out.get(name + ".err") != NOTE
                or output != want.stdout):
            not_exact += 1
        if (n + 1) % EVERY == 0:
            k = (n + 1) // EVERY - 1
            mode, answers, given = changes[k]
            model = expected_after_fsb if mode == "/i" else \
                expected_after_memory
            after = model(state, VERSION, given)
            sim, sim_cmos = simulated("c", state, answers.encode(), mode)
            name = "c/%d" % k
            check_change = (out.get(name + ".rc") == b"0\n" and
                            out.get(name + ".err") == b"" and
                            out.get(name + ".out") == sim.stdout and
                            sim_cmos[14:] == after[14:])
            if not check_change:
                bad_changes.append("%d (%s): exit %r, stderr %r" % (
                    k, mode, out.get(name + ".rc"), out.get(name + ".err")))
            written |= {i for i in range(14, 128) if state[i] != after[i]}
            state = after
    # A dump unlike the other dumps of its window of ten was a misreading;
    # what most of them agree on is what CMOS held. A byte held wrong there
    # or at the end that no change wrote was changed for good.
    for w, (expected, touched) in zip(range(0, DUMPS, EVERY), windows):
        seen = collections.Counter(
            bytes((parse_dump(out.get("d/%d.out" % n, b"")) or b"")[14:])
            for n in range(w, w + EVERY))
        common = seen.most_common(1)[0][0]
        misread += sum(c for o, c in seen.items() if o != common)
        held = bytes(14) + common
        if len(held) == 128:
            stray.update(i for i in range(14, 128)
                         if held[i] != expected[i] and i not in touched)
    end = out.get("end.bin", b"")
    if len(end) == 114:
        stray.update(i for i in range(14, 128)
                     if end[i - 14] != state[i] and i not in written)
    print("  %d dumps, %d changes; clock read %s times and set %s times "
          "meanwhile; %s s in the guest" % (
              DUMPS, len(changes), out.get("reader.runs", b"?").strip().decode(),
              out.get("writer.runs", b"?").strip().decode(),
              out.get("seconds", b"?").strip().decode()))
    check(not bad_changes, "every change ends with exit 0 and the output of "
          "the same run on a simulated board (%d do not)" % len(bad_changes),
          "\n".join(bad_changes[:10]))
    check(not wrong, "every dump shows the expected bytes 0x0E-0x7F "
          "(%d differ, %d of them unlike the rest of their window)" % (
              len(wrong), misread),
          "dumps: " + " ".join(map(str, wrong[:40])))
    check(not stray, "no byte changed for good that no change wrote (%d "
          "indexes)" % len(stray), " ".join("%02X" % i for i in sorted(stray)))
    check(not_exact == 0, "every dump is the expected output byte for byte, "
          "the note on the clock row on stderr (%d are not)" % not_exact)
    check(end == bytes(state[14:]), "every change landed exactly, checksum "
          "included: /dev/nvram at the end holds the bytes of all %d"
          % len(changes), ", ".join(differences(bytearray(14) + end, state))
          if len(end) == 114 else "read %d bytes of /dev/nvram (a wrong "
          "standard checksum at 0x2E/0x2F makes the driver refuse)" % len(end))
    check(out.get("reader.err") == b"" and out.get("writer.err") == b"" and
          int(out.get("writer.runs", b"0")) > 0 and
          int(out.get("reader.runs", b"0")) > 0,
          "the clock loops ran throughout without an error",
          "reader %r, writer %r" % (out.get("reader.err"),
                                    out.get("writer.err")))
    check(sane_clock(out, timeout), "the guest clock still reads a sane time",
          "%r %r %r" % (out.get("clock.date"), out.get("clock.time"),
                        out.get("hwclock")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--static", required=True, help="static k7tune")
    parser.add_argument("--host", required=True, help="host k7tune")
    # Seconds for the boot and its runs: some 30 here, 160 on one core
    # shared with three other busy processes.
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()

    tools, code = tools_or_skip("stress test", args)
    if tools is None:
        return code
    qemu, busybox, kernel = tools
    module = nvram_module(kernel)
    if not is_static(args.static) or module is None:
        print("stress test: %s is not static, or no nvram.ko beside %s"
              % (args.static, kernel))
        return 1

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="k7tune-stress-")
    changes = plan()
    initramfs = os.path.join(work, "initramfs.cpio")
    with open(initramfs, "wb") as f:
        f.write(make_initramfs(busybox, args.static, answer_files(changes),
                               module, init="stress"))
    out, log = boot(qemu, kernel, initramfs, work, args.timeout,
                    clock_driver=True)
    print("stress test: boot and runs took %.1f s"
          % (time.monotonic() - started))
    if out.get("complete") != b"done\n":
        print("stress test: FAILED: the guest sent no complete results; "
              "its console said:")
        print("\n".join(log[-40:]))
        return 1
    checks = Checks()
    check_results(out, args.host, work, changes, checks, args.timeout)
    total = time.monotonic() - started
    if checks.failed:
        print("stress test: %d check(s) failed; files kept in %s"
              % (len(checks.failed), work))
        return 1
    shutil.rmtree(work)
    print("stress test: all checks passed in %.1f s" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
