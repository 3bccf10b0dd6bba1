#!/usr/bin/env python3
"""Measures torvik-map as CI and users run it, process start and disk included: `check` over
a folder of levels (time per file), `check` of one file, and `render` of one level to PNG.

Usage: bench/map_measure.py BUILD/torvik-map [runs, default 21]
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parent.parent
LEVELS = [SOURCE / "fuzz/corpus/level_load/fresh-save",
          SOURCE / "fuzz/corpus/level_load/placed-objects",
          SOURCE / "tests/e2e/redirected/load_and_save/level.map"]
FOLDER_SIZE = 1000


def median_seconds(command, runs, cwd):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, cwd=cwd, check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    binary = os.path.realpath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    with tempfile.TemporaryDirectory() as work:
        folder = pathlib.Path(work, "levels")
        folder.mkdir()
        for index in range(FOLDER_SIZE):
            shutil.copy(LEVELS[index % len(LEVELS)], folder / f"{index:04}.map")
        names = sorted(str(path) for path in folder.iterdir())
        folder_time = median_seconds([binary, "check", *names], max(3, runs // 4), work)
        one_time = median_seconds([binary, "check", names[0]], runs, work)
        print(f"check over {FOLDER_SIZE} files: {folder_time * 1000:.1f} ms, "
              f"{folder_time / FOLDER_SIZE * 1e6:.0f} us per file")
        print(f"check of one file, process included: {one_time * 1000:.2f} ms")
        for level in LEVELS[:2]:
            png = median_seconds([binary, "render", str(level), "-o", "out.png"], runs, work)
            svg = median_seconds([binary, "render", str(level), "-o", "out.svg"], runs, work)
            print(f"render {level.name}: PNG {png * 1000:.2f} ms, SVG {svg * 1000:.2f} ms "
                  "(process, font and safe save included)")


if __name__ == "__main__":
    main()
