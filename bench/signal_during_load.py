#!/usr/bin/env python3
"""How long a signal takes to end the editor while it loads a level that has no end in
sight: a 1 TB sparse level.map (all NUL bytes, one field that never ends) and
/proc/self/pagemap as the level. For each, the editor runs on an 80x30 pty (the terminal
case, whose signal handling answers signals between its own steps) and with standard input
and output redirected; SIGTERM is sent once the load has the file open and has read from
it, and the time to the editor's exit is taken. Prints the median and the range of several
runs; a run that has not ended after the cap counts as the cap and is marked ">".

Usage: bench/signal_during_load.py [BUILD] [RUNS]   (defaults: build, 7)
"""
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import terminal_measure as pty  # noqa: E402

CAP_SECONDS = 20.0
TERABYTE = 1 << 40


def reading(pid, path):
    """Whether process `pid` has `path` open and has read something from it."""
    path = path.replace("/proc/self/", f"/proc/{pid}/")
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                    return int(info.readline().split()[1]) > 0
    except (FileNotFoundError, ProcessLookupError):
        pass
    return False


def wait_until_reading(process, path):
    deadline = time.monotonic() + 10
    while not reading(process.pid, path):
        if process.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError(f"the editor never read {path} (exit {process.poll()})")
        time.sleep(0.01)


def seconds_to_end(process):
    """Sends SIGTERM and returns the time to the exit, or None past the cap. The wait
    blocks, rather than polling, so that the time is the editor's and not the poll's."""
    capped = threading.Timer(CAP_SECONDS, process.kill)
    capped.start()
    start = time.monotonic()
    process.send_signal(signal.SIGTERM)
    _, status = os.waitpid(process.pid, 0)
    took = time.monotonic() - start
    capped.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode == -signal.SIGKILL:
        return None
    # Ended by the signal itself, or by the editor's own ending with 128 plus its number.
    if process.returncode not in (-signal.SIGTERM, 128 + signal.SIGTERM):
        raise RuntimeError(f"exit status {process.returncode}")
    return took


def run_on_pty(binary, workdir, arguments, level):
    editor = pty.Editor(binary, workdir, arguments=arguments)
    try:
        editor.read_until(b"laad bestand? J/N")
        editor.send(b"j")
        wait_until_reading(editor.process, level)
        return seconds_to_end(editor.process)
    finally:
        os.close(editor.master)


def run_redirected(binary, workdir, arguments, level):
    process = subprocess.Popen([binary, *arguments], cwd=workdir, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process.stdin.write(b"j")
    process.stdin.close()
    wait_until_reading(process, level)
    return seconds_to_end(process)


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    binary = str((build / "torvik").resolve())
    with tempfile.TemporaryDirectory(dir=build.resolve()) as workdir:
        sparse = os.path.join(workdir, "level.map")
        with open(sparse, "w") as level:
            level.truncate(TERABYTE)
        pagemap = "/proc/self/pagemap"
        levels = (("1 TB sparse level.map", [], sparse), (pagemap, [pagemap], pagemap))
        for what, arguments, level in levels:
            for how, run in (("pty", run_on_pty), ("redirected", run_redirected)):
                times = []
                for _ in range(runs):
                    times.append(run(binary, workdir, arguments, level))
                shown = [CAP_SECONDS if t is None else t for t in times]
                capped = ">" if statistics.median(shown) >= CAP_SECONDS else ""
                print(f"{what}, {how}: SIGTERM to exit median {capped}"
                      f"{statistics.median(shown) * 1000:.1f} ms, range "
                      f"{min(shown) * 1000:.1f}..{max(shown) * 1000:.1f} ms over {runs} runs"
                      f"{'' if None not in times else f', {times.count(None)} past the cap'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
