#!/bin/sh
# Builds kolumet42 from a clean configure, installs or packages it, and builds
# and runs an outside program against the result.
#
#   run_consumers.sh install SOURCE_DIR WORK_DIR
#       cmake --install into a temporary prefix; the consumer is built with
#       pkg-config, with find_package, and with add_subdirectory; the
#       uninstall target then leaves the prefix empty
#   run_consumers.sh deb SOURCE_DIR WORK_DIR
#       cpack -G DEB; the packages' fields and contents are checked, they are
#       unpacked with dpkg -x into a temporary root and the consumer is built
#       against that root with pkg-config and with find_package; with
#       KOLUMET_TEST_DPKG_INSTALL=1 (as root) they are also installed with
#       dpkg -i, built against, and purged
#   run_consumers.sh static SOURCE_DIR WORK_DIR
#       -DBUILD_SHARED_LIBS=OFF, installed; the consumers link the archives
#       through pkg-config (plain, --static, and the -static modules) and
#       through find_package
#   run_consumers.sh both SOURCE_DIR WORK_DIR
#       the shared and then the static build installed into one prefix (and
#       the other way round into another): each consumer gets the kind it
#       asks for, through pkg-config and through find_package.  The builds
#       are KOLUMET_SHARED_BUILD and KOLUMET_STATIC_BUILD where these name
#       build directories (those of install and static), else made afresh
#   run_consumers.sh allegro_only SOURCE_DIR WORK_DIR
#       the README's "From source" commands with only Allegro to be found:
#       GoogleTest hidden from CMake and a pkg-config path holding only
#       allegro.pc; the tests and the demo are left out with one line, and
#       asking for them fails naming the Debian package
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

# The same for the companion library.
check_companion_links() {
    libdir="$1"
    [ -f "$libdir/libkolumet42x.so.1.4" ] && [ ! -L "$libdir/libkolumet42x.so.1.4" ] ||
        fail "no libkolumet42x.so.1.4 in $libdir"
    [ "$(readlink "$libdir/libkolumet42x.so.1")" = libkolumet42x.so.1.4 ] ||
        fail "libkolumet42x.so.1 does not point to libkolumet42x.so.1.4"
    [ "$(readlink "$libdir/libkolumet42x.so")" = libkolumet42x.so.1 ] ||
        fail "libkolumet42x.so does not point to libkolumet42x.so.1"
    readelf -d "$libdir/libkolumet42x.so.1.4" | grep -q 'SONAME.*\[libkolumet42x\.so\.1\]' ||
        fail "SONAME is not libkolumet42x.so.1"
}

# Builds the consumer and the C++ example with the flags pkg-config gives.
consumer_pkg_config() {
    out="$1"
    [ "$(pkg-config --modversion kolumet42)" = 1.4 ] || fail "pkg-config version"
    [ "$(pkg-config --print-requires kolumet42)" = allegro ] || fail "pkg-config Requires"
    [ "$(pkg-config --print-requires kolumet42x)" = "kolumet42 = 1.4" ] ||
        fail "kolumet42x.pc Requires: $(pkg-config --print-requires kolumet42x)"
    # shellcheck disable=SC2046
    quiet "$CC" -std=c99 -Wall -Werror -o "$out/consumer_pc" "$consumer/consumer.c" \
        $(pkg-config --cflags --libs kolumet42)
    # shellcheck disable=SC2046
    quiet "$CXX" -std=c++17 -Wall -Werror -o "$out/example_cpp_pc" "$src/examples/example.cpp" \
        $(pkg-config --cflags --libs kolumet42)
    # shellcheck disable=SC2046
    quiet "$CC" -std=c99 -Wall -Werror -o "$out/layer_c_pc" "$src/examples/layer.c" \
        $(pkg-config --cflags --libs kolumet42x)
    # shellcheck disable=SC2046
    quiet "$CC" -std=c99 -Wall -Werror -o "$out/game_pc" "$consumer/game/game.c" \
        $(pkg-config --cflags --libs kolumet42x)
    quiet "$out/consumer_pc"
    quiet "$out/example_cpp_pc"
    quiet "$out/layer_c_pc"
    quiet "$out/game_pc"
    [ "$(linked_kind "$out/game_pc")" = shared ] || fail "game_pc: $(linked_kind "$out/game_pc")"
    echo "pkg-config: ok"
}

