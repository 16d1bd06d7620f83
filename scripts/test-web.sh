#!/usr/bin/env bash
# The browser tests: builds the site (preset wasm), the native orbelune they compare with and
# the lister of JPEG segments they read saved JPEGs with, installs the pinned test runner from
# tests/web/package-lock.json, and runs the tests in Debian's chromium. Each test worker serves the site on a free loopback port of its own.
# Extra arguments go to the test runner (e.g. -g "Load settings").
set -euo pipefail
cd "$(dirname "$0")/.."

export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
if [ ! -x build/native-release/bin/orbelune ] || [ ! -x build/native-release/bin/orbelune_jpeg_segments ]; then
    cmake --preset native-release >/dev/null
    cmake --build --preset native-release -j "$jobs" --target orbelune orbelune_jpeg_segments
fi

cd tests/web
# The browser is Debian's; the runner must never fetch one of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
npm ci --no-audit --no-fund --loglevel=error
npx --no-install playwright test "$@"
