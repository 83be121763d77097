#!/bin/sh
# Every test CTest knows has a readable name of at most 80 characters: no
# parameter dump ("# GetParam() = 48-byte object <...>") and no bare index
# ("/0") where a generator should have named the case.
#
#   check_test_names.sh CTEST BUILD_DIR
set -eu
names="$("$1" --test-dir "$2" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
[ -n "$names" ] || { echo "FAIL: ctest -N lists no test" >&2; exit 1; }
bad="$(printf '%s\n' "$names" | awk 'length($0) > 80 || /GetParam/ || /\/[0-9]+$/')"
if [ -n "$bad" ]; then
    echo "FAIL: tests without a readable name:" >&2
    printf '%s\n' "$bad" >&2
    exit 1
fi
echo "test names: $(printf '%s\n' "$names" | wc -l) readable, the longest $(printf '%s\n' "$names" | awk '{ if (length($0) > m) m = length($0) } END { print m }') characters"
