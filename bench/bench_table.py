#!/usr/bin/env python3
"""Every measured cost beside its floor or peer, measured in the same run, in one table:

- the editor's paints on an 80x30 pty (xterm-256color, UTF-8) against the byte floor that
  build/bench/torvik_paint_floor finds for the same pictures, and the ncurses peer's bytes
  for them; the first pictures at 40x23, 40x24, 80x24 and 200x60 against their floor;
- wake-ups, CPU share and bytes of a settled editor over 10 s, and the key-to-picture
  latency, beside the ncurses peer (build/bench/torvik_ncurses_peer), run in turn with it;
- the instruction count of one editor pass with full tables under callgrind, and of a typed
  key on a pty beside a minimal C loop (bench/key_cost.py);
- the Google Benchmark programs build/bench/torvik_bench_*: the number text against the
  standard library, the editor with no terminal against itself at 1k keys, the save against
  its floor program (the counters ours_us and floor_us) on the build's file system and on
  tmpfs, and the rest as they come;
- the redirected run and torvik-map's commands timed as processes (bench/process_measure.py);
- what the journal costs beside the editor before journals: a paste, a redirected run, idle
  wake-ups in each state, what a typed edit adds (bench/journal_measure.py), and key to
  picture for a move just after an edit on a local disk and on a slow one, whose syncs
  take 200 ms (bench/sync_latency.py, bench/slow_disk.py);
- a long paste's peak memory and the wait after it, the system calls per pasted key, and the
  end's wait for the terminal's answers soon after the start (bench/paste_measure.py).

A row whose program is missing shows "not measured". Prints the table and writes it as
BUILD/bench-results.json: a list of objects with the keys what, ours, reference, ratio,
goal, unit (ratio is ours / reference).

Usage: bench/bench_table.py [BUILD]   (default: build)
"""
import json
import os
import pathlib
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import terminal_measure as pty  # noqa: E402
from headless_memory import ABOVE_FLOOR_KB, full_level_file  # noqa: E402
from journal_measure import journal_rows  # noqa: E402
from key_cost import key_cost_rows  # noqa: E402
from paste_measure import paste_rows  # noqa: E402
from process_measure import process_rows  # noqa: E402

RESIZED = (32, 90)
IDLE_SECONDS = 10.0
LATENCY_SAMPLES = 200  # per program
LATENCY_QUIET = 0.02
PAINT_GOAL = "<= 1.3"
NOT_MEASURED = "not measured"


def row(what, ours, reference, goal, unit):
    ratio = None
    if isinstance(ours, (int, float)) and isinstance(reference, (int, float)) and reference:
        ratio = round(ours / reference, 3)
    return {"what": what, "ours": ours, "reference": reference, "ratio": ratio, "goal": goal,
            "unit": unit}


def missing(what, goal, unit, why):
    print(f"{what}: {NOT_MEASURED} ({why})", file=sys.stderr)
    return row(what, NOT_MEASURED, NOT_MEASURED, goal, unit)


# ---- paints ----

EDITS = (("cursor move off the start marker", pty.RIGHT),
         ("cursor move", pty.RIGHT),
         ("cursor move down", b"\x1b[B"),
         ("wall placed under the cursor", b" "),
         ("move that uncovers the wall", pty.RIGHT))


def paints(binary, level):
    """The bytes of each paint, in order: start-up (without the questions to the terminal,
    which are counted on their own), the first picture, and for the empty level the small
    edits and the repaint after a resize; and the bytes of those questions."""
    with tempfile.TemporaryDirectory() as workdir:
        if level:
            pathlib.Path(workdir, "level.map").write_bytes(full_level_file())
        editor = pty.Editor(binary, workdir)
        try:
            start = editor.read_until(b"laad bestand? J/N") + editor.read_until_quiet()
            steps = [("start-up", without_probes(start))]
            steps.append(("first", pty.bytes_for(editor, b"J" if level else b"n")))
            if not level:
                for name, keys in EDITS:
                    steps.append((name, pty.bytes_for(editor, keys)))
                editor.resize(*RESIZED)
                steps.append(("resize", editor.read_until_quiet()))
        finally:
            editor.close()
    return steps, len(start) - len(steps[0][1])


