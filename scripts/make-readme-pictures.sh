#!/usr/bin/env bash
# Remakes the pictures the README shows: the sample photograph through the real TUVANEL.dll
# (orbelune.exe under Wine) with the default settings and two others.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target tuvanel orbelune

mkdir -p docs/pictures
scripts/with-wine.sh bash -c '
    set -e
    run() { /usr/lib/wine/wine64 build/windows/bin/orbelune.exe apply samples/coffee.png \
        --quality 90 "$@" </dev/null; }
    run -o docs/pictures/coffee-defaults.jpg
    run -o docs/pictures/coffee-degree-240.jpg --degree 240 --radius 80 --tone 100
    run -o docs/pictures/coffee-sharp-rim.jpg --radius 12 --blur 0 --tone 100 --degree 300
'
ls -l docs/pictures
