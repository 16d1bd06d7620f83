#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build and test Orbelune.
# Runs apt-get as root (directly, or through sudo); does nothing when everything is present.
set -euo pipefail

packages=(
    cmake g++ make googletest libbenchmark-dev libstb-dev libcli11-dev libvips-tools
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    # wine64-preloader: without it Wine's loader sometimes finds the kernel's heap over the page it
    # must map at a fixed address, and the process exits with 1 and prints nothing.
    wine64 wine64-preloader xvfb xauth x11-apps imagemagick fonts-wine fonts-liberation2
    clang-14 libclang-rt-14-dev
    pkg-config libspng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev time bc
    zlib1g-dev libz-mingw-w64-dev
    emscripten node-acorn chromium
    dpkg-dev file lintian man-db
    # The GIMP 2.10 plug-in: its libraries, the editor for its tests, and a window lister.
    gimp libgimp2.0-dev x11-utils python3
    # The Windows build's codec libraries come from Debian's source packages: their index is
    # signed; libjpeg-turbo's SIMD code is assembled by nasm.
    debian-archive-keyring nasm
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
# The browser tests' runner comes from npm; any node with npm will do (Debian's, or one already
# installed from elsewhere, which Debian's npm package would clash with).
if ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Other installs may hold the package lock for a while; wait for it instead of failing.
lock_wait=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${lock_wait[@]}" update -qq || true
"${as_root[@]}" apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
