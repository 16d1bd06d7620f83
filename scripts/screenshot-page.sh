#!/usr/bin/env bash
# Makes the README's picture of the browser page, docs/pictures/page.png, from the real site in
# Debian's chromium (headless, served on a free loopback port for the moment it takes).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$(nproc)" >/dev/null
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/web/page-screenshot.mjs docs/pictures/page.png
