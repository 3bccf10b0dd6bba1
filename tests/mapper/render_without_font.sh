#!/usr/bin/env bash
# render on a system without the console font, which the package only suggests: a PNG fails
# with exit status 1 and says which package gives the font and that --font takes any PSF
# font; an SVG is drawn all the same. The fonts folder is hidden under an empty tmpfs in a
# mount namespace of the test's own, which only root may make.
# Usage: render_without_font.sh TORVIK_MAP
set -euo pipefail
mapper=$(realpath "$1")
format=$(realpath "$(dirname "$0")/../e2e/level_format.py")
fonts=/usr/share/consolefonts
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "SKIP: only root can hide $fonts in a mount namespace of its own"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
level=$work/fresh.map
python3 "$format" --fresh-level > "$level"
set +e
unshare --mount --propagation private -- sh -c '
  mkdir -p "$0" && mount -t tmpfs tmpfs "$0" &&
    "$1" render "$2" -o level.png 2> png-errors; echo $? > png-status
  "$1" render "$2" -o level.svg 2> svg-errors; echo $? > svg-status' \
  "$fonts" "$mapper" "$level"
set -e
failed=0
problem() {
  echo "FAIL: $*" >&2
  failed=1
}
[[ $(cat png-status) == 1 ]] || problem "render to PNG ended with $(cat png-status), not 1"
grep -q 'console-setup-linux' png-errors && grep -q -- '--font takes any PSF console font' \
  png-errors || problem "render to PNG said: $(cat png-errors)"
[[ ! -e level.png ]] || problem "render to PNG wrote a file without a font"
[[ $(cat svg-status) == 0 && -s level.svg ]] ||
  problem "render to SVG ended with $(cat svg-status): $(cat svg-errors)"
((failed == 0)) && echo "without the font: $(cat png-errors)"
exit "$failed"
