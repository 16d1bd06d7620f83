#!/usr/bin/env bash
# The whole check: installs what is missing, builds the presets, runs the native tests under the
# sanitizers and the Windows tests (the real DLL among them) under Wine.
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
scripts/with-wine.sh ctest --preset windows -j "$jobs"
echo "all tests passed"
