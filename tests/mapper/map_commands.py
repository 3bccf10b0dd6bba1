#!/usr/bin/env python3
"""Runs torvik-map as a user does, next to the editor itself: the editor's verdict and save
for every level file of the project, the command line, real file failures, the picture in a
real terminal (tmux) and the git configuration of the README.

Usage: map_commands.py TORVIK_MAP TORVIK PRINT_ERROR_TABLE SOURCE_DIR SCENARIO, or
map_commands.py --list for the scenarios, separated by semicolons.
"""

import functools
import gzip
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from level_format import FRESH_LEVEL, VALUE_COUNT, level_values, saved  # noqa: E402
from terminal_e2e import (BROWN, FACE, LIGHT_GREY, LIGHT_RED, SHADE, STATUS_LINE,  # noqa: E402
                          YELLOW, Failure, Terminal, check, notices)

EMPTY_FRAME = "\n".join(
    [STATUS_LINE, SHADE * 40]
    + [SHADE + (" " * 18 + "S" + " " * 19 if row == 12 else " " * 38) + SHADE
       for row in range(3, 23)]
    + [SHADE * 40, "", ""]) + "\n"


# Where too few of the project's level files load, they are likely of another format.
WRITE_LEVELS_AGAIN = ("too few of the project's level files load: after a change of the file's "
                      "format, write the cases again and review them: TORVIK_VERSION=VERSION "
                      "tests/e2e/run_redirected.py build/torvik tests/e2e/redirected --update")


class Tools:
    def __init__(self, mapper, editor, error_table, source):
        self.mapper, self.editor, self.source = mapper, editor, pathlib.Path(source)
        self.error_table = error_table

    @functools.cached_property
    def fresh(self):
        """A file of the fresh level, as a save writes it straight after N."""
        self._fresh_folder = tempfile.TemporaryDirectory()
        path = pathlib.Path(self._fresh_folder.name, "fresh.map")
        path.write_bytes(FRESH_LEVEL)
        return path

    def map(self, *arguments, cwd=None, stdin=b""):
        return subprocess.run([self.mapper, *map(str, arguments)], input=stdin, cwd=cwd,
                              capture_output=True, timeout=60)

    def editor_run(self, level, keys):
        """The editor in a fresh directory holding `level` (a path, or None for no file) as
        level.map; returns its status, its standard output and the level.map it left."""
        with tempfile.TemporaryDirectory() as work:
            target = pathlib.Path(work, "level.map")
            if level is not None and level.is_dir():
                target.mkdir()
            elif level is not None:
                shutil.copy(level, target)
            result = subprocess.run([self.editor], input=keys, cwd=work, capture_output=True,
                                    timeout=20)
            saved = target.read_bytes() if target.is_file() else None
            self.editor_errors = result.stderr.decode()
            return result.returncode, result.stdout.decode("latin-1"), saved

    def level_files(self):
        files = sorted((self.source / "fuzz/corpus/level_load").iterdir())
        files += sorted(path for path in (self.source / "tests/e2e/redirected").glob("*/level.map*")
                        if path.suffix != ".fresh")  # a mark of the fresh level, not a level
        return files

    @functools.cached_property
    def error_numbers(self):
        """The editor's table, as print_error_table prints it: message to error number."""
        lines = subprocess.run([self.error_table], capture_output=True, check=True, text=True,
                               timeout=20).stdout.splitlines()
        return {message: int(number)
                for number, message in (line.split("\t", 1) for line in lines)}


def editor_verdict(tools, level):
    """'loads', or 'does not load: WHY (error N: MESSAGE)' in the words of the editor's own
    report and standard error after answering J."""
    status, stdout, _ = tools.editor_run(level, b"J")
    if status == 0:
        return "loads"
    check(status == 1, f"the editor ended with {status} on {level}")
    report = re.search(r"\r\n(.*) in module TORVIK   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n",
                       stdout)
    check(report is not None, f"no report from the editor on {level}: {stdout!r}")
    message = report.group(1)
    number = tools.error_numbers[message]
    said = notices(tools.editor_errors)
    words = re.fullmatch(r"torvik: cannot load level\.map(?:: (.*))? \(.*\)\n", said)
    check(words is not None, f"the editor's words on {level}: {tools.editor_errors!r}")
    if words.group(1) is None:
        return f"does not load: {message} (error {number})"
    return f"does not load: {words.group(1)} (error {number}: {message})"


