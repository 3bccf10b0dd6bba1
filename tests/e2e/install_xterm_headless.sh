#!/bin/sh
# Installs the headless xterm.js that xterm_replay.py drives into DIR, from the npm registry,
# unless it is there already. Skips (77) where npm is missing.
# Usage: install_xterm_headless.sh DIR
set -eu
dir=$1
version=6.0.0
package="$dir/node_modules/@xterm/headless/package.json"
if [ -f "$package" ] && grep -q "\"version\": \"$version\"" "$package"; then
  exit 0
fi
if ! command -v npm > /dev/null; then
  echo "SKIP: npm is not installed" >&2
  exit 77
fi
mkdir -p "$dir"
npm install --no-audit --no-fund --no-save --prefix "$dir" "@xterm/headless@$version"
