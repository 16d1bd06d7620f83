#!/usr/bin/env bash
# The interactive run on a private display: the dialog titled "Orbelune" opens with its preview
# and the four settings (the screenshot script's run, into a temporary file).
#   dialog-test.sh PLUGIN
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
shot=$(mktemp "${TMPDIR:-/tmp}/orbelune-gimp-dialog.XXXXXX.png")
trap 'rm -f "$shot"' EXIT
"$here/../../scripts/screenshot-gimp.sh" "$shot" "$(realpath "$1")" >/dev/null
# A preview of about 200 pixels above four rows of settings and the buttons.
python3 - "$shot" <<'PYTHON'
import struct
import sys
data = open(sys.argv[1], 'rb').read()
width, height = struct.unpack('>II', data[16:24])
if not (300 <= width <= 800 and 300 <= height <= 800):
    sys.exit(f'the dialog is {width} x {height}')
PYTHON
echo "the dialog opened"
