#!/usr/bin/env bash
# One entry point for building, testing and running kolumet42.
#
#   ./run.sh demo      install what is missing, build, run the demo, show the picture
#   ./run.sh test      install what is missing, build, run the test suite
#   ./run.sh deb       build the Debian packages into build-deb/
#   ./run.sh windows   cross-build kolumet42.dll (32- and 64-bit), test it under wine
#   ./run.sh bench     build in Release, run the benchmarks on one core
#   ./run.sh sanitize  the test suite under ASan + UBSan, then under TSan (clang)
#   ./run.sh fuzz [S]  the differential fuzzer for S seconds (default 60)
#
# Each command installs the Debian packages it needs when they are missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${KOLUMET_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Installs the given Debian packages unless they are all present already.
need() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "run.sh: installing ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

base_packages() {
    need build-essential cmake pkg-config ca-certificates liballegro4-dev libgtest-dev \
        binutils valgrind file dpkg-dev libloadpng4-dev libpng-dev zlib1g-dev
}

configure() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

cmd_demo() {
    base_packages
    configure "$BUILD"
    cmake --build "$BUILD" -j"$JOBS" --target kolumet-demo
    mkdir -p "$ROOT/out"
    (cd "$ROOT/out" && "$BUILD/examples/demo/kolumet-demo" --out demo.png "$@")
    echo "The picture is $ROOT/out/demo.png"
}

cmd_test() {
    base_packages
    # The demo's window mode is tested under Xvfb.
    need xvfb xauth
    configure "$BUILD"
    cmake --build "$BUILD" -j"$JOBS"
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
}

