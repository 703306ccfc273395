#!/usr/bin/env python3
"""The stage lines of ./check (tools/stages.sh), on a check of its own:
a stage that passes, one whose ctest run, made as a plain user, skips
tests, one left out, and one that fails. Compares the whole output, the
times aside, quiet and with -v, and the logs.

The tests that skip are this build's own that need root; as root they are
run as nobody, which is what a developer's ./check meets.

Usage: stages_test.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPING = (r"^(FirmwareDump\.(FullFileSystem|ReadOnlyDirectory)|"
            r"linux_backend_refusals)$")
failures = 0


def check(ok, what, detail=""):
    global failures
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures += 1
        print("      " + detail.replace("\n", "\n      "))


def fake_check(work, source, failing):
    """A check of four stages, or five with one that fails."""
    plain = ("setpriv --reuid=nobody --regid=nogroup --clear-groups "
             if os.geteuid() == 0 else "")
    lines = [
        "#!/usr/bin/env bash",
        "set -euo pipefail",
        "check_logs=%s/logs" % work,
        "source %s/tools/stages.sh" % source,
        'start_stages "$@"',
        'stage first "a stage that passes"',
        "echo compiler noise",
        'stage "skipping tests" "ctest as a plain user"',
        "%sctest --test-dir %s/project -R '%s'" % (plain, work, SKIPPING),
        'stage "cannot run" "a stage left out"',
        'leave_out "no such tool here"',
    ]
    if failing:
        lines += ['stage last "a stage that fails"',
                  "for n in $(seq 1 50); do echo line $n; done",
                  "exit 3"]
    path = os.path.join(work, "failing" if failing else "passing")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(path, 0o755)
    return path


def run(script, *args):
    r = subprocess.run([script] + list(args), capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    # Times vary; everything else must stand as expected.
    return r.returncode, re.sub(r"\b\d+ s\b", "N s", r.stdout), r.stderr


def main():
    source, build = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="k7tune-stages-")
    os.chmod(work, 0o755)
    project = os.path.join(work, "project")
    os.mkdir(project)
    # This build's test list, in a directory of the plain user's own, where
    # ctest keeps its Testing/ folder.
    shutil.copy(os.path.join(build, "tests", "CTestTestfile.cmake"), project)
    if os.geteuid() == 0:
        shutil.chown(project, "nobody", "nogroup")
    logs = os.path.join(work, "logs")
    reason = "no private mount namespace: Operation not permitted"
    stages = [
        "=== check: first: a stage that passes ... passed, N s",
        "=== check: skipping tests: ctest as a plain user ... passed, N s",
        "=== check: cannot run: a stage left out ... left out: no such tool"
        " here, N s",
    ]
    skipped = [
        "=== check: skipped in skipping tests: "
        "FirmwareDump.FullFileSystem: " + reason,
        "=== check: skipped in skipping tests: "
        "FirmwareDump.ReadOnlyDirectory: " + reason,
        "=== check: skipped in skipping tests: linux_backend_refusals: "
        "linux refusal test: SKIPPED, it needs root for a mount namespace "
        "with an empty /dev",
    ]
    try:
        code, out, err = run(fake_check(work, source, False))
        wanted = "\n".join(stages + skipped + [
            "=== check: passed: first, skipping tests; left out: cannot run "
            "(no such tool here); 3 tests skipped; N s in all; logs in "
            + logs]) + "\n"
        check(code == 0 and out == wanted and err == "",
              "all passes: a line per stage, every skipped test and why",
              "exit %d\n%s%s" % (code, out, err))
        with open(os.path.join(logs, "01-first.log")) as f:
            check(f.read() == "compiler noise\n",
                  "a stage's output goes to its log alone")
        check(sorted(os.listdir(logs)) ==
              ["01-first.log", "02-skipping-tests.log", "03-cannot-run.log"],
              "one log per stage, named by its number and name",
              str(os.listdir(logs)))

        code, out, err = run(fake_check(work, source, True))
        log = os.path.join(logs, "04-last.log")
        wanted = "\n".join(
            stages +
            ["=== check: last: a stage that fails ... FAILED (exit 3), N s",
             "--- the end of %s:" % log] +
            ["line %d" % n for n in range(11, 51)] +
            ["---",
             "=== check: FAILED in stage last (exit 3; log: %s); passed "
             "before it: first, skipping tests; N s in all" % log]) + "\n"
        check(code == 3 and out == wanted and err == "",
              "a failing stage: its result, the end of its log and its path",
              "exit %d\n%s%s" % (code, out, err))

        code, out, err = run(fake_check(work, source, False), "-v")
        check(code == 0 and out.startswith(
                  "=== check [N s]: first: a stage that passes\n"
                  "compiler noise\n"
                  "=== check: first: passed, N s\n"
                  "=== check [N s]: skipping tests: ctest as a plain user\n")
              and "\nTest project %s\n" % project in out and
              out.endswith("\n".join(
                  ["=== check: cannot run: left out: no such tool here, N s"]
                  + skipped) + "\n" + "=== check: passed: first, skipping "
                  "tests; left out: cannot run (no such tool here); 3 tests "
                  "skipped; N s in all; logs in " + logs + "\n"),
              "-v: all the output as it comes, the same summary", out + err)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
