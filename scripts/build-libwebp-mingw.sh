#!/usr/bin/env bash
# libwebp for the Windows build of orbelune: Debian's own source package, the version pinned
# below, fetched with apt from Debian's archive (which checks the index's signature and the files'
# hashes), checked again against the hashes pinned here, unpacked with Debian's patches applied,
# and cross-compiled with the project's MinGW-w64 toolchain into static libraries. The result is
# kept in PREFIX and reused while this script and the toolchain file stay the same; the Windows
# build's configure step (cmake/OrbeluneWebpMingw.cmake) runs this script. Touches no system
# apt configuration: the package index lives in the work folder beside the result.
#   build-libwebp-mingw.sh PREFIX TOOLCHAIN_FILE
# PREFIX then holds include/webp/*.h, lib/libwebp.a (sharpyuv included), lib/libwebpdemux.a,
# lib/libwebpmux.a, and the licence files COPYING and PATENTS.
set -euo pipefail
prefix=$1
toolchain=$(realpath "$2")

readonly version=1.2.4-0.2+deb12u1
# The files of that version as Debian's archive holds them. A changed archive fails here rather
# than building other code; a new Debian version means new pins (and a look at its patches).
readonly pinned_sha256="\
d9ed0b59e2010f255c28d0869fd15b31f9b08aed757bfc91862d43aa9ec1aa99  libwebp_1.2.4-0.2+deb12u1.dsc
7bf5a8a28cc69bcfa8cb214f2c3095703c6b73ac5fba4d5480c205331d9494df  libwebp_1.2.4.orig.tar.gz
69cdba4dfe2e1b34d55fa80c1b29c31cacd40dd183812d6bcca7e508a2f7afcd  libwebp_1.2.4-0.2+deb12u1.debian.tar.xz"

# What the cached result was built from: the version, this script and the toolchain.
recipe="libwebp $version, script $(sha256sum <"$0" | cut -d' ' -f1), toolchain $(sha256sum \
    <"$toolchain" | cut -d' ' -f1)"
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi

mkdir -p "$(dirname "$prefix")"
prefix=$(realpath -m "$prefix")
# Two configure steps at once (two presets, say) build it once; the second waits and reuses.
exec 8>"$prefix.lock"
flock 8
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi
echo "-- building libwebp $version for MinGW-w64 into $prefix"
started=$(date +%s)
work="$prefix.work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/download"
chmod -R a+rX "$work"
# apt fetches as its own unprivileged user when run as root; it must be able to write there.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown -R _apt "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/download"
fi
cat >"$work/apt/debian.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(-q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache")
apt-get "${apt_options[@]}" update >"$work/apt/update.log" ||
    { cat "$work/apt/update.log"; echo "cannot read Debian's source index"; exit 1; }
(cd "$work/download" && apt-get "${apt_options[@]}" source --download-only "libwebp=$version") \
    >"$work/apt/source.log" ||
    { cat "$work/apt/source.log"; echo "cannot fetch libwebp $version from Debian"; exit 1; }
(cd "$work/download" && sha256sum --check --strict --quiet) <<<"$pinned_sha256" ||
    { echo "libwebp $version: the archive's files differ from the pinned hashes"; exit 1; }

# dpkg-source checks the files against the .dsc and applies Debian's patches (its security fixes
# among them); every patch of the series must be applied.
dpkg-source -x "$work/download/libwebp_$version.dsc" "$work/source" >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log"; exit 1; }
series=$work/source/debian/patches/series
applied=$work/source/.pc/applied-patches
if [ -f "$series" ] && ! cmp -s <(grep -v '^#' "$series" | sed '/^$/d') "$applied"; then
    echo "libwebp $version: Debian's patches were not all applied"
    exit 1
fi

# The three libraries only: no tools, no decoder-only library. SIMD code for SSE2 and SSE4.1 is
# compiled in and chosen at run time by the CPU, as in Debian's own build.
cmake -S "$work/source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DWEBP_LINK_STATIC=ON \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DWEBP_BUILD_LIBWEBPMUX=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$(nproc)" --target webp webpdemux libwebpmux >"$work/build.log" 2>&1 ||
    { tail -50 "$work/build.log"; exit 1; }

result="$prefix.new"
rm -rf "$result"
mkdir -p "$result/include/webp" "$result/lib"
for header in decode.h encode.h types.h demux.h mux.h mux_types.h; do
    cp "$work/source/src/webp/$header" "$result/include/webp/"
done
for library in libwebp.a libwebpdemux.a libwebpmux.a; do
    cp "$work/build/$library" "$result/lib/"
done
cp "$work/source/COPYING" "$work/source/PATENTS" "$result/"
# How it was unpacked, configured and built, for a look later.
cp "$work/unpack.log" "$work/configure.log" "$work/build.log" "$result/"
echo "$recipe" >"$result/recipe"
rm -rf "$prefix"
mv "$result" "$prefix"
rm -rf "$work"
echo "-- libwebp $version built in $(($(date +%s) - started)) s"
