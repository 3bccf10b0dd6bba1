#!/usr/bin/env python3
"""Runs the editor on a pseudo-terminal whose far side answers the editor's questions as
xterm does, at once or late, and whose near side stays open after the editor ends, as the
shell that started it: what the editor leaves unread there, the shell would read as typed.

Usage: answering_pty.py BINARY SCENARIO
"""

import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_harness import Answers, open_terminal, read_until_quiet, spawn  # noqa: E402
from terminal_e2e import check, run_command_line, scenarios_of  # noqa: E402

DEADLINE = 10.0
# xterm: UTF-8, REP of any glyph, its identity and its colours.
CURSOR_COLUMNS = [2, 4, 4]
IDENTITY = b"\x1b[>41;379;0c"
COLOURS = b"\x1bP1+r636f6c6f7273=323536\x1b\\"
ATTRIBUTES = b"\x1b[?64;1;2;6;9;15;18;21;22c"
KEY_WAIT = b"Hit any key to return to system"




class AnsweringTerminal:
    """The editor on a pty. `delay`: seconds between a question and its answer."""

    def __init__(self, binary, workdir, delay=0.0, typed_ahead=b""):
        self.master, self.slave = open_terminal(30, 80)
        self.delay = delay
        self.due = []  # (time, bytes) of answers not yet sent
        self.answers = Answers(CURSOR_COLUMNS, IDENTITY, ATTRIBUTES, COLOURS)
        self.output = b""
        if typed_ahead:  # typed before the editor runs: the shell's line discipline holds it
            os.write(self.master, typed_ahead)
        environment = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        for variable in ("LC_ALL", "LC_CTYPE", "COLORTERM", "NO_COLOR", "TMUX"):
            environment.pop(variable, None)
        self.process = spawn([binary], self.slave, stderr=subprocess.DEVNULL, cwd=workdir,
                             env=environment)

    def send(self, data):
        """Writes `data` as the terminal would, reading the editor's output meanwhile; fails
        when the editor takes none of it for a while, and drops what is left once the editor
        has ended and the pty is full."""
        os.set_blocking(self.master, False)
        deadline = time.monotonic() + DEADLINE
        while data:
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                if self.process.poll() is not None:
                    return  # the editor has ended: the rest is not typed
                check(time.monotonic() < deadline, "the editor reads no more input")
                self.pump(0.001, answer=False)

    def _answer(self, data):
        now = time.monotonic()
        self.due += [(now + self.delay, answer) for answer in self.answers.to(data)]

    def pump(self, seconds, answer=True):
        """Reads the editor's output and sends the answers as they fall due, for `seconds`
        or until the editor has ended and no answer is left to send."""
        until = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            while answer and self.due and self.due[0][0] <= now:
                self.send(self.due.pop(0)[1])
            if now >= until or (self.process.poll() is not None and not (answer and self.due)):
                return
            wake = min([until] + [when for when, _ in self.due])
            if select.select([self.master], [], [], max(0.0, wake - now))[0]:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                self.output += data
                self._answer(data)

    def pump_until(self, text):
        deadline = time.monotonic() + DEADLINE
        while text not in self.output:
            check(time.monotonic() < deadline and self.process.poll() is None,
                  f"never saw {text!r}")
            self.pump(0.01)

    def wait_for_end(self, seconds=DEADLINE):
        deadline = time.monotonic() + seconds
        while self.process.poll() is None and time.monotonic() < deadline:
            self.pump(0.01)
        return self.process.poll()

    def shell_reads(self, quiet=0.3):
        """What the shell reads once the editor has ended, in raw mode, until `quiet`
        seconds pass with nothing more."""
        modes = termios.tcgetattr(self.slave)
        modes[3] &= ~(termios.ICANON | termios.ECHO)
        modes[6][termios.VMIN], modes[6][termios.VTIME] = 0, 0
        termios.tcsetattr(self.slave, termios.TCSANOW, modes)
        self.pump(DEADLINE)  # the answers still due reach the pty all the same
        return read_until_quiet(self.slave, quiet)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def scenario_typed_ahead(binary):
    # "n" and Esc typed while the editor starts, and a terminal that answers at once.
    for run in range(10):
        with tempfile.TemporaryDirectory() as workdir:
            terminal = AnsweringTerminal(binary, workdir, typed_ahead=b"n\x1b")
            try:
                status = terminal.wait_for_end(3.0)
                check(status == 0, f"run {run + 1} of 10: the editor did not end ({status})")
                check(os.path.exists(os.path.join(workdir, "level.map")),
                      f"run {run + 1} of 10: no level.map")
                left = terminal.shell_reads()
                check(left == b"", f"run {run + 1} of 10: the shell reads {left!r}")
            finally:
                terminal.close()


