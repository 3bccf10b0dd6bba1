"""A program on a pseudo-terminal of its own, as the end-to-end scripts run the editor: the
pty with its window size, the program in a session whose controlling terminal it is, the
answers that a terminal gives to the editor's questions, and the reads until it goes quiet.
"""

import fcntl
import os
import re
import select
import struct
import subprocess
import termios
import time

DEADLINE = 10.0
# What the editor asks a terminal: the cursor's place, the secondary and the primary device
# attributes, and a capability (XTGETTCAP).
QUESTIONS = re.compile(rb"\x1b\[6n|\x1b\[>c|\x1bP\+q[0-9a-f]*\x1b\\|\x1b\[c")


class Failure(Exception):
    pass


def open_terminal(rows=30, columns=80):
    """A new pty of `rows` x `columns`: (the terminal's side, the program's side)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    return master, slave


def _take_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def spawn(command, slave, stdout=None, stderr=None, **popen):
    """Starts `command` in a session of its own whose controlling terminal is `slave`, which
    is its standard input and, unless given, its standard output and error."""
    return subprocess.Popen(command, stdin=slave, stdout=slave if stdout is None else stdout,
                            stderr=slave if stderr is None else stderr, start_new_session=True,
                            preexec_fn=_take_terminal, **popen)


class Answers:
    """How a terminal answers the questions: the cursor's column after each glyph the editor
    tries (the last one for every further report), its secondary attributes (None: it does
    not answer them), its primary attributes, and its answer to a capability (None: none)."""

    def __init__(self, columns, identity, attributes, capability=None):
        self.columns, self.identity = columns, identity
        self.attributes, self.capability = attributes, capability
        self.reports = 0

    def to(self, data):
        """The answers to the questions in `data`, in their order."""
        answers = []
        for question in QUESTIONS.findall(data):
            if question == b"\x1b[6n":
                column = self.columns[min(self.reports, len(self.columns) - 1)]
                self.reports += 1
                answers.append(b"\x1b[1;%dR" % column)
            elif question == b"\x1b[>c":
                answers.append(self.identity)
            elif question == b"\x1b[c":
                answers.append(self.attributes)
            else:
                answers.append(self.capability)
        return [answer for answer in answers if answer]


def read_until_quiet(master, quiet, text=b"", until=0.0, received=b"", deadline=DEADLINE):
    """`received` and what `master` gives until `text` is in it and then nothing comes for
    `quiet` seconds, and not before the monotonic time `until`; fails after `deadline`."""
    give_up = time.monotonic() + deadline
    while time.monotonic() < give_up:
        wait = max(quiet, until - time.monotonic())
        if not select.select([master], [], [], wait)[0]:
            if time.monotonic() >= until and text in received:
                return received
            continue
        try:
            data = os.read(master, 65536)
        except OSError:  # the program's side is closed: nothing more comes
            data = b""
        if not data:
            if text in received:
                return received
            break
        received += data
    raise Failure(f"the program never went quiet after {text!r}")
