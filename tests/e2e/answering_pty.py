#!/usr/bin/env python3
"""Runs the editor on a pseudo-terminal whose far side answers the editor's questions as
xterm does, at once or late, and whose near side stays open after the editor ends, as the
shell that started it: what the editor leaves unread there, the shell would read as typed.

Usage: answering_pty.py BINARY SCENARIO
"""

import os
import random
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# QUESTIONS as well, for the scripts that take it from this module.
from pty_harness import QUESTIONS, Answers, open_terminal, read_until_quiet, spawn  # noqa: E402,F401
from terminal_e2e import check, run_command_line, scenarios_of  # noqa: E402

DEADLINE = 10.0
# xterm: UTF-8, REP of any glyph, its identity and its colours.
CURSOR_COLUMNS = [2, 4, 4]
IDENTITY = b"\x1b[>41;379;0c"
COLOURS = b"\x1bP1+r636f6c6f7273=323536\x1b\\"
ATTRIBUTES = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"  # 35 bytes, as xterm sends it
KEY_WAIT = b"Hit any key to return to system"
GIVE_BACK = b"\x1b[?1049l"




class AnsweringTerminal:
    """The editor on a pty. `delay`: seconds between a question and its answer."""

    def __init__(self, binary, workdir, delay=0.0, typed_ahead=b"", capabilities=True,
                 prefix=()):
        """`capabilities`: XTGETTCAP is answered, as xterm does only where it was built so;
        `prefix`: a command that runs the editor, such as strace."""
        self.master, self.slave = open_terminal(30, 80)
        self.delay = delay
        self.due = []  # (time, bytes) of answers not yet sent
        self.answers = Answers(CURSOR_COLUMNS, IDENTITY, ATTRIBUTES,
                               COLOURS if capabilities else None)
        self.output = b""
        if typed_ahead:  # typed before the editor runs: the shell's line discipline holds it
            os.write(self.master, typed_ahead)
        environment = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        for variable in ("LC_ALL", "LC_CTYPE", "COLORTERM", "NO_COLOR", "TMUX"):
            environment.pop(variable, None)
        self.process = spawn([*prefix, binary], self.slave, stderr=subprocess.DEVNULL,
                             cwd=workdir, env=environment)

    def send(self, data, seconds=DEADLINE):
        """Writes `data` as the terminal would, reading the editor's output meanwhile; fails
        when the editor has not taken it all within `seconds`, and drops what is left once
        the editor has ended and the pty is full."""
        os.set_blocking(self.master, False)
        deadline = time.monotonic() + seconds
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
        or until the editor has ended and no answer is left to send. Once it has ended, all
        it wrote before is read each time."""
        until = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            while answer and self.due and self.due[0][0] <= now:
                self.send(self.due.pop(0)[1])
            ended = self.process.poll() is not None
            while ended and self._read(0.0):
                pass
            if now >= until or (ended and not (answer and self.due)):
                return
            self._read(min([until] + [when for when, _ in self.due]) - now)

    def _read(self, seconds):
        """Reads what the editor wrote within `seconds`; false when there was nothing."""
        if not select.select([self.master], [], [], max(0.0, seconds))[0]:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        self.output += data
        self._answer(data)
        return data != b""

    def pump_until(self, text):
        deadline = time.monotonic() + DEADLINE
        while text not in self.output:
            check(time.monotonic() < deadline and self.process.poll() is None,
                  f"never saw {text!r}")
            self.pump(0.01)

    def start_editing(self):
        """Answers the question with n and waits for the editor's picture."""
        self.pump_until(b"J/N")
        self.send(b"n")
        self.pump_until(b"Score:")

    def pump_until_sent(self, text, seconds=DEADLINE):
        """Pumps until the editor has sent `text`, even if it has ended meanwhile."""
        deadline = time.monotonic() + seconds
        while text not in self.output:
            check(time.monotonic() < deadline, f"never saw {text!r}")
            self.pump(0.002)

    def wait_for_end(self, seconds=DEADLINE):
        """The editor's exit status, once all it wrote is read; None if it runs on."""
        deadline = time.monotonic() + seconds
        while self.process.poll() is None and time.monotonic() < deadline:
            self.pump(0.01)
        self.pump(0.0)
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
    # Answers 0.3 s and 0.6 s after their questions (a slow link), and an end before they are
    # in: after the save of Esc typed ahead, and after SIGTERM at the question. The shell
    # finds none of them, and what is typed after the end reaches it whole. An Esc glued to
    # a key ends at once, and SIGTERM during the end's wait for the answers cuts it short and
    # still ends the editor by that signal, with the terminal given back.
    failed = []
    cases = (("Esc typed ahead", 0.3, b"n\x1b", None, 0),
             ("Esc typed ahead", 0.6, b"n\x1b", None, 0),
             ("SIGTERM at the question", 0.6, b"", "question", 128 + signal.SIGTERM),
             ("SIGTERM during the end's wait", 0.6, b"n\x1bx", "saved", -signal.SIGTERM))
    for name, delay, typed_ahead, kill_when, status in cases:
        name = f"{name}, answers {delay} s late"
        with tempfile.TemporaryDirectory() as workdir:
            terminal = AnsweringTerminal(binary, workdir, delay=delay, typed_ahead=typed_ahead)
            level = os.path.join(workdir, "level.map")
            try:
                if kill_when == "question":
                    terminal.pump_until(b"J/N")
                elif kill_when == "saved":  # the end then waits for the answers
                    while not os.path.exists(level):
                        check(terminal.process.poll() is None, f"{name}: ended before its save")
                        terminal.pump(0.002)
                if kill_when:
                    terminal.process.send_signal(signal.SIGTERM)
                killed = time.monotonic()
                ended = terminal.wait_for_end()
                check(ended == status, f"{name}: exit status {ended}")
                took = time.monotonic() - killed
                check(kill_when != "saved" or took < 0.2,
                      f"{name}: the end took {took:.2f} s after SIGTERM")
                saved = os.path.exists(level)
                check(saved == (typed_ahead != b""), f"{name}: level.map saved or not wrongly")
                check(GIVE_BACK in terminal.output, f"{name}: the terminal was not given back")
                if status == -signal.SIGTERM:
                    continue  # cut short by the user: the answers still on their way are theirs
                os.write(terminal.master, b"ls\n")
                left = terminal.shell_reads()
                if left != b"ls\n":
                    failed.append(f"after {name} the shell reads {left!r}")
            finally:
                terminal.close()
    check(not failed, "; ".join(failed))


