#!/usr/bin/env bash
# orbelune interrupted by SIGINT, SIGTERM and SIGHUP at several moments of a large run: as soon
# as its private settings folder exists, while it reads and filters, as soon as a temporary
# output file exists, and between two files. Each time the signal must end the process as the
# signal does (status 128 + its number), and nothing may be left behind: no private folder in
# the temporary folder, no temporary file beside the outputs, no settings file touched.
#   interrupted-run-test.sh PROGRAM
set -euo pipefail
program=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-interrupt.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
    echo "FAIL: $*"
    exit 1
}

mkdir settings inputs temporary
printf '\x24\x00\x00\x00\x0c\x00\x00\x00\x50\x00\x00\x00\x01\x00\x00\x00\x3c\x00\x00\x00' \
    >settings/tuvanel.dat
cp settings/tuvanel.dat stored.dat
# Large enough that a run takes a good part of a second in any build.
vips gaussnoise inputs/noise.v 1200 900
vips bandjoin "inputs/noise.v inputs/noise.v inputs/noise.v" inputs/colour.v
vips cast inputs/colour.v inputs/big.png uchar
rm inputs/*.v
for name in second third; do cp inputs/big.png "inputs/$name.png"; done

# Waits until `test` succeeds (checked every 5 ms, at most 30 s), or until the run ends.
wait_for() {
    local test=$1 pid=$2
    for _ in $(seq 1 6000); do
        eval "$test" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.005
    done
    return 1
}

signal_number() {
    case $1 in INT) echo 2 ;; TERM) echo 15 ;; HUP) echo 1 ;; esac
}

interrupted=0
reached_temporary=0
# moment: folder | temporary | second | a delay in seconds; jobs: the --jobs value (1 streams
# each file's rows, so its temporary output exists while the file is decoded and filtered)
interrupt_at() {
    local signal=$1 moment=$2 jobs=${3:-0}
    rm -rf out temporary/*
    local options=()
    [ "$jobs" = 0 ] || options=(--jobs "$jobs")
    TMPDIR="$work/temporary" "$program" apply inputs/big.png inputs/second.png inputs/third.png \
        --out-dir out --settings-dir settings --radius 50 --quiet "${options[@]}" </dev/null \
        >/dev/null 2>&1 &
    local pid=$! reached=1
    case $moment in
    folder) wait_for '[ -n "$(ls -A temporary)" ]' $pid || reached=0 ;;
    temporary)
        if wait_for 'ls -A out 2>/dev/null | grep -q "\.tmp$"' $pid; then
            reached_temporary=$((reached_temporary + 1))
        else
            reached=0
        fi
        ;;
    second) wait_for '[ -e out/big.png ]' $pid || reached=0 ;;
    *) sleep "$moment" ;;
    esac
    kill -s "$signal" $pid 2>/dev/null || true
    local status=0
    wait $pid 2>/dev/null || status=$?
    # A run that finished before the signal came ends with 0; any other status is a fault.
    if [ "$status" = "$((128 + $(signal_number "$signal")))" ]; then
        interrupted=$((interrupted + 1))
    elif [ "$status" != 0 ]; then
        fail "SIG$signal at $moment (reached: $reached): status $status"
    fi
    [ -z "$(ls -A temporary)" ] || fail "SIG$signal at $moment left $(ls -A temporary)"
    if [ -d out ]; then
        ! ls -A out | grep -q '\.tmp$' || fail "SIG$signal at $moment left $(ls -A out)"
    fi
    cmp -s settings/tuvanel.dat stored.dat || fail "SIG$signal at $moment changed the settings"
    [ "$(ls -A settings)" = tuvanel.dat ] || fail "SIG$signal at $moment: $(ls -A settings)"
}

for signal in INT TERM HUP; do
    for moment in folder 0.05 0.3 temporary second; do
        interrupt_at "$signal" "$moment"
    done
    for moment in 0.1 temporary; do
        interrupt_at "$signal" "$moment" 1
    done
done
# Most of the twenty-one runs must really have been interrupted, or the test proves little.
[ "$interrupted" -ge 14 ] || fail "only $interrupted of 21 runs were interrupted"
echo "interruption tests passed ($interrupted of 21 runs interrupted, $reached_temporary of 6" \
    "while a temporary output existed)"
