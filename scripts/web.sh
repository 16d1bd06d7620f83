#!/usr/bin/env bash
# The browser page, from a fresh Debian machine: installs what is missing, builds the site
# (preset wasm, into build/wasm/site/) and serves it on the loopback address only, with the
# cross-origin isolation headers (so that the page filters on threads), printing the address,
# until Ctrl+C.
#   scripts/web.sh [PORT]          default 8080: http://127.0.0.1:8080/
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
# Debian's emscripten finds its optimiser's acorn module only here.
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$(nproc)"
exec node web/serve-site.mjs build/wasm/site "${1:-8080}"
