// Small BMP and GIF writers for the browser tests, so that formats other than PNG are opened
// from bytes chosen exactly.

// 24-bit bottom-up BMP from RGB pixels (rows top first).
export function EncodeBmp({ width, height, pixels }) {
    const stride = Math.ceil((3 * width) / 4) * 4;
    const file = Buffer.alloc(54 + stride * height);
    file.write('BM', 0, 'latin1');
    file.writeUInt32LE(file.length, 2);
    file.writeUInt32LE(54, 10);
    file.writeUInt32LE(40, 14);
    file.writeInt32LE(width, 18);
    file.writeInt32LE(height, 22);
    file.writeUInt16LE(1, 26);
    file.writeUInt16LE(24, 28);
    file.writeUInt32LE(stride * height, 34);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
            const from = 3 * (y * width + x);
            const to = 54 + (height - 1 - y) * stride + 3 * x;
            file[to] = pixels[from + 2];
            file[to + 1] = pixels[from + 1];
            file[to + 2] = pixels[from];
        }
    return file;
}

// LZW codes of 9 bits for 8-bit indices: a clear code every 200 indices keeps the table from
// ever needing wider codes, so no string matching is needed at all.
function CompressIndices(indices) {
    const bytes = [];
    let bits = 0, count = 0;
    const put = (code) => {
        bits |= code << count;
        count += 9;
        while (count >= 8) {
            bytes.push(bits & 0xff);
            bits >>>= 8;
            count -= 8;
        }
    };
    for (let i = 0; i < indices.length; ++i) {
        if (i % 200 === 0)
            put(256);
        put(indices[i]);
    }
    put(257);
    if (count > 0)
        bytes.push(bits & 0xff);
    const blocks = [8];
    for (let i = 0; i < bytes.length; i += 255) {
        const block = bytes.slice(i, i + 255);
        blocks.push(block.length, ...block);
    }
    blocks.push(0);
    return blocks;
}

// An animated GIF: one 256-colour palette, one frame per array of indices (width x height each).
export function EncodeGif({ width, height, palette, frames }) {
    const bytes = [...Buffer.from('GIF89a', 'latin1'), width & 0xff, width >> 8, height & 0xff,
                   height >> 8, 0xf7, 0, 0];
    for (let i = 0; i < 256; ++i)
        bytes.push(...(palette[i] ?? [0, 0, 0]));
    for (const indices of frames) {
        bytes.push(0x21, 0xf9, 4, 0, 10, 0, 0, 0);
        bytes.push(0x2c, 0, 0, 0, 0, width & 0xff, width >> 8, height & 0xff, height >> 8, 0);
        bytes.push(...CompressIndices(indices));
    }
    bytes.push(0x3b);
    return Buffer.from(bytes);
}