# What the editor asks the terminal at start (cursor position, identity, abilities): answers
# come back, nothing changes on the screen, so the floor's model is not given them.
TERMINAL_QUERIES = re.compile(rb"\x1b\[[>?]?[0-9;]*[nc]|\x1bP.*?\x1b\\", re.S)


def floors(floor_program, steps, rows=pty.ROWS, columns=pty.COLUMNS, options=()):
    """The byte floor of each paint, from the picture before it to the one after."""
    with tempfile.TemporaryDirectory() as folder:
        arguments = [floor_program, *options, str(rows), str(columns)]
        for index, (name, data) in enumerate(steps):
            if name == "resize":
                arguments.append(f"resize:{RESIZED[0]}x{RESIZED[1]}")
            path = pathlib.Path(folder, f"{index}")
            path.write_bytes(TERMINAL_QUERIES.sub(b"", data))
            arguments.append(str(path))
        result = subprocess.run(arguments, capture_output=True, text=True, check=True)
    return [paint["floor"] for paint in json.loads(result.stdout)]


def paint_rows(build):
    editor = build / "torvik"
    floor_program = build / "bench/torvik_paint_floor"
    peer = build / "bench/torvik_ncurses_peer"
    (empty, questions), (full, _) = paints(editor, False), paints(editor, True)
    empty_floors, full_floors = floors(floor_program, empty), floors(floor_program, full)
    peer_empty = paints(peer, False)[0] if peer.exists() else None
    peer_full = paints(peer, True)[0] if peer.exists() else None

    named = {"start-up": "start-up paint (take-over and question, without the questions)",
             "first": "first picture, empty level",
             "resize": f"repaint after a resize to {RESIZED[1]}x{RESIZED[0]}"}
    rows = []
    picks = [(named["start-up"], empty, empty_floors, peer_empty, 0, PAINT_GOAL),
             (named["first"], empty, empty_floors, peer_empty, 1, PAINT_GOAL),
             ("first picture, full level", full, full_floors, peer_full, 1, PAINT_GOAL),
             (named["resize"], empty, empty_floors, peer_empty, len(empty) - 1, PAINT_GOAL)]
    picks += [(f"small edit: {name}", empty, empty_floors, peer_empty, 2 + i, "= 1.0")
              for i, (name, _) in enumerate(EDITS)]
    rows.append(row("bytes: questions to the terminal at start", questions, "-", "-", "bytes"))
    for what, steps, floor, _, index, goal in picks:
        rows.append(row(f"bytes: {what}", len(steps[index][1]), floor[index], goal,
                        "bytes (reference: floor)"))
    for what, _, floor, peer_steps, index, _ in picks:
        what = f"ncurses peer bytes: {what}"
        if peer_steps is None:
            rows.append(missing(what, "-", "bytes", "no torvik_ncurses_peer"))
        else:
            rows.append(row(what, len(peer_steps[index][1]), floor[index], "-",
                            "bytes (reference: floor)"))
    return rows


PAINT_SIZES = ((23, 40), (24, 40), (24, 80), (60, 200))  # rows, columns
SIZE_PAINT_GOAL = "<= 1.05"
MODES = re.compile(rb"\x1b\[\?[0-9;]*[hl]")
PEN = re.compile(rb"\x1b\[[0-9;]*m")
CLEAR = b"\x1b[2J"


# The glyphs the editor tries on the terminal and its questions, which it sends first.
PROBES = re.compile(rb"\x1b\[H\xc3\xa9\x1b\[6n.*?\x1b\[c", re.S)