def scenario_check_agrees_with_the_editor(tools):
    with tempfile.TemporaryDirectory() as work:
        missing = pathlib.Path(work, "missing.map")
        folder = pathlib.Path(work, "folder.map")
        folder.mkdir()
        files = tools.level_files() + [missing, folder]
        expected = {}
        for level in files:
            expected[str(level)] = editor_verdict(tools, None if level == missing else level)
        check(list(expected.values()).count("loads") >= 6, WRITE_LEVELS_AGAIN)
        check(len(set(expected.values()) - {"loads"}) >= 4, "too few kinds of failure")

        result = tools.map("check", *files)
        verdicts = {}
        for line in result.stdout.decode().splitlines():
            name, _, verdict = line.partition(": ")
            if not verdict.startswith("warning: "):
                verdicts[name] = verdict
        for name, verdict in expected.items():
            check(verdicts.get(name) == verdict,
                  f"{name}: check says {verdicts.get(name)!r}, the editor {verdict!r}")
        check(result.returncode == 1, f"check exited with {result.returncode} on failures")

        quiet = tools.map("check", "--quiet", *files).stdout.decode().splitlines()
        failures = [f"{name}: {verdict}" for name, verdict in expected.items()
                    if verdict != "loads"]
        check(quiet == failures, f"check --quiet printed {quiet}")

        loading = [level for level in files if expected[str(level)] == "loads"]
        result = tools.map("check", "--quiet", *loading)
        check(result.returncode == 0 and result.stdout == b"",
              f"check of loading levels: {result.returncode}, {result.stdout!r}")


def scenario_json_round_trip_is_the_editors_save(tools):
    with tempfile.TemporaryDirectory() as work:
        compared = 0
        for level in tools.level_files():
            status, _, saved = tools.editor_run(level, b"J\x1b")
            if status != 0:
                continue
            exported = tools.map("to-json", level)
            check(exported.returncode == 0, f"to-json {level}: {exported.stderr!r}")
            json.loads(exported.stdout)
            out = pathlib.Path(work, "round-trip.map")
            back = tools.map("from-json", "-", "-o", out, stdin=exported.stdout)
            check(back.returncode == 0, f"from-json of {level}: {back.stderr!r}")
            check(out.read_bytes() == saved, f"{level}: the round trip differs from a save")
            if level.name in ("level.map.after", "fresh-save"):
                check(saved == level.read_bytes(), f"{level}: the editor's save is not the file")
            compared += 1
        check(compared >= 6, f"only {compared} levels compared; {WRITE_LEVELS_AGAIN}")


def scenario_to_json_follows_the_schema(tools):
    import jsonschema
    schema = json.loads((tools.source / "docs/level.schema.json").read_text())
    validator = jsonschema.Draft202012Validator(schema)
    validated = 0
    for level in tools.level_files():
        exported = tools.map("to-json", level)
        if exported.returncode != 0:
            continue
        document = json.loads(exported.stdout)
        errors = [error.message for error in validator.iter_errors(document)]
        check(not errors, f"{level}: {errors[:3]}")
        validated += 1
        short = dict(document, faces=document["faces"][:25])
        check(not validator.is_valid(short), "the schema takes 25 faces")
        check(tools.map("from-json", "-", "-o", "/dev/null",
                        stdin=json.dumps(short).encode()).returncode == 1, "from-json took 25 faces")
    check(validated >= 6, f"only {validated} levels validated; {WRITE_LEVELS_AGAIN}")


