#!/usr/bin/env bash
# orbelune run as a user runs it: exit statuses, what goes to standard output and standard
# error, what is left in the folders, and (natively, on a pseudo-terminal) the progress bar.
#   command-line-test.sh PROGRAM FIXTURE_WRITER [RUNNER]
# RUNNER (Wine for the Windows build) runs both executables when given.
set -euo pipefail
# Names below are UTF-8; Wine reads the command line in the locale's character set.
export LC_ALL=C.UTF-8
program=$1
fixture_writer=$2
runner=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {
    if [ -n "$runner" ]; then "$runner" "$@"; else "$@"; fi
}
fail() {
    echo "FAIL: $*"
    exit 1
}
# Runs orbelune; leaves its output in ./out and ./err (without Windows line ends).
expect_status() {
    local want=$1
    shift
    local got=0
    run "$program" "$@" >out.raw 2>err.raw </dev/null || got=$?
    tr -d '\r' <out.raw >out
    tr -d '\r' <err.raw >err
    [ "$got" = "$want" ] || fail "status $got, not $want, for: orbelune $* ($(cat err))"
}
# 1 when vips reads the same samples from both images.
vips_same() {
    vips relational "$1" "$2" same.v equal && [ "$(vips min same.v)" = 255.000000 ]
}
expect_text() {
    local file=$1 want=$2
    [ "$(cat "$file")" = "$want" ] || fail "$file holds '$(cat "$file")', not '$want'"
}

mkdir fixtures settings
run "$fixture_writer" fixtures </dev/null >/dev/null 2>&1 || fail "fixtures not written"
inputs=(fixtures/odd.png fixtures/grey.png fixtures/alpha.png fixtures/deep.png
    fixtures/grey-alpha.tga fixtures/wide.bmp fixtures/photo.jpg)

expect_status 0 --version
grep -q '^orbelune [0-9]' out || fail "no version"
expect_status 0 --help
grep -q '^Usage: orbelune COMMAND' out || fail "no help"

expect_status 2
expect_text out ""
expect_text err "orbelune: missing command
Try 'orbelune --help' for more information."
expect_status 2 apply fixtures/odd.png -o bad.png --radius 500
expect_text err "orbelune: --radius must be from 1 to 100, not 500
Try 'orbelune apply --help' for more information."
[ ! -e bad.png ] || fail "a usage error wrote a file"

expect_status 0 apply "${inputs[@]}" --out-dir results --settings-dir settings
[ "$(wc -l <out)" = 7 ] || fail "not one summary line per file: $(cat out)"
grep -qx 'fixtures/grey.png -> results[/\\]grey.png (9 x 5, grey)' out || fail "grey: $(cat out)"
grep -qx 'fixtures/alpha.png -> results[/\\]alpha.png (11 x 6, RGB with alpha)' out ||
    fail "alpha: $(cat out)"
# The built-in filter keeps a 16-bit PNG 16-bit; the DLL takes 8-bit rows, so the Windows build
# rounds it.
if [ -n "$runner" ]; then
    expect_text err "orbelune: fixtures/deep.png: note: 16-bit samples reduced to 8 bits"
else
    expect_text err ""
fi
expect_text <(ls -A results) "$(printf '%s\n' alpha.png deep.png grey-alpha.tga grey.png odd.png \
    photo.jpg wide.bmp)"

# Side by side the same files come out, and the same lines in the same order.
cp out out-one
cp err err-one
expect_status 0 apply "${inputs[@]}" --out-dir results-jobs --settings-dir settings --jobs 3
[ "$(sed 's/results-jobs/results/' out)" = "$(cat out-one)" ] || fail "--jobs 3 lines: $(cat out)"
[ "$(cat err)" = "$(cat err-one)" ] || fail "--jobs 3 notes: $(cat err)"
for name in $(ls -A results); do
    cmp -s "results/$name" "results-jobs/$name" || fail "--jobs 3 wrote another $name"
done
expect_status 2 apply fixtures/odd.png -o bad.png --jobs 0
expect_text err "orbelune: --jobs must be a whole number from 1 to 64, not '0'
Try 'orbelune apply --help' for more information."

