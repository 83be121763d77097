#!/usr/bin/env bash
# One entry point for building, testing and running kolumet42.
#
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
        binutils valgrind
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

usage() {
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

case "${1:-}" in
    test) shift; cmd_test "$@" ;;
    *) usage ;;
esac