# The two Debian packages, libkolumet42-1 and libkolumet42-dev.
cmd_deb() {
    base_packages
    local dir="${KOLUMET_DEB_DIR:-$ROOT/build-deb}"
    configure "$dir" -DCMAKE_INSTALL_PREFIX=/usr -DKOLUMET_BUILD_TESTS=OFF \
        -DKOLUMET_BUILD_EXAMPLES=OFF
    cmake --build "$dir" -j"$JOBS"
    (cd "$dir" && cpack -G DEB >/dev/null)
    ls "$dir"/*.deb
}

# The Windows stage: mingw-w64 cross compilers, wine (32- and 64-bit), and a
# deb-src entry so that Allegro's own source package can be fetched and
# cross-built as the tests' Allegro.
windows_packages() {
    base_packages
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    local changed=0
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
        changed=1
    fi
    local src=/etc/apt/sources.list.d/kolumet-deb-src.sources
    if [ ! -e "$src" ] && ! grep -rqs --include='*.list' --include='*.sources' \
            '^\(Types:.*\)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        # The same archive and key as the machine's own bookworm entry.
        printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' \
            'Suites: bookworm' 'Components: main' \
            'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
            $sudo tee "$src" >/dev/null
        changed=1
    fi
    [ "$changed" -eq 1 ] && $sudo apt-get update -qq
    need g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
        binutils-mingw-w64-x86-64 wine wine32:i386 wine64 dpkg-dev
}

WINDOWS_ARCHES="i686 x86_64"

# Unpacks the upstream source of Debian's allegro4.4 into $BUILD/windows, once.
# Only the upstream tarball is used (no Debian patch is needed for a static
# mingw build), so it is checked against the source index's checksum.
windows_allegro_source() {
    local dir="$BUILD/windows/allegro-src"
    [ -f "$dir/.unpacked" ] && return 0
    rm -rf "$dir" && mkdir -p "$dir/download"
    (cd "$dir/download" && apt-get source --download-only -qq allegro4.4 >/dev/null 2>&1) || true
    local orig
    orig="$(ls "$dir"/download/allegro4.4_*.orig.tar.* 2>/dev/null | head -n 1)"
    if [ -z "$orig" ]; then
        echo "run.sh: could not fetch the source of allegro4.4 (apt-get source)" >&2
        return 1
    fi
    local sum
    sum="$(sha256sum "$orig" | cut -d' ' -f1)"
    if ! apt-cache showsrc allegro4.4 | grep -q " $sum "; then
        echo "run.sh: $orig does not match the source index's checksum" >&2
        return 1
    fi
    tar xf "$orig" -C "$dir" --strip-components=1
    touch "$dir/.unpacked"
}

# A static Allegro 4 for one Windows architecture, library and headers only,
# installed into $BUILD/windows/allegro/ARCH and kept for later runs.
windows_allegro() {
    local arch="$1"
    local prefix="$BUILD/windows/allegro/$arch"
    [ -f "$prefix/.built" ] && return 0
    windows_allegro_source
    local dir="$BUILD/windows/allegro-build/$arch"
    echo "run.sh: building Allegro 4 for $arch Windows" >&2
    mkdir -p "$dir"
    local log="$dir/build.log"
    if ! { cmake -S "$BUILD/windows/allegro-src" -B "$dir" -Wno-dev \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSHARED=OFF \
            -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
            -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF &&
            cmake --build "$dir" -j"$JOBS" && cmake --install "$dir"; } >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "run.sh: Allegro for $arch failed to build; full log in $log" >&2
        return 1
    fi
    touch "$prefix/.built"
}

# kolumet42.dll for both architectures, tested under wine, each arch in a
# fresh WINEPREFIX inside its build directory.
cmd_windows() {
    windows_packages
    local arch dir
    for arch in $WINDOWS_ARCHES; do
        windows_allegro "$arch"
        dir="$BUILD/windows/$arch"
        cmake -S "$ROOT/tests/windows" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" \
            -DKOLUMET_WIN_ALLEGRO="$BUILD/windows/allegro/$arch" >/dev/null
        cmake --build "$dir" -j"$JOBS"
    done
    for arch in $WINDOWS_ARCHES; do
        dir="$BUILD/windows/$arch"
        rm -rf "$dir/wineprefix"
        echo "run.sh: testing $dir/bin/kolumet42.dll under wine" >&2
        ctest --test-dir "$dir" --output-on-failure -j"$JOBS"
    done
}

# Release build in its own directory, pinned to one core (KOLUMET_BENCH_CPU,
# by default the last one); extra arguments go to the benchmark binary.
cmd_bench() {
    base_packages
    need libbenchmark-dev util-linux
    local dir="${KOLUMET_BENCH_BUILD_DIR:-$ROOT/build-bench}"
    local cpu="${KOLUMET_BENCH_CPU:-$(( JOBS - 1 ))}"
    configure "$dir" -DCMAKE_BUILD_TYPE=Release -DKOLUMET_BUILD_BENCH=ON \
        -DKOLUMET_BUILD_TESTS=OFF -DKOLUMET_BUILD_EXAMPLES=OFF
    cmake --build "$dir" -j"$JOBS" --target kolumet_bench kolumet_bench_amount
    # Interleaved repetitions, of which the fastest counts, keep the ratios
    # steady on a machine that is doing other work.
    [ $# -eq 0 ] && set -- --benchmark_repetitions=7 --benchmark_min_time=0.1 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
    taskset -c "$cpu" "$dir/bench/kolumet_bench" "$@"
    # The push-out amounts on their slowest known sprites, by count method.
    taskset -c "$cpu" "$dir/bench/kolumet_bench_amount" "$@"
}

# Clang with its sanitizer and libFuzzer runtimes, and llvm-symbolizer so
# that reports name files and lines.
sanitizer_packages() {
    need clang-14 libclang-rt-14-dev llvm-14
}

# Every test under ASan + UBSan (any finding aborts the test), then every
# test under ThreadSanitizer, where the concurrency test calls every
# function from many threads at once.  Builds use the presets in
# CMakePresets.json (build-asan/, build-tsan/).
cmd_sanitize() {
    base_packages
    sanitizer_packages
    cd "$ROOT"
    local preset
    for preset in asan tsan; do
        echo "run.sh: sanitize: $preset" >&2
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j"$JOBS"
        ctest --preset "$preset" -j"$JOBS"
    done
}

# A bounded run of the differential fuzzer (build-fuzz/).  New inputs go to a
# scratch corpus; the checked-in seeds in fuzz/corpus are only read.  Any
# finding fails the command and leaves the input in build-fuzz/run/artifacts.
cmd_fuzz() {
    local seconds="${1:-60}"
    base_packages
    sanitizer_packages
    cd "$ROOT"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j"$JOBS"
    local work="$ROOT/build-fuzz/run"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    echo "run.sh: fuzzing for ${seconds}s" >&2
    if ! "$ROOT/build-fuzz/fuzz/kolumet_fuzz" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
            "$work/corpus" "$ROOT/fuzz/corpus" >"$work/fuzz.log" 2>&1; then
        tail -n 80 "$work/fuzz.log"
        echo "run.sh: the fuzzer found a fault; its input is in $work/artifacts" >&2
        return 1
    fi
    grep -E '^(Done|stat::)' "$work/fuzz.log"
}

usage() {
    sed -n '2,/^set -e/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'
    exit 2
}

case "${1:-}" in
    demo) shift; cmd_demo "$@" ;;
    test) shift; cmd_test "$@" ;;
    deb) shift; cmd_deb "$@" ;;
    windows) shift; cmd_windows "$@" ;;
    bench) shift; cmd_bench "$@" ;;
    sanitize) shift; cmd_sanitize "$@" ;;
    fuzz) shift; cmd_fuzz "$@" ;;
    *) usage ;;
esac
