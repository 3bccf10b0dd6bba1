# Sourced by the install checks: `problem` names a failure and lets the check go on, so that
# one run tells every problem it finds; the check ends with `exit "$failed"`.
failed=0
problem() {
  echo "FAIL: $*" >&2
  failed=1
}
