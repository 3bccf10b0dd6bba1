#!/usr/bin/env python3
"""Writes src/redirected_code.ld: the functions that a redirected run of the editor executes,
placed together at the head of the text, so that such a run faults in the few 64 KiB windows
of code it uses rather than every window of the program. Run it after a change of the code
that a redirected run goes through (the headless peak of `make bench` shows when it is due).

Usage: bench/redirected_code.py [BINARY]   (default: build/torvik, built with this source)
The runs are those of bench/headless_memory.py, with few keys, under callgrind; a function
counts as executed when callgrind counted any of its instructions.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

from headless_memory import CYCLE, full_level_file

KEYS = 300
SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "src" / "redirected_code.ld"


def executed_names(binary, workdir, keys):
    """Symbol names of the functions that one redirected run executed. Callgrind does not
    always tie the program's own code to its file (a text of two sections), so the names of
    every object count: those not defined in BINARY fall out below."""
    keys_path = pathlib.Path(workdir, "keys")
    keys_path.write_bytes(keys)
    profile = pathlib.Path(workdir, "callgrind.out")
    with open(keys_path, "rb") as stdin:
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                        f"--callgrind-out-file={profile}", binary],
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd=workdir, check=True)
    return {line[3:].strip() for line in profile.read_text().splitlines()
            if line.startswith("fn=")}


def function_names(binary):
    """Each function name that BINARY defines, to every name at the same place (aliases)."""
    listing = subprocess.run(["nm", "--print-size", "--defined-only", binary],
                             capture_output=True, text=True, check=True).stdout
    by_place = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            by_place.setdefault((fields[0], fields[1]), set()).add(fields[3])
    return {name: names for names in by_place.values() for name in names}


def main():
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/torvik")
    executed = set()
    for answer, level in ((b"n", None), (b"J", full_level_file())):
        with tempfile.TemporaryDirectory() as workdir:
            if level is not None:
                pathlib.Path(workdir, "level.map").write_bytes(level)
            keys = answer + (CYCLE * (KEYS // len(CYCLE) + 1))[:KEYS]
            executed |= executed_names(binary, workdir, keys)
    aliases = function_names(binary)
    names = set()
    for name in executed & aliases.keys():
        names |= aliases[name]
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
