"""The editor on a pseudo-terminal, as bench/bench_table.py measures it and the ncurses peer
beside it: an 80x30 window, keys sent as a terminal sends them, and the CPU time and wake-ups
of the program.
"""

import fcntl
import os
import pathlib
import re
import select
import signal
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from pty_harness import Answers, open_terminal, spawn  # noqa: E402

ROWS, COLUMNS = 30, 80
RIGHT, LEFT = b"\x1b[C", b"\x1b[D"
QUIET = 0.2  # no output for this long: the picture is settled


class Editor:
    def __init__(self, binary, workdir, rows=ROWS, columns=COLUMNS, term="xterm-256color",
                 arguments=(), answers=True):
        """`answers`: the editor's questions get the answers xterm gives (UTF-8, REP of
        any glyph), else none."""
        master, slave = open_terminal(rows, columns)
        environment = dict(os.environ, TERM=term, LANG="C.UTF-8")
        for variable in ("LC_ALL", "LC_CTYPE", "COLORTERM", "NO_COLOR", "TMUX"):
            environment.pop(variable, None)
        self.process = spawn([binary, *arguments], slave, cwd=workdir, env=environment)
        os.close(slave)
        self.master = master
        self.application_cursor = False
        self.answers = answers
        self.replies = Answers([2, 4], b"\x1b[>41;380;0c", b"\x1b[?64;1c")

    def send(self, keys):
        """Sends keys as a terminal would: arrows as SS3 sequences once the program asked
        for application cursor keys (DECCKM)."""
        if self.application_cursor:
            keys = re.sub(rb"\x1b\[([ABCD])", lambda arrow: b"\x1bO" + arrow.group(1), keys)
        os.write(self.master, keys)

    def read(self):
        """What the program sent, as one read finds it."""
        received = os.read(self.master, 65536)
        for mode in re.findall(rb"\x1b\[\?1([hl])", received):
            self.application_cursor = mode == b"h"
        if self.answers:
            self.answer(received)
        return received

    def answer(self, received):
        for answer in self.replies.to(received):
            os.write(self.master, answer)

    def read_for(self, seconds):
        """Everything the editor sends within `seconds`."""
        received = b""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            if select.select([self.master], [], [], left)[0]:
                received += self.read()
        return received

    def read_until_quiet(self, timeout=5.0):
        """Everything sent until the output has been quiet for QUIET seconds."""
        received = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not select.select([self.master], [], [], QUIET)[0]:
                return received
            received += self.read()
        raise RuntimeError("the editor never settled")

    def read_until(self, text, timeout=5.0):
        received = b""
        deadline = time.monotonic() + timeout
        while text not in received:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"never saw {text!r}")
            if select.select([self.master], [], [], left)[0]:
                received += self.read()
        return received

    def resize(self, rows, columns):
        """A new window size; the kernel tells the editor with SIGWINCH."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def context_switches(self):
        """The editor's voluntary context switches so far, of all its threads: each is a
        wake-up from a wait."""
        tasks = pathlib.Path(f"/proc/{self.process.pid}/task")
        return sum(process_status(f"{self.process.pid}/task/{task.name}", "voluntary_ctxt_switches")
                   for task in tasks.iterdir())

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/schedstat") as stats:
            return int(stats.read().split()[0]) / 1e9

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=5)
        os.close(self.master)


def process_status(pid, field):
    """The number that /proc/PID/status gives for `field`."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(f"{field}:"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} in /proc/{pid}/status")


def bytes_for(editor, keys):
    editor.send(keys)
    return editor.read_until_quiet()
