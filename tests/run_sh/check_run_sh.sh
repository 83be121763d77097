#!/usr/bin/env bash
# The helpers of run.sh that a test can hold without changing the machine:
# how need() gets root (or says what to run as root), what it shows of apt,
# and the deb-src entry derived from the machine's own apt sources.  Each
# case runs run.sh's functions with PATH limited to a directory of stand-ins.
#
#   check_run_sh.sh SOURCE_DIR
set -uo pipefail
run_sh="$1/run.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The archive the cases below name: the first one the machine's own apt
# sources give, so that no address is typed into this file; a local path
# where the machine has none.  Entries told apart by their path under it.
sources=()
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sources+=("$f")
done
archive=""
[ "${#sources[@]}" -eq 0 ] || archive="$(awk '/^[ \t]*URIs:/ { print $2; exit }
    /^[ \t]*deb[ \t]/ { sub(/\[[^]]*\]/, ""); print $2; exit }' "${sources[@]}")"
archive="${archive:-file:/srv/kolumet-test-archive}"
archive="${archive%/}"

# A PATH of the few real tools run.sh's helpers use, plus stand-ins for id,
# dpkg-query and apt-get (and sudo, when a case asks for one).  apt-get logs
# its arguments and DEBIAN_FRONTEND, and prints what apt prints when it
# installs one package.
make_bin() {
    local uid="$1" bin="$tmp/bin.$2"
    rm -rf "$bin" && mkdir -p "$bin"
    local t
    for t in dirname grep sed env cat tee awk true; do
        ln -s "$(type -P "$t")" "$bin/$t"
    done
    printf '#!/bin/sh\necho %s\n' "$uid" >"$bin/id"
    printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
    cat >"$bin/apt-get" <<EOS
#!/bin/sh
echo "apt-get \$* DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} DEBCONF_NOWARNINGS=\${DEBCONF_NOWARNINGS:-}" >>"$tmp/apt.log"
case "\$1" in install) ;; *) exit 0 ;; esac
echo "Reading package lists..."
echo "Get:1 $archive bookworm/main amd64 foo amd64 1.0 [10 kB]"
echo "Selecting previously unselected package foo."
echo "Unpacking foo (1.0) ..."
echo "Setting up foo (1.0) ..."
EOS
    chmod +x "$bin"/id "$bin"/dpkg-query "$bin"/apt-get
    echo "$bin"
}

# Runs need() with the given PATH; stdout and stderr go to $tmp/out, $tmp/err.
run_need() {
    rm -f "$tmp/apt.log"
    PATH="$1" /bin/bash -c '. "$1"; need foo bar' check "$run_sh" </dev/null >"$tmp/out" 2>"$tmp/err"
}

want_root_line() {
    local what="$1"
    [ "$rc" -ne 0 ] || fail "$what: need() went on without root"
    [ ! -e "$tmp/apt.log" ] || fail "$what: apt-get ran: $(cat "$tmp/apt.log")"
    [ "$(cat "$tmp/err")" = \
        "run.sh: missing packages; as root, run: apt-get install -y --no-install-recommends foo bar" ] ||
        fail "$what: not the one line with the command to run as root: $(cat "$tmp/err")"
}

# A user, no sudo at all.
bin="$(make_bin 1000 nosudo)"
run_need "$bin"; rc=$?
want_root_line "no sudo"

# A user whose sudo wants a password, with no terminal to ask on.
bin="$(make_bin 1000 sudopw)"
printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$bin/sudo"
chmod +x "$bin/sudo"
run_need "$bin"; rc=$?
want_root_line "sudo with a password"

