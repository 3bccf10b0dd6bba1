#!/usr/bin/env bash
# Runs the editor on crafted level files and checks, for each way that loading or saving can
# fail, the report line on standard output, the words on standard error, the exit status and
# the files left on disk.
# Usage: level_file_failures.sh BINARY CASE runs the case function case_CASE;
# level_file_failures.sh --list prints the cases, one a line.
set -euo pipefail
shopt -s extglob
if [[ ${1-} == --list ]]; then
  sed -n 's/^case_\([a-z_]*\)() {$/\1/p' "$0"
  exit 0
fi
binary=$(realpath "$1")
case_to_run=$2
# LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
for tool in strace prlimit setpriv; do
  command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done

root=$(mktemp -d)
# Where a failed save's rescue file may go, so that none lands in the real home.
mkdir "$root/rescue-home" "$root/rescue-tmp"
export HOME=$root/rescue-home TMPDIR=$root/rescue-tmp
mounted=
trap '[[ -z $mounted ]] || umount "$mounted"; chmod -R u+rwx "$root"; rm -rf "$root"' EXIT
failed=0
skipped=0

# `count` lines of the value text `value` as a save writes them.
level_lines() {
  local count=$1 value=$2 line
  for ((line = 0; line < count; ++line)); do printf '%s \r\n' "$value"; done
}

