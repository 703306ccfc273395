#!/usr/bin/env python3
"""The stage lines of ./check (tools/stages.sh), on a check of its own:
a stage that passes, one whose ctest run, made as a plain user, skips
tests, one left out, and one that fails. Compares the whole output, the
times aside, quiet and with -v, and the logs.

The tests that skip are this build's own that need root; as root they are
run as nobody, which is what a developer's ./check meets. Where nobody
cannot reach this tree (a checkout under a private home), two tests of the
same two kinds stand in: one that GoogleTest skips, one that exits 77.

Usage: stages_test.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PLAIN = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
SKIPPING = (r"^(FirmwareDump\.(FullFileSystem|ReadOnlyDirectory)|"
            r"linux_backend_refusals)$")
REASON = "no private mount namespace: Operation not permitted"
SKIPPED = [("FirmwareDump.FullFileSystem", REASON),
           ("FirmwareDump.ReadOnlyDirectory", REASON),
           ("linux_backend_refusals", "linux refusal test: SKIPPED, it needs "
            "root for a mount namespace with an empty /dev")]
# The stand-ins, as ctest's own test list.
STAND_INS = r"""add_test([=[Suite.NeedsRoot]=] "/bin/sh" "-c" "printf 'x.cc:1: Skipped\\nno private mount namespace: Operation not permitted\\n[  SKIPPED ] Suite.NeedsRoot (0 ms)\\n'")
set_tests_properties([=[Suite.NeedsRoot]=] PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test([=[script_needs_root]=] "/bin/sh" "-c" "echo 'script test: SKIPPED, it needs root'; exit 77")
set_tests_properties([=[script_needs_root]=] PROPERTIES SKIP_RETURN_CODE 77)
"""
failures = 0


def check(ok, what, detail=""):
    global failures
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures += 1
        print("      " + detail.replace("\n", "\n      "))


def reachable_as_plain(source, build):
    """Whether nobody may run this build's tests: every folder above them
    open to others."""
    if os.geteuid() != 0:
        return True
    r = subprocess.run(PLAIN + [
        "sh", "-c", 'test -r "$1" && test -x "$2" && test -r "$3"', "sh",
        os.path.join(build, "tests", "CTestTestfile.cmake"),
        os.path.join(build, "tests", "program_tests"),
        os.path.join(source, "tests", "linux_refusal_test.py")])
    return r.returncode == 0


def fake_check(work, source, failing, skipping):
    """A check of four stages, or five with one that fails."""
    plain = " ".join(PLAIN) + " " if os.geteuid() == 0 else ""
    lines = [
        "#!/usr/bin/env bash",
        "set -euo pipefail",
        "check_logs=%s/logs" % work,
        "source %s/tools/stages.sh" % source,
        'start_stages "$@"',
        'stage first "a stage that passes"',
        "echo compiler noise",
        'stage "skipping tests" "ctest as a plain user"',
        "%sctest --test-dir %s/project -R '%s'" % (plain, work, skipping),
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
    skipping, skipped = SKIPPING, SKIPPED
    if reachable_as_plain(source, build):
        shutil.copy(os.path.join(build, "tests", "CTestTestfile.cmake"),
                    project)
    else:
        print("nobody cannot reach %s: the stand-ins run instead" % build)
        with open(os.path.join(project, "CTestTestfile.cmake"), "w") as f:
            f.write(STAND_INS)
        skipping = "^(Suite.NeedsRoot|script_needs_root)$"
        skipped = [("Suite.NeedsRoot", REASON),
                   ("script_needs_root", "script test: SKIPPED, it needs root")]
    if os.geteuid() == 0:
        shutil.chown(project, "nobody", "nogroup")
    logs = os.path.join(work, "logs")
    stages = [
        "=== check: first: a stage that passes ... passed, N s",
        "=== check: skipping tests: ctest as a plain user ... passed, N s",
        "=== check: cannot run: a stage left out ... left out: no such tool"
        " here, N s",
    ]
    skipped = ["=== check: skipped in skipping tests: %s: %s" % test
               for test in skipped]
    try:
        code, out, err = run(fake_check(work, source, False, skipping))
        wanted = "\n".join(stages + skipped + [
            "=== check: passed: first, skipping tests; left out: cannot run "
            "(no such tool here); %d tests skipped; N s in all; logs in "
            % len(skipped)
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

        code, out, err = run(fake_check(work, source, True, skipping))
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

        code, out, err = run(fake_check(work, source, False, skipping), "-v")
        check(code == 0 and out.startswith(
                  "=== check [N s]: first: a stage that passes\n"
                  "compiler noise\n"
                  "=== check: first: passed, N s\n"
                  "=== check [N s]: skipping tests: ctest as a plain user\n")
              and "\nTest project %s\n" % project in out and
              out.endswith("\n".join(
                  ["=== check: cannot run: left out: no such tool here, N s"]
                  + skipped) + "\n" + "=== check: passed: first, skipping "
                  "tests; left out: cannot run (no such tool here); %d tests "
                  "skipped; N s in all; logs in %s\n" % (len(skipped), logs)),
              "-v: all the output as it comes, the same summary", out + err)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