def scenario_late_answers(binary):
    # Answers 0.3 s after their questions, and an end before they are in: after the save of
    # Esc typed ahead, and after SIGTERM at the question. The shell finds none of them.
    failed = []
    for name, typed_ahead, status in (("Esc typed ahead", b"n\x1b", 0),
                                      ("SIGTERM", b"", 128 + signal.SIGTERM)):
        with tempfile.TemporaryDirectory() as workdir:
            terminal = AnsweringTerminal(binary, workdir, delay=0.3, typed_ahead=typed_ahead)
            try:
                if not typed_ahead:
                    terminal.pump_until(b"J/N")
                    terminal.process.send_signal(signal.SIGTERM)
                ended = terminal.wait_for_end()
                check(ended == status, f"{name}: exit status {ended}")
                check((status == 0) == os.path.exists(os.path.join(workdir, "level.map")),
                      f"{name}: level.map saved or not as it should be")
                left = terminal.shell_reads()
                if left:
                    failed.append(f"after {name} the shell reads {left!r}")
            finally:
                terminal.close()
    check(not failed, "; ".join(failed))


def scenario_esc_glued(binary):
    # Esc and what follows it within the Esc pause, in one read: Esc saves and ends.
    failed = []
    for name, keys in (("a plain key", b"\x1bx"), ("j", b"\x1bj"), ("an arrow", b"\x1b\x1b[A"),
                       ("another Esc", b"\x1b\x1b"), ("a mouse report", b"\x1b\x1b[<0;10;5M"),
                       ("a cursor position report", b"\x1b\x1b[1;2R")):
        with tempfile.TemporaryDirectory() as workdir:
            terminal = AnsweringTerminal(binary, workdir)
            try:
                terminal.pump_until(b"J/N")
                terminal.send(b"n")
                terminal.pump_until(b"Score:")
                terminal.pump(0.2)
                terminal.send(keys)
                status = terminal.wait_for_end(3.0)
                if status != 0 or not os.path.exists(os.path.join(workdir, "level.map")):
                    failed.append(name)
            finally:
                terminal.close()
    check(not failed, f"Esc glued to {', '.join(failed)}: the editor did not save and end")


def mouse_report(button, row, column, release=False):
    return b"\x1b[<%d;%d;%d%s" % (button, column, row, b"m" if release else b"M")


def scenario_key_wait_mouse(binary):
    # At the key wait after a failure ("J" with no level file), mouse reports split over
    # reads, malformed ones and a flood of them are no key, and none of their bytes is left
    # for the shell. The cases follow one another in one key wait, each settled (four times
    # the Esc pause) before the next: the input's own tests hold the timings.
    click = mouse_report(0, 10, 10) + mouse_report(0, 10, 10, release=True)
    motion = b"".join(mouse_report(32, 5 + i % 10, 5 + i % 30) for i in range(100_000))
    cases = [
        ("a click split over two reads", [click[:8], click[8:]]),
        ("a report split at every byte", [bytes([b]) for b in click]),
        ("malformed reports", [b"\x1b[<0;10M", b"\x1b[<0;10;10\x1b[<0;;10M",
                               b"\x1b[<" + b"1" * 40 + b"M"]),
        ("a flood of motion reports", [motion[i:i + 4093] for i in range(0, len(motion), 4093)]),
    ]
    with tempfile.TemporaryDirectory() as workdir:
        terminal = AnsweringTerminal(binary, workdir)
        try:
            terminal.pump_until(b"J/N")
            terminal.send(b"J")
            terminal.pump_until(KEY_WAIT)
            terminal.pump(0.25)  # past the pause whose keys are thrown away
            for name, pieces in cases:
                for piece in pieces:  # in reads of their own, inside the Esc pause
                    terminal.send(piece)
                    terminal.pump(0.002 if len(pieces) < 100 else 0)
                terminal.pump(0.1)
                check(terminal.process.poll() is None, f"{name} ended the key wait")
            terminal.send(b"q")
            status = terminal.wait_for_end()
            check(status == 1, f"exit status {status}")
            left = terminal.shell_reads()
            check(not left, f"the shell reads {left[:40]!r} ({len(left)} bytes)")
        finally:
            terminal.close()


if __name__ == "__main__":
    sys.exit(run_command_line(scenarios_of(globals())))
