#!/usr/bin/env bash
# Runs the editor on crafted level files and checks, for each way that loading or saving can
# fail, the report line on standard output, the words on standard error, the exit status and
# the files left on disk.
# Usage: level_file_failures.sh BINARY [files|handles]; "handles" holds the runs without free
# file handles, in which a sanitizer's run-time cannot take part.
set -euo pipefail
binary=$(realpath "$1")
group=${2:-files}
# LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
for tool in strace prlimit setpriv; do
  command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done

root=$(mktemp -d)
mounted=
trap '[[ -z $mounted ]] || umount "$mounted"; chmod -R u+rwx "$root"; rm -rf "$root"' EXIT
failed=0
skipped=0

# `count` lines of the value text `value` as a save writes them.
level_lines() {
  local count=$1 value=$2 line
  for ((line = 0; line < count; ++line)); do printf '%s \r\n' "$value"; done
}

# A fresh directory as the current one, named after the case.
new_case() {
  case_name=$1
  mkdir "$root/$case_name"
  cd "$root/$case_name"
}

problem() {
  echo "FAIL $case_name: $*" >&2
  failed=1
}

skip() {
  echo "SKIP $case_name: $*" >&2
  skipped=1
}

# Runs the editor with the keys `$1` (printf %b form), behind the command in the other
# arguments, if any. Standard output goes through a pipe, which no file-size limit touches.
run_editor() {
  local keys=$1
  shift
  printf '%b' "$keys" > ../keys-"$case_name"
  set +e +o pipefail
  "$@" "$binary" < ../keys-"$case_name" 2> ../err-"$case_name" | cat > ../out-"$case_name"
  status=${PIPESTATUS[0]}
  set -e -o pipefail
}

report() { printf '%s in module TORVIK   at address %s' "$1" "$2"; }

# The report `$1` (or its start) as the last line of standard output, and standard error the
# words `$2` with the report in parentheses, then the lines `$3...`, if any.
expect_report() {
  local line
  line=$(tail -n 1 ../out-"$case_name" | tr -d '\r')
  [[ $line == "$1"* ]] || problem "the last line is \"$line\", not the report \"$1\""
  [[ $status == 1 ]] || problem "exit status $status, not 1"
  local words=$2
  shift 2
  expect_errors "torvik: $words ($line)" "$@"
}

