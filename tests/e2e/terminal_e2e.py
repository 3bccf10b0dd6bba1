#!/usr/bin/env python3
"""Runs the editor in a real terminal emulator (tmux, detached, on a private server) and
checks what the user sees: the picture with its glyphs and colours, the keys, and the
terminal given back on every way out.

Usage: terminal_e2e.py BINARY SCENARIO
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SHADE = "\u2592"
FACE = "\u263b"
BROWN, LIGHT_GREEN, LIGHT_RED, YELLOW, LIGHT_GREY = 33, 92, 91, 93, 37
STATUS_LINE = "Score: 0      Level: 0       Lives: 0"
DEADLINE = 10.0


class Failure(Exception):
    pass


class Skip(Exception):
    """The scenario cannot run here, for a reason outside the editor."""

SKIPPED = 77


def check(condition, message):
    if not condition:
        raise Failure(message)


class Cells:
    """A captured screen: the character and the foreground SGR number of every cell. The
    line-drawing checkerboard, which tmux marks with SO and SI, reads as the shade."""

    CONTROL = re.compile(r"\x1b\[([0-9;]*)m|\x0e|\x0f")

    def __init__(self, text):
        self.rows = []
        foreground, line_drawing = 39, False  # attributes carry over into the next lines
        for line in text.removesuffix("\n").split("\n"):
            row, position = [], 0
            for match in [*self.CONTROL.finditer(line), None]:
                end = match.start() if match else len(line)
                for c in line[position:end]:
                    row.append((SHADE if line_drawing and c == "a" else c, foreground))
                if match is None:
                    break
                if match.group(0) in ("\x0e", "\x0f"):
                    line_drawing = match.group(0) == "\x0e"
                else:
                    foreground = self._apply(match.group(1), foreground)
                position = match.end()
            self.rows.append(row)

    @staticmethod
    def _apply(parameters, foreground):
        for parameter in (parameters or "0").split(";"):
            value = int(parameter or 0)
            if value in (0, 39):
                foreground = 39
            elif 30 <= value <= 37 or 90 <= value <= 97:
                foreground = value
        return foreground

    def at(self, row, column):
        """The (character, foreground) of a cell, counted from 1 like the console."""
        line = self.rows[row - 1] if row <= len(self.rows) else []
        return line[column - 1] if column <= len(line) else (" ", 39)

    def text(self, row, width=40):
        """The first `width` characters of a row, where the console's picture stands."""
        line = self.rows[row - 1] if row <= len(self.rows) else []
        return "".join(c for c, _ in line[:width]).ljust(width)


class Terminal:
    """One tmux server of its own, with one pane of a fixed size running `command`."""

    started = 0

    def __init__(self, name, command, width, height, workdir):
        # A fresh socket each time: a server that was just killed may still hold the old one.
        Terminal.started += 1
        self.socket = f"torvik-{name}-{os.getpid()}-{Terminal.started}"
        self.workdir = workdir
        config = os.path.join(workdir, "tmux.conf")
        with open(config, "w") as out:
            out.write("set -g default-terminal tmux-256color\n"
                      "set -sg escape-time 0\n"
                      "set -g status off\n"
                      "set -g remain-on-exit on\n")
        environment = dict(os.environ, LANG="C.UTF-8")
        for variable in ("LC_ALL", "LC_CTYPE", "COLORTERM", "TMUX"):
            environment.pop(variable, None)
        self._tmux("-f", config, "new-session", "-d", "-x", str(width), "-y", str(height),
                   "-c", workdir, command, env=environment)

    def _tmux(self, *arguments, env=None):
        result = subprocess.run(["tmux", "-L", self.socket, *arguments], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=DEADLINE)
        check(result.returncode == 0, f"tmux {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def keys(self, *keys):
        self._tmux("send-keys", *keys)

    def screen(self):
        return Cells(self._tmux("capture-pane", "-p", "-N", "-e"))

    def show(self, format_text):
        return self._tmux("display-message", "-p", format_text).strip()

    def resize(self, width, height):
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def wait_until(self, condition, what):
        """Polls the screen until `condition(cells)` holds; fails after the deadline."""
        deadline = time.monotonic() + DEADLINE
        while True:
            cells = self.screen()
            if condition(cells):
                return cells
            if time.monotonic() > deadline:
                shown = "\n".join(cells.text(row) for row in range(1, len(cells.rows) + 1))
                raise Failure(f"timed out waiting for {what}; the screen shows:\n{shown}")
            time.sleep(0.01)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=DEADLINE)


