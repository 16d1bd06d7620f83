#!/usr/bin/env python3
"""Compares the samples of PNG files for the GIMP plug-in's tests (PNGs of 8 or 16 bits, grey or
RGB, with or without alpha; what GIMP, vips and orbelune write), as vips decodes them.

  compare-png.py same A B             every sample equal (same size, layout and depth)
  compare-png.py near A B LEVELS      equal within LEVELS 8-bit levels; 16-bit samples count
                                      as value / 257
  compare-png.py faded SOURCE FULL RESULT X Y W H CX CY CW CH
        RESULT equals SOURCE outside the rectangle X Y W H, equals FULL inside the rectangle
        CX CY CW CH, lies between SOURCE and FULL (within one level) everywhere, and strictly
        between them somewhere: a feathered selection's fade
Exits 0 when the check holds, 1 with the first difference otherwise."""
import array
import os
import subprocess
import sys
import tempfile


# The samples as vips decodes them (its PNG loader, not one of ours), in row order.
def read_png(path):
    def field(name):
        return subprocess.run(['vipsheader', '-f', name, path], check=True, capture_output=True,
                              text=True).stdout.strip()
    width, height, channels = int(field('width')), int(field('height')), int(field('bands'))
    # Printed as "((VipsBandFormat) VIPS_FORMAT_UCHAR)".
    depth = {'UCHAR': 8, 'USHORT': 16}.get(field('format').rstrip(')').rsplit('_', 1)[-1])
    if depth is None:
        sys.exit(f'{path}: a PNG layout these tests do not read')
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, 'samples.raw')
        subprocess.run(['vips', 'rawsave', path, raw], check=True, capture_output=True)
        with open(raw, 'rb') as f:
            data = f.read()
    # rawsave writes the machine's own byte order.
    samples = array.array('B' if depth == 8 else 'H', data).tolist()
    if len(samples) != width * height * channels:
        sys.exit(f'{path}: {len(samples)} samples, not {width} x {height} x {channels}')
    return {'width': width, 'height': height, 'channels': channels, 'depth': depth,
            'samples': samples}


def fail(message):
    print(message)
    sys.exit(1)


def same_shape(a, b, depth_too=True):
    keys = ('width', 'height', 'channels') + (('depth',) if depth_too else ())
    for key in keys:
        if a[key] != b[key]:
            fail(f'{key} {a[key]} and {b[key]} differ')


def where(image, index):
    pixel = index // image['channels']
    return f'pixel ({pixel % image["width"]}, {pixel // image["width"]}) sample {index % image["channels"]}'


def level(image, value):
    return value / 257.0 if image['depth'] == 16 else float(value)


def main(arguments):
    command = arguments[0]
    if command == 'same':
        a, b = read_png(arguments[1]), read_png(arguments[2])
        same_shape(a, b)
        for i, (x, y) in enumerate(zip(a['samples'], b['samples'])):
            if x != y:
                fail(f'{where(a, i)}: {x} and {y}')
    elif command == 'near':
        a, b = read_png(arguments[1]), read_png(arguments[2])
        limit = float(arguments[3])
        same_shape(a, b, depth_too=False)
        for i, (x, y) in enumerate(zip(a['samples'], b['samples'])):
            if abs(level(a, x) - level(b, y)) > limit:
                fail(f'{where(a, i)}: {level(a, x):.2f} and {level(b, y):.2f}')
    elif command == 'faded':
        source, full, result = (read_png(p) for p in arguments[1:4])
        x0, y0, w, h, cx, cy, cw, ch = (int(v) for v in arguments[4:12])
        same_shape(source, full)
        same_shape(source, result)
        channels, width = source['channels'], source['width']
        between = 0
        for i, (s, f, r) in enumerate(zip(source['samples'], full['samples'], result['samples'])):
            pixel = i // channels
            x, y = pixel % width, pixel // width
            inside = x0 <= x < x0 + w and y0 <= y < y0 + h
            core = cx <= x < cx + cw and cy <= y < cy + ch
            if not inside and r != s:
                fail(f'{where(source, i)} outside the selection changed: {s} to {r}')
            if core and r != f:
                fail(f'{where(source, i)} inside the selection: {r}, not {f}')
            if not min(s, f) - 1 <= r <= max(s, f) + 1:
                fail(f'{where(source, i)}: {r} not between {s} and {f}')
            if min(s, f) < r < max(s, f):
                between += 1
        if between == 0:
            fail('no sample lies strictly between the source and the full result')
    else:
        sys.exit(f'unknown command {command}')


main(sys.argv[1:])
