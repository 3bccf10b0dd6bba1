#!/usr/bin/env python3
"""The editor's start-up on a pseudo-terminal whose far side answers the editor's questions
as a named terminal does, or not at all: the bytes of the question screen before any answer,
the two paints of the start-up (before the answers, and once they are in or their time is
over) each beside its byte floor (bench/torvik_paint_floor), and the colours a level is drawn
in once the answers are in. The questions and the glyphs they try are not counted.

The floor search takes seconds for each paint, so the floors found are kept in
start_up_floors.txt, as tests/terminal/kept_floors.txt keeps the renderer's: a line of the
key, the floor's size and a note, the key a digest of the paint's bytes, those before it and
the terminal's abilities. A paint that changes by a byte finds no floor kept, and the test
fails until it runs again with TORVIK_KEEP_FLOORS=1, which searches and keeps the floor.
`--table` prints the figures as a table and writes the file anew with the floors it used.

Usage: start_up.py --list | BINARY FLOOR_PROGRAM SCENARIO | BINARY FLOOR_PROGRAM --table
"""

import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# QUESTIONS as well, for the scripts that take it from this module.
from pty_harness import QUESTIONS, Answers, open_terminal, read_until_quiet, spawn  # noqa: E402,F401
from terminal_e2e import (Failure, check, level_text, outcome,  # noqa: E402
                          scenarios_of, sgr_foreground)

ROWS, COLUMNS = 24, 80
QUIET = 0.5
GIVE_UP = 2.0  # the editor's time for answers, after which it draws with what it has
FLOOR_GOAL = 1.1
KILOBYTE = 1024

# How each terminal answers: the cursor's column after the three glyphs the editor tries
# (UTF-8, REP of one byte, REP of two), its secondary attributes, and its abilities for the
# floor (erases in colour, which glyphs it repeats).
TERMINALS = {
    "xterm": ([2, 4, 4], b"\x1b[>41;379;0c", True, "any"),
    "tmux": ([2, 4, 2], b"\x1b[>84;0;0c", True, "single"),
    "screen": ([2, 2, 2], b"\x1b[>83;40900;0c", False, "none"),
    "linux": ([2, 2, 2], None, True, "none"),
}
# Each TERM with the terminal it names, and silent; what a silent terminal has is what its
# terminfo entry promises, and no REP.
SETTINGS = [("xterm-256color", "xterm"), ("xterm", "xterm"), ("tmux-256color", "tmux"),
            ("screen", "screen"), ("linux", "linux"), ("vt100", "linux")]
# The questions with the glyphs the editor tries, from the cursor's move home on.
PROBES = re.compile(rb"\x1b\[H\xc3\xa9\x1b\[6n.*?\x1b\[c", re.S)
FLOORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "start_up_floors.txt")
FLOORS_HEADER = """\
# The byte floors of the start-up's paints (tests/e2e/start_up.py): the key, a digest of the
# paint, those before it and the terminal's abilities; the floor's size in bytes; which TERM,
# answering as which terminal, and which paint. A test that finds no floor here fails; run it
# again with TORVIK_KEEP_FLOORS=1 to search the floor and add the line:
#   TORVIK_KEEP_FLOORS=1 ctest --test-dir build -R start_up_near_the_floor
# and `tests/e2e/start_up.py build/torvik build/bench/torvik_paint_floor --table` writes the
# file anew with the lines the tests read.
"""


class Run:
    """The editor on a pty of ROWS x COLUMNS under `term`; `kind` names the terminal whose
    answers it gets (None: no answers)."""

    def __init__(self, binary, workdir, term, kind):
        master, slave = open_terminal(ROWS, COLUMNS)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir,
                       "TERM": term, "LANG": "C.UTF-8"}
        self.process = spawn([binary], slave, cwd=workdir, env=environment)
        os.close(slave)
        self.master, self.kind, self.started = master, kind, time.monotonic()
        self.received = b""

    def read_until_quiet(self, quiet=QUIET, until=0.0, text=b""):
        """Reads until `text` came and then nothing for `quiet` seconds, and not before
        `until` seconds after the start."""
        self.received = read_until_quiet(self.master, quiet, text, self.started + until,
                                         self.received)

    def answer(self):
        """Answers every question asked so far, as the terminal of `kind` does, in one write:
        answers that come in pieces may be drawn between, which a busy machine makes likely,
        and the paint after them would not be one to keep a floor for."""
        columns, identity, _, _ = TERMINALS[self.kind]
        os.write(self.master, b"".join(Answers(columns, identity, b"\x1b[?62;22c").to(self.received)))

    def send(self, keys):
        os.write(self.master, keys)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=5)
        os.close(self.master)


