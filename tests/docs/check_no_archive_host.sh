#!/bin/sh
# No tracked file names a package archive's host: apt entries are derived
# from the machine's own sources (run.sh), never typed in.  Two patterns: the
# well-known archive hosts anywhere, and any network address written as an
# apt entry (one-line, deb822 or apt's "Get:" progress), whatever its host.
# They are built from pieces so that this file does not match itself.
#
#   check_no_archive_host.sh SOURCE_DIR
set -eu
cd "$1"
# The tracked files, or outside a git checkout (a source tarball) every file
# but build output.
list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z
    else
        find . \( -name '.git' -o -name 'build*' -o -name out \) -prune -o -type f -print0
    fi
}
dot='[.]'
hosts="(debian${dot}org|debian${dot}net|ubuntu${dot}com|launchpad${dot}net|nodesource${dot}com)"
net='(https?|ftp)://'
entry="(URI[s]:|deb(-src)?|Get:[0-9]+)[[:blank:]]+(\[[^]]*\][[:blank:]]+)?${net}"
pattern="([A-Za-z0-9-]+${dot})+${hosts}|://(ftp|mirrors?|archive|cdn)[A-Za-z0-9.-]*/(debian|ubuntu)|${entry}"
found="$(list_files | xargs -0 grep -I -n -E "$pattern" -- 2>/dev/null || true)"
if [ -n "$found" ]; then
    echo "FAIL: package archive hosts in tracked files:"
    printf '%s\n' "$found"
    exit 1
fi
echo "no archive host in $(list_files | tr -cd '\0' | wc -c) files"
