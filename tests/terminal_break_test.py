#!/usr/bin/env python3
"""A break at a prompt on a terminal: the run ends with 255 and the line the
prompt (and the terminal's ^C) stood on is ended, so that the shell's prompt
starts a line of its own. Usage: terminal_break_test.py HOST-K7TUNE;
K7TUNE_PROGRAM, when set, names another build to run instead."""
import fcntl
import os
import shutil
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

PROGRAM = None
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROMPT = b"Set FSB(0=none): "


def board():
    work = tempfile.mkdtemp(prefix="k7tune-tty-")
    for name in ("cmos.bin", "firmware.bin"):
        shutil.copy(os.path.join(SOURCE, "boards", "demo", name), work)
    return work


def on_terminal(board_dir, interrupt):
    """Runs /i with a terminal as standard input and output, waits for the
    FSB prompt, breaks with interrupt(master, process) and returns all the
    terminal showed and the exit code."""
    master, slave = os.openpty()
    # No output processing: the bytes read are the bytes written, and the
    # echo of a typed ^C.
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, K7TUNE_BOARD=board_dir)
    env.pop("K7TUNE_TRACE", None)
    process = subprocess.Popen([PROGRAM, "/i"], stdin=slave, stdout=slave,
                               stderr=subprocess.DEVNULL, env=env,
                               preexec_fn=controlling_terminal)
    # The slave stays open here until the program has ended and all it
    # wrote has been read: once the last slave descriptor closes, a read of
    # the master may fail with EIO before the last bytes reach it.
    shown = b""
    interrupted = False
    ended_at = None
    give_up = time.monotonic() + 30
    while time.monotonic() < give_up:
        if not interrupted and shown.endswith(PROMPT):
            interrupt(master, process)
            interrupted = True
        if select.select([master], [], [], 0.1)[0]:
            shown += os.read(master, 4096)
            continue
        if ended_at is None:
            if process.poll() is not None:
                ended_at = time.monotonic()
        elif time.monotonic() - ended_at > 1:
            break
    os.close(slave)
    os.close(master)
    return shown, process.wait(timeout=10)


class TerminalBreak(unittest.TestCase):
    def test_line_is_ended(self):
        work = board()
        piped = subprocess.run([PROGRAM, "/i"], input=b"", capture_output=True,
                               env=dict(os.environ, K7TUNE_BOARD=work)).stdout
        self.assertTrue(piped.endswith(PROMPT + b"Exiting..\r\n"), piped)
        before_prompt = piped[:-len(b"Exiting..\r\n")]
        cases = [
            ("Ctrl-C typed", lambda m, p: os.write(m, b"\x03"), b"^C\r\n"),
            ("SIGTERM", lambda m, p: p.send_signal(signal.SIGTERM), b"\r\n"),
        ]
        for name, interrupt, end in cases:
            with self.subTest(name):
                shown, code = on_terminal(work, interrupt)
                self.assertEqual(shown, before_prompt + end)
                self.assertEqual(code, 255)
        shutil.rmtree(work)


if __name__ == "__main__":
    PROGRAM = os.environ.get("K7TUNE_PROGRAM") or sys.argv[1]
    del sys.argv[1]
    unittest.main()
