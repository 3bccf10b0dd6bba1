#!/bin/sh
# Fails when groff warns about any of the pages, as it would when man shows them.
# Usage: lint_pages.sh GROFF PAGE...
groff=$1
shift
status=0
for page in "$@"; do
  warnings=$("$groff" -man -ww -z -Tutf8 "$page" 2>&1)
  if [ $? -ne 0 ] || [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
