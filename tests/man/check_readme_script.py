#!/usr/bin/env python3
"""Runs the script of the README's section "Running from a script" as a user pastes it, with
the built editor first on PATH, and checks that it saved what the README says: a room with a
door on its left, a dot and a face inside. Given groff and the manual page, it also checks
that the page, as man shows it, holds the same script.

Usage: check_readme_script.py TORVIK README [GROFF PAGE]"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from level_format import FIRST_VALUE, SLOTS  # noqa: E402

# The room's corners (column, row), its door, and the dot and the face inside.
LEFT, TOP, RIGHT, BOTTOM = 17, 10, 23, 14
DOOR = (17, 12)
DOT, FACE = (19, 11), (21, 11)


def readme_script(readme):
    with open(readme, encoding="utf-8") as text:
        content = text.read()
    section = re.search(r"^## Running from a script\n(.*?)(?=^## )", content, re.M | re.S)
    if not section:
        raise SystemExit(f"{readme} has no section 'Running from a script'")
    script = re.search(r"^```sh\n(.*?)^```", section[1], re.M | re.S)
    if not script:
        raise SystemExit(f"{readme}: the section holds no ```sh block")
    return script[1]


def objects(values, first, slots):
    """The positions of a table's slots that hold an object."""
    pairs = zip(values[first:first + 2 * slots:2], values[first + 1:first + 2 * slots:2])
    return sorted((column, row) for column, row in pairs if column >= 1 and row >= 1)


def page_holds(groff, page, script):
    shown = subprocess.run([groff, "-man", "-Tascii", "-P-cbou", page], check=True,
                           capture_output=True, text=True).stdout
    lines = {line.strip() for line in shown.splitlines()}
    missing = [line for line in script.splitlines() if line.strip() not in lines]
    for line in missing:
        print(f"{page} does not show the README's line {line.strip()!r}", file=sys.stderr)
    return not missing


def main(torvik, readme, groff=None, page=None):
    script = readme_script(readme)
    if groff and not page_holds(groff, page, script):
        return 1
    with tempfile.TemporaryDirectory(prefix="torvik-readme-") as folder:
        path = os.path.dirname(os.path.realpath(torvik)) + os.pathsep + os.environ["PATH"]
        result = subprocess.run(["sh", "-e", "-c", script], cwd=folder, capture_output=True,
                                env=dict(os.environ, PATH=path), timeout=60)
        if result.returncode != 0:
            print(f"the README's script ended with {result.returncode}: "
                  f"{result.stderr.decode(errors='replace')}", file=sys.stderr)
            return 1
        with open(os.path.join(folder, "level.map"), encoding="ascii") as level:
            values = [float(value) for value in level.read().split()]
    ring = {(column, row) for column in range(LEFT, RIGHT + 1) for row in range(TOP, BOTTOM + 1)
            if column in (LEFT, RIGHT) or row in (TOP, BOTTOM)}
    wanted = {"walls": sorted(ring - {DOOR}), "dots": [DOT], "faces": [FACE]}
    found = {table: objects(values, FIRST_VALUE[table], SLOTS[table]) for table in wanted}
    wrong = [f"{table}: saved {found[table]}, the README says {wanted[table]}"
             for table in wanted if found[table] != wanted[table]]
    for problem in wrong:
        print(problem, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
