#!/bin/sh
# Builds kolumet42 from a clean configure, installs or packages it, and builds
# and runs an outside program against the result.
#
#   run_consumers.sh install SOURCE_DIR WORK_DIR
#       cmake --install into a temporary prefix; the consumer is built with
#       pkg-config, with find_package, and with add_subdirectory
#   run_consumers.sh deb SOURCE_DIR WORK_DIR
#       cpack -G DEB; the packages' fields and contents are checked, they are
#       unpacked with dpkg -x into a temporary root and the consumer is built
#       against that root with pkg-config and with find_package; with
#       KOLUMET_TEST_DPKG_INSTALL=1 (as root) they are also installed with
#       dpkg -i, built against, and purged
#
# CMAKE, CPACK, CC and CXX name the tools (defaults: from PATH).
set -eu

mode="$1"
src="$(cd "$2" && pwd)"
work="$3"
CMAKE="${CMAKE:-cmake}"
CPACK="${CPACK:-cpack}"
CC="${CC:-cc}"
CXX="${CXX:-c++}"
consumer="$src/tests/consumer"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
log="$work/log"

# Runs a command quietly, showing its output only when it fails.
quiet() {
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        fail "$*"
    fi
}

build_library() {
    quiet "$CMAKE" -S "$src" -B "$1" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
        -DKOLUMET_BUILD_TESTS=OFF -DKOLUMET_BUILD_EXAMPLES=OFF "$@"
    quiet "$CMAKE" --build "$1" -j 4
}

# The library in LIBDIR: real file, SONAME link and development link.
check_library_links() {
    libdir="$1"
    [ -f "$libdir/libkolumet42.so.1.4" ] && [ ! -L "$libdir/libkolumet42.so.1.4" ] ||
        fail "no libkolumet42.so.1.4 in $libdir"
    [ "$(readlink "$libdir/libkolumet42.so.1")" = libkolumet42.so.1.4 ] ||
        fail "libkolumet42.so.1 does not point to libkolumet42.so.1.4"
    [ "$(readlink "$libdir/libkolumet42.so")" = libkolumet42.so.1 ] ||
        fail "libkolumet42.so does not point to libkolumet42.so.1"
    readelf -d "$libdir/libkolumet42.so.1.4" | grep -q 'SONAME.*\[libkolumet42\.so\.1\]' ||
        fail "SONAME is not libkolumet42.so.1"
}

# Builds the consumer and the C++ example with the flags pkg-config gives.
consumer_pkg_config() {
    out="$1"
    [ "$(pkg-config --modversion kolumet42)" = 1.4 ] || fail "pkg-config version"
    [ "$(pkg-config --print-requires kolumet42)" = allegro ] || fail "pkg-config Requires"
    # shellcheck disable=SC2046
    quiet "$CC" -std=c99 -Wall -Werror -o "$out/consumer_pc" "$consumer/consumer.c" \
        $(pkg-config --cflags --libs kolumet42)
    # shellcheck disable=SC2046
    quiet "$CXX" -std=c++17 -Wall -Werror -o "$out/example_cpp_pc" "$src/examples/example.cpp" \
        $(pkg-config --cflags --libs kolumet42)
    # shellcheck disable=SC2046
    quiet "$CC" -std=c99 -Wall -Werror -o "$out/layer_c_pc" "$src/examples/layer.c" \
        $(pkg-config --cflags --libs kolumet42)
    quiet "$out/consumer_pc"
    quiet "$out/example_cpp_pc"
    quiet "$out/layer_c_pc"
    echo "pkg-config: ok"
}

consumer_find_package() {
    prefix="$1"
    out="$2"
    quiet "$CMAKE" -S "$consumer/find_package" -B "$out" -DCMAKE_C_COMPILER="$CC" \
        -DCMAKE_PREFIX_PATH="$prefix"
    quiet "$CMAKE" --build "$out"
    quiet "$out/consumer"
    echo "find_package: ok"
}

