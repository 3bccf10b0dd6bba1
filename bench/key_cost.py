#!/usr/bin/env python3
"""Instructions per typed key on a pty, under callgrind, every thread counted: the editor
beside the least a C program does for a key (bench/minimal_key_loop.c).

Each scenario of KEY_SCENARIOS is typed in two sessions that differ only in how many times
its keys are typed, one key at a time with the picture settled in between; the difference of
the two sessions' counts over the difference of the keys is the cost of one key, free of the
start and the end. The end's save is not counted (callgrind's --toggle-collect), so that a
session's level, which the keys change, does not change what the end costs. An edit is also
counted without the journal's part, the functions of JOURNAL_PARTS.

A new scenario is one more line of KEY_SCENARIOS: its name, the keys that bring the editor
to where it starts (after the answer "n"), the keys typed in turn, and its budget.

Prints the rows as JSON in the form of bench/bench_table.py.

Usage: bench/key_cost.py [BUILD]   (default: build)
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import terminal_measure as pty  # noqa: E402


KEY_SCENARIOS = (
    ("a typed move", (pty.RIGHT, pty.RIGHT), (pty.RIGHT, pty.LEFT), 30_000),
    ("a typed edit (Space, a wall under the cursor)", (pty.RIGHT, pty.RIGHT), (b" ",), 45_000),
    ("the undo of one step (Ctrl+Z)", (pty.RIGHT, pty.RIGHT, *(b" ",) * 40), (b"\x1a",), 45_000),
)
FEW, MANY = 8, 40  # keys typed in the two sessions; an undo needs MANY steps made before
QUIET = 0.25  # seconds without output after a key: the key is done, under callgrind too
END = b"\x1b"
NOT_COUNTED = ("*saveLevelKeepingPrevious*",)  # the end's save
JOURNAL_PARTS = ("*EditJournal::beforeWaiting*", "*ThreadWriter::run*")  # the writer's thread
MINIMAL_LOOP_END = b"q"


def row(what, ours, reference, goal, unit):
    ratio = round(ours / reference, 3) if isinstance(reference, (int, float)) and reference else None
    return {"what": what, "ours": ours, "reference": reference, "ratio": ratio, "goal": goal,
            "unit": unit}


def session(binary, before, cycle, count, end, left_out):
    """The instructions of a session that types `count` keys of `cycle`."""
    with tempfile.TemporaryDirectory() as work:
        out = pathlib.Path(work, "callgrind.out")
        # After the toggles, each of which turns the collection at the start off.
        options = [f"--toggle-collect={p}" for p in left_out] + ["--collect-atstart=yes"]
        editor = pty.Editor("valgrind", work, arguments=(
            "--tool=callgrind", f"--callgrind-out-file={out}", *options, str(binary)))
        try:
            editor.read_until(b"laad bestand? J/N", timeout=60.0)
            editor.read_until_quiet(timeout=60.0)
            for keys in (b"n", *before, *(cycle[i % len(cycle)] for i in range(count))):
                editor.send(keys)
                settle(editor)
            editor.send(end)
            editor.process.wait(timeout=60)
        finally:
            if editor.process.poll() is None:
                editor.close()
        totals = re.search(r"^(?:summary|totals): (\d+)", out.read_text(), re.M)
    return int(totals.group(1))


def settle(editor):
    received = editor.read_for(QUIET)
    while received:
        received = editor.read_for(QUIET)


def per_key(binary, before, cycle, end, left_out=()):
    few = session(binary, before, cycle, FEW, end, left_out)
    many = session(binary, before, cycle, MANY, end, left_out)
    return round((many - few) / (MANY - FEW))


def key_cost_rows(build):
    editor = build / "torvik"
    floor_program = build / "bench" / "torvik_minimal_key_loop"
    if shutil.which("valgrind") is None or not floor_program.exists():
        why = "valgrind is not installed" if floor_program.exists() else "no torvik_minimal_key_loop"
        print(f"instructions per typed key: not measured ({why})", file=sys.stderr)
        return [row(f"instructions per key: {what}", "not measured", "not measured",
                    f"<= {budget:,}", "instructions") for what, _, _, budget in KEY_SCENARIOS]
    floor = per_key(floor_program, (), (pty.RIGHT, pty.LEFT), MINIMAL_LOOP_END)
    rows = []
    for what, before, cycle, budget in KEY_SCENARIOS:
        goal = f"ours <= {budget:,}"
        unit = "instructions (callgrind, every thread; reference: minimal C loop)"
        rows.append(row(f"instructions per key: {what}",
                        per_key(editor, before, cycle, END, NOT_COUNTED), floor, goal, unit))
        without = per_key(editor, before, cycle, END, NOT_COUNTED + JOURNAL_PARTS)
        if without != rows[-1]["ours"]:
            rows.append(row(f"instructions per key: {what}, without the journal's part", without,
                            floor, "-", unit))
    return rows


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    print(json.dumps(key_cost_rows(build), indent=1))


if __name__ == "__main__":
    main()
