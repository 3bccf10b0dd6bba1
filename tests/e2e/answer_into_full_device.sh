#!/bin/sh
# --help and --version into a device that takes no byte: the words on standard error, within
# 80 columns, and exit status 1, not a silent success. Usage: answer_into_full_device.sh BINARY
failed=0
for option in --help --version; do
  errors=$("$1" "$option" 2>&1 >/dev/full)
  status=$?
  expected='torvik: cannot write standard output: No space left on device (Device I/O error
  in module TORVIK   at address 0005:0002)'
  if [ "$status" != 1 ] || [ "$errors" != "$expected" ]; then
    echo "FAIL $option: exit status $status, standard error \"$errors\"" >&2
    failed=1
  fi
done
exit $failed