case "$mode" in
install)
    prefix="$work/prefix"
    # Configured for one prefix, installed into another: the installed files
    # must follow the prefix given at install time.
    build_library "$work/build" -DCMAKE_INSTALL_PREFIX="$work/unused"
    quiet "$CMAKE" --install "$work/build" --prefix "$prefix"
    [ ! -e "$work/unused" ] || fail "files installed into the configure-time prefix"

    for f in include/kolumet42.h include/kolumet42.hpp include/kolumet42x.h lib/pkgconfig/kolumet42.pc \
        lib/cmake/kolumet42/kolumet42Config.cmake \
        lib/cmake/kolumet42/kolumet42ConfigVersion.cmake \
        lib/cmake/kolumet42/kolumet42Targets.cmake; do
        [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    check_library_links "$prefix/lib"
    grep -qx "prefix=$prefix" "$prefix/lib/pkgconfig/kolumet42.pc" ||
        fail "kolumet42.pc does not name the install prefix"

    (
        export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib"
        consumer_pkg_config "$work"
    )
    consumer_find_package "$prefix" "$work/find_package"

    quiet "$CMAKE" -S "$consumer/subdirectory" -B "$work/subdirectory" \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DKOLUMET_SOURCE_DIR="$src"
    quiet "$CMAKE" --build "$work/subdirectory" -j 4
    quiet "$work/subdirectory/consumer"
    quiet "$CMAKE" --install "$work/subdirectory" --prefix "$work/subprefix"
    installed="$(cd "$work/subprefix" && find . -type f -o -type l | sort)"
    [ "$installed" = "./bin/consumer" ] ||
        fail "add_subdirectory installed more than the consumer: $installed"
    echo "add_subdirectory: ok"
    ;;
deb)
    build_library "$work/build" -DCMAKE_INSTALL_PREFIX=/usr
    (cd "$work/build" && quiet "$CPACK" -G DEB)
    set -- "$work"/build/libkolumet42-1_*.deb
    runtime="$1"
    set -- "$work"/build/libkolumet42-dev_*.deb
    dev="$1"
    [ -f "$runtime" ] || fail "no runtime package"
    [ -f "$dev" ] || fail "no development package"

    depends="$(dpkg-deb -f "$runtime" Depends)"
    echo "$depends" | grep -Eqx 'libc6 \(>= [0-9][0-9A-Za-z.+~-]*\)' ||
        fail "runtime package depends on '$depends', want libc6 only"
    depends="$(dpkg-deb -f "$dev" Depends)"
    [ "$depends" = "libkolumet42-1 (= 1.4), liballegro4-dev" ] ||
        fail "development package depends on '$depends'"
    [ "$(dpkg-deb -f "$runtime" Version)" = 1.4 ] || fail "runtime package version"
    dpkg-deb -I "$runtime" shlibs | grep -qx 'libkolumet42 1 libkolumet42-1 (>= 1.4)' ||
        fail "runtime package has no shlibs entry"

    # Each file lives in exactly one of the two packages.
    dpkg-deb -c "$runtime" | awk '{print $6}' | grep -v '/$' | sort >"$work/runtime.files"
    dpkg-deb -c "$dev" | awk '{print $6}' | grep -v '/$' | sort >"$work/dev.files"
    grep -Eqv 'libkolumet42\.so\.1(\.4)?$' "$work/runtime.files" &&
        fail "runtime package holds more than the library: $(cat "$work/runtime.files")"
    grep -q 'libkolumet42\.so\.1' "$work/dev.files" &&
        fail "development package holds the versioned library"
    for f in usr/include/kolumet42.h usr/include/kolumet42.hpp usr/include/kolumet42x.h /pkgconfig/kolumet42.pc \
        /cmake/kolumet42/kolumet42Config.cmake /libkolumet42.so; do
        grep -q "$f\$" "$work/dev.files" || fail "development package lacks $f"
    done

    root="$work/root"
    dpkg -x "$runtime" "$root"
    dpkg -x "$dev" "$root"
    pc="$(find "$root" -name kolumet42.pc)"
    libdir="$(dirname "$(dirname "$pc")")"
    check_library_links "$libdir"
    grep -qx 'prefix=/usr' "$pc" || fail "packaged kolumet42.pc does not name /usr"

    # The packaged .pc names /usr; the sysroot maps it into the unpacked tree.
    (
        export PKG_CONFIG_PATH="$(dirname "$pc")" PKG_CONFIG_SYSROOT_DIR="$root"
        export LD_LIBRARY_PATH="$libdir"
        consumer_pkg_config "$work"
    )
    consumer_find_package "$root/usr" "$work/find_package"

    # On a machine that may be changed (CI, a container), install the
    # packages for real, build against the system, and remove them again.
    if [ "${KOLUMET_TEST_DPKG_INSTALL:-}" = 1 ]; then
        dpkg-query -W libkolumet42-1 >/dev/null 2>&1 &&
            fail "libkolumet42-1 is installed already; not touching it"
        trap 'dpkg --purge libkolumet42-dev libkolumet42-1 >/dev/null 2>&1 || true' EXIT
        quiet dpkg -i "$runtime" "$dev"
        mkdir -p "$work/system"
    consumer_pkg_config "$work/system"
        consumer_find_package /usr "$work/find_package_system"
        quiet dpkg --purge libkolumet42-dev libkolumet42-1
        trap - EXIT
        echo "dpkg -i: ok"
    fi
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
