#!/usr/bin/env bash
# The native orbelune and orbelune.exe with the real TUVANEL.dll under Wine, on the same inputs
# and settings, must write byte-identical files, and so must the optimised native build: every
# build codes PNG, JPEG, TIFF and WebP with the same libraries (Debian's packages natively, their
# source packages built for MinGW-w64 in the Windows build) and BMP and TGA with the same stb
# code, with the same settings. So every file is compared byte for byte, whatever its format,
# JPEG quality and PNG and TIFF deflate levels included; inputs of every format (WebP, a 4:2:0
# JPEG and a deflated TIFF written by vips among them) are decoded alike; only the result of a
# 16-bit input, kept at 16 bits natively and rounded by the Windows build, is compared within a
# tolerance. The metadata each build carries is compared too, as the native build reads it.
#   compare-builds.sh NATIVE_BIN_DIR WINDOWS_BIN_DIR SAMPLES_DIR WINE [RELEASE_BIN_DIR]
set -euo pipefail
native_bin=$1
windows_bin=$2
samples=$3
wine=$4
release_bin=${5:-}

for file in "$native_bin/orbelune" "$native_bin/orbelune_write_fixtures"; do
    [ -x "$file" ] || { echo "missing $file: build the native preset first"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir fixtures settings
"$native_bin/orbelune_write_fixtures" fixtures
cp "$samples"/*.png fixtures/
for sample in "$samples"/*.png; do
    name=$(basename "$sample" .png)
    vips copy "$sample" "fixtures/$name-lossy.webp[Q=80]"
    vips copy "$sample" "fixtures/$name-lossless.webp[lossless]"
    # A 4:2:0 JPEG and a deflated TIFF from another program's writers.
    vips copy "$sample" "fixtures/$name-vips.jpg[Q=85]"
    vips copy "$sample" "fixtures/$name-vips.tif[compression=deflate,predictor=horizontal]"
done
inputs=(fixtures/*)

# Light from many directions with raw (unsmoothed) rims, where the shading is most sensitive.
variants=(
    ""
    "--radius 100 --tone 100 --blur 10 --degree 0"
    "--radius 1 --tone 1 --blur 0 --degree 359"
)
for degree in 15 90 137 180 226 270 301; do
    variants+=("--radius 60 --tone 100 --blur 0 --degree $degree")
done

builds=(native windows)
if [ -n "$release_bin" ] && [ -x "$release_bin/orbelune" ]; then
    builds+=(release)
else
    echo "no optimised native build found; comparing the two others"
fi

# orbelune of one build: BUILD ARGUMENT...
orbelune() {
    local build=$1
    shift
    case $build in
        native) "$native_bin/orbelune" "$@" ;;
        release) "$release_bin/orbelune" "$@" ;;
        windows) "$wine" "$windows_bin/orbelune.exe" "$@" </dev/null ;;
    esac
}

apply_all() {
    local name=$1
    shift
    for build in "${builds[@]}"; do
        orbelune "$build" apply "$@" --settings-dir settings --quiet --out-dir "$build/$name"
    done
}

index=0
for variant in "${variants[@]}"; do
    # shellcheck disable=SC2086
    apply_all "variant-$index" "${inputs[@]}" $variant
    index=$((index + 1))
done
# Each format with settings of its own: OUTPUT-SUFFIX OPTION...
formats=(
    "jpg --quality 75"
    "q30.jpg --quality 30"
    "png --compression 9"
    "fast.png --compression 1"
    "tif --compression 6"
    "fast.tif --compression 1"
    "bmp"
    "tga"
    "webp --quality 75"
    "lossless.webp --lossless"
)
for format in "${formats[@]}"; do
    read -r extension options <<<"$format"
    for sample in "$samples"/*.png; do
        name=$(basename "$sample" .png)
        for build in "${builds[@]}"; do
            mkdir -p "$build/formats"
            # shellcheck disable=SC2086 # one word per option
            orbelune "$build" apply "$sample" -o "$build/formats/$name.$extension" \
                --settings-dir settings --quiet $options
        done
    done
done

# The camera fixtures' profile, EXIF and XMP carried into PNG, JPEG, TIFF and WebP by each build
# (TIFF holds EXIF entry for entry, in the block's byte order), the picture turned upright and
# the orientation reset. The native build's decoders read every build's files, so the same
# metadata bytes must come out of each.
for build in "${builds[@]}"; do
    mkdir "metadata-$build"
    for input in camera.png camera.jpg camera.tif; do
        for extension in png jpg tif webp; do
            orbelune "$build" apply "fixtures/$input" -o "metadata-$build/${input/./-}.$extension" \
                --settings-dir settings --quiet
        done
    done
    (cd "metadata-$build" && "$native_bin/orbelune_write_fixtures" --metadata ./*) \
        >"metadata-$build.txt"
done
[ "$(grep -c -x 'ICC profile: 3000 bytes' metadata-native.txt)" = 12 ] &&
    [ "$(grep -c -x 'orientation 1' <(sed 's/^.*: //' metadata-native.txt))" = 12 ] ||
    { echo "the native build did not carry the camera fixtures' metadata"; exit 1; }
for build in "${builds[@]}"; do
    cmp -s metadata-native.txt "metadata-$build.txt" ||
        { echo "the $build build carried other metadata:"; diff metadata-native.txt \
            "metadata-$build.txt" | head -20; exit 1; }
done

# The samples' format of a decoded file: uchar, ushort, ...
sample_format() {
    vipsheader "$1" | sed -n 's/^.*: [0-9]*x[0-9]* \([a-z]*\),.*/\1/p'
}

# A 16-bit PNG or TIFF stays 16-bit natively, filtered at 16 bits, while the Windows build rounds
# it to 8 bits first (the DLL takes 8-bit rows): the same size and bands, and the native samples
# / 257 within 2 steps of 255 of the Windows ones (half a step from the rounding, carried through
# the blend, and each side's truncation).
readonly deep_steps=2
same_deep_result() {
    local deep=$1 rounded=$2
    [ "$(sample_format "$deep")" = ushort ] && [ "$(sample_format "$rounded")" = uchar ] ||
        return 1
    [ "$(vipsheader -f width "$deep") $(vipsheader -f height "$deep") $(vipsheader -f bands "$deep")" = \
        "$(vipsheader -f width "$rounded") $(vipsheader -f height "$rounded") $(vipsheader -f bands "$rounded")" ] ||
        return 1
    vips linear "$deep" "$work/scaled.v" 0.00389105 0
    vips subtract "$work/scaled.v" "$rounded" "$work/difference.v"
    vips abs "$work/difference.v" "$work/distance.v"
    awk -v most="$(vips max "$work/distance.v")" -v limit="$deep_steps" \
        'BEGIN { exit !(most <= limit) }'
}

compared=0
differing=()
while IFS= read -r file; do
    compared=$((compared + 1))
    for build in "${builds[@]}"; do
        cmp -s "native/$file" "$build/$file" && continue
        [ "$build" = windows ] && same_deep_result "native/$file" "$build/$file" && continue
        differing+=("$build/$file")
    done
done < <(cd native && find . -type f | sort)
for build in "${builds[@]}"; do
    [ "$(cd "$build" && find . -type f | wc -l)" = "$compared" ] ||
        { echo "the $build build wrote other files"; exit 1; }
done
if [ ${#differing[@]} -gt 0 ]; then
    echo "differing from the native build: ${differing[*]}"
    exit 1
fi
echo "$compared files the same in the builds, and the metadata of 12: ${builds[*]}"
