#!/usr/bin/env bash
# One entry point for building, testing and running kolumet42.
#
#   ./run.sh test      install what is missing, build, run the test suite
#   ./run.sh bench     build in Release, run the benchmarks on one core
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
        binutils
}

configure() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

cmd_test() {
    base_packages
    configure "$BUILD"
    cmake --build "$BUILD" -j"$JOBS"
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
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
    cmake --build "$dir" -j"$JOBS" --target kolumet_bench
    # Interleaved repetitions, of which the fastest counts, keep the ratios
    # steady on a machine that is doing other work.
    [ $# -eq 0 ] && set -- --benchmark_repetitions=7 --benchmark_min_time=0.1 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
    taskset -c "$cpu" "$dir/bench/kolumet_bench" "$@"
}

usage() {
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

case "${1:-}" in
    test) shift; cmd_test "$@" ;;
    bench) shift; cmd_bench "$@" ;;
    *) usage ;;
esac