def start(binary, workdir, term, kind):
    """The editor at its question: the bytes it wrote before any answer, and the run, with
    the answers in (or the time for them over)."""
    run = Run(binary, workdir, term, kind)
    try:
        run.read_until_quiet(quiet=0.1, text=b"laad bestand? J/N")
        before = run.received
        if kind:
            run.answer()
            run.read_until_quiet()
        else:
            run.read_until_quiet(until=GIVE_UP + 0.2)
    except BaseException:
        run.close()
        raise
    return before, run


def without_questions(data):
    return PROBES.sub(b"", data, count=1)


def floor_options(term, kind):
    """What the terminal shows or promises: it erases in colour where it names itself as one
    that does, or where the terminfo entry says so; REP as its answers showed."""
    erases = subprocess.run(["tput", "-T", term, "bce"], capture_output=True).returncode == 0
    repeat = "none"
    if kind:
        _, identity, erases_known, repeat = TERMINALS[kind]
        erases = erases_known if identity else erases
    return ([] if erases else ["--no-erase"]) + [f"--repeat={repeat}"]


def read_floors(path):
    """The floors kept in `path`: {key: (size, note)}."""
    kept = {}
    with open(path) as lines:
        for line in lines:
            if line.strip() and not line.startswith("#"):
                key, size, note = line.rstrip("\n").split(" ", 2)
                kept[key] = (int(size), note)
    return kept


def paint_keys(paints, options):
    """The key of each paint's floor: a digest of it, the paints before it and `options`."""
    return [hashlib.sha256(" ".join(options).encode() + b"".join(
        b"\n%d\n" % len(paint) + paint for paint in paints[:count])).hexdigest()[:16]
        for count in range(1, len(paints) + 1)]


class Floors:
    """The floors kept before, and the search for the others."""

    def __init__(self, floor_program):
        self.program, self.used = floor_program, {}
        self.known = read_floors(FLOORS)

    def of(self, paints, options, note):
        """The floor of each of `paints`, from what the one before left on the terminal."""
        keys = paint_keys(paints, options)
        notes = [f"{note} {which}" for which in ("before-answers", "after-answers")]
        if any(key not in self.known for key in keys):
            keeping = os.environ.get("TORVIK_KEEP_FLOORS") is not None
            if not os.path.exists(self.program):
                raise Failure(f"no floor kept for {note}, and no floor program {self.program} "
                              "to search it: build with the benchmarks (libbenchmark-dev) and "
                              "run the test again with TORVIK_KEEP_FLOORS=1")
            found = search_floors(self.program, paints, options)
            new = {key: (floor, text) for key, floor, text in zip(keys, found, notes)
                   if key not in self.known}
            if not keeping:
                raise Failure(f"no floor kept for {note} ({new}): run the test again with "
                              f"TORVIK_KEEP_FLOORS=1 to keep it in {FLOORS}")
            with open(FLOORS, "a") as out:
                out.writelines(f"{key} {floor} {text}\n" for key, (floor, text) in new.items())
            self.known.update(new)
        self.used.update({key: self.known[key] for key in keys})
        return [self.known[key][0] for key in keys]

    def save(self):
        with open(FLOORS, "w") as out:
            out.write(FLOORS_HEADER)
            out.writelines(f"{key} {floor} {note}\n"
                           for key, (floor, note) in sorted(self.used.items()))


def search_floors(floor_program, paints, options):
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for index, paint in enumerate(paints):
            files.append(os.path.join(folder, str(index)))
            with open(files[-1], "wb") as out:
                out.write(paint)
        result = subprocess.run([floor_program, *options, str(ROWS), str(COLUMNS), *files],
                                capture_output=True, text=True, timeout=600)
    check(result.returncode == 0, f"the floor program failed: {result.stderr.strip()}")
    return [paint["floor"] for paint in json.loads(result.stdout)]


def measure(binary, floors, settings):
    """For each setting, answering and silent: (term, kind, [(bytes, floor) of each paint]);
    the paint once the answers are in only where the editor drew again."""
    figures = []
    with tempfile.TemporaryDirectory() as workdir:
        for term, kind in settings:
            for answering in (kind, None):
                before, run = start(binary, workdir, term, answering)
                run.close()
                paints = [without_questions(before), run.received[len(before):]]
                if not paints[1]:
                    del paints[1]
                found = floors.of(paints, floor_options(term, answering),
                                  f"{term} {answering or 'silent'}")
                figures.append((term, answering or "silent",
                                [(len(paint), floor) for paint, floor in zip(paints, found)]))
    return figures


def near_the_floor(term):
    """The question costs no kilobyte before any answer, and the start-up paint at most
    FLOOR_GOAL times its floor, with the terminal answering and silent."""
    def scenario(binary, floor_program):
        failures = []
        settings = [setting for setting in SETTINGS if setting[0] == term]
        for _, kind, paints in measure(binary, Floors(floor_program), settings):
            if paints[0][0] >= KILOBYTE:
                failures.append(f"answering as {kind}: {paints[0][0]} bytes before any answer")
            for which, (count, floor) in zip(("before the answers", "after them"), paints):
                if count > FLOOR_GOAL * floor:
                    failures.append(f"answering as {kind}: {count} bytes {which}, floor {floor}")
        check(not failures, f"TERM={term}: " + "; ".join(failures))
    return scenario


