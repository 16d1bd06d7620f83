#!/usr/bin/env bash
# The image codec libraries for the Windows build of orbelune, the same ones the native build
# links: libdeflate, libjpeg-turbo, libspng, libwebp, and libtiff with the compressions of
# Debian's build but one (liblzma, libzstd and LERC beside those; not JBIG-KIT, whose GPL the
# Windows zip cannot take in a program linked statically). zlib comes from
# Debian's own MinGW-w64 package, libz-mingw-w64-dev, built from the same zlib source as the
# native one.
# Each is Debian's own source package at the version pinned below, fetched with apt from Debian's
# archive (which checks the index's signature and the files' hashes), checked again against the
# hashes pinned here, unpacked with Debian's patches applied, and cross-compiled with the
# project's MinGW-w64 toolchain into static libraries only: no programs, tests or documents. The
# result is kept in PREFIX and reused while this script and the toolchain file stay the same; the
# Windows build's configure step (cmake/OrbeluneCodecsMingw.cmake) runs this script. Touches no
# system apt configuration: the package index lives in the work folder beside the result.
#   build-codecs-mingw.sh PREFIX TOOLCHAIN_FILE
# PREFIX then holds include/ (jpeglib.h, spng.h, tiffio.h, webp/*.h, libdeflate.h, ...), lib/
# (libtiff.a, libjpeg.a, libspng.a, libwebp.a, libwebpdemux.a, libwebpmux.a, libdeflate.a,
# liblzma.a, libzstd.a, libLerc.a),
# licences/ with each library's licence files, and logs/ with how each was built.
set -euo pipefail
prefix=$1
toolchain=$(realpath "$2")

# Debian's source packages and versions, the same as the native build's -dev packages where
# Debian's archive serves their files: for tiff and libzstd it serves bookworm's point-release
# versions only, not the newest security uploads.
readonly packages="libdeflate=1.14-1 libjpeg-turbo=1:2.1.5-2 libspng=0.7.3-3
libwebp=1.2.4-0.2+deb12u1 xz-utils=5.4.1-1+deb12u2 libzstd=1.5.4+dfsg2-5
lerc=4.0.0+ds-2 tiff=4.5.0-6+deb12u4"
# The files of those versions as Debian's archive holds them. A changed archive fails here rather
# than building other code; a new Debian version means new pins (and a look at its patches).
readonly pinned_sha256="\
1f82791c5ac5623ed110e09cc991471deebfe4c419414392d1242e122c6f4c19  libdeflate_1.14-1.dsc
89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac  libdeflate_1.14.orig.tar.gz
4794c379cc4e77eaeb283620bd80a7ce57b858af508f80ba6d5efbc4bcb10434  libdeflate_1.14-1.debian.tar.xz
d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d  libjpeg-turbo_2.1.5-2.dsc
254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c  libjpeg-turbo_2.1.5.orig.tar.gz
cdb2433c2f7101345c1ffa14efb943787c675b86354691a32490845fe4bc9237  libjpeg-turbo_2.1.5-2.debian.tar.xz
05f324accbf40d02f4d284047b9fb792e03481ede86c1425af01e4656c475028  libspng_0.7.3-3.dsc
a50cadbe808ffda1a7fab17d145f52a23b163f34b3eb3696c7ecb5a52340fc1d  libspng_0.7.3.orig.tar.gz
d24b992ef0839350dda99083a0c62a0bb1e403800ba9e9dfcf57754ba297d187  libspng_0.7.3-3.debian.tar.xz
d9ed0b59e2010f255c28d0869fd15b31f9b08aed757bfc91862d43aa9ec1aa99  libwebp_1.2.4-0.2+deb12u1.dsc
7bf5a8a28cc69bcfa8cb214f2c3095703c6b73ac5fba4d5480c205331d9494df  libwebp_1.2.4.orig.tar.gz
69cdba4dfe2e1b34d55fa80c1b29c31cacd40dd183812d6bcca7e508a2f7afcd  libwebp_1.2.4-0.2+deb12u1.debian.tar.xz
bffc9917562b5787661379621bb1f7510bf7271b03d8ce4181cebc84b90d3c35  xz-utils_5.4.1-1+deb12u2.dsc
5d9827aa1875b21c288f78864bb26d2650b436ea8d2cad364e4921eb6266a5a5  xz-utils_5.4.1.orig.tar.xz
7e0b1d1448520ea4f88ec05136a88f07564cc4a1abd6dfcf53c1f822a3e4f64f  xz-utils_5.4.1-1+deb12u2.debian.tar.xz
8f602f92b575aa8b5e979196fb6ee82d78f233521dc9636526d3ecba1f63c1b1  libzstd_1.5.4+dfsg2-5.dsc
8cf4bbb65e77ec348d052c8d6230eba66d435bddf64c8b5be2fcb16880c19953  libzstd_1.5.4+dfsg2.orig.tar.xz
82ce911445772861d0838bd4545f93bc50658bc7f3cefdb17a307dfb8ffca5d8  libzstd_1.5.4+dfsg2-5.debian.tar.xz
61c32adc1590f930af4b94b151e6a0a8569ace7d7a4f1961eb049f209b47a417  lerc_4.0.0+ds-2.dsc
acf855502fd3b950ee78f0b67bc9e9b39316b3526fbf6d8b8b1a9482fb756723  lerc_4.0.0+ds.orig.tar.xz
b5676df41934c3c95447a66f766ac8f536cf9fa88063c93b0201e6b4fd25aff6  lerc_4.0.0+ds-2.debian.tar.xz
b32082304d725936078d687303fcf771c9ecf738b505f9a66a29e8ba282c8615  tiff_4.5.0-6+deb12u4.dsc
638f43d7dea33948d5dee7f39572fc0194d9cc3c74195de9dd26a4388a1f880a  tiff_4.5.0.orig.tar.bz2
4ee50a8cdf74a184d94e65a04f3c9de466cb0b74ef5393fb5ca65666fccb864b  tiff_4.5.0-6+deb12u4.debian.tar.xz"
# Debian's MinGW-w64 zlib, static, which libspng and libtiff link as the program does.
readonly zlib_include=/usr/x86_64-w64-mingw32/include
readonly zlib_library=/usr/x86_64-w64-mingw32/lib/libz.a

