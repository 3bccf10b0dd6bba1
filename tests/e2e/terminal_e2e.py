#!/usr/bin/env python3
"""Runs the editor in a real terminal emulator (tmux, detached, on a private server) and
checks what the user sees: the picture with its glyphs and colours, the keys, and the
terminal given back on every way out.

Usage: terminal_e2e.py BINARY SCENARIO
"""

import contextlib
import json
import os
import re
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from journal_records import last_values
from level_format import FIRST_VALUE, SLOTS, VALUE_COUNT, level_values, saved
from pty_harness import Failure, open_terminal, spawn

SHADE = "\u2592"
FACE = "\u263b"
# PC colour numbers; None is the terminal's own colour.
BLACK, LIGHT_GREY, BROWN, LIGHT_GREEN, LIGHT_RED, YELLOW = 0, 7, 6, 10, 12, 14
STATUS_LINE = "Score: 0      Level: 0       Lives: 0"
JOURNAL = ".level.map.torvik-journal"
DEADLINE = 10.0

# How each PC colour is written: the 16-colour SGR number, the 256-colour cube entry and RGB.
SIXTEEN = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97]
CUBE = [16, 19, 34, 37, 124, 127, 130, 145, 59, 63, 83, 87, 203, 207, 227, 231]
RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


class Skip(Exception):
    """The scenario cannot run here, for a reason outside the editor."""

SKIPPED = 77


def check(condition, message):
    if not condition:
        raise Failure(message)


def notices(text):
    """Standard error with each notice on one line again: a line that begins with two spaces
    goes on with the one before. Fails on a line over 80 columns that had room to break, and
    on a line said twice."""
    lines = []
    for line in text.splitlines():
        check(len(line) <= 80 or " " not in line.strip(),
              f"standard error has a line of {len(line)} columns: {line!r}")
        if line.startswith("  ") and lines:
            lines[-1] += " " + line[2:]
        else:
            lines.append(line)
    check(len(set(lines)) == len(lines), f"standard error says a line twice: {lines}")
    return "".join(line + "\n" for line in lines)


def outcome(name, scenario):
    """Runs `scenario`, says how scenario `name` ended and returns its exit status."""
    try:
        scenario()
    except Failure as failure:
        print(f"FAIL {name}: {failure}", file=sys.stderr)
        return 1
    except Skip as reason:
        print(f"SKIP {name}: {reason}", file=sys.stderr)
        return SKIPPED
    print(f"ok {name}")
    return 0


def sgr_foreground(parameters, foreground):
    """The foreground after an SGR sequence, as a PC colour and the form it came in:
    "16", "256" or "rgb"; (None, None) for the terminal's own."""
    values = [int(value or 0) for value in (parameters or "0").split(";")]
    while values:
        value = values.pop(0)
        if value in (0, 39):
            foreground = (None, None)
        elif value in SIXTEEN:
            foreground = (SIXTEEN.index(value), "16")
        elif value == 38 and values[:1] == [5]:
            entry = values[1]
            check(entry in CUBE, f"256-colour entry {entry} is none of the 16")
            foreground, values = (CUBE.index(entry), "256"), values[2:]
        elif value == 38 and values[:1] == [2]:
            rgb = tuple(values[1:4])
            check(rgb in RGB, f"RGB {rgb} is none of the 16")
            foreground, values = (RGB.index(rgb), "rgb"), values[4:]
        elif value == 48:  # a background colour: skip its arguments
            values = values[4:] if values[:1] == [2] else values[2:]
    return foreground


def sgr_background(parameters, background):
    """The background after an SGR sequence, as a PC colour (an entry or RGB value outside
    the 16 as itself); None for the terminal's own."""
    values = [int(value or 0) for value in (parameters or "0").split(";")]
    while values:
        value = values.pop(0)
        if value in (0, 49):
            background = None
        elif value - 10 in SIXTEEN:
            background = SIXTEEN.index(value - 10)
        elif value == 48 and values[:1] == [5]:
            entry = values[1]
            background, values = CUBE.index(entry) if entry in CUBE else entry, values[2:]
        elif value == 48 and values[:1] == [2]:
            rgb = tuple(values[1:4])
            background, values = RGB.index(rgb) if rgb in RGB else rgb, values[4:]
        elif value == 38:  # a foreground colour: skip its arguments
            values = values[4:] if values[:1] == [2] else values[2:]
    return background


class Cells:
    """A captured screen: the character and the foreground PC colour of every cell, and the
    forms the colours came in, and apart each cell's background. The line-drawing
    checkerboard, which tmux marks with SO and SI, reads as the shade. tmux leaves out the
    erased cells at the end of a line."""

    CONTROL = re.compile(r"\x1b\[([0-9;]*)m|\x0e|\x0f")

    def __init__(self, text):
        self.rows, self.backgrounds = [], []
        self.forms = set()
        # attributes carry over to next lines
        foreground, background, line_drawing = (None, None), None, False
        for line in text.removesuffix("\n").split("\n"):
            row, backgrounds, position = [], [], 0
            for match in [*self.CONTROL.finditer(line), None]:
                end = match.start() if match else len(line)
                for c in line[position:end]:
                    row.append((SHADE if line_drawing and c == "a" else c, foreground[0]))
                    backgrounds.append(background)
                    if c != " " and foreground[1]:
                        self.forms.add(foreground[1])
                if match is None:
                    break
                if match.group(0) in ("\x0e", "\x0f"):
                    line_drawing = match.group(0) == "\x0e"
                else:
                    foreground = sgr_foreground(match.group(1), foreground)
                    background = sgr_background(match.group(1), background)
                position = match.end()
            self.rows.append(row)
            self.backgrounds.append(backgrounds)

    def background(self, row, column):
        """The background of a cell that tmux reports, else "missing"."""
        line = self.backgrounds[row - 1] if row <= len(self.backgrounds) else []
        return line[column - 1] if column <= len(line) else "missing"

    def at(self, row, column):
        """The (character, foreground) of a cell, counted from 1 like the console."""
        line = self.rows[row - 1] if row <= len(self.rows) else []
        return line[column - 1] if column <= len(line) else (" ", None)

    def text(self, row, width=40):
        """The first `width` characters of a row, where the console's picture stands."""
        line = self.rows[row - 1] if row <= len(self.rows) else []
        return "".join(c for c, _ in line[:width]).ljust(width)


class Terminal:
    """One tmux server of its own, with one pane of a fixed size running `command`."""

    started = 0

    def __init__(self, name, command, width, height, workdir, options=(), status_bar=False):
        """`options`: tmux configuration lines that override the defaults below;
        `status_bar`: `command` runs in a second tmux, attached inside this pane with its
        status line on, so that its pane is one row shorter, as a user sees it."""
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
            out.writelines(f"{line}\n" for line in options)
        self.inner = None
        if status_bar:
            self.inner = f"{self.socket}-inner"
            with open(config, "a") as out:
                out.write("set -g status on\n")
            command = f"env -u TMUX tmux -L {self.inner} -f {config} new-session {shlex.quote(command)}"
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

    def pipe_to(self, path):
        self._tmux("pipe-pane", "-o", f"cat > '{path}'")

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
        if self.inner:
            subprocess.run(["tmux", "-L", self.inner, "kill-server"], capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=DEADLINE)
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=DEADLINE)


class Run:
    """The editor behind a shell that notes the terminal's modes before and after it and
    then keeps the pane alive, so that what the editor left behind can be inspected. Its
    $HOME and $TMPDIR are folders of the run's own, where a rescued level may go."""

    def __init__(self, binary, name, width=80, height=30, before="", output_to=None,
                 arguments=(), record=False, redirects="", tmux=(), status_bar=False,
                 inside="", held=False, file_size_limit=None):
        """`record`: every byte written to the terminal goes to the file "stream";
        `redirects`: shell redirections of the editor's own streams; `tmux`: lines of tmux
        configuration for this run; `status_bar`: see Terminal; `inside`: a command that runs
        the editor's shell inside another terminal emulator in the pane, such as GNU screen;
        `held`: the editor starts only at go(), once the test has laid out its files;
        `file_size_limit`: the editor's limit on the files it writes, in KiB; its standard
        error then goes through a pipe, so that the limit does not cut the file of it."""
        self.workdir = tempfile.mkdtemp(prefix=f"torvik-{name}-")
        self.home = os.path.join(self.workdir, "home")
        os.mkdir(self.home)
        os.mkdir(os.path.join(self.workdir, "tmp"))
        before = f"HOME='{self.home}'; TMPDIR='{self.workdir}/tmp'; export HOME TMPDIR\n{before}"
        script = os.path.join(self.workdir, "run.sh")
        quoted = "".join(f" '{argument}'" for argument in arguments)
        limit = f"ulimit -f {file_size_limit}; " if file_size_limit is not None else ""
        editor = (f"""sh -c '{limit}echo $$ > editor.pid; exec "$0" "$@"' '{binary}'{quoted} """
                  f"{redirects}")
        if limit:
            editor = (f"{{ {{ {editor} 2>&1 >&3 3>&-; echo $? > editor.status; }} | cat > stderr.txt; }} 3>&1\n"
                      "sh -c 'exit $(cat editor.status)'")
        else:
            editor += " 2> stderr.txt"
        if output_to:  # standard output into a pipe; the editor's status goes through a file
            editor = f"{{ {editor}; echo $? > editor.status; }} | {output_to}\nsh -c 'exit $(cat editor.status)'"
        with open(script, "w") as out:
            out.write(f"""{before}
while [ ! -e go ]; do sleep 0.01; done
printf 'shell-before\\n'
stty -g > stty.before
{editor}
echo "exit=$?"
stty -g > stty.after
exec cat > /dev/null
""")
        try:
            self.terminal = Terminal(name, f"{inside} sh {script}".strip(), width, height, self.workdir, tmux,
                                     status_bar)
        except Failure:
            shutil.rmtree(self.workdir, ignore_errors=True)
            raise
        try:
            if record:
                self.terminal.pipe_to(os.path.join(self.workdir, "stream"))
        except Failure:
            self.__exit__()
            raise
        if not held:
            self.go()

    def go(self):
        # The script waits for this, so that a recording misses nothing.
        open(os.path.join(self.workdir, "go"), "w").close()

    def file(self, name, mode="r"):
        with open(os.path.join(self.workdir, name), mode) as source:
            return source.read()

    def said(self, name="stderr.txt"):
        return notices(self.file(name))

    def exists(self, name):
        return os.path.exists(os.path.join(self.workdir, name))

    def editor_pid(self):
        deadline = time.monotonic() + DEADLINE
        while not self.exists("editor.pid") or not self.file("editor.pid").strip():
            check(time.monotonic() < deadline, "the editor never started")
            time.sleep(0.01)
        return int(self.file("editor.pid"))

    def editor_state(self):
        """The editor's process state: "T" while it is stopped."""
        with open(f"/proc/{self.editor_pid()}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]

    def modes_now(self):
        """The terminal's modes as the shell's `stty -g` wrote them, read from outside."""
        tty = self.terminal.show("#{pane_tty}")
        return subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True,
                              check=True, timeout=DEADLINE).stdout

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

    def expect_terminal_given_back(self, cells, shell_lines=True):
        """`shell_lines`: the shell's lines are where it left them. Not so after the pane grew
        while the editor had the alternate screen: tmux then mixes the two screens' lines."""
        check(self.file("stty.before") == self.file("stty.after"),
              "the terminal modes differ from the ones found")
        check(self.terminal.show("#{alternate_on}") == "0", "still on the alternate screen")
        check(self.terminal.show("#{cursor_flag}") == "1", "the cursor is still hidden")
        check(not mouse_reported(self.terminal), "the terminal still reports the mouse")
        if not shell_lines:
            return
        check(cells.text(1).rstrip() == "shell-before", "the shell's screen is not back")
        check(cells.text(2).startswith("exit=") and cells.at(2, 1)[1] is None,
              "the shell's next line is not right below, in the default colour")

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        started = self.exists("editor.pid") and self.file("editor.pid").strip()
        self.terminal.close()
        outlived = started and end_outliving(int(started))
        shutil.rmtree(self.workdir, ignore_errors=True)
        if outlived and exception[0] is None:
            raise Failure(f"the editor was still running {DEADLINE:.0f} s after its terminal "
                          "closed, and was killed")


