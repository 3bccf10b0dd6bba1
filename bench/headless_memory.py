#!/usr/bin/env python3
"""Peak memory of the editor run with no terminal: standard input and output redirected,
driven by 1k to 100k keys, with an empty level and with a full one. Each count runs RUNS
times, since the peak of one run varies by some 100 KiB whatever the keys. Prints a JSON list
of {"what", "keys", "peak_kb" (the median), "peak_kb_max"}; exits with status 1 unless every
median lies within 512 KiB of the run-time floor's median of the same run (every peak under
3 MiB when no floor is given) and the median at 100k keys within 64 KiB of the one at 1k.

Usage: bench/headless_memory.py [BINARY [FLOOR]]   (default: build/torvik)
The peak is the maximum resident set size that /usr/bin/time reports. FLOOR, when given, is a
program that only starts the C++ run-time and reads its input (bench/runtime_floor.cpp): its
peak on the 100k keys is listed as "run-time floor", the part of ours that is not our code.
"""
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

KEY_COUNTS = (1000, 3000, 10000, 30000, 100000)
CYCLE = b" sedq"  # the keys of bench/headless_bench.cpp
RUNS = 7
LIMIT_KB = 3 * 1024
ABOVE_FLOOR_KB = 512  # the most that the editor's own code and data may add to the floor
FLAT_KB = 64


def full_level_file():
    """Every slot in use, as in bench/headless_bench.cpp."""
    walls = [(2 + i % 38, 3 + i // 38) for i in range(301)]
    dots = [(2 + i % 38, 12 + i // 38) for i in range(201)]
    faces = [(2 + i, 21) for i in range(26)]
    values = [v for table in (walls, dots, faces) for slot in table for v in slot]
    return b"".join(b" %d \r\n" % v for v in values)


def peak_kb(binary, workdir, keys):
    keys_path = pathlib.Path(workdir, "keys")
    keys_path.write_bytes(keys)
    with open(keys_path, "rb") as stdin:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", binary], stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=workdir,
                                check=True)
    return int(result.stderr.split()[-1])


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/torvik")
    results = []
    for what, answer, level in (("headless peak memory, empty level", b"n", None),
                                ("headless peak memory, full level", b"J", full_level_file())):
        with tempfile.TemporaryDirectory() as workdir:
            if level is not None:
                pathlib.Path(workdir, "level.map").write_bytes(level)
            for count in KEY_COUNTS:
                keys = answer + (CYCLE * (count // len(CYCLE) + 1))[:count]
                peaks = [peak_kb(binary, workdir, keys) for _ in range(RUNS)]
                results.append({"what": what, "keys": count,
                                "peak_kb": statistics.median(peaks), "peak_kb_max": max(peaks)})
    if len(sys.argv) > 2:
        with tempfile.TemporaryDirectory() as workdir:
            keys = (CYCLE * (KEY_COUNTS[-1] // len(CYCLE) + 1))[:KEY_COUNTS[-1]]
            peaks = [peak_kb(os.path.abspath(sys.argv[2]), workdir, keys) for _ in range(RUNS)]
        results.append({"what": "run-time floor", "keys": KEY_COUNTS[-1],
                        "peak_kb": statistics.median(peaks), "peak_kb_max": max(peaks)})
    print(json.dumps(results, indent=1))
    ours = [r for r in results if r["what"] != "run-time floor"]
    floor = [r["peak_kb"] for r in results if r["what"] == "run-time floor"]
    if floor:
        ok = all(r["peak_kb"] <= floor[0] + ABOVE_FLOOR_KB for r in ours)
    else:
        ok = all(r["peak_kb_max"] < LIMIT_KB for r in ours)
    for what in {r["what"] for r in ours}:
        median = {r["keys"]: r["peak_kb"] for r in results if r["what"] == what}
        ok = ok and median[KEY_COUNTS[-1]] - median[KEY_COUNTS[0]] <= FLAT_KB
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
