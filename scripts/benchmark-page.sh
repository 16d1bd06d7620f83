#!/usr/bin/env bash
# The browser page's speed at 1, 3 and 12 MP, in one run: the time from a slider change to the
# result on screen, and the filter run alone in WebAssembly as a ratio to the native build's
# filter run on the same size, measured by the native benchmark just before. Needs a quiet
# machine; nothing here is a test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs" >/dev/null
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$jobs" --target orbelune_benchmark >/dev/null
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

report=$(mktemp)
trap 'rm -f "$report"' EXIT
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
build/native-release/bin/orbelune_benchmark --benchmark_format=json \
    --benchmark_filter='^(1|3|12) MP defaults / filter run/' >"$report"
node tests/web/page-benchmark.mjs "$report"
