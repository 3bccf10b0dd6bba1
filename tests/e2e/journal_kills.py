#!/usr/bin/env python3
"""Kills the editor with SIGKILL at every system call on files of a run that rescues a journal
left behind, keeps its own journal through two idle moments and saves, as strace injects it:
for each such call, its k-th use for every k that a run without kills makes, counted over the
whole editor and, in a second round, of the journal's writer thread alone. After each kill
a clean start rescues what the killed one left. Checks that no level is ever wrong, and that
none is lost once it was on screen at an idle moment.

Usage: journal_kills.py BINARY"""

import concurrent.futures
import os
import pathlib
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

from journal_records import SLOT_BYTES, VALUE_BYTES, VALUES, fnv1a64, last_values
from level_format import FIRST_VALUE, level_values, saved
from pty_harness import Answers, open_terminal, spawn

# The calls on files of the rescue, the journal and the save; the terminal's are not counted,
# so that N names the same call in every run.
FILE_CALLS = ("openat,open,creat,close,fstat,newfstatat,lstat,stat,statx,fcntl,flock,pread64,"
              "read,pwrite64,write,fdatasync,fsync,linkat,unlink,unlinkat,rename,renameat2,"
              "fchmod,fchown,ftruncate,mkdir,readlink,getdents64,lseek,fgetxattr,flistxattr,"
              "fsetxattr,ioctl")
DEADLINE = 10.0
SKIPPED = 77
JOURNAL = ".level.map.torvik-journal"


def level_text(walls=(), dots=()):
    return level_values(walls=walls, dots=dots)


def journal_with(values):
    """A journal that a killed editor left, its one record holding `values`, summed byte by
    byte as the editors before the word sum wrote it: a start still reads those."""
    header = b"torvik journal 1\nprocess 1\nsince 1797827400\n".ljust(512, b"\0")
    covered = struct.pack("<QqI", 1, 1797827460, VALUE_BYTES)
    payload = struct.pack(VALUES, *values)
    record = b"TVJR" + covered + struct.pack("<Q", fnv1a64(payload, fnv1a64(covered))) + payload
    slots = bytearray(2 * SLOT_BYTES)
    slots[SLOT_BYTES:SLOT_BYTES + len(record)] = record
    return header + bytes(slots)


def journal_level(path):
    values = last_values(path)
    return None if values is None else saved([int(v) for v in values])


OLD = saved(level_text(walls=[(5, 5)]))
LEFT = saved(level_text(walls=[(9, 9)]))        # the level of the journal found at the start
FIRST = saved(level_text(walls=[(21, 12)]))     # on screen at the first idle moment
SECOND = saved(level_text(walls=[(21, 12)], dots=[(22, 12)]))  # at the second


