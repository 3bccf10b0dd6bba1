#!/usr/bin/env python3
"""Prints BUILD/bench-results.json, as bench/bench_table.py writes it, as a Markdown table.

Usage: bench/results_markdown.py [BUILD/bench-results.json]   (default: build/...)
"""
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench_table import text  # noqa: E402

KEYS = ("what", "ours", "reference", "ratio", "goal", "unit")


def main():
    path = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/bench-results.json")
    rows = json.loads(path.read_text())
    print("| " + " | ".join(KEYS) + " |")
    print("|" + "---|" * len(KEYS))
    for row in rows:
        print("| " + " | ".join(text(row[key]).replace("|", "\\|") for key in KEYS) + " |")


if __name__ == "__main__":
    main()
