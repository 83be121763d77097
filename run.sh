#!/usr/bin/env bash
# One entry point for building, testing and running kolumet42.
#
#   ./run.sh demo      install what is missing, build, run the demo; it prints
#                      its answers and the path of the picture it draws
#   ./run.sh test      install what is missing, build, run the test suite
#   ./run.sh deb       build the Debian packages into build-deb/
#   ./run.sh windows   cross-build kolumet42.dll and kolumet42x.dll (32- and
#                      64-bit), test them under wine
#   ./run.sh bench     build in Release, run the benchmarks on one core (about
#                      an hour); "bench quick" is a first look in about 2
#                      minutes; other arguments go to the benchmark binary
#   ./run.sh sanitize  the test suite under ASan + UBSan, then under TSan (clang)
#   ./run.sh fuzz [S]  the differential fuzzer for S seconds (default 60)
#
# Each command installs the Debian packages it needs when they are missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${KOLUMET_BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# How this script gets root for apt: nothing as root, sudo when it works
# without a password or can ask for one on a terminal.  Sets AS_ROOT, or
# fails when there is no way.
AS_ROOT=()
find_root() {
    AS_ROOT=()
    [ "$(id -u)" -eq 0 ] && return 0
    if command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
        AS_ROOT=(sudo)
        return 0
    fi
    return 1
}

# Shows apt's progress as one line per package downloaded and per package set
# up, so that a slow mirror does not look like a hang.
apt_progress() {
    sed -u -n -e '/^Get:/p' -e '/^Setting up /p'
}

# Installs the given Debian packages unless they are all present already.
# Without root and without sudo it stops and says what to run as root.
# DEBCONF_NOWARNINGS: without apt-utils, debconf says on every install that it
# delays package configuration; that only means it asks no questions before
# unpacking, and there are none to ask here.
need() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local install=(apt-get install -y --no-install-recommends "${missing[@]}")
    if ! find_root; then
        echo "run.sh: missing packages; as root, run: ${install[*]}" >&2
        exit 1
    fi
    echo "run.sh: installing ${missing[*]}" >&2
    "${AS_ROOT[@]}" apt-get update -qq
    "${AS_ROOT[@]}" env DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes \
        "${install[@]}" -q | apt_progress
}

# libsm-dev and libice-dev: Allegro's pkg-config --static lists them, and
# the tests link a program with it.
base_packages() {
    need build-essential cmake pkg-config ca-certificates liballegro4-dev libgtest-dev \
        binutils valgrind file dpkg-dev libloadpng4-dev libpng-dev zlib1g-dev \
        libsm-dev libice-dev
}

configure() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

cmd_demo() {
    base_packages
    configure "$BUILD" -DKOLUMET_BUILD_EXAMPLES=ON
    cmake --build "$BUILD" -j"$JOBS" --target kolumet-demo
    mkdir -p "$ROOT/out"
    (cd "$ROOT/out" && "$BUILD/examples/demo/kolumet-demo" --out demo.png "$@")
}

cmd_test() {
    base_packages
    # The demo's window mode is tested under Xvfb.
    need xvfb xauth
    configure "$BUILD" -DKOLUMET_BUILD_TESTS=ON -DKOLUMET_BUILD_EXAMPLES=ON
    cmake --build "$BUILD" -j"$JOBS"
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
}

