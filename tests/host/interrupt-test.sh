#!/usr/bin/env bash
# An interrupt (Ctrl+C, SIGINT) while orbelune writes a result: the temporary file is removed and
# the output is left as it was, for a new output and a replaced one.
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

for target in new.png old.png; do
    rm -f ./*.writing
    [ "$target" = old.png ] && printf 'old' >old.png
    if [ -n "$runner" ]; then
        "$runner" "$probe" "$target" </dev/null >probe.log 2>&1 &
    else
        "$probe" "$target" </dev/null >probe.log 2>&1 &
    fi
    pid=$!
    for _ in $(seq 1 300); do
        [ -e "$target.writing" ] && break
        sleep 0.1
    done
    [ -e "$target.writing" ] || { kill -KILL "$pid" 2>/dev/null; fail "the probe never wrote"; }
    ls -A | grep -q "^\.$target\.orbelune-.*\.tmp$" || fail "no temporary file while writing"
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    # Natively the signal ends the process; Wine reports the Ctrl+C exit as 0 to its parent,
    # so there the files alone tell that the probe did not finish.
    [ -n "$runner" ] || [ "$status" != 0 ] || fail "the interrupted probe exited with status 0"
    leftover=$(ls -A | grep "\.tmp$" || true)
    [ -z "$leftover" ] || fail "left behind after the interrupt: $leftover"
    if [ "$target" = old.png ]; then
        [ "$(cat old.png)" = old ] || fail "the replaced file changed"
    else
        [ ! -e new.png ] || fail "a partial new output was left"
    fi
done
echo "interrupt tests passed"
