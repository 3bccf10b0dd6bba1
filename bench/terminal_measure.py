#!/usr/bin/env python3
"""Measures the editor on a pseudo-terminal: the CPU an idle editor uses, the bytes it sends
while idle and for small edits, and the time from a key reaching the terminal to the updated
picture leaving it. bench/bench_table.py runs its Editor class on the ncurses peer as well.

Usage: bench/terminal_measure.py [BINARY]   (default: build/torvik)
"""

import fcntl
import os
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 30, 80
RIGHT, LEFT = b"\x1b[C", b"\x1b[D"
QUIET = 0.2  # no output for this long: the picture is settled
IDLE_CPU_SECONDS = 10.0
LATENCY_SAMPLES = 400


class Editor:
    def __init__(self, binary, workdir, rows=ROWS, columns=COLUMNS, term="xterm-256color"):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        environment = dict(os.environ, TERM=term, LANG="C.UTF-8")
        for variable in ("LC_ALL", "LC_CTYPE", "COLORTERM", "NO_COLOR", "TMUX"):
            environment.pop(variable, None)
        self.process = subprocess.Popen(
            [binary], stdin=slave, stdout=slave, stderr=slave, cwd=workdir, env=environment,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.master = master
        self.application_cursor = False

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
        return received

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
        """The editor's voluntary context switches so far: each is a wake-up from a wait."""
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
        raise RuntimeError("no voluntary_ctxt_switches in /proc/PID/status")

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/schedstat") as stats:
            return int(stats.read().split()[0]) / 1e9

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=5)
        os.close(self.master)


def bytes_for(editor, keys):
    editor.send(keys)
    return editor.read_until_quiet()


def key_to_picture(editor, keys):
    """Seconds from the key's bytes being in the pty to the first bytes of the new picture."""
    editor.send(keys)
    sent = time.perf_counter()
    select.select([editor.master], [], [], 5.0)
    arrived = time.perf_counter()
    editor.read_until_quiet()
    return arrived - sent


def main():
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/torvik")
    with tempfile.TemporaryDirectory() as workdir:
        editor = Editor(binary, workdir)
        try:
            editor.read_until(b"laad bestand? J/N")
            editor.read_until_quiet()
            first_picture = bytes_for(editor, b"n")
            print(f"first picture of the editor: {len(first_picture)} bytes")

            idle = editor.read_for(1.0)
            print(f"bytes sent by an idle second: {len(idle)} (goal 0)")

            before = editor.cpu_seconds()
            switches_before = editor.context_switches()
            start = time.monotonic()
            idle_long = editor.read_for(IDLE_CPU_SECONDS)
            wake_ups = editor.context_switches() - switches_before
            share = (editor.cpu_seconds() - before) / (time.monotonic() - start)
            print(f"CPU of an idle editor over {IDLE_CPU_SECONDS:.0f} s: {share * 100:.3f}% of a"
                  f" core (goal < 0.5%), {len(idle_long)} bytes sent")
            print(f"wake-ups of a settled editor over {IDLE_CPU_SECONDS:.0f} s: {wake_ups}"
                  f" voluntary context switches, {len(idle_long)} bytes (goal 0 and 0)")

            off_marker = bytes_for(editor, RIGHT)
            print(f"cursor move off the start marker: {len(off_marker)} bytes {off_marker!r}")
            move = bytes_for(editor, RIGHT)
            print(f"one cursor move: {len(move)} bytes {move!r} (goal <= 18)")
            down = bytes_for(editor, b"\x1b[B")
            print(f"one cursor move down: {len(down)} bytes {down!r}")
            placed = bytes_for(editor, b" ")
            print(f"placing a wall under the cursor: {len(placed)} bytes")
            uncover = bytes_for(editor, RIGHT)
            print(f"the move that uncovers the wall: {len(uncover)} bytes {uncover!r}")

            samples = []
            for index in range(LATENCY_SAMPLES):
                samples.append(key_to_picture(editor, LEFT if index % 2 else RIGHT))
            samples.sort()
            median = statistics.median(samples) * 1e3
            p90 = samples[int(len(samples) * 0.9)] * 1e3
            print(f"key to picture over {LATENCY_SAMPLES} moves: median {median:.3f} ms, "
                  f"90th percentile {p90:.3f} ms, worst {samples[-1] * 1e3:.3f} ms "
                  "(goal: median < 0.5 ms)")
        finally:
            editor.close()


if __name__ == "__main__":
    main()
