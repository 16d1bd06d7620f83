#!/usr/bin/env bash
# Builds the release packages into build/packages/:
#   orbelune-VERSION-windows-x64.zip   TUVANEL.dll, orbelune.exe, read-me, notices, licence
#   orbelune_VERSION_amd64.deb         the native orbelune for Debian 12
#   orbelune-gimp_VERSION_amd64.deb    the GIMP 2.10 plug-in for Debian 12
#   orbelune-VERSION-web.zip           the browser page's static site
# VERSION is the CMake project's version. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh

jobs=$(nproc)
mkdir -p build/packages
for preset in native-release windows wasm; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    rm -rf "build/$preset/packages"
    (cd "build/$preset" && cpack -Q >/dev/null)
    for package in "build/$preset"/packages/*.deb "build/$preset"/packages/*.zip; do
        [ -e "$package" ] || continue
        cp "$package" build/packages/
        echo "build/packages/$(basename "$package")"
    done
done
