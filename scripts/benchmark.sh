#!/usr/bin/env bash
# Builds the optimised native benchmark and the Windows build, then runs both: Google Benchmark
# natively, the self-timed benchmark under Wine against the real TUVANEL.dll. Every figure is a
# ratio to the host's pass-through, timed beside it in the same process.
#   scripts/benchmark.sh [native|windows]    (both when no argument is given)
# Timing needs a quiet machine; the tests (scripts/test-all.sh) never time anything.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-both}
jobs=$(nproc)
scripts/install-dependencies.sh

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"

if [ "$which" = native ] || [ "$which" = both ]; then
    cmake --preset native-release >/dev/null
    cmake --build --preset native-release -j "$jobs" >/dev/null
    build/native-release/bin/orbelune_benchmark \
        --benchmark_counters_tabular=true --benchmark_repetitions=1
    build/native-release/bin/orbelune_output_names_benchmark
fi

if [ "$which" = windows ] || [ "$which" = both ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$jobs" >/dev/null
    # The benchmark finds TUVANEL.dll beside itself.
    scripts/with-wine.sh /usr/lib/wine/wine64 build/windows/bin/orbelune_benchmark_plain.exe
fi