# Standard error as exactly the lines in the arguments.
expect_errors() {
  local expected=""
  (($# == 0)) || expected=$(printf '%s\n' "$@")
  [[ $(cat ../err-"$case_name") == "$expected" ]] ||
    problem "standard error holds \"$(cat ../err-"$case_name")\""
}

expect_normal_end() {
  ! grep -q ' in module TORVIK' ../out-"$case_name" || problem "a report where none was due"
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  expect_errors
}

# The level file byte for byte as the file `$1` (or "none" for no level file, "-" for not
# looked at), and nothing else in the directory but the names `$2...`.
expect_left() {
  local expected=$1
  shift
  if [[ $expected == none ]]; then
    [[ ! -e level.map ]] || problem "a level.map was left"
  elif [[ $expected != - ]]; then
    cmp -s level.map "$expected" || problem "level.map is not as expected"
  fi
  local entries
  entries=$(ls -A)
  entries=${entries//$'\n'/ }
  [[ $entries == "$*" ]] || problem "the directory holds: $entries"
}

# Waits, for at most ten seconds, until the command in the arguments succeeds.
wait_until() {
  local tries
  for ((tries = 0; tries < 200; ++tries)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

level_lines 1056 ' 7' > "$root/old-level"
# Walls, dots 0..100 and faces 0..24 free; dots 101..200 and face 25 at 0,0.
{
  level_lines $((602 + 202)) '-1'
  level_lines 200 ' 0'
  level_lines 50 '-1'
  level_lines 2 ' 0'
} > "$root/fresh-level"

case_fresh_save() {
  new_case fresh-save
  run_editor 'n\x1b'
  expect_normal_end
  expect_left ../fresh-level level.map
}

case_save_in_blocks() {
  new_case save-in-blocks
  run_editor 'n\x1b' strace -f -qq -o ../trace-"$case_name" -e trace=openat,write
  expect_normal_end
  local descriptor writes
  descriptor=$(sed -n 's/.*openat(.*"\.\/\.level\.map\.[^"]*".* = \([0-9]*\)$/\1/p' \
    ../trace-"$case_name")
  writes=$(grep -c "write($descriptor," ../trace-"$case_name" || true)
  echo "a save: 5,280 bytes in $writes write calls"
  [[ $writes == 11 ]] || problem "$writes write calls for a save, not 11 blocks of 512 or less"
}

case_load_then_save() {
  new_case load-then-save
  cp ../old-level level.map
  run_editor 'j\x1b'
  expect_normal_end
  expect_left ../old-level level.map
}

case_missing_file() {
  new_case missing-file
  run_editor 'j'
  expect_report "$(report 'File not found' 0004:0001)" \
    'cannot load level.map: No such file or directory'
  expect_left none
}

case_bad_content() {
  local value message words
  for value in short 1E39 5.5%; do
    new_case "content-$value"
    case $value in
      short)
        level_lines 1055 ' 3' > level.map
        message='Input past end of file' words='it holds fewer than 1056 values'
        ;;
      1E39) message=Overflow words='a value is too large for a single-precision number' ;;
      5.5%) message='Type mismatch' words='a value does not fit its type mark' ;;
    esac
    [[ $value == short ]] || { printf ' %s \r\n' "$value"; level_lines 1055 ' 0'; } > level.map
    cp level.map ../expected-"$value"
    run_editor 'j'
    expect_report "$message in module TORVIK   at address " "cannot load level.map: $words"
    expect_left ../expected-"$value" level.map
  done
}

case_directory_of_the_name() {
  new_case directory-at-load
  mkdir level.map
  run_editor 'j'
  expect_report "$(report 'Path/File access error' 0004:0001)" \
    'cannot load level.map: Is a directory'
  [[ -d level.map ]] || problem "level.map is no longer a directory"

  new_case directory-at-save
  mkdir level.map
  run_editor 'n\x1b'
  expect_report "$(report 'Path/File access error' 0004:0011)" \
    'cannot save level.map: Is a directory'
  [[ -d level.map && -z $(ls -A level.map) ]] || problem "the directory level.map changed"
  expect_left - level.map
}

# Root overrides file permissions; the editor runs here without that power.
case_read_only_at_save() {
  new_case read-only-at-save
  local without_override=()
  if [[ $(id -u) == 0 ]]; then
    without_override=(setpriv --inh-caps=-dac_override,-dac_read_search,-fowner
      --bounding-set=-dac_override,-dac_read_search,-fowner)
  fi
  touch ../canary && chmod 0 ../canary
  if "${without_override[@]}" cat ../canary 2>/dev/null; then
    skip "cannot give up the power to override file permissions"
    return
  fi
  cp ../old-level level.map && chmod 444 level.map
  run_editor 'n\x1b' "${without_override[@]}"
  expect_report "$(report 'Path/File access error' 0004:0011)" \
    'cannot save level.map: Permission denied'
  expect_left ../old-level level.map
}

case_file_size_limit() {
  new_case file-size-limit
  cp ../old-level level.map
  run_editor 'n\x1b' bash -c 'ulimit -f 1 && exec "$@"' limited
  expect_report "$(report 'Disk full' 0004:0013)" 'cannot save level.map: File too large'
  expect_left ../old-level level.map

  new_case file-size-limit-first-save
  run_editor 'n\x1b' bash -c 'ulimit -f 1 && exec "$@"' limited
  expect_report "$(report 'Disk full' 0004:0013)" 'cannot save level.map: File too large'
  expect_left none
}

case_injected_failures() {
  new_case device-failure
  cp ../old-level level.map
  run_editor 'n\x1b' strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO
  expect_report "$(report 'Device I/O error' 0004:0014)" \
    'cannot save level.map: Input/output error'
  expect_left ../old-level level.map

  new_case write-protected-disk
  cp ../old-level level.map
  run_editor 'n\x1b' strace -f -qq -o /dev/null -e trace=rename -e inject=rename:error=EROFS
  expect_report "$(report 'Permission denied' 0004:0014)" \
    'cannot save level.map: Read-only file system'
  expect_left ../old-level level.map
}

# A disk with room for the old level but not for a second copy, on a small tmpfs that only
# root may mount: the save fails, and so does the rescue beside level.map, so the edits go
# to $HOME.
case_full_disk_rescue() {
  new_case edits-saved-normally
  cp ../old-level level.map
  run_editor 'n \x1b'
  cp level.map ../edited-level

  new_case full-disk-rescue
  mkdir ../home
  if [[ $(id -u) != 0 ]] || ! mount -t tmpfs -o size=12k tmpfs . 2>/dev/null; then
    skip "a small tmpfs can be mounted only by root"
    return
  fi
  mounted=$PWD
  cd "$mounted"
  cp ../old-level level.map
  HOME=$root/home TMPDIR=/nonexistent run_editor 'n \x1b'
  expect_report "$(report 'Disk full' 0004:0013)" \
    'cannot save level.map: No space left on device' \
    "torvik: cannot save level.map.save: No space left on device ($(report 'Disk full' 0004:0013))" \
    "torvik: the unsaved level is kept in $root/home/level.map.save"
  expect_left ../old-level level.map
  cmp -s ../home/level.map.save ../edited-level || problem "the rescued level is not the edits"
  cd ..
  umount "$mounted"
  mounted=
}

new_content_written() {
  local file
  for file in .level.map.*; do
    [[ -f $file && $(stat -c %s "$file") == 5280 ]] && return 0
  done
  return 1
}

# The editor is held before it syncs its new file, with every block written, and killed.
case_killed_during_save() {
  new_case killed-during-save
  cp ../old-level level.map
  printf 'n\033' > ../keys-"$case_name"
  strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=5000000 \
    "$binary" < ../keys-"$case_name" > ../out-"$case_name" 2>/dev/null &
  local tracer=$!
  if wait_until new_content_written; then
    kill -KILL "$(pgrep -P "$tracer")"
    kill -KILL "$tracer"  # which would otherwise sit out the delay
  else
    problem "the save did not reach the sync of its new file"
  fi
  wait "$tracer" 2>/dev/null || true
  cmp -s level.map ../old-level || problem "level.map is not the old level"
}

# x86-64 Linux: blocked in read (system call 0) on standard input, so the loader is done.
reading_keys() {
  local number descriptor rest
  [[ $(readlink "/proc/$1/exe") == "$binary" ]] || return 1
  read -r number descriptor rest < "/proc/$1/syscall" || return 1
  [[ $number == 0 && $descriptor == 0x0 ]]
}

# The editor, started on a FIFO, is limited to the three standard descriptors once it waits
# for keys; then it gets the keys `$1`.
run_without_file_handles() {
  mkfifo ../fifo-"$case_name"
  "$binary" < ../fifo-"$case_name" > ../out-"$case_name" 2> ../err-"$case_name" &
  local editor=$!
  exec 3> ../fifo-"$case_name"
  wait_until reading_keys "$editor" || problem "the editor did not start"
  prlimit --pid "$editor" --nofile=3:3
  printf '%b' "$1" >&3
  exec 3>&-
  set +e
  wait "$editor"
  status=$?
  set -e
}

case_no_file_handle() {
  new_case no-file-handle-at-load
  cp ../old-level level.map
  run_without_file_handles 'j'
  expect_report "$(report 'File not found' 0004:0001)" \
    'cannot load level.map: Too many open files'
  expect_left ../old-level level.map

  new_case no-file-handle-at-save
  cp ../old-level level.map
  run_without_file_handles 'n\x1b'
  expect_report "$(report 'Too many files' 0004:0011)" \
    'cannot save level.map: Too many open files'
  expect_left ../old-level level.map
}

case $group in
  files)
    case_fresh_save
    case_save_in_blocks
    case_load_then_save
    case_missing_file
    case_bad_content
    case_directory_of_the_name
    case_read_only_at_save
    case_file_size_limit
    case_injected_failures
    case_full_disk_rescue
    case_killed_during_save
    ;;
  handles)
    if grep -qa -e __asan_init -e __ubsan_handle "$binary"; then
      echo "SKIP: a sanitizer's run-time needs file handles of its own to check and report" >&2
      skipped=1
    else
      case_no_file_handle
    fi
    ;;
  *)
    echo "unknown group $group" >&2
    exit 2
    ;;
esac

if ((failed)); then exit 1; fi
if ((skipped)); then exit 77; fi
echo "all $group cases passed"