# What the cached result was built from: the versions, this script and the toolchain.
recipe="$(echo $packages), script $(sha256sum <"$0" | cut -d' ' -f1), toolchain $(sha256sum \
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
for tool in nasm dpkg-source "$zlib_library"; do
    if ! command -v "$tool" >/dev/null && [ ! -f "$tool" ]; then
        echo "$tool is missing: run scripts/install-dependencies.sh"
        exit 1
    fi
done
echo "-- building the codec libraries for MinGW-w64 into $prefix"
started=$(date +%s)
work="$prefix.work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/download" \
    "$work/logs"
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
apt-get "${apt_options[@]}" update >"$work/logs/apt-update.log" ||
    { cat "$work/logs/apt-update.log"; echo "cannot read Debian's source index"; exit 1; }
# shellcheck disable=SC2086 # one word per package
(cd "$work/download" && apt-get "${apt_options[@]}" source --download-only $packages) \
    >"$work/logs/apt-source.log" ||
    { cat "$work/logs/apt-source.log"; echo "cannot fetch $packages from Debian"; exit 1; }
(cd "$work/download" && sha256sum --check --strict --quiet) <<<"$pinned_sha256" ||
    { echo "the archive's files differ from the pinned hashes"; exit 1; }

# Unpacks a package into $work/NAME: dpkg-source checks the files against the .dsc and applies
# Debian's patches (their security fixes among them); every patch of the series must be applied.
UnpackPackage() {
    local name=$1 dsc
    dsc=$(ls "$work/download/${name}"_*.dsc)
    dpkg-source -x "$dsc" "$work/$name" >"$work/logs/$name-unpack.log" 2>&1 ||
        { cat "$work/logs/$name-unpack.log"; exit 1; }
    local series=$work/$name/debian/patches/series applied=$work/$name/.pc/applied-patches
    if [ -f "$series" ] && ! cmp -s <(grep -v '^#' "$series" | sed '/^$/d') "$applied"; then
        echo "$name: Debian's patches were not all applied"
        exit 1
    fi
}

# Configures and builds the named targets of a CMake package with the toolchain, static only;
# the project is in the package's folder cmake_folder when that is set.
BuildWithCmake() {
    local name=$1 targets=$2
    shift 2
    cmake -S "$work/$name/${cmake_folder:-}" -B "$work/$name-build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_INSTALL_PREFIX="$work/$name-unused-install" "$@" \
        >"$work/logs/$name-configure.log" 2>&1 ||
        { cat "$work/logs/$name-configure.log"; exit 1; }
    # shellcheck disable=SC2086 # one word per target
    cmake --build "$work/$name-build" -j "$compile_jobs" --target $targets \
        >"$work/logs/$name-build.log" 2>&1 || { tail -50 "$work/logs/$name-build.log"; exit 1; }
}

