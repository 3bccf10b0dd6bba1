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

# A plain build earns not even lintian's pedantic and informational tags. The sanitizer
# builds leave the hardening out and carry more of their libraries' code (and its words), so
# only an error or a warning fails them.
findings=$(lintian --pedantic --display-info "$deb" 2>/dev/null) || true
echo "lintian: ${findings:-nothing}"
if [[ ${TORVIK_HARDENED:-1} == 1 ]]; then
  [[ -z $findings ]] || problem "lintian tags the package"
else
  ! grep -qE '^[EW]: ' <<<"$findings" || problem "lintian finds an error or a warning"
fi

# Every time in the package, its files' and its archives', is the commit's, so that two builds
# of one commit give the same bytes.
if commit_time=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null); then
  stamp=$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M')
  TZ=UTC dpkg-deb -c "$deb" | grep -vF " $stamp " | grep . &&
    problem "files of the package are not of the commit's time, $stamp"
  ar_stamp=$(LC_ALL=C TZ=UTC date -d "@$commit_time" '+%b %e %H:%M %Y')
  TZ=UTC ar tv "$deb" | grep -vF " $ar_stamp " &&
    problem "members of the .deb are not of the commit's time, $ar_stamp"
  TZ=UTC dpkg-deb --ctrl-tarfile "$deb" | tar -tv | grep -vF " $stamp " &&
    problem "control files of the package are not of the commit's time, $stamp"
else
  echo "not a git checkout: the times of the package are not checked"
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
