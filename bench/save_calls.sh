#!/usr/bin/env bash
# The system calls of one save, counted with strace: on the rename path, and on the rewrite in
# place (a level of two names). Usage: bench/save_calls.sh BINARY
set -euo pipefail
binary=$(realpath "$1")
command -v strace >/dev/null || { echo "strace is required" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'n\033' > keys

# The calls from the opening of level.map up to the first write to standard output after it.
save_calls() {
  strace -qq -o trace "$binary" < keys > /dev/null
  sed -n '/"level.map"/,/^write(1,/p' trace | sed '$d'
}

"$binary" < keys > /dev/null  # a level.map to replace
echo "== rename path"
save_calls | tee calls
echo "$(wc -l < calls) system calls; $(grep -c '^p\?write' calls) write of the content"

ln level.map second-name.map
echo "== rewrite in place (a level of two names)"
save_calls | tee calls
echo "$(wc -l < calls) system calls; $(grep -c '^p\?write' calls) write of the content"