result="$prefix.new"
rm -rf "$result"
mkdir -p "$result/include/webp" "$result/lib" "$result/licences"
# The toolchain's C compiler, for the libraries built without CMake.
cc=$(sed -n 's/^set(CMAKE_C_COMPILER \(.*\))$/\1/p' "$toolchain")
for name in libdeflate libjpeg-turbo libspng libwebp xz-utils libzstd lerc tiff; do
    UnpackPackage "$name"
done

# libdeflate (libtiff's deflate, as natively): its own makefile, the static library only.
BuildLibdeflate() {
    make -C "$work/libdeflate" -j "$compile_jobs" CC="$cc" AR=x86_64-w64-mingw32-ar \
        libdeflatestatic.lib >"$work/logs/libdeflate-build.log" 2>&1 ||
        { tail -50 "$work/logs/libdeflate-build.log"; exit 1; }
    cp "$work/libdeflate/libdeflatestatic.lib" "$result/lib/libdeflate.a"
    cp "$work/libdeflate/libdeflate.h" "$result/include/"
    cp "$work/libdeflate/COPYING" "$result/licences/libdeflate-COPYING"
}

# libjpeg-turbo with its SIMD code (chosen at run time by the CPU), the libjpeg 6.2 interface as
# Debian's libjpeg62-turbo; no TurboJPEG, no programs.
BuildLibjpegTurbo() {
    BuildWithCmake libjpeg-turbo jpeg-static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
    cp "$work/libjpeg-turbo-build/libjpeg.a" "$result/lib/"
    cp "$work/libjpeg-turbo-build/jconfig.h" "$work/libjpeg-turbo/jerror.h" \
        "$work/libjpeg-turbo/jmorecfg.h" "$work/libjpeg-turbo/jpeglib.h" "$result/include/"
    cp "$work/libjpeg-turbo/LICENSE.md" "$result/licences/libjpeg-turbo-LICENSE.md"
    cp "$work/libjpeg-turbo/README.ijg" "$result/licences/libjpeg-turbo-README.ijg"
}

# libspng on zlib, without its SIMD filters, as Debian builds it: one source file (its CMake
# project cannot build the static library alone).
BuildLibspng() {
    "$cc" -O2 -DSPNG_STATIC -DSPNG_DISABLE_OPT -I"$zlib_include" -c "$work/libspng/spng/spng.c" \
        -o "$work/libspng/spng.o" >"$work/logs/libspng-build.log" 2>&1 ||
        { cat "$work/logs/libspng-build.log"; exit 1; }
    x86_64-w64-mingw32-ar rcs "$result/lib/libspng.a" "$work/libspng/spng.o"
    cp "$work/libspng/spng/spng.h" "$result/include/"
    cp "$work/libspng/LICENSE" "$result/licences/libspng-LICENSE"
}

# libwebp's three libraries: no tools, no decoder-only library. SIMD code for SSE2 and SSE4.1 is
# compiled in and chosen at run time by the CPU, as in Debian's own build.
BuildLibwebp() {
    BuildWithCmake libwebp "webp webpdemux libwebpmux" -DWEBP_LINK_STATIC=ON \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
        -DWEBP_BUILD_LIBWEBPMUX=ON
    for header in decode.h encode.h types.h demux.h mux.h mux_types.h; do
        cp "$work/libwebp/src/webp/$header" "$result/include/webp/"
    done
    for library in libwebp.a libwebpdemux.a libwebpmux.a; do
        cp "$work/libwebp-build/$library" "$result/lib/"
    done
    cp "$work/libwebp/COPYING" "$result/licences/libwebp-COPYING"
    cp "$work/libwebp/PATENTS" "$result/licences/libwebp-PATENTS"
}

# liblzma, for libtiff's LZMA2 compression: the library alone.
BuildLiblzma() {
    BuildWithCmake xz-utils liblzma
    cp "$work/xz-utils-build/liblzma.a" "$result/lib/"
    cp -r "$work/xz-utils/src/liblzma/api/lzma.h" "$work/xz-utils/src/liblzma/api/lzma" \
        "$result/include/"
    cp "$work/xz-utils/COPYING" "$result/licences/xz-utils-COPYING"
}

