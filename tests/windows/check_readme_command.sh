#!/bin/sh
# The README's command for building the Windows tests by hand, run as
# printed from the source directory: its configure step (the block after the
# line "<!-- test: tests/windows/check_readme_command.sh -->", up to its first
# line that does not end in a backslash) must succeed, and say nothing of a
# missing file, program or package.  Only its build directory is moved into
# WORK_DIR, and its Allegro prefix to ALLEGRO_DIR when that is not the
# default build/windows/allegro.  ./run.sh windows runs it.
#
#   check_readme_command.sh SOURCE_DIR ALLEGRO_DIR WORK_DIR
set -eu
src="$(cd "$1" && pwd)"; allegro="$2"; work="$3"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command="$(awk '
    /^<!-- test: tests\/windows\/check_readme_command.sh -->$/ { want = 1; next }
    want && /^```/ { inblock = 1; want = 0; next }
    inblock && /^```$/ { exit }
    inblock { print; if ($0 !~ /\\$/) exit }
' "$src/README.md")"
[ -n "$command" ] || fail "README.md marks no Windows command"
case "$command" in
*" -B build-win32 "*) ;;
*) fail "the README's command does not build in build-win32: $command" ;;
esac
command="$(printf '%s\n' "$command" | sed "s| -B build-win32 | -B '$work' |")"
if [ "$allegro" != "$src/build/windows/allegro" ]; then
    command="$(printf '%s\n' "$command" | sed "s|build/windows/allegro|$allegro|")"
fi
rm -rf "$work"
if ! out="$(cd "$src" && sh -c "$command" 2>&1)"; then
    printf '%s\n' "$out" >&2
    fail "the README's Windows command failed: $command"
fi
if printf '%s\n' "$out" | grep -E 'Could NOT find|Could not find|CMake (Error|Warning)'; then
    fail "the README's Windows command complains: $command"
fi
rm -rf "$work"
echo "the README's Windows command configures as printed"
