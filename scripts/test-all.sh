#!/usr/bin/env bash
# The whole check: installs what is missing, builds the presets, runs the native tests under the
# sanitizers, fuzzes for a bounded time, runs the Windows tests (the real DLL among them)
# under Wine, and tests the browser page in chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh

jobs=$(nproc)
cmake --preset native
cmake --build --preset native -j "$jobs"
cmake --preset native-release
cmake --build --preset native-release -j "$jobs"
cmake --preset windows
cmake --build --preset windows -j "$jobs"

ctest --preset native -j "$jobs"
# Each fuzz target runs for this many seconds, all side by side.
scripts/fuzz.sh "${ORBELUNE_FUZZ_SECONDS:-60}"
scripts/with-wine.sh ctest --preset windows -j "$jobs"
# The browser page (preset wasm) in Debian's chromium, against the native build's results.
scripts/test-web.sh
echo "all tests passed"