# The Debian packages: libkolumet42-1, libkolumet42x-1 and libkolumet42-dev.
cmd_deb() {
    base_packages
    local dir="${KOLUMET_DEB_DIR:-$ROOT/build-deb}"
    configure "$dir" -DCMAKE_INSTALL_PREFIX=/usr -DKOLUMET_BUILD_TESTS=OFF \
        -DKOLUMET_BUILD_EXAMPLES=OFF
    cmake --build "$dir" -j"$JOBS"
    (cd "$dir" && cpack -G DEB >/dev/null)
    ls "$dir"/*.deb
}

# The Windows stage: mingw-w64 cross compilers, wine (32- and 64-bit), a
# deb-src entry so that Allegro's own source package can be fetched and
# cross-built as the tests' Allegro, and llvm-dlltool, which makes import
# libraries from the .def files as MSVC's lib does.
windows_packages() {
    base_packages
    local want_i386=0 want_src=0
    local src=/etc/apt/sources.list.d/kolumet-deb-src.sources
    dpkg --print-foreign-architectures | grep -qx i386 || want_i386=1
    if [ ! -e "$src" ] && ! grep -rqs --include='*.list' --include='*.sources' \
            '^\(Types:.*\)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        want_src=1
    fi
    if [ $((want_i386 + want_src)) -gt 0 ]; then
        if ! find_root; then
            echo "run.sh: the Windows stage adds i386 and a deb-src entry to apt: run it once as root" >&2
            exit 1
        fi
        [ "$want_i386" -eq 0 ] || "${AS_ROOT[@]}" dpkg --add-architecture i386
        if [ "$want_src" -eq 1 ]; then
            local entry
            entry="$(deb_src_entry /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
                /etc/apt/sources.list.d/*.sources)"
            if [ -z "$entry" ]; then
                echo "run.sh: no apt source for $(release_codename) to derive a deb-src entry from" >&2
                exit 1
            fi
            printf '%s\n' "$entry" | "${AS_ROOT[@]}" tee "$src" >/dev/null
        fi
        "${AS_ROOT[@]}" apt-get update -qq
    fi
    need g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
        binutils-mingw-w64-x86-64 wine wine32:i386 wine64 dpkg-dev llvm-14
}

# The machine's release (bookworm on Debian 12).
release_codename() {
    # shellcheck disable=SC1090
    (VERSION_CODENAME="" && . "${KOLUMET_OS_RELEASE:-/etc/os-release}" && echo "$VERSION_CODENAME")
}

# A deb-src entry (deb822) for the archive the machine already installs its
# release from: for each enabled "deb" source whose suites include the
# release itself, the same URIs, suites, components and keyring with
# "Types: deb-src".  Reads one-line (.list) and deb822 (.sources) files;
# files that do not exist are skipped.
deb_src_entry() {
    local codename f
    codename="$(release_codename)"
    for f in "$@"; do
        [ -f "$f" ] || continue
        case "$f" in
        *.sources) awk -v codename="$codename" "$DEB822_TO_SRC" "$f" ;;
        *) awk -v codename="$codename" "$ONE_LINE_TO_SRC" "$f" ;;
        esac
    done
}

# Prints a deb-src stanza for every stanza that qualifies, each field trimmed;
# continuation lines (an inline Signed-By key) are kept as they are.
DEB822_TO_SRC='
function has(list, word) { return (" " list " ") ~ (" " word " ") }
function flush() {
    if (types != "" && has(types, "deb") && has(suites, codename) && enabled != "no") {
        print "Types: deb-src"
        print "URIs: " uris
        print "Suites: " suites
        if (comps != "") print "Components: " comps
        if (signed != "") print "Signed-By:" signed
        print ""
    }
    types = uris = suites = comps = signed = enabled = field = ""
}
/^[ \t]*#/ { next }
/^[ \t]*$/ { flush(); next }
/^[ \t]/ { if (field == "signed-by") signed = signed "\n" $0; next }
{
    field = tolower(substr($0, 1, index($0, ":") - 1))
    value = substr($0, index($0, ":") + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", value)
    if (field == "types") types = value
    else if (field == "uris") uris = value
    else if (field == "suites") suites = value
    else if (field == "components") comps = value
    else if (field == "signed-by") signed = value == "" ? "" : " " value
    else if (field == "enabled") enabled = tolower(value)
}
END { flush() }
'

# The same for one-line entries: deb [options] URI SUITE COMPONENT...
ONE_LINE_TO_SRC='
/^[ \t]*deb[ \t]/ {
    line = $0
    sub(/#.*/, "", line)
    sub(/^[ \t]*deb[ \t]+/, "", line)
    opts = ""
    if (line ~ /^\[/) {
        opts = substr(line, 2, index(line, "]") - 2)
        line = substr(line, index(line, "]") + 1)
    }
    n = split(line, f, /[ \t]+/)
    i = f[1] == "" ? 2 : 1
    if (f[i + 1] != codename) next
    comps = ""
    for (j = i + 2; j <= n; j++) if (f[j] != "") comps = comps (comps == "" ? "" : " ") f[j]
    signed = ""
    m = split(opts, o, /[ \t]+/)
    for (j = 1; j <= m; j++) if (o[j] ~ /^signed-by=/) signed = substr(o[j], 11)
    print "Types: deb-src"
    print "URIs: " f[i]
    print "Suites: " f[i + 1]
    if (comps != "") print "Components: " comps
    if (signed != "") print "Signed-By: " signed
    print ""
}
'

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

