#!/usr/bin/env bash
# The manual page and the bash completion that ship are the ones the option table makes, and
# they name what the program itself takes: each command's completion offers exactly the options
# its --help lists, and the manual page has every one of them.
#   option-documents-test.sh PROGRAM DOCUMENT_WRITER MANUAL_TEMPLATE VERSION MANUAL COMPLETION
set -euo pipefail
program=$1
writer=$2
template=$3
version=$4
manual=$5
completion=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-documents.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

"$writer" "$template" "$version" "$work/orbelune.1" "$work/completion"
cmp -s "$work/orbelune.1" "$manual" || fail "the built manual page is not the table's"
cmp -s "$work/completion" "$completion" || fail "the built completion is not the table's"
grep -q '@' "$manual" && fail "a mark is left in the manual page: $(grep '@' "$manual")"
man -l "$manual" >/dev/null 2>"$work/man-warnings" || fail "the manual page does not render"

# What the completion offers after "orbelune WORDS... -".
offered() {
    bash -c 'source "$1"; shift; COMP_WORDS=(orbelune "$@" -); COMP_CWORD=${#COMP_WORDS[@]}
        COMP_CWORD=$((COMP_CWORD - 1)); _orbelune; printf "%s\n" "${COMPREPLY[@]}"' \
        complete "$completion" "$@" | LC_ALL=C sort
}
# The spellings a help text lists in the left column of its option lines.
listed() {
    grep -E '^ +-' | cut -c1-24 | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-z-]*' | tr -d ' ,' |
        LC_ALL=C sort -u
}
for command in "" apply settings options info; do
    # shellcheck disable=SC2086
    "$program" $command --help >"$work/help"
    want=$(listed <"$work/help")
    [ -n "$want" ] || fail "no options in the help of '$command'"
    # shellcheck disable=SC2086
    got=$(offered $command | grep -- '^-' || true)
    [ "$got" = "$want" ] || fail "'$command': the completion offers '$got', the help lists '$want'"
    for option in $want; do
        roff=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
        grep -q -- "$roff" "$manual" || fail "the manual page lacks $option"
    done
done
echo "option documents match the table"
