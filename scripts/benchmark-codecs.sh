#!/usr/bin/env bash
# orbelune apply (native-release) beside `vips copy` of the same file, whole processes timed in
# turn in one run: a 12-megapixel photograph PNG to PNG, JPEG to JPEG (quality 90) and TIFF to
# TIFF (deflate, which orbelune writes by default and vips is asked for), their peak memory and
# output sizes. Prints medians and the ratios to vips, then each peak beside its target; the
# performance page's tables come from here (scripts/benchmark-jobs.sh times batches).
#   scripts/benchmark-codecs.sh [ROUNDS]      (default 5)
# Timing needs a quiet machine; the tests never time anything.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
rounds=${1:-5}

scripts/install-dependencies.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j6 >/dev/null
orbelune=$root/build/native-release/bin/orbelune

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-codecs.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir settings

# A 4000 x 2667 photograph: the sample enlarged, with the fine grain a camera's sensor gives
# (without it an enlarged picture compresses far better than a real photograph does).
vips resize "$root/samples/coffee.png" enlarged.v 6.6667 --kernel lanczos3
vips gaussnoise grain.v 4000 2667 --mean 0 --sigma 3 --seed 7
vips bandjoin "grain.v grain.v grain.v" grain3.v
vips add enlarged.v grain3.v sum.v
vips cast sum.v photo.png uchar
vips copy photo.png "photo.jpg[Q=90]"
vips copy photo.png "photo.tif[compression=deflate]"
rm -f ./*.v

# One whole-process run: prints "SECONDS KILOBYTES".
measure() {
    /usr/bin/time -f "%e %M" -o measured "$@" >/dev/null 2>&1
    cat measured
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# CASE INPUT OUTPUT: both tools in turn, `rounds` times; medians of time and peak memory.
compare() {
    local name=$1 input=$2 output=$3 extension=${2##*.}
    local vips_output="vips.$extension"
    [ "$extension" = jpg ] && vips_output="vips.jpg[Q=90]"
    [ "$extension" = tif ] && vips_output="vips.tif[compression=deflate]"
    : >orbelune.times
    : >vips.times
    for _ in $(seq "$rounds"); do
        measure "$orbelune" apply "$input" -o "$output" --settings-dir settings --quiet \
            --jobs 1 >>orbelune.times
        measure vips copy "$input" "$vips_output" >>vips.times
    done
    local ours theirs ours_memory theirs_memory
    ours=$(cut -d' ' -f1 orbelune.times | median)
    theirs=$(cut -d' ' -f1 vips.times | median)
    ours_memory=$(cut -d' ' -f2 orbelune.times | median)
    theirs_memory=$(cut -d' ' -f2 vips.times | median)
    peaks+=("$name|$(stat -c %s "$input")|$ours_memory|$theirs_memory")
    printf '| %s | %.2f s | %.2f s | %.2fx | %d MB | %d MB | %.1f MB | %.1f MB |\n' "$name" \
        "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)" $((ours_memory / 1024)) \
        $((theirs_memory / 1024)) "$(echo "$(stat -c %s "$output") / 1000000" | bc -l)" \
        "$(echo "$(stat -c %s "vips.$extension") / 1000000" | bc -l)"
}

peaks=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; medians of $rounds"
echo
echo "| case | orbelune | vips copy | ratio | orbelune peak | vips peak | orbelune file | vips file |"
echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
compare "12 MP PNG -> PNG (default compression)" photo.png out.png
compare "12 MP JPEG -> JPEG (quality 90)" photo.jpg out.jpg
compare "12 MP TIFF -> TIFF (deflate)" photo.tif out.tif

# Peak memory (maximum resident set, /usr/bin/time) beside its target; a case without one is
# shown for comparison.
target_of() {
    case $1 in
    "12 MP PNG -> PNG"*) echo 12 ;;
    "12 MP TIFF -> TIFF"*) echo 16 ;;
    *) echo "" ;;
    esac
}
echo
echo "load average before the rounds: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| case | input file | orbelune peak | vips copy peak | target | met |"
echo "| --- | ---: | ---: | ---: | ---: | --- |"
for row in "${peaks[@]}"; do
    IFS='|' read -r name size ours theirs <<<"$row"
    target=$(target_of "$name")
    met="-"
    [ -n "$target" ] && met=$([ $((ours / 1024)) -le "$target" ] && echo yes || echo no)
    printf '| %s | %.1f MB | %.1f MB | %.1f MB | %s | %s |\n' "$name" \
        "$(echo "$size / 1000000" | bc -l)" "$(echo "$ours / 1024" | bc -l)" \
        "$(echo "$theirs / 1024" | bc -l)" "${target:+≤ $target MB}" "$met"
done