def without_probes(start):
    """The start-up paint without what the editor wrote to try the terminal; where a clear
    came after that, from the last clear on, after the modes set and the pen of the clear."""
    start = PROBES.sub(b"", start, count=1)
    head, found, tail = start.rpartition(CLEAR)
    if not found:
        return start
    pens = PEN.findall(head)
    return b"".join(MODES.findall(head)) + (pens[-1] if pens else b"") + CLEAR + tail


def first_picture(binary, level, rows, columns):
    """The start-up paint and the first picture in a window of rows x columns."""
    with tempfile.TemporaryDirectory() as workdir:
        if level:
            pathlib.Path(workdir, "level.map").write_bytes(full_level_file())
        editor = pty.Editor(binary, workdir, rows, columns)
        try:
            start = editor.read_until(b"laad bestand? J/N") + editor.read_until_quiet()
            first = pty.bytes_for(editor, b"J" if level else b"n")
        finally:
            editor.close()
    return [("start-up", without_probes(start)), ("first", first)]


def size_paint_rows(build):
    """The first picture at 40 columns, where the rows end at the frame's right edge, and at
    the sizes beside it, against the floor for the same window."""
    rows = []
    for height, width in PAINT_SIZES:
        for level in (False, True):
            steps = first_picture(build / "torvik", level, height, width)
            floor = floors(build / "bench/torvik_paint_floor", steps, height, width)[1]
            rows.append(row(f"bytes: first picture, {'full' if level else 'empty'} level, "
                            f"{width}x{height}", len(steps[1][1]), floor, SIZE_PAINT_GOAL,
                            "bytes (reference: floor)"))
    return rows


# ---- idle and latency, beside the peer ----

# Away from the start marker: a move off it changes the picture only in the pass after the
# key's, which the editor's idle wait does not tell from a settled picture.
def settled(binary, workdir):
    """The program at the editor's first picture, its cursor moved two cells right."""
    editor = pty.Editor(binary, workdir)
    editor.read_until(b"laad bestand? J/N")
    editor.read_until_quiet()
    for keys in (b"n", pty.RIGHT, pty.RIGHT):
        pty.bytes_for(editor, keys)
    return editor


def idle_and_latency_rows(build):
    programs = {"ours": build / "torvik", "peer": build / "bench/torvik_ncurses_peer"}
    have_peer = programs["peer"].exists()
    with tempfile.TemporaryDirectory() as ours_dir, tempfile.TemporaryDirectory() as peer_dir:
        editors = {"ours": settled(programs["ours"], ours_dir)}
        if have_peer:
            editors["peer"] = settled(programs["peer"], peer_dir)
        try:
            before = {name: e.context_switches() for name, e in editors.items()}
            cpu_before = {name: e.cpu_seconds() for name, e in editors.items()}
            sent = {name: 0 for name in editors}
            start = time.monotonic()
            deadline = start + IDLE_SECONDS
            masters = {e.master: name for name, e in editors.items()}
            while (left := deadline - time.monotonic()) > 0:
                for master in select.select(list(masters), [], [], left)[0]:
                    sent[masters[master]] += len(editors[masters[master]].read())
            wakeups = {name: e.context_switches() - before[name] for name, e in editors.items()}
            elapsed = time.monotonic() - start
            cpu_share = {name: round((e.cpu_seconds() - cpu_before[name]) / elapsed * 100, 3)
                         for name, e in editors.items()}

            samples = {name: [] for name in editors}
            for index in range(LATENCY_SAMPLES):
                order = list(editors) if index % 2 == 0 else list(reversed(editors))
                for name in order:
                    samples[name].append(key_to_picture(editors[name], index))
        finally:
            for editor in editors.values():
                editor.close()

    peer_or_missing = (lambda value: value) if have_peer else (lambda value: NOT_MEASURED)
    rows = [row(f"idle wake-ups in a settled {IDLE_SECONDS:.0f} s", wakeups["ours"],
                peer_or_missing(wakeups.get("peer")), "ours 0",
                "voluntary context switches (reference: ncurses peer)"),
            row(f"CPU share of a settled {IDLE_SECONDS:.0f} s", cpu_share["ours"],
                peer_or_missing(cpu_share.get("peer")), "ours < 0.5%",
                "% of a core (reference: ncurses peer)"),
            row(f"bytes sent in a settled {IDLE_SECONDS:.0f} s", sent["ours"],
                peer_or_missing(sent.get("peer")), "ours 0", "bytes (reference: ncurses peer)")]
    for what, pick in (("median", statistics.median),
                       ("90th percentile", lambda values: sorted(values)[int(len(values) * 0.9)])):
        ours = round(pick(samples["ours"]) * 1e3, 3)
        peer = round(pick(samples["peer"]) * 1e3, 3) if have_peer else NOT_MEASURED
        rows.append(row(f"key to picture, {what} of {LATENCY_SAMPLES}", ours, peer,
                        "ours < 0.5 ms" if what == "median" else "-",
                        "ms (reference: ncurses peer, interleaved)"))
    return rows


