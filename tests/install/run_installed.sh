#!/usr/bin/env bash
# Checks an installed tree under PREFIX: its files are in place, and the programs run
# headless from there, far from the build tree.
# Usage: run_installed.sh PREFIX MAP_BUILT(0|1)
set -euo pipefail
prefix=$1
map_built=$2
# shellcheck source=problems.sh
source "$(dirname "$0")/problems.sh"
# The count of a level's values, from its kinds of object.
values=$(python3 "$(dirname "$0")/../e2e/level_format.py" --value-count)

files=(bin/torvik share/man/man1/torvik.1.gz share/doc/torvik/README.md share/doc/torvik/docs/torvik.png)
((map_built)) && files+=(bin/torvik-map share/man/man1/torvik-map.1.gz)
for file in "${files[@]}"; do
  [[ -f $prefix/$file ]] || problem "$prefix/$file is not installed"
done
((failed)) && exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# n: empty level, Space: a wall on the start cell, Esc: save.
status=0
printf 'n \033' | "$prefix/bin/torvik" >screen || status=$?
((status == 0)) || problem "torvik ended with status $status"
grep -q 'laad bestand? J/N' screen || problem "torvik did not ask the load question"
[[ -f level.map ]] || { problem "torvik saved no level.map"; exit 1; }
(($(wc -l <level.map) == values)) || problem "level.map does not have $values lines"
cmp -s <(head -c 12 level.map) <(printf ' 20 \r\n 12 \r\n') ||
  problem "the wall on the start cell is not the first slot of level.map"

# J loads it, Esc saves it again unchanged.
cp level.map saved
status=0
printf 'j\033' | "$prefix/bin/torvik" >/dev/null || status=$?
((status == 0)) || problem "torvik loading level.map ended with status $status"
cmp -s saved level.map || problem "loading and saving changed level.map"

if ((map_built)); then
  status=0
  "$prefix/bin/torvik-map" check level.map >check || status=$?
  ((status == 0)) || problem "torvik-map check of a saved level ended with status $status"
  status=0
  "$prefix/bin/torvik-map" show --plain level.map >shown || status=$?
  ((status == 0)) || problem "torvik-map show --plain ended with status $status"
  (($(wc -l <shown) == 25)) || problem "torvik-map show --plain did not print 25 lines"
fi
((failed == 0)) && echo "installed programs under $prefix ran"
exit $failed