def scenario_from_json_writes_nothing_on_errors(tools):
    fresh = tools.fresh
    with tempfile.TemporaryDirectory() as work:
        good = tools.map("to-json", fresh).stdout
        document = json.loads(good)
        document["dots"] = document["dots"][:200]
        cases = [(b'{"walls": [null,,', "parse error at line 1, column 17"),
                 (json.dumps(document).encode(), "at /dots: holds 200 slots; the table has 201")]
        target = pathlib.Path(work, "level.map")
        for text, place in cases:
            for existing in (None, b"old level\r\n"):
                if existing is None:
                    target.unlink(missing_ok=True)
                else:
                    target.write_bytes(existing)
                source = pathlib.Path(work, "level.json")
                source.write_bytes(text)
                result = tools.map("from-json", source, "-o", target)
                check(result.returncode == 1, f"exit status {result.returncode} for {text[:30]!r}")
                check(f"{source}: {place}" in result.stderr.decode(),
                      f"no place in {result.stderr!r}")
                left = target.read_bytes() if target.exists() else None
                check(left == existing, f"the target was touched: {left!r}")
                check(sorted(os.listdir(work)) == sorted(["level.json"] + ["level.map"] *
                                                         (existing is not None)),
                      f"files left: {os.listdir(work)}")
        # A device is not a level file: the safe save refuses it, as the editor does.
        result = tools.map("from-json", "-", "-o", "/dev/full", stdin=good)
        check(result.returncode == 1, f"exit status {result.returncode} for a device")
        check(result.stderr.startswith(b"torvik-map: cannot save /dev/full: ") and
              result.stderr.endswith(b"(error 75: Path/File access error)\n"),
              f"no refusal of the device: {result.stderr!r}")
        result = tools.map("render", fresh, "-o", os.path.join(work, "gone", "x.png"))
        check(result.returncode == 1 and b"error 76: Path not found" in result.stderr,
              f"render into a missing folder: {result.returncode}, {result.stderr!r}")


def scenario_a_failure_names_its_file(tools):
    """The report names the file that failed, not the level read last."""
    fresh = tools.fresh
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(fresh, os.path.join(work, "a.map"))
        # enough lines that the report fills the output buffer while levels are still read
        many = ["check"] + ["a.map"] * 10000
        for arguments in (many, ["show", "a.map"], ["to-json", "a.map"]):
            with open("/dev/full", "wb") as full:
                result = subprocess.run([tools.mapper, *arguments], cwd=work, stdout=full,
                                        stderr=subprocess.PIPE, timeout=60)
            check(result.returncode == 1, f"{arguments[0]}: exit status {result.returncode}")
            check(result.stderr == b"torvik-map: cannot write standard output: No space left "
                  b"on device (error 57: Device I/O error)\n", f"{arguments[0]}: {result.stderr!r}")


def without_root_override():
    """The command prefix that runs a program without root's power over file permissions."""
    if os.getuid() != 0:
        return []
    capabilities = "-dac_override,-dac_read_search,-fowner"
    return ["setpriv", f"--inh-caps={capabilities}", f"--bounding-set={capabilities}"]


