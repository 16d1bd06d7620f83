// Reads an image's width and height from its header, before anything is decoded, so that a file
// too large for the plug-in or for the page's memory is refused without the browser decoding it.
// Loaded by the worker with importScripts; knows PNG, GIF, BMP, JPEG and WebP.
'use strict';

// { width, height } from the file's first bytes, or null when the format is not one of these or
// the header is cut short (the browser then decides whether it can decode the file).
function ReadImageSize(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const has = (offset, text) =>
        bytes.length >= offset + text.length &&
        [...text].every((character, i) => bytes[offset + i] === character.charCodeAt(0));
    const size = (width, height) => ({ width, height });

    if (has(0, '\x89PNG\r\n\x1a\n') && has(12, 'IHDR') && bytes.length >= 24)
        return size(view.getUint32(16), view.getUint32(20));
    if ((has(0, 'GIF87a') || has(0, 'GIF89a')) && bytes.length >= 10)
        return size(view.getUint16(6, true), view.getUint16(8, true));
    if (has(0, 'BM') && bytes.length >= 26)
        return size(Math.abs(view.getInt32(18, true)), Math.abs(view.getInt32(22, true)));
    if (has(0, 'RIFF') && has(8, 'WEBP'))
        return ReadWebpSize(bytes, view, has, size);
    if (bytes.length >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8)
        return ReadJpegSize(bytes, view, size);
    return null;
}

function ReadWebpSize(bytes, view, has, size) {
    if (has(12, 'VP8X') && bytes.length >= 30)
        return size(1 + (view.getUint32(24, true) & 0xffffff),
                    1 + (view.getUint32(27, true) & 0xffffff));
    if (has(12, 'VP8L') && bytes.length >= 25) {
        const bits = view.getUint32(21, true);
        return size(1 + (bits & 0x3fff), 1 + ((bits >>> 14) & 0x3fff));
    }
    if (has(12, 'VP8 ') && bytes.length >= 30)
        return size(view.getUint16(26, true) & 0x3fff, view.getUint16(28, true) & 0x3fff);
    return null;
}

// Walks the markers up to the first start-of-frame (SOF0 ... SOF15 without DHT, JPG and DAC).
function ReadJpegSize(bytes, view, size) {
    let offset = 2;
    while (offset + 9 <= bytes.length) {
        if (bytes[offset] !== 0xff)
            return null;
        const marker = bytes[offset + 1];
        if (marker === 0xff) {
            offset += 1;
            continue;
        }
        const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 &&
                        marker !== 0xcc;
        if (isFrame)
            return size(view.getUint16(offset + 7), view.getUint16(offset + 5));
        if (marker === 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker === 0x01) {
            offset += 2;
            continue;
        }
        offset += 2 + view.getUint16(offset + 2);
    }
    return null;
}
