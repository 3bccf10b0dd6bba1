#!/usr/bin/env python3
"""What the journal costs, beside the editor as it was before journals (the baseline: the
commit before the one that brought src/editor/journal.cpp, built into BUILD/baseline once):

- a paste of 100k keys on an 80x30 pty, from the first key sent to the settled picture, and
  how many journal records it cost;
- a redirected run of 100k keys, `torvik < keys > /dev/null`, as a process, and the
  instructions of one of 10k keys under callgrind, which the machine's load does not move;
- idle wake-ups over 3 s in each state: at the question, idle after an edit (the journal
  written), idle after an edit that was undone;
- the system calls and file bytes that one typed edit adds on a terminal, from strace -c of
  runs with 1 and with 11 edits (each one followed by an idle moment);
- key to picture for a move typed 0-60 ms after an edit, on a local disk and on a slow one
  (bench/sync_latency.py);
- the journal's instructions under callgrind in a session on a pty, every thread counted: per
  key that changes no table, per edit on the key loop and on the writer's thread, and per
  record, for its making and its checksum.

Each round runs the two editors in turn; the figures are medians. Prints the rows as JSON in
the form of bench/bench_table.py.

Usage: bench/journal_measure.py [BUILD [ROUNDS]]   (defaults: build, 5)
"""
import collections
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
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import terminal_measure as pty  # noqa: E402
from headless_memory import CYCLE  # noqa: E402
from sync_latency import latency_rows  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parent.parent
KEYS = 100_000
IDLE_SECONDS = 3.0
GOAL = "<= 1.1"


def row(what, ours, reference, goal, unit):
    ratio = round(ours / reference, 3) if isinstance(reference, (int, float)) and reference else None
    return {"what": what, "ours": ours, "reference": reference, "ratio": ratio, "goal": goal,
            "unit": unit}


def baseline_commit():
    """The commit before journals, by the history of the journal's source."""
    added = subprocess.run(["git", "-C", str(SOURCE), "log", "--diff-filter=A", "--format=%H",
                            "--", "src/editor/journal.cpp"], check=True, capture_output=True,
                           text=True).stdout.split()
    return subprocess.run(["git", "-C", str(SOURCE), "rev-parse", added[-1] + "~1"], check=True,
                          capture_output=True, text=True).stdout.strip()


def baseline_editor(build):
    """The editor of the commit before journals, built once beside the build."""
    commit = baseline_commit()
    folder = build / "baseline"
    editor = folder / "build" / "torvik"
    built = folder / "commit"
    if editor.exists() and built.exists() and built.read_text() == commit:
        return editor
    shutil.rmtree(folder, ignore_errors=True)
    source = folder / "source"
    source.mkdir(parents=True)
    archive = subprocess.run(["git", "-C", str(SOURCE), "archive", commit], check=True,
                             capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", str(source)], input=archive, check=True)
    subprocess.run(["cmake", "-S", str(source), "-B", str(folder / "build"), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DTORVIK_MAP=OFF", "-DTORVIK_BENCH=OFF",
                    "-DBUILD_TESTING=OFF"], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(folder / "build"), "--target", "torvik"], check=True,
                   capture_output=True)
    built.write_text(commit)
    return editor


def settle(editor):
    """Until the picture is settled: no output for pty.QUIET seconds."""
    return editor.read_until_quiet(timeout=120.0)


def started(binary, folder):
    editor = pty.Editor(str(binary), folder)
    editor.read_until(b"laad bestand? J/N")
    settle(editor)
    editor.send(b"n")
    settle(editor)
    return editor


def journal_records(folder):
    """The sequence of the journal's last record: how many it was given."""
    path = pathlib.Path(folder, ".level.map.torvik-journal")
    if not path.exists():
        return 0
    data = path.read_bytes()
    return max((int.from_bytes(data[offset + 4:offset + 12], "little")
                for offset in (512, 512 + 4608) if data[offset:offset + 4] in (b"TVJR", b"TVJW")),
               default=0)


