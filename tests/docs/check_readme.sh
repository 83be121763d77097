#!/bin/sh
# Every code block in README.md that follows a line "<!-- file: PATH -->" must
# be the file PATH, byte for byte, so the README cannot drift from the
# examples that the tests build and run.
#
#   check_readme.sh SOURCE_DIR
set -eu
src="$1"
readme="$src/README.md"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Writes each marked block to $tmp/N and lists "N PATH" in $tmp/index.
awk -v dir="$tmp" '
    /^<!-- file: .* -->$/ { path = $3; want = 1; next }
    want && /^```/        { n++; out = dir "/" n; printf "" > out;
                            print n, path > (dir "/index"); inblock = 1; want = 0; next }
    inblock && /^```$/    { inblock = 0; close(out); next }
    inblock               { print > out }
' "$readme"

[ -s "$tmp/index" ] || { echo "FAIL: README.md marks no example file" >&2; exit 1; }
status=0
while read -r n path; do
    if ! diff -u "$src/$path" "$tmp/$n" >"$tmp/diff"; then
        echo "FAIL: README.md's copy of $path differs from the file:" >&2
        cat "$tmp/diff" >&2
        status=1
    else
        echo "README.md shows $path as it is"
    fi
done <"$tmp/index"
# A bare root has no sudo: commands that need root start with $SUDO, which
# the README sets to nothing as root.
if awk '/^```/ { inblock = !inblock; next } inblock && /^[ \t]*sudo /' "$readme" | grep -q .; then
    echo "FAIL: a README command starts with sudo, which a bare root does not have" >&2
    status=1
fi
for f in examples/example.c examples/example.cpp; do
    grep -q " $f\$" "$tmp/index" || { echo "FAIL: README.md does not show $f" >&2; status=1; }
done
exit $status