class Run:
    """The editor behind a shell that notes the terminal's modes before and after it and
    then keeps the pane alive, so that what the editor left behind can be inspected. Its
    $HOME and $TMPDIR are folders of the run's own, where a rescued level may go."""

    def __init__(self, binary, name, width=80, height=30, before="", output_to=None,
                 arguments=()):
        self.workdir = tempfile.mkdtemp(prefix=f"torvik-{name}-")
        self.home = os.path.join(self.workdir, "home")
        os.mkdir(self.home)
        os.mkdir(os.path.join(self.workdir, "tmp"))
        before = f"HOME='{self.home}'; TMPDIR='{self.workdir}/tmp'; export HOME TMPDIR\n{before}"
        script = os.path.join(self.workdir, "run.sh")
        quoted = "".join(f" '{argument}'" for argument in arguments)
        editor = f"""sh -c 'echo $$ > editor.pid; exec "$0" "$@"' '{binary}'{quoted} 2> stderr.txt"""
        if output_to:  # standard output into a pipe; the editor's status goes through a file
            editor = f"{{ {editor}; echo $? > editor.status; }} | {output_to}\nsh -c 'exit $(cat editor.status)'"
        with open(script, "w") as out:
            out.write(f"""{before}
printf 'shell-before\\n'
stty -g > stty.before
{editor}
echo "exit=$?"
stty -g > stty.after
exec cat > /dev/null
""")
        try:
            self.terminal = Terminal(name, f"sh {script}", width, height, self.workdir)
        except Failure:
            shutil.rmtree(self.workdir, ignore_errors=True)
            raise

    def file(self, name, mode="r"):
        with open(os.path.join(self.workdir, name), mode) as source:
            return source.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.workdir, name))

    def editor_pid(self):
        deadline = time.monotonic() + DEADLINE
        while not self.exists("editor.pid") or not self.file("editor.pid").strip():
            check(time.monotonic() < deadline, "the editor never started")
            time.sleep(0.01)
        return int(self.file("editor.pid"))

    def screen_shows_exit(self):
        return self.terminal.show("#{alternate_on}") == "0"

    def wait_for_exit(self):
        """Waits for the shell's line after the editor; returns the editor's exit status."""
        found = {}

        def ended(cells):
            for row in range(1, len(cells.rows) + 1):
                match = re.fullmatch(r"exit=(\d+)\s*", cells.text(row))
                if match:
                    found["status"] = int(match.group(1))
                    return True
            return False

        cells = self.terminal.wait_until(ended, "the editor to end")
        deadline = time.monotonic() + DEADLINE
        while not self.exists("stty.after") or not self.file("stty.after"):
            check(time.monotonic() < deadline, "the shell never noted the modes afterwards")
            time.sleep(0.01)
        return found["status"], cells

    def expect_terminal_given_back(self, cells):
        check(self.file("stty.before") == self.file("stty.after"),
              "the terminal modes differ from the ones found")
        check(self.terminal.show("#{alternate_on}") == "0", "still on the alternate screen")
        check(self.terminal.show("#{cursor_flag}") == "1", "the cursor is still hidden")
        check(cells.text(1).rstrip() == "shell-before", "the shell's screen is not back")
        check(cells.text(2).startswith("exit=") and cells.at(2, 1)[1] == 39,
              "the shell's next line is not right below, in the default colour")

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.terminal.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


def cursor_cells(cells):
    return [(row, column) for row in range(1, 26) for column in range(1, 41)
            if cells.at(row, column) == ("*", YELLOW)]


def cursor_at(row, column):
    return lambda cells: cursor_cells(cells) == [(row, column)]


def start_editing(run):
    run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand? J/N"), "the question")
    run.terminal.keys("n")
    return run.terminal.wait_until(lambda c: c.text(1).rstrip() == STATUS_LINE, "the editor")


def scenario_question(binary):
    with Run(binary, "question") as run:
        cells = run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand? J/N"),
                                        "the question")
        check(cells.text(1).rstrip() == "laad bestand? J/N", f"row 1 is {cells.text(1)!r}")
        check(cells.at(1, 1)[1] == LIGHT_GREY, "the question is not light grey")
        check(all(cells.text(row).strip() == "" for row in range(2, 26)), "rows 2..25 not blank")
        check(run.terminal.show("#{alternate_on}") == "1", "not on the alternate screen")
        check(run.terminal.show("#{cursor_flag}") == "0", "the terminal's cursor is shown")
        run.terminal.keys("x", "Escape", "Enter")  # ignored by the question
        run.terminal.keys("N")
        cells = run.terminal.wait_until(lambda c: c.text(1).rstrip() == STATUS_LINE,
                                        "the editor after N")
        check(cells.text(2) == SHADE * 40, "no frame after N")


