#!/usr/bin/env python3
"""The start that finds the edits of an editor that ended without saving, with the real
fault at each point: SIGKILL there, as strace injects it or as the test sends it while strace
holds the call, a record damaged as a disk damages it, a level replaced after a SIGKILL; and
`torvik --recover`, which goes on with such edits. Each editor runs on a pty of its own.

Usage: recovery_faults.py BINARY SCENARIO"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journal_kills import (DEADLINE, FIRST, JOURNAL, LEFT, OLD, Editor,  # noqa: E402
                           journal_level, journal_with, level_text, saved)
from terminal_e2e import Skip, check, notices, run_command_line, scenarios_of  # noqa: E402

WALL_AFTER_OLD = saved(level_text(walls=[(5, 5), (21, 12)]))  # OLD loaded, and one wall


class Folder:
    """A folder of its own with HOME, TMPDIR and `level.map`, removed afterwards."""

    def __init__(self, name, level=OLD, journal=None):
        self.path = tempfile.mkdtemp(prefix=f"torvik-recovery-{name}-")
        self.state = os.path.join(self.path, "home", ".local", "state", "torvik")
        os.mkdir(os.path.join(self.path, "home"))
        os.mkdir(os.path.join(self.path, "tmp"))
        self.write("level.map", level)
        if journal is not None:
            descriptor = os.open(self.at(JOURNAL), os.O_WRONLY | os.O_CREAT, 0o600)
            os.write(descriptor, journal)
            os.close(descriptor)

    def at(self, name):
        return os.path.join(self.path, name)

    def write(self, name, content):
        with open(self.at(name), "wb") as out:
            out.write(content)

    def read(self, name):
        with open(self.at(name), "rb") as source:
            return source.read()

    def names(self):
        return sorted(name for name in os.listdir(self.path)
                      if name not in ("home", "tmp", "stderr"))

    def marks(self):
        return sorted(name for name in os.listdir(self.state) if name.startswith("editing."))

    def errors(self):
        """What the editors wrote to standard error since the last call, each notice on one
        line again."""
        try:
            text = self.read("stderr").decode()
        except FileNotFoundError:
            return ""
        os.remove(self.at("stderr"))
        return notices(text)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        shutil.rmtree(self.path, ignore_errors=True)


def traced(binary, *options):
    if shutil.which("strace") is None:
        raise Skip("strace is not installed")
    return ["strace", "-f", "-qq", "-o", "/dev/null", *options, binary]


def edit_until_journaled(editor, folder, answer, level):
    """The answer, a wall right of the start, and the idle moment that journals `level`."""
    check(editor.wait_for(editor.asked), "the editor never asked its question")
    editor.type(answer)
    time.sleep(0.05)
    editor.type(b"\x1b[C ")
    check(editor.wait_for(lambda: journal_level(folder.at(JOURNAL)) == level),
          "the journal never held the level on screen")


def kill(editor):
    os.killpg(editor.process.pid, signal.SIGKILL)
    editor.end()


def clean_start(binary, folder):
    """An editor started and ended with SIGTERM at its question, as a user might; its
    standard error."""
    editor = Editor([binary], folder.path)
    check(editor.wait_for(editor.asked), "the clean start never asked its question")
    editor.process.send_signal(signal.SIGTERM)
    status = editor.end()
    check(status == 128 + signal.SIGTERM, f"the clean start ended with {status}")
    return folder.errors()


def scenario_kill_before_the_journal_goes(binary):
    # SIGKILL as the start that rescued a journal removes it: the next start finds the
    # rescue it made and says where it is, without a second copy.
    with Folder("twice", journal=journal_with(level_text(walls=[(9, 9)]))) as folder:
        editor = Editor(traced(binary, "-P", folder.at(JOURNAL), "-e", "trace=unlink,unlinkat",
                               "-e", "inject=unlink,unlinkat:signal=SIGKILL:when=1"), folder.path)
        editor.end()
        check(folder.names() == [JOURNAL, "level.map", "level.map.save"],
              f"killed as the journal went, the folder holds {folder.names()}")
        check(folder.read("level.map.save") == LEFT, "level.map.save is not the journal's level")
        folder.errors()
        errors = clean_start(binary, folder)
        check(folder.names() == ["level.map", "level.map.save"],
              f"after the next start the folder holds {folder.names()}")
        check(re.search(r"are kept in level\.map\.save; `torvik --recover` goes on with them\n",
                        errors), f"the next start said {errors!r}")


def scenario_kill_after_the_save(binary):
    # SIGKILL once the save's rename has put the edits into level.map, before the journal
    # goes: the next start keeps no copy of what level.map holds, and says nothing of it.
    with Folder("saved") as folder:
        editor = Editor(traced(binary, "-e", "trace=rename,renameat,renameat2", "-e",
                               "inject=rename,renameat,renameat2:delay_exit=5000000:when=1"),
                        folder.path)
        edit_until_journaled(editor, folder, b"n", FIRST)
        editor.type(b"\x1b")
        check(editor.wait_for(lambda: folder.read("level.map") == FIRST),
              "the save never renamed the level into place")
        kill(editor)
        check(journal_level(folder.at(JOURNAL)) == FIRST, "the journal went before the kill")
        folder.errors()
        errors = clean_start(binary, folder)
        # The kill lands inside the save, after the swap of names: the replaced level may
        # still stand under the save's hidden name, which is no copy of the journal's.
        names = [name for name in folder.names() if not re.fullmatch(r"\.level\.map\.\w{6}", name)]
        check(names == ["level.map"], f"the folder holds {folder.names()}")
        check("without saving" not in errors, f"the next start said {errors!r}")


def scenario_damaged_record_is_said(binary):
    # A journal whose one record a disk damaged: removed, and said.
    with Folder("damaged") as folder:
        editor = Editor([binary], folder.path)
        edit_until_journaled(editor, folder, b"n", FIRST)
        kill(editor)
        with open(folder.at(JOURNAL), "r+b") as journal:
            journal.seek(512 + 4608 + 100)  # the first record goes into the second slot
            byte = journal.read(1)
            journal.seek(-1, os.SEEK_CUR)
            journal.write(bytes([byte[0] ^ 1]))
        folder.errors()
        errors = clean_start(binary, folder)
        said = f"torvik: {folder.at(JOURNAL)} held no whole record and was removed\n"
        check(errors == said, f"the next start said {errors!r}")
        check(folder.names() == ["level.map"], f"the folder holds {folder.names()}")


def scenario_stale_mark_is_removed(binary):
    # An editor killed, and its level replaced since (a new inode), leaves a mark by the old
    # one that no start of the level would meet again: the next start removes it.
    with Folder("mark") as folder:
        editor = Editor([binary], folder.path)
        edit_until_journaled(editor, folder, b"n", FIRST)
        kill(editor)
        check(len(folder.marks()) == 1, f"the state directory holds {folder.marks()}")
        folder.write("level.map.new", OLD)
        os.rename(folder.at("level.map.new"), folder.at("level.map"))
        clean_start(binary, folder)
        check(folder.marks() == [], f"marks left: {folder.marks()}")


def scenario_recover_after_a_kill(binary):
    # SIGKILL after edits; `torvik --recover`, J and Esc, at once or after a start that made
    # the rescue: level.map holds the edits, level.map~ the level before, nothing else stays.
    for first_a_start in (False, True):
        with Folder("recover") as folder:
            editor = Editor([binary], folder.path)
            edit_until_journaled(editor, folder, b"j", WALL_AFTER_OLD)
            kill(editor)
            if first_a_start:
                clean_start(binary, folder)
                check(folder.read("level.map.save") == WALL_AFTER_OLD, "no rescue was made")
            folder.errors()
            again = Editor([binary, "--recover"], folder.path)
            check(again.wait_for(again.asked), "--recover never asked its question")
            again.type(b"j")
            time.sleep(0.1)
            again.type(b"\x1b")
            status = again.end()
            check(status == 0, f"--recover ended with {status}: {folder.errors()!r}")
            check(folder.read("level.map") == WALL_AFTER_OLD, "level.map does not hold the edits")
            check(folder.read("level.map~") == OLD, "level.map~ is not the level before")
            check(folder.names() == ["level.map", "level.map~"],
                  f"after a rescue first: {first_a_start}, the folder holds {folder.names()}")


def scenario_recover_without_edits(binary):
    # Nothing to go on with: said, exit status 1, and the terminal never touched.
    with Folder("nothing") as folder:
        editor = Editor([binary, "--recover"], folder.path)
        modes = termios.tcgetattr(editor.controller)
        deadline = time.monotonic() + DEADLINE
        while editor.alive() and time.monotonic() < deadline:
            time.sleep(0.01)
        check(termios.tcgetattr(editor.controller) == modes, "the terminal's modes changed")
        status = editor.end()
        check(status == 1, f"exit status {status}")
        check(editor.shown == b"", f"the editor wrote {editor.shown[:80]!r} to its terminal")
        errors = folder.errors()
        check(errors == "torvik: cannot recover level.map: no edits of an editor that ended "
              "without saving are left of it (File not found in module TORVIK   at address "
              "0004:0020)\n", f"standard error holds {errors!r}")
        check(folder.names() == ["level.map"], f"the folder holds {folder.names()}")


def readme_gitignore():
    """The lines of `.gitignore` that the README's section on version control gives."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
    with open(readme, encoding="utf-8") as text:
        section = re.search(r"^## Levels in version control\n(.*?)(?=^## )", text.read(),
                            re.M | re.S)
    check(section, "the README has no section on version control")
    block = re.search(r"lines of `\.gitignore`[^\n]*\n(?:[^\n]+\n)*\n((?:    \S[^\n]*\n)+)",
                      section[1])
    check(block, "the section gives no lines of .gitignore")
    return "".join(line[4:] + "\n" for line in block[1].splitlines())


