#!/usr/bin/env bash
# The native orbelune and orbelune.exe with the real TUVANEL.dll under Wine, on the same inputs
# and settings, must write byte-identical files.
#   compare-builds.sh NATIVE_BIN_DIR WINDOWS_BIN_DIR SAMPLES_DIR WINE
set -euo pipefail
native_bin=$1
windows_bin=$2
samples=$3
wine=$4

for file in "$native_bin/orbelune" "$native_bin/orbelune_write_fixtures"; do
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

apply_both() {
    local name=$1
    shift
    "$native_bin/orbelune" apply "$@" --settings-dir settings --quiet --out-dir "native/$name"
    "$wine" "$windows_bin/orbelune.exe" apply "$@" --settings-dir settings --quiet \
        --out-dir "windows/$name" </dev/null
}

index=0
for variant in "${variants[@]}"; do
    # shellcheck disable=SC2086
    apply_both "variant-$index" "${inputs[@]}" $variant
    index=$((index + 1))
done
for extension in jpg bmp tga; do
    for build in native windows; do
        mkdir -p "$build/formats"
    done
    for sample in "$samples"/*.png; do
        name=$(basename "$sample" .png)
        "$native_bin/orbelune" apply "$sample" -o "native/formats/$name.$extension" \
            --settings-dir settings --quiet --quality 75
        "$wine" "$windows_bin/orbelune.exe" apply "$sample" -o "windows/formats/$name.$extension" \
            --settings-dir settings --quiet --quality 75 </dev/null
    done
done

compared=0
differing=()
while IFS= read -r file; do
    compared=$((compared + 1))
    cmp -s "native/$file" "windows/$file" || differing+=("$file")
done < <(cd native && find . -type f | sort)
[ "$(cd windows && find . -type f | wc -l)" = "$compared" ] || { echo "different file sets"; exit 1; }
if [ ${#differing[@]} -gt 0 ]; then
    echo "the builds differ in: ${differing[*]}"
    exit 1
fi
echo "$compared files identical between the native and the Windows build"
