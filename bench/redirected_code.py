#!/usr/bin/env python3
"""Writes src/redirected_code.ld: the functions that a redirected run of the editor executes,
placed together at the head of the text, so that such a run faults in the few 64 KiB windows
of code it uses rather than every window of the program. Run it after a change of the code
that a redirected run goes through (the headless peak of `make bench` shows when it is due).

Usage: bench/redirected_code.py [BINARY]   (default: build/torvik, built with this source)
The runs are those of bench/headless_memory.py, with few keys, under callgrind; a function
counts as executed when one of its instructions was.
"""
import bisect
import os
import pathlib
import subprocess
import sys
import tempfile

from headless_memory import CYCLE, full_level_file

KEYS = 300
SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "src" / "redirected_code.ld"


def executed_addresses(binary, workdir, keys):
    """Instruction addresses in BINARY's own code that one redirected run executed."""
    keys_path = pathlib.Path(workdir, "keys")
    keys_path.write_bytes(keys)
    profile = pathlib.Path(workdir, "callgrind.out")
    with open(keys_path, "rb") as stdin:
        subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", "--compress-pos=no",
                        "--compress-strings=no", f"--callgrind-out-file={profile}", binary],
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd=workdir, check=True)
    addresses, in_binary = set(), False
    for line in profile.read_text().splitlines():
        if line.startswith("ob="):
            in_binary = os.path.realpath(line[3:].strip()) == binary
        elif in_binary and line.startswith("0x"):
            addresses.add(int(line.split()[0], 16))
    return addresses


def functions(binary):
    """(start, size, [names]) of BINARY's functions, in address order, aliases together."""
    listing = subprocess.run(["nm", "--print-size", "--numeric-sort", "--defined-only", binary],
                             capture_output=True, text=True, check=True).stdout
    by_place = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            by_place.setdefault((int(fields[0], 16), int(fields[1], 16)), []).append(fields[3])
    return [(start, size, names) for (start, size), names in sorted(by_place.items())]


def main():
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/torvik")
    addresses = set()
    for answer, level in ((b"n", None), (b"J", full_level_file())):
        with tempfile.TemporaryDirectory() as workdir:
            if level is not None:
                pathlib.Path(workdir, "level.map").write_bytes(level)
            keys = answer + (CYCLE * (KEYS // len(CYCLE) + 1))[:KEYS]
            addresses |= executed_addresses(binary, workdir, keys)
    table = functions(binary)
    starts = [start for start, _, _ in table]
    names = set()
    for address in addresses:
        index = bisect.bisect_right(starts, address) - 1
        if index >= 0 and address < starts[index] + table[index][1]:
            names.update(table[index][2])
    # main and the start-up code have sections of their own, placed first anyway.
    names -= {"main", "_start"}
    lines = ["/* Written by bench/redirected_code.py: the code a redirected run executes, first in",
             "   the text and together. A name that no longer exists only goes unplaced. */",
             "SECTIONS", "{", "  .text.redirected :", "  {"]
    lines += [f"    *(.text.{name})" for name in sorted(names)]
    lines += ["  }", "}", "INSERT BEFORE .text;", ""]
    SCRIPT.write_text("\n".join(lines))
    print(f"{len(names)} functions written to {SCRIPT}")


if __name__ == "__main__":
    main()