def scenario_failures_speak_one_voice(tools):
    """Each failure is one line "torvik-map: WHAT: why" on standard error, in the editor's
    words and with its number where the editor knows the failure, but without the module and
    address of the editor's report; the exit status is the manual's."""
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(tools.fresh, pathlib.Path(work, "a.map"))
        pathlib.Path(work, "folder.map").mkdir()
        unreadable = pathlib.Path(work, "unreadable.map")
        shutil.copy(pathlib.Path(work, "a.map"), unreadable)
        unreadable.chmod(0)
        pathlib.Path(work, "bad.json").write_text('{"walls": [nul')
        cases = [
            (["show", "missing.map"], 1,
             "cannot load missing.map: No such file or directory (error 53: File not found)"),
            (["to-json", "folder.map"], 1,
             "cannot load folder.map: Is a directory (error 75: Path/File access error)"),
            (["show", "unreadable.map"], 1,
             "cannot load unreadable.map: Permission denied (error 75: Path/File access error)"),
            (["from-json", "bad.json", "-o", "b.map"], 1,
             "cannot read bad.json: parse error at line 1, column 15: syntax error while "
             "parsing value - invalid literal; last read: '\"walls\": [nul'"),
            (["render", "a.map", "-o", "a.png", "--font", "none.psf"], 1,
             "cannot read none.psf: No such file or directory (error 53: File not found)"),
            (["show", "--colour", "a.map"], 2, "cannot run show: unknown option --colour"),
            (["paint", "a.map"], 2, 'cannot run: unknown command "paint"'),
            (["to-json", "a.map", "-o", "gone/a.json"], 1,
             "cannot write gone/a.json: its directory does not exist (error 76: Path not found)"),
            (["diff", "a.map", "missing.map"], 2,
             "cannot load missing.map: No such file or directory (error 53: File not found)"),
        ]
        for arguments, status, wanted in cases:
            result = subprocess.run([*without_root_override(), tools.mapper, *arguments],
                                    cwd=work, capture_output=True, timeout=60)
            errors = result.stderr.decode()
            first = errors.partition("\n")[0]
            check(result.returncode == status and first == f"torvik-map: {wanted}",
                  f"{arguments}: status {result.returncode}, standard error {errors!r}")
            check(status == 2 or errors == first + "\n", f"{arguments}: more than one line")
            check(re.search(rb"module|address", result.stdout + result.stderr) is None,
                  f"{arguments}: the editor's report in {result.stdout + result.stderr!r}")
            number = re.search(r"\(error (\d+): (.*)\)$", first)
            check(number is None or tools.error_numbers[number.group(2)] == int(number.group(1)),
                  f"{arguments}: not the editor's number and message: {first!r}")
        check(sorted(os.listdir(work)) == ["a.map", "bad.json", "folder.map", "unreadable.map"],
              f"files left: {os.listdir(work)}")


def scenario_show_plain_is_text(tools):
    fresh = tools.fresh
    for arguments in (["show", fresh], ["show", "--plain", fresh]):
        result = tools.map(*arguments)  # standard output is a pipe
        check(result.returncode == 0, f"{arguments}: {result.stderr!r}")
        check(result.stdout.decode() == EMPTY_FRAME, f"{arguments}: {result.stdout!r}")
    result = tools.map("show", tools.source / "fuzz/corpus/level_load/overflow")
    check(result.returncode == 1 and result.stdout == b"", "show of a level that fails")
    check(result.stderr.startswith(b"torvik-map: ") and b"error 6: Overflow" in result.stderr,
          f"show's report: {result.stderr!r}")


def scenario_diff_lists_the_changed_slots(tools):
    fresh = tools.fresh
    placed = tools.fresh.with_name("placed.map")
    placed.write_bytes(saved(level_values(walls=[(20, 12)])))
    same = tools.map("diff", fresh, fresh)
    check(same.returncode == 0 and same.stdout == b"", f"diff with itself: {same!r}")
    result = tools.map("diff", fresh, placed)
    check(result.returncode == 1, f"exit status {result.returncode}")
    check(result.stdout.decode() == "walls:\n  slot 0 appeared at column 20, row 12\n",
          f"diff printed {result.stdout!r}")
    broken = tools.map("diff", fresh, tools.source / "fuzz/corpus/level_load/one-value-short")
    check(broken.returncode == 2 and b"error 62" in broken.stderr, f"diff of a bad level {broken}")


