#!/usr/bin/env bash
# The browser page's speed at 1, 3 and 12 MP, in one run: the time from a slider change until the
# new frame is on screen, beside its target, and the filter run alone in WebAssembly as a ratio
# to the native build's filter run on the same size, measured by the native benchmark just
# before, with its workers and on one thread; the page served cross-origin isolated (on threads)
# and not (on one thread), and its opening either way. Needs a quiet machine; nothing here is a
# test. ORBELUNE_SITE names another built site to time (an earlier build, for a comparison).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
export NODE_PATH=/usr/share/nodejs
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs" >/dev/null
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$jobs" --target orbelune_benchmark >/dev/null
# The same benchmark over a core that runs on the calling thread only, as the page's module does.
cmake -S . -B build/native-one-thread -DCMAKE_BUILD_TYPE=Release -DORBELUNE_TESTS=OFF \
    -DORBELUNE_ONE_THREAD=ON >/dev/null
cmake --build build/native-one-thread -j "$jobs" --target orbelune_benchmark >/dev/null
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

workers=$(mktemp)
one_thread=$(mktemp)
trap 'rm -f "$workers" "$one_thread"' EXIT
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
cases='^((1|3|12) MP defaults|12 MP blur 10 radius 100) / filter run/'
build/native-release/bin/orbelune_benchmark --benchmark_format=json \
    --benchmark_filter="$cases" >"$workers"
build/native-one-thread/bin/orbelune_benchmark --benchmark_format=json \
    --benchmark_filter="$cases" >"$one_thread"
node tests/web/page-benchmark.mjs "$workers" "$one_thread"