def level_stream(binary, term, kind):
    """Everything the editor sends after the answers, up to a level with one wall, loaded."""
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "level.map"), "wb") as out:
            out.write(level_text(walls=[(5, 5)]))
        before, run = start(binary, workdir, term, kind)
        try:
            answered = len(run.received)
            run.send(b"j")
            run.read_until_quiet()
            check(b"\xe2\x96\x92" in run.received[answered:], f"TERM={term}: no wall drawn")
            return run.received[len(before):]
        finally:
            run.close()


def sgr_parameters(stream):
    return [match.decode() for match in re.findall(rb"\x1b\[([0-9;:]*)m", stream)]


def scenario_xterm_brown_under_term_xterm(binary, _):
    parameters = sgr_parameters(level_stream(binary, "xterm", "xterm"))
    check(any(p.endswith("38;5;130") for p in parameters), "no brown as the cube's 130")
    forms = {sgr_foreground(p, (None, None))[1] for p in parameters}
    check(forms <= {None, "256"}, f"colours sent as {forms}")


def scenario_screen_colours_by_its_entry(binary, _):
    # screen sets TERM to an entry of its own with 256 colours only where its terminal has
    # them, and passes the cube on there; under a TERM of another terminal it gets its 16.
    for term, cube in (("screen-256color", True), ("screen.xterm-256color", True),
                       ("xterm-256color", False), ("screen", False)):
        parameters = sgr_parameters(level_stream(binary, term, "screen"))
        values = {value for p in parameters for value in p.split(";")}
        extended = sorted({p for p in parameters if re.search(r"(^|;)[34]8;", p)})
        if cube:
            check(any(p.endswith("38;5;130") for p in parameters),
                  f"TERM={term}: no brown as the cube's 130")
            check("33" not in values, f"TERM={term}: brown as SGR 33")
        else:
            check(not extended, f"TERM={term}: extended colours sent: {extended}")
            check("33" in values, f"TERM={term}: no brown as SGR 33")


def sets_a_background(parameters):
    values = [int(value or 0) for value in parameters.split(";")]
    return any(40 <= value <= 48 or 100 <= value <= 107 for value in values)


def scenario_silent_terminal_keeps_its_background(binary, _):
    # Where no erase is known to fill with colour, the question goes on the terminal's own
    # background until the answers tell; a terminal that gives none in the editor's time, or
    # gives them only later, keeps that background: one picture, not a second on black.
    for term, late in (("vt100", "linux"), ("screen", "screen")):
        with tempfile.TemporaryDirectory() as workdir:
            before, run = start(binary, workdir, term, None)
            try:
                again = run.received[len(before):]
                check(not again, f"TERM={term}: drawn again after {GIVE_UP} s ({len(again)} bytes)")
                run.kind = late
                run.answer()
                run.read_until_quiet()
                painted = [p for p in sgr_parameters(run.received) if sets_a_background(p)]
                check(not painted, f"TERM={term}: a background set: {sorted(set(painted))}")
                run.send(b"n")
                run.read_until_quiet()
                painted = [p for p in sgr_parameters(run.received) if sets_a_background(p)]
                check(not painted, f"TERM={term}: the level on a background: {painted[:3]}")
            finally:
                run.close()


SCENARIOS = scenarios_of(globals())
SCENARIOS.update({f"near_the_floor_{term}": near_the_floor(term) for term, _ in SETTINGS})


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(SCENARIOS), end="")
        return 0
    if len(sys.argv) != 4 or (sys.argv[3] not in SCENARIOS and sys.argv[3] != "--table"):
        print(f"usage: {sys.argv[0]} BINARY FLOOR_PROGRAM {{{','.join(SCENARIOS)},--table}}",
              file=sys.stderr)
        return 2
    binary, floor_program, name = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3]
    if name == "--table":
        print("| TERM | answering as | paint before any answer (floor, ratio) "
              "| paint after (floor, ratio) | whole start-up |\n|---|---|---|---|---|")
        floors = Floors(floor_program)
        for term, kind, paints in measure(binary, floors, SETTINGS):
            cells = [f"{count} ({floor}, {count / floor:.3f})" for count, floor in paints]
            print(f"| {term} | {kind} | {' | '.join(cells + ['-'] * (2 - len(cells)))} "
                  f"| {sum(count for count, _ in paints)} |")
        floors.save()
        return 0
    return outcome(name, lambda: SCENARIOS[name](binary, floor_program))


if __name__ == "__main__":
    sys.exit(main())
