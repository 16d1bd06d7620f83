#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build and test Orbelune.
# Runs apt-get as root (directly, or through sudo); does nothing when everything is present.
set -euo pipefail

packages=(
    cmake g++ make googletest libbenchmark-dev libstb-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    wine64 xvfb xauth x11-apps imagemagick fonts-wine fonts-liberation2
    clang-14 libclang-rt-14-dev libvips-tools
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq || true
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
