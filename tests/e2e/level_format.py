#!/usr/bin/env python3
"""The level file's format, as the scripts' tests know it: read from the kinds of object that
the programs are built from (src/levelfile/level_tables.hpp), so that a new kind changes the
tests' levels with it.

Usage: level_format.py --value-count | --fresh-level   (for the shell scripts)
"""

import os
import re
import sys

TABLES_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                             "levelfile", "level_tables.hpp")
KIND = re.compile(r'inline constexpr ObjectKind k\w+\{(\d+), "(\w+)", "\w+", (\d+), (\d+),')


def _kinds():
    """(name, slots, erased at start) of each kind, in file order."""
    with open(TABLES_SOURCE) as source:
        rows = sorted((int(order), name, int(slots), int(erased))
                      for order, name, slots, erased in KIND.findall(source.read()))
    if not rows:
        raise RuntimeError(f"no kind of object found in {TABLES_SOURCE}")
    return [(name, slots, erased) for _, name, slots, erased in rows]


KINDS = _kinds()
TABLES = [name for name, _, _ in KINDS]
SLOTS = {name: slots for name, slots, _ in KINDS}
VALUE_COUNT = 2 * sum(SLOTS.values())
# Where each table's first value stands among the level's values.
FIRST_VALUE = {}
for _name, _slots, _ in KINDS:
    FIRST_VALUE[_name] = sum(2 * SLOTS[earlier] for earlier in TABLES[:TABLES.index(_name)])


def fresh_values():
    """The values of the level that a save writes straight after N: erased slots (-1, -1)
    below each kind's count erased at start, 0, 0 above it."""
    values = []
    for _, slots, erased in KINDS:
        values += [-1, -1] * erased + [0, 0] * (slots - erased)
    return values


def level_values(**objects):
    """The fresh level with the objects of each table given as (column, row), by table name,
    in its first slots."""
    values = fresh_values()
    for table, placed in objects.items():
        for slot, (column, row) in enumerate(placed):
            first = FIRST_VALUE[table] + 2 * slot
            values[first:first + 2] = [column, row]
    return values


def saved(values):
    """The level file of whole `values`, as a save writes it."""
    return "".join(f"{'-' if value < 0 else ' '}{abs(value)} \r\n" for value in values).encode()


FRESH_LEVEL = saved(fresh_values())


if __name__ == "__main__":
    if sys.argv[1:] == ["--value-count"]:
        print(VALUE_COUNT)
    elif sys.argv[1:] == ["--fresh-level"]:
        sys.stdout.buffer.write(FRESH_LEVEL)
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
