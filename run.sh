#!/usr/bin/env bash
# One entry point for building, testing and running kolumet42.
#
#   ./run.sh demo      install what is missing, build, run the demo, show the picture
#   ./run.sh test      install what is missing, build, run the test suite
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

cmd_demo() {
    base_packages
    need libloadpng4-dev
    configure "$BUILD"
    cmake --build "$BUILD" -j"$JOBS" --target kolumet-demo
    mkdir -p "$ROOT/out"
    (cd "$ROOT/out" && "$BUILD/examples/demo/kolumet-demo" --out demo.png "$@")
    echo "The picture is $ROOT/out/demo.png"
}

cmd_test() {
    base_packages
    # The demo's tests: PNG through loadpng, the window mode under Xvfb.
    need libloadpng4-dev xvfb xauth
    configure "$BUILD"
    cmake --build "$BUILD" -j"$JOBS"
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
}

usage() {
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

case "${1:-}" in
    demo) shift; cmd_demo "$@" ;;
    test) shift; cmd_test "$@" ;;
    *) usage ;;
esac