class Editor:
    """The editor on a terminal of its own, under `prefix` (strace), its output drained."""

    def __init__(self, command, folder):
        self.controller, terminal = open_terminal()
        self.answers = Answers([2], b"\x1b[>41;380;0c", b"\x1b[?64;1c")
        environment = dict(os.environ, HOME=os.path.join(folder, "home"), TERM="xterm",
                           TMPDIR=os.path.join(folder, "tmp"))
        environment.pop("XDG_STATE_HOME", None)
        # LeakSanitizer cannot check a process that strace traces, and ends it with a failure.
        environment["ASAN_OPTIONS"] = ":".join(
            filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        with open(os.path.join(folder, "stderr"), "ab") as errors:
            self.process = spawn(command, terminal, stderr=errors, cwd=folder, env=environment)
        os.close(terminal)
        self.shown = b""
        self.lock = threading.Lock()
        self.ending = threading.Event()
        self.drain = threading.Thread(target=self._drain, daemon=True)
        self.drain.start()

    def _drain(self):
        # Ends before the descriptor is closed: its number may be another file's then.
        while not self.ending.is_set():
            try:
                ready, _, _ = select.select([self.controller], [], [], 0.05)
                if ready:
                    data = os.read(self.controller, 65536)
                    if not data:
                        return
                    with self.lock:
                        self.shown += data
                    self._answer(data)
            except OSError:
                return

    def _answer(self, received):
        """The answers of xterm to the questions the editor asks at start, so that it need
        not wait for them to time out."""
        for answer in self.answers.to(received):
            try:
                os.write(self.controller, answer)
            except OSError:
                return

    def alive(self):
        return self.process.poll() is None

    def wait_for(self, condition):
        """Until `condition()` or the editor's end; whether the condition holds."""
        deadline = time.monotonic() + DEADLINE
        while self.alive() and not condition() and time.monotonic() < deadline:
            time.sleep(0.005)
        return condition()

    def asked(self):
        with self.lock:
            return b"laad bestand" in self.shown

    def type(self, keys):
        if self.alive():
            try:
                os.write(self.controller, keys)
            except OSError:
                pass

    def end(self):
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.ending.set()
        self.drain.join()
        os.close(self.controller)
        return self.process.returncode


def described(content):
    """The first walls and dots of a level file's text, for a message."""
    values = content.split(b"\r\n")
    pairs = lambda first: [(values[i].strip(), values[i + 1].strip())
                           for i in range(first, first + 6, 2) if i + 1 < len(values)]
    return f"{len(content)} bytes, walls {pairs(0)}, dots {pairs(FIRST_VALUE['dots'])}"


def kept_levels(folder):
    """Every level file and rescue in the folder and the state directory, by name."""
    found = {}
    state = os.path.join(folder, "home", ".local", "state", "torvik")
    for directory in (folder, state):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            if name.startswith("level.map"):
                with open(os.path.join(directory, name), "rb") as source:
                    found[os.path.join(directory, name)] = source.read()
    return found


def session(editor, journal, at_question=lambda editor: None):
    """The keys of the run: the answer, two edits each followed by an idle moment, and Esc;
    `at_question(editor)` is called before the answer. Returns the levels seen in the
    journal."""
    seen = set()
    if editor.wait_for(editor.asked):
        at_question(editor)
        editor.type(b"n")
        time.sleep(0.05)
        editor.type(b"\x1b[C ")
        if editor.wait_for(lambda: journal_level(journal) == FIRST):
            seen.add(FIRST)
        editor.type(b"\x1b[Cs")
        if editor.wait_for(lambda: journal_level(journal) == SECOND):
            seen.add(SECOND)
        editor.type(b"\x1b")
    return seen


def prepared(name):
    """A folder with a level file and a journal that a killed editor left."""
    folder = tempfile.mkdtemp(prefix=f"torvik-kill-{name}-")
    os.mkdir(os.path.join(folder, "home"))
    os.mkdir(os.path.join(folder, "tmp"))
    with open(os.path.join(folder, "level.map"), "wb") as out:
        out.write(OLD)
    descriptor = os.open(os.path.join(folder, JOURNAL), os.O_WRONLY | os.O_CREAT, 0o600)
    os.write(descriptor, journal_with(level_text(walls=[(9, 9)])))
    os.close(descriptor)
    return folder


def summed(summary):
    """The calls of a summary of strace -c: {call: count}."""
    counts = {}
    with open(summary) as lines:
        for line in lines:
            fields = line.split()
            if len(fields) >= 5 and fields[-1] in FILE_CALLS.split(",") and fields[3].isdigit():
                counts[fields[-1]] = int(fields[3])
    return counts


class WriterTrace:
    """strace on the journal's writer thread alone, attached at the question, before any
    record: strace counts the uses of a call for each thread on its own, so the writer's
    calls are kill points of their own only when they are traced alone."""

    def __init__(self, options):
        self.options = options
        self.tracer = None

    def __call__(self, editor):
        pid = editor.process.pid
        threads = [int(name) for name in os.listdir(f"/proc/{pid}/task") if int(name) != pid]
        if len(threads) != 1:
            raise RuntimeError(f"the editor has {len(threads)} threads beside its own")
        status = pathlib.Path(f"/proc/{pid}/task/{threads[0]}/status")
        self.tracer = subprocess.Popen(["strace", "-qq", "-p", str(threads[0]), *self.options],
                                       stderr=subprocess.DEVNULL)
        editor.wait_for(lambda: "TracerPid:\t0\n" not in status.read_text())

    def end(self):
        if self.tracer is not None:
            self.tracer.wait(timeout=DEADLINE)


def call_counts(binary, writer):
    """How often a run without kills makes each call on files: all its threads, or the
    journal's writer thread alone."""
    folder = prepared("count")
    try:
        summary = os.path.join(folder, "summary")
        options = ["-c", "-o", summary, "-e", f"trace={FILE_CALLS}"]
        trace = WriterTrace(options) if writer else None
        editor = Editor([binary] if writer else ["strace", "-f", "-qq", *options, binary], folder)
        session(editor, os.path.join(folder, JOURNAL), *([trace] if writer else []))
        status = editor.end()
        if writer:
            trace.end()
        if status != 0:
            raise RuntimeError("the run without kills did not end with status 0; its standard error:\n"
                               + pathlib.Path(folder, "stderr").read_text(errors="replace"))
        return summed(summary)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def one_kill(binary, call, number, writer):
    """The run killed at the `number`-th use of `call`, of any thread or of the journal's
    writer thread, then a clean start; its problems."""
    folder = prepared(f"{call}-{number}{'-writer' if writer else ''}")
    try:
        journal = os.path.join(folder, JOURNAL)
        options = ["-o", "/dev/null", "-e", f"trace={FILE_CALLS}",
                   "-e", f"inject={call}:signal=SIGKILL:when={number}"]
        if writer:
            trace = WriterTrace(options)
            editor = Editor([binary], folder)
            seen = session(editor, journal, trace)
            editor.end()
            trace.end()
        else:
            editor = Editor(["strace", "-f", "-qq", *options, binary], folder)
            seen = session(editor, journal)
            editor.end()

        clean = Editor([binary], folder)
        clean.wait_for(clean.asked)
        clean.process.send_signal(signal.SIGTERM)
        clean.end()

        problems = []
        levels = kept_levels(folder)
        for path, content in levels.items():
            if content not in (OLD, LEFT, FIRST, SECOND):
                problems.append(f"{os.path.basename(path)} holds a level that was never on "
                                f"screen: {described(content)}")
        contents = set(levels.values())
        if LEFT not in contents:
            problems.append("the level of the journal found at the start is lost")
        if SECOND in seen and SECOND not in contents:
            problems.append("the level of the second idle moment is lost")
        if FIRST in seen and not contents & {FIRST, SECOND}:
            problems.append("the level of the first idle moment is lost")
        if os.path.exists(journal):
            problems.append("a journal is left after a clean start")
        # A save cut short leaves its hidden file (".level.map.XXXXXX", ".level.map~.XXXXXX"),
        # which holds a copy and no loss; anything else is the journal's.
        stray = [name for name in os.listdir(folder)
                 if name not in ("home", "tmp", "stderr") and not name.startswith("level.map")
                 and not re.fullmatch(r"\.level\.map~?\.[A-Za-z0-9]{6}", name)]
        if stray:
            problems.append(f"left behind: {stray}")
        where = f"{call} #{number}{' of the writer thread' if writer else ''}"
        return [f"{where}: {problem}" for problem in problems]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def refusal(arguments_fit, usage):
    """The exit status of a script that cannot run: 2 for arguments that do not fit, with
    `usage`, SKIPPED without strace; None when it can run."""
    if not arguments_fit:
        print(usage, file=sys.stderr)
        return 2
    if shutil.which("strace") is None:
        print("SKIP: strace is not installed", file=sys.stderr)
        return SKIPPED
    return None


def main():
    if (status := refusal(len(sys.argv) == 2, __doc__)) is not None:
        return status
    binary = os.path.realpath(sys.argv[1])
    counts = {writer: call_counts(binary, writer) for writer in (False, True)}
    kills = [(call, number, writer) for writer in (False, True)
             for call, count in sorted(counts[writer].items()) for number in range(1, count + 1)]
    problems = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        for found in pool.map(lambda kill: one_kill(binary, *kill), kills):
            problems += found
    for problem in problems:
        print(f"FAIL {problem}", file=sys.stderr)
    said = {writer: ", ".join(f"{call} {count}" for call, count in sorted(counts[writer].items()))
            for writer in (False, True)}
    print(f"{len(kills)} kills, at every use of {len(counts[False])} calls on files: "
          f"{said[False]}; and of the journal's writer thread alone: {said[True]}; "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
