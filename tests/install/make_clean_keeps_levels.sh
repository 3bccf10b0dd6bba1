#!/usr/bin/env bash
# make run works in run/ at the top of the checkout, and make clean removes the build folders
# but never a level file, not even one that an older make run left in build/run/.
# Usage: make_clean_keeps_levels.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=problems.sh
source "$(dirname "$0")/problems.sh"

cp "$source/Makefile" "$work/"
mkdir -p "$work/build/run" "$work/build/src" "$work/build-sanitize" "$work/run"
printf ' 1 \r\n' > "$work/build/run/level.map"
printf ' 2 \r\n' > "$work/build/run/level.map~"
printf ' 3 \r\n' > "$work/build/run/level.map.save"
printf ' 4 \r\n' > "$work/run/level.map"
mkdir -p "$work/build/npm/node_modules/some"
touch "$work/build/torvik" "$work/build/src/editor.o" "$work/build-sanitize/torvik" \
  "$work/build/npm/node_modules/some/lib.js.map"

output=$(make -s -C "$work" clean)
echo "$output"
for level in build/run/level.map build/run/level.map~ build/run/level.map.save run/level.map; do
  [[ -f $work/$level ]] || problem "make clean removed $level"
  grep -qF "$level" <<<"$output" || [[ $level == run/* ]] || problem "make clean did not name $level"
done
for gone in build/torvik build/src build-sanitize build/npm; do
  [[ ! -e $work/$gone ]] || problem "make clean left $gone"
done

# Where make run starts the editor, as make itself would run it.
run_line=$(make -n -C "$work" run BUILD_DIR=build | grep -F 'torvik"')
[[ $run_line == "cd run && "* ]] || problem "make run starts the editor by: $run_line"
((failed == 0)) && echo "make clean keeps the level files; make run works in run/"
exit "$failed"