def key_to_picture(editor, index):
    """Seconds from a cursor key reaching the pty to the first byte of the new picture."""
    editor.send(pty.LEFT if index % 2 else pty.RIGHT)
    sent = time.perf_counter()
    if not select.select([editor.master], [], [], 5.0)[0]:
        raise RuntimeError("no picture after a key")
    arrived = time.perf_counter()
    while select.select([editor.master], [], [], LATENCY_QUIET)[0]:
        editor.read()
    return arrived - sent


# ---- callgrind ----

def instructions(program, passes):
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        str(program), str(passes)], capture_output=True, check=True)
        totals = re.search(r"^(?:summary|totals): (\d+)", out.read_text(), re.M)
    return int(totals.group(1))


def callgrind_rows(build):
    what = "instructions of one editor pass, full tables (callgrind)"
    goal = "< 36,000, hardened"
    program = build / "bench/torvik_pass_count"
    if shutil.which("valgrind") is None:
        return [missing(what, goal, "instructions", "valgrind is not installed")]
    if not program.exists():
        return [missing(what, goal, "instructions", "no torvik_pass_count")]
    few, many = 200, 400
    per_pass = (instructions(program, many) - instructions(program, few)) // (many - few)
    return [row(what, per_pass, "-", goal, "instructions")]


UNDO_STEPS = (("undoAndRedoOfATypedErase", "a typed erase"),
              ("undoAndRedoOfADragOver38Walls", "a drag over 38 walls"))


def undo_instructions(program, benchmark):
    """The instructions of one call of the history's undo, with what it calls, in `benchmark`
    of torvik_bench_undo under callgrind: the cost collected inside the undo alone, over its
    calls."""
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        "--toggle-collect=torvik::EditHistory::undo*", str(program),
                        f"--benchmark_filter=^{benchmark}$", "--benchmark_min_time=0.01"],
                       capture_output=True, check=True)
        text = out.read_text()
    total = int(re.search(r"^(?:summary|totals): (\d+)", text, re.M).group(1))
    undo = re.search(r"^c?fn=\((\d+)\) torvik::EditHistory::undo\(", text, re.M).group(1)
    calls = sum(map(int, re.findall(rf"^cfn=\({undo}\).*\ncalls=(\d+)", text, re.M)))
    return total // calls


def undo_rows(build):
    goal = "< 45,000 (a typed edit's budget)"
    program = build / "bench/torvik_bench_undo"
    rows = []
    for benchmark, step in UNDO_STEPS:
        what = f"instructions of the undo of one step, {step} (callgrind)"
        if shutil.which("valgrind") is None:
            rows.append(missing(what, goal, "instructions", "valgrind is not installed"))
        elif not program.exists():
            rows.append(missing(what, goal, "instructions", "no torvik_bench_undo"))
        else:
            rows.append(row(what, undo_instructions(program, benchmark), "-", goal,
                            "instructions"))
    return rows


# ---- Google Benchmark programs ----

