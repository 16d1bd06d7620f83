#!/usr/bin/env bash
# Builds the optimised native benchmark and the Windows build, then runs both: Google Benchmark
# natively, the self-timed benchmark under Wine against the real TUVANEL.dll (the threads of a
# run counted through the test-only TUVANEL_hooked.dll), each case beside its target, then where
# a run's time goes at the default sizes. Every time is a ratio to the host's pass-through, timed
# beside it in the same process; the peak resident memory one run adds is measured once per
# case, each in a fresh process. The machine's load is printed before and after each part.
#   scripts/benchmark.sh [native|windows]    (both when no argument is given)
#   ORBELUNE_AGAINST=OTHER.dll scripts/benchmark.sh windows
#                                            also times OTHER.dll (say the TUVANEL.dll of an
#                                            earlier commit) in turn with this build, case by case
# Timing needs a quiet machine; the tests (scripts/test-all.sh) never time anything.
set -euo pipefail
against=${ORBELUNE_AGAINST:+$(realpath "$ORBELUNE_AGAINST")}
cd "$(dirname "$0")/.."

which=${1:-both}
jobs=$(nproc)
scripts/install-dependencies.sh

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) processors"
load() { echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"; }
cases=("640 x 480 defaults" "1 MP defaults" "3 MP defaults" "12 MP defaults"
    "12 MP blur 10 radius 100" "12 MP tone 0")

if [ "$which" = native ] || [ "$which" = both ]; then
    cmake --preset native-release >/dev/null
    cmake --build --preset native-release -j "$jobs" >/dev/null
    load
    build/native-release/bin/orbelune_benchmark \
        --benchmark_counters_tabular=true --benchmark_repetitions=1
    for name in "${cases[@]}"; do
        build/native-release/bin/orbelune_benchmark_plain --memory "$name"
    done
    load
fi

if [ "$which" = windows ] || [ "$which" = both ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$jobs" >/dev/null
    # The benchmark finds TUVANEL.dll and TUVANEL_hooked.dll beside itself.
    script=$(mktemp)
    trap 'rm -f "$script" build/windows/bin/TUVANEL_against.dll' EXIT
    if [ -n "$against" ]; then
        cp "$against" build/windows/bin/TUVANEL_against.dll
    fi
    {
        declare -f load
        echo 'cd build/windows/bin'
        echo 'load'
        echo '/usr/lib/wine/wine64 orbelune_benchmark_plain.exe'
        echo 'load'
        if [ -n "$against" ]; then
            echo '/usr/lib/wine/wine64 orbelune_benchmark_plain.exe --against TUVANEL_against.dll'
            echo 'load'
        fi
        for name in "${cases[@]}"; do
            echo "/usr/lib/wine/wine64 orbelune_benchmark_plain.exe --memory '$name'"
        done
        echo 'load'
        echo '/usr/lib/wine/wine64 orbelune_filter_breakdown.exe defaults'
        echo 'load'
    } >"$script"
    scripts/with-wine.sh bash "$script"
fi
