#!/usr/bin/env python3
"""Runs the editor with standard input and output redirected, one case per folder.

A case folder holds `keys` (the bytes typed), optionally `level.map` (the file found at the
start), and the expectations: `stdout`, `status`, and `level.map.after` (or `no-level.map`
when the run must leave no file). `--update` rewrites the expectations from a run; review
them before committing.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def run_case(binary, case):
    with tempfile.TemporaryDirectory() as work:
        start = case / "level.map"
        if start.exists():
            shutil.copy(start, os.path.join(work, "level.map"))
        result = subprocess.run([binary], input=(case / "keys").read_bytes(), cwd=work,
                                capture_output=True, timeout=20)
        saved = pathlib.Path(work, "level.map")
        return result.stdout, result.returncode, saved.read_bytes() if saved.exists() else None


def check(case, stdout, status, saved):
    problems = []
    if stdout != (case / "stdout").read_bytes():
        problems.append("standard output differs")
    if status != int((case / "status").read_text()):
        problems.append(f"exit status {status}")
    if (case / "no-level.map").exists():
        if saved is not None:
            problems.append("a level.map was left")
    elif saved != (case / "level.map.after").read_bytes():
        problems.append("level.map differs")
    return problems


def update(case, stdout, status, saved):
    (case / "stdout").write_bytes(stdout)
    (case / "status").write_text(f"{status}\n")
    if saved is None:
        (case / "no-level.map").write_text("")
    else:
        (case / "level.map.after").write_bytes(saved)


def main():
    binary, cases = os.path.abspath(sys.argv[1]), pathlib.Path(sys.argv[2])
    failed = 0
    for case in sorted(p for p in cases.iterdir() if p.is_dir()):
        stdout, status, saved = run_case(binary, case)
        if "--update" in sys.argv:
            update(case, stdout, status, saved)
            continue
        problems = check(case, stdout, status, saved)
        print(f"{'FAIL' if problems else 'ok  '} {case.name} {'; '.join(problems)}")
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
