"""The README's blocks as the tests read them: the live system's steps,
which tests/live_stick_test.py runs and tests/readme_test.py holds to
that run."""
import os
import re

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def readme_steps():
    """The README's block for a live system: its assignments, and its
    commands with their comments."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read()
    found = re.search(r'\n    stick="/media/user/USB DISK".*?\n(?=\n)', text,
                      re.S)
    lines = [line[4:] for line in found.group(0).strip("\n").split("\n")]
    assignments = [line for line in lines if re.match(r"\w+=", line)]
    return assignments, [line for line in lines if line not in assignments]