def scenario_end_soon_after_start(binary):
    # xterm's answers, its 35-byte primary attributes among them, with no answer to
    # XTGETTCAP: Esc 0.6 s after the start gives the terminal back within 0.1 s, and a
    # command typed 0.1 s after Esc reaches the shell whole.
    for run in range(3):
        with tempfile.TemporaryDirectory() as workdir:
            started = time.monotonic()
            terminal = AnsweringTerminal(binary, workdir, capabilities=False)
            try:
                terminal.start_editing()
                terminal.pump(max(0.0, started + 0.6 - time.monotonic()))
                terminal.send(b"\x1b")
                esc = time.monotonic()
                terminal.pump_until_sent(GIVE_BACK)
                given_back = time.monotonic() - esc
                terminal.pump(max(0.0, esc + 0.1 - time.monotonic()))
                os.write(terminal.master, b"ls\n")
                status = terminal.wait_for_end()
                check(status == 0, f"run {run + 1}: exit status {status}")
                check(given_back < 0.1, f"run {run + 1}: the terminal came back {given_back:.3f} s "
                      "after Esc")
                left = terminal.shell_reads()
                check(left == b"ls\n", f"run {run + 1}: the shell reads {left!r}")
            finally:
                terminal.close()


def scenario_long_paste(binary):
    # 10 MB of random bytes pasted (no Esc among them, which would be the key): the editor
    # takes them as fast as they come, so Esc after the paste ends it within 0.5 s.
    paste = random.Random(29).randbytes(10 * 1024 * 1024).replace(b"\x1b", b"")
    with tempfile.TemporaryDirectory() as workdir:
        terminal = AnsweringTerminal(binary, workdir)
        try:
            terminal.start_editing()
            terminal.send(paste, seconds=120.0)
            terminal.send(b"\x1b")
            esc = time.monotonic()
            status = terminal.wait_for_end(5.0)
            took = time.monotonic() - esc
            check(status == 0, f"exit status {status}")
            check(took < 0.5, f"the editor ended {took:.2f} s after Esc")
        finally:
            terminal.close()


def scenario_esc_glued(binary):
    # Esc and what follows it within the Esc pause, in one read: Esc saves and ends.
    failed = []
    for name, keys in (("a plain key", b"\x1bx"), ("j", b"\x1bj"), ("an arrow", b"\x1b\x1b[A"),
                       ("another Esc", b"\x1b\x1b"), ("a mouse report", b"\x1b\x1b[<0;10;5M"),
                       ("a cursor position report", b"\x1b\x1b[1;2R")):
        with tempfile.TemporaryDirectory() as workdir:
            terminal = AnsweringTerminal(binary, workdir)
            try:
                terminal.start_editing()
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


def cut_into(data, most):
    """`data` in pieces of `most` bytes, a piece that would end with an Esc taking the next
    byte too: whether the rest of a sequence comes within the Esc pause is the clock's
    matter, which the unit tests set; a writer on a loaded machine cannot promise it."""
    pieces = []
    while data:
        cut = min(most, len(data))
        while cut < len(data) and data[cut - 1] == 0x1b:
            cut += 1
        pieces.append(data[:cut])
        data = data[cut:]
    return pieces


def scenario_key_wait_mouse(binary):
    # At the key wait after a failure ("J" with no level file), mouse reports split over
    # reads, malformed ones and a flood of them are no key, and none of their bytes is left
    # for the shell. The cases follow one another in one key wait, each settled (four times
    # the Esc pause) before the next: the input's own tests hold the timings.
    click = mouse_report(0, 10, 10) + mouse_report(0, 10, 10, release=True)
    motion = b"".join(mouse_report(32, 5 + i % 10, 5 + i % 30) for i in range(100_000))
    cases = [
        ("a click split over two reads", [click[:8], click[8:]]),
        ("a report split at every byte", cut_into(click, 1)),
        ("malformed reports", [b"\x1b[<0;10M", b"\x1b[<0;10;10\x1b[<0;;10M",
                               b"\x1b[<" + b"1" * 40 + b"M"]),
        ("a flood of motion reports", cut_into(motion, 4093)),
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