# A fresh directory as the current one, named after the case; the editor is given no FILE
# unless the case sets `level_file`.
new_case() {
  case_name=$1
  level_file=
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
  "$@" "$binary" ${level_file:+-- "$level_file"} < ../keys-"$case_name" 2> ../err-"$case_name" |
    cat > ../out-"$case_name"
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

# Standard error of the case, or the file `$1`, with each notice on one line again: a line
# that begins with two spaces goes on with the one before.
said() {
  awk '/^  / && NR > 1 { line = line " " substr($0, 3); next }
       NR > 1 { print line } { line = $0 } END { if (NR) print line }' "${1:-../err-$case_name}"
}

# A line of standard error over 80 columns that had room to break, or a notice said twice.
check_notices() {
  local line twice
  while IFS= read -r line; do
    if ((${#line} > 80)) && [[ ${line#  } == *" "* ]]; then
      problem "standard error has a line of ${#line} columns: $line"
    fi
  done < ../err-"$case_name"
  twice=$(said | sort | uniq -d)
  [[ -z $twice ]] || problem "standard error says twice: $twice"
}

# Standard error as exactly the lines in the arguments.
expect_errors() {
  local expected=""
  (($# == 0)) || expected=$(printf '%s\n' "$@")
  check_notices
  [[ $(said) == "$expected" ]] || problem "standard error holds \"$(cat ../err-"$case_name")\""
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

# Root overrides file permissions; this runs a command without that power.
without_override=()
if [[ $(id -u) == 0 ]]; then
  without_override=(setpriv --inh-caps=-dac_override,-dac_read_search,-fowner
    --bounding-set=-dac_override,-dac_read_search,-fowner)
fi

# The level's figures from its kinds of object: the fresh level, as a save writes it straight
# after N, and the count of its values.
format=$(dirname "$0")/level_format.py
python3 "$format" --fresh-level > "$root/fresh-level"
value_count=$(python3 "$format" --value-count)
fresh_bytes=$(wc -c < "$root/fresh-level")
level_lines "$value_count" ' 7' > "$root/old-level"

case_fresh_save() {
  new_case fresh-save
  run_editor 'n\x1b'
  expect_normal_end
  expect_left ../fresh-level level.map
}

case_save_in_one_write() {
  new_case save-in-one-write
  run_editor 'n\x1b' strace -f -qq -o ../trace-"$case_name" -e trace=openat,write,pwrite64,close
  expect_normal_end
  local descriptor writes
  descriptor=$(sed -n 's/.*openat(.*O_TMPFILE.* = \([0-9]*\)$/\1/p' ../trace-"$case_name")
  # Counted from the file's making to its close: a sanitizer's run-time writes to descriptors
  # of its own, which may take the number once it is free.
  writes=$(sed -n "/O_TMPFILE/,/ close($descriptor)/p" ../trace-"$case_name" |
    grep -cE "^[0-9]+ +p?write(64)?\($descriptor," || true)
  echo "a save: $fresh_bytes bytes in $writes write calls"
  [[ -n $descriptor && $writes == 1 ]] || problem "$writes write calls for a save, not 1"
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
        level_lines $((value_count - 1)) ' 3' > level.map
        message='Input past end of file' words="it holds fewer than $value_count values"
        ;;
      1E39) message=Overflow words='a value is too large for a single-precision number' ;;
      5.5%) message='Type mismatch' words='a value does not fit its type mark' ;;
    esac
    [[ $value == short ]] || { printf ' %s \r\n' "$value"; level_lines $((value_count - 1)) ' 0'; } > level.map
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

  # Refused at the answer, before the first pass: the end of the input would end it quietly.
  new_case directory-at-answer-n
  mkdir level.map
  run_editor 'n'
  expect_report "$(report 'Path/File access error' 0004:0011)" \
    'cannot save level.map: Is a directory'
  ! grep -q 'Score:' ../out-"$case_name" || problem "the editor drew before refusing"
  expect_left - level.map
}

# Root overrides file permissions; the editor runs here without that power.
case_read_only_at_save() {
  new_case read-only-at-save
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

# A failing call of the save, made by strace: the case, the calls, the errno they fail with,
# the report with its place, and the system's words for the errno. The old level stays.
injected_failures=(
  "device-failure|fsync|EIO|Device I/O error|0004:0014|Input/output error"
  "write-protected-disk|rename,renameat,renameat2|EROFS|Permission denied|0004:0014|Read-only file system"
)

case_injected_failures() {
  local failure calls errno message address words
  for failure in "${injected_failures[@]}"; do
    IFS='|' read -r case_name calls errno message address words <<<"$failure"
    new_case "$case_name"
    cp ../old-level level.map
    run_editor 'n\x1b' strace -f -qq -o /dev/null -e trace="$calls" -e inject="$calls:error=$errno"
    expect_report "$(report "$message" "$address")" "cannot save level.map: $words"
    expect_left ../old-level level.map
  done

  # The second fsync is the directory's, after the rename: the level is saved, and said so.
  new_case directory-not-synced
  run_editor 'n\x1b' strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=2
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  expect_errors 'torvik: level.map is saved, but its directory could not be synced (Input/output error): a power cut may yet undo the save'
  [[ $(wc -c < level.map) == "$fresh_bytes" ]] || problem "level.map is not the new, empty level"
  expect_left - level.map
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
  local rescue
  rescue=$(find "$root/home/.local/state/torvik" -name 'level.map.*.save')
  expect_report "$(report 'Disk full' 0004:0013)" \
    'cannot save level.map: No space left on device' \
    "torvik: tried to keep the unsaved level in level.map.save: No space left on device ($(report 'Disk full' 0004:0013))" \
    "torvik: the unsaved level is kept in $rescue"
  expect_left ../old-level level.map
  cmp -s "$rescue" ../edited-level || problem "the rescued level is not the edits"
  cd ..
  umount "$mounted"
  mounted=
}

# The level a save replaces is kept in level.map~ only once the save is done; a backup that
# cannot be written is named on standard error, and the save goes ahead.
# A lock that flock(1) holds on the level file, as another program takes it.
case_flock_lock() {
  new_case flock-lock
  cp ../old-level level.map
  # The holder is the sleep itself, with the lock on descriptor 9: killing it frees the lock,
  # and no orphan keeps the test's output open.
  (flock 9 && exec sleep 30) 9<level.map </dev/null >/dev/null 2>&1 &
  local holder=$!
  wait_until flock_held level.map
  run_editor 'n \x1b'
  kill "$holder"
  wait "$holder" 2>/dev/null || true
  expect_report "$(report 'Permission denied' 0004:0011)" \
    'cannot save level.map: another program holds it locked' \
    'torvik: the unsaved level is kept in level.map.save'
  expect_left ../old-level level.map level.map.save
}

flock_held() {
  ! flock -n "$1" true
}

# The rescue beside a level that only its owner may read is for the owner alone as well.
case_rescue_mode() {
  new_case rescue-mode
  cp ../old-level level.map && chmod 600 level.map
  local mask
  mask=$(umask)
  umask 022
  run_editor 'n \x1b' strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:error=EROFS
  umask "$mask"
  expect_report "$(report 'Permission denied' 0004:0014)" \
    'cannot save level.map: Read-only file system' \
    'torvik: the unsaved level is kept in level.map.save'
  [[ $(stat -c %a level.map.save 2>/dev/null) == 600 ]] ||
    problem "level.map.save has mode $(stat -c %a level.map.save 2>/dev/null)"
}

# In a directory that everyone may write to (as /tmp) another user puts a symbolic link to a
# file of the user's, a link that leads nowhere, or a file of their own, at level.map: the
# save refuses, and the edits go into the rescue file, for the user alone.
case_neighbour_in_shared_directory() {
  local kind reason mask
  mask=$(umask)
  umask 022
  for kind in link dangling file; do
    new_case "neighbours-$kind"
    if [[ $(id -u) != 0 ]] || ! id nobody >/dev/null 2>&1; then
      skip "needs root and the user nobody"
      return
    fi
    chmod 755 "$root" && chmod 1777 .
    printf 'notes\n' > ../notes-"$kind"
    if [[ $kind != file ]]; then
      [[ $kind == link ]] || rm ../notes-"$kind"
      setpriv --reuid nobody --regid nogroup --clear-groups ln -s "$root/notes-$kind" level.map
      reason='level.map leads through a symbolic link of another user'
    else
      setpriv --reuid nobody --regid nogroup --clear-groups sh -c 'printf x > level.map'
      reason='level.map belongs to another user'
    fi
    run_editor 'n \x1b'
    expect_report "$(report 'Path/File access error' 0004:0011)" \
      "cannot save level.map: $reason in a directory that everyone may write to" \
      'torvik: the unsaved level is kept in level.map.save'
    case $kind in
      link) [[ $(cat ../notes-"$kind") == notes ]] || problem "the user's file was written" ;;
      dangling) [[ ! -e ../notes-"$kind" ]] || problem "the link's target was made" ;;
      file) [[ $(cat level.map) == x ]] || problem "their file was written" ;;
    esac
    [[ $(stat -c %a level.map.save) == 600 ]] ||
      problem "the rescue has mode $(stat -c %a level.map.save), not 600 for the user alone"
    expect_left - level.map level.map.save
  done
  umask "$mask"
}

# Neither the level's directory nor a state directory takes the rescue, and TMPDIR names a
# directory that does not exist: the rescue goes to a new directory under /tmp, and each
# place tried is named before the one that took it.
case_rescue_past_missing_tmpdir() {
  new_case rescue-past-missing-tmpdir
  touch ../canary && chmod 0 ../canary
  if "${without_override[@]}" cat ../canary 2>/dev/null; then
    skip "cannot give up the power to override file permissions"
    return
  fi
  { printf ' 20 \r\n 12 \r\n'; tail -n +3 ../fresh-level; } > ../walled-level
  cp ../old-level level.map && chmod 444 level.map && chmod 555 .
  run_editor 'n \x1b' env -u HOME -u XDG_STATE_HOME TMPDIR=/nonexistent "${without_override[@]}"
  chmod 755 .
  local rescue
  rescue=$(said | sed -n 's/^torvik: the unsaved level is kept in //p')
  expect_report "$(report 'Path/File access error' 0004:0011)" \
    'cannot save level.map: Permission denied' \
    "torvik: tried to keep the unsaved level in level.map.save: Permission denied ($(report 'Path/File access error' 0004:0012))" \
    "torvik: tried to keep the unsaved level in /nonexistent: its directory does not exist ($(report 'Path not found' 0004:0012))" \
    "torvik: the unsaved level is kept in $rescue"
  [[ $rescue == /tmp/torvik-??????/level.map.*.save ]] || problem "the rescue went to $rescue"
  cmp -s "$rescue" ../walled-level || problem "the rescue is not the edited level"
  [[ $rescue != /tmp/torvik-* ]] || rm -r "${rescue%/*}"
  expect_left ../old-level level.map
}

# Another user fills a shared directory with every name that a rescue beside the level could
# take, as links to a file of the user's: the rescue goes to the user's state directory, and
# the file they lead to stays as it was.
case_rescue_names_planted() {
  new_case rescue-names-planted
  if [[ $(id -u) != 0 ]] || ! id nobody >/dev/null 2>&1; then
    skip "needs root and the user nobody"
    return
  fi
  chmod 755 "$root" && chmod 1777 .
  printf 'notes\n' > ../notes-planted
  cp ../old-level level.map
  setpriv --reuid nobody --regid nogroup --clear-groups bash -c '
    ln -s "$1" level.map.save
    for ((n = 1; n <= 999; ++n)); do ln -s "$1" level.map.save.$n; done' - "$root/notes-planted"
  run_editor 'n \x1b' strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:error=EROFS
  local rescue
  rescue=$(find "$HOME/.local/state/torvik" -name 'level.map.*.save')
  expect_report "$(report 'Permission denied' 0004:0014)" \
    'cannot save level.map: Read-only file system' \
    "torvik: tried to keep the unsaved level in level.map.save: every name up to number 999 is taken ($(report 'Too many files' 0004:0015))" \
    "torvik: the unsaved level is kept in $rescue"
  [[ $(cat ../notes-planted) == notes ]] || problem "the user's file was written"
  [[ $(stat -c %a "$rescue" 2>/dev/null) == 600 ]] || problem "the rescue is not for the user alone"
  cmp -s level.map ../old-level || problem "level.map is not the old level"
  [[ $(find . -mindepth 1 -user root | wc -l) == 1 ]] || problem "the editor left a file here"
}

case_previous_level() {
  new_case previous-level-after-failed-save
  cp ../old-level level.map
  printf 'older level\r\n' > level.map~
  cp level.map~ ../older-level
  run_editor 'n\x1b' bash -c 'ulimit -f 1 && exec "$@"' limited
  expect_report "$(report 'Disk full' 0004:0013)" 'cannot save level.map: File too large'
  expect_left ../old-level level.map level.map~
  cmp -s level.map~ ../older-level || problem "the failed save changed level.map~"

  new_case previous-level-over-a-directory
  cp ../old-level level.map
  mkdir -p level.map~/inside
  run_editor 'n\x1b'
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  expect_errors "torvik: cannot keep the previous level in level.map~: Is a directory \
($(report 'Path/File access error' 0004:0014))"
  expect_left ../fresh-level level.map level.map~
  [[ -d level.map~/inside ]] || problem "the directory level.map~ changed"

  new_case previous-level-too-large-to-keep
  truncate -s 17M level.map
  run_editor 'n\x1b'
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  expect_errors "torvik: cannot keep the previous level in level.map~: the old file is larger \
than 16 MiB, far beyond any level ($(report 'Path/File access error' 0004:0011))"
  expect_left ../fresh-level level.map

  new_case previous-level-in-a-closed-directory
  touch ../canary && chmod 0 ../canary
  if "${without_override[@]}" cat ../canary 2>/dev/null; then
    skip "cannot give up the power to override file permissions"
    return
  fi
  cp ../old-level level.map
  chmod 555 .
  run_editor 'n\x1b' "${without_override[@]}"
  chmod 755 .
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  expect_errors "torvik: cannot keep the previous level in level.map~: Permission denied \
($(report 'Path/File access error' 0004:0012))"
  expect_left ../fresh-level level.map
}

# The backup's read of the old level fails at its open, as when no file handle is free: the
# save goes ahead, level.map~ keeps the level it held, and standard error says that the
# previous level was not kept. The open is found by counting the opens of a run without
# the fault: the last two that read level.map before the backup's new file is made; the
# second of them, which takes its mode and owner for the backup, fails the same way.
case_previous_level_unread() {
  new_case previous-level-unread-traced
  cp ../old-level level.map
  run_editor 'n\x1b' strace -qq -o ../trace-"$case_name" -e trace=openat
  local reads backup_open
  reads=$(grep -v -e resumed -e '^+++' ../trace-"$case_name" | grep -n '' |
    sed -n '/O_TMPFILE/q;s/^\([0-9]*\):openat(AT_FDCWD, "level.map", O_RDONLY|O_NOCTTY.*/\1/p' |
    tail -n 2)
  backup_open=${reads%%$'\n'*}
  [[ -n $backup_open ]] || { problem "no read of the old level.map"; return; }

  local failure errno words message
  for failure in "EMFILE|Too many open files|Too many files" \
    "ENFILE|Too many open files in system|Too many files" \
    "ENOMEM|Cannot allocate memory|Out of memory" "ENOSPC|No space left on device|Disk full" \
    "EDQUOT|Disk quota exceeded|Disk full" "EFBIG|File too large|Disk full"; do
    IFS='|' read -r errno words message <<<"$failure"
    new_case "previous-level-unread-$errno"
    cp ../old-level level.map
    printf 'older level\r\n' > level.map~
    cp level.map~ ../older-level
    run_editor 'n\x1b' strace -qq -o /dev/null -e trace=openat \
      -e inject=openat:error="$errno":when="$backup_open"
    [[ $status == 0 ]] || problem "exit status $status, not 0"
    expect_errors "torvik: cannot keep the previous level in level.map~: $words \
($(report "$message" 0004:0011))"
    expect_left ../fresh-level level.map level.map~
    cmp -s level.map~ ../older-level || problem "level.map~ is not the level it held"
  done

  new_case previous-level-model-unread
  cp ../old-level level.map
  run_editor 'n\x1b' strace -qq -o /dev/null -e trace=openat \
    -e inject=openat:error=EMFILE:when="$(sed -n 2p <<<"$reads")"
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  expect_errors "torvik: cannot keep the previous level in level.map~: Too many open files \
($(report 'Too many files' 0004:0011))"
  expect_left ../fresh-level level.map
}

# Names of 240, 250 and 255 bytes, the longest a directory takes. Each is saved; its previous
# level is kept beside it where the name FILE~ fits, and said to be lost where it does not; a
# save that fails keeps the edits in a rescue file whose name is cut to fit.
case_long_names() {
  { printf ' 20 \r\n 12 \r\n'; tail -n +3 "$root/fresh-level"; } > "$root/walled-level"
  local length name rescue
  for length in 240 250 255; do
    name=$(head -c "$length" /dev/zero | tr '\0' 'n')
    new_case "long-name-$length"
    level_file=$name
    cp ../old-level "$name"
    run_editor 'n\x1b'
    [[ $status == 0 ]] || problem "exit status $status, not 0"
    if ((length < 255)); then
      expect_errors "torvik: the previous $name is kept in $name~"
      expect_left - "$name" "$name~"
      cmp -s "$name~" ../old-level || problem "$name~ is not the previous level"
    else
      expect_errors "torvik: cannot keep the previous level in $name~: File name too long \
($(report 'Path/File access error' 0004:0014))"
      expect_left - "$name"
    fi
    cmp -s "$name" ../fresh-level || problem "the level of $length bytes' name is not saved"

    new_case "long-name-rescue-$length"
    level_file=$name
    cp ../old-level "$name"
    run_editor 'n \x1b' strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
      -e inject=rename,renameat,renameat2:error=EROFS
    rescue=${name:0:250}.save
    expect_report "$(report 'Permission denied' 0004:0014)" \
      "cannot save $name: Read-only file system" "torvik: the unsaved level is kept in $rescue"
    [[ $(ls -A | wc -l) == 2 ]] || problem "the directory holds: $(ls -A)"
    cmp -s "$rescue" ../walled-level || problem "the rescue is not the edited level"
  done
}

# A FILE in a directory that does not exist can be neither loaded nor saved: it is refused at
# start, before the terminal is taken or the question asked, and nothing is made.
case_missing_directory() {
  new_case missing-directory
  level_file=nowhere/level.map
  run_editor 'n \x1b'
  expect_report "$(report 'Path not found' 0004:0010)" \
    'cannot edit nowhere/level.map: its directory does not exist'
  ! grep -q 'laad bestand' ../out-"$case_name" || problem "the editor asked before refusing"
  expect_left none
  [[ -z $(find "$HOME" "$TMPDIR" -type f) ]] || problem "a rescue was made"
}

# The editor that strace `$1` runs, once it has started.
editor_under() {
  pgrep -P "$1"
}

# Whether the editor `$1` has written its whole new level into a file of its own, whether that
# has no name yet or a hidden one.
new_content_written() {
  local file directory
  directory=$(pwd -P)
  for file in /proc/"$1"/fd/*; do
    [[ $(readlink "$file") == "$directory/"@(#*" (deleted)"|.level.map.*) &&
      $(stat -L -c %s "$file") == "$fresh_bytes" ]] && return 0
  done 2>/dev/null
  return 1
}

# Starts the editor with the keys `$1` behind strace with the options in the other arguments;
# sets `tracer` and, once it runs, `editor`.
start_traced_editor() {
  local keys=$1
  shift
  printf '%b' "$keys" > ../keys-"$case_name"
  strace -f -qq -o /dev/null "$@" "$binary" < ../keys-"$case_name" > ../out-"$case_name" \
    2> ../err-"$case_name" &
  tracer=$!
  wait_until editor_under "$tracer" >/dev/null || problem "the editor did not start"
  editor=$(editor_under "$tracer")
}

# The editor is held before it syncs its new file, with every byte written, and killed.
case_killed_during_save() {
  new_case killed-during-save
  cp ../old-level level.map
  start_traced_editor 'n\033' -e trace=fsync -e inject=fsync:delay_enter=5000000
  if wait_until new_content_written "$editor"; then
    kill -KILL "$editor"
    kill -KILL "$tracer"  # which would otherwise sit out the delay
  else
    problem "the save did not reach the sync of its new file"
  fi
  wait "$tracer" 2>/dev/null || true
  expect_left ../old-level level.map
}

hidden_name_made() {
  compgen -G '.level.map.*' >/dev/null
}

# SIGTERM while the new file has no name abandons the save; while it has its hidden name, or
# once the previous level is to be kept, the save and the backup go on to their renames and
# the signal ends the editor right after. Nothing else is left.
# Sends SIGTERM to the traced editor and expects it to end with 128 + 15.
terminate_traced_editor() {
  kill -TERM "$editor" 2>/dev/null || problem "the editor ended before the signal"
  set +e
  wait "$tracer"
  status=$?
  set -e
  [[ $status == 143 ]] || problem "exit status $status, not 143"
}

case_terminated_before_link() {
  new_case terminated-before-link
  : > level.map  # empty: there is no previous level to keep
  start_traced_editor 'n\033' -e trace=fsync -e inject=fsync:delay_enter=3000000
  wait_until new_content_written "$editor" || problem "the save did not reach its sync"
  terminate_traced_editor
  expect_left /dev/null level.map
}

case_terminated_with_previous_level() {
  new_case terminated-with-previous-level
  cp ../old-level level.map
  # The signal comes in the sync of the new file, the first; the backup's syncs go on at once.
  start_traced_editor 'n\033' -e trace=fsync -e inject=fsync:delay_enter=3000000:when=1
  wait_until new_content_written "$editor" || problem "the save did not reach its sync"
  terminate_traced_editor
  expect_left ../fresh-level level.map level.map~
  cmp -s level.map~ ../old-level || problem "level.map~ is not the previous level"
}

case_terminated_after_link() {
  new_case terminated-after-link
  cp ../old-level level.map
  start_traced_editor 'n\033' -e trace=linkat -e inject=linkat:delay_exit=2000000:when=1
  wait_until hidden_name_made || problem "the save did not link its new file"
  terminate_traced_editor
  expect_left ../fresh-level level.map level.map~
}

# Where the directory takes no new file, two editors save their own levels at once, 300 times:
# level.map ends as one of the two, never as a mix; the one that finds it locked gives 70.
case_concurrent_saves_in_place() {
  new_case concurrent-saves-in-place
  touch ../canary && chmod 0 ../canary
  if "${without_override[@]}" cat ../canary 2>/dev/null; then
    skip "cannot give up the power to override file permissions"
    return
  fi
  level_lines 1000 ' 3' > ../short-old-level
  { printf ' 20 \r\n 12 \r\n'; tail -n +3 ../fresh-level; } > ../walled-level
  printf 'n\033' > ../keys-fresh
  printf 'n \033' > ../keys-walled
  cp ../short-old-level level.map
  chmod 555 .
  local pair mixed=0 refused=0
  for ((pair = 0; pair < 300; ++pair)); do
    cat ../short-old-level > level.map
    "${without_override[@]}" "$binary" < ../keys-fresh > ../out-fresh 2> ../err-fresh &
    "${without_override[@]}" "$binary" < ../keys-walled > ../out-walled 2> ../err-walled &
    wait
    cmp -s level.map ../fresh-level || cmp -s level.map ../walled-level || mixed=$((mixed + 1))
    refused=$((refused + $(cat ../out-fresh ../out-walled | grep -c 'Permission denied in' || true)))
  done
  chmod 755 .
  echo "saves in place at once: $mixed of 300 pairs mixed; $refused saves found the lock held"
  ((mixed == 0)) || problem "$mixed of 300 pairs left a mix of two levels"
  expect_left - level.map
}

# Two editors load the same level, each places its own wall and saves, at once, 100 times:
# the level that one save replaces is always kept by it and said; or one is refused.
case_saves_at_once() {
  new_case saves-at-once
  { printf ' 20 \r\n 12 \r\n'; tail -n +3 ../fresh-level; } > ../wall-20
  { printf ' 21 \r\n 12 \r\n'; tail -n +3 ../fresh-level; } > ../wall-21
  # An editor that loads once the other has saved places its wall beside the other's.
  { printf ' 20 \r\n 12 \r\n 21 \r\n 12 \r\n'; tail -n +5 ../fresh-level; } > ../wall-21-after
  { printf ' 21 \r\n 12 \r\n 20 \r\n 12 \r\n'; tail -n +5 ../fresh-level; } > ../wall-20-after
  printf 'j \033' > ../keys-20
  printf 'j\0M \033' > ../keys-21
  local pair lost=0 refused=0 first second
  for ((pair = 0; pair < 100; ++pair)); do
    cp ../fresh-level level.map
    rm -f level.map~
    "$binary" < ../keys-20 > /dev/null 2> ../err-20 &
    first=$!
    "$binary" < ../keys-21 > /dev/null 2> ../err-21 &
    second=$!
    set +e
    wait "$first"
    local status_20=$?
    wait "$second"
    local status_21=$?
    set -e
    if ((status_20 == 1 || status_21 == 1)); then
      refused=$((refused + 1))
    elif { cmp -s level.map ../wall-21-after && cmp -s level.map~ ../wall-20; } ||
      { cmp -s level.map ../wall-20-after && cmp -s level.map~ ../wall-21; }; then
      continue  # one after the other
    elif ! { cmp -s level.map ../wall-20 && cmp -s level.map~ ../wall-21; } &&
      ! { cmp -s level.map ../wall-21 && cmp -s level.map~ ../wall-20; }; then
      lost=$((lost + 1))
      echo "pair $pair: level.map begins $(head -c 24 level.map | tr -d '\r\n'), level.map~ \
$(head -c 24 level.map~ 2>/dev/null | tr -d '\r\n'); $(cat ../err-20 ../err-21)" >&2
    elif ! { said ../err-20; said ../err-21; } | grep -x "torvik: level.map had changed on disk \
since the editor read it; the version that the save replaced is kept in level.map~" >/dev/null; then
      problem "pair $pair: neither editor said that the other's level is kept"
    fi
  done
  echo "saves at once: $lost of 100 pairs lost one editor's level; $refused refused"
  ((lost == 0)) || problem "$lost of 100 pairs lost one editor's level"
}

# While the save's rename is held, another program renames a level of its own into place: the
# save replaces it, and keeps it in level.map~ and says so, as for a change made before.
case_replaced_during_save() {
  new_case replaced-during-save
  cp ../old-level level.map
  level_lines "$value_count" ' 9' > ../their-level
  start_traced_editor 'j\033' -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:delay_enter=1000000
  wait_until hidden_name_made || problem "the save did not link its new file"
  cp ../their-level theirs.new
  mv theirs.new level.map
  set +e
  wait "$tracer"
  status=$?
  set -e
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  cmp -s level.map ../old-level || problem "level.map is not the editor's level"
  cmp -s level.map~ ../their-level || problem "level.map~ is not the other program's level"
  check_notices
  [[ $(said) == "torvik: level.map had changed on disk since the editor read \
it; the version that the save replaced is kept in level.map~" ]] ||
    problem "standard error holds \"$(cat ../err-"$case_name")\""
}

# Between the start and the save, something that changes no byte of level.map (the same mode
# again, a new time, a name made and removed) is no change: nothing is said or kept. A change
# of its bytes is said, and what the save replaced is kept.
case_changes_without_new_bytes() {
  local change
  for change in "chmod 644 level.map" "touch level.map" "ln level.map other.map && rm other.map" \
    "cp ../old-level level.map"; do
    new_case "unchanged-bytes-${change%% *}"
    [[ $change != cp* ]] || case_name=changed-bytes
    cp ../fresh-level level.map
    chmod 644 level.map
    mkfifo ../fifo-"$case_name"
    "$binary" < ../fifo-"$case_name" > ../out-"$case_name" 2> ../err-"$case_name" &
    local editor=$!
    exec 3> ../fifo-"$case_name"
    wait_until reading_keys "$editor" || problem "the editor did not start"
    sleep 0.01  # a change time that differs from the start's on a coarse clock
    eval "$change"
    printf 'n\033' >&3
    exec 3>&-
    set +e
    wait "$editor"
    status=$?
    set -e
    if [[ $change == cp* ]]; then
      [[ $status == 0 ]] || problem "exit status $status, not 0"
      expect_errors "torvik: level.map had changed on disk since the editor read it; the \
version that the save replaced is kept in level.map~"
      cmp -s level.map~ ../old-level || problem "level.map~ is not the changed level"
      expect_left ../fresh-level level.map level.map~
    else
      expect_normal_end
      expect_left ../fresh-level level.map
    fi
  done
}

# A closed standard stream is replaced by /dev/null before anything is opened.
case_closed_standard_streams() {
  new_case closed-output
  printf 'n\033' > ../keys-"$case_name"
  set +e
  "$binary" < ../keys-"$case_name" >&- 2> ../err-"$case_name"
  status=$?
  set -e
  [[ $status == 0 ]] || problem "exit status $status, not 0"
  [[ ! -s ../err-"$case_name" ]] || problem "standard error: $(cat ../err-"$case_name")"
  expect_left ../fresh-level level.map

  new_case closed-input
  set +e
  "$binary" <&- > ../out-"$case_name" 2> ../err-"$case_name"
  status=$?
  set -e
  expect_normal_end
  [[ ! -s ../err-"$case_name" ]] || problem "standard error: $(cat ../err-"$case_name")"
  expect_left none
}

# Standard output that takes nothing: error 57, reported on standard error.
case_output_to_full_device() {
  new_case output-to-full-device
  printf 'n\033' > ../keys-"$case_name"
  set +e
  "$binary" < ../keys-"$case_name" > /dev/full 2> ../err-"$case_name"
  status=$?
  set -e
  [[ $status == 1 ]] || problem "exit status $status, not 1"
  check_notices
  [[ $(said) == "torvik: cannot write standard output: No space left on \
device ($(report 'Device I/O error' 0005:0002))" ]] ||
    problem "standard error: $(cat ../err-"$case_name")"
  expect_left none
}

# Standard output to a file that reaches the file-size limit partway through the run: the run
# ends there with error 57, long before the Esc at the end of its keys, so nothing is saved;
# what reached the file is the start of what an unlimited run writes.
case_output_fails_partway() {
  new_case output-fails-partway-unlimited
  { printf 'n'; head -c 2000 /dev/zero | tr '\0' 'x'; printf '\033'; } > ../keys-partway
  "$binary" < ../keys-partway > ../out-unlimited
  new_case output-fails-partway
  set +e
  bash -c 'ulimit -f 100 && exec "$@"' limited "$binary" < ../keys-partway > ../out-"$case_name" \
    2> ../err-"$case_name"
  status=$?
  set -e
  [[ $status == 1 ]] || problem "exit status $status, not 1"
  check_notices
  [[ $(said) == "torvik: cannot write standard output: File too large \
($(report 'Device I/O error' 0005:0002))" ]] ||
    problem "standard error: $(cat ../err-"$case_name")"
  (($(stat -c %s ../out-unlimited) > 102400)) || problem "the unlimited run is too short"
  cmp -s ../out-"$case_name" <(head -c 102400 ../out-unlimited) ||
    problem "standard output is not the first 100 KiB of the unlimited run's"
  expect_left none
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
  if grep -qa -e __asan_init -e __ubsan_handle "$binary"; then
    skip "a sanitizer's run-time needs file handles of its own to check and report"
    return
  fi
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

[[ $(type -t "case_$case_to_run") == function ]] || { echo "no case $case_to_run" >&2; exit 2; }
case_name=$case_to_run
"case_$case_to_run"

if ((failed)); then exit 1; fi
if ((skipped)); then exit 77; fi
echo "case $case_to_run passed"