def scenario_command_line(tools):
    for arguments, status in ([[], 2], [["paint"], 2], [["show"], 2], [["check"], 2],
                              [["show", "--colour", "x"], 2], [["render", "x"], 2],
                              [["render", "x", "-o", "x.gif"], 2],
                              [["render", "x", "-o", "x.png", "--scale", "0"], 2],
                              [["from-json", "x"], 2], [["--help"], 0]):
        result = tools.map(*arguments)
        check(result.returncode == status, f"{arguments}: status {result.returncode}")
        stream = result.stdout if status == 0 else result.stderr
        check(b"Usage: torvik-map" in stream, f"{arguments}: no usage in {stream!r}")
        check_fits_79_columns(stream, arguments)
    for command in ("show", "check", "render", "diff", "to-json", "from-json"):
        result = tools.map(command, "--help")
        check(result.returncode == 0 and
              result.stdout.startswith(f"Usage: torvik-map {command}".encode()),
              f"{command} --help: {result!r}")
        check_fits_79_columns(result.stdout, [command, "--help"])


def check_fits_79_columns(text, what):
    """A terminal of 80 columns shows every line whole, none wrapped on its last column, and
    no line comes twice."""
    lines = text.decode().splitlines()
    long = [line for line in lines if len(line) > 79]
    check(not long, f"{what}: lines over 79 columns: {long}")
    said = [line for line in lines if line.strip()]
    check(len(set(said)) == len(said), f"{what}: a line twice in {said}")


def scenario_help_and_version_of_both_programs(tools):
    """Both programs answer -h and --help with their usage, -V and --version with their
    name and version, on standard output with exit status 0, in the same form."""
    for program in (tools.editor, tools.mapper):
        name = os.path.basename(program).encode()
        answers = {}
        for arguments, starts in ((["-h"], b"Usage: " + name + b" "),
                                  (["--help"], b"Usage: " + name + b" "),
                                  (["-V"], name + b" "),
                                  (["--version"], name + b" ")):
            result = subprocess.run([program, *arguments], capture_output=True, timeout=30,
                                    stdin=subprocess.DEVNULL)
            check(result.returncode == 0 and result.stdout.startswith(starts) and
                  not result.stderr, f"{name} {arguments}: {result!r}")
            answers[arguments[0]] = result.stdout
            check_fits_79_columns(result.stdout, [name, *arguments])
        check(answers["-h"] == answers["--help"] and answers["-V"] == answers["--version"],
              f"{name}: the short and long options answer differently")
        check(re.fullmatch(rb"\S+ \d+\.\d+\.\d+\n", answers["-V"]) is not None,
              f"{name} -V: {answers['-V']!r}")


def scenario_show_in_a_terminal(tools):
    level = tools.fresh
    for locale in ("C.UTF-8", "C"):
        workdir = tempfile.mkdtemp(prefix="torvik-map-show-")
        shutil.copy(level, os.path.join(workdir, "level.map"))
        command = (f"sh -c 'LANG={locale}; export LANG; printf \"before\\n\"; "
                   f"\"$0\" show level.map; echo \"exit=$?\"; exec cat > /dev/null' "
                   f"'{tools.mapper}'")
        terminal = Terminal("map-show", command, 80, 30, workdir)
        try:
            cells = terminal.wait_until(
                lambda c: any(c.text(row).startswith("exit=") for row in range(1, 31)),
                "show to end")
            check(cells.text(1).rstrip() == STATUS_LINE, f"row 1 is {cells.text(1)!r}")
            check(cells.at(1, 1) == ("S", LIGHT_GREY), "the status line is not light grey")
            check(cells.text(2) == SHADE * 40, f"row 2 is {cells.text(2)!r}")
            check(cells.at(23, 40) == (SHADE, BROWN), "the frame is not the brown shade")
            check(cells.at(12, 20) == ("S", YELLOW), f"the start marker is {cells.at(12, 20)}")
            check(cells.text(24).rstrip() == "exit=0", f"row 24 is {cells.text(24)!r}")
            check(terminal.show("#{alternate_on}") == "0", "show took the alternate screen")
        finally:
            terminal.close()
            shutil.rmtree(workdir, ignore_errors=True)