# libzstd, for libtiff's ZSTD compression: the library alone, without threads (libtiff decodes
# and encodes one strip at a time).
BuildLibzstd() {
    cmake_folder=build/cmake BuildWithCmake libzstd libzstd_static -DZSTD_BUILD_PROGRAMS=OFF \
        -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
        -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
    cp "$work/libzstd-build/lib/libzstd.a" "$result/lib/"
    cp "$work/libzstd/lib/zstd.h" "$work/libzstd/lib/zstd_errors.h" "$result/include/"
    cp "$work/libzstd/LICENSE" "$result/licences/libzstd-LICENSE"
}

# LERC, for libtiff's LERC compression: the C++ library alone (the program links the C++
# runtime statically already).
BuildLerc() {
    BuildWithCmake lerc Lerc
    cp "$work/lerc-build/libLerc.a" "$result/lib/"
    cp "$work/lerc/src/LercLib/include/Lerc_c_api.h" "$work/lerc/src/LercLib/include/Lerc_types.h" \
        "$result/include/"
    cp "$work/lerc/LICENSE" "$result/licences/lerc-LICENSE"
    cp "$work/lerc/NOTICE" "$result/licences/lerc-NOTICE"
}

# libtiff on the libraries above, with the codecs those give (deflate through libdeflate and
# zlib, JPEG, WebP, LZMA2, ZSTD, LERC, and the built-in ones); no tools, tests, contributions,
# documents or C++ interface. lzma.h and Lerc_c_api.h declare their functions as imported from a
# DLL unless told the library is static.
BuildLibtiff() {
    BuildWithCmake tiff tiff "-DCMAKE_C_FLAGS=-DLZMA_API_STATIC -DLERC_STATIC" -Dtiff-tools=OFF \
        -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dtiff-install=OFF -Dcxx=OFF \
        -Dzlib=ON -Dlibdeflate=ON -Djpeg=ON -Dold-jpeg=ON -Dwebp=ON \
        -Dlzma=ON -Dzstd=ON -Djbig=OFF -Dlerc=ON -Djpeg12=OFF -Dtiff-opengl=OFF \
        -DZLIB_INCLUDE_DIR="$zlib_include" -DZLIB_LIBRARY="$zlib_library" \
        -DDeflate_INCLUDE_DIR="$result/include" -DDeflate_LIBRARY="$result/lib/libdeflate.a" \
        -DJPEG_INCLUDE_DIR="$result/include" -DJPEG_LIBRARY="$result/lib/libjpeg.a" \
        -DWebP_INCLUDE_DIR="$result/include" -DWebP_LIBRARY="$result/lib/libwebp.a" \
        -DLIBLZMA_INCLUDE_DIR="$result/include" -DLIBLZMA_LIBRARY="$result/lib/liblzma.a" \
        -DZSTD_INCLUDE_DIR="$result/include" -DZSTD_LIBRARY="$result/lib/libzstd.a" \
        -DLERC_INCLUDE_DIR="$result/include" -DLERC_LIBRARY="$result/lib/libLerc.a"
    cp "$work/tiff-build/libtiff/libtiff.a" "$result/lib/"
    cp "$work/tiff/libtiff/tiff.h" "$work/tiff/libtiff/tiffio.h" "$work/tiff/libtiff/tiffvers.h" \
        "$work/tiff-build/libtiff/tiffconf.h" "$result/include/"
    cp "$work/tiff/LICENSE.md" "$result/licences/libtiff-LICENSE.md"
}

# Runs a builder, and notes its time when it gets to the end.
RunBuilder() {
    local builder=$1 begun
    begun=$(date +%s)
    "$builder"
    echo "-- $builder: $(($(date +%s) - begun)) s" >"$work/logs/$builder.done"
}

# The libraries beneath libtiff need nothing of each other: they are built side by side (their
# configure steps run serially), at most three at a time with two compiler jobs each; then
# libtiff on top of them.
compile_jobs=2
builders=(BuildLibjpegTurbo BuildLibwebp BuildLiblzma BuildLibzstd BuildLerc BuildLibdeflate
    BuildLibspng)
for builder in "${builders[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge 3 ]; do
        wait -n || true
    done
    RunBuilder "$builder" &
done
wait
for builder in "${builders[@]}"; do
    [ -f "$work/logs/$builder.done" ] || { echo "$builder failed"; exit 1; }
done
compile_jobs=$(($(nproc) < 6 ? $(nproc) : 6))
RunBuilder BuildLibtiff
cat "$work"/logs/*.done

# How each was unpacked, configured and built, for a look later.
cp -r "$work/logs" "$result/"
echo "$recipe" >"$result/recipe"
rm -rf "$prefix"
mv "$result" "$prefix"
rm -rf "$work"
echo "-- the codec libraries built in $(($(date +%s) - started)) s"