def benchmark_results(program, environment=None):
    result = subprocess.run([str(program), "--benchmark_format=json",
                             "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                            capture_output=True, text=True, check=True, env=environment)
    medians = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = entry
    return medians


def nanoseconds(entry):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
    return entry["real_time"] * scale


NUMBER_PAIRS = (("formatNumber", "to_chars(general, 7)", "to_chars",
                 (("whole", "<= 1.0"), ("minusOne", "<= 1.0"), ("other", "<= 1.5"))),
                ("parseNumber", "from_chars", "from_chars",
                 (("whole", "<= 1.5"), ("minusOne", "<= 1.5"), ("other", "<= 1.5"))))


def number_rows(results):
    """Rows for the pairs; the entries they use are taken out of `results`."""
    rows = []
    for ours, reference_name, reference, values in NUMBER_PAIRS:
        for values_name, goal in values:
            what = f"{ours} vs {reference_name}, {values_name} values"
            ours_entry = results.pop(f"{ours}/{values_name}", None)
            reference_entry = results.pop(f"{reference}/{values_name}", None)
            if ours_entry is None or reference_entry is None:
                rows.append(missing(what, goal, "ns", f"no {ours}/{values_name} and "
                                    f"{reference}/{values_name} in torvik_bench_number"))
            else:
                rows.append(row(what, round(nanoseconds(ours_entry), 1),
                                round(nanoseconds(reference_entry), 1), goal,
                                "ns (reference: standard library)"))
    return rows


def headless_rows(results):
    """Rows for both levels; the entries they use are taken out of `results`."""
    rows = []
    for level in ("emptyLevel", "fullLevel"):
        what = f"headless time per key, {level[:-5]} level, 100k keys (reference: 1k keys)"
        many, few = results.pop(f"{level}/100000", None), results.pop(f"{level}/1000", None)
        if many is None or few is None or "per_key" not in many:
            rows.append(missing(what, "ratio 1.0 (linear)", "us",
                                f"no {level}/1000 and /100000 with per_key"))
        else:
            rows.append(row(what, round(many["per_key"] * 1e6, 3), round(few["per_key"] * 1e6, 3),
                            "ratio 1.0 (linear)", "us per key"))
    return rows


def save_rows(results, file_system):
    """The save beside its floor program in the same run, from the counters ours_us,
    file_system_us and floor_us: the replacement by rename against write, fsync, rename and
    the directory's fsync; the rewrite in place against open, write, fsync and close; each as
    the whole save and as its file system part, the level text made beforehand."""
    rows = []
    for name, entry in sorted(results.items()):
        if "ours_us" not in entry or "floor_us" not in entry:
            continue
        in_place = "InPlace" in name
        what = ("save, rewrite in place (reference: open, write, fsync, close)" if in_place
                else "save with rename (reference: write, fsync, rename, directory fsync)")
        # On tmpfs the floor is a few system calls, and the save's guarantees cost as many.
        goal = "-" if in_place or file_system == "tmpfs" else "<= 1.3"
        rows.append(row(f"{what}, {file_system}, {name.split('/')[0]}",
                        round(entry["ours_us"], 1), round(entry["floor_us"], 1), goal, "us"))
        if "file_system_us" in entry:
            rows.append(row(f"{what}, {file_system}, {name.split('/')[0]}, file system part",
                            round(entry["file_system_us"], 1), round(entry["floor_us"], 1), "-",
                            "us"))
    return rows or [missing("save", "<= 1.3", "us", "no ours_us and floor_us counters")]


def file_system_type(folder):
    result = subprocess.run(["df", "--output=fstype", str(folder)], capture_output=True,
                            text=True)
    lines = result.stdout.split()
    return lines[-1] if result.returncode == 0 and len(lines) == 2 else None


def save_places(build):
    """Where the save is timed: beside the build (a disk, as a rule) and, where there is one,
    on a tmpfs, where the disk is fast and the save's own calls show; by file system type."""
    places = {file_system_type(build): build}
    if file_system_type("/dev/shm") == "tmpfs":
        places.setdefault("tmpfs", pathlib.Path("/dev/shm"))
    return {kind: folder for kind, folder in places.items() if kind is not None}


def memory_rows(build):
    """Peak memory of redirected runs at 100k keys beside a program that only starts the C++
    run-time, and whether it stays flat from 1k keys."""
    script = pathlib.Path(__file__).with_name("headless_memory.py")
    floor = build / "bench" / "torvik_runtime_floor"
    what = "headless peak memory, {} level, 100k keys (reference: C++ run-time alone)"
    if not floor.exists():
        return [missing(what.format(level), f"ours <= reference + {ABOVE_FLOOR_KB} KiB", "KiB",
                        "no torvik_runtime_floor")
                for level in ("empty", "full")]
    result = subprocess.run([sys.executable, str(script), str(build / "torvik"), str(floor)],
                            capture_output=True, text=True)
    entries = json.loads(result.stdout)
    reference = next(e["peak_kb"] for e in entries if e["what"] == "run-time floor")
    rows = []
    for level in ("empty", "full"):
        mine = {e["keys"]: e["peak_kb"] for e in entries
                if e["what"] == f"headless peak memory, {level} level"}
        rows.append(row(what.format(level), mine[max(mine)], reference,
                        f"ours <= reference + {ABOVE_FLOOR_KB} KiB", "KiB"))
        rows.append(row(f"headless peak memory, {level} level, 100k keys (reference: 1k keys)",
                        mine[max(mine)], mine[min(mine)], "ratio 1.0 (flat)", "KiB"))
    return rows


def benchmark_rows(build):
    programs = {path.name: path for path in sorted((build / "bench").glob("torvik_bench_*"))}
    save_program = programs.pop("torvik_bench_save", None)
    results = {name: benchmark_results(path) for name, path in programs.items()}
    rows = number_rows(results.setdefault("torvik_bench_number", {}))
    rows += headless_rows(results.setdefault("torvik_bench_headless", {}))
    if save_program is None:
        rows.append(missing("save", "<= 1.3", "us", "no torvik_bench_save"))
    for file_system, folder in ({} if save_program is None else save_places(build)).items():
        environment = dict(os.environ, TMPDIR=str(folder))
        rows += save_rows(benchmark_results(save_program, environment), file_system)
    for program, entries in results.items():
        for name, entry in entries.items():
            rows.append(row(f"{program.removeprefix('torvik_bench_')}: {name}",
                            round(entry["real_time"], 3), "-", "-", entry["time_unit"]))
    return rows


# ---- the table ----

def text(value):
    if isinstance(value, float):
        return f"{value:,.3f}".rstrip("0").rstrip(".") if value < 1000 else f"{value:,.0f}"
    if isinstance(value, int):
        return f"{value:,}"
    return "-" if value is None else str(value)


def print_table(rows):
    header = ("what", "ours", "reference", "ratio", "goal", "unit")
    cells = [header] + [tuple(text(r[key]) for key in header) for r in rows]
    widths = [max(len(line[i]) for line in cells) for i in range(len(header))]
    for index, line in enumerate(cells):
        print("  ".join(cell.ljust(width) if i in (0, 4, 5) else cell.rjust(width)
                        for i, (cell, width) in enumerate(zip(line, widths))))
        if index == 0:
            print("  ".join("-" * width for width in widths))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    rows = paint_rows(build) + size_paint_rows(build) + idle_and_latency_rows(build)
    rows += callgrind_rows(build) + key_cost_rows(build)
    rows += undo_rows(build)
    rows += benchmark_rows(build) + process_rows(build) + memory_rows(build)
    rows += journal_rows(build)
    rows += paste_rows(str(build / "torvik"))
    print_table(rows)
    out = build / "bench-results.json"
    out.write_text(json.dumps(rows, indent=1) + "\n")
    print(f"\nwritten to {out}")


if __name__ == "__main__":
    main()