# The README's consumer project, tests/consumer/game, configured as printed
# plus the given arguments, built and run; prints the kind it linked.
consumer_game() {
    prefix="$1"
    out="$2"
    shift 2
    rm -rf "$out"
    quiet "$CMAKE" -S "$consumer/game" -B "$out" -DCMAKE_C_COMPILER="$CC" \
        -DCMAKE_PREFIX_PATH="$prefix" "$@"
    quiet "$CMAKE" --build "$out"
    quiet "$out/game"
    linked_kind "$out/game"
}

# "shared" when PROGRAM needs both shared libraries at run time, "static"
# when it needs neither (nor the C++ runtime), else what it does need.
linked_kind() {
    needed="$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')"
    case "$needed" in
    *libstdc++*) echo "needs libstdc++: $needed" ;;
    *libkolumet42.so.1\ *libkolumet42x.so.1\ *) echo shared ;;
    *kolumet42*) echo "needs: $needed" ;;
    *) echo static ;;
    esac
}

# Compiles and links game.c with the flags of pkg-config MODULE (and the
# options before it), runs it and prints the kind it linked.
game_pkg_config() {
    out="$1"
    shift
    # shellcheck disable=SC2046
    quiet "$CC" -std=c99 -Wall -Werror -o "$out" "$consumer/game/game.c" \
        $(pkg-config --cflags --libs "$@")
    quiet "$out"
    linked_kind "$out"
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

# The program NAME was linked with the static library: no libkolumet42.so
# and no C++ runtime among what it needs at run time.
check_linked_statically() {
    needed="$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    echo "$needed" | grep -q kolumet42 && fail "$1 needs $(echo "$needed" | grep kolumet42)"
    echo "$needed" | grep -q 'libstdc++' && fail "$1 needs libstdc++"
    return 0
}

case "$mode" in
static)
    prefix="$work/prefix"
    build_library "$work/build" -DBUILD_SHARED_LIBS=OFF
    quiet "$CMAKE" --install "$work/build" --prefix "$prefix"
    for f in lib/libkolumet42.a lib/libkolumet42x.a lib/pkgconfig/kolumet42-static.pc \
        lib/pkgconfig/kolumet42x-static.pc lib/cmake/kolumet42/kolumet42StaticTargets.cmake; do
        [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    ls "$prefix"/lib/libkolumet42*.so* >/dev/null 2>&1 && fail "a static build installed a .so"
    quiet sh "$src/tests/check_static.sh" nm "$prefix/lib/libkolumet42.a" \
        "$src/src/export/kolumet42.def"
    quiet sh "$src/tests/check_static.sh" nm "$prefix/lib/libkolumet42x.a" \
        "$src/src/companion/kolumet42x.def"
    (
        export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
        pkg-config --cflags kolumet42 | grep -q -- '-DKOLUMET42_STATIC' ||
            fail "kolumet42.pc does not define KOLUMET42_STATIC: $(pkg-config --cflags kolumet42)"
        # With no .so beside it, the plain flags link the archive; --static
        # adds what Allegro itself would need to be linked statically.
        for static in "" --static; do
            # shellcheck disable=SC2046
            quiet "$CC" -std=c99 -Wall -Werror -o "$work/consumer_static" \
                "$consumer/consumer.c" $(pkg-config $static --cflags --libs kolumet42)
            quiet "$work/consumer_static"
            check_linked_statically "$work/consumer_static"
        done
        pkg-config --cflags kolumet42x | grep -q -- '-DKOLUMET42X_STATIC.*-DKOLUMET42_STATIC' ||
            fail "kolumet42x.pc does not define both _STATIC: $(pkg-config --cflags kolumet42x)"
        for module in kolumet42x kolumet42x-static "--static kolumet42x"; do
            # shellcheck disable=SC2086
            kind="$(game_pkg_config "$work/game_static" $module)"
            [ "$kind" = static ] || fail "pkg-config $module: $kind"
        done
    )
    echo "pkg-config, pkg-config --static, the -static modules: ok"
    consumer_find_package "$prefix" "$work/find_package"
    "$CMAKE" "$work/find_package" 2>&1 | grep -q 'kolumet42::kolumet42 is a STATIC_LIBRARY' ||
        fail "find_package did not give the static library"
    check_linked_statically "$work/find_package/consumer"
    for ask in "" -Dkolumet42_SHARED_LIBS=OFF; do
        kind="$(consumer_game "$prefix" "$work/game" $ask)"
        [ "$kind" = static ] || fail "the game project ${ask:+with $ask }linked: $kind"
    done
    # Asked for, the kind that is not installed is an error that says so.
    if "$CMAKE" -S "$consumer/game" -B "$work/game_shared" -DCMAKE_PREFIX_PATH="$prefix" \
            -Dkolumet42_SHARED_LIBS=ON >"$log" 2>&1; then
        fail "find_package gave shared libraries that are not installed"
    fi
    grep -q 'the shared kolumet42 libraries are not installed' "$log" ||
        { cat "$log" >&2; fail "find_package does not say that the shared libraries are missing"; }
    echo "find_package, the game project: ok"
    ;;
both)
    # The README's order, top to bottom: shared, then static, into one
    # prefix; and the other order into a second one.
    shared_build="${KOLUMET_SHARED_BUILD:-}"
    static_build="${KOLUMET_STATIC_BUILD:-}"
    if [ ! -f "$shared_build/CMakeCache.txt" ]; then
        shared_build="$work/shared"
        build_library "$shared_build"
    fi
    if [ ! -f "$static_build/CMakeCache.txt" ]; then
        static_build="$work/static"
        build_library "$static_build" -DBUILD_SHARED_LIBS=OFF
    fi
    grep -q '^BUILD_SHARED_LIBS:[A-Z]*=OFF' "$static_build/CMakeCache.txt" ||
        fail "$static_build is not a static build"
    for order in "shared static" "static shared"; do
        prefix="$work/prefix-$(echo "$order" | tr ' ' -)"
        for kind in $order; do
            eval "build=\$${kind}_build"
            quiet "$CMAKE" --install "$build" --prefix "$prefix"
        done
        check_library_links "$prefix/lib"
        check_companion_links "$prefix/lib"
        (
            export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib"
            pkg-config --cflags kolumet42 kolumet42x | grep -q _STATIC &&
                fail "$order: the shared modules define _STATIC: $(pkg-config --cflags kolumet42x)"
            pkg-config --cflags kolumet42x-static |
                grep -q -- '-DKOLUMET42X_STATIC.*-DKOLUMET42_STATIC' ||
                fail "$order: kolumet42x-static.pc: $(pkg-config --cflags kolumet42x-static)"
            for ask in "shared:kolumet42x" "shared:--static kolumet42x" \
                "static:kolumet42x-static" "static:--static kolumet42x-static"; do
                # shellcheck disable=SC2086
                kind="$(game_pkg_config "$work/game_pc" ${ask#*:})"
                [ "$kind" = "${ask%%:*}" ] || fail "$order: pkg-config ${ask#*:} linked: $kind"
            done
            # The ten functions alone, each kind.
            # shellcheck disable=SC2046
            quiet "$CC" -std=c99 -Wall -Werror -o "$work/consumer_static" \
                "$consumer/consumer.c" $(pkg-config --cflags --libs kolumet42-static)
            quiet "$work/consumer_static"
            check_linked_statically "$work/consumer_static"
        )
        for ask in ":shared" "-Dkolumet42_SHARED_LIBS=ON:shared" \
            "-Dkolumet42_SHARED_LIBS=OFF:static"; do
            kind="$(consumer_game "$prefix" "$work/game" ${ask%:*})"
            [ "$kind" = "${ask#*:}" ] || fail "$order: the game project with '${ask%:*}' linked: $kind"
        done
        # COMPONENTS in the game project's own find_package.
        mkdir -p "$work/components"
        sed 's/find_package(kolumet42 1.4 REQUIRED)/find_package(kolumet42 1.4 REQUIRED COMPONENTS ${KIND})/' \
            "$consumer/game/CMakeLists.txt" >"$work/components/CMakeLists.txt"
        grep -q 'COMPONENTS ${KIND}' "$work/components/CMakeLists.txt" ||
            fail "the game project has no find_package(kolumet42 1.4 REQUIRED) to add COMPONENTS to"
        cp "$consumer/game/game.c" "$work/components/"
        for kind in shared static; do
            rm -rf "$work/components-$kind"
            quiet "$CMAKE" -S "$work/components" -B "$work/components-$kind" \
                -DCMAKE_C_COMPILER="$CC" -DCMAKE_PREFIX_PATH="$prefix" -DKIND="$kind"
            quiet "$CMAKE" --build "$work/components-$kind"
            quiet env LD_LIBRARY_PATH="$prefix/lib" "$work/components-$kind/game"
            got="$(linked_kind "$work/components-$kind/game")"
            [ "$got" = "$kind" ] || fail "$order: COMPONENTS $kind linked: $got"
        done
        echo "$order, into one prefix: pkg-config and find_package give each kind asked for: ok"
    done
    ;;
