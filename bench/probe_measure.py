#!/usr/bin/env python3
"""The editor's picture as terminals that answer its questions differently get it: the bytes
of the first picture of a full level, and the time from start to the question, on a
pseudo-terminal whose far side answers as the named terminal would.

Usage: probe_measure.py EDITOR MAPPER [EDITOR_BEFORE]
With EDITOR_BEFORE, each figure is measured for both binaries, interleaved.
"""

import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from pty_harness import Answers  # noqa: E402
from terminal_e2e import busy_level_json  # noqa: E402
from terminal_measure import Editor  # noqa: E402

# How each terminal answers: the cursor's column after the three probes, its secondary
# attributes, and whether it answers the colour query.
ANSWERS = {
    "xterm": ([2, 4, 4], b"\x1b[>41;380;0c", True),
    "tmux": ([2, 4, 2], b"\x1b[>84;0;0c", False),
    "screen": ([2, 2, 2], b"\x1b[>83;40900;0c", False),
    "linux": ([2, 2, 2], None, False),
    "silent": None,
}
SETTINGS = [("xterm-256color", "xterm"), ("tmux-256color", "tmux"), ("xterm-256color", "tmux"),
            ("screen", "screen"), ("xterm-256color", "screen"), ("linux", "linux"),
            ("vt100", "silent"), ("xterm-kitty", "xterm")]
SIZES = [(24, 40), (23, 40), (24, 80), (60, 200)]


class AnsweringTerminal:
    def __init__(self, editor, kind):
        self.editor, self.answers = editor, None
        if ANSWERS[kind]:
            columns, identity, colours = ANSWERS[kind]
            self.answers = Answers(columns, identity, b"\x1b[?62;22c",
                                   b"\x1bP1+r636f6c6f7273=323536\x1b\\" if colours else None)

    def read(self):
        data = self.editor.read()
        if self.answers:
            for answer in self.answers.to(data):
                self.editor.send(answer)
        return data

    def until(self, text, timeout=5.0):
        received, deadline = b"", time.monotonic() + timeout
        while text not in received:
            if select.select([self.editor.master], [], [], max(0, deadline - time.monotonic()))[0]:
                received += self.read()
            elif time.monotonic() > deadline:
                raise RuntimeError(f"never saw {text!r}")
        return received

    def until_quiet(self, quiet=0.3):
        received = b""
        while select.select([self.editor.master], [], [], quiet)[0]:
            received += self.read()
        return received


def first_full_picture(binary, workdir, term, kind, rows, columns):
    editor = Editor(binary, workdir, rows, columns, term, answers=False)
    try:
        terminal = AnsweringTerminal(editor, kind)
        try:
            terminal.until(b"J/N", timeout=2.0)
        except RuntimeError:
            return "no picture"  # the size notice
        terminal.until_quiet()
        editor.send(b"j")
        return len(terminal.until(b"Lives: 0") + terminal.until_quiet())
    finally:
        editor.close()


def time_to_question(binary, workdir, kind):
    start = time.monotonic()
    editor = Editor(binary, workdir, 24, 80, "xterm-256color", answers=False)
    try:
        AnsweringTerminal(editor, kind).until(b"J/N")
        return time.monotonic() - start
    finally:
        editor.close()


def main():
    binaries = [("after", sys.argv[1])] + ([("before", sys.argv[3])] if len(sys.argv) > 3 else [])
    with tempfile.TemporaryDirectory() as workdir:
        subprocess.run([sys.argv[2], "from-json", "-", "-o", os.path.join(workdir, "level.map")],
                       input=busy_level_json().encode(), check=True)
        print("first picture of a full level, bytes:")
        for term, kind in SETTINGS:
            for rows, columns in SIZES:
                figures = {name: first_full_picture(binary, workdir, term, kind, rows, columns)
                           for name, binary in binaries}
                print(f"  TERM={term:15} answering as {kind:7} {columns}x{rows}: " +
                      ", ".join(f"{name} {count}" for name, count in figures.items()))
        print("start to the question, median of 20 runs, ms:")
        for kind in ("xterm", "silent"):
            times = {name: [] for name, _ in binaries}
            for _ in range(20):
                for name, binary in binaries:
                    times[name].append(time_to_question(binary, workdir, kind))
            print(f"  answering as {kind}: " + ", ".join(
                f"{name} {statistics.median(values) * 1000:.2f}" for name, values in times.items()))


if __name__ == "__main__":
    main()
