// "Save image" in the chosen format: the exact PNG the filter module writes, or JPEG or WebP
// encoded by the browser from that PNG's pixels. A JPEG keeps the EXIF and colour profile of a
// JPEG input. The pixels come from the PNG because only it holds the colour under every alpha.
import { AddJpegMetadata } from './jpeg-segments.js';

export const kSaveFormats = {
    png: { type: 'image/png', extension: 'png', lossy: false },
    jpeg: { type: 'image/jpeg', extension: 'jpg', lossy: true },
    webp: { type: 'image/webp', extension: 'webp', lossy: true },
};

function Paeth(left, up, upLeft) {
    const estimate = left + up - upLeft;
    const toLeft = Math.abs(estimate - left);
    const toUp = Math.abs(estimate - up);
    const toUpLeft = Math.abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// The RGBA pixels of an 8-bit RGBA, non-interlaced PNG (the kind the module writes), with
// colour kept under every alpha, which no canvas does. { width, height, pixels } or null.
async function ReadPngPixels(png) {
    const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
    const type = (offset) => String.fromCharCode(...png.subarray(offset + 4, offset + 8));
    if (png.length < 33 || type(8) !== 'IHDR' || png[24] !== 8 || png[25] !== 6 || png[28] !== 0)
        return null;
    const width = view.getUint32(16), height = view.getUint32(20);
    const data = [];
    for (let offset = 8; offset + 12 <= png.length;) {
        const length = view.getUint32(offset);
        if (type(offset) === 'IDAT')
            data.push(png.subarray(offset + 8, offset + 8 + length));
        offset += 12 + length;
    }
    const stream = new Blob(data).stream().pipeThrough(new DecompressionStream('deflate'));
    const filtered = new Uint8Array(await new Response(stream).arrayBuffer());
    const stride = 4 * width;
    if (filtered.length < (stride + 1) * height)
        return null;
    const pixels = new Uint8ClampedArray(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = filtered[y * (stride + 1)];
        const from = y * (stride + 1) + 1, to = y * stride;
        for (let x = 0; x < stride; ++x) {
            const left = x >= 4 ? pixels[to + x - 4] : 0;
            const up = y > 0 ? pixels[to + x - stride] : 0;
            let prediction = 0;
            if (filter === 1)
                prediction = left;
            else if (filter === 2)
                prediction = up;
            else if (filter === 3)
                prediction = (left + up) >> 1;
            else if (filter === 4)
                prediction = Paeth(left, up, x >= 4 && y > 0 ? pixels[to + x - stride - 4] : 0);
            pixels[to + x] = (filtered[from + x] + prediction) & 0xff;
        }
    }
    return { width, height, pixels };
}

// The file to download: { bytes, type, extension }, or { message } when it cannot be made.
export async function EncodeSavedImage(format, quality, png, metadata) {
    const chosen = kSaveFormats[format] ?? kSaveFormats.png;
    if (!chosen.lossy)
        return { bytes: png, type: chosen.type, extension: chosen.extension };
    const image = await ReadPngPixels(png);
    if (!image)
        return { message: 'the result could not be read back for encoding' };
    if (chosen.type === 'image/jpeg') {
        // JPEG holds no alpha: the colour is saved as it is, as orbelune apply saves it.
        for (let i = 3; i < image.pixels.length; i += 4)
            image.pixels[i] = 255;
    }
    const canvas = new OffscreenCanvas(image.width, image.height);
    canvas.getContext('2d').putImageData(new ImageData(image.pixels, image.width, image.height), 0, 0);
    const blob = await canvas.convertToBlob({ type: chosen.type, quality: quality / 100 });
    if (blob.type !== chosen.type)
        return { message: `this browser cannot write ${format.toUpperCase()} images` };
    let bytes = new Uint8Array(await blob.arrayBuffer());
    if (chosen.type === 'image/jpeg')
        bytes = AddJpegMetadata(bytes, metadata);
    return { bytes, type: chosen.type, extension: chosen.extension };
}
