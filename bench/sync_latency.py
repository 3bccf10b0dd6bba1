#!/usr/bin/env python3
"""Key to picture for a move typed 0-60 ms after an edit, with the level on a local disk and on
a slow one (bench/slow_disk.py: a FUSE pass-through whose syncs take 200 ms), beside the
editor before journals (which syncs nothing): median, p90 and p99 of SAMPLES moves, each
from the move sent to the first byte of its picture. Each edit places a wall, so that each
changes the level and asks for a journal record; the moves go right and left in turn.

Prints the rows as JSON in the form of bench/bench_table.py.

Usage: bench/sync_latency.py [BUILD [SAMPLES]]   (defaults: build, 100)
"""
import json
import pathlib
import random
import select
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import slow_disk  # noqa: E402
import terminal_measure as pty  # noqa: E402

SYNC_SECONDS = 0.2
LATEST_MOVE = 0.060  # seconds after the edit
GOAL = "p90 <= 10 ms"


def row(what, ours, reference, goal, unit):
    ratio = round(ours / reference, 3) if isinstance(reference, (int, float)) and reference else None
    return {"what": what, "ours": ours, "reference": reference, "ratio": ratio, "goal": goal,
            "unit": unit}


def drain_until(editor, moment):
    while (left := moment - time.perf_counter()) > 0:
        if select.select([editor.master], [], [], left)[0]:
            editor.read()


def move_latencies(binary, folder, samples):
    """Seconds from each move to its picture, the move typed 0-60 ms after an edit."""
    chance = random.Random(30)
    editor = pty.Editor(str(binary), folder)
    try:
        editor.read_until(b"laad bestand? J/N")
        editor.read_until_quiet()
        editor.send(b"n")
        editor.read_until_quiet()
        latencies = []
        for index in range(samples):
            edited = time.perf_counter()
            editor.send(b" ")
            drain_until(editor, edited + chance.uniform(0.0, LATEST_MOVE))
            sent = time.perf_counter()
            editor.send(pty.RIGHT if index % 2 == 0 else pty.LEFT)
            if not select.select([editor.master], [], [], 10.0)[0]:
                raise RuntimeError("no picture after a move")
            latencies.append(time.perf_counter() - sent)
            editor.read()
            editor.read_until_quiet(timeout=10.0)
        return latencies
    finally:
        editor.close()


def percentiles(latencies):
    cuts = statistics.quantiles(latencies, n=100, method="inclusive")
    return {"median": statistics.median(latencies), "p90": cuts[89], "p99": cuts[98]}


def latency_rows(ours, baseline, samples=100):
    """Rows for each disk; the slow disk's say why they are missing where it cannot be made."""
    disks = {"local disk": None, f"slow disk ({SYNC_SECONDS * 1e3:.0f} ms syncs, FUSE)": "slow"}
    rows = []
    for disk, kind in disks.items():
        what = f"key to picture, a move 0-60 ms after an edit, {disk}: {{}}"
        why = slow_disk.available() if kind else None
        if why:
            print(f"{what.format('median, p90, p99')}: not measured ({why})", file=sys.stderr)
            rows += [row(what.format(cut), "not measured", "not measured", GOAL, "ms")
                     for cut in ("median", "p90", "p99")]
            continue
        figures = {}
        for name, binary in (("ours", ours), ("baseline", baseline)):
            if kind:
                with slow_disk.mounted(SYNC_SECONDS) as folder:
                    figures[name] = percentiles(move_latencies(binary, folder, samples))
            else:
                with tempfile.TemporaryDirectory(dir=ours.parent) as folder:
                    figures[name] = percentiles(move_latencies(binary, folder, samples))
        for cut in ("median", "p90", "p99"):
            rows.append(row(what.format(cut) + " (reference: before journals)",
                            round(figures["ours"][cut] * 1e3, 2),
                            round(figures["baseline"][cut] * 1e3, 2), GOAL, "ms"))
    return rows


def main():
    from journal_measure import baseline_editor
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    print(json.dumps(latency_rows(build / "torvik", baseline_editor(build), samples), indent=1))


if __name__ == "__main__":
    main()
