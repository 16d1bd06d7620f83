#!/usr/bin/env bash
# The main job, from a fresh Debian machine: installs what is missing, builds TUVANEL.dll and
# orbelune.exe, and applies the real plug-in through orbelune.exe under Wine to the bundled
# sample photograph. Prints the path of the result.
#   scripts/demo.sh [APPLY OPTION]...      e.g.  scripts/demo.sh --degree 240 --radius 60
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target tuvanel orbelune

mkdir -p out
output=out/coffee-orbelune.png
# The Wine session is fresh each time, so no stored settings apply: the plug-in's defaults,
# changed only by the options given here.
scripts/with-wine.sh /usr/lib/wine/wine64 build/windows/bin/orbelune.exe \
    apply samples/coffee.png -o "$output" "$@"
echo "result: $(pwd)/$output"