def scenario_diff_in_a_terminal(tools):
    # Both pictures whole on 80 columns: the 25 rows of the pair take 25 rows of the
    # terminal, under the line of their names.
    workdir = tempfile.mkdtemp(prefix="torvik-map-diff-")
    shutil.copy(tools.source / "fuzz/corpus/level_load/fresh-save", os.path.join(workdir, "a.map"))
    shutil.copy(tools.source / "tests/e2e/redirected/place_wall_and_save/level.map.after",
                os.path.join(workdir, "b.map"))
    command = (f"sh -c 'LANG=C.UTF-8; export LANG; \"$0\" diff a.map b.map; echo \"exit=$?\"; "
               f"exec cat > /dev/null' '{tools.mapper}'")
    terminal = Terminal("map-diff", command, 80, 40, workdir)
    try:
        cells = terminal.wait_until(
            lambda c: any(c.text(row).startswith("exit=") for row in range(1, 41)), "diff to end")
        rows = [cells.text(row, 80).rstrip() for row in range(1, 41)]
        titles = "a.map" + " " * 35 + "b.map"
        check(titles in rows, f"no row of the names: {rows}")
        names = rows.index(titles)
        check(rows[names + 1] == STATUS_LINE.ljust(40) + STATUS_LINE,
              f"the status row is {rows[names + 1]!r}")
        check(rows[names + 2] == SHADE * 80, f"the frame's row is {rows[names + 2]!r}")
        check(cells.at(names + 13, 60) == ("S", YELLOW),
              f"the right start marker shows as {cells.at(names + 13, 60)}")
        check(rows[names + 26] == "exit=1", f"the rows after the pictures: {rows[names + 24:]}")
    finally:
        terminal.close()
        shutil.rmtree(workdir, ignore_errors=True)


