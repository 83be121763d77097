#!/bin/sh
# The static Windows library installs as on Linux: libkolumet42.a with its
# header, a pkg-config file and a CMake package that both tell programs
# KOLUMET42_STATIC, and no DLL.
#
#   check_static_install.sh CMAKE BUILD_DIR PREFIX
set -eu
cmake="$1"; build="$2"; prefix="$3"
fail() {
    echo "FAIL: $*"
    exit 1
}
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for f in lib/libkolumet42.a include/kolumet42.h include/kolumet42.hpp lib/pkgconfig/kolumet42.pc \
    lib/cmake/kolumet42/kolumet42Config.cmake lib/cmake/kolumet42/kolumet42Targets.cmake; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -z "$(find "$prefix" -iname '*.dll*')" ] || fail "a static build installed a DLL: $(find "$prefix" -iname '*.dll*')"
grep -q '^Cflags:.* -DKOLUMET42_STATIC' "$prefix/lib/pkgconfig/kolumet42.pc" ||
    fail "kolumet42.pc does not define KOLUMET42_STATIC"
grep -q 'INTERFACE_COMPILE_DEFINITIONS "KOLUMET42_STATIC"' \
    "$prefix/lib/cmake/kolumet42/kolumet42Targets.cmake" ||
    fail "the CMake target does not define KOLUMET42_STATIC"
echo "static install: ok ($prefix)"
