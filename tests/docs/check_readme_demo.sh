#!/bin/sh
# The README's demo commands, run as printed from a scratch directory in
# which build/examples/demo/kolumet-demo is the demo just built.  The
# interactive --window line is left out; the one with --frames runs under
# xvfb-run when it is installed.
#
#   check_readme_demo.sh SOURCE_DIR DEMO_BINARY
set -eu
readme="$1/README.md" demo="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
work="$tmp/work"
mkdir -p "$work/build/examples/demo"
ln -s "$demo" "$work/build/examples/demo/kolumet-demo"

# The code block after the marker line.
awk '/^<!-- The tests run these lines/ { want = 1; next }
     want && /^```/ { if (inblock) exit; inblock = 1; next }
     inblock { print }' "$readme" >"$tmp/lines"
[ -s "$tmp/lines" ] || { echo "FAIL: README.md has no marked demo commands" >&2; exit 1; }

status=0 ran=0
while IFS= read -r line; do
    case "$line" in
    *--window*--frames*)
        command -v xvfb-run >/dev/null 2>&1 || { echo "skipped (no xvfb-run): $line"; continue; }
        cmd="timeout 120 xvfb-run -a $line" ;;
    *--window*) continue ;;
    *) cmd="$line" ;;
    esac
    if (cd "$work" && sh -c "$cmd" </dev/null >"$tmp/out" 2>&1); then
        echo "ran: $line"
        ran=$((ran + 1))
    else
        echo "FAIL: $line" >&2
        cat "$tmp/out" >&2
        status=1
    fi
done <"$tmp/lines"
[ "$ran" -gt 0 ] || { echo "FAIL: no demo command ran" >&2; exit 1; }
# Every file a command names with --out is there afterwards.
for f in $(grep -o -- '--out [^ ]*' "$tmp/lines" | cut -d' ' -f2); do
    [ -s "$work/$f" ] || { echo "FAIL: no $f after the commands" >&2; status=1; }
done
exit $status
