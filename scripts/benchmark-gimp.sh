#!/usr/bin/env bash
# The GIMP plug-in's speed: in one headless GIMP run, orbelune-gimp and the pass-through plug-in
# (which only reads every row and writes it back through the shadow buffer: the protocol's own
# cost, the floor) take turns on the same 4000 x 3000 layer, at 8-bit, 16-bit and float; GIMP's
# in-core invert is timed beside them. Prints the median of each and the ratio to the floor.
#   scripts/benchmark-gimp.sh [ROUNDS]   (default 7; the native-release build's plug-ins)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
build=build/native-release
for plugin in orbelune-gimp orbelune-gimp-pass-through; do
    [ -x "$build/gimp/$plugin" ] || {
        echo "build the native-release preset first ($build/gimp/$plugin is missing)" >&2
        exit 1
    }
done
source scripts/gimp-profile.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/orbelune-gimp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
gimp_profile "$work/gimp" "$build/gimp/orbelune-gimp" "$build/gimp/orbelune-gimp-pass-through"

cat >"$work/bench.scm" <<SCHEME
(define out (open-output-file "$work/times.txt"))
(define (now) (let ((t (gettimeofday))) (+ (car t) (/ (cadr t) 1000000.0))))
(define (timed name thunk)
  (let ((start (now))) (thunk) (write (list name (- (now) start)) out) (newline out)))
(define (layer-at precision)
  (let* ((image (car (gimp-image-new 4000 3000 RGB)))
         (layer (car (gimp-layer-new image 4000 3000 RGB-IMAGE "l" 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image layer 0 0)
    (gimp-context-set-foreground '(30 90 200))
    (gimp-context-set-background '(250 200 40))
    (gimp-drawable-edit-gradient-fill layer GRADIENT-LINEAR 0 FALSE 1 0 FALSE 0 0 4000 3000)
    (if (not (= precision PRECISION-U8-GAMMA)) (gimp-image-convert-precision image precision))
    (list image layer)))
(for-each
  (lambda (case)
    (let* ((made (layer-at (cadr case))) (image (car made)) (layer (cadr made)) (tag (car case)))
      (do ((i 0 (+ i 1))) ((= i $rounds))
        (timed (string-append tag " pass-through")
               (lambda () (plug-in-orbelune-pass-through RUN-NONINTERACTIVE image layer)))
        (timed (string-append tag " orbelune-gimp")
               (lambda () (plug-in-orbelune RUN-NONINTERACTIVE image layer 36 1 80 60)))
        (timed (string-append tag " invert")
               (lambda () (gimp-drawable-invert layer FALSE))))
      (gimp-image-delete image)))
  (list (list "8-bit" PRECISION-U8-GAMMA) (list "16-bit" PRECISION-U16-GAMMA)
        (list "float" PRECISION-FLOAT-GAMMA)))
(close-output-port out)
SCHEME
gimp_batch "$work/bench.scm" >"$work/gimp.log" 2>&1 || { cat "$work/gimp.log" >&2; exit 1; }

echo "4000 x 3000 RGB layer, $rounds rounds each, medians; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work/times.txt" <<'PYTHON'
import re
import statistics
import sys
times = {}
for line in open(sys.argv[1]):
    name, seconds = re.match(r'\("(.*)" ([0-9.e-]+)\)', line).groups()
    times.setdefault(name, []).append(float(seconds))
print(f'| {"precision":9} | {"pass-through (floor)":>20} | {"orbelune-gimp":>13} | {"ratio":>5} | {"GIMP invert":>11} |')
print(f'|{"-" * 11}|{"-" * 22}|{"-" * 15}|{"-" * 7}|{"-" * 13}|')
for tag in ('8-bit', '16-bit', 'float'):
    floor = statistics.median(times[f'{tag} pass-through'])
    ours = statistics.median(times[f'{tag} orbelune-gimp'])
    invert = statistics.median(times[f'{tag} invert'])
    print(f'| {tag:9} | {floor:18.3f} s | {ours:11.3f} s | {ours / floor:5.2f} | {invert:9.3f} s |')
PYTHON