def scenario_empty_editor(binary):
    # Exactly the console's size: the bottom-right cell must not scroll anything.
    with Run(binary, "empty", width=40, height=25) as run:
        cells = start_editing(run)
        check(cells.text(1).rstrip() == STATUS_LINE, f"status line {cells.text(1)!r}")
        check(all(cells.at(1, column)[1] == LIGHT_GREY for column in (1, 15, 30)),
              "status line not light grey")
        for row in (2, 23):
            check(cells.text(row) == SHADE * 40, f"row {row} is {cells.text(row)!r}")
        for row in range(3, 23):
            inside = " " * 18 + "S" + " " * 19 if row == 12 else " " * 38
            check(cells.text(row) == SHADE + inside + SHADE, f"row {row} is {cells.text(row)!r}")
        frame = [(row, column) for row in (2, 23) for column in range(1, 41)]
        frame += [(row, column) for row in range(3, 23) for column in (1, 40)]
        check(all(cells.at(row, column) == (SHADE, BROWN) for row, column in frame),
              "the frame is not the brown shade")
        check(cells.at(12, 20) == ("S", YELLOW), f"row 12, column 20 is {cells.at(12, 20)}")
        check(cells.text(24).strip() == "" and cells.text(25).strip() == "",
              "rows 24 and 25 are not blank")


def scenario_ascii_locale(binary):
    with Run(binary, "ascii", before="LANG=C; export LANG") as run:
        start_editing(run)
        run.terminal.keys("Right", "e", "Right")
        cells = run.terminal.wait_until(cursor_at(12, 22), "the cursor at row 12, column 22")
        check(cells.text(2) == SHADE * 40, f"row 2 is {cells.text(2)!r}")
        check(cells.at(3, 1) == (SHADE, BROWN), "the frame is not the brown checkerboard")
        check(cells.at(12, 21) == ("@", LIGHT_RED), f"the face shows as {cells.at(12, 21)}")
        check(cells.at(1, 1) == ("S", LIGHT_GREY), "the status line is drawn from the line set")


def scenario_arrows(binary):
    with Run(binary, "arrows") as run:
        start_editing(run)
        terminal = run.terminal
        terminal.keys("Right")
        terminal.wait_until(cursor_at(12, 21), "the cursor at row 12, column 21")
        check(terminal.screen().at(12, 20) == ("S", YELLOW), "the start marker went away")
        # Each run of presses goes past a bound; the key after it shows where the cursor
        # stopped.
        moves = [(["Up"] * 12 + ["Right"], (3, 22)),
                 (["Right"] * 25 + ["Down"], (4, 39)),
                 (["Down"] * 25 + ["Left"], (22, 38)),
                 (["Left"] * 45 + ["Up"], (21, 2))]
        for keys, (row, column) in moves:
            terminal.keys(*keys)
            terminal.wait_until(cursor_at(row, column), f"the cursor at row {row}, column {column}")
        cells = terminal.screen()
        check(cells.text(2) == SHADE * 40 and cells.text(23) == SHADE * 40, "frame damaged")
        check(cells.at(12, 20) == ("S", YELLOW), "the start marker went away")


def scenario_objects(binary):
    with Run(binary, "objects") as run:
        start_editing(run)
        terminal = run.terminal
        terminal.keys("Right", "Space", "Right", "s", "Right", "e", "Right")
        cells = terminal.wait_until(cursor_at(12, 24), "the cursor at row 12, column 24")
        check(cells.at(12, 21) == (SHADE, BROWN), f"the wall shows as {cells.at(12, 21)}")
        check(cells.at(12, 22) == (".", LIGHT_GREEN), f"the dot shows as {cells.at(12, 22)}")
        check(cells.at(12, 23) == (FACE, LIGHT_RED), f"the face shows as {cells.at(12, 23)}")

        # "d" on the dot and on the wall erases them.
        terminal.keys("Left", "Left", "d", "Left", "d", "Down")
        cells = terminal.wait_until(cursor_at(13, 21), "the cursor at row 13, column 21")
        check(cells.text(12)[20:23] == "  " + FACE, f"row 12 is {cells.text(12)!r}")
        check(cells.text(1).rstrip() == STATUS_LINE and cells.text(2) == SHADE * 40,
              "the picture did not come back after the erase")