def scenario_git_textconv_difftool_and_check(tools):
    with tempfile.TemporaryDirectory() as work:
        # Without the GIT_ variables of a git that runs this test (a rebase's exec), whose
        # repository the commands below would change instead of their own.
        outside = {name: value for name, value in os.environ.items() if not name.startswith("GIT_")}
        environment = dict(outside, PATH=f"{os.path.dirname(tools.mapper)}:{os.environ['PATH']}",
                           GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1",
                           GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t",
                           GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t")

        def shell(line, status=0):
            result = subprocess.run(line, shell=True, cwd=work, env=environment,
                                    capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
            check(result.returncode == status, f"{line}: {result.returncode} {result.stderr!r}")
            return result.stdout.decode()

        shell("git init -q .")
        # The lines of the README, as a user pastes them.
        shell("echo '*.map diff=torvik-level' >> .gitattributes")
        shell("git config diff.torvik-level.textconv 'torvik-map show --textconv'")
        shell("git config diff.torvik-level.cachetextconv true")
        shell("git config difftool.torvik-map.cmd 'torvik-map diff \"$LOCAL\" \"$REMOTE\"'")
        os.mkdir(os.path.join(work, "levels"))
        shutil.copy(tools.fresh,
                    os.path.join(work, "levels", "one.map"))
        shell("git add . && git commit -qm one")
        level = json.loads(shell("torvik-map to-json levels/one.map"))
        level["walls"][0] = {"column": 5, "row": 10}
        shell(f"torvik-map from-json - -o levels/one.map <<'END'\n{json.dumps(level)}\nEND")

        diff = shell("git diff levels/one.map")
        before = SHADE + " " * 38 + SHADE
        after = SHADE + "   " + SHADE + " " * 34 + SHADE
        changed = [line for line in diff.splitlines() if line[:1] in "+-" and line[:3] not in
                   ("+++", "---")]
        check(changed == [f"-{before}", f"+{after}"],
              f"the textconv diff does not show the row that changed:\n{diff}")
        shown = shell("git difftool -y -t torvik-map levels/one.map")
        check("walls:\n  slot 0 appeared at column 5, row 10\n" in shown,
              f"the difftool printed {shown!r}")
        shell("git ls-files -z '*.map' | xargs -0 torvik-map check --quiet")

        # A level cut off in the middle shows as its error, and the diff goes on to the others.
        shell("echo first > notes.txt && git add . && git commit -qm two")
        shell("head -c 2000 levels/one.map > cut && mv cut levels/one.map")
        shell("echo second > notes.txt")
        diff = shell("git diff")
        check(f"+this level does not load: it holds fewer than {VALUE_COUNT} values (error 62: Input past "
              "end of file)" in diff and "in module" not in diff and
              "-first\n+second" in diff, f"git diff across a broken level printed:\n{diff}")
        # Two levels that do not load differ by their size and hash.
        shell("git add . && git commit -qm cut && head -c 1000 levels/one.map > cut && "
              "mv cut levels/one.map")
        diff = shell("git diff levels/one.map")
        check(re.search(r"^-2000 bytes, hash [0-9a-f]{8}\n\+1000 bytes, hash [0-9a-f]{8}$", diff,
                        re.MULTILINE), f"git diff between two broken levels printed:\n{diff}")
        shell("git checkout -q HEAD~1 -- levels/one.map")
        shutil.copy(tools.source / "fuzz/corpus/level_load/overflow",
                    os.path.join(work, "levels", "two.map"))
        shell("git add levels/two.map")
        failed = shell("git ls-files -z '*.map' | xargs -0 torvik-map check --quiet", status=123)
        check(failed == "levels/two.map: does not load: a value is too large for a "
              "single-precision number (error 6: Overflow)\n", f"check printed {failed!r}")


def scenario_closed_standard_streams(tools):
    """A standard stream that the mapper is started without reads and writes as /dev/null
    would, and no file that the mapper opens takes its number."""
    fresh = tools.fresh
    json_level = tools.map("to-json", fresh).stdout
    with tempfile.TemporaryDirectory() as work:
        source = pathlib.Path(work, "level.json")
        source.write_bytes(json_level)
        for stream, arguments in ((0, ["from-json", "-", "-o", "stdin.map"]),
                                  (1, ["to-json", fresh]),
                                  (1, ["from-json", source, "-o", "stdout.map"]),
                                  (2, ["from-json", source, "-o", "stderr.map"])):
            def run(closed):
                streams = [subprocess.PIPE] * 3
                streams[stream] = subprocess.DEVNULL
                result = subprocess.run([tools.mapper, *map(str, arguments)], cwd=work,
                                        stdin=streams[0], stdout=streams[1], stderr=streams[2],
                                        preexec_fn=(lambda: os.close(stream)) if closed else None,
                                        timeout=60)
                written = {name: pathlib.Path(work, name).read_bytes()
                           for name in sorted(os.listdir(work))}
                for name in written:
                    if name != "level.json":
                        os.unlink(os.path.join(work, name))
                return result.returncode, result.stdout, result.stderr, written

            closed, nulled = run(True), run(False)
            check(closed == nulled,
                  f"{arguments} with stream {stream} closed: status {closed[0]}, "
                  f"standard error {closed[2]!r}, files {sorted(closed[3])}; "
                  f"on /dev/null: status {nulled[0]}, files {sorted(nulled[3])}")


def psf2_font(width, height, glyphs=1, packed=True, padding=0):
    """A PSF 2 font of blank glyphs, gzipped unless `packed` is false, with `padding` zero
    bytes behind the glyphs."""
    per_glyph = (width + 7) // 8 * height
    header = struct.pack("<8I", 0x864AB572, 0, 32, 0, glyphs, per_glyph, height, width)
    font = header + bytes(per_glyph * glyphs + padding)
    return gzip.compress(font) if packed else font


def run_bounded(tools, arguments, stdin, cwd):
    """torvik-map with `stdin` (a file) as its input; its status, standard error and the
    most memory it held, in MiB."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([tools.mapper, *map(str, arguments)], stdin=stdin,
                                   stdout=subprocess.DEVNULL, stderr=errors, cwd=cwd)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        return process.returncode, errors.read().decode(), usage.ru_maxrss / 1024


def scenario_inputs_beyond_a_level_or_font_are_refused(tools):
    """An input larger than any level's JSON form or any console font ends with a short
    error and exit status 1, without reading it whole or drawing it; one at the bounds is
    taken."""
    fresh = tools.fresh
    with tempfile.TemporaryDirectory() as work:
        files = {"huge-key.json": b'{"' + b"k" * (100 << 20) + b'": []}',
                 "long-key.json": b'{"' + b"k" * 500_000 + b'": []}',
                 "1024.psf.gz": psf2_font(1024, 1024), "4096.psf.gz": psf2_font(4096, 4096),
                 "bomb.psf.gz": psf2_font(8, 16, padding=20 << 20),
                 "64x128.psf.gz": psf2_font(64, 128, glyphs=256)}
        for name, content in files.items():
            pathlib.Path(work, name).write_bytes(content)
        with open(pathlib.Path(work, "sparse.psf"), "wb") as sparse:
            sparse.truncate(17 << 20)
        shutil.copy(fresh, pathlib.Path(work, "a.map"))
        render = ["render", "a.map", "-o", "a.png", "--font"]
        cases = [
            (["from-json", "-", "-o", "b.map"], "/dev/zero",
             "cannot read standard input: more than 1 MiB, larger than the JSON form of any level"),
            (["from-json", "huge-key.json", "-o", "b.map"], "/dev/null",
             "cannot read huge-key.json: more than 1 MiB, larger than the JSON form of any level"),
            (["from-json", "long-key.json", "-o", "b.map"], "/dev/null",
             "cannot read long-key.json: at /kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk... (500000 bytes): "
             "is not a table"),
            (render + ["1024.psf.gz"], "/dev/null",
             "cannot use 1024.psf.gz: a font of 1024x1024 glyphs, larger than any console font "
             "(64x128 at most)"),
            (render + ["4096.psf.gz"], "/dev/null", "cannot use 4096.psf.gz: a font of 4096x4096 glyphs"),
            (render + ["bomb.psf.gz"], "/dev/null",
             "cannot use bomb.psf.gz: more than 16 MiB unpacked, larger than any console font"),
            (render + ["sparse.psf"], "/dev/null",
             "cannot use sparse.psf: more than 16 MiB, larger than any console font"),
            (render + ["64x128.psf.gz", "--scale", "16"], "/dev/null",
             "cannot draw a.png: a picture of 40960x51200 pixels is more than torvik-map draws "
             "(268435456 pixels at most); give a smaller --scale")]
        for arguments, stdin, wanted in cases:
            with open(stdin, "rb") as source:
                status, errors, mebibytes = run_bounded(tools, arguments, source, work)
            check(status == 1 and errors.startswith(f"torvik-map: {wanted}") and
                  errors.count("\n") == 1 and len(errors) < 300,
                  f"{arguments}: status {status}, standard error {errors[:300]!r}")
            check(mebibytes < 256, f"{arguments}: held {mebibytes:.0f} MiB")
            check(sorted(os.listdir(work)) == sorted(list(files) + ["sparse.psf", "a.map"]),
                  f"{arguments}: files left: {os.listdir(work)}")
        result = tools.map(*render, "64x128.psf.gz", cwd=work)
        check(result.returncode == 0, f"the 64x128 font: {result.stderr!r}")


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items()
             if name.startswith("scenario_")}


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(SCENARIOS), end="")
        return 0
    if len(sys.argv) != 6 or sys.argv[5] not in SCENARIOS:
        print(f"usage: {sys.argv[0]} TORVIK_MAP TORVIK PRINT_ERROR_TABLE SOURCE "
              f"{{{','.join(SCENARIOS)}}}", file=sys.stderr)
        return 2
    tools = Tools(*map(os.path.realpath, sys.argv[1:4]), sys.argv[4])
    try:
        SCENARIOS[sys.argv[5]](tools)
    except Failure as failure:
        print(f"FAIL {sys.argv[5]}: {failure}", file=sys.stderr)
        return 1
    print(f"ok {sys.argv[5]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
