#!/usr/bin/env bash
# A batch of 16 JPEG photographs of 12 MP (4000 x 3000), filtered by the optimised native build
# with the default --jobs (one per processor) and with --jobs 1, taken in turn, seven runs each
# (the machine may be shared: the runs of both are interleaved); prints the medians, the
# spread, and the ratio of the medians. Whole processes, wall-clock time.
#   scripts/benchmark-jobs.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}

scripts/install-dependencies.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$(nproc)" --target orbelune >/dev/null
program=$PWD/build/native-release/bin/orbelune

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The sample photograph enlarged to 12 MP, as 16 separate files.
vips resize samples/coffee.png "$work/photo.jpg[Q=90]" 6.6667 --vscale 7.5
inputs=()
for index in $(seq 1 16); do
    cp "$work/photo.jpg" "$work/photo-$index.jpg"
    inputs+=("$work/photo-$index.jpg")
done

# Seconds taken by one batch: JOBS...
time_batch() {
    local start end
    rm -rf "$work/out"
    start=$(date +%s.%N)
    "$program" apply "${inputs[@]}" --out-dir "$work/out" --settings-dir "$work" --quiet "$@"
    end=$(date +%s.%N)
    awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f\n", end - start }'
}
median() {
    sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

default_times=()
one_times=()
for run in $(seq 1 "$runs"); do
    default_times+=("$(time_batch)")
    one_times+=("$(time_batch --jobs 1)")
done
default_median=$(printf '%s\n' "${default_times[@]}" | median)
one_median=$(printf '%s\n' "${one_times[@]}" | median)
echo "16 JPEGs of 12 MP on $(nproc) processors, medians of $runs runs taken in turn:"
spread() {
    sort -g | awk '{ a[NR] = $1 } END { printf "%s ... %s", a[1], a[NR] }'
}
echo "  default --jobs ($(nproc)): ${default_median} s   (spread $(printf '%s\n' "${default_times[@]}" | spread); runs: ${default_times[*]})"
echo "  --jobs 1:          ${one_median} s   (spread $(printf '%s\n' "${one_times[@]}" | spread); runs: ${one_times[*]})"
awk -v a="$default_median" -v b="$one_median" 'BEGIN { printf "  ratio: %.3f\n", a / b }'
