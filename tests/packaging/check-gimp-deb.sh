#!/usr/bin/env bash
# The GIMP plug-in's Debian package: lintian finds no error (nor, pedantic, a hardening or strip
# tag), it holds exactly the plug-in and its notices (the same that `cmake --install --component
# gimp` puts in place), it depends on gimp and on every library the plug-in links, and GIMP runs
# the unpacked plug-in.
#   check-gimp-deb.sh DEB VERSION BUILD_FOLDER
set -euo pipefail
deb=$1
version=$2
build=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-gimp-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

[ "$(basename "$deb")" = "orbelune-gimp_${version}_amd64.deb" ] ||
    fail "package name $(basename "$deb")"
status=0
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$status" = 0 ] || fail "lintian"
# Built with the same hardening flags as the program; the plug-in makes no libc call whose buffer
# size the compiler can see, so there is no checked call for lintian to find (its note
# hardening-no-fortify-functions says only that).
lintian --pedantic -I "$deb" >"$work/pedantic.txt" 2>&1 || true
! grep -E "hardening-|unstripped|unneeded-section|debug-file" "$work/pedantic.txt" |
    grep -v hardening-no-fortify-functions ||
    fail "lintian --pedantic -I: hardening or strip tags"
[ -z "$(dpkg-deb -f "$deb" Recommends)" ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

plugin=usr/lib/gimp/2.0/plug-ins/orbelune-gimp/orbelune-gimp
expected="$plugin
usr/share/doc/orbelune-gimp/LICENSE
usr/share/doc/orbelune-gimp/NOTICE
usr/share/doc/orbelune-gimp/changelog.gz
usr/share/doc/orbelune-gimp/copyright"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
[ "$files" = "$expected" ] || fail "the package holds: $files"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "\(^\|, \)gimp (>= 2.10)" <<<"$depends" || fail "no dependency on gimp: $depends"
source "$here/deb-support.sh"
expect_linked_libraries_declared "$deb" "./$plugin" "$work"
dpkg-deb -x "$deb" "$work/root"

cmake --install "$build" --component gimp --prefix "$work/installed" >/dev/null
installed=$(cd "$work/installed" && find . -type f | sed 's|^\./|usr/|' | sort)
[ "$installed" = "$expected" ] || fail "cmake --install puts: $installed"

# GIMP finds the unpacked plug-in and runs it.
source "$here/../../scripts/gimp-profile.sh"
gimp_profile "$work/gimp" "$work/root/$plugin"
cat >"$work/run.scm" <<SCHEME
(let* ((image (car (gimp-image-new 64 48 RGB)))
       (layer (car (gimp-layer-new image 64 48 RGB-IMAGE "l" 100 LAYER-MODE-NORMAL)))
       (out (open-output-file "$work/ran.txt")))
  (gimp-image-insert-layer image layer 0 0)
  (write (plug-in-orbelune RUN-NONINTERACTIVE image layer 36 1 80 60) out)
  (close-output-port out)
  (gimp-image-delete image))
SCHEME
gimp_batch "$work/run.scm" >"$work/gimp.log" 2>&1 || fail "GIMP: $(cat "$work/gimp.log")"
[ "$(cat "$work/ran.txt" 2>/dev/null)" = "(#t)" ] || fail "the plug-in did not run: $(cat "$work/gimp.log")"
echo "GIMP plug-in package tests passed"
