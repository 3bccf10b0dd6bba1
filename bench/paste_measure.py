#!/usr/bin/env python3
"""What a paste and the end cost on a pseudo-terminal that answers as xterm does:

- the editor's peak memory after a 10 MB paste of random bytes, beside its peak after 100 kB;
- the time from Esc, typed after that paste, to the end of the editor;
- the system calls per pasted key, over 20,000 arrows (strace -f -c, beside no paste);
- the time from Esc, 0.6 s after the start, to the terminal given back.

Prints the rows as JSON. Usage: paste_measure.py EDITOR
"""
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from answering_pty import GIVE_BACK, AnsweringTerminal  # noqa: E402
from terminal_measure import process_status  # noqa: E402

ARROWS = 20_000
# A random paste holds about one edit key in 64, and each edit is a step of the undo history,
# which grows until its bound: 100,000 steps of 8 bytes and 200,000 changed slots of 20. The
# input itself must hold nothing more, whatever the paste's size.
UNDO_HISTORY_KIB = (100_000 * 8 + 200_000 * 20) // 1024


def row(what, ours, reference, goal, unit):
    ratio = round(ours / reference, 3) if isinstance(ours, (int, float)) and \
        isinstance(reference, (int, float)) and reference else "-"
    return {"what": what, "ours": ours, "reference": reference, "ratio": ratio, "goal": goal,
            "unit": unit}


def editing(binary, workdir, **options):
    terminal = AnsweringTerminal(binary, workdir, **options)
    terminal.start_editing()
    return terminal


def paste(binary, size):
    """The peak memory after a paste of `size` random bytes without Esc, and the seconds from
    Esc after it to the end."""
    keys = random.Random(size).randbytes(size).replace(b"\x1b", b"")
    with tempfile.TemporaryDirectory() as workdir:
        terminal = editing(binary, workdir)
        try:
            terminal.send(keys, seconds=600.0)
            terminal.pump(0.05)
            peak = process_status(terminal.process.pid, "VmHWM")
            terminal.send(b"\x1b")
            esc = time.monotonic()
            terminal.wait_for_end(600.0)
            return peak, time.monotonic() - esc
        finally:
            terminal.close()


def calls(binary, keys):
    """The system calls of a run that is given `keys` to edit, as strace -f -c counts them."""
    with tempfile.TemporaryDirectory() as workdir:
        summary = os.path.join(workdir, "calls")
        terminal = editing(binary, workdir, prefix=("strace", "-f", "-c", "-o", summary))
        try:
            terminal.send(keys, seconds=120.0)
            terminal.pump(0.3)
            terminal.send(b"\x1b")
            terminal.wait_for_end()
        finally:
            terminal.close()
        total = next(line for line in open(summary) if line.split()[-1:] == ["total"])
        return int(total.split()[3])


def end_after_start(binary):
    """Seconds from Esc, typed 0.6 s after the start, to the terminal given back."""
    with tempfile.TemporaryDirectory() as workdir:
        started = time.monotonic()
        terminal = editing(binary, workdir, capabilities=False)
        try:
            terminal.pump(max(0.0, started + 0.6 - time.monotonic()))
            terminal.send(b"\x1b")
            esc = time.monotonic()
            terminal.pump_until_sent(GIVE_BACK)
            return time.monotonic() - esc
        finally:
            terminal.close()


def paste_rows(binary):
    rows = []
    small_peak, _ = paste(binary, 100_000)
    peak, ending = paste(binary, 10 * 1024 * 1024)
    rows.append(row("peak memory after a 10 MB paste on a pty (reference: after 100 kB)", peak,
                    small_peak, f"ours <= reference + {UNDO_HISTORY_KIB:,} KiB (undo history full)",
                    "KiB"))
    rows.append(row("Esc after a 10 MB paste to the end", round(ending * 1e3, 1), "-", "< 500",
                    "ms"))
    if shutil.which("strace"):
        arrows = b"\x1b[C\x1b[D" * (ARROWS // 2)
        per_key = (calls(binary, arrows) - calls(binary, b"")) / ARROWS
        rows.append(row(f"system calls per pasted key, {ARROWS:,} arrows (strace -f -c)",
                        round(per_key, 4), "-", "<= 0.05", "calls per key"))
    ends = sorted(end_after_start(binary) for _ in range(5))
    rows.append(row("Esc 0.6 s after the start to the terminal given back (xterm's answers), "
                    "median of 5", round(ends[2] * 1e3, 1), "-", "< 100", "ms"))
    return rows


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/torvik")
    print(json.dumps(paste_rows(binary), indent=1))


if __name__ == "__main__":
    main()
