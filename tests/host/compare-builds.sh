#!/usr/bin/env bash
# The native orbelune and orbelune.exe with the real TUVANEL.dll under Wine, on the same inputs
# and settings, must write the same pictures; the optimised native build, with the same codecs,
# byte-identical files. The Windows build has codecs of its own, so where its files differ in
# bytes their decoded pixels are compared: exactly for the lossless formats; for JPEG within a
# small mean difference, since two JPEG encoders (and, for the JPEG input, two decoders) may
# round differently. The lossless inputs thus check the filter exactly in every build.
#   compare-builds.sh NATIVE_BIN_DIR WINDOWS_BIN_DIR SAMPLES_DIR WINE [RELEASE_BIN_DIR]
set -euo pipefail
native_bin=$1
windows_bin=$2
samples=$3
wine=$4
release_bin=${5:-}

for file in "$native_bin/orbelune" "$native_bin/orbelune_write_fixtures" \
    "$native_bin/orbelune_compare_pixels"; do
    [ -x "$file" ] || { echo "missing $file: build the native preset first"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir fixtures settings
"$native_bin/orbelune_write_fixtures" fixtures
cp "$samples"/*.png fixtures/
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
for extension in jpg bmp tga; do
    for sample in "$samples"/*.png; do
        name=$(basename "$sample" .png)
        for build in "${builds[@]}"; do
            mkdir -p "$build/formats"
            orbelune "$build" apply "$sample" -o "$build/formats/$name.$extension" \
                --settings-dir settings --quiet --quality 75
        done
    done
done

# 1 when the Windows build's file shows the same picture as the native build's.
same_picture() {
    local file=$1
    case $file in
        *.jpg | *.jpeg) "$native_bin/orbelune_compare_pixels" "native/$file" "windows/$file" 3 ;;
        *) "$native_bin/orbelune_compare_pixels" "native/$file" "windows/$file" ;;
    esac
}

compared=0
differing=()
while IFS= read -r file; do
    compared=$((compared + 1))
    for build in "${builds[@]}"; do
        cmp -s "native/$file" "$build/$file" && continue
        if [ "$build" = windows ] && same_picture "$file"; then
            continue
        fi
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
echo "$compared files the same in the builds: ${builds[*]}"
