#!/usr/bin/env python3
"""The figures a user sees: the programs timed as processes, as a script or a shell runs them,
beside what they do inside one process, measured in turn in the same rounds.

- A redirected run, `torvik < keys > /dev/null`, of 100k keys on an empty and a full level,
  per key, beside the editor's own time per key in one process (build/bench/
  torvik_bench_headless, the picture drawn on the console model) plus one write of each pass's
  bytes to /dev/null (build/bench/torvik_write_floor).
- `torvik-map check` of one file and `torvik-map render` of one level to PNG, as commands,
  beside a C++ program that only starts (build/bench/torvik_runtime_floor): what of a command
  is the start of any C++ program, and what is its own.

Each round runs every program once, in turn; the figures are the medians over the rounds.
Prints the rows as JSON in the form of bench/bench_table.py.

Usage: bench/process_measure.py [BUILD [ROUNDS]]   (defaults: build, 7)
"""
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from headless_memory import CYCLE, full_level_file  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parent.parent
KEYS = 100_000
MAP_LEVEL = SOURCE / "fuzz/corpus/level_load/fresh-save"
MAP_ROUNDS_PER_ROUND = 3
REDIRECTED_GOAL = "<= 1.3"


def row(what, ours, reference, goal, unit):
    ratio = round(ours / reference, 3) if reference else None
    return {"what": what, "ours": ours, "reference": reference, "ratio": ratio, "goal": goal,
            "unit": unit}


def seconds(command, cwd, stdin=None, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL,
                   check=True)
    return time.perf_counter() - start


def output_bytes(editor, folder, keys):
    """How many bytes a redirected run writes, counted as they come."""
    with open(keys, "rb") as stdin:
        process = subprocess.Popen([str(editor)], cwd=folder, stdin=stdin,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        total = 0
        while block := process.stdout.read(1 << 16):
            total += len(block)
        if process.wait() != 0:
            raise RuntimeError(f"{editor} ended with status {process.returncode}")
    return total


def headless_per_key_us(program, level):
    result = subprocess.run([str(program), f"--benchmark_filter=^{level}/{KEYS}$",
                             "--benchmark_format=json"], capture_output=True, text=True,
                            check=True)
    return json.loads(result.stdout)["benchmarks"][0]["per_key"] * 1e6


def write_floor_us(program, bytes_per_pass, passes):
    result = subprocess.run([str(program), str(bytes_per_pass), str(passes)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            check=True)
    return float(result.stderr) / 1e3


def redirected_rows(build, rounds):
    editor = build / "torvik"
    headless = build / "bench/torvik_bench_headless"
    floor = build / "bench/torvik_write_floor"
    levels = (("empty", b"n", None, "emptyLevel"), ("full", b"J", full_level_file(), "fullLevel"))
    samples = {name: {"process": [], "headless": [], "write": []} for name, *_ in levels}
    with tempfile.TemporaryDirectory() as work:
        setups = {}
        for name, answer, level, _ in levels:
            folder = pathlib.Path(work, name)
            folder.mkdir()
            if level is not None:
                (folder / "level.map").write_bytes(level)
            keys = folder.parent / f"keys-{name}"
            keys.write_bytes(answer + (CYCLE * (KEYS // len(CYCLE) + 1))[:KEYS])
            setups[name] = (folder, keys, round(output_bytes(editor, folder, keys) / KEYS))
        for index in range(rounds):
            order = levels if index % 2 == 0 else tuple(reversed(levels))
            for name, _, _, benchmark in order:
                folder, keys, bytes_per_pass = setups[name]
                with open(keys, "rb") as stdin:
                    elapsed = seconds([str(editor)], folder, stdin=stdin)
                samples[name]["process"].append(elapsed / KEYS * 1e6)
                samples[name]["headless"].append(headless_per_key_us(headless, benchmark))
                samples[name]["write"].append(write_floor_us(floor, bytes_per_pass, KEYS))
    rows = []
    for name, *_ in levels:
        bytes_per_pass = setups[name][2]
        medians = {what: statistics.median(values) for what, values in samples[name].items()}
        rows.append(row(f"redirected run per key, {name} level, {KEYS // 1000}k keys, as a "
                        f"process (reference: in one process, plus one write of the pass's "
                        f"{bytes_per_pass:,} bytes)", round(medians["process"], 3),
                        round(medians["headless"] + medians["write"], 3), REDIRECTED_GOAL,
                        "us per key"))
        rows.append(row(f"redirected run per key, {name} level: in one process (reference: "
                        f"one write of the pass's bytes)", round(medians["headless"], 3),
                        round(medians["write"], 3), "-", "us per key"))
    return rows


def command_rows(build, rounds):
    mapper = build / "torvik-map"
    floor = build / "bench/torvik_runtime_floor"
    commands = {"check": [str(mapper), "check", str(MAP_LEVEL)],
                "render": [str(mapper), "render", str(MAP_LEVEL), "-o", "out.png"],
                "floor": [str(floor)]}
    samples = {name: [] for name in commands}
    with tempfile.TemporaryDirectory() as work:
        for index in range(rounds * MAP_ROUNDS_PER_ROUND):
            names = list(commands) if index % 2 == 0 else list(reversed(commands))
            for name in names:
                with open(os.devnull, "rb") as stdin:
                    samples[name].append(seconds(commands[name], work, stdin=stdin) * 1e3)
    medians = {name: round(statistics.median(values), 3) for name, values in samples.items()}
    reference = "ms (reference: a C++ program that only starts, as a command)"
    return [row("torvik-map check of one file, as a command", medians["check"],
                medians["floor"], "-", reference),
            row("torvik-map render of one level to PNG, as a command (font, save and fsync "
                "included)", medians["render"], medians["floor"], "-", reference)]


def process_rows(build, rounds=7):
    rows = redirected_rows(build, rounds)
    if (build / "torvik-map").exists():
        rows += command_rows(build, rounds)
    return rows


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    print(json.dumps(process_rows(build, rounds), indent=1))


if __name__ == "__main__":
    main()
