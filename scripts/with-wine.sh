#!/usr/bin/env bash
# Runs a command inside a private Wine session with its own display: a fresh Xvfb, a Wine prefix
# in a temporary folder and a persistent wineserver, all stopped again when the command ends.
#   scripts/with-wine.sh COMMAND [ARGUMENT...]
set -euo pipefail

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

session=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-wine.XXXXXX")
xvfb_pid=""
cleanup() {
    status=$?
    if [ -n "${WINEPREFIX:-}" ]; then
        "$wineserver" -k >/dev/null 2>&1 || true
        "$wineserver" -w >/dev/null 2>&1 || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$session"
    exit $status
}
trap cleanup EXIT INT TERM

# The display comes first: Wine's helper processes bind to the display they start under.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$session/display" \
    >"$session/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$session/display" ] && break
    sleep 0.1
done
[ -s "$session/display" ] || { echo "Xvfb did not start:"; cat "$session/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$session/display")"

export WINEPREFIX="$session/prefix"
# Quiet, except Wine's own errors when it cannot map a process's memory: they are the one sign
# that a failed start was Wine's and not ours.
export WINEDEBUG=-all,err+virtual
# No debugger: a test that crashes fails at once instead of leaving one waiting on its output.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
mkdir -p "$WINEPREFIX"
"$wineserver" -p
# Helper processes inherit the first Wine process's streams and outlive it, so the first one
# gets none of ours; the tests' own processes then start in well under a second.
"$wine" wineboot --init </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
# There is no window manager: Wine draws the title bars itself, and hiding a window does not wait
# (seconds each time) for a window manager to confirm it.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1

"$@"
