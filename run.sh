#!/usr/bin/env bash
# One entry point for building, testing and running kolumet42.
#
#   ./run.sh demo      install what is missing, build, run the demo, show the picture
#   ./run.sh test      install what is missing, build, run the test suite
#   ./run.sh deb       build the Debian packages into build-deb/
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

usage() {
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

case "${1:-}" in
    demo) shift; cmd_demo "$@" ;;
    test) shift; cmd_test "$@" ;;
    deb) shift; cmd_deb "$@" ;;
    *) usage ;;
esac