def end_outliving(pid):
    """Waits for the process `pid` to end; kills it if it has not by the deadline, and then
    says True. A zombie has ended."""
    deadline = time.monotonic() + DEADLINE
    while not process_gone(pid):
        if time.monotonic() > deadline:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                return False
            return True
        time.sleep(0.02)
    return False


def process_gone(pid):
    """Whether process `pid` has ended: gone, or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):  # reaped before or while it was read
        return True


def mouse_reported(terminal):
    """Whether the pane asked for mouse reports of any kind, or for their SGR form."""
    return terminal.show("#{mouse_any_flag}#{mouse_sgr_flag}") != "00"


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


def scenario_full_picture(binary):
    # 23 rows are enough: the picture never uses rows 24 and 25. At exactly 40 columns the
    # bottom-right cell must not scroll anything.
    for width, height in ((40, 25), (40, 24), (40, 23), (80, 24)):
        case = f"{width}x{height}"
        with Run(binary, "picture", width, height) as run:
            cells = start_editing(run)
            check(cells.text(1).rstrip() == STATUS_LINE, f"{case}: status line {cells.text(1)!r}")
            check(all(cells.at(1, column)[1] == LIGHT_GREY for column in (1, 15, 30)),
                  f"{case}: status line not light grey")
            for row in (2, 23):
                check(cells.text(row) == SHADE * 40, f"{case}: row {row} is {cells.text(row)!r}")
            for row in range(3, 23):
                inside = " " * 18 + "S" + " " * 19 if row == 12 else " " * 38
                check(cells.text(row) == SHADE + inside + SHADE,
                      f"{case}: row {row} is {cells.text(row)!r}")
            frame = [(row, column) for row in (2, 23) for column in range(1, 41)]
            frame += [(row, column) for row in range(3, 23) for column in (1, 40)]
            check(all(cells.at(row, column) == (SHADE, BROWN) for row, column in frame),
                  f"{case}: the frame is not the brown shade")
            check(cells.at(12, 20) == ("S", YELLOW),
                  f"{case}: row 12, column 20 is {cells.at(12, 20)}")
            check(len(cells.rows) == height and all(cells.text(row).strip() == ""
                                                    for row in range(24, height + 1)),
                  f"{case}: the rows below the frame are not blank")
            check(all(cells.text(row)[40:].strip() == "" for row in range(1, height + 1)),
                  f"{case}: something right of column 40")
            check(cells.forms == {"256"}, f"{case}: colours sent as {cells.forms} on 256 colours")
            reported = [cells.background(row, column) for row in range(1, 24)
                        for column in range(1, 41)]
            check(all(cells.background(row, 40) == BLACK for row in range(2, 24)) and
                  all(background in (BLACK, "missing") for background in reported),
                  f"{case}: the picture is not on black")
            check(all(cells.background(row, column) in (None, "missing")
                      for row in range(1, height + 1) for column in range(41, width + 1)),
                  f"{case}: the terminal's own background is not back right of the picture")
            run.terminal.keys("Escape")
            status, cells = run.wait_for_exit()
            check(status == 0, f"{case}: exit status {status}")
            run.expect_terminal_given_back(cells)


def scenario_status_bar(binary):
    # tmux's status line takes the terminal's last row: the editor's pane is 80x23.
    with Run(binary, "status", 80, 24, status_bar=True) as run:
        cells = start_editing(run)
        check(cells.text(2) == SHADE * 40 and cells.text(23) == SHADE * 40,
              f"the frame's rows are {cells.text(2)!r} and {cells.text(23)!r}")
        check(cells.at(12, 20) == ("S", YELLOW), "no start marker")
        run.terminal.keys("Right", "Space", "Right")
        run.terminal.wait_until(lambda c: cursor_cells(c) == [(12, 22)]
                                and c.at(12, 21) == (SHADE, BROWN), "the wall and the cursor")
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        check(run.file("stty.before") == run.file("stty.after"), "the modes are not given back")
        lines = run.file("level.map", "rb").split(b"\r\n")
        check(lines[0:2] == [b" 21 ", b" 12 "], f"wall slot 0 is {lines[0:2]}")


def scenario_no_alternate_screen(binary):
    # A terminal that ignores the switch to the alternate screen ends blank, with the shell's
    # next line at the top, as the console the editor is modelled on does.
    with Run(binary, "noalt", tmux=["set -g alternate-screen off"]) as run:
        start_editing(run)
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        shown = [cells.text(row, 80) for row in range(1, len(cells.rows) + 1)]
        check(not any(SHADE in line for line in shown), "a frame glyph is left on the screen")
        check(shown[0].startswith("exit=0"), f"the shell's next line is not at the top: {shown[0]!r}")


def scenario_c_locale(binary):
    # tmux takes UTF-8 whatever the locale says, and shows it when asked: the glyphs are the
    # real ones, not the DEC set, which a terminal in UTF-8 mode may ignore.
    with Run(binary, "clocale", before="LANG=C; export LANG", record=True) as run:
        start_editing(run)
        run.terminal.keys("Right", "e", "Right")
        cells = run.terminal.wait_until(cursor_at(12, 22), "the cursor at row 12, column 22")
        check(cells.text(2) == SHADE * 40, f"row 2 is {cells.text(2)!r}")
        check(cells.at(3, 1) == (SHADE, BROWN), "the frame is not the brown shade")
        check(cells.at(12, 21) == (FACE, LIGHT_RED), f"the face shows as {cells.at(12, 21)}")
        check(cells.at(1, 1) == ("S", LIGHT_GREY), "the status line is not light grey")
        check(b"\x1b(0" not in run.file("stream", "rb"), "the DEC set was chosen")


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
        check(len(lines) == VALUE_COUNT + 1 and lines[-1] == b"",
              f"level.map does not hold {VALUE_COUNT} lines")
        check(lines[0:2] == [b" 21 ", b" 12 "], f"wall slot 0 is {lines[0:2]}")
        dot = FIRST_VALUE["dots"]
        check(lines[dot:dot + 2] == [b" 21 ", b" 11 "], f"dot slot 0 is {lines[dot:dot + 2]}")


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
        check(run.said("stderr.txt") == "torvik: cannot load level.map: No such file or "
              f"directory ({report}0004:0001)\n",
              f"standard error holds {run.file('stderr.txt')!r}")
        check(not run.exists("level.map"), "a level.map was made")


def scenario_disk_full(binary):
    # A file-size limit below the new level's size: the save fails as a full disk, and the
    # level that was there stays whole.
    with Run(binary, "full", before="printf 'old level\\r\\n' > level.map", file_size_limit=2) as run:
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
            ["level.map", "run.sh", "tmux.conf", "go", "editor.pid", "editor.status", "stderr.txt",
             "stty.before", "stty.after", "home", "tmp"]), f"files left: {sorted(os.listdir(run.workdir))}")
        # The limit holds everywhere, so the rescue finds no place either (not beside the
        # level, nor in the state directory, $TMPDIR or /tmp), nor the journal, which is
        # said last, with what the start found. The limit holds for standard error's file as
        # well, and cuts that line.
        errors = run.said("stderr.txt").splitlines()
        check(len(errors) == 7
              and errors[0] == f"torvik: cannot save level.map: File too large ({report}0004:0013)"
              and errors[-2] == "torvik: the unsaved level could be kept nowhere and is lost"
              and errors[-1].startswith("torvik: cannot keep a journal of "),
              f"standard error holds {errors}")
        left = [os.path.join(top, name) for top, _, names in os.walk(run.home) for name in names]
        check(left == [], f"a level was left in $HOME: {left}")
        temporary = os.listdir(os.path.join(run.workdir, "tmp"))
        check(temporary == [], f"$TMPDIR holds {temporary}")


# Standard output that cannot take the picture's text, with the keys from the terminal: each
# case's redirection (a shell form, or the command that reads the output), the exit status
# and standard error, which first says where the picture goes. The terminal is given back,
# and the level is saved before the end.
TEXT_OUTPUT_NOTICE = ("torvik: standard output is not a terminal: the picture goes there as "
                      "text, and the keys come from the terminal\n")
BROKEN_OUTPUTS = {
    # A pipe whose reader has gone: the terminal is given back before the last write finds
    # that out and ends the editor.
    "output_reader_gone": dict(label="pipe", run={"output_to": "true"}, status=141,
                               stderr=TEXT_OUTPUT_NOTICE),
    # Started with standard output closed, which then is /dev/null: the picture's text goes
    # there and the terminal shows the blank screen. Had the terminal that the editor opens
    # taken the closed number, that text would land on it.
    "closed_output": dict(label="closed", run={"redirects": ">&-"}, status=0,
                          stderr=TEXT_OUTPUT_NOTICE, edits=("Right", "Space")),
    # A device that takes nothing.
    "output_full": dict(label="devfull", run={"redirects": ">/dev/full"}, status=1,
                        stderr=TEXT_OUTPUT_NOTICE + "torvik: cannot write standard output: "
                        "No space left on device (Device I/O error in module TORVIK   at "
                        "address 0005:0002)\n"),
}


def broken_output_scenario(binary, label, run, status, stderr, edits=()):
    with Run(binary, label, **run) as editor:
        # The picture's text goes to standard output, so the terminal shows the blank screen.
        editor.terminal.wait_until(lambda c: editor.terminal.show("#{alternate_on}") == "1",
                                   "the editor's screen")
        editor.terminal.keys("n", *edits)
        if edits:
            time.sleep(0.3)
            cells = editor.terminal.screen()
            check(all(cells.text(row, 80).strip() == "" for row in range(1, 31)),
                  f"the screen shows {cells.text(1, 80)!r} ...")
        editor.terminal.keys("Escape")
        ended, cells = editor.wait_for_exit()
        check(ended == status, f"exit status {ended}")
        editor.expect_terminal_given_back(cells)
        check(editor.exists("level.map"), "the level was not saved before the end")
        check(editor.said("stderr.txt") == stderr,
              f"standard error holds {editor.file('stderr.txt')!r}")


for _name, _case in BROKEN_OUTPUTS.items():
    globals()[f"scenario_{_name}"] = (
        lambda binary, case=_case: broken_output_scenario(binary, **case))


def full_picture(cells):
    return (cells.text(1).rstrip() == STATUS_LINE and cells.text(2) == SHADE * 40
            and cells.text(23) == SHADE * 40 and cells.at(12, 20) == ("S", YELLOW)
            and all(cells.text(row).strip() == "" for row in (24, 25)))


def traced_editor(scratch, binary, call, fault):
    """A script in `scratch` that runs the editor under strace, which injects `fault` into
    each `call`."""
    check(shutil.which("strace") is not None, "strace is not installed; this test needs it")
    wrapper = os.path.join(scratch, "traced-torvik")
    with open(wrapper, "w") as out:
        # LeakSanitizer cannot run under ptrace.
        out.write("#!/bin/sh\nASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                  f"exec strace -f -qq -o /dev/null -e trace={call} "
                  f"-e inject={call}:{fault} '{binary}' \"$@\"\n")
    os.chmod(wrapper, 0o755)
    return wrapper


def scenario_terminated_during_save(binary):
    # SIGTERM while the new level has its hidden name, held up there by strace: the save ends
    # with its rename, then the signal ends the editor. Nothing but the level is left.
    with tempfile.TemporaryDirectory() as scratch:
        wrapper = traced_editor(scratch, binary, "linkat", "delay_exit=1000000")
        with Run(wrapper, "term") as run:
            start_editing(run)
            run.terminal.keys("Right", "Space", "Escape")
            deadline = time.monotonic() + DEADLINE
            # The save's hidden file; the journal's name begins the same.
            while not any(name.startswith(".level.map.") and name != JOURNAL
                          for name in os.listdir(run.workdir)):
                check(time.monotonic() < deadline, "the save never linked its new file")
                time.sleep(0.005)
            tracer = run.editor_pid()
            editors = subprocess.run(["pgrep", "-P", str(tracer)], capture_output=True,
                                     text=True).stdout.split()
            check(len(editors) == 1, "the editor is not running under strace")
            subprocess.run(["kill", "-TERM", editors[0]], check=True)
            status, cells = run.wait_for_exit()
            check(status == 143, f"exit status {status}")
            run.expect_terminal_given_back(cells)
            lines = run.file("level.map", "rb").split(b"\r\n")
            check(len(lines) == VALUE_COUNT + 1 and lines[0:2] == [b" 21 ", b" 12 "],
                  "level.map does not hold the new level")
            left = [name for name in os.listdir(run.workdir) if name.startswith(".level")]
            check(left == [], f"files left: {left}")


def scenario_save_notice_after_the_terminal(binary):
    # The level's directory cannot be synced after the save (strace injects EIO into the
    # second fsync): the save stands, and standard error, the terminal itself here, says so
    # once the editor's screen is gone, as the editor's other notices.
    with tempfile.TemporaryDirectory() as scratch:
        wrapper = traced_editor(scratch, binary, "fsync", "error=EIO:when=2")
        with Run(wrapper, "unsynced", before="ln -s \"$(tty)\" stderr.txt", record=True) as run:
            start_editing(run)
            run.terminal.keys("Right", "Space", "Escape")
            status, cells = run.wait_for_exit()
            check(status == 0, f"exit status {status}")
            notice = ("torvik: level.map is saved, but its directory could not be synced "
                      "(Input/output error): a power cut may yet undo the save")
            shown = [cells.text(row, 80).rstrip() for row in range(2, 4)]
            check(notices("\n".join(shown)) == notice + "\n", f"the shell's screen shows {shown}")
            stream = run.file("stream", "rb")
            given_back = stream.rfind(b"\x1b[?1049l")
            check(stream.count(b"could not be synced") == 1
                  and stream.find(b"could not be synced") > given_back,
                  "the notice is not said once, after the terminal is given back")
            check(run.file("level.map", "rb").split(b"\r\n")[0:2] == [b" 21 ", b" 12 "],
                  "level.map does not hold the new level")


def scenario_pasted_glyphs_of_control_codes(binary):
    # Text that holds arrow characters and other glyphs of control codes, typed as a paste
    # sends it: none of it is Esc or any other key, and the editor goes on.
    with Run(binary, "paste") as run:
        start_editing(run)
        run.terminal.keys("-l", "\u2190 \u2191\u263a\u2302\u00a7 x")
        run.terminal.keys("Right")
        run.terminal.wait_until(cursor_at(12, 21), "the cursor moved after the paste")
        check(not run.exists("level.map") and run.terminal.show("#{alternate_on}") == "1",
              "the paste ended the editor")
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        lines = run.file("level.map", "rb").split(b"\r\n")
        check(lines[0:4] == [b" 20 ", b" 12 ", b" 20 ", b" 12 "],
              f"the paste's two spaces did not place two walls: {lines[0:4]}")


def scenario_ctrl_keys(binary):
    with Run(binary, "ctrl") as run:
        start_editing(run)
        run.terminal.keys("C-c", "C-z", "C-\\", "C-s", "Right")
        run.terminal.wait_until(cursor_at(12, 21), "the cursor moved after the Ctrl keys")
        check(run.terminal.show("#{pane_dead}") == "0", "the pane died")


def scenario_no_terminal_type(binary):
    for term, why in (("dumb", "the terminal TERM=dumb cannot place the cursor"),
                      (None, "TERM is not set, so the kind of terminal is unknown")):
        before = "unset TERM" if term is None else f"TERM={term}; export TERM"
        with Run(binary, "term", before=before) as run:
            status, cells = run.wait_for_exit()
            check(status == 1, f"TERM={term}: exit status {status}")
            check(run.said("stderr.txt") == f"torvik: cannot start: {why} (Illegal function call"
                  " in module TORVIK   at address 0002:0005)\n",
                  f"TERM={term}: standard error {run.file('stderr.txt')!r}")
            run.expect_terminal_given_back(cells)


def scenario_missing_directory(binary):
    # A FILE that could be neither loaded nor saved is refused before the terminal is taken:
    # nothing but the shell's own lines and the words on standard error reach it.
    with Run(binary, "nowhere", arguments=("nowhere/level.map",), record=True) as run:
        status, cells = run.wait_for_exit()
        check(status == 1, f"exit status {status}")
        check(run.said("stderr.txt") == "torvik: cannot edit nowhere/level.map: its directory "
              "does not exist (Path not found in module TORVIK   at address 0004:0010)\n",
              f"standard error {run.file('stderr.txt')!r}")
        check(b"\x1b" not in run.file("stream", "rb"), "the editor wrote to the terminal")
        run.expect_terminal_given_back(cells)


NOTICE = ["torvik needs 40x23,", "this terminal is 30x15:", "enlarge it"]


def shows_notice(cells):
    """The notice for 30x15, centred, and nothing else on the screen."""
    top = (15 - len(NOTICE)) // 2 + 1
    wanted = {top + i: " " * ((30 - len(line)) // 2) + line for i, line in enumerate(NOTICE)}
    return all(cells.text(row, 30).rstrip() == wanted.get(row, "") for row in range(1, 16))


def scenario_size_notice(binary):
    with Run(binary, "notice", 30, 15, held=True) as run:
        with open(os.path.join(run.workdir, "level.map"), "wb") as level:
            level.write(level_text([(21, 12)]))
        run.go()
        run.terminal.wait_until(shows_notice, "the notice")
        check(run.terminal.show("#{alternate_on}") == "1", "the notice is not on its own screen")
        check(run.terminal.show("#{cursor_flag}") == "0", "the terminal's cursor is shown")
        # An answer typed at the notice waits for the question, which it answers once the
        # terminal is big enough.
        run.terminal.keys("J")
        time.sleep(0.3)
        check(shows_notice(run.terminal.screen()), "the notice changed after a key")
        run.terminal.resize(40, 24)
        run.terminal.wait_until(lambda c: c.text(1).rstrip() == STATUS_LINE
                                and c.at(12, 21) == (SHADE, BROWN),
                                "the loaded level after the resize")
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        run.expect_terminal_given_back(cells, shell_lines=False)


def scenario_size_notice_escape(binary):
    with Run(binary, "notice-esc", 30, 15) as run:
        run.terminal.wait_until(shows_notice, "the notice")
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 1, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        wanted = ("torvik: cannot start: the terminal is 30x15, smaller than 40x23 (Illegal"
                  " function call in module TORVIK   at address 0002:0005)\n")
        check(run.said("stderr.txt") == wanted, f"standard error {run.file('stderr.txt')!r}")
        check(not run.exists("level.map"), "a level.map was made")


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

        def whole_picture(cells):
            return (cells.text(1).rstrip() == STATUS_LINE and cells.text(23) == SHADE * 40
                    and cursor_cells(cells) == [(12, 22)] and cells.at(12, 21) == (SHADE, BROWN))

        run.terminal.resize(40, 24)
        run.terminal.wait_until(lambda c: len(c.rows) == 24 and whole_picture(c),
                                "the whole picture at 40x24")
        # Too small mid-run: Esc waits unread until the picture is back, then saves.
        run.terminal.resize(30, 15)
        run.terminal.wait_until(shows_notice, "the notice")
        run.terminal.keys("Escape")
        time.sleep(0.3)
        check(shows_notice(run.terminal.screen()), "the notice went away")
        check(not run.exists("level.map") and run.terminal.show("#{alternate_on}") == "1",
              "Esc was acted on while the notice was shown")
        run.terminal.resize(80, 30)
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        lines = run.file("level.map", "rb").split(b"\r\n")
        check(lines[0:2] == [b" 21 ", b" 12 "], f"wall slot 0 is {lines[0:2]}")


def scenario_stop_and_continue(binary):
    with Run(binary, "stop") as run:
        start_editing(run)
        run.terminal.keys("Right", "Space", "Right")
        run.terminal.wait_until(cursor_at(12, 22), "the cursor at row 12, column 22")
        os.kill(run.editor_pid(), signal.SIGTSTP)
        run.terminal.wait_until(
            lambda c: run.editor_state() == "T" and run.terminal.show("#{alternate_on}") == "0",
            "the editor stopped, with the shell's screen back")
        check(run.terminal.show("#{cursor_flag}") == "1", "the cursor is hidden while stopped")
        check(not mouse_reported(run.terminal), "the mouse is reported while stopped")
        check(run.modes_now() == run.file("stty.before"), "raw modes while stopped")
        check(run.terminal.screen().text(1).rstrip() == "shell-before",
              "the shell's screen is not back")

        os.kill(run.editor_pid(), signal.SIGCONT)
        run.terminal.wait_until(
            lambda c: c.text(1).rstrip() == STATUS_LINE and c.text(23) == SHADE * 40
            and cursor_cells(c) == [(12, 22)] and c.at(12, 21) == (SHADE, BROWN),
            "the whole picture again")
        check(run.terminal.show("#{alternate_on}") == "1", "not on the alternate screen")
        check(run.terminal.show("#{cursor_flag}") == "0", "the terminal's cursor is shown")
        check(mouse_reported(run.terminal), "the mouse is not reported again")
        check(run.modes_now() != run.file("stty.before"), "the terminal is not raw again")
        run.terminal.keys("Right")  # an arrow, not an echo: the modes are raw again
        run.terminal.wait_until(cursor_at(12, 23), "the cursor at row 12, column 23")
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        check(run.file("level.map", "rb").split(b"\r\n")[0:2] == [b" 21 ", b" 12 "],
              "the wall was not saved")


def mouse_report(button, row, column, release=False):
    """The bytes of an SGR mouse report; `button` as the terminal codes it."""
    return f"\x1b[<{button};{column};{row}{'m' if release else 'M'}"


LEFT, RIGHT, WHEEL_UP, LEFT_DRAG, RIGHT_DRAG = 0, 2, 64, 32, 34


def click(terminal, button, row, column):
    terminal.keys("-l", mouse_report(button, row, column) +
                  mouse_report(button, row, column, release=True))


def drag(terminal, button, path):
    """Presses `button` on the first cell of `path`, moves it over the others, releases it."""
    (row, column), rest = path[0], path[1:]
    reports = mouse_report(button, row, column)
    reports += "".join(mouse_report(button + 32, r, c) for r, c in rest)
    terminal.keys("-l", reports + mouse_report(button, *path[-1], release=True))


def saved_level(binary, name, act):
    """The level.map that a run saves after `act(terminal)` and Esc."""
    with Run(binary, name) as run:
        start_editing(run)
        check(mouse_reported(run.terminal) and run.terminal.show("#{mouse_button_flag}") == "1",
              f"{name}: the editor did not ask for mouse reports")
        act(run.terminal)
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"{name}: exit status {status}")
        run.expect_terminal_given_back(cells)
        return run.file("level.map", "rb")


def scenario_mouse(binary):
    def by_mouse(terminal):
        # Before any command key a drag only moves.
        drag(terminal, LEFT, [(10, 10), (10, 12), (8, 12)])
        cells = terminal.wait_until(cursor_at(8, 12), "the cursor at row 8, column 12")
        check(all(cells.text(row)[1:39].strip() in ("", "*", "S") for row in range(3, 23)),
              "a drag before any command key left something on the playfield")
        click(terminal, LEFT, 5, 10)
        terminal.wait_until(cursor_at(5, 10), "the cursor at row 5, column 10 after a click")
        # Outside the playfield, on the frame and the status line, and the wheel: nothing.
        for button, row, column in ((LEFT, 2, 15), (LEFT, 1, 3), (RIGHT, 23, 5),
                                    (WHEEL_UP, 8, 8)):
            click(terminal, button, row, column)
        terminal.keys("Space")
        # Column 13 is never reported: a fast drag leaves no gap.
        drag(terminal, LEFT, [(5, 10), (5, 11), (5, 12), (5, 14)])
        cells = terminal.wait_until(cursor_at(5, 14), "the cursor at the drag's end")
        check(cells.text(5)[9:13] == SHADE * 4, f"row 5 is {cells.text(5)!r} after the drag")
        click(terminal, RIGHT, 5, 12)
        terminal.wait_until(lambda c: cursor_cells(c) == [(5, 12)] and
                            c.text(5)[9:14] == SHADE + SHADE + "*" + SHADE + SHADE,
                            "the cursor at row 5, column 12")
        terminal.keys("Down")
        terminal.wait_until(lambda c: c.text(5)[9:14] == SHADE + SHADE + " " + SHADE + SHADE,
                            "the wall at row 5, column 12 erased")
        # A right drag erases at the cell pressed and at each one it enters.
        terminal.keys("e")
        drag(terminal, RIGHT, [(5, 11), (5, 10), (6, 10)])
        terminal.wait_until(lambda c: cursor_cells(c) == [(6, 10)] and
                            c.text(5)[9:14] == "   " + SHADE + SHADE, "the right drag")

    def by_keys(terminal):
        terminal.keys(*["Up"] * 7, *["Left"] * 10, "Space")
        for _ in range(4):
            terminal.keys("Right", "Space")
        terminal.keys("Left", "Left", "d", "Down", "e")
        terminal.keys("Up", "Left", "d", "Left", "d", "Down", "d")
        terminal.wait_until(cursor_at(6, 10), "the cursor at row 6, column 10")

    mouse = saved_level(binary, "mouse", by_mouse)
    keys = saved_level(binary, "mousekeys", by_keys)
    check(mouse == keys, "the level saved after the mouse differs from the one of the keys")
    lines = mouse.split(b"\r\n")
    check(lines[0:10] == [b"-1 "] * 6 + [b" 13 ", b" 5 ", b" 14 ", b" 5 "],
          f"the first wall slots are {lines[0:10]}")
    face = FIRST_VALUE["faces"]
    check(lines[face:face + 2] == [b" 12 ", b" 6 "], f"face slot 0 is {lines[face:face + 2]}")


def scenario_mouse_at_the_key_wait(binary):
    # A click does not answer the report's key wait: its release would reach the shell.
    with Run(binary, "mousewait") as run:
        run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"), "the question")
        run.terminal.keys("J")
        run.terminal.wait_until(lambda c: c.text(5).startswith("Hit any key"), "the key wait")
        time.sleep(0.4)  # past the pause whose keys are thrown away
        click(run.terminal, LEFT, 10, 10)
        drag(run.terminal, RIGHT, [(10, 10), (10, 12)])
        time.sleep(0.3)
        check(not run.screen_shows_exit(), "a click answered the key wait")
        answer_key_wait(run)
        status, cells = run.wait_for_exit()
        check(status == 1, f"exit status {status}")
        run.expect_terminal_given_back(cells)


def scenario_mouse_left_to_the_terminal(binary):
    # --no-mouse, TORVIK_MOUSE=0, and keys that do not come from the terminal.
    for name, arguments, before, redirects in (
            ("nomouse", ["--no-mouse"], "", ""),
            ("mouseenv", [], "TORVIK_MOUSE=0; export TORVIK_MOUSE", ""),
            ("keyspipe", [], "mkfifo keys", "< keys")):
        with Run(binary, name, arguments=arguments, before=before, redirects=redirects) as run:
            if redirects:
                path = os.path.join(run.workdir, "keys")
                deadline = time.monotonic() + DEADLINE
                while not (os.path.exists(path) and stat.S_ISFIFO(os.stat(path).st_mode)):
                    check(time.monotonic() < deadline, "the shell made no FIFO")
                    time.sleep(0.01)
                with open(path, "wb", buffering=0) as keys:
                    keys.write(b"n\0M")
                    run.terminal.wait_until(lambda c: run.terminal.show("#{alternate_on}") == "1",
                                            f"{name}: the editor's screen")
                    check(not mouse_reported(run.terminal), f"{name}: the mouse is reported")
                    keys.write(b"\x1b")
            else:
                start_editing(run)
                check(not mouse_reported(run.terminal), f"{name}: the mouse is reported")
                run.terminal.keys("Right")
                run.terminal.wait_until(cursor_at(12, 21), f"{name}: the cursor moved")
                run.terminal.keys("Escape")
            status, cells = run.wait_for_exit()
            check(status == 0, f"{name}: exit status {status}")
            run.expect_terminal_given_back(cells)
            check(run.file("level.map", "rb") == level_text(), f"{name}: level.map is not saved")


def scenario_other_ending_signals(binary):
    # Every other signal whose default action ends a process gives the terminal back first.
    for number in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
                   signal.SIGPROF, signal.SIGRTMIN):
        name = signal.Signals(number).name
        with Run(binary, "ending") as run:
            start_editing(run)
            run.terminal.keys("Right", "Space")
            run.terminal.wait_until(cursor_at(12, 21), "the cursor at row 12, column 21")
            os.kill(run.editor_pid(), number)
            status, cells = run.wait_for_exit()
            check(status == 128 + number, f"{name}: exit status {status}")
            run.expect_terminal_given_back(cells)
            check(not run.exists("level.map") and not run.exists("level.map.save"),
                  f"{name}: the level was saved")
            check(run.said("stderr.txt") == "", f"{name}: standard error holds "
                  f"{run.file('stderr.txt')!r}")


def scenario_terminal_closed(binary):
    # The terminal goes away under the editor (its window closed): the end is that of SIGHUP.
    # The session leader that owns the terminal here survives the hang-up, so the kernel sends
    # the editor no SIGHUP at all and only its reads see the terminal gone, as they may before
    # the SIGHUP that a shell passes on. On a bare pseudo-terminal whose far side this holds.
    with tempfile.TemporaryDirectory() as workdir:
        master, slave = open_terminal()
        leader = spawn(["sh", "-c", 'trap "" HUP; "$0" 2> stderr.txt; echo $? > status', binary],
                       slave, cwd=workdir, env=dict(os.environ, TERM="xterm-256color"))
        os.close(slave)
        try:
            seen, deadline = b"", time.monotonic() + DEADLINE
            for wanted, key in ((b"laad bestand? J/N", b"n"), (b"Lives: 0", b"")):
                while wanted not in seen:
                    check(time.monotonic() < deadline, f"never saw {wanted!r}")
                    if select.select([master], [], [], 0.1)[0]:
                        seen += os.read(master, 65536)
                os.write(master, key)
        finally:
            os.close(master)
        leader.wait(timeout=DEADLINE)
        with open(os.path.join(workdir, "status")) as status:
            ended = status.read().strip()
        check(ended == str(128 + signal.SIGHUP), f"exit status {ended}")
        with open(os.path.join(workdir, "stderr.txt")) as stderr:
            check(stderr.read() == "", "standard error is not empty")
        check(not os.path.exists(os.path.join(workdir, "level.map")), "level.map was saved")


def endless_level(workdir):
    """A level.map of 1 TB with no data: a field of NUL bytes that no load reads to its end."""
    path = os.path.join(workdir, "level.map")
    with open(path, "w") as level:
        level.truncate(1 << 40)
    return path


def wait_until_loading(pid, path):
    """Until process `pid` has `path` open and has read from it: the load is under way."""
    path = path.replace("/proc/self/", f"/proc/{pid}/")
    deadline = time.monotonic() + DEADLINE
    while True:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                    with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                        if int(info.readline().split()[1]) > 0:
                            return
            except FileNotFoundError:
                pass
        check(time.monotonic() < deadline, f"the editor never read {path}")
        time.sleep(0.01)


def seconds_to_end(pid, number):
    """Sends signal `number` to `pid` and returns how long it took the process to end."""
    start = time.monotonic()
    os.kill(pid, number)
    while True:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                ended = stat.read().rsplit(")", 1)[1].split()[0] == "Z"
        except (FileNotFoundError, ProcessLookupError):  # reaped already
            ended = True
        if ended:
            return time.monotonic() - start
        check(time.monotonic() - start < DEADLINE, f"signal {number}: the editor never ended")
        time.sleep(0.001)


def scenario_signal_during_endless_load(binary):
    # A load that would read for hours: the signal still ends the editor at once, with the
    # terminal back; keys from a file instead of the terminal change nothing in that.
    cases = (("level.map", "", signal.SIGTERM), ("level.map", "", signal.SIGHUP),
             ("level.map", "", signal.SIGINT), ("/proc/self/pagemap", "", signal.SIGTERM),
             ("level.map", "< keys", signal.SIGTERM))
    for level, redirects, number in cases:
        name = f"{signal.Signals(number).name} loading {level} {redirects}".rstrip()
        arguments = [] if level == "level.map" else [level]
        with Run(binary, "endless", arguments=arguments, redirects=redirects) as run:
            path = endless_level(run.workdir) if level == "level.map" else level
            with open(os.path.join(run.workdir, "keys"), "w") as keys:
                keys.write("j")
            if not redirects:
                run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"),
                                        "the question")
                run.terminal.keys("j")
            wait_until_loading(run.editor_pid(), path)
            took = seconds_to_end(run.editor_pid(), number)
            check(took < 1.0, f"{name}: took {took:.3f} s to end")
            status, cells = run.wait_for_exit()
            check(status == 128 + number, f"{name}: exit status {status}")
            run.expect_terminal_given_back(cells)
            check(run.said("stderr.txt") == "", f"{name}: standard error holds "
                  f"{run.file('stderr.txt')!r}")
            check(not run.exists("level.map.save"), f"{name}: a rescue file was written")


def scenario_signal_during_endless_redirected_load(binary):
    # With neither stream a terminal the signal takes its default course, during a load too.
    with tempfile.TemporaryDirectory() as workdir:
        endless_level(workdir)
        editor = subprocess.Popen([binary], cwd=workdir, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            editor.stdin.write(b"j")
            editor.stdin.close()
            wait_until_loading(editor.pid, os.path.join(workdir, "level.map"))
            took = seconds_to_end(editor.pid, signal.SIGTERM)
            check(took < 1.0, f"took {took:.3f} s to end")
            editor.wait(timeout=DEADLINE)
            check(editor.returncode == -signal.SIGTERM, f"exit status {editor.returncode}")
        finally:
            if editor.poll() is None:
                editor.kill()
                editor.wait()
            editor.stderr.close()


def terminfo_loaded(pid):
    """Whether process `pid` has the system's terminfo library loaded."""
    with open(f"/proc/{pid}/maps") as maps:
        return any(re.search(r"/lib(tinfo|ncursesw?)\.so", line) for line in maps)