expect_status 1 apply fixtures/odd.png missing.png fixtures/wide.bmp --out-dir partial \
    --settings-dir settings
expect_text err "orbelune: missing.png: cannot read: no such file or folder"
expect_text <(ls -A partial) "$(printf '%s\n' odd.png wide.bmp)"

expect_status 0 apply fixtures/odd.png -o quiet.png --settings-dir settings --quiet
expect_text out ""
expect_text err ""

expect_status 0 settings --settings-dir settings radius=5 degree=300
expect_text <(od -An -tx1 settings/tuvanel.dat | tr -s ' \n' ' ') \
    " 05 00 00 00 0c 00 00 00 50 00 00 00 01 00 00 00 2c 01 00 00 "
expect_status 0 settings --settings-dir settings
grep -qx 'radius=5' out || fail "settings not shown: $(cat out)"

# Files written for other programs read back in them as orbelune reads them: grey with alpha
# becomes colour with alpha in TGA and BMP, every row where it belongs.
expect_status 0 apply fixtures/grey-alpha.tga -o peer.png --settings-dir settings --quiet
vips extract_band peer.png peer-grey.v 0
vips extract_band peer.png peer-alpha.v 1
vips bandjoin "peer-grey.v peer-grey.v peer-grey.v peer-alpha.v" peer-want.v
for format in tga bmp; do
    expect_status 0 apply fixtures/grey-alpha.tga -o "peer.$format" --settings-dir settings
    [ "$(vipsheader -f bands "peer.$format")" = 4 ] || fail "$format: not read with 4 bands"
    vips_same peer-want.v "peer.$format" || fail "$format: other programs read other pixels"
done
expect_status 0 apply fixtures/odd.png -o peer-odd.tga --settings-dir settings --tone 0
vips_same fixtures/odd.png peer-odd.tga || fail "an RGB TGA reads back otherwise elsewhere"

# Only regular files are read: a device or a FIFO without a writer is refused at once.
if [ -z "$runner" ]; then
    mkfifo fifo.png
    specials=("/dev/zero" "fifo.png")
else
    specials=("NUL")
fi
for special in "${specials[@]}"; do
    expect_status 1 apply "$special" -o special.png --settings-dir settings
    expect_text err "orbelune: $special: cannot read: not a regular file"
    [ ! -e special.png ] || fail "$special: an output was written"
done

# System errors are given in the same style as orbelune's own messages.
long_name=$(printf 'n%.0s' {1..300}).png
expect_status 1 apply "$long_name" -o long.png --settings-dir settings
grep -q "^orbelune: $long_name: cannot read: [a-z][^.]*[^.]$" err || fail "style: $(cat err)"

# Names as users give them: letters outside ASCII, a character outside the basic plane, a new
# output folder and a settings folder of such names. The settings are read by the plug-in itself
# (on Windows through the folder's short name, as its code page lacks the Japanese letters), so
# the result must equal the same values given on the command line.
folder="Café ☕ 日本"
input="$folder/été 日本 😀.png"
mkdir "$folder"
cp fixtures/odd.png "$input"
expect_status 0 settings --settings-dir "réglages 日本 😀" radius=7 degree=200
expect_status 0 apply "$input" --out-dir "résultats 日本 😀" --settings-dir "réglages 日本 😀"
grep -qx "$input -> résultats 日本 😀[/\\]été 日本 😀.png (13 x 7, RGB)" out ||
    fail "summary of a non-ASCII name: $(cat out)"
expect_status 0 apply "$input" -o "given 😀.png" --settings-dir settings --radius 7 --degree 200
cmp -s "résultats 日本 😀/été 日本 😀.png" "given 😀.png" ||
    fail "the settings folder of a non-ASCII name did not reach the plug-in"

