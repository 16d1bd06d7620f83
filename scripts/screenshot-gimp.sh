#!/usr/bin/env bash
# Makes docs/pictures/gimp-dialog.png: orbelune-gimp's dialog with its live preview over the
# sample photograph, opened by an interactive run in a headless GIMP on a private display.
#   scripts/screenshot-gimp.sh [OUTPUT.png [PLUGIN]]
# PLUGIN defaults to the native-release build's orbelune-gimp. The dialog test runs this too.
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/pictures/gimp-dialog.png}")
plugin=${2:-build/native-release/gimp/orbelune-gimp}
[ -x "$plugin" ] || {
    echo "no plug-in at $plugin (build the native-release preset first)" >&2
    exit 1
}
source scripts/gimp-profile.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-gimp-shot.XXXXXX")
xvfb_pid="" gimp_pid=""
cleanup() {
    # GIMP and its plug-ins run in a process group of their own.
    [ -n "$gimp_pid" ] && kill -- -"$gimp_pid" 2>/dev/null || true
    [ -n "$gimp_pid" ] && wait "$gimp_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=:$(cat "$work/display")

gimp_profile "$work/gimp" "$plugin"
cat >"$work/show.scm" <<SCHEME
(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "$PWD/samples/coffee.png" "coffee.png")))
       (layer (car (gimp-image-get-active-drawable image))))
  ; Small enough for the preview to show the whole disc.
  (gimp-image-scale image 200 134)
  (plug-in-orbelune RUN-INTERACTIVE image layer 36 1 80 60))
SCHEME
setsid gimp-console-2.10 -i -d -f -b "(load \"$work/show.scm\")" -b '(gimp-quit 0)' \
    >"$work/gimp.log" 2>&1 &
gimp_pid=$!

window=""
for _ in $(seq 1 600); do
    window=$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Orbelune": .*/\1/p' | head -1)
    [ -n "$window" ] && break
    kill -0 "$gimp_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || {
    echo "the dialog did not open:" >&2
    cat "$work/gimp.log" >&2
    exit 1
}
# The preview renders once the dialog is shown.
sleep 3
import -window "$window" "$output"
echo "$output"
