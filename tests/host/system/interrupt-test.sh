#!/usr/bin/env bash
# An interrupt (Ctrl+C, SIGINT) while orbelune writes results, several side by side: every
# temporary file is removed and each output is left as it was, new outputs and replaced ones; a
# run's private settings folder, made first as apply makes it, goes too.
#   interrupt-test.sh PROBE [RUNNER]
# Under Wine the signal reaches the program as the console's Ctrl+C event.
set -euo pipefail
probe=$1
runner=${2:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-interrupt.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
    echo "FAIL: $*"
    exit 1
}

# The private folder's path as this shell names it (under Wine the probe writes its Windows name).
unix_path() {
    if [ -n "$runner" ]; then "$runner" winepath -u "$1" 2>/dev/null | tr -d '\r'; else printf '%s' "$1"; fi
}

for targets in "new.png" "new.png old.png other.png" "--private-settings new.png"; do
    rm -f ./.*.writing new.png other.png new.png.private
    printf 'old' >old.png
    count=$(wc -w <<<"${targets#--private-settings }")
    if [ -n "$runner" ]; then
        "$runner" "$probe" $targets </dev/null >probe.log 2>&1 &
    else
        "$probe" $targets </dev/null >probe.log 2>&1 &
    fi
    pid=$!
    for _ in $(seq 1 300); do
        [ "$(ls -A | grep -c '\.writing$' || true)" = "$count" ] && break
        sleep 0.1
    done
    [ "$(ls -A | grep -c '\.writing$' || true)" = "$count" ] ||
        { kill -KILL "$pid" 2>/dev/null; fail "the probe never wrote all of $targets"; }
    [ "$(ls -A | grep -c '\.orbelune-.*\.tmp$' || true)" = "$count" ] ||
        fail "not one temporary file per output while writing: $(ls -A)"
    private=""
    if [ -e new.png.private ]; then
        private=$(unix_path "$(cat new.png.private)")
        [ -f "$private/tuvanel.dat" ] || fail "no private settings folder while writing: $private"
    fi
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    # Natively the signal ends the process; Wine reports the Ctrl+C exit as 0 to its parent,
    # so there the files alone tell that the probe did not finish.
    [ -n "$runner" ] || [ "$status" != 0 ] || fail "the interrupted probe exited with status 0"
    leftover=$(ls -A | grep "\.tmp$" || true)
    [ -z "$leftover" ] || fail "left behind after the interrupt: $leftover"
    [ "$(cat old.png)" = old ] || fail "the replaced file changed"
    [ -z "$private" ] || [ ! -e "$private" ] || fail "the private folder was left: $private"
    [ ! -e new.png ] && [ ! -e other.png ] || fail "a partial new output was left"
done
echo "interrupt tests passed"
