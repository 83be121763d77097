#!/bin/sh
# wine-run.sh LINE PROGRAM [ARGS...]
#
# Runs a Windows program under wine and passes only when it exits 0 AND its
# output has a line starting with LINE.  The exit status alone proves
# nothing: where wine cannot start a program (a 32-bit one under a 64-bit
# only wine, say) the command may still exit 0.
set -u
line="$1"; shift
out="$(wine "$@" 2>&1)"
rc=$?
printf '%s\n' "$out"
if [ "$rc" -ne 0 ]; then
    echo "wine-run.sh: $1 exited with $rc" >&2
    exit 1
fi
if ! printf '%s\n' "$out" | tr -d '\r' | grep -q -- "^$line"; then
    echo "wine-run.sh: $1 did not print its success line '$line'" >&2
    exit 1
fi
