#!/usr/bin/env bash
# Builds the libFuzzer targets natively with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each, side by side, for a bounded time, starting from the committed seed corpus.
# Any finding fails the run; the input that caused it is kept under build/fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]      seconds per target, default 60
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in
    '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]"; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

bin=build/fuzz/fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
session=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-fuzz.XXXXXX")
trap 'rm -rf "$session"' EXIT

# target, seed corpus, longest input
targets=(
    "fuzz_settings_run settings-run 67"
    "fuzz_row_access row-access 210"
    "fuzz_radius_text radius-text 40"
    "fuzz_image_read image-read 4096"
    "fuzz_metadata metadata 4096"
    "fuzz_format_bytes format-bytes 4096"
)

pids=()
names=()
for entry in "${targets[@]}"; do
    read -r name corpus longest <<<"$entry"
    if [ ! -x "$bin/$name" ]; then
        echo "$name: not built"
        exit 1
    fi
    mkdir -p "$session/$name/corpus" "$session/$name/tmp"
    # New inputs go to the session's folder; the committed corpus is only read (and replayed
    # in full before any mutation, which is what turns past findings into regression inputs).
    TMPDIR="$session/$name/tmp" "$bin/$name" \
        -max_total_time="$seconds" -max_len="$longest" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$name-" \
        "$session/$name/corpus" "fuzz/corpus/$corpus" >"$session/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
    name=${names[$i]}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$session/$name.log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$session/$name.log")
        added=$(sed -n 's/^stat::new_units_added: *//p' "$session/$name.log")
        echo "$name: ${runs:-?} inputs in ${seconds} s (${rate:-?}/s), ${added:-?} new, no finding"
    else
        failed=1
        echo "$name: FINDING"
        tail -n 60 "$session/$name.log"
        echo "the input is under $findings/; once fixed, commit it as fuzz/corpus/<target>/regression-<what>"
    fi
done
exit $failed
