#!/usr/bin/env python3
"""Checks the error messages that the manual page and the README give against the table
that the program prints them from.

The manual page must list every entry of the table in its DIAGNOSTICS section, each as a
.TP paragraph tagged
    .BR "Message" " (number)"
and nothing else in that form. In the README, every table row "| number | `Message` |" and
every quoted report "`Message in module TORVIK ...`", alone or in the parentheses of a line
of standard error, must name an entry of the table.

Usage: check_error_messages.py PRINT_ERROR_TABLE PAGE README"""
import re
import subprocess
import sys

PAGE_TAG = re.compile(r'\.BR "([^"]+)" " \((\d+)\)"')
README_ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([^`]+)`", re.MULTILINE)
# A report alone, or in parentheses after the words of standard error ("torvik: ... (").
README_REPORT = re.compile(r"`(?:[^`(]*\()?([^`(]*?)\s+in\s+module\s+TORVIK")


def error_table(program):
    output = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in output.splitlines():
        number, message = line.split("\t")
        table[int(number)] = message
    return table


def diagnostics_section(page):
    with open(page, encoding="utf-8") as text:
        lines = text.read().splitlines()
    start = lines.index(".SH DIAGNOSTICS")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH ")),
               len(lines))
    return lines[start + 1:end]


def page_entries(page):
    section = diagnostics_section(page)
    entries = []
    for line, tag in zip(section, section[1:]):
        if line.strip() != ".TP":
            continue
        match = PAGE_TAG.fullmatch(tag.strip())
        if match:
            entries.append((int(match[2]), match[1].replace("\\-", "-")))
    return entries


def check_page(page, table):
    problems = []
    entries = page_entries(page)
    listed = {}
    for number, message in entries:
        if number in listed:
            problems.append(f"{page}: error {number} is listed twice")
        listed[number] = message
        if table.get(number) != message:
            problems.append(f"{page}: lists {message!r} ({number}), the program has "
                            f"{table.get(number)!r}")
    for number, message in sorted(table.items()):
        if number not in listed:
            problems.append(f"{page}: DIAGNOSTICS does not list {message!r} ({number})")
    return problems, len(entries)


def check_readme(readme, table):
    with open(readme, encoding="utf-8") as text:
        content = text.read()
    problems = []
    rows = README_ROW.findall(content)
    for number, message in rows:
        if table.get(int(number)) != message:
            problems.append(f"{readme}: row {message!r} ({number}), the program has "
                            f"{table.get(int(number))!r}")
    reports = [" ".join(message.split()) for message in README_REPORT.findall(content)]
    for message in reports:
        if message not in table.values():
            problems.append(f"{readme}: quotes the report {message!r}, which the program "
                            "does not have")
    return problems, len(rows) + len(reports)


def main(program, page, readme):
    table = error_table(program)
    if not table:
        print(f"{program} printed no error table", file=sys.stderr)
        return 1
    page_problems, page_count = check_page(page, table)
    readme_problems, readme_count = check_readme(readme, table)
    for problem in page_problems + readme_problems:
        print(problem, file=sys.stderr)
    print(f"{page}: {page_count} messages, {readme}: {readme_count} messages, "
          f"against {len(table)} in the program's table")
    return 1 if page_problems or readme_problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