def paste_seconds(binary):
    """Seconds from the first key of the paste to its picture, and the records it cost. The
    keys leave the picture as it was but for a last cursor move, so the first byte of output
    is the picture of the whole paste."""
    keys = (CYCLE * (KEYS // len(CYCLE) + 1))[:KEYS - 1] + pty.RIGHT
    with tempfile.TemporaryDirectory() as folder:
        editor = started(binary, folder)
        try:
            sender = threading.Thread(target=lambda: [editor.send(keys[i:i + 4096])
                                                      for i in range(0, len(keys), 4096)])
            start = time.perf_counter()
            sender.start()
            if not select.select([editor.master], [], [], 120.0)[0]:
                raise RuntimeError("no picture after the paste")
            elapsed = time.perf_counter() - start
            sender.join()
            settle(editor)
            return elapsed, journal_records(folder)
        finally:
            editor.close()


def redirected_seconds(binary, keys, folder):
    with open(keys, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run([str(binary)], cwd=folder, stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start


def timing_rows(ours, baseline, rounds):
    samples = collections.defaultdict(list)
    records = []
    with tempfile.TemporaryDirectory() as work:
        keys = pathlib.Path(work, "keys")
        keys.write_bytes(b"n" + (CYCLE * (KEYS // len(CYCLE) + 1))[:KEYS])
        for index in range(rounds):
            editors = (("ours", ours), ("baseline", baseline))
            for name, binary in editors if index % 2 == 0 else reversed(editors):
                seconds, count = paste_seconds(binary)
                samples[f"paste {name}"].append(seconds)
                if name == "ours":
                    records.append(count)
                samples[f"redirected {name}"].append(redirected_seconds(binary, keys, work))
    median = {what: statistics.median(values) for what, values in samples.items()}
    return [
        row(f"paste of {KEYS // 1000}k keys on a pty, to the settled picture (reference: before "
            "journals)", round(median["paste ours"] * 1e3, 1),
            round(median["paste baseline"] * 1e3, 1), GOAL, "ms"),
        row(f"journal records written for a paste of {KEYS // 1000}k keys",
            statistics.median(records), "-", "a handful", "records (one write and one sync each)"),
        row(f"redirected run of {KEYS // 1000}k keys, as a process (reference: before journals)",
            round(median["redirected ours"] * 1e3, 1), round(median["redirected baseline"] * 1e3, 1),
            GOAL, "ms"),
    ]


def instructions(binary, keys, folder):
    with open(keys, "rb") as stdin:
        result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                 str(binary)], cwd=folder, stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr)[1])


def instruction_rows(ours, baseline):
    if shutil.which("valgrind") is None:
        return []
    with tempfile.TemporaryDirectory() as work:
        keys = pathlib.Path(work, "keys")
        keys.write_bytes(b"n" + (CYCLE * (10_000 // len(CYCLE) + 1))[:10_000])
        counts = {name: instructions(binary, keys, work)
                  for name, binary in (("ours", ours), ("baseline", baseline))}
    return [row("instructions of a redirected run of 10k keys (callgrind; reference: before "
                "journals)", counts["ours"], counts["baseline"], GOAL, "instructions")]


def callgrind_session(binary, folder, keys):
    """callgrind_annotate's inclusive listing and caller tree of a session on a pty that
    answers the question and types each of `keys` with an idle moment after it."""
    out = pathlib.Path(folder, "callgrind.out")
    editor = pty.Editor("valgrind", folder, arguments=(
        "--tool=callgrind", f"--callgrind-out-file={out}", str(binary)))
    try:
        editor.read_until(b"laad bestand? J/N", timeout=60.0)
        for key in [b"n", *keys]:
            editor.send(key)
            editor.read_for(0.3)
            editor.read_until_quiet(timeout=60.0)
        editor.send(b"\x1b")
        editor.process.wait(timeout=60)
    finally:
        os.close(editor.master)
    annotated = {tree: subprocess.run(["callgrind_annotate", "--threshold=100", option, str(out)],
                                      capture_output=True, text=True, check=True).stdout
                 for tree, option in (("inclusive", "--inclusive=yes"),
                                      ("callers", "--tree=caller"))}
    return annotated


def cost_per_call(callers, function):
    """The instructions of one call of `function`, with all it calls, from the caller tree:
    the costs its callers pass on, over their calls."""
    lines = callers.splitlines()
    for index, line in enumerate(lines):
        if re.match(r"^\s*[\d,]+ \([^)]*\)\s+\*", line) and function in line:
            cost = calls = 0
            for caller in reversed(lines[:index]):
                passed = re.match(r"^\s*([\d,]+) \([^)]*\)\s+<.*\((\d+)x\)", caller)
                if not passed:
                    break
                cost += int(passed[1].replace(",", ""))
                calls += int(passed[2])
            return cost / calls if calls else None
    return None


def inclusive_cost(listing, function):
    for line in listing.splitlines():
        if function in line and (found := re.match(r"^\s*([\d,]+) ", line)):
            return int(found[1].replace(",", ""))
    return 0


def journal_instruction_rows(ours):
    """What the journal costs a key, counted by callgrind on every thread."""
    if shutil.which("valgrind") is None or shutil.which("callgrind_annotate") is None:
        return []
    edits = 10
    with tempfile.TemporaryDirectory() as folder:
        moves = callgrind_session(ours, folder, [pty.RIGHT, pty.LEFT] * 10)
    with tempfile.TemporaryDirectory() as folder:
        edited = callgrind_session(ours, folder, [b" ", b"d"] * (edits // 2))
    unit = "instructions (callgrind, every thread)"
    per_edit_thread = inclusive_cost(edited["inclusive"], "ThreadWriter::run()") / edits
    record = cost_per_call(edited["callers"], "putJournalRecord(")
    checksum = cost_per_call(edited["callers"], "recordChecksum(")
    return [
        row("journal instructions per key that changes no table", round(
            cost_per_call(moves["callers"], "EditJournal::beforeWaiting()") or 0), "-", "nothing",
            unit),
        row("journal instructions per idle moment of a session of edits, key loop", round(
            cost_per_call(edited["callers"], "EditJournal::beforeWaiting()") or 0), "-", "-", unit),
        row("journal instructions per edit, writer thread (record, write and sync calls)",
            round(per_edit_thread), "-", "-", unit),
        row("instructions per journal record of 4,256 bytes, its making", round(record or 0), "-",
            "-", unit),
        row("instructions per byte of a journal record's checksum",
            round((checksum or 0) / 4256, 2), "-", "a few at most", unit),
    ]


def idle_rows(ours):
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        editor = pty.Editor(str(ours), folder)
        try:
            editor.read_until(b"laad bestand? J/N")
            settle(editor)
            states = [("at the question", b""), ("idle after an edit, journal written", b"n "),
                      ("idle after the edit was undone", b"d")]
            for what, keys in states:
                if keys:
                    editor.send(keys)
                    settle(editor)
                before = editor.context_switches()
                editor.read_for(IDLE_SECONDS)
                rows.append(row(f"idle wake-ups in {IDLE_SECONDS:.0f} s, {what}",
                                editor.context_switches() - before, "-", "0",
                                "voluntary context switches"))
        finally:
            editor.close()
    return rows


def traced(binary, edits):
    """The system calls of a run with `edits` typed edits, each one followed by an idle
    moment, and the bytes written to files: {name: calls}, bytes."""
    with tempfile.TemporaryDirectory() as folder:
        trace = pathlib.Path(folder, "trace")
        editor = pty.Editor("strace", folder, arguments=(
            "-f", "-qq", "-o", str(trace), "-e", "trace=all", "-e", "signal=none",
            "-e", "abbrev=all", str(binary)))
        try:
            editor.read_until(b"laad bestand? J/N", timeout=20.0)
            settle(editor)
            editor.send(b"n")
            settle(editor)
            for index in range(edits):
                editor.send(b" " if index % 2 == 0 else b"d")
                settle(editor)
            editor.send(b"\x1b")  # Esc: the save, the same in both
            while editor.process.poll() is None:
                if select.select([editor.master], [], [], 0.05)[0]:
                    try:
                        editor.read()
                    except OSError:
                        break
            editor.process.wait(timeout=20)
        finally:
            os.close(editor.master)
        calls = collections.Counter()
        file_bytes = 0
        for line in trace.read_text(errors="replace").splitlines():
            match = re.match(r"\d+\s+(\w+)\((\d+)?", line)
            if not match:
                continue
            calls[match[1]] += 1
            written = re.search(r"\) = (\d+)$", line)
            if match[1] == "pwrite64" and written:
                file_bytes += int(written[1])
        return calls, file_bytes


def edit_rows(ours, baseline):
    per_edit = {}
    for name, binary in (("ours", ours), ("baseline", baseline)):
        few, few_bytes = traced(binary, 1)
        many, many_bytes = traced(binary, 11)
        names = set(few) | set(many)
        per_edit[name] = ({call: (many[call] - few[call]) / 10 for call in names},
                          (many_bytes - few_bytes) / 10)
    rows = []
    calls_ours, bytes_ours = per_edit["ours"]
    calls_base, bytes_base = per_edit["baseline"]
    added = {call: calls_ours.get(call, 0) - calls_base.get(call, 0)
             for call in set(calls_ours) | set(calls_base)}
    for call in sorted(call for call, count in added.items() if abs(count) >= 0.5):
        rows.append(row(f"system calls a typed edit adds on a terminal: {call}",
                        round(calls_ours.get(call, 0), 1), round(calls_base.get(call, 0), 1), "-",
                        "calls per edit (reference: before journals; strace)"))
    rows.append(row("file bytes a typed edit adds on a terminal (journal record)", bytes_ours,
                    bytes_base, "-", "bytes per edit (reference: before journals)"))
    return rows


def journal_rows(build, rounds=5):
    ours = build / "torvik"
    try:
        baseline = baseline_editor(build)
    except (subprocess.CalledProcessError, OSError) as failure:
        print(f"journal rows: no baseline editor ({failure})", file=sys.stderr)
        return []
    return (timing_rows(ours, baseline, rounds) + instruction_rows(ours, baseline) +
            idle_rows(ours) + edit_rows(ours, baseline) + latency_rows(ours, baseline) +
            journal_instruction_rows(ours))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    print(json.dumps(journal_rows(build, rounds), indent=1))


if __name__ == "__main__":
    main()
