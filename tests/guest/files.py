"""Where the sources are, and reading a file whole."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
# The folder of every suite's tests, which holds their model of CMOS.
TESTS = os.path.dirname(HERE)
SOURCE = os.path.dirname(TESTS)


def read(path):
    with open(path, "rb") as f:
        return f.read()
