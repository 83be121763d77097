#!/bin/sh
# No tracked file names a package archive's host: apt entries are derived
# from the machine's own sources (run.sh), never typed in.  The pattern is
# built from pieces so that this file does not match itself.
#
#   check_no_archive_host.sh SOURCE_DIR
set -eu
cd "$1"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: nothing to check"
    exit 0
fi
dot='[.]'
hosts="(debian${dot}org|debian${dot}net|ubuntu${dot}com|launchpad${dot}net|nodesource${dot}com)"
pattern="([A-Za-z0-9-]+${dot})+${hosts}|://(ftp|mirrors?|archive|cdn)[A-Za-z0-9.-]*/(debian|ubuntu)"
found="$(git ls-files -z | xargs -0 grep -I -n -E "$pattern" -- 2>/dev/null || true)"
if [ -n "$found" ]; then
    echo "FAIL: package archive hosts in tracked files:"
    printf '%s\n' "$found"
    exit 1
fi
echo "no archive host in $(git ls-files | wc -l) tracked files"