allegro_only)
    # pkg-config sees Allegro and nothing else, CMake no GoogleTest.
    pcdir="$work/pkgconfig"
    mkdir -p "$pcdir"
    cp "$(pkg-config --variable=pcfiledir allegro)/allegro.pc" "$pcdir/"
    export PKG_CONFIG_LIBDIR="$pcdir" PKG_CONFIG_PATH=""
    pkg-config --exists loadpng && fail "loadpng is still visible to pkg-config"
    hide=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON

    quiet "$CMAKE" -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release "$hide" \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX"
    [ "$(grep -c 'kolumet42: not building' "$log")" = 1 ] ||
        fail "no single line says what was left out"
    grep -q 'not building the tests (no GoogleTest, Debian package libgtest-dev) and the demo (no .*loadpng, Debian package libloadpng4-dev)' "$log" ||
        fail "the line does not say why: $(grep 'kolumet42:' "$log")"
    quiet "$CMAKE" --build "$work/build" -j 4
    quiet "$CMAKE" --install "$work/build" --prefix "$work/prefix"
    check_library_links "$work/prefix/lib"
    [ -f "$work/prefix/include/kolumet42.h" ] || fail "not installed: include/kolumet42.h"
    echo "configure and install with Allegro alone: ok"

    # Asked for, a part whose dependency is missing is an error naming the
    # package.
    for ask in "-DKOLUMET_BUILD_TESTS=ON libgtest-dev" "-DKOLUMET_BUILD_EXAMPLES=ON libloadpng4-dev"; do
        set -- $ask
        rm -rf "$work/asked"
        if "$CMAKE" -S "$src" -B "$work/asked" "$hide" "$1" >"$log" 2>&1; then
            fail "$1 configured without its dependency"
        fi
        grep -q "apt-get install $2" "$log" || { cat "$log" >&2; fail "$1: the error does not name $2"; }
    done
    echo "asked for without their dependencies, the tests and the demo fail naming the package: ok"
    ;;
