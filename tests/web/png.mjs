// PNG fixtures for the browser tests, written and read by vips (libvips-tools, which the
// benchmarks use too), so that the tests hold no PNG code of their own: a fixture holds exactly
// the samples chosen, and a result is read back exactly as stored.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// PNG's chunk checksum (the CRC-32 of ISO 3309), bit by bit: node:zlib has one only from node
// 20.15 on, and any node with npm runs these tests.
function Crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; ++bit)
            crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
    }
    return (crc ^ 0xffffffff) >>> 0;
}

// Bytes per pixel of each 8-bit colour type (grey, RGB, grey + alpha, RGBA): vips's bands.
const kChannels = { 0: 1, 2: 3, 4: 2, 6: 4 };
const kColourTypes = { 1: 0, 3: 2, 2: 4, 4: 6 };

function InFolder(work) {
    const folder = mkdtempSync(path.join(tmpdir(), 'orbelune-png-'));
    try {
        return work(folder);
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// pixels: width x height x channels bytes, rows top first.
export function EncodePng({ width, height, colourType, pixels }) {
    return InFolder((folder) => {
        const raw = path.join(folder, 'pixels.raw');
        const png = path.join(folder, 'image.png');
        writeFileSync(raw, pixels);
        execFileSync('vips', ['rawload', raw, `${png}[strip]`, String(width), String(height),
                              String(kChannels[colourType])]);
        return readFileSync(png);
    });
}

// A PNG cut after its header chunk, stating this size: enough for a reader that looks at the
// size before decoding. It is the start of a 1 x 1 PNG of vips's, whose header chunk (after the
// 8 bytes of signature and its own length and type) begins with the width and the height; they
// are set, and the chunk's checksum over its type and data is written again.
export function EncodePngHeader(width, height, colourType = 2) {
    const one = EncodePng({ width: 1, height: 1, colourType,
                            pixels: new Uint8Array(kChannels[colourType]) });
    const header = Buffer.from(one.subarray(0, 33));
    header.writeUInt32BE(width, 16);
    header.writeUInt32BE(height, 20);
    header.writeUInt32BE(Crc32(header.subarray(12, 29)), 29);
    return header;
}

// { width, height, colourType, pixels } of an 8-bit PNG.
export function DecodePng(file) {
    return InFolder((folder) => {
        const png = path.join(folder, 'image.png');
        const raw = path.join(folder, 'pixels.raw');
        writeFileSync(png, file);
        // "image.png: 24x18 uchar, 4 bands, srgb, pngload"
        const summary = execFileSync('vipsheader', [png], { encoding: 'utf8' });
        const found = /: (\d+)x(\d+) (\w+), (\d+) bands?,/.exec(summary);
        if (!found || found[3] !== 'uchar' || !(found[4] in kColourTypes))
            throw new Error(`only 8-bit grey, RGB and alpha PNGs are read here: ${summary}`);
        execFileSync('vips', ['rawsave', png, raw]);
        return { width: Number(found[1]), height: Number(found[2]),
                 colourType: kColourTypes[found[4]], pixels: new Uint8Array(readFileSync(raw)) };
    });
}

// The image as RGBA, the way a browser hands it over.
export function ToRgba({ width, height, colourType, pixels }) {
    const channels = kChannels[colourType];
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
        const p = pixels.subarray(i * channels, (i + 1) * channels);
        const grey = colourType === 0 || colourType === 4;
        rgba[4 * i] = p[0];
        rgba[4 * i + 1] = grey ? p[0] : p[1];
        rgba[4 * i + 2] = grey ? p[0] : p[2];
        rgba[4 * i + 3] = colourType === 6 ? p[3] : colourType === 4 ? p[1] : 255;
    }
    return rgba;
}
