// Minimal 8-bit PNG writing and reading for the browser tests: fixtures are written exactly as
// chosen, and results are read back exactly, with nothing but node's zlib.
import { deflateSync, inflateSync } from 'node:zlib';

const kSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// Bytes per pixel of each 8-bit colour type: grey, RGB, grey + alpha, RGBA.
const kChannels = { 0: 1, 2: 3, 4: 2, 6: 4 };

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function Crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes)
        c = kCrcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function Chunk(type, data) {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(Crc32(body));
    return Buffer.concat([length, body, crc]);
}

// The header chunk alone: enough for a reader that looks at the size before decoding.
export function EncodePngHeader(width, height, colourType = 2) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    header[9] = colourType;
    return Buffer.concat([kSignature, Chunk('IHDR', header)]);
}

// pixels: width x height x channels bytes, rows top first, no filtering.
export function EncodePng({ width, height, colourType, pixels }) {
    const stride = width * kChannels[colourType];
    const raw = Buffer.alloc((stride + 1) * height);
    for (let row = 0; row < height; ++row)
        Buffer.from(pixels.buffer, pixels.byteOffset + row * stride, stride)
            .copy(raw, row * (stride + 1) + 1);
    return Buffer.concat([EncodePngHeader(width, height, colourType),
                          Chunk('IDAT', deflateSync(raw)), Chunk('IEND', Buffer.alloc(0))]);
}

function Paeth(a, b, c) {
    const p = a + b - c;
    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// { width, height, colourType, pixels } of an 8-bit, non-interlaced PNG.
export function DecodePng(file) {
    const bytes = Buffer.from(file);
    if (!bytes.subarray(0, 8).equals(kSignature))
        throw new Error('not a PNG file');
    let offset = 8, width = 0, height = 0, colourType = -1;
    const data = [];
    while (offset < bytes.length) {
        const length = bytes.readUInt32BE(offset);
        const type = bytes.toString('latin1', offset + 4, offset + 8);
        const body = bytes.subarray(offset + 8, offset + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            colourType = body[9];
            if (body[8] !== 8 || body[12] !== 0 || !(colourType in kChannels))
                throw new Error('only 8-bit non-interlaced grey, RGB and alpha PNGs are read here');
        } else if (type === 'IDAT') {
            data.push(body);
        }
        offset += 12 + length;
    }
    const channels = kChannels[colourType];
    const stride = width * channels;
    const raw = inflateSync(Buffer.concat(data));
    const pixels = new Uint8Array(stride * height);
    for (let row = 0; row < height; ++row) {
        const filter = raw[row * (stride + 1)];
        const line = raw.subarray(row * (stride + 1) + 1, (row + 1) * (stride + 1));
        const out = pixels.subarray(row * stride, (row + 1) * stride);
        const up = row > 0 ? pixels.subarray((row - 1) * stride, row * stride) : new Uint8Array(stride);
        for (let i = 0; i < stride; ++i) {
            const left = i >= channels ? out[i - channels] : 0;
            const upLeft = i >= channels ? up[i - channels] : 0;
            const predictor = [0, left, up[i], (left + up[i]) >> 1, Paeth(left, up[i], upLeft)][filter];
            if (predictor === undefined)
                throw new Error(`unknown PNG filter ${filter}`);
            out[i] = (line[i] + predictor) & 0xff;
        }
    }
    return { width, height, colourType, pixels };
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
