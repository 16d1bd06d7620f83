#!/usr/bin/env bash
# Makes docs/options-dialog.png: the options dialog with the default settings, as Wine draws it,
# title bar included, on a private display. Builds what it needs with the windows preset.
#   scripts/screenshot-dialog.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-docs/options-dialog.png}

if [ -z "${ORBELUNE_SCREENSHOT_SESSION:-}" ]; then
    scripts/install-dependencies.sh
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target orbelune_show_dialog -j "$(nproc)"
    ORBELUNE_SCREENSHOT_SESSION=1 exec scripts/with-wine.sh "$0" "$output"
fi

# From here on inside the Wine session of scripts/with-wine.sh.
wine=/usr/lib/wine/wine64
work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-shot.XXXXXX")
show_pid=""
cleanup() {
    touch "$work/done"
    [ -n "$show_pid" ] && wait "$show_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Wine draws the window frame and caption itself rather than leaving them to a window manager
# (with-wine.sh already marks windows unmanaged, which has the same effect).
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1

# Wine's own fonts (Marlett draws the caption's close box) where Wine looks for installed fonts.
if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi

# Wine reaches the Unix file system through drive Z:.
"$wine" build/windows/bin/orbelune_show_dialog.exe "Z:$work/" "Z:$work/ready" "Z:$work/done" \
    </dev/null >"$work/log" 2>&1 &
show_pid=$!
for _ in $(seq 1 300); do
    [ -s "$work/ready" ] && break
    kill -0 "$show_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/ready" ]; then
    echo "the dialog did not show:"
    cat "$work/log"
    exit 1
fi
# A moment for the last paint messages to reach the display.
sleep 0.5
geometry=$(cat "$work/ready")
mkdir -p "$(dirname "$output")"
/usr/bin/import -window root -crop "$geometry" +repage "$output"
echo "wrote $output ($geometry)"
