#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder, checks its fields and its
# files, has lintian find neither an error nor a warning in it, and runs the programs
# unpacked from it.
# Usage: debian_package.sh CPACK BUILD_DIR VERSION MAP_BUILT(0|1) [FONT_PACKAGE]
set -euo pipefail
cpack=$1
build=$2
version=$3
map_built=$4
font_package=${5:-}
for tool in dpkg-deb dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null ||
    { echo "SKIP: $tool not found (Debian packages dpkg-dev file lintian)"; exit 77; }
done
# shellcheck source=problems.sh
source "$(dirname "$0")/problems.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
packages=("$work"/out/*.deb)
((${#packages[@]} == 1)) && [[ -f ${packages[0]} ]] || { problem "cpack made no one .deb"; exit 1; }
deb=${packages[0]}
echo "built $(basename "$deb")"

[[ $(dpkg-deb -f "$deb" Package) == torvik ]] || problem "the package is not named torvik"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
  problem "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# libtinfo6 too, though the programs load it rather than link it.
wanted=(libc6 libstdc++6 libtinfo6)
names() { [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]; }
if ((map_built)); then
  [[ -n $font_package ]] || problem "torvik-map is built, but TORVIK_MAP_FONT_PACKAGE is not set"
  wanted+=(libpng16-16)
  # Only suggested: the font's package asks for a keyboard layout as it installs.
  suggests=$(dpkg-deb -f "$deb" Suggests)
  names "$suggests" "$font_package" || problem "Suggests does not name $font_package"
  ! names "$depends" "$font_package" || problem "Depends names $font_package"
fi
for package in "${wanted[@]}"; do
  names "$depends" "$package" || problem "Depends does not name $package"
done

# The hardening tags are only informational; the released programs must earn none of them.
status=0
findings=$(lintian --display-info --fail-on error,warning "$deb" 2>/dev/null) || status=$?
echo "lintian: ${findings:-nothing}"
((status == 0)) || problem "lintian finds an error or a warning in the package"
if [[ ${TORVIK_HARDENED:-1} == 1 ]]; then
  ! grep -q 'hardening-' <<<"$findings" || problem "the programs lack hardening"
fi

contents=$(dpkg-deb -c "$deb")
files=(usr/bin/torvik usr/share/man/man1/torvik.1.gz usr/share/doc/torvik/README.md
  usr/share/doc/torvik/changelog.gz usr/share/doc/torvik/copyright)
((map_built)) && files+=(usr/bin/torvik-map usr/share/man/man1/torvik-map.1.gz)
for file in "${files[@]}"; do
  grep -q " \./$file\$" <<<"$contents" || problem "the package does not hold /$file"
done
((failed)) && exit 1

dpkg-deb -x "$deb" "$work/root"
"$(dirname "$0")/run_installed.sh" "$work/root/usr" "$map_built"
