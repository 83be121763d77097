#!/bin/sh
# kolumet42.hpp adds no symbol: the probe object, which uses the whole header,
# defines nothing of namespace kolumet except weak inline copies, and needs
# from the library only functions the library exports.
#
#   check_hpp_symbols.sh PROBE_OBJECT LIBRARY
set -eu
obj="$1"
lib="$2"
NM="${NM:-nm}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# What the library exports (check_exports.sh pins that to the ten ko_
# functions).
case "$lib" in
*.a) dynamic="" ;;  # the static library's globals are its interface
*) dynamic="-D" ;;
esac
# shellcheck disable=SC2086
exported="$("$NM" $dynamic -g --defined-only "$lib" | awk '$2 ~ /^[A-Z]$/ && $2 != "A" {print $3}' |
    sed 's/@.*//' | sort)"
[ -n "$exported" ] || fail "$lib exports nothing"

# Defined symbols of namespace kolumet: type letter and demangled name.
defined="$("$NM" -C --defined-only "$obj" | awk '{t=$2; $1=""; $2=""; sub(/^ +/, ""); print t " " $0}' |
    grep ' kolumet::' || true)"
[ -n "$defined" ] || fail "the probe defines no function of the header; was it inlined away?"
# Upper case is global; W and V are weak (inline, merged at link time), and
# lower case (local: COMDAT group names, say) leaves the object never.
strong="$(echo "$defined" | grep -E '^[A-Z] ' | grep -Ev '^[WV] ' || true)"
[ -z "$strong" ] || fail "the header defines non-inline symbols:
$strong"

needed="$("$NM" -u "$obj" | awk '{print $2}')"
echo "$needed" | grep -q 'kolumet' &&
    fail "the header needs symbols nobody defines: $(echo "$needed" | grep kolumet)"
for s in $(echo "$needed" | grep '^ko_' || true); do
    echo "$exported" | grep -qx "$s" || fail "the header calls $s, which the library does not export"
done
echo "kolumet42.hpp: $(echo "$defined" | wc -l) inline symbols, none exported"
