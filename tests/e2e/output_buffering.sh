#!/usr/bin/env bash
# Redirected output must leave in large blocks, not one write call per character or pass.
set -euo pipefail
binary=$1
# LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
command -v strace >/dev/null || { echo "strace is required" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{ printf 'n'; head -c 500 /dev/zero | tr '\0' 'x'; printf '\033'; } > keys
strace -f -qq -e trace=write -e signal=none -o trace "$binary" < keys > out
bytes=$(stat -c %s out)
writes=$(grep -c '^[0-9]* *write(1,' trace || true)
echo "standard output: $bytes bytes in $writes write calls"
(( bytes > 50000 )) || { echo "expected 500 passes of output" >&2; exit 1; }
(( writes <= bytes / 16384 + 1 )) || { echo "output is not buffered" >&2; exit 1; }
