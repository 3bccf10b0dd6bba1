#!/usr/bin/env python3
"""Runs the editor with standard input and output redirected, one case per folder.

A case folder holds `keys` (the bytes typed; none when missing), optionally `args` (the
command line's arguments, one per line), the files found in the directory at the start
(every other file of the folder, such as `level.map`), and the expectations: `stdout`,
`stderr` (empty when missing), `status`, and for each file the run must leave, `NAME.after`
with its content, or `NAME.fresh` where it is the fresh level that a save writes straight
after N (level_format.py makes it from the kinds of object, so that it is stored nowhere);
`no-NAME` notes that the run leaves no NAME. The run must leave no other file. "@VERSION@"
in `stdout` stands for the project's version, from TORVIK_VERSION. `--update` rewrites the
expectations from a run; review them before committing.

Usage: run_redirected.py BINARY CASES_DIR [--update] [CASE...] runs the cases named, or all;
run_redirected.py --list CASES_DIR prints the cases, one a line.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_format import FRESH_LEVEL  # noqa: E402

EXPECTATIONS = {"keys", "args", "stdout", "stderr", "status"}


def is_start_file(path):
    name = path.name
    return not (name in EXPECTATIONS or name.endswith((".after", ".fresh"))
                or name.startswith("no-"))


def run_case(binary, case):
    with tempfile.TemporaryDirectory() as work:
        for start in filter(is_start_file, case.iterdir()):
            shutil.copy(start, os.path.join(work, start.name))
        keys, args = case / "keys", case / "args"
        arguments = args.read_text().splitlines() if args.exists() else []
        result = subprocess.run([binary, *arguments], cwd=work, capture_output=True, timeout=20,
                                input=keys.read_bytes() if keys.exists() else b"")
        left = {path.name: path.read_bytes() for path in pathlib.Path(work).iterdir()}
        return result.stdout, result.stderr, result.returncode, left


def expected_file(case, name, version):
    path = case / name
    content = path.read_bytes() if path.exists() else b""
    return content.replace(b"@VERSION@", version)


def check(case, stdout, stderr, status, left, version):
    problems = []
    if stdout != expected_file(case, "stdout", version):
        problems.append("standard output differs")
    if stderr != expected_file(case, "stderr", version):
        problems.append(f"standard error differs: {stderr!r}")
    if status != int((case / "status").read_text()):
        problems.append(f"exit status {status}")
    expected = {path.name.removesuffix(".after"): path.read_bytes()
                for path in case.glob("*.after")}
    expected.update({path.name.removesuffix(".fresh"): FRESH_LEVEL
                     for path in case.glob("*.fresh")})
    for name in sorted(set(left) | set(expected)):
        if name not in expected:
            problems.append(f"{name} was left")
        elif name not in left:
            problems.append(f"{name} is missing")
        elif left[name] != expected[name]:
            problems.append(f"{name} differs")
    return problems


def update(case, stdout, stderr, status, left, version):
    (case / "stdout").write_bytes(stdout.replace(version, b"@VERSION@") if version else stdout)
    if stderr:
        (case / "stderr").write_bytes(stderr)
    elif (case / "stderr").exists():
        (case / "stderr").unlink()
    (case / "status").write_text(f"{status}\n")
    for old in [*case.glob("*.after"), *case.glob("*.fresh")]:
        old.unlink()
    for name, content in left.items():
        if content == FRESH_LEVEL:
            (case / f"{name}.fresh").write_text("")
        else:
            (case / f"{name}.after").write_bytes(content)
    if "level.map" not in left:
        (case / "no-level.map").write_text("")


def case_folders(cases):
    return sorted(path for path in cases.iterdir() if path.is_dir())


def main():
    if sys.argv[1] == "--list":
        for case in case_folders(pathlib.Path(sys.argv[2])):
            print(case.name)
        return 0
    binary, cases = os.path.abspath(sys.argv[1]), pathlib.Path(sys.argv[2])
    updating = "--update" in sys.argv[3:]
    named = [name for name in sys.argv[3:] if name != "--update"]
    chosen = [cases / name for name in named] if named else case_folders(cases)
    missing = [case.name for case in chosen if not case.is_dir()]
    if missing:
        print(f"no such case: {', '.join(missing)}", file=sys.stderr)
        return 2
    version = os.environ.get("TORVIK_VERSION", "").encode()
    failed = 0
    for case in chosen:
        outcome = run_case(binary, case)
        if updating:
            update(case, *outcome, version)
            continue
        problems = check(case, *outcome, version)
        print(f"{'FAIL' if problems else 'ok  '} {case.name} {'; '.join(problems)}")
        if problems:
            print("  where the change is meant, write the case again from a run and review it:\n"
                  f"  TORVIK_VERSION={version.decode() or 'VERSION'} {sys.argv[0]} {sys.argv[1]} "
                  f"{sys.argv[2]} --update {case.name}", file=sys.stderr)
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
