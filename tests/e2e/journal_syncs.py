#!/usr/bin/env python3
"""The journal's writes as the kernel sees them (strace), for what SIGKILL cannot show.

- records: every record written is synced (fdatasync of its file, successful) before the next
  record of that file and before the journal is removed or the editor ends; the keys are
  edits with idle moments between them and edits typed in a burst.
- held: with every fdatasync held for HOLD seconds by the kernel (strace delay_exit), a move
  typed just after an edit is drawn long before the sync of that edit's record returns.

Usage: journal_syncs.py BINARY records|held"""

import os
import re
import shutil
import sys
import tempfile
import time

from journal_kills import FIRST, JOURNAL, SECOND, Editor, journal_level, refusal

HOLD = 1.5  # seconds that each fdatasync is held
DRAWN_WITHIN = 0.5  # seconds from a typed move to its picture, far below HOLD
RIGHT = b"\x1b[C"

# pid, then the call's start ("name(args") or the end of one begun before ("<... name resumed>").
CALL = re.compile(r"^(\d+)\s+(?:[\d.]+\s+)?(?:<\.\.\. (\w+) resumed>(.*)|(\w+)\((.*))$")


def traced_run(binary, folder, strace_options, keys):
    """Runs the editor under strace -f into FOLDER/trace while `keys(editor)` types; returns the
    trace's lines."""
    trace = os.path.join(folder, "trace")
    editor = Editor(["strace", "-f", "-qq", "-ttt", "-T", "-o", trace, *strace_options, binary],
                    folder)
    try:
        if not editor.wait_for(editor.asked):
            raise RuntimeError("the editor never asked its question")
        keys(editor)
    finally:
        status = editor.end()
    if status != 0:
        raise RuntimeError(f"the editor ended with status {status}")
    with open(trace) as lines:
        return lines.read().splitlines()


def events(lines):
    """(pid, call, start, arguments and result as strace shows them) for each line."""
    for line in lines:
        match = CALL.match(line)
        if match:
            pid, resumed, rest_resumed, call, rest = match.groups()
            yield int(pid), resumed or call, resumed is None, rest_resumed if resumed else rest


def unsynced_records(lines):
    """What breaks the rule that each record is synced before the next record or the end."""
    problems, unsynced, records, pending = [], {}, 0, None
    for _, call, start, rest in events(lines):
        descriptor = re.match(r"(\d+)", rest) if start else None
        if call == "pwrite64" and start and '"TVJ' in rest:
            records += 1
            if unsynced.get(descriptor[1]):
                problems.append(f"record {records} written before the sync of the one before")
            unsynced[descriptor[1]] = True
        elif call == "fdatasync" and start:
            pending = descriptor[1]
        if call == "fdatasync" and re.search(r"\)\s*= 0 <", rest):
            unsynced[pending] = False
        ending = call in ("unlink", "unlinkat") and JOURNAL in rest or call == "exit_group"
        if start and ending and any(unsynced.values()):
            problems.append(f"{call} before the sync of record {records}")
            unsynced.clear()
    if records < 3:
        problems.append(f"only {records} records were written")
    return problems


def records(binary, folder):
    def keys(editor):
        editor.type(b"n")
        time.sleep(0.05)
        editor.type(RIGHT + b" ")
        editor.wait_for(lambda: journal_level(os.path.join(folder, JOURNAL)) == FIRST)
        editor.type(RIGHT + b"s")
        editor.wait_for(lambda: journal_level(os.path.join(folder, JOURNAL)) == SECOND)
        for key in (RIGHT + b" ", b"d", RIGHT + b"s", b"d", b" "):
            editor.type(key)
            time.sleep(0.002)
        editor.type(b"\x1b")

    lines = traced_run(binary, folder, ["-e", "trace=pwrite64,fdatasync,unlink,unlinkat,exit_group"],
                       keys)
    return unsynced_records(lines)


def sync_ends(lines):
    """When each fdatasync returned to the editor: its start (-ttt), its time in the kernel
    (-T) and the time strace held it ("(DELAYED)"), or the time of its resumed line."""
    ends = []
    for line in lines:
        resumed = re.match(r"^\d+\s+([\d.]+)\s+<\.\.\. fdatasync resumed>", line)
        whole = re.match(r"^\d+\s+([\d.]+)\s+fdatasync\(.*\)\s*= .*<([\d.]+)>$", line)
        held_for = HOLD if "(DELAYED)" in line else 0.0
        if resumed:
            ends.append(float(resumed[1]) + held_for)
        elif whole:
            ends.append(float(whole[1]) + float(whole[2]) + held_for)
    return ends


def held(binary, folder):
    drawn = {}

    def keys(editor):
        editor.type(b"n")
        time.sleep(0.3)
        editor.type(b" ")  # the edit, whose record's sync is held
        time.sleep(0.1)
        with editor.lock:
            before = len(editor.shown)
        typed = time.time()
        editor.type(RIGHT)
        editor.wait_for(lambda: len(editor.shown) > before)
        drawn["after"] = time.time() - typed
        drawn["at"] = time.time()
        editor.type(b"\x1b")

    delay = f"inject=fdatasync:delay_exit={int(HOLD * 1e6)}"
    lines = traced_run(binary, folder, ["-e", "trace=fdatasync", "-e", delay], keys)
    problems = []
    if drawn["after"] > DRAWN_WITHIN:
        problems.append(f"the move was drawn {drawn['after'] * 1e3:.0f} ms after it was typed")
    if not any(end > drawn["at"] for end in sync_ends(lines)):
        problems.append("no sync was still held when the move was drawn")
    return problems


def main():
    fit = len(sys.argv) == 3 and sys.argv[2] in ("records", "held")
    if (status := refusal(fit, __doc__)) is not None:
        return status
    binary = os.path.realpath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="torvik-syncs-")
    try:
        os.mkdir(os.path.join(folder, "home"))
        os.mkdir(os.path.join(folder, "tmp"))
        problems = (records if sys.argv[2] == "records" else held)(binary, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for problem in problems:
        print(f"FAIL {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