install)
    prefix="$work/prefix"
    # Configured for one prefix, installed into another: the installed files
    # must follow the prefix given at install time.
    build_library "$work/build" -DCMAKE_INSTALL_PREFIX="$work/unused"
    quiet "$CMAKE" --install "$work/build" --prefix "$prefix"
    [ ! -e "$work/unused" ] || fail "files installed into the configure-time prefix"

    for f in include/kolumet42.h include/kolumet42.hpp include/kolumet42x.h lib/pkgconfig/kolumet42.pc \
        lib/pkgconfig/kolumet42x.pc \
        lib/cmake/kolumet42/kolumet42Config.cmake \
        lib/cmake/kolumet42/kolumet42ConfigVersion.cmake \
        lib/cmake/kolumet42/kolumet42SharedTargets.cmake; do
        [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    check_library_links "$prefix/lib"
    check_companion_links "$prefix/lib"
    for pc in kolumet42 kolumet42x; do
        grep -qx "prefix=$prefix" "$prefix/lib/pkgconfig/$pc.pc" ||
            fail "$pc.pc does not name the install prefix"
    done

    (
        export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib"
        consumer_pkg_config "$work"
    )
    consumer_find_package "$prefix" "$work/find_package"
    kind="$(consumer_game "$prefix" "$work/game")"
    [ "$kind" = shared ] || fail "the game project linked: $kind"
    echo "the game project: ok"

    # The uninstall target takes away every file the install put there.
    quiet "$CMAKE" --build "$work/build" --target uninstall
    left="$(cd "$prefix" && find . ! -type d | sort)"
    [ -z "$left" ] || fail "uninstall left: $left"
    quiet "$CMAKE" --build "$work/build" --target uninstall
    echo "uninstall: ok"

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
    set -- "$work"/build/libkolumet42x-1_*.deb
    companion="$1"
    set -- "$work"/build/libkolumet42-dev_*.deb
    dev="$1"
    [ -f "$runtime" ] || fail "no runtime package"
    [ -f "$companion" ] || fail "no runtime package of the companion library"
    [ -f "$dev" ] || fail "no development package"
    [ "$(ls "$work"/build/*.deb | wc -l)" = 3 ] || fail "packages: $(ls "$work"/build/*.deb)"

    for pkg in "$runtime" "$companion"; do
        depends="$(dpkg-deb -f "$pkg" Depends)"
        echo "$depends" | grep -Eqx 'libc6 \(>= [0-9][0-9A-Za-z.+~-]*\)' ||
            fail "$(basename "$pkg") depends on '$depends', want libc6 only"
        [ "$(dpkg-deb -f "$pkg" Version)" = 1.4 ] || fail "$(basename "$pkg"): version"
    done
    depends="$(dpkg-deb -f "$dev" Depends)"
    [ "$depends" = "libkolumet42-1 (= 1.4), libkolumet42x-1 (= 1.4), liballegro4-dev, pkg-config" ] ||
        fail "development package depends on '$depends'"
    dpkg-deb -I "$runtime" shlibs | grep -qx 'libkolumet42 1 libkolumet42-1 (>= 1.4)' ||
        fail "runtime package has no shlibs entry"
    dpkg-deb -I "$companion" shlibs | grep -qx 'libkolumet42x 1 libkolumet42x-1 (>= 1.4)' ||
        fail "companion package has no shlibs entry"

    # Each file lives in exactly one of the three packages; besides them a
    # package holds only its own documentation.
    for pkg in runtime companion dev; do
        eval "file=\$$pkg"
        dpkg-deb -c "$file" | awk '{print $6}' | grep -v '/$' | grep -v '/usr/share/doc/' |
            sort >"$work/$pkg.files"
    done
    grep -Eqv 'libkolumet42\.so\.1(\.4)?$' "$work/runtime.files" &&
        fail "runtime package holds more than the library: $(cat "$work/runtime.files")"
    grep -Eqv 'libkolumet42x\.so\.1(\.4)?$' "$work/companion.files" &&
        fail "companion package holds more than the library: $(cat "$work/companion.files")"
    [ "$(wc -l <"$work/runtime.files") $(wc -l <"$work/companion.files")" = "2 2" ] ||
        fail "each run-time package holds its library and SONAME link"
    grep -q 'libkolumet42x\{0,1\}\.so\.1' "$work/dev.files" &&
        fail "development package holds a versioned library"
    for f in usr/include/kolumet42.h usr/include/kolumet42.hpp usr/include/kolumet42x.h /pkgconfig/kolumet42.pc \
        /pkgconfig/kolumet42x.pc /cmake/kolumet42/kolumet42Config.cmake \
        /cmake/kolumet42/kolumet42SharedTargets.cmake /libkolumet42.so /libkolumet42x.so; do
        grep -q "$f\$" "$work/dev.files" || fail "development package lacks $f"
    done

    root="$work/root"
    dpkg -x "$runtime" "$root"
    dpkg -x "$companion" "$root"
    dpkg -x "$dev" "$root"
    pc="$(find "$root" -name kolumet42.pc)"
    libdir="$(dirname "$(dirname "$pc")")"
    check_library_links "$libdir"
    check_companion_links "$libdir"
    grep -qx 'prefix=/usr' "$pc" || fail "packaged kolumet42.pc does not name /usr"

    # The packaged .pc names /usr; the sysroot maps it into the unpacked tree.
    (
        export PKG_CONFIG_PATH="$(dirname "$pc")" PKG_CONFIG_SYSROOT_DIR="$root"
        export LD_LIBRARY_PATH="$libdir"
        consumer_pkg_config "$work"
    )
    consumer_find_package "$root/usr" "$work/find_package"
    kind="$(consumer_game "$root/usr" "$work/game")"
    [ "$kind" = shared ] || fail "the game project linked: $kind"
    echo "the game project: ok"

    # On a machine that may be changed (CI, a container), install the
    # packages for real, build against the system, and remove them again.
    if [ "${KOLUMET_TEST_DPKG_INSTALL:-}" = 1 ]; then
        dpkg-query -W libkolumet42-1 >/dev/null 2>&1 &&
            fail "libkolumet42-1 is installed already; not touching it"
        trap 'dpkg --purge libkolumet42-dev libkolumet42x-1 libkolumet42-1 >/dev/null 2>&1 || true' EXIT
        quiet dpkg -i "$runtime" "$companion" "$dev"
        mkdir -p "$work/system"
        consumer_pkg_config "$work/system"
        consumer_find_package /usr "$work/find_package_system"
        quiet dpkg --purge libkolumet42-dev libkolumet42x-1 libkolumet42-1
        trap - EXIT
        echo "dpkg -i: ok"
    fi
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
