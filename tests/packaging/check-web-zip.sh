#!/usr/bin/env bash
# The browser page's zip: the static site exactly as the wasm build gathers it, with the notices
# and licence, in one folder named after the version.
#   check-web-zip.sh ZIP VERSION SITE_FOLDER
set -euo pipefail
zip=$(realpath "$1")
version=$2
site=$(realpath "$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-web-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

name="orbelune-$version-web"
[ "$(basename "$zip")" = "$name.zip" ] || fail "package name $(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
[ "$(ls "$work")" = "$name" ] || fail "the zip's top folder: $(ls "$work")"
expect=$( (cd "$site" && find . -type f; echo ./LICENSE.txt; echo ./NOTICE.txt) | sort)
[ "$(cd "$work/$name" && find . -type f | sort)" = "$expect" ] ||
    fail "the zip holds: $(cd "$work/$name" && find . -type f | sort)"
(cd "$site" && find . -type f) | while read -r file; do
    cmp -s "$site/$file" "$work/$name/$file" || fail "$file differs from the built site"
done
echo "web zip tests passed"
