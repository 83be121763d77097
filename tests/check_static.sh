#!/bin/sh
# The static library shows a program the same functions as the shared one
# and nothing else, and needs no C++ runtime: one archive member whose only
# global definitions are the names of the DLL's .def file (the ten ko_
# functions for libkolumet42.a, the kox_ ones for libkolumet42x.a; on
# Windows also the compiler's shared .refptr.NAME slots), and whose undefined
# names are C library and libgcc ones, none of libstdc++ or the C++ ABI.
#
#   check_static.sh NM ARCHIVE DEF_FILE
set -eu
nm="$1"
lib="$2"
def="$3"
# The names, as the .def file that pins the DLL's exports lists them.
expected="$(sed -n 's/^[[:space:]]*\(kox\{0,1\}_[a-z0-9_]*\).*/\1/p' "$def" | sort)"
case "$expected" in
ko_*) [ "$(printf '%s\n' "$expected" | wc -l)" -eq 10 ] ||
          { echo "FAIL: $def does not list ten names"; exit 1; } ;;
kox_*) ;;
*) echo "FAIL: $def lists no ko_ or kox_ name"; exit 1 ;;
esac
status=0

members="$(ar t "$lib")"
if [ "$(printf '%s\n' "$members" | wc -l)" -ne 1 ]; then
    echo "FAIL: $lib holds more than one member: $members"
    status=1
fi

# i686 Windows decorates C names with one leading underscore.
case "$("$nm" -g --defined-only "$lib" | awk 'NF == 3 { print $3; exit }')" in
_ko_* | _kox_*) strip='s/^_//' ;;
*) strip='' ;;
esac
defined="$("$nm" -g --defined-only "$lib" | awk 'NF == 3 { print $3 }' |
    grep -v '^\.refptr\.' | sed "$strip" | sort)"
if [ "$defined" != "$expected" ]; then
    echo "FAIL: global definitions differ from the names of $def:"
    printf '%s\n' "$defined"
    status=1
fi

undefined="$("$nm" -u "$lib" | awk 'NF >= 2 { print $NF }' | sed "$strip" | sort -u)"
cxx="$(printf '%s\n' "$undefined" | grep -E '^_Z|__cxa_|__gxx_|_Unwind_|^__dynamic_cast' || true)"
if [ -n "$cxx" ]; then
    echo "FAIL: $lib needs the C++ runtime:"
    printf '%s\n' "$cxx"
    status=1
fi

[ "$status" -eq 0 ] &&
    echo "static library: the $(printf '%s\n' "$expected" | wc -l) functions of $def, no C++ runtime; needs: $(printf '%s\n' "$undefined" | tr '\n' ' ')"
exit "$status"
