#!/usr/bin/env bash
# The GIMP plug-in in the real GIMP 2.10, headless: the procedure's parameters, 8-bit RGB, RGBA,
# grey and grey with alpha against orbelune apply (exact), a rectangular and a feathered
# selection, the other precisions against the 8-bit result, a 16-bit file against orbelune,
# last values, every out-of-range parameter, and no GEGL buffer leaked.
#   plugin-test.sh PLUGIN ORBELUNE
set -euo pipefail
plugin=$(realpath "$1")
orbelune=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/gimp-profile.sh"
compare=("python3" "$here/compare-png.py")

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-gimp.XXXXXX")
[ -n "${ORBELUNE_KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
    echo "FAIL: $*"
    exit 1
}

# Fixtures: odd sizes, noise over the whole range, alpha never 0 (GIMP writes the colour of a
# fully transparent pixel as it likes).
noise() { # NAME WIDTH HEIGHT BANDS FORMAT
    local bands=() i
    for ((i = 0; i < $4; i++)); do
        vips gaussnoise "n$i.v" "$2" "$3" --mean 128 --sigma 90
        bands+=("n$i.v")
    done
    vips bandjoin "${bands[*]}" joined.v
    vips cast joined.v "$1" "$5"
}
noise rgb.png 301 203 3 uchar
noise grey.png 211 157 1 uchar
noise colour.v 253 171 3 uchar
vips gaussnoise a.v 253 171 --mean 160 --sigma 60
vips abs a.v a1.v
vips remainder_const a1.v a2.v 254
vips linear a2.v a3.v 1 1
vips cast a3.v alpha.v uchar
vips bandjoin "colour.v alpha.v" rgba.png
vips extract_band rgba.png g.v 0
vips bandjoin "g.v alpha.v" grey-alpha.png
noise deep16.v 187 131 3 float
vips linear deep16.v deep-wide.v 257 0
vips cast deep-wide.v deep-samples.v ushort
vips copy deep-samples.v deep.png --interpretation rgb16

gimp_profile "$work/gimp" "$plugin"
printf '(define work "%s")\n(load "%s")\n' "$work" "$here/plugin-cases.scm" >run.scm
gimp_batch "$work/run.scm" >gimp.out 2>gimp.err || fail "GIMP failed: $(cat gimp.err)"
grep -q '^"done" 1$' facts.txt || fail "the cases did not finish: $(cat gimp.err)"
! grep -i 'leaked' gimp.err || fail "GIMP reports leaked buffers"

# The procedure: run-mode, image, drawable, then the four settings, all INT32 (type 0).
expect_fact() {
    grep -qxF "$1" facts.txt || fail "no fact '$1' in: $(cat facts.txt)"
}
expect_fact '"arguments" 7'
for argument in '(0 "run-mode")' '(13 "image")' '(16 "drawable")' '(0 "radius")' '(0 "blur")' \
    '(0 "tone")' '(0 "degree")'; do
    expect_fact "\"argument\" $argument"
done
[ "$(grep -c '^"argument"' facts.txt)" = 7 ] || fail "not seven arguments"
[ "$(sed -n '/^"argument"/=' facts.txt | head -1)" -lt "$(grep -n '"radius"' facts.txt | cut -d: -f1)" ]

apply() { # INPUT OUTPUT RADIUS BLUR TONE DEGREE
    "$orbelune" apply "$1" -o "$2" --radius "$3" --blur "$4" --tone "$5" --degree "$6" --quiet \
        --settings-dir "$work"
}
same() {
    "${compare[@]}" same "$1" "$2" || fail "$1 and $2 differ"
}
near() {
    "${compare[@]}" near "$1" "$2" "$3" || fail "$1 and $2 differ by more than $3 levels"
}

# 8-bit layouts: exactly orbelune's result.
for name in rgb rgba grey grey-alpha; do
    apply "$name.png" "$name-expected.png" 20 2 70 200
    same "$name-result.png" "$name-expected.png"
done

# Last values: the defaults before any run, then the last run's values.
apply rgb.png defaults-expected.png 36 1 80 60
same repeat-first.png defaults-expected.png
apply rgb.png last-expected.png 10 3 50 300
same last-set.png last-expected.png
same repeat-last.png last-expected.png

# The rectangle is the image the filter sees; outside it nothing changes.
vips crop rgb.png part.png 40 30 150 100
apply part.png part-filtered.png 20 2 70 200
vips insert rgb.png part-filtered.png rectangle-expected.png 40 30
same rectangle-result.png rectangle-expected.png

# The feathered selection: its bounding box is filtered, and the mask fades the result in; it is
# whole from a little more than the feather radius inside the rectangle.
read -r x1 y1 x2 y2 < <(sed -n 's/^"feathered-bounds" (\(.*\))$/\1/p' facts.txt)
vips crop rgb.png bounds.png "$x1" "$y1" $((x2 - x1)) $((y2 - y1))
apply bounds.png bounds-filtered.png 20 2 70 200
vips insert rgb.png bounds-filtered.png feathered-full.png "$x1" "$y1"
"${compare[@]}" faded rgb.png feathered-full.png feathered-result.png "$x1" "$y1" \
    $((x2 - x1)) $((y2 - y1)) 92 82 106 56 || fail "the feathered selection"

# Every other precision through the same core function, within two 8-bit levels.
for name in u16 float float-linear half u32-linear double; do
    near "$name-result.png" rgb-expected.png 2
done

# A 16-bit file: the plug-in and orbelune give the same 16-bit samples (one core function).
apply deep.png deep-expected.png 20 2 70 200
same deep-result.png deep-expected.png

# Out-of-range values are refused, the image unchanged.
[ "$(grep -c '^"out-of-range" (.* "refused")$' facts.txt)" = 8 ] ||
    fail "not every out-of-range call was refused: $(grep out-of-range facts.txt)"
same refused-result.png rgb.png
echo "all GIMP cases pass"
