#!/bin/sh
# Every Debian package carries the licence as share/doc/PACKAGE/copyright:
# each install component, installed alone into a scratch prefix as CPack
# does, must put LICENSE there byte for byte.
#
#   check_licence_installed.sh SOURCE_DIR BUILD_DIR COMPONENT:PACKAGE...
set -eu
src="$1" build="$2"
shift 2
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
status=0
for pair in "$@"; do
    component="${pair%%:*}" package="${pair#*:}"
    prefix="$tmp/$component"
    cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
    copyright="$prefix/share/doc/$package/copyright"
    if ! cmp -s "$src/LICENSE" "$copyright"; then
        echo "FAIL: component $component does not install LICENSE as $copyright" >&2
        status=1
    else
        echo "component $component installs the licence as share/doc/$package/copyright"
    fi
done
exit $status