def scenario_gitignore_of_the_readme(binary):
    # With the README's lines, `git status` shows nothing of the editor's own files: not the
    # journal while it edits, nor the backup and a rescue afterwards; only the level changed.
    if shutil.which("git") is None:
        raise Skip("git is not installed")
    with Folder("git") as folder:
        git = ["git", "-c", "user.name=t", "-c", "user.email=t@t"]
        # Without the GIT_ variables of a git that runs this test (a rebase's exec), whose
        # repository these commands would change instead of the folder's own.
        outside = {name: value for name, value in os.environ.items() if not name.startswith("GIT_")}

        def run_git(*arguments):
            return subprocess.run(git + list(arguments), cwd=folder.path, env=outside, check=True,
                                  capture_output=True, text=True).stdout

        def status():
            return run_git("status", "--porcelain")

        folder.write(".gitignore", readme_gitignore().encode())
        run_git("init", "-q", ".")
        with open(folder.at(".git/info/exclude"), "a") as exclude:
            exclude.write("home/\ntmp/\nstderr\n")
        run_git("add", ".")
        run_git("commit", "-qm", "level")
        folder.write("level.map.save", LEFT)
        editor = Editor([binary], folder.path)
        edit_until_journaled(editor, folder, b"j", WALL_AFTER_OLD)
        check(status() == "", f"while editing, git status shows {status()!r}")
        editor.type(b"\x1b")
        check(editor.end() == 0, "the editor did not save")
        check(os.path.exists(folder.at("level.map~")), "the save kept no backup")
        check(status() == " M level.map\n", f"after the save, git status shows {status()!r}")


if __name__ == "__main__":
    sys.exit(run_command_line(scenarios_of(globals())))
