#!/usr/bin/env bash
# The shared library defines the ten ko_ functions and nothing else, and
# needs nothing at run time beyond the C library.
set -euo pipefail
lib="$1"
expected="ko_check_bb_collision_bmp
ko_check_bb_collision_general
ko_check_bb_collision_mask
ko_check_pp_collision
ko_check_pp_collision_amount
ko_check_ppmask_collision
ko_check_ppmask_collision_amount
ko_create_lumet_mask
ko_destroy_lumet_mask
ko_lumet_version_str"

# Defined dynamic symbols, without the version node itself (an ABS entry).
defined="$(readelf --dyn-syms -W "$lib" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $7 != "ABS" { sub(/@.*/, "", $8); print $8 }' |
    sort)"
if [ "$defined" != "$expected" ]; then
    echo "exported symbols differ from the ten ko_ functions:"
    diff <(echo "$expected") <(echo "$defined") || true
    exit 1
fi

needed="$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)"
if [ "$needed" != "libc.so.6" ]; then
    echo "run-time dependencies beyond libc:"
    echo "$needed"
    exit 1
fi

soname="$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
if [ "$soname" != "libkolumet42.so.1" ]; then
    echo "unexpected SONAME: $soname"
    exit 1
fi
echo "exports: the ten ko_ functions; needs: libc.so.6; soname: $soname"
