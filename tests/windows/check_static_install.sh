#!/bin/sh
# The static Windows libraries install as on Linux: libkolumet42.a and
# libkolumet42x.a with their headers, pkg-config files and a CMake package
# that all tell programs KOLUMET42_STATIC (and KOLUMET42X_STATIC), and no
# DLL.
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
for f in lib/libkolumet42.a lib/libkolumet42x.a include/kolumet42.h include/kolumet42.hpp \
    include/kolumet42x.h lib/pkgconfig/kolumet42.pc lib/pkgconfig/kolumet42x.pc \
    lib/pkgconfig/kolumet42-static.pc lib/pkgconfig/kolumet42x-static.pc \
    lib/cmake/kolumet42/kolumet42Config.cmake lib/cmake/kolumet42/kolumet42StaticTargets.cmake; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -z "$(find "$prefix" -iname '*.dll*')" ] || fail "a static build installed a DLL: $(find "$prefix" -iname '*.dll*')"
pcdir="$prefix/lib/pkgconfig"
grep -q '^Cflags:.* -DKOLUMET42_STATIC' "$pcdir/kolumet42-static.pc" ||
    fail "kolumet42-static.pc does not define KOLUMET42_STATIC"
grep -q '^Cflags:.* -DKOLUMET42X_STATIC' "$pcdir/kolumet42x-static.pc" ||
    fail "kolumet42x-static.pc does not define KOLUMET42X_STATIC"
# Beside a DLL's import library, -lkolumet42 would link the DLL: the
# archives are named by their paths.
grep -q '^Libs: ${libdir}/libkolumet42.a$' "$pcdir/kolumet42-static.pc" ||
    fail "kolumet42-static.pc does not name libkolumet42.a"
grep -q '^Requires: kolumet42-static = ' "$pcdir/kolumet42.pc" ||
    fail "kolumet42.pc of a static-only install does not name kolumet42-static"
targets="$prefix/lib/cmake/kolumet42/kolumet42StaticTargets.cmake"
grep -q 'INTERFACE_COMPILE_DEFINITIONS "KOLUMET42_STATIC"' "$targets" ||
    fail "the CMake target kolumet42::kolumet42 does not define KOLUMET42_STATIC"
grep -q 'INTERFACE_COMPILE_DEFINITIONS "KOLUMET42X_STATIC"' "$targets" ||
    fail "the CMake target kolumet42::kolumet42x does not define KOLUMET42X_STATIC"
echo "static install: ok ($prefix)"