# A user with sudo that works: apt runs through it, with its progress shown.
bin="$(make_bin 1000 sudook)"
printf '#!/bin/sh\n[ "$1" = -n ] && shift\necho sudo >>"%s/sudo.log"\nexec "$@"\n' "$tmp" >"$bin/sudo"
chmod +x "$bin/sudo"
rm -f "$tmp/sudo.log"
run_need "$bin"; rc=$?
[ "$rc" -eq 0 ] || fail "sudo: need() failed: $(cat "$tmp/err")"
[ -s "$tmp/sudo.log" ] || fail "sudo: apt-get did not run through sudo"
grep -qx 'apt-get install -y --no-install-recommends foo bar -q DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes' \
    "$tmp/apt.log" || fail "sudo: apt-get install ran as: $(cat "$tmp/apt.log")"
[ "$(cat "$tmp/out")" = "Get:1 $archive bookworm/main amd64 foo amd64 1.0 [10 kB]
Setting up foo (1.0) ..." ] || fail "sudo: apt's progress is not one line per download and setup: $(cat "$tmp/out")"

# Root: apt-get directly.
bin="$(make_bin 0 root)"
run_need "$bin"; rc=$?
[ "$rc" -eq 0 ] || fail "root: need() failed: $(cat "$tmp/err")"
grep -q '^apt-get install ' "$tmp/apt.log" || fail "root: apt-get install did not run"

# deb-src from the machine's sources, in both formats.  Only entries of the
# release itself count; security, disabled and deb-src entries do not.
printf 'ID=debian\nVERSION_CODENAME=bookworm\n' >"$tmp/os-release"
cat >"$tmp/debian.sources" <<EOS
Types: deb
# a comment inside a stanza
URIs: $archive/release
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $archive/security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Enabled: no
Types: deb
URIs: $archive/disabled
Suites: bookworm

Types: deb
URIs: $archive/inline
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL
 -----END PGP PUBLIC KEY BLOCK-----
EOS
cat >"$tmp/sources.list" <<EOS
# deb $archive/commented bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] $archive/list bookworm main non-free-firmware
deb $archive/list bookworm-security main
deb-src $archive/list bookworm main
deb $archive/plain bookworm main # a trailing comment
EOS
got="$(KOLUMET_OS_RELEASE="$tmp/os-release" /bin/bash -c 'f="$1"; shift; . "$f"; deb_src_entry "$@"' \
    check "$run_sh" "$tmp/debian.sources" "$tmp/sources.list" "$tmp/missing.list")"
want="Types: deb-src
URIs: $archive/release
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: $archive/inline
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: $archive/list
Suites: bookworm
Components: main non-free-firmware
Signed-By: /etc/apt/keyrings/local.gpg

Types: deb-src
URIs: $archive/plain
Suites: bookworm
Components: main"
[ "$got" = "$want" ] || fail "deb-src entry differs:
$(diff <(echo "$want") <(echo "$got"))"

# The benchmark's arguments: the full run, the quick one with the caller's
# extra flags after its own, or the caller's alone.
bench() { /bin/bash -c '. "$1"; shift; bench_args "$@"; echo "${BENCH_ARGS[*]}"' check "$run_sh" "$@"; }
full="$(bench)" quick="$(bench quick --benchmark_filter=mask)" own="$(bench --benchmark_filter=x)"
case "$full" in *--benchmark_repetitions=7*--benchmark_min_time=0.1\ *) ;;
*) fail "bench: the full run's arguments are: $full" ;; esac
case "$quick" in *--benchmark_repetitions=2*--benchmark_min_time=0.01*--benchmark_filter=mask) ;;
*) fail "bench quick: the arguments are: $quick" ;; esac
[ "$own" = --benchmark_filter=x ] || fail "bench with arguments: they became: $own"

# The help lists every command that main() takes.
help="$(/bin/bash "$run_sh" 2>&1)"
for c in $(sed -n '/^main()/,/^}/s/^ *\([a-z]*\)) shift;.*/\1/p' "$run_sh"); do
    grep -q "^  ./run.sh $c" <<<"$help" || fail "the help does not list $c"
done

if [ "$failures" -ne 0 ]; then
    echo "run.sh helpers: $failures failure(s)"
    exit 1
fi
echo "run.sh helpers: root or the command to run as root, apt progress, deb-src entry, bench arguments, help: ok"
