#!/bin/sh
# check_dll.sh OBJDUMP DLL [DEF]
#
# The DLL's tables as the file holds them: exactly the ten names at ordinals
# 1 to 10 (base 1), and imports from KERNEL32 and msvcrt only.  Given a .def
# file, exactly its names at its ordinals in place of the ten; they must be
# numbered 1 to n in the names' alphabetical order.
set -eu
objdump="$1"; dll="$2"; def="${3:-}"
dump="$("$objdump" -p "$dll")"

expected="1 ko_check_bb_collision_bmp
2 ko_check_bb_collision_general
3 ko_check_bb_collision_mask
4 ko_check_pp_collision
5 ko_check_pp_collision_amount
6 ko_check_ppmask_collision
7 ko_check_ppmask_collision_amount
8 ko_create_lumet_mask
9 ko_destroy_lumet_mask
10 ko_lumet_version_str"

count=10
status=0
if [ -n "$def" ]; then
    expected="$(sed -n 's/^[[:space:]]*\([a-z][a-z0-9_]*\)[[:space:]]*@\([0-9]*\).*/\2 \1/p' "$def")"
    count="$(printf '%s\n' "$expected" | wc -l)"
    numbered="$(printf '%s\n' "$expected" | awk '{ print $2 }' | LC_ALL=C sort | awk '{ print NR, $1 }')"
    if [ "$numbered" != "$expected" ]; then
        printf '%s: ordinals do not follow the names in alphabetical order from 1:\n%s\n' "$def" "$expected"
        status=1
    fi
fi
base="$(printf '%s\n' "$dump" | sed -n 's/^Ordinal Base[[:space:]]*//p')"
if [ "$base" != 1 ]; then
    echo "ordinal base is '$base', not 1"; status=1
fi

# "[   i] +base[  o] ... " rows list the address table.  Below
# "[Ordinal/Name Pointer] Table" come the names in name-table order, each
# with the address-table index it points at, which is its ordinal minus 1.
names="$(printf '%s\n' "$dump" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\([^[:space:]]*\)$/\1 \2/p' |
    awk '{ print $1 + 1, $2 }')"
if [ "$names" != "$expected" ]; then
    printf 'export names and ordinals differ:\n%s\nexpected:\n%s\n' "$names" "$expected"
    status=1
fi
slots="$(printf '%s\n' "$dump" | grep -c '+base\[' || true)"
if [ "$slots" != "$count" ]; then
    echo "export address table has $slots entries, not $count"; status=1
fi

imports="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')"
if [ "$imports" != "kernel32.dll msvcrt.dll " ]; then
    echo "imports from: $imports(expected only kernel32.dll msvcrt.dll)"; status=1
fi

[ "$status" -eq 0 ] && echo "check_dll.sh: $dll exports ${def:+the names of $def, }$count functions at ordinals 1-$count, imports only KERNEL32 and msvcrt"
exit "$status"
