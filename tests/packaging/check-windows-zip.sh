#!/usr/bin/env bash
# The Windows zip as a user meets it, under Wine: unpacked into a folder whose path holds spaces,
# letters outside ASCII and an emoji, its orbelune.exe finds the DLL beside it, works on names of
# every kind and on paths beyond 260 characters, reads and writes WebP, and both files carry the
# project's version.
# Run inside scripts/with-wine.sh.
#   check-windows-zip.sh ZIP VERSION SAMPLE_IMAGE
set -euo pipefail
# The names below are UTF-8; Wine reads the command line in the locale's character set.
export LC_ALL=C.UTF-8
zip=$(realpath "$1")
version=$2
sample=$(realpath "$3")
wine=/usr/lib/wine/wine64

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
# Runs orbelune.exe; leaves its output in $work/out and $work/err (without Windows line ends).
run() {
    local status=0
    "$wine" "$program" "$@" </dev/null >"$work/out.raw" 2>"$work/err.raw" || status=$?
    tr -d '\r' <"$work/out.raw" >"$work/out"
    tr -d '\r' <"$work/err.raw" >"$work/err"
    [ "$status" = 0 ] || fail "orbelune.exe $* exited with $status: $(cat "$work/err")"
}

name="orbelune-$version-windows-x64"
[ "$(basename "$zip")" = "$name.zip" ] || fail "package name $(basename "$zip")"
place="$work/Program Files é 日本 ☕"
mkdir -p "$place"
(cd "$place" && cmake -E tar xf "$zip")
folder="$place/$name"
expect=$(printf '%s\n' LICENSE.txt NOTICE.txt README.txt TUVANEL.dll orbelune.exe)
[ "$(ls "$folder")" = "$expect" ] || fail "the zip holds: $(ls "$folder")"
program="$folder/orbelune.exe"

# The version: the program's own, and the version blocks of both files.
run --version
grep -q "^orbelune $version (Windows build" "$work/out" || fail "--version: $(cat "$work/out")"
IFS=. read -r major minor patch <<<"$version"
for file in TUVANEL.dll orbelune.exe; do
    block=$(x86_64-w64-mingw32-windres -i "$folder/$file" -O rc)
    for line in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
        "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
        "VALUE \"ProductName\", \"Orbelune\"" "VALUE \"OriginalFilename\", \"$file\""; do
        grep -qF "$line" <<<"$block" || fail "$file: no $line"
    done
done

# The DLL beside the program, found through the program's own folder name.
settings="$work/réglages 日本 😀"
run info --settings-dir "$settings"
grep -qx "title: Orbelune" "$work/out" || fail "info: $(cat "$work/out")"
grep -q "^plug-in: .*Program Files é 日本 ☕.*TUVANEL.dll$" "$work/out" ||
    fail "info: $(cat "$work/out")"

# Inputs, a new output folder and a settings folder, all with such names.
pictures="$work/images é 日本 😀"
mkdir "$pictures"
for input in "café.png" "日本.png" "😀 smile.png"; do cp "$sample" "$pictures/$input"; done
run settings --settings-dir "$settings" radius=20 degree=300
run apply "$pictures/café.png" "$pictures/日本.png" "$pictures/😀 smile.png" \
    --out-dir "$work/résultats 日本 😀" --settings-dir "$settings"
[ "$(wc -l <"$work/out")" = 3 ] || fail "summary lines: $(cat "$work/out")"
grep -q "日本.png -> .*résultats 日本 😀.日本.png (" "$work/out" || fail "summary: $(cat "$work/out")"
expect=$(printf '%s\n' "café.png" "日本.png" "😀 smile.png" | sort)
[ "$(ls "$work/résultats 日本 😀" | sort)" = "$expect" ] || fail "results: $(ls "$work/résultats 日本 😀")"
# The plug-in read the settings from that folder itself: the same as the values given here.
run apply "$sample" -o "$work/given.png" --radius 20 --degree 300 --settings-dir "$work"
cmp -s "$work/résultats 日本 😀/café.png" "$work/given.png" ||
    fail "the settings folder did not reach the plug-in"

# A path beyond 260 characters, for input and output.
deep="$work/deep é"
for letter in a b c d e; do deep="$deep/$(printf "$letter%.0s" $(seq 1 50))"; done
mkdir -p "$deep"
cp "$sample" "$deep/in 日本.png"
[ "${#deep}" -gt 260 ] || fail "the deep folder is not deep enough"
run apply "$deep/in 日本.png" -o "$deep/out 日本.png" --settings-dir "$settings" --quiet
cmp -s "$deep/out 日本.png" "$work/résultats 日本 😀/日本.png" || fail "the deep result differs"

# WebP through the libwebp built into orbelune.exe: written lossy and without loss, read back,
# the lossless file holding the same pixels as the PNG result.
run apply "$sample" -o "$work/boss.webp" --settings-dir "$settings" --quiet --quality 60
run apply "$sample" -o "$work/exact.webp" --settings-dir "$settings" --quiet --lossless
for file in boss.webp exact.webp; do
    [ "$(head -c 4 "$work/$file")$(tail -c +9 "$work/$file" | head -c 4)" = RIFFWEBP ] ||
        fail "$file is no WebP file"
done
run apply "$work/boss.webp" -o "$work/again.png" --settings-dir "$settings" --quiet
vips rawsave "$work/exact.webp" "$work/exact.raw"
vips rawsave "$work/résultats 日本 😀/café.png" "$work/café.raw"
cmp -s "$work/exact.raw" "$work/café.raw" || fail "the lossless WebP holds other pixels"
# Every codec library linked into orbelune.exe has its licence in the notices.
for library in "libwebp 1.2.4" "libjpeg-turbo 2.1.5" "libspng 0.7.3" "libtiff 4.5.0" \
    "libdeflate 1.14" "liblzma 5.4.1" "libzstd 1.5.4" "LERC 4.0.0" "zlib 1.2.13"; do
    grep -q "^$library " "$folder/NOTICE.txt" || fail "NOTICE.txt does not name $library"
done
echo "Windows zip tests passed"
