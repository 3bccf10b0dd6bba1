#!/usr/bin/env python3
"""Runs the editor on a pseudo-terminal whose far side is xterm.js, headless under node: the
editor's output goes to xterm.js and xterm.js's answers back to the editor. The picture of a
busy level must then be, cell by cell, what `torvik-map show --plain` shows, whatever TERM
and the locale claim.

Usage: xterm_replay.py --list | BINARY XTERM_MODULE SCENARIO
"""

import base64
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_format import SLOTS  # noqa: E402
from pty_harness import open_terminal, spawn  # noqa: E402
from terminal_e2e import (FACE, SHADE, Failure, Skip, busy_level_json, check,  # noqa: E402
                          outcome)

DEADLINE = 10.0
ROWS, COLUMNS = 24, 80
# TERM with an entry, one with few abilities, and one without an entry here; each in a UTF-8
# locale, in C, and with no locale variable at all.
TERMS = ["xterm-256color", "xterm", "vt100", "xterm-kitty"]
LOCALES = {"utf8": "C.UTF-8", "c": "C", "unset": None}
SCENARIOS = [f"{term}-{locale}" for term in TERMS for locale in LOCALES]
BROWNS = (3, 130, "#aa5500")  # brown as the 16 colours, the cube and RGB write it


class XtermJs:
    """node with xterm_screen.js; the answers it sends go to the function `answer[0]`."""

    def __init__(self, module, answer):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xterm_screen.js")
        self.process = subprocess.Popen(["node", script, module, str(COLUMNS), str(ROWS)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.dumps = queue.Queue()
        self.lock = threading.Lock()
        self.next_dump = 0
        threading.Thread(target=self._read, args=(answer,), daemon=True).start()
        self.dumps.get(timeout=DEADLINE)  # ready: a terminal is there before the program

    def _read(self, answer):
        for line in self.process.stdout:
            message = json.loads(line)
            if "answer" in message:
                answer[0](base64.b64decode(message["answer"]))
            else:
                self.dumps.put(message)

    def _send(self, message):
        with self.lock:
            self.process.stdin.write((json.dumps(message) + "\n").encode())
            self.process.stdin.flush()

    def write(self, data):
        self._send({"out": base64.b64encode(data).decode()})

    def screen(self):
        self.next_dump += 1
        self._send({"dump": self.next_dump})
        while True:
            message = self.dumps.get(timeout=DEADLINE)
            if message["dump"] == self.next_dump:
                return message

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=DEADLINE)


def text(screen, row):
    return "".join(cell[0] for cell in screen["cells"][row - 1][:40])


def run_scenario(binary, module, name):
    term, locale = name.rsplit("-", 1)
    mapper = os.path.join(os.path.dirname(binary), "torvik-map")
    if not os.path.exists(mapper):
        raise Skip("torvik-map is not built beside the editor")
    with tempfile.TemporaryDirectory() as workdir:
        level = os.path.join(workdir, "level.map")
        subprocess.run([mapper, "from-json", "-", "-o", level], input=busy_level_json().encode(),
                       check=True, capture_output=True, timeout=DEADLINE)
        plain = subprocess.run([mapper, "show", "--plain", level], check=True,
                               capture_output=True, timeout=DEADLINE).stdout.decode().split("\n")
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir,
                       "TERM": term}
        if LOCALES[locale]:
            environment["LANG"] = LOCALES[locale]
        master, slave = open_terminal(ROWS, COLUMNS)
        xterm = XtermJs(module, [lambda data: os.write(master, data)])
        editor = spawn([binary], slave, stderr=subprocess.PIPE, cwd=workdir, env=environment)
        os.close(slave)

        def forward():
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return
                if not data:
                    return
                xterm.write(data)

        threading.Thread(target=forward, daemon=True).start()
        try:
            drive(editor, master, xterm, plain, name)
        finally:
            if editor.poll() is None:
                editor.kill()
            editor.wait(timeout=DEADLINE)
            xterm.close()
            os.close(master)


def wait_for(xterm, condition, what):
    deadline = time.monotonic() + DEADLINE
    while True:
        screen = xterm.screen()
        if condition(screen):
            return screen
        if time.monotonic() > deadline:
            shown = "\n".join(text(screen, row) for row in range(1, ROWS + 1))
            raise Failure(f"timed out waiting for {what}; xterm.js shows:\n{shown}")
        time.sleep(0.02)


def drive(editor, master, xterm, plain, name):
    wait_for(xterm, lambda s: text(s, 1).startswith("laad bestand? J/N"), "the question")
    os.write(master, b"j")
    screen = wait_for(xterm, lambda s: s["cells"][20][26][0] == FACE, "the busy level")
    for row in range(1, 24):
        wanted = plain[row - 1].ljust(40)
        for column in range(1, 41):
            shown = screen["cells"][row - 1][column - 1][0]
            check((row, column) == (12, 20) or shown == wanted[column - 1],
                  f"{name}: cell {row},{column} shows {shown!r}, wanted {wanted[column - 1]!r};"
                  f" row {row} is {text(screen, row)!r}")
    walls = [screen["cells"][2 + i // 38][1 + i % 38] for i in range(SLOTS["walls"])]
    check(all(cell[0] == SHADE and cell[1] in BROWNS for cell in walls),
          f"{name}: a wall is not the brown shade")
    check(all(screen["cells"][row][column][2] is None for row in range(ROWS)
              for column in range(40, COLUMNS)), f"{name}: colour right of the picture")
    os.write(master, b"\x1b")
    editor.wait(timeout=DEADLINE)
    check(editor.returncode == 0, f"{name}: exit status {editor.returncode}, "
          f"standard error {editor.stderr.read()!r}")
    screen = wait_for(xterm, lambda s: not s["alternate"], "the normal screen back")


def install_skipped(module):
    """Why install_xterm_headless.sh did not install the module, as it wrote beside its link."""
    link = os.path.dirname(os.path.dirname(os.path.dirname(module)))
    try:
        with open(link + ".skipped", encoding="utf-8") as reason:
            return reason.read().strip()
    except FileNotFoundError:
        return "its install test has not run"


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(SCENARIOS), end="")
        return 0
    if len(sys.argv) != 4 or sys.argv[3] not in SCENARIOS:
        print(f"usage: {sys.argv[0]} BINARY XTERM_MODULE {{{','.join(SCENARIOS)}}}",
              file=sys.stderr)
        return 2
    binary, module, name = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]), sys.argv[3]
    def scenario():
        if shutil.which("node") is None:
            raise Skip("node is not installed")
        if not os.path.exists(module):
            raise Skip(f"@xterm/headless is not installed: {install_skipped(sys.argv[2])}")
        run_scenario(binary, module, name)

    return outcome(name, scenario)


if __name__ == "__main__":
    sys.exit(main())
