#!/bin/sh
# Makes LINK name an install of the headless xterm.js that xterm_replay.py drives, as
# tests/e2e/xterm/package-lock.json pins it (version and integrity hash). The install is kept
# in the user's cache folder, one folder a lockfile, so that a build folder made again, or a
# second build folder, needs no download. Where npm is missing or the registry cannot be
# reached, it skips (77) and writes the reason to LINK.skipped for the tests that need it;
# with TORVIK_REQUIRE_DOWNLOADS=1 those are failures instead.
# Usage: install_xterm_headless.sh LINK
set -eu
link=$1
pinned=$(cd "$(dirname "$0")/xterm" && pwd)
rm -f "$link.skipped"

# Skips, or fails where the download is required, with the reason.
give_up() {
  if [ "${TORVIK_REQUIRE_DOWNLOADS-}" = 1 ]; then
    echo "FAIL: $1 (and TORVIK_REQUIRE_DOWNLOADS=1 requires @xterm/headless)" >&2
    exit 1
  fi
  printf '%s\n' "$1" > "$link.skipped"
  echo "SKIP: $1" >&2
  exit 77
}

lock_hash=$(sha256sum "$pinned/package-lock.json" | cut -c1-16)
cache=${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/torvik
if ! mkdir -p "$cache" 2> /dev/null || [ ! -w "$cache" ]; then
  echo "no cache folder at $cache; installing into the build folder" >&2
  cache=$(dirname "$link")/npm-cache
  mkdir -p "$cache"
fi
install=$cache/xterm-headless-$lock_hash
# The link is made again below once the install is there. A build folder of an older run may
# hold an install of its own where the link goes.
if [ -L "$link" ]; then rm -f "$link"; elif [ -d "$link" ]; then rm -rf "$link"; fi
if [ -f "$install/node_modules/@xterm/headless/package.json" ]; then
  ln -sfn "$install" "$link"
  echo "@xterm/headless is in $install"
  exit 0
fi

command -v npm > /dev/null || give_up "npm is not installed"
# npm ci installs the lockfile's packages and checks each against its integrity hash. It works
# in a folder of its own, renamed into place once complete, so that a run beside it never sees
# half an install. Few and short retries: offline, npm's own would take over a minute.
work=$(mktemp -d "$cache/.install.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$pinned/package.json" "$pinned/package-lock.json" "$work/"
echo "fetching @xterm/headless into $install"
if ! npm ci --prefix "$work" --cache "$cache/npm" --no-audit --no-fund --ignore-scripts \
  --no-update-notifier --fetch-retries=1 --fetch-retry-mintimeout=2000 \
  --fetch-retry-maxtimeout=5000 > "$work/npm.log" 2>&1; then
  cat "$work/npm.log" >&2
  code=$(sed -n 's/^npm \(ERR!\|error\) code //p' "$work/npm.log" | head -n 1)
  case $code in
  EINTEGRITY)
    echo "FAIL: what the registry sent differs from the lockfile's integrity hash" >&2
    exit 1 ;;
  SELF_SIGNED_CERT_IN_CHAIN | UNABLE_TO_GET_ISSUER_CERT_LOCALLY | UNABLE_TO_VERIFY_LEAF_SIGNATURE)
    give_up "npm does not trust the certificate of the registry or a proxy ($code); give npm the proxy's certificate with NODE_EXTRA_CA_CERTS=FILE" ;;
  *) give_up "npm could not fetch @xterm/headless from its registry (${code:-no error code}; offline?)" ;;
  esac
fi
# Another run may have put its install there first; either serves.
mv -T "$work" "$install" 2> /dev/null ||
  [ -f "$install/node_modules/@xterm/headless/package.json" ] ||
  { echo "FAIL: cannot move the install to $install" >&2; exit 1; }
ln -sfn "$install" "$link"
echo "@xterm/headless is in $install"
