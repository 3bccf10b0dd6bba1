#!/usr/bin/env python3
"""Fails when a manual page's title line does not show the project's version.

Usage: check_version.py VERSION PAGE..."""
import shlex
import sys


def shown_version(page):
    with open(page, encoding="utf-8") as text:
        for line in text:
            if line.startswith(".TH "):
                fields = shlex.split(line)
                return fields[4] if len(fields) > 4 else None
    return None


def main(version, pages):
    wanted = f"torvik {version}"
    failed = False
    for page in pages:
        shown = shown_version(page)
        if shown != wanted:
            print(f"{page}: .TH shows {shown!r}, the project is {wanted!r}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