# A path beyond the classic 260 characters, for input and output.
deep="$folder"
for letter in a b c d e; do deep="$deep/$(printf "$letter%.0s" $(seq 1 50))"; done
mkdir -p "$deep"
cp fixtures/odd.png "$deep/in 日本.png"
expect_status 0 apply "$deep/in 日本.png" -o "$deep/out 日本.png" --settings-dir settings --quiet
[ "${#deep}" -gt 260 ] || fail "the deep folder is not deep enough"
expect_status 0 apply fixtures/odd.png -o shallow.png --settings-dir settings --quiet
cmp -s "$deep/out 日本.png" shallow.png || fail "the result in a deep folder differs"
expect_text <(ls -A "$deep") "$(printf '%s\n' 'in 日本.png' 'out 日本.png')"

# Any name the file system takes works: the temporary file beside an output is named to fit.
long_output=$(printf 'o%.0s' {1..240}).png
expect_status 0 apply fixtures/odd.png -o "$long_output" --settings-dir settings --quiet
[ -f "$long_output" ] || fail "no output under a name of ${#long_output} bytes"
mkdir long-names
for name in "$(printf 'i%.0s' {1..251}).png" "$(printf '日%.0s' {1..83}).png"; do
    cp fixtures/odd.png "$name"
    expect_status 0 apply "$name" --out-dir long-names --settings-dir settings --quiet
    [ -f "long-names/$name" ] || fail "no output under a name of $(printf %s "$name" | wc -c) bytes"
done
expect_text <(ls -A long-names | wc -l) 2

# Folders, suffixes, no clobbering, one message per fault and (on Windows, where the program
# expands them itself) wildcards, as a table. Each case: the status, standard error as a list of
# lines (separators shown as "/"), the files then below the case's folder (or "-" for none), and
# the arguments. Every case runs in a fresh copy of the same tree.
mkdir -p tree/pics/sub
cp fixtures/odd.png tree/pics/a.png
cp fixtures/wide.bmp tree/pics/b.bmp
printf 'notes\n' >tree/pics/notes.txt
cp fixtures/grey.png tree/pics/sub/c.png
cp fixtures/photo.jpg tree/pics/sub/d.jpg
formats="PNG, JPEG, TIFF, WebP, BMP or TGA"
skip_note="orbelune: pics/notes.txt: note: skipped, not a $formats image"
hint="Try 'orbelune apply --help' for more information."
if [ -n "$runner" ]; then
    no_match="orbelune: pics/*.gif: no file matches"
    star_files="res/a.png"
else
    # Natively the shell expands patterns: one it hands over quoted is a name like any other.
    no_match="orbelune: pics/*.png: cannot read: no such file or folder
