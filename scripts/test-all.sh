#!/usr/bin/env bash
# The whole check: installs what is missing, builds the presets, runs the native tests under the
# sanitizers (and those of the relief and the batches on workers under ThreadSanitizer), fuzzes
# for a bounded time, runs the Windows tests (the real DLL among them) under Wine, and tests the
# browser page in chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh

jobs=$(nproc)
cmake --preset native
cmake --build --preset native -j "$jobs"
cmake --preset native-release
cmake --build --preset native-release -j "$jobs"
cmake --preset windows
cmake --build --preset windows -j "$jobs"

ctest --preset native -j "$jobs"
# Under ThreadSanitizer: the relief's stages on workers (the smoothing and filter-run tests), the
# browser page's kept threads, and the batches of files on workers (the schedule, and whole runs
# with --jobs).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 600 \
    -R 'Relief|FilterProc|FilterRegion|KeptThreads|ApplyBatchTest|JobsGiveTheSame|AFileOnItsOwnGivesWhatABatchGives'
# Each fuzz target runs for this many seconds, all side by side.
scripts/fuzz.sh "${ORBELUNE_FUZZ_SECONDS:-60}"
scripts/with-wine.sh ctest --preset windows -j "$jobs"
# The browser page (preset wasm) in Debian's chromium, against the native build's results.
scripts/test-web.sh
# The release packages: the .deb checked natively, the Windows zip unpacked and run under Wine,
# the page's zip against the built site.
scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native-release/CMakeCache.txt)
tests/packaging/check-deb.sh "build/packages/orbelune_${version}_amd64.deb" "$version" \
    samples/coffee.png build/native-release
tests/packaging/check-gimp-deb.sh "build/packages/orbelune-gimp_${version}_amd64.deb" "$version" \
    build/native-release
scripts/with-wine.sh tests/packaging/check-windows-zip.sh \
    "build/packages/orbelune-$version-windows-x64.zip" "$version" samples/coffee.png
tests/packaging/check-web-zip.sh "build/packages/orbelune-$version-web.zip" "$version" \
    build/wasm/site
echo "all tests passed"
