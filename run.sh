#!/usr/bin/env bash
# One entry point for building, testing and running kolumet42.
#
#   ./run.sh test      install what is missing, build, run the test suite
#   ./run.sh windows   cross-build kolumet42.dll (32- and 64-bit), test it under wine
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

# The Windows stage: mingw-w64 cross compilers, wine (32- and 64-bit), and a
# deb-src entry so that Allegro's own source package can be fetched and
# cross-built as the tests' Allegro.
windows_packages() {
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    local changed=0
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
        changed=1
    fi
    local src=/etc/apt/sources.list.d/kolumet-deb-src.sources
    if [ ! -e "$src" ] && ! grep -rqs --include='*.list' --include='*.sources' '^\(Types:.*\)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        # Same archive and key as the machine's own bookworm entry.
        local uri=http://deb.debian.org/debian
        local key=/usr/share/keyrings/debian-archive-keyring.gpg
        printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' \
            "$uri" "$key" | $sudo tee "$src" >/dev/null
        changed=1
    fi
    [ "$changed" -eq 1 ] && $sudo apt-get update -qq
    need g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
        binutils-mingw-w64-x86-64 wine wine32:i386 wine64 dpkg-dev
}

usage() {
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

case "${1:-}" in
    test) shift; cmd_test "$@" ;;
    *) usage ;;
esac