orbelune: pics/*.gif: cannot read: no such file or folder"
    star_files="-"
fi
case_number=0
check_case() {
    local want_status=$1 want_err=$2 folder=$3 want_files=$4
    shift 4
    case_number=$((case_number + 1))
    rm -rf "case" && cp -r tree "case"
    (cd "case" && expect_status "$want_status" "$@")
    local err_text files
    err_text=$(tr '\\' '/' <"case/err")
    [ "$err_text" = "$want_err" ] || fail "case $case_number ($*): error '$err_text', not '$want_err'"
    if [ "$want_files" = - ]; then
        [ ! -e "case/$folder" ] || fail "case $case_number ($*): $folder was made"
    else
        files=$(cd "case" && find "$folder" -type f ! -name '*.txt' ! -name '*.raw' ! -name out ! -name err | tr '\\' '/' | LC_ALL=C sort |
            tr '\n' ' ' | sed 's/ $//')
        [ "$files" = "$want_files" ] || fail "case $case_number ($*): files '$files', not '$want_files'"
    fi
}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
settings_dir=$(pwd)/settings
check_case 0 "$skip_note" res "res/a.png res/b.bmp" \
    apply pics --out-dir res --settings-dir "$settings_dir"
check_case 0 "$skip_note" res "res/a.png res/b.bmp res/sub/c.png res/sub/d.jpg" \
    apply -r pics --out-dir res --settings-dir "$settings_dir" --jobs 2
check_case 0 "$skip_note" pics "pics/a-x.png pics/a.png pics/b-x.bmp pics/b.bmp pics/sub/c-x.png pics/sub/c.png pics/sub/d-x.jpg pics/sub/d.jpg" \
    apply --recursive pics --suffix -x --settings-dir "$settings_dir"
check_case 0 "" . "./a-orbelune.png ./pics/a.png ./pics/b.bmp ./pics/sub/c.png ./pics/sub/d.jpg" \
    apply pics/a.png --out-dir . --suffix -orbelune --settings-dir "$settings_dir"
check_case 2 "orbelune: 'pics' is a folder, which needs --out-dir DIR or --suffix TEXT
$hint" res - apply pics -o res/x.png --settings-dir "$settings_dir"
check_case 2 "orbelune: 'pics' is a folder, which needs --out-dir DIR or --suffix TEXT
$hint" res - apply pics --settings-dir "$settings_dir"
check_case 2 "orbelune: give -o OUTPUT, --out-dir DIR or --suffix TEXT
$hint" res - apply pics/a.png --settings-dir "$settings_dir"
check_case 2 "orbelune: -o and --suffix cannot be used together
$hint" res - apply pics/a.png -o out.png --suffix -x --settings-dir "$settings_dir"
check_case 2 "orbelune: unrecognized option '--radus' (did you mean --radius?)
$hint" res - apply pics/a.png --out-dir res --radus 5
for form in "-o res/x.png" "--out-dir res" "--suffix -x" "--suffix -x --out-dir res"; do
    # shellcheck disable=SC2086
    check_case 1 "orbelune: pics/notes.txt: not a $formats image" res - \
        apply pics/notes.txt $form --settings-dir "$settings_dir"
done
check_case 1 "$no_match" res "$star_files" apply "pics/*.png" "pics/*.gif" --out-dir res \
    --settings-dir "$settings_dir" --quiet
if [ -n "$runner" ]; then
    check_case 0 "" res "res/a.png res/b.bmp" apply "pics/?.*" --out-dir res \
        --settings-dir "$settings_dir" --quiet
    check_case 0 "" res "res/c.png res/d.jpg" apply "pics\\sub\\*" --out-dir res \
        --settings-dir "$settings_dir" --quiet
fi
# --no-clobber leaves what is there, names it, and goes on: status 0.
rm -rf "case" && cp -r tree "case" && mkdir case/res && printf old >case/res/a.png
(cd "case" && expect_status 0 apply -n pics --out-dir res --settings-dir "$settings_dir")
expect_text case/res/a.png old
[ -f case/res/b.bmp ] || fail "--no-clobber left out a new output"
grep -q "^orbelune: res[/\\]a.png: note: exists, left as it is (--no-clobber)$" case/err ||
    fail "--no-clobber named nothing: $(cat case/err)"

if [ -z "$runner" ] && [ "$(id -u)" != 0 ]; then
    # Permissions mean nothing to root, so these run only for other users.
    cp fixtures/odd.png locked.png
    chmod 000 locked.png
    expect_status 1 apply locked.png -o unlocked.png --settings-dir settings
    expect_text err "orbelune: locked.png: cannot read: permission denied"
    mkdir read-only
    chmod 555 read-only
    expect_status 1 apply fixtures/odd.png -o read-only/x.png --settings-dir settings
    expect_text err "orbelune: read-only/x.png: cannot write: permission denied"
    expect_text <(ls -A read-only) ""
    chmod 755 read-only
fi

if [ -z "$runner" ]; then
    # An empty TMPDIR does not keep a run with a setting override from its private folder.
    TMPDIR= run "$program" apply fixtures/odd.png -o tmpdir.png --settings-dir settings \
        --radius 3 >/dev/null 2>err || fail "an empty TMPDIR failed the run: $(cat err)"
    [ -s tmpdir.png ] || fail "an empty TMPDIR left no result"
    # On a terminal the bar is drawn and erased; the summary line follows on its own.
    script -qec "'$program' apply fixtures/wide.bmp -o tty.bmp --settings-dir settings" \
        /dev/null >tty.txt </dev/null || fail "apply on a terminal failed"
    grep -q 'fixtures/wide.bmp \[#*\] 100% 21/21 rows' tty.txt || fail "no progress bar"
    grep -q 'fixtures/wide.bmp -> tty.bmp (33 x 21, RGB)' tty.txt || fail "no summary"
fi
echo "command-line tests passed"