def scenario_esc_saves(binary):
    with Run(binary, "save") as run:
        start_editing(run)
        run.terminal.keys("Right", "Space", "Up", "s", "Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        lines = run.file("level.map", "rb").split(b"\r\n")
        check(len(lines) == 1057 and lines[-1] == b"", "level.map does not hold 1,056 lines")
        check(lines[0:2] == [b" 21 ", b" 12 "], f"wall slot 0 is {lines[0:2]}")
        check(lines[602:604] == [b" 21 ", b" 11 "], f"dot slot 0 is {lines[602:604]}")


def answer_key_wait(run):
    # Keys typed during the short pause before the wait are thrown away, so keep pressing
    # until one is taken.
    deadline = time.monotonic() + DEADLINE
    while not run.screen_shows_exit():
        check(time.monotonic() < deadline, "no key ended the key wait")
        run.terminal.keys("q")
        time.sleep(0.05)


def scenario_missing_level_map(binary):
    with Run(binary, "report") as run:
        run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"), "the question")
        run.terminal.keys("J")
        report = "File not found in module TORVIK   at address "
        cells = run.terminal.wait_until(
            lambda c: c.text(5).startswith("Hit any key to return to system"), "the key wait")
        check((cells.text(2) + cells.text(3)).startswith(report), "no report on rows 2 and 3")
        check(cells.text(1).startswith("laad bestand? J/N"), "the question went away")
        check(cells.text(4).strip() == "", "row 4 is not empty")
        check(run.terminal.show("#{alternate_on}") == "1", "the editor did not wait for a key")
        answer_key_wait(run)
        status, cells = run.wait_for_exit()
        check(status == 1, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        check(run.file("stderr.txt") == "torvik: cannot load level.map: No such file or "
              f"directory ({report}0004:0001)\n",
              f"standard error holds {run.file('stderr.txt')!r}")
        check(not run.exists("level.map"), "a level.map was made")


def scenario_disk_full(binary):
    # A file-size limit below the new level's size: the save fails as a full disk, and the
    # level that was there stays whole.
    with Run(binary, "full", before="printf 'old level\\r\\n' > level.map; ulimit -f 2") as run:
        start_editing(run)
        run.terminal.keys("Right", "Space", "Escape")
        report = "Disk full in module TORVIK   at address "
        cells = run.terminal.wait_until(
            lambda c: any(c.text(row).startswith("Hit any key") for row in range(1, 26)),
            "the key wait")
        check(any((cells.text(row) + cells.text(row + 1)).startswith(report)
                  for row in range(1, 25)), "no report of a full disk")
        answer_key_wait(run)
        status, cells = run.wait_for_exit()
        check(status == 1, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        check(run.file("level.map", "rb") == b"old level\r\n", "the old level.map changed")
        check(sorted(os.listdir(run.workdir)) == sorted(
            ["level.map", "run.sh", "tmux.conf", "editor.pid", "stderr.txt", "stty.before",
             "stty.after", "home", "tmp"]), f"files left: {sorted(os.listdir(run.workdir))}")
        # The limit holds everywhere, so the rescue finds no place either.
        errors = run.file("stderr.txt").splitlines()
        check(errors[0] == f"torvik: cannot save level.map: File too large ({report}0004:0013)"
              and errors[-1] == "torvik: the unsaved level could be kept nowhere and is lost"
              and len(errors) == 5, f"standard error holds {errors}")
        check(os.listdir(run.home) == [], "a level was left in $HOME")


def scenario_output_reader_gone(binary):
    # Standard output into a pipe whose reader has gone: the terminal is given back before
    # the last write finds that out and ends the editor.
    with Run(binary, "pipe", output_to="true") as run:
        # The picture's text goes to standard output, so the terminal shows the blank screen.
        run.terminal.wait_until(lambda c: run.terminal.show("#{alternate_on}") == "1",
                                "the editor's screen")
        run.terminal.keys("n", "Escape")
        status, cells = run.wait_for_exit()
        check(status == 141, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        check(run.exists("level.map"), "the level was not saved before the end")
        check(run.file("stderr.txt") == "", f"standard error holds {run.file('stderr.txt')!r}")


def scenario_ctrl_keys(binary):
    with Run(binary, "ctrl") as run:
        start_editing(run)
        run.terminal.keys("C-c", "C-z", "C-\\", "C-s", "Right")
        run.terminal.wait_until(cursor_at(12, 21), "the cursor moved after the Ctrl keys")
        check(run.terminal.show("#{pane_dead}") == "0", "the pane died")


def scenario_too_small(binary):
    for width, height, term, why in (
            (39, 25, "", "the terminal is 39x25, smaller than 40x25"),
            (40, 24, "", "the terminal is 40x24, smaller than 40x25"),
            (80, 30, "dumb", "the terminal TERM=dumb cannot place the cursor"),
            (80, 30, None, "TERM is not set, so the kind of terminal is unknown")):
        before = "unset TERM" if term is None else f"TERM={term}; export TERM" if term else ""
        case = f"{width}x{height} TERM={term}"
        with Run(binary, "small", width, height, before=before) as run:
            status, cells = run.wait_for_exit()
            check(status == 1, f"{case}: exit status {status}")
            check(run.file("stderr.txt") == f"torvik: cannot start: {why} (Illegal function call"
                  " in module TORVIK   at address 0002:0005)\n",
                  f"{case}: standard error {run.file('stderr.txt')!r}")
            run.expect_terminal_given_back(cells)


def scenario_signals(binary):
    for signal_name, number, status_wanted in (("TERM", 15, 143), ("HUP", 1, 129),
                                               ("INT", 2, 130), ("QUIT", 3, 131),
                                               ("SEGV", 11, 139)):
        with Run(binary, "signal") as run:
            start_editing(run)
            run.terminal.keys("Right", "Space")
            subprocess.run(["kill", f"-{signal_name}", str(run.editor_pid())], check=True)
            status, cells = run.wait_for_exit()
            check(status == status_wanted, f"SIG{signal_name}: exit status {status}")
            run.expect_terminal_given_back(cells)
            check(not run.exists("level.map"), f"SIG{signal_name}: level.map was saved")


def scenario_resize(binary):
    with Run(binary, "resize") as run:
        start_editing(run)
        run.terminal.keys("Right", "Space", "Right")
        run.terminal.wait_until(cursor_at(12, 22), "the cursor at row 12, column 22")
        run.terminal.resize(30, 15)
        run.terminal.wait_until(
            lambda c: c.text(2).rstrip() == SHADE * 30 and len(c.rows) == 15
            and c.at(12, 21) == (SHADE, BROWN), "the picture cut to 30x15")
        run.terminal.resize(80, 30)
        cells = run.terminal.wait_until(
            lambda c: c.text(2).rstrip() == SHADE * 40 and c.text(23).rstrip() == SHADE * 40,
            "the whole picture again")
        check(cursor_cells(cells) == [(12, 22)], "the cursor mark is not back")
        check(cells.at(12, 21) == (SHADE, BROWN), "the wall is not back")
        check(cells.text(1).rstrip() == STATUS_LINE, "the status line is not back")


def level_text(walls=(), dots=()):
    """A level file as a save writes it: the fresh level with the walls and dots given as
    (column, row), in their first slots."""
    values = [-1] * (602 + 202) + [0] * 200 + [-1] * 50 + [0, 0]
    for first, objects in ((0, walls), (602, dots)):
        for slot, (column, row) in enumerate(objects):
            values[first + 2 * slot:first + 2 * slot + 2] = [column, row]
    return "".join(f"{'-' if value < 0 else ' '}{abs(value)} \r\n" for value in values).encode()


OLD_LEVEL = level_text(walls=[(5, 5)])


def scenario_rescue_on_signal(binary):
    # The signal handlers only note the signal; the editor gives the terminal back and
    # keeps the edits in level.map.save.
    for signal_name, number in (("HUP", 1), ("TERM", 15)):
        with Run(binary, "rescue") as run:
            with open(os.path.join(run.workdir, "level.map"), "wb") as out:
                out.write(OLD_LEVEL)
            start_editing(run)
            run.terminal.keys("Right", "Space", "Up", "s", "Down")
            run.terminal.wait_until(cursor_at(12, 21), "the cursor back at row 12, column 21")
            subprocess.run(["kill", f"-{signal_name}", str(run.editor_pid())], check=True)
            status, cells = run.wait_for_exit()
            check(status == 128 + number, f"SIG{signal_name}: exit status {status}")
            run.expect_terminal_given_back(cells)
            check(run.file("level.map", "rb") == OLD_LEVEL, f"SIG{signal_name}: level.map changed")
            check(run.exists("level.map.save") and
                  run.file("level.map.save", "rb") == level_text([(21, 12)], [(21, 11)]),
                  f"SIG{signal_name}: level.map.save does not hold the edits")
            check(run.file("stderr.txt") == f"torvik: ended by SIG{signal_name}; the unsaved "
                  "level is kept in level.map.save\n",
                  f"SIG{signal_name}: standard error holds {run.file('stderr.txt')!r}")


def scenario_no_rescue_without_edits(binary):
    for signal_name, number in (("HUP", 1), ("TERM", 15)):
        with Run(binary, "unedited") as run:
            with open(os.path.join(run.workdir, "level.map"), "wb") as out:
                out.write(OLD_LEVEL)
            run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"), "the question")
            run.terminal.keys("j")
            run.terminal.wait_until(lambda c: c.at(5, 5) == (SHADE, BROWN), "the loaded wall")
            run.terminal.keys("Right")
            run.terminal.wait_until(cursor_at(12, 21), "the cursor at row 12, column 21")
            subprocess.run(["kill", f"-{signal_name}", str(run.editor_pid())], check=True)
            status, cells = run.wait_for_exit()
            check(status == 128 + number, f"SIG{signal_name}: exit status {status}")
            run.expect_terminal_given_back(cells)
            check(run.file("level.map", "rb") == OLD_LEVEL, f"SIG{signal_name}: level.map changed")
            check(not run.exists("level.map.save"), f"SIG{signal_name}: a level.map.save")
            check(run.file("stderr.txt") == "",
                  f"SIG{signal_name}: standard error holds {run.file('stderr.txt')!r}")


def scenario_full_disk_rescue(binary):
    # FILE on a tmpfs with room for one level but not for a second: the save and the rescue
    # beside FILE fail, and the edits go to $HOME. Only root may mount the tmpfs.
    with Run(binary, "fulldisk", arguments=["full/level.map"]) as run:
        disk = os.path.join(run.workdir, "full")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", disk],
                                 capture_output=True)
        if os.geteuid() != 0 or mounted.returncode != 0:
            raise Skip("a small tmpfs can be mounted only by root")
        try:
            with open(os.path.join(disk, "level.map"), "wb") as out:
                out.write(OLD_LEVEL)
            start_editing(run)
            run.terminal.keys("Right", "Space", "Escape")
            cells = run.terminal.wait_until(
                lambda c: any(c.text(row).startswith("Hit any key") for row in range(1, 26)),
                "the key wait")
            answer_key_wait(run)
            status, cells = run.wait_for_exit()
            check(status == 1, f"exit status {status}")
            run.expect_terminal_given_back(cells)
            check(os.listdir(disk) == ["level.map"], f"the disk holds {os.listdir(disk)}")
            with open(os.path.join(disk, "level.map"), "rb") as source:
                check(source.read() == OLD_LEVEL, "full/level.map changed")
        finally:
            subprocess.run(["umount", disk], check=True)
        with open(os.path.join(run.home, "level.map.save"), "rb") as source:
            check(source.read() == level_text([(21, 12)]), "$HOME/level.map.save is not the edits")
        full = "No space left on device (Disk full in module TORVIK   at address 0004:0013)"
        check(run.file("stderr.txt").splitlines() == [
            f"torvik: cannot save full/level.map: {full}",
            f"torvik: cannot save full/level.map.save: {full}",
            f"torvik: the unsaved level is kept in {run.home}/level.map.save"],
            f"standard error holds {run.file('stderr.txt')!r}")


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items()
             if name.startswith("scenario_")}


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(SCENARIOS), end="")
        return 0
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}", file=sys.stderr)
        return 2
    if shutil.which("tmux") is None:
        print("FAIL: tmux is not installed; these tests need it", file=sys.stderr)
        return 1
    binary = os.path.realpath(sys.argv[1])
    try:
        SCENARIOS[sys.argv[2]](binary)
    except Failure as failure:
        print(f"FAIL {sys.argv[2]}: {failure}", file=sys.stderr)
        return 1
    except Skip as reason:
        print(f"SKIP {sys.argv[2]}: {reason}", file=sys.stderr)
        return SKIPPED
    print(f"ok {sys.argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