def scenario_terminfo_only_with_a_terminal(binary):
    # The terminal's facts load the terminfo library; a run without a terminal does without
    # its memory.
    with tempfile.TemporaryDirectory() as workdir:
        editor = subprocess.Popen([binary], cwd=workdir, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            editor.stdin.write(b"n")
            editor.stdin.flush()
            check(editor.stdout.read(1), "no picture on standard output")
            check(not terminfo_loaded(editor.pid), "a run without a terminal loaded terminfo")
        finally:
            editor.stdin.close()
            editor.stdout.read()
            editor.wait(timeout=DEADLINE)
    with Run(binary, "terminfo") as run:
        start_editing(run)
        check(terminfo_loaded(run.editor_pid()), "the editor on a terminal did not load terminfo")
        run.terminal.keys("Escape")
        status, _ = run.wait_for_exit()
        check(status == 0, f"exit status {status}")


def scenario_modes_refused(binary):
    # In a background process group that no shell watches (orphaned), the kernel refuses to
    # set the terminal's modes with EIO: the editor cannot take the terminal and says so.
    with tempfile.TemporaryDirectory() as workdir:
        master, slave = open_terminal()
        # Its own process group, whose parent then leaves it: once the parent is gone, no
        # process of the session has a parent in it.
        orphan = ("import os, sys, time\n"
                  "parent = os.getpid()\n"
                  "if os.fork() == 0:\n"
                  "    os.setpgid(0, 0)\n"
                  "    while os.getppid() == parent:\n"
                  "        time.sleep(0.01)\n"
                  "    os.execv('/bin/sh', ['sh', '-c', '\"$0\" 2> stderr.txt; echo $? > status',"
                  " sys.argv[1]])\n")
        leader = spawn(["sh", "-c", '"$0" -c "$1" "$2"; exec sleep 10', sys.executable, orphan,
                        binary], slave, cwd=workdir, env=dict(os.environ, TERM="xterm-256color"))
        os.close(slave)
        try:
            status_file = os.path.join(workdir, "status")
            deadline, seen, answered = time.monotonic() + DEADLINE, b"", False
            while not (os.path.exists(status_file) and open(status_file).read().strip()):
                check(time.monotonic() < deadline, f"the editor never ended; it showed {seen!r}")
                if select.select([master], [], [], 0.05)[0]:
                    seen += os.read(master, 65536)
                # The report waits for a key, as always; the line modes hold it until Enter.
                if b"Hit any key" in seen and not answered:
                    os.write(master, b"\r")
                    answered = True
            with open(status_file) as status:
                ended = status.read().strip()
        finally:
            leader.kill()
            leader.wait(timeout=DEADLINE)
            os.close(master)
        check(ended == "1", f"exit status {ended}")
        with open(os.path.join(workdir, "stderr.txt")) as stderr:
            wanted = ("torvik: cannot start: Input/output error (Illegal function call in module"
                      " TORVIK   at address 0002:0005)\n")
            text = notices(stderr.read())
            check(text == wanted, f"standard error {text!r}")


def sgr_parameters(stream):
    return [match.decode() for match in re.findall(rb"\x1b\[([0-9;:]*)m", stream)]


def scenario_no_colour(binary):
    with Run(binary, "nocolour", before="NO_COLOR=1; export NO_COLOR", record=True) as run:
        start_editing(run)
        run.terminal.keys("Right", "Space", "Right", "s", "Right", "e", "Right")
        cells = run.terminal.wait_until(lambda c: c.text(12)[19:24] == "S" + SHADE + "." + FACE
                                        + "*", "the objects and the cursor")
        check(cells.text(2) == SHADE * 40, f"row 2 is {cells.text(2)!r}")
        check(all(colour is None for row in cells.rows for _, colour in row),
              "a cell has a colour")
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        parameters = sgr_parameters(run.file("stream", "rb"))
        resets = {"0", ""}  # an empty parameter is the 0
        check(parameters and set(parameters) <= resets,
              f"SGR sequences other than a reset: {sorted(set(parameters) - resets)}")


def scenario_true_colour(binary):
    with Run(binary, "truecolour", before="COLORTERM=truecolor; export COLORTERM",
             record=True) as run:
        cells = start_editing(run)
        check(cells.at(2, 1) == (SHADE, BROWN), f"the frame shows as {cells.at(2, 1)}")
        check(cells.forms == {"rgb"}, f"colours sent as {cells.forms}")
        run.terminal.keys("Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        run.expect_terminal_given_back(cells)
        parameters = sgr_parameters(run.file("stream", "rb"))
        check(any(p.endswith("38;2;170;85;0") for p in parameters), "no brown as #AA5500")
        forms = {sgr_foreground(p, (None, None))[1] for p in parameters}
        check(forms == {None, "rgb"}, f"colours sent as {forms}")


def level_text(walls=(), dots=()):
    """A level file as a save writes it: the fresh level with the walls and dots given as
    (column, row), in their first slots."""
    return saved(level_values(walls=walls, dots=dots))


OLD_LEVEL = level_text(walls=[(5, 5)])


def busy_level_json():
    """Every slot in use: rows 3..10 of walls, 12..17 of dots, and faces on row 21; the
    slots of any other kind erased."""
    first_rows = {"walls": 3, "dots": 12, "faces": 21}

    def slots(table):
        if table not in first_rows:
            return [None] * SLOTS[table]
        return [{"column": 2 + i % 38, "row": first_rows[table] + i // 38}
                for i in range(SLOTS[table])]
    return json.dumps({table: slots(table) for table in SLOTS})


def plain_picture(binary, level):
    """The rows of `torvik-map show --plain`, the picture the editor must show."""
    shown = subprocess.run([mapper_beside(binary), "show", "--plain", level],
                           capture_output=True, check=True, timeout=DEADLINE)
    return shown.stdout.decode().split("\n")


def mapper_beside(binary):
    mapper = os.path.join(os.path.dirname(binary), "torvik-map")
    if not os.path.exists(mapper):
        raise Skip("torvik-map is not built beside the editor")
    return mapper


def make_busy_level(binary, workdir):
    level = os.path.join(workdir, "level.map")
    subprocess.run([mapper_beside(binary), "from-json", "-", "-o", level], input=busy_level_json().encode(),
                   capture_output=True, check=True, timeout=DEADLINE)
    return level


def check_cells_as_plain(cells, plain, what):
    """Rows 1..23 show what the plain picture shows, the cursor mark on the start aside."""
    for row in range(1, 24):
        wanted = plain[row - 1].ljust(40)
        for column in range(1, 41):
            if (row, column) == (12, 20):
                continue
            shown = cells.at(row, column)[0]
            check(shown == wanted[column - 1], f"{what}: cell {row},{column} shows {shown!r}, "
                  f"wanted {wanted[column - 1]!r}; row {row} is {cells.text(row)!r}")


def scenario_busy_level_under_other_terms(binary):
    # A TERM that promises more than tmux does (REP of any glyph, erasing in colour) must not
    # shift or lose a cell; neither must a TERM that promises less.
    for term in ("xterm-256color", "xterm", "tmux-256color", "vt100", "xterm-kitty"):
        with Run(binary, "busy", before=f"TERM={term}; export TERM") as run:
            plain = plain_picture(binary, make_busy_level(binary, run.workdir))
            run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"), "the question")
            run.terminal.keys("j")
            cells = run.terminal.wait_until(lambda c: c.at(21, 27)[0] == FACE, "the busy level")
            check_cells_as_plain(cells, plain, f"TERM={term}")
            check(all(cells.at(3 + i // 38, 2 + i % 38) == (SHADE, BROWN)
                      for i in range(SLOTS["walls"])),
                  f"TERM={term}: a wall is not the brown shade")
            # tmux, known by its answer, takes the 256 colours, in which brown is not yellow.
            check(cells.forms == {"256"}, f"TERM={term}: colours sent as {cells.forms}")
            # On eight colours, as vt100's, light red is red made bold.
            check(all(cells.at(21, 2 + i)[1] in (LIGHT_RED, LIGHT_RED - 8)
                      for i in range(SLOTS["faces"])),
                  f"TERM={term}: a face is not light red")


def scenario_gnu_screen(binary):
    # GNU screen has no REP, erases in the default colours, has no alternate screen unless
    # told, and outside a UTF-8 locale shows bytes as Latin-1 and the DEC set as its own.
    if shutil.which("screen") is None:
        raise Skip("GNU screen is not installed")
    # The last case has screen's status line on the last row of 24: the window is 80x23.
    # Under screen's own 256-colour entry the colours come as the cube's, which screen
    # passes on to tmux; under TERM=screen, or one of another terminal, as the 16.
    for options, locale, status, form in (("-T xterm-256color", "C.UTF-8", False, "16"),
                                          ("-T screen-256color", "C.UTF-8", False, "256"),
                                          ("", "C.UTF-8", False, "16"), ("", "C", False, "16"),
                                          ("", "C.UTF-8", True, "16")):
        case = f"screen {options} in LANG={locale}{' with its status line' if status else ''}"
        # Under /tmp, whatever TMPDIR says: the path of screen's socket must fit in 107 bytes.
        with tempfile.TemporaryDirectory(prefix="torvik-screen-", dir="/tmp") as rcdir:
            rc = os.path.join(rcdir, "screenrc")
            with open(rc, "w") as out:
                out.write("startup_message off\n")
                out.write("hardstatus alwayslastline\n" if status else "hardstatus ignore\n")
            sockets = os.path.join(rcdir, "sockets")
            os.mkdir(sockets, 0o700)
            session = f"torvik-{os.getpid()}"
            inside = f"env LANG={locale} SCREENDIR={sockets} screen -S {session} -c {rc} {options}"
            with Run(binary, "screen", 80, 24 if status else 30, inside=inside) as run:
                try:
                    plain = plain_picture(binary, make_busy_level(binary, run.workdir))
                    run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"),
                                            f"{case}: the question")
                    run.terminal.keys("j")
                    face = FACE
                    if locale == "C":  # the shade from the DEC set; the face has no glyph there
                        face = "@"
                        plain = [line.replace(FACE, face) for line in plain]
                    cells = run.terminal.wait_until(lambda c: c.at(21, 27)[0] == face,
                                                    f"{case}: the busy level")
                    check_cells_as_plain(cells, plain, case)
                    check(cells.at(3, 2) == (SHADE, BROWN), f"{case}: a wall shows as {cells.at(3, 2)}")
                    check(cells.forms == {form}, f"{case}: colours come as {cells.forms}")
                    blanks = [cells.background(row, column) for row in range(18, 21)
                              for column in range(2, 40)]
                    check(all(background == BLACK for background in blanks),
                          f"{case}: blanks on {set(blanks)}, not on black")
                    # Once the answers name screen, the mouse is left to it (screen passes
                    # the modes on to its own terminal): one Esc, and nothing after it, saves
                    # and ends.
                    check(not mouse_reported(run.terminal), f"{case}: the mouse is reported")
                    run.terminal.keys("Escape")
                    status, cells = run.wait_for_exit()
                    check(status == 0, f"{case}: exit status {status}")
                    shown = [cells.text(row, 80) for row in range(1, len(cells.rows) + 1)]
                    check(not any(SHADE in line for line in shown), f"{case}: a frame glyph is left")
                finally:
                    # screen outlives the pane it ran in: end the session itself, by the
                    # configuration file that only it was started with (its commands by
                    # socket do not reach it under every user).
                    subprocess.run(["pkill", "-f", rc], capture_output=True, timeout=DEADLINE)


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
            check(run.said("stderr.txt") == f"torvik: ended by SIG{signal_name}; the unsaved "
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
            check(run.said("stderr.txt") == "",
                  f"SIG{signal_name}: standard error holds {run.file('stderr.txt')!r}")


@contextlib.contextmanager
def small_disk(run):
    """A tmpfs at `full` in the run's folder, with room for one level but not for a second,
    holding OLD_LEVEL as level.map; unmounted again at the end. Only root may mount it."""
    disk = os.path.join(run.workdir, "full")
    os.mkdir(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", disk],
                             capture_output=True)
    if os.geteuid() != 0 or mounted.returncode != 0:
        raise Skip("a small tmpfs can be mounted only by root")
    try:
        with open(os.path.join(disk, "level.map"), "wb") as out:
            out.write(OLD_LEVEL)
        yield disk
    finally:
        subprocess.run(["umount", disk], check=True)


def scenario_full_disk_rescue(binary):
    # FILE on a tmpfs with room for one level but not for a second: the save and the rescue
    # beside FILE fail, and the edits go to the user's state directory under $HOME, which is
    # made for them. Only root may mount the tmpfs.
    with Run(binary, "fulldisk", arguments=["full/level.map"], held=True) as run:
        with small_disk(run) as disk:
            run.go()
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
        state = os.path.join(run.home, ".local", "state", "torvik")
        rescues = os.listdir(state)
        check(len(rescues) == 1 and re.fullmatch(r"level\.map\.\d{8}-\d{6}\.save", rescues[0]),
              f"the state directory holds {rescues}")
        rescue = os.path.join(state, rescues[0])
        with open(rescue, "rb") as source:
            check(source.read() == level_text([(21, 12)]), f"{rescue} is not the edits")
        check(os.stat(rescue).st_mode & 0o777 == 0o600, "the rescue is not for the user alone")
        check(os.stat(state).st_mode & 0o777 == 0o700, "the state directory is not private")
        full = "No space left on device (Disk full in module TORVIK   at address 0004:0013)"
        check(run.said("stderr.txt").splitlines() == [
            f"torvik: cannot save full/level.map: {full}",
            f"torvik: tried to keep the unsaved level in full/level.map.save: {full}",
            f"torvik: the unsaved level is kept in {rescue}"],
            f"standard error holds {run.file('stderr.txt')!r}")


def close_window_once(binary, shell):
    """Starts the editor from an interactive `shell` in a tmux window of a server of its own,
    places one wall and closes the window, as a user ends work by closing the terminal. The
    shell dies of the hang-up and passes it on, or not, as it does. Returns the editor's
    standard error and whether level.map.save holds the edit."""
    workdir = tempfile.mkdtemp(prefix=f"torvik-closed-{shell}-")
    terminal = None
    try:
        home = os.path.join(workdir, "home")
        os.mkdir(home)
        environment = f"HOME='{home}' TMPDIR='{workdir}' ENV=/dev/null"
        terminal = Terminal(f"closed-{shell}", f"env {environment} {shell} -i", 80, 30, workdir)
        # The shell's own prompt and start files do not matter: the command line is typed.
        terminal.keys(f"""sh -c 'echo $$ > editor.pid; exec "$0"' '{binary}' 2> stderr.txt""",
                      "Enter")
        terminal.wait_until(lambda c: any(c.text(row).startswith("laad bestand? J/N")
                                          for row in range(1, 4)), "the question")
        terminal.keys("n")
        terminal.wait_until(lambda c: c.text(1).rstrip() == STATUS_LINE, "the editor")
        terminal.keys("Right", "Space", "Left")
        terminal.wait_until(lambda c: c.at(12, 21) == (SHADE, BROWN), "the wall")
        with open(os.path.join(workdir, "editor.pid")) as source:
            editor = int(source.read())
        terminal._tmux("kill-window")
        deadline = time.monotonic() + DEADLINE
        while os.path.exists(f"/proc/{editor}") and \
                open(f"/proc/{editor}/stat").read().rsplit(")", 1)[1].split()[0] != "Z":
            check(time.monotonic() < deadline, "the editor outlived its window")
            time.sleep(0.01)
        with open(os.path.join(workdir, "stderr.txt")) as source:
            errors = notices(source.read())
        rescue = os.path.join(workdir, "level.map.save")
        kept = os.path.exists(rescue) and open(rescue, "rb").read() == level_text([(21, 12)])
        return errors, kept
    finally:
        if terminal:
            terminal.close()
        shutil.rmtree(workdir, ignore_errors=True)


def closed_windows(binary, shell, runs=3):
    if shutil.which(shell) is None:
        raise Skip(f"{shell} is not installed")
    for run in range(runs):
        errors, kept = close_window_once(binary, shell)
        check(kept, f"run {run + 1}: no level.map.save with the edit; standard error {errors!r}")
        check(errors == "torvik: ended by SIGHUP; the unsaved level is kept in level.map.save\n",
              f"run {run + 1}: standard error holds {errors!r}")


def scenario_closed_window_bash(binary):
    closed_windows(binary, "bash")


def scenario_closed_window_dash(binary):
    closed_windows(binary, "dash")


def journal_level(path):
    """The level of the last whole record of the journal at `path`, as a save writes it;
    None when it holds none."""
    values = last_values(path)
    if values is None:
        return None
    return "".join(f"{'-' if value < 0 else ' '}{abs(int(value))} \r\n"
                   for value in values).encode()


def wait_for(condition, what):
    deadline = time.monotonic() + DEADLINE
    while not condition():
        check(time.monotonic() < deadline, f"timed out waiting for {what}")
        time.sleep(0.01)


def start_again(binary, run, name, arguments="", errors="2> stderr2.txt"):
    """The editor started once more in the run's folder, in a terminal of its own; its
    standard error goes to stderr2.txt, or where `errors` redirects it ("": the terminal)."""
    script = os.path.join(run.workdir, f"{name}.sh")
    with open(script, "w") as out:
        out.write(f"HOME='{run.home}'; TMPDIR='{run.workdir}/tmp'; export HOME TMPDIR\n"
                  f"sh -c 'echo $$ > editor2.pid; exec \"$0\" \"$@\"' '{binary}' {arguments} "
                  f"{errors}\necho \"exit=$?\"\nexec cat > /dev/null\n")
    return Terminal(name, f"sh {script}", 80, 30, run.workdir)


def scenario_journal_after_kill(binary):
    # SIGKILL, which no handler sees, once the editor is idle with its edits on screen: the
    # next start keeps them in a rescue and says so once, after its own run, within 80
    # columns.
    with Run(binary, "killed") as run:
        with open(os.path.join(run.workdir, "level.map"), "wb") as out:
            out.write(OLD_LEVEL)
        start_editing(run)
        run.terminal.keys("Right", "Space", "Up", "s", "Down")
        run.terminal.wait_until(cursor_at(12, 21), "the cursor back at row 12, column 21")
        edited = level_text([(21, 12)], [(21, 11)])
        journal = os.path.join(run.workdir, JOURNAL)
        wait_for(lambda: journal_level(journal) == edited, "the journal of the level on screen")
        check(os.stat(journal).st_mode & 0o777 == 0o600, "the journal is not for the user alone")
        pid = run.editor_pid()
        os.kill(pid, signal.SIGKILL)
        wait_for(lambda: process_gone(pid), "the editor to die")
        # Standard error on the terminal: what the shell's screen shows once the editor is gone.
        again = start_again(binary, run, "again", errors="")
        try:
            again.wait_until(lambda c: c.text(1).startswith("laad bestand? J/N"), "the question")
            again.keys("j")
            again.wait_until(lambda c: c.at(5, 5) == (SHADE, BROWN), "the old level loaded")
            again.keys("Escape")
            cells = again.wait_until(lambda c: any(c.text(row).startswith("exit=0")
                                                   for row in range(1, 31)),
                                     "the second editor to end")
        finally:
            again.close()
        rows = [cells.text(row, 80).rstrip() for row in range(1, 31)]
        shown = "".join(row + "\n" for row in rows if row and not row.startswith("exit="))
        line = notices(shown).splitlines()
        check(len(line) == 1 and re.fullmatch(
            r"torvik: the edits of an editor of level\.map that ended without saving, as they "
            r"stood at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC, are kept in level\.map\.save; "
            r"`torvik --recover` goes on with them", line[0]),
            f"the shell's screen shows {shown!r}")
        check(run.file("level.map.save", "rb") == edited, "level.map.save is not the level on screen")
        check(run.file("level.map", "rb") == OLD_LEVEL, "level.map changed")
        check(not run.exists(JOURNAL), "the journal is still there")


def scenario_journal_in_state_directory(binary):
    # The level's directory, a tmpfs with no room for the journal: the journal goes to the
    # state directory, and after SIGKILL the next start rescues from there (where the rescue
    # goes too, for the same lack of room). Only root may mount the tmpfs.
    with Run(binary, "statejournal", arguments=["full/level.map"], held=True) as run:
        with small_disk(run) as disk:
            run.go()
            start_editing(run)
            run.terminal.keys("Right", "Space", "Right")
            run.terminal.wait_until(lambda c: c.at(12, 21) == (SHADE, BROWN), "the wall")
            state = os.path.join(run.home, ".local", "state", "torvik")
            edited = level_text([(21, 12)])

            def journals():
                if not os.path.isdir(state):
                    return []
                return [os.path.join(state, name) for name in os.listdir(state)
                        if name.endswith(".journal")]

            wait_for(lambda: any(journal_level(path) == edited for path in journals()),
                     "the journal in the state directory")
            check(os.listdir(disk) == ["level.map"], f"the full disk holds {os.listdir(disk)}")
            pid = run.editor_pid()
            os.kill(pid, signal.SIGKILL)
            wait_for(lambda: process_gone(pid), "the editor to die")
            again = start_again(binary, run, "again", "full/level.map")
            try:
                again.wait_until(lambda c: c.text(1).startswith("laad bestand? J/N"), "the question")
                # Ended unedited: nothing of its own to rescue, and its journal goes.
                os.kill(int(run.file("editor2.pid")), signal.SIGTERM)
                again.wait_until(lambda c: any(c.text(row).startswith("exit=143")
                                               for row in range(1, 31)), "the second editor's end")
            finally:
                again.close()
            with open(os.path.join(disk, "level.map"), "rb") as source:
                check(source.read() == OLD_LEVEL, "full/level.map changed")
        # After the line of the place that refused the rescue, beside the level file.
        said = re.compile(r"torvik: the edits of an editor of full/level\.map that ended "
                          r"without saving, as they stood at .* UTC, are kept in (\S+)")
        lines = run.said("stderr2.txt").splitlines()
        matches = [said.fullmatch(line) for line in lines if said.fullmatch(line)]
        check(len(matches) == 1 and matches[0][1].startswith(state),
              f"standard error holds {lines}")
        match = matches[0]
        with open(match[1], "rb") as source:
            check(source.read() == edited, f"{match[1]} is not the level on screen")
        check(journals() == [], f"journals left: {journals()}")


def refused_on_a_terminal(binary, run, name, prefix=(), home=None):
    """Starts a second editor of `name` on a terminal of its own, behind the command
    `prefix`, with `home` (the run's by default) as its HOME; returns its exit status, its
    standard error and what it wrote to the terminal."""
    controller, terminal = open_terminal()
    try:
        environment = dict(os.environ, HOME=home or run.home, TERM="xterm")
        second = subprocess.run([*prefix, binary, name], stdin=terminal, stdout=terminal,
                                stderr=subprocess.PIPE, cwd=run.workdir, env=environment,
                                timeout=DEADLINE)
        os.set_blocking(controller, False)
        try:
            shown = os.read(controller, 65536)
        except BlockingIOError:
            shown = b""
        return second.returncode, notices(second.stderr.decode()), shown
    finally:
        os.close(controller)
        os.close(terminal)


def scenario_second_editor_refused(binary):
    # The same file by its name, by a symbolic link and by a hard link from another folder.
    with Run(binary, "second") as run:
        with open(os.path.join(run.workdir, "level.map"), "wb") as out:
            out.write(OLD_LEVEL)
        os.symlink("level.map", os.path.join(run.workdir, "link.map"))
        os.mkdir(os.path.join(run.workdir, "elsewhere"))
        os.link(os.path.join(run.workdir, "level.map"),
                os.path.join(run.workdir, "elsewhere", "hard.map"))
        start_editing(run)
        run.terminal.keys("Right", "Space", "Right")
        run.terminal.wait_until(lambda c: c.at(12, 21) == (SHADE, BROWN), "the wall")
        pid = run.editor_pid()
        for name in ("level.map", "link.map", "elsewhere/hard.map"):
            status, errors, shown = refused_on_a_terminal(binary, run, name)
            check(status == 1, f"{name}: exit status {status}")
            check(shown == b"", f"{name}: the second editor wrote {shown[:80]!r} to its terminal")
            check(re.fullmatch(
                rf"torvik: cannot edit {re.escape(name)}: another editor has it open: process "
                rf"{pid} since \d{{4}}-\d\d-\d\d \d\d:\d\d:\d\d UTC \(Permission denied in module "
                r"TORVIK   at address 0004:0016\)\n", errors), f"{name}: standard error {errors!r}")
        shown = subprocess.run([os.path.join(os.path.dirname(binary), "torvik-map"), "show",
                                "--plain", "level.map"], cwd=run.workdir, capture_output=True)
        check(shown.returncode == 0, f"torvik-map show: {shown.stderr!r}")
        run.terminal.keys("s", "Escape")
        status, cells = run.wait_for_exit()
        check(status == 0, f"the first editor: exit status {status}")
        run.expect_terminal_given_back(cells)
        check(run.file("level.map", "rb") == level_text([(21, 12)], [(22, 12)]),
              "the first editor's save is not its level")


REFUSED = (r"torvik: cannot edit {name}: another editor has it open: process {pid} since "
           r"\d{{4}}-\d\d-\d\d \d\d:\d\d:\d\d UTC \(Permission denied in module TORVIK   at "
           r"address 0004:0016\)\n")


def expect_refused(binary, run, name, **second):
    """A second editor of `name` is refused, in words that name the first editor."""
    try:
        status, errors, shown = refused_on_a_terminal(binary, run, name, **second)
    except subprocess.TimeoutExpired:
        raise Failure(f"the second editor of {name} was not refused, and went on") from None
    check(status == 1, f"the second editor: exit status {status}, standard error {errors!r}")
    check(shown == b"", f"the second editor wrote {shown[:80]!r} to its terminal")
    check(re.fullmatch(REFUSED.format(name=re.escape(name), pid=run.editor_pid()), errors),
          f"the second editor's standard error: {errors!r}")


def team_member(name, group):
    """A user of the group `group`, made once; its id."""
    if subprocess.run(["id", "-u", name], capture_output=True).returncode != 0:
        subprocess.run(["useradd", "--no-create-home", "--gid", group, name], check=True,
                       capture_output=True)
    return int(subprocess.run(["id", "-u", name], capture_output=True, text=True,
                              check=True).stdout)


def scenario_second_user_refused(binary):
    # Two users of one group edit a level in a group directory (setgid, group-writable): the
    # second is refused, though the first one's journal is for its owner's eyes alone.
    if os.geteuid() != 0 or shutil.which("useradd") is None:
        raise Skip("only root can make the two users")
    if subprocess.run(["getent", "group", "torvik-team"], capture_output=True).returncode:
        subprocess.run(["groupadd", "torvik-team"], check=True, capture_output=True)
    first, second = (team_member(name, "torvik-team") for name in ("torvik-ann", "torvik-ben"))
    with editor_for_everyone(binary) as shared:
        two_users_of_one_level(shared, first, second)


@contextlib.contextmanager
def editor_for_everyone(binary):
    """A copy of the editor that any user may run: the build folder may lie in a folder
    that only its owner can enter, as a clone made by mktemp -d does."""
    folder = tempfile.mkdtemp(prefix="torvik-shared-")
    try:
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, "torvik")
        shutil.copy(binary, copy)
        os.chmod(copy, 0o755)
        yield copy
    finally:
        shutil.rmtree(folder)


def two_users_of_one_level(binary, first, second):
    # The pane's shell turns into the first user only once its folder is open to that user.
    as_first = ("sh -c 'until [ -e go ]; do sleep 0.01; done; exec \"$0\" \"$@\"' setpriv "
                "--reuid=torvik-ann --regid=torvik-team --init-groups")
    with Run(binary, "twousers", arguments=["team/level.map"], held=True, inside=as_first) as run:
        os.chmod(run.workdir, 0o777)
        team = os.path.join(run.workdir, "team")
        os.mkdir(team)
        os.chown(team, 0, int(subprocess.run(["getent", "group", "torvik-team"],
                                              capture_output=True, text=True,
                                              check=True).stdout.split(":")[2]))
        os.chmod(team, 0o2775)
        level = os.path.join(team, "level.map")
        with open(level, "wb") as out:
            out.write(OLD_LEVEL)
        os.chown(level, first, -1)
        os.chmod(level, 0o664)
        os.chown(run.home, first, -1)
        other_home = os.path.join(run.workdir, "ben")
        os.mkdir(other_home)
        os.chown(other_home, second, -1)
        run.go()
        start_editing(run)
        run.terminal.keys("Right", "Space", "Right")
        run.terminal.wait_until(lambda c: c.at(12, 21) == (SHADE, BROWN), "the wall")
        expect_refused(binary, run, "team/level.map", home=other_home,
                       prefix=["setpriv", "--reuid=torvik-ben", "--regid=torvik-team",
                               "--init-groups"])
        run.terminal.keys("Escape")
        status, _ = run.wait_for_exit()
        check(status == 0, f"the first editor: exit status {status}")
        with open(level, "rb") as source:
            check(source.read() == level_text([(21, 12)]), "the first editor's save is not its level")


@contextlib.contextmanager
def bindfs_mount(run):
    """The run's folder `mount`, a bindfs view of `beneath` (FUSE, without unnamed files),
    with HOME inside it; unmounted again at the end. Only root may mount it."""
    if os.geteuid() != 0 or shutil.which("bindfs") is None or not os.path.exists("/dev/fuse"):
        raise Skip("bindfs, /dev/fuse and root are needed for a FUSE mount")
    beneath, mount = (os.path.join(run.workdir, name) for name in ("beneath", "mount"))
    os.mkdir(beneath)
    os.mkdir(mount)
    if subprocess.run(["bindfs", beneath, mount], capture_output=True).returncode != 0:
        raise Skip("bindfs cannot mount here")
    try:
        os.mkdir(os.path.join(mount, "home"))
        yield mount
    finally:
        subprocess.run(["fusermount", "-u", "-z", mount], check=True)


def scenario_second_editor_refused_on_fuse(binary):
    # On FUSE without unnamed files a journal is made under a hidden name, which the file
    # system keeps, hidden, while it is open, and may know as a file of its own. A second
    # editor is refused all the same, for a level file that is there and for one that the
    # first editor is to make, where only the journal tells.
    for name, answer in (("mount/level.map", "j"), ("mount/new.map", "n")):
        with Run(binary, "fuse", arguments=[name], held=True,
                 before='HOME="$PWD/mount/home"; export HOME') as run:
            with bindfs_mount(run) as mount:
                with open(os.path.join(mount, "level.map"), "wb") as out:
                    out.write(OLD_LEVEL)
                run.home = os.path.join(mount, "home")
                run.go()
                run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"),
                                        "the question")
                run.terminal.keys(answer, "Right", "Space", "Right")
                run.terminal.wait_until(lambda c: c.at(12, 21) == (SHADE, BROWN), "the wall")
                journal = os.path.join(os.path.dirname(os.path.join(run.workdir, name)),
                                       "." + os.path.basename(name) + ".torvik-journal")
                wait_for(lambda: os.path.exists(journal), "the journal")
                expect_refused(binary, run, name)
                run.terminal.keys("Escape")
                status, _ = run.wait_for_exit()
                check(status == 0, f"{name}: the first editor's exit status {status}")


def scenario_locks_fail(binary):
    # Every lock of the first editor fails with ENOLCK (strace injects it): it says so at the
    # start, and a second editor, whose locks work, does not take its journal for one left
    # behind by an editor that ended.
    tools = tempfile.mkdtemp(prefix="torvik-nolocks-tools-")
    traced = traced_editor(tools, binary, "fcntl,flock", "error=ENOLCK")
    try:
        locks_fail_behind(binary, traced)
    finally:
        shutil.rmtree(tools)


def locks_fail_behind(binary, traced):
    with Run(traced, "nolocks", held=True) as run:
        with open(os.path.join(run.workdir, "level.map"), "wb") as out:
            out.write(OLD_LEVEL)
        run.go()
        start_editing(run)
        run.terminal.keys("Right", "Space", "Right")
        run.terminal.wait_until(lambda c: c.at(12, 21) == (SHADE, BROWN), "the wall")
        journal = os.path.join(run.workdir, JOURNAL)
        wait_for(lambda: journal_level(journal) == level_text([(21, 12)]), "the journal")
        again = start_again(binary, run, "again")
        try:
            again.wait_until(lambda c: c.text(1).startswith("laad bestand? J/N"),
                             "the second editor's question")
            os.kill(int(run.file("editor2.pid")), signal.SIGTERM)
            again.wait_until(lambda c: any(c.text(row).startswith("exit=143")
                                           for row in range(1, 31)), "the second editor's end")
        finally:
            again.close()
        second = run.said("stderr2.txt")
        check("ended without saving" not in second and not run.exists("level.map.save"),
              f"the second editor took the live journal: {second!r}")
        check(re.search(r"torvik: \S+/\.level\.map\.torvik-journal is left alone: its maker could "
                        r"not lock it, so its editor may still be running\n", second),
              f"the second editor said {second!r}")
        check(os.path.exists(journal), "the live editor's journal is gone")
        run.terminal.keys("Escape")
        status, _ = run.wait_for_exit()
        check(status == 0, f"the first editor: exit status {status}")
        check(run.file("level.map", "rb") == level_text([(21, 12)]), "the first editor's level")
        check("torvik: cannot lock the journal of level.map: No locks available; a second editor "
              "of this level will not be refused" in run.said("stderr.txt").splitlines(),
              f"the first editor said {run.file('stderr.txt')!r}")


def scenario_level_replaced_during_edit(binary):
    # Another program replaces level.map while the editor runs: the save goes ahead, and
    # what it replaced is kept and said.
    theirs = level_text(walls=[(7, 7)])
    with Run(binary, "replaced") as run:
        level = os.path.join(run.workdir, "level.map")
        with open(level, "wb") as out:
            out.write(OLD_LEVEL)
        run.terminal.wait_until(lambda c: c.text(1).startswith("laad bestand?"), "the question")
        run.terminal.keys("j")
        run.terminal.wait_until(lambda c: c.at(5, 5) == (SHADE, BROWN), "the loaded wall")
        run.terminal.keys("Right", "Space", "Right")
        run.terminal.wait_until(lambda c: c.at(12, 21) == (SHADE, BROWN), "the wall")
        with open(level + ".new", "wb") as out:
            out.write(theirs)
        os.rename(level + ".new", level)
        run.terminal.keys("Escape")
        status, _ = run.wait_for_exit()
        check(status == 0, f"exit status {status}")
        check(run.file("level.map~", "rb") == theirs, "level.map~ is not the other program's level")
        check(run.said("stderr.txt") == "torvik: level.map had changed on disk since the editor "
              "read it; the version that the save replaced is kept in level.map~\n",
              f"standard error holds {run.file('stderr.txt')!r}")


def scenarios_of(names):
    """The scenarios of a script, by name without "scenario_", from its globals()."""
    return {name[len("scenario_"):]: function for name, function in names.items()
            if name.startswith("scenario_")}


def run_command_line(scenarios, needs=()):
    """`SCRIPT --list`, or `SCRIPT BINARY SCENARIO`: runs that scenario on BINARY when every
    program of `needs` is installed; returns the exit status."""
    if sys.argv[1:] == ["--list"]:
        print(";".join(scenarios), end="")
        return 0
    if len(sys.argv) != 3 or sys.argv[2] not in scenarios:
        print(f"usage: {sys.argv[0]} BINARY {{{','.join(scenarios)}}}", file=sys.stderr)
        return 2
    for program in needs:
        if shutil.which(program) is None:
            print(f"FAIL: {program} is not installed; these tests need it", file=sys.stderr)
            return 1
    binary = os.path.realpath(sys.argv[1])
    return outcome(sys.argv[2], lambda: scenarios[sys.argv[2]](binary))


if __name__ == "__main__":
    sys.exit(run_command_line(scenarios_of(globals()), needs=["tmux"]))
