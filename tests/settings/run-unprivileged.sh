#!/bin/sh
# Runs the permission cases of a test binary as the unprivileged user "nobody", since the
# superuser (as CI often is) reads and writes through every permission bit. Exit 77: skipped.
#   run-unprivileged.sh BINARY GTEST_FILTER
set -eu
binary=$1
filter=$2
if [ "$(id -u)" -ne 0 ]; then
    echo "not the superuser: the suite runs these cases itself"
    exit 77
fi
if ! command -v setpriv >/dev/null 2>&1; then
    echo "setpriv is missing"
    exit 77
fi
unprivileged="setpriv --reuid=65534 --regid=65534 --clear-groups"
# The checkout may sit in a folder the unprivileged user cannot enter, so the binary runs from a
# copy in a folder of its own under /tmp, which is open to every user.
copy=$(mktemp -d /tmp/orbelune-unprivileged.XXXXXX)
trap 'rm -rf "$copy"' EXIT
cp "$binary" "$copy/"
chmod 755 "$copy" "$copy/$(basename "$binary")"
binary="$copy/$(basename "$binary")"
if ! $unprivileged test -x "$binary"; then
    echo "the unprivileged user cannot run $binary"
    exit 1
fi
cd /tmp
status=0
output=$(TMPDIR=/tmp $unprivileged "$binary" --gtest_filter="$filter" 2>&1) || status=$?
echo "$output"
# Unprivileged, none of them may skip, and the filter must have found some.
if echo "$output" | grep -q -e '^\[  SKIPPED \]' -e '^\[  PASSED  \] 0 tests'; then
    exit 1
fi
exit $status
