#!/usr/bin/env bash
# libkolumet42x.so exports exactly the KOX_API functions of kolumet42x.h,
# which are exactly the names of its version script and of kolumet42x.def;
# the .def numbers them 1 to n in alphabetical order.  The library's SONAME is
# libkolumet42x.so.1 and it needs nothing at run time beyond the C library
# (libc and libm): built from the core, it does not call into libkolumet42.
#
#   check_companion_exports.sh LIB HEADER MAP DEF
set -euo pipefail
lib="$1"; header="$2"; map="$3"; def="$4"
status=0

# The declarations may span lines: join the header first.
declared="$(tr '\n' ' ' <"$header" | grep -o 'KOX_API[^;(]*KOX_CALL *kox_[a-z0-9_]*' |
    sed 's/.*KOX_CALL *//' | LC_ALL=C sort -u)"
in_map="$(sed -n 's/^[[:space:]]*\(kox_[a-z0-9_]*\);.*/\1/p' "$map" | LC_ALL=C sort)"
def_rows="$(sed -n 's/^[[:space:]]*\(kox_[a-z0-9_]*\)[[:space:]]*@\([0-9]*\).*/\2 \1/p' "$def")"
in_def="$(printf '%s\n' "$def_rows" | awk '{ print $2 }')"
defined="$(readelf --dyn-syms -W "$lib" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $7 != "ABS" { sub(/@.*/, "", $8); print $8 }' |
    LC_ALL=C sort)"

if [ -z "$declared" ]; then
    echo "FAIL: $header declares no KOX_API function"; exit 1
fi
compare() {
    if [ "$2" != "$declared" ]; then
        echo "FAIL: $1 differs from the header's KOX_API functions (run src/companion/sync_exports.py):"
        diff <(echo "$declared") <(echo "$2") || true
        status=1
    fi
}
compare "$map" "$in_map"
compare "$def (in file order)" "$in_def"
compare "$lib's exported symbols" "$defined"

numbered="$(printf '%s\n' "$declared" | awk '{ print NR, $1 }')"
if [ "$def_rows" != "$numbered" ]; then
    echo "FAIL: $def does not number the names 1 to n in alphabetical order"
    status=1
fi

# libm is the C library's own maths half (the same libc6 package); the
# rotations' sines and cosines come from it.
needed="$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')"
case "$needed" in
"libc.so.6 " | "libc.so.6 libm.so.6 ") ;;
*)
    echo "FAIL: run-time dependencies beyond the C library: $needed"
    status=1
    ;;
esac
soname="$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
if [ "$soname" != "libkolumet42x.so.1" ]; then
    echo "FAIL: unexpected SONAME: $soname"
    status=1
fi
[ "$status" -eq 0 ] &&
    echo "companion exports: the header's $(echo "$declared" | wc -l) kox_ functions, as in $(basename "$map") and $(basename "$def"); needs: $needed; soname: $soname"
exit "$status"
