"""One boot of the test guest: QEMU on SeaBIOS under TCG, headless, on the
board's kind of processor. The console is steered on the markers the guest
prints; the results come back as a tar stream on the second serial port."""
import json
import os
import socket
import subprocess
import tarfile
import threading
import time

SEABIOS = "/usr/share/seabios/bios-256k.bin"
QEMU = "qemu-system-i386"
# QEMU's Athlon reports SSE and SSE2, which no Socket A processor had;
# without them it is a Thunderbird, where a program that uses either dies
# of SIGILL, as it would on the board.
CPU = "athlon,-sse,-sse2"


class Qmp:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.file = self.sock.makefile("rwb")
        self.file.readline()  # greeting
        self.call("qmp_capabilities")

    def call(self, command, **arguments):
        self.file.write(json.dumps({"execute": command,
                                    "arguments": arguments}).encode() + b"\n")
        self.file.flush()
        while True:
            reply = json.loads(self.file.readline())
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError(command + ": " + str(reply["error"]))

    def shift(self, down):
        self.call("input-send-event", events=[{"type": "key", "data": {
            "down": down, "key": {"type": "qcode", "data": "shift"}}}])

    def type_keys(self, *keys):
        for key in keys:
            self.call("send-key", keys=[{"type": "qcode", "data": key}])
            time.sleep(0.05)


def boot(qemu, kernel, initramfs, work, timeout, clock_driver=False):
    """clock_driver: two vCPUs, each a host thread, and the kernel's own RTC
    driver running, so that it and the guest's programs can meet on the
    CMOS ports; without it one vCPU, and the RTC driver kept out of the way
    so that nothing else in the guest touches the ports while the cases
    run."""
    results = os.path.join(work, "results.tar")
    qmp_path = os.path.join(work, "qmp.sock")
    append = "console=ttyS0 quiet panic=-1"
    if clock_driver:
        machine = ["-smp", "2", "-accel", "tcg,thread=multi"]
    else:
        machine = ["-accel", "tcg"]
        append += " initcall_blacklist=cmos_init"
    command = [
        qemu, "-machine", "pc", "-cpu", CPU] + machine + [
        "-m", "256", "-nographic",
        "-no-reboot", "-nic", "none", "-bios", SEABIOS, "-kernel", kernel,
        "-initrd", initramfs,
        "-append", append,
        "-rtc", "base=2000-01-01T00:00:00,clock=vm",
        "-monitor", "none", "-serial", "stdio",
        "-serial", "file:" + results,
        "-qmp", "unix:%s,server=on,wait=off" % qmp_path,
    ]
    log = []
    proc = subprocess.Popen(command, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    qmp = None

    def steer():
        nonlocal qmp
        for raw in proc.stdout:
            line = raw.decode("latin-1").rstrip("\r\n")
            log.append(line)
            if "guest: hold shift" in line:
                qmp = qmp or Qmp(qmp_path)
                qmp.shift(True)
                proc.stdin.write(b"go\n")
                proc.stdin.flush()
            elif "guest: answer prompt" in line:
                qmp.shift(False)
                qmp.type_keys("0", "ret")

    steering = threading.Thread(target=steer, daemon=True)
    steering.start()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        log.append("(killed after %d s)" % timeout)
    steering.join(timeout=5)
    with open(os.path.join(work, "console.log"), "w") as f:
        f.write("\n".join(log) + "\n")
    out = {}
    try:
        with tarfile.open(results) as tar:
            for member in tar.getmembers():
                if member.isfile():
                    out[os.path.normpath(member.name)] = \
                        tar.extractfile(member).read()
    except (OSError, tarfile.TarError) as e:
        log.append("(no results: %s)" % e)
    return out, log
