#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds no error, it holds exactly the expected
# files (the same that `cmake --install` puts in place), its program runs from the unpacked
# package, its manual page renders and lists every option, and its bash completion completes
# the commands, options and setting names.
#   check-deb.sh DEB VERSION SAMPLE_IMAGE BUILD_FOLDER
set -euo pipefail
deb=$1
version=$2
sample=$3
build=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

[ "$(basename "$deb")" = "orbelune_${version}_amd64.deb" ] || fail "package name $(basename "$deb")"

# Errors fail; warnings and notes are printed for whoever reads the log.
status=0
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$status" = 0 ] || fail "lintian"
# Built with Debian's hardening flags and stripped as Debian strips: not even a pedantic
# lintian finds a hardening or strip tag.
lintian --pedantic -I "$deb" >"$work/pedantic.txt" 2>&1 || true
! grep -E "hardening-|unstripped|unneeded-section|debug-file" "$work/pedantic.txt" ||
    fail "lintian --pedantic -I: hardening or strip tags"

# The completion is loaded only where bash-completion is; the description names every format.
[ "$(dpkg-deb -f "$deb" Recommends)" = bash-completion ] ||
    fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
description=$(dpkg-deb -f "$deb" Description | tr '\n' ' ')
for format in PNG JPEG TIFF WebP BMP TGA; do
    grep -qw "$format" <<<"$description" || fail "the description does not name $format"
done

expected="usr/bin/orbelune
usr/share/bash-completion/completions/orbelune
usr/share/doc/orbelune/LICENSE
usr/share/doc/orbelune/NOTICE
usr/share/doc/orbelune/changelog.gz
usr/share/doc/orbelune/copyright
usr/share/man/man1/orbelune.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
[ "$files" = "$expected" ] || fail "the package holds: $files"
# Every shared library the program links is declared through the package that holds it.
source "$(dirname "$0")/deb-support.sh"
expect_linked_libraries_declared "$deb" ./usr/bin/orbelune "$work"

# cmake --install puts the same files in the same places under its prefix (the GIMP plug-in is
# a package of its own: tests/packaging/check-gimp-deb.sh).
cmake --install "$build" --component orbelune --prefix "$work/installed" >/dev/null
installed=$(cd "$work/installed" && find . -type f | sed 's|^\./|usr/|' | sort)
[ "$installed" = "$expected" ] || fail "cmake --install puts: $installed"

dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/orbelune"
"$program" --version | grep -q "^orbelune $version (" || fail "--version: $("$program" --version)"
mkdir "$work/settings"
"$program" apply "$sample" -o "$work/result.png" --settings-dir "$work/settings" --quiet ||
    fail "apply from the unpacked package"
[ -s "$work/result.png" ] || fail "no result"

page="$work/root/usr/share/man/man1/orbelune.1.gz"
export MANWIDTH=100
rendered=$(man -l "$page" 2>"$work/man.err") || fail "man -l"
echo "$rendered" | grep -q "orbelune - raise images into a round boss" || fail "the page's NAME"
for section in SYNOPSIS DESCRIPTION COMMANDS OPTIONS FILES "EXIT STATUS" EXAMPLES; do
    echo "$rendered" | grep -q "^$section" || fail "no section $section"
done
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "the page warns: $warnings"

# Every option the program's own help names is on the page and in the completion.
completion="$work/root/usr/share/bash-completion/completions/orbelune"
for command in apply settings options info; do
    for option in $("$program" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        echo "$rendered" | grep -q -- "$option" || fail "the page lacks $option"
        grep -q -- "$option" "$completion" || fail "the completion lacks $option"
    done
done

# Completion as bash does it: COMP_WORDS up to the cursor.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _orbelune;
        printf "%s\n" "${COMPREPLY[@]}"' complete "$completion" "$@"
}
[ "$(complete_words orbelune ap)" = apply ] || fail "command: $(complete_words orbelune ap)"
[ "$(complete_words orbelune apply x.png --ra)" = --radius ] || fail "option"
[ "$(complete_words orbelune settings de)" = degree= ] || fail "setting name"
[ "$(complete_words orbelune info --settings-dir "$work/sett")" = "$work/settings" ] ||
    fail "folder"
echo "Debian package tests passed"
