#!/usr/bin/env bash
# Installs the build into a temporary prefix with cmake --install and runs what it installed.
# Usage: installed_run.sh CMAKE BUILD_DIR MAP_BUILT(0|1)
set -euo pipefail
cmake=$1
build=$2
map_built=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/run_installed.sh" "$prefix" "$map_built"
