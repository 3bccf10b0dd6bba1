#!/usr/bin/env python3
"""Ctrl+Z and Ctrl+Y in the editor in tmux: each run saves, and the bytes it saves must be
those of the same keys without the steps undone, as a model of the level's slots gives them.

Usage: undo_e2e.py BINARY SCENARIO
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_format import FIRST_VALUE, SLOTS  # noqa: E402
from terminal_e2e import (JOURNAL, LEFT, STATUS_LINE, Run, check, cursor_at, drag,  # noqa: E402
                          journal_level, level_text, run_command_line, scenarios_of,
                          start_editing, wait_for)

# Each table's first value in the file and its slots.
WALLS, DOTS, FACES = ((FIRST_VALUE[table], SLOTS[table]) for table in ("walls", "dots", "faces"))
PLACES = {"Space": WALLS, "s": DOTS, "e": FACES}
MOVES = {"Up": (-1, 0), "Down": (1, 0), "Left": (0, -1), "Right": (0, 1)}


def model_level(keys, walls=(), dots=()):
    """The level file that `keys` give, typed on the level of level_text(walls, dots): a
    place takes the first free slot of its table, "d" frees the first wall and the first dot
    on the cursor's cell."""
    values = [int(line) for line in level_text(walls, dots).split(b"\r\n")[:-1]]
    row, column = 12, 20

    def first(table, test):
        start, slots = table
        return next((start + 2 * slot for slot in range(slots)
                     if test(values[start + 2 * slot], values[start + 2 * slot + 1])), None)

    for key in keys:
        if key in MOVES:
            row = min(22, max(3, row + MOVES[key][0]))
            column = min(39, max(2, column + MOVES[key][1]))
        elif key in PLACES:
            at = first(PLACES[key], lambda c, r: c < 1 or r < 1)
            if at is not None:
                values[at:at + 2] = [column, row]
        elif key == "d":
            for table in (WALLS, DOTS):
                at = first(table, lambda c, r: (c, r) == (column, row))
                if at is not None:
                    values[at:at + 2] = [-1, -1]
    return "".join(f"{'-' if value < 0 else ' '}{abs(value)} \r\n" for value in values).encode()


def saved(binary, name, keys, cursor, level=None):
    """The level.map that a run saves after `keys` (tmux key names, or functions given the
    terminal) and Esc, on an empty level or on the file `level`, loaded with J. The cursor must
    stand at `cursor`, (row, column), before the Esc."""
    with Run(binary, name) as run:
        if level is None:
            start_editing(run)
        else:
            with open(os.path.join(run.workdir, "level.map"), "wb") as out:
                out.write(level)
            run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"), "the question")
            run.terminal.keys("J")
            run.terminal.wait_until(lambda c: c.text(1).rstrip() == STATUS_LINE, "the editor")
        for key in keys:
            if callable(key):
                key(run.terminal)
            else:
                run.terminal.keys(key)
        run.terminal.wait_until(cursor_at(*cursor), f"the cursor at row {cursor[0]}, column "
                                f"{cursor[1]}")
        run.terminal.keys("Escape")
        status, _ = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        return run.file("level.map", "rb")


def scenario_three_edits(binary):
    keys = ["Up", "Space", "Right", "s", "Right", "e", "C-z", "C-z", "C-z"]
    check(saved(binary, "undo3", keys, (11, 20)) == model_level([]),
          "three edits undone do not save the empty level")


def scenario_twice_then_redo_once(binary):
    keys = ["Up", "Space", "Right", "s", "C-z", "C-z", "C-y"]
    check(saved(binary, "redo1", keys, (11, 20)) == model_level(["Up", "Space"]),
          "undo twice and redo once does not keep the first edit alone")


def scenario_erase_gives_its_slot_back(binary):
    # Walls in slots 0, 1, 2; the first two erased, slot 0 first. The undo of the second erase
    # must refill slot 1, not slot 0, the first free one.
    walls = [(10, 5), (11, 5), (12, 5)]
    before = level_text(walls=walls)
    to_first = ["Up"] * 7 + ["Left"] * 10
    keys = to_first + ["d", "Right", "d", "C-z"]
    check(saved(binary, "erase1", keys, (5, 11), before) == model_level(to_first + ["d"], walls),
          "an erase undone does not give the wall its slot back")
    check(saved(binary, "erase2", keys + ["C-z"], (5, 10), before) == before,
          "two erases undone do not save the file as it was before them")


def scenario_skips_d_on_an_empty_cell(binary):
    keys = ["Up", "Space", "Right", "d", "C-z"]
    check(saved(binary, "emptyd", keys, (11, 20)) == model_level([]),
          "d on an empty cell took a step of the undo")


def scenario_new_edit_ends_redo(binary):
    keys = ["Up", "Space", "Right", "s", "C-z", "Right", "e", "C-y"]
    check(saved(binary, "noredo", keys, (11, 22)) ==
          model_level(["Up", "Space", "Right", "Right", "e"]),
          "Ctrl+Y after a new edit brought back a step undone before it")


def scenario_stops_at_the_loaded_level(binary):
    loaded = level_text(walls=[(5, 5)], dots=[(6, 6)])
    keys = ["Up", "Space", "Up", "s", "Right", "d"] + ["C-z"] * 4
    check(saved(binary, "loaded", keys, (11, 20), loaded) == loaded,
          "the edits undone, and more, do not save the level as loaded")


def scenario_takes_back_a_whole_drag(binary):
    to_row_5 = ["Up"] * 7 + ["Left"] * 10 + ["Space"]
    # Column 13 is never reported: the cells between count as entered.
    keys = to_row_5 + [lambda terminal: drag(terminal, LEFT, [(5, 10), (5, 11), (5, 12), (5, 14)]),
                       lambda terminal: terminal.wait_until(cursor_at(5, 14), "the drag's end"),
                       "C-z"]
    check(saved(binary, "drag", keys, (5, 11)) == model_level(to_row_5),
          "one Ctrl+Z did not take back the walls of the drag, and only them")


def scenario_journal_records_the_level_undone(binary):
    # The journal holds the level on screen at each wait for a key, after undo and redo too.
    def journal_holds(keys):
        def wait(terminal):
            path = os.path.join(terminal.workdir, JOURNAL)
            wait_for(lambda: journal_level(path) == model_level(keys), f"the journal of {keys}")
        return wait

    keys = ["Up", "Space", "Right", "s", journal_holds(["Up", "Space", "Right", "s"]),
            "C-z", journal_holds(["Up", "Space"]), "C-y",
            journal_holds(["Up", "Space", "Right", "s"]), "C-z", "C-z", journal_holds([])]
    check(saved(binary, "journal", keys, (11, 20)) == model_level([]),
          "the edits undone are saved")


if __name__ == "__main__":
    sys.exit(run_command_line(scenarios_of(globals()), needs=["tmux"]))
