#!/usr/bin/env bash
# Without torvik-map's libraries (libpng here, hidden from CMake), an install and a package
# fail loudly and leave nothing, unless TORVIK_MAP is OFF.
# Usage: install_needs_map.sh CMAKE CPACK SOURCE_DIR
set -euo pipefail
cmake=$1
cpack=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=problems.sh
source "$(dirname "$0")/problems.sh"

"$cmake" -S "$source" -B "$work/build" -G Ninja -DTORVIK_TESTS=OFF -DTORVIK_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
grep -q "torvik-map is skipped" "$work/configure.log" || problem "configure did not say so"

if "$cmake" --install "$work/build" --prefix "$work/installed" > "$work/install.log" 2>&1; then
  problem "the install went ahead without torvik-map"
fi
grep -q "torvik-map was not built" "$work/install.log" ||
  problem "the install did not say why: $(cat "$work/install.log")"
[[ ! -e $work/installed ]] || problem "the install left $(find "$work/installed" -type f)"

if "$cpack" --config "$work/build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
  problem "the package was made without torvik-map"
fi
grep -q "torvik-map was not built" "$work/cpack.log" ||
  problem "the package did not say why: $(cat "$work/cpack.log")"
[[ -z $(find "$work/out" -name '*.deb' 2>/dev/null) ]] || problem "a .deb was left"

# Asked for by the option, the editor alone configures for an install without a word.
"$cmake" -S "$source" -B "$work/alone" -G Ninja -DTORVIK_TESTS=OFF -DTORVIK_BENCH=OFF \
  -DTORVIK_MAP=OFF > "$work/alone.log" 2>&1 || { cat "$work/alone.log" >&2; exit 1; }
! grep -q "torvik-map" "$work/alone.log" || problem "TORVIK_MAP=OFF still warns"
grep -q "torvik-map was not built" "$work/alone/cmake_install.cmake" &&
  problem "TORVIK_MAP=OFF still refuses the install"
((failed == 0)) && echo "install and package refuse to go without torvik-map"
exit "$failed"