# kolumet42.dll and kolumet42x.dll, and the static libkolumet42.a and
# libkolumet42x.a, for both architectures, tested under wine, each build in a
# fresh WINEPREFIX inside its build directory: build/windows/ARCH for the
# DLLs, build/windows/ARCH-static for the archives.
cmd_windows() {
    windows_packages
    local arch dir kind
    for arch in $WINDOWS_ARCHES; do
        windows_allegro "$arch"
        for kind in shared static; do
            dir="$BUILD/windows/$arch"
            [ "$kind" = shared ] || dir="$dir-static"
            cmake -S "$ROOT/tests/windows" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" \
                -DBUILD_SHARED_LIBS="$([ "$kind" = shared ] && echo ON || echo OFF)" \
                -DKOLUMET_WIN_ALLEGRO="$BUILD/windows/allegro/$arch" >/dev/null
            cmake --build "$dir" -j"$JOBS"
        done
    done
    # The README's command for building these by hand, configured as printed.
    sh "$ROOT/tests/windows/check_readme_command.sh" "$ROOT" "$BUILD/windows/allegro" \
        "$BUILD/windows/readme-command"
    for arch in $WINDOWS_ARCHES; do
        for dir in "$BUILD/windows/$arch" "$BUILD/windows/$arch-static"; do
            rm -rf "$dir/wineprefix"
            echo "run.sh: testing $dir under wine" >&2
            ctest --test-dir "$dir" --output-on-failure -j"$JOBS"
        done
    done
}

# The benchmark binary's arguments, in BENCH_ARGS.  With none, the full run:
# interleaved repetitions, of which the fastest counts, keep the ratios steady
# on a machine that is doing other work.  "quick" and any further arguments:
# fewer and shorter repetitions, for a first look whose ratios are rougher.
# Anything else goes to the binary as it is.
bench_args() {
    local reps=7 min_time=0.1
    if [ "${1:-}" = quick ]; then
        shift
        reps=2 min_time=0.01
    elif [ $# -gt 0 ]; then
        BENCH_ARGS=("$@")
        return 0
    fi
    BENCH_ARGS=(--benchmark_repetitions="$reps" --benchmark_min_time="$min_time"
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
        "$@")
}

# Release build in its own directory, pinned to one core (KOLUMET_BENCH_CPU,
# by default the last one).  The binary prints its progress on stderr.
cmd_bench() {
    base_packages
    need libbenchmark-dev util-linux
    local dir="${KOLUMET_BENCH_BUILD_DIR:-$ROOT/build-bench}"
    local cpu="${KOLUMET_BENCH_CPU:-$(( JOBS - 1 ))}"
    configure "$dir" -DCMAKE_BUILD_TYPE=Release -DKOLUMET_BUILD_BENCH=ON \
        -DKOLUMET_BUILD_TESTS=OFF -DKOLUMET_BUILD_EXAMPLES=OFF
    cmake --build "$dir" -j"$JOBS" --target kolumet_bench
    bench_args "$@"
    set -- "${BENCH_ARGS[@]}"
    # Colour codes only on a terminal, never into a file or a pipe.
    [ -t 1 ] || set -- "$@" --benchmark_color=false
    taskset -c "$cpu" "$dir/bench/kolumet_bench" "$@"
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
    # A finding is replayed by handing its file to the same binary (the
    # README's command); show that this works, on a checked-in seed.
    if ! "$ROOT/build-fuzz/fuzz/kolumet_fuzz" "$ROOT/fuzz/corpus/seed_bars_3x1" \
            >"$work/replay.log" 2>&1 || ! grep -q '^Executed ' "$work/replay.log"; then
        cat "$work/replay.log"
        echo "run.sh: replaying one input with build-fuzz/fuzz/kolumet_fuzz FILE failed" >&2
        return 1
    fi
}

usage() {
    sed -n '2,/^set -e/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'
    exit 2
}

# Sourced (by the tests of this script's helpers), it only defines them.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

main() {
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
}

# One line, read whole before it runs: an edit of this file while a command
# is running cannot change what the running script does next.
main "$@"; exit
