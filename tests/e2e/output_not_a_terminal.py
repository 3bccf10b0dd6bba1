#!/usr/bin/env python3
"""Runs the editor with standard input on a terminal (a pty it controls) and standard output
in a file, as `torvik | tee log` does: standard error says in one line that the picture goes
to standard output as text, the keys still come from the terminal, and the level is saved.

Usage: output_not_a_terminal.py TORVIK"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_harness import open_terminal, spawn  # noqa: E402

NOTICE = (b"torvik: standard output is not a terminal: the picture goes there as text, and\n"
          b"  the keys come from the terminal\n")


def main(binary):
    with tempfile.TemporaryDirectory() as work:
        master, slave = open_terminal(25, 80)
        with open(os.path.join(work, "picture"), "wb") as picture:
            editor = spawn([os.path.abspath(binary)], slave, stdout=picture,
                           stderr=subprocess.PIPE, cwd=work, env=dict(os.environ, TERM="xterm"))
        os.close(slave)
        os.write(master, b"n \x1b")
        try:
            _, errors = editor.communicate(timeout=30)
        finally:
            editor.kill()
            os.close(master)
        problems = []
        if editor.returncode != 0:
            problems.append(f"exit status {editor.returncode}")
        if errors != NOTICE:
            problems.append(f"standard error holds {errors!r}")
        with open(os.path.join(work, "picture"), "rb") as picture:
            if b"Score:" not in picture.read():
                problems.append("standard output holds no picture")
        if not os.path.exists(os.path.join(work, "level.map")):
            problems.append("no level was saved")
        for problem in problems:
            print(f"FAIL: {problem}", file=sys.stderr)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
