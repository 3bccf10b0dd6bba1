#!/usr/bin/env python3
"""How many of RUNS closed terminal windows keep the edit in level.map.save, for each shell:
the editor started from an interactive bash and dash in tmux, one wall placed, the window
killed. A measurement, not a test: it prints the counts and ends with status 0.

Usage: bench/closed_windows.py BUILD/torvik [runs, default 20]
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import terminal_e2e  # noqa: E402


def main():
    binary = os.path.realpath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    for shell in ("bash", "dash"):
        kept = 0
        for _ in range(runs):
            try:
                kept += terminal_e2e.close_window_once(binary, shell)[1]
            except terminal_e2e.Failure as failure:
                print(f"{shell}: a run failed: {failure}", file=sys.stderr)
        print(f"{shell}: {kept} of {runs} closed windows kept the edit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
