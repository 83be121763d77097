#!/bin/sh
# The BAD INPUT table of kolumet42.h and the "Bad input" table of the README
# list the same kinds of bad input, in the same order, with the same answers.
set -eu
root="$1"

# One row a line, "what|what it gets", without backticks, with ASCII minus
# signs and single spaces.
normalise() {
    sed -e 's/`//g' -e 's/−/-/g' -e 's/[[:space:]][[:space:]]*/ /g' \
        -e 's/ *| */|/g' -e 's/^ //' -e 's/ $//'
}

# Rows start two spaces into the comment and end where the answer is wrapped
# onto lines of their own; the columns are two or more spaces apart.
header_rows() {
    awk '
        /BAD INPUT/ { on = 1; next }
        on && /^ \*   ---/ { body = 1; next }
        body && /^ \*[[:space:]]*$/ { exit }
        body {
            line = substr($0, 4)
            if (line ~ /^  [^ ]/) {
                if (row != "") print row
                sub(/^  /, "", line)
                sub(/  +/, "|", line)
                row = line
            } else {
                row = row " " line
            }
        }
        END { if (row != "") print row }
    ' "$root/include/kolumet42.h" | normalise
}

readme_rows() {
    awk '
        /^## Bad input/ { on = 1; next }
        on && /^## / { exit }
        on && /^\| / && !/^\| What \|/ {
            line = $0
            sub(/^\| */, "", line)
            sub(/ *\| *$/, "", line)
            print line
        }
    ' "$root/README.md" | normalise
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
header_rows >"$tmp/kolumet42.h"
readme_rows >"$tmp/README.md"
if [ ! -s "$tmp/kolumet42.h" ] || ! cmp -s "$tmp/kolumet42.h" "$tmp/README.md"; then
    echo "the bad-input tables of kolumet42.h and README.md differ:"
    (cd "$tmp" && diff -u kolumet42.h README.md) || true
    exit 1
fi
echo "bad-input tables agree: $(wc -l <"$tmp/README.md") rows"
