// A JPEG file's colour profile and EXIF segments: read from the file the user opened, and put
// into the JPEG the page saves, with the EXIF orientation set to 1 because the saved pixels are
// already upright. Only the markers are walked; no image data is decoded.

const kExifName = 'Exif\0\0';
const kProfileName = 'ICC_PROFILE\0';
const kOrientationTag = 0x0112;

function StartsWith(bytes, offset, text) {
    if (bytes.length < offset + text.length)
        return false;
    for (let i = 0; i < text.length; ++i)
        if (bytes[offset + i] !== text.charCodeAt(i))
            return false;
    return true;
}

function IsJpeg(bytes) {
    return bytes.length >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
}

// The segments before the image data: { marker, start, end } with start at the 0xFF of the
// marker and end past its payload. Stops at the start of scan or at anything malformed.
function ListSegments(bytes) {
    const segments = [];
    let offset = 2;
    while (offset + 4 <= bytes.length && bytes[offset] === 0xff) {
        const marker = bytes[offset + 1];
        if (marker === 0xff) {
            offset += 1;
            continue;
        }
        if (marker === 0xda || marker === 0xd9)
            break;
        const length = (bytes[offset + 2] << 8) | bytes[offset + 3];
        if (length < 2 || offset + 2 + length > bytes.length)
            break;
        segments.push({ marker, start: offset, end: offset + 2 + length });
        offset += 2 + length;
    }
    return segments;
}

// { exif, profile }: the first EXIF segment and every colour profile segment, each as whole
// segments (marker and length included), or null when the file is no JPEG or has neither.
export function ReadJpegMetadata(bytes) {
    if (!IsJpeg(bytes))
        return null;
    let exif = null;
    const profile = [];
    for (const { marker, start, end } of ListSegments(bytes)) {
        if (marker === 0xe1 && exif === null && StartsWith(bytes, start + 4, kExifName))
            exif = bytes.slice(start, end);
        else if (marker === 0xe2 && StartsWith(bytes, start + 4, kProfileName))
            profile.push(bytes.slice(start, end));
    }
    return exif || profile.length > 0 ? { exif, profile } : null;
}

// A copy of an EXIF segment whose first directory's orientation, if it has one, says 1.
export function ResetExifOrientation(segment) {
    const copy = segment.slice();
    const tiff = 4 + kExifName.length;
    if (copy.length < tiff + 8)
        return copy;
    const view = new DataView(copy.buffer, copy.byteOffset + tiff, copy.length - tiff);
    const order = String.fromCharCode(copy[tiff], copy[tiff + 1]);
    if (order !== 'II' && order !== 'MM')
        return copy;
    const little = order === 'II';
    const directory = view.getUint32(4, little);
    if (directory + 2 > view.byteLength)
        return copy;
    const count = view.getUint16(directory, little);
    for (let i = 0; i < count; ++i) {
        const entry = directory + 2 + 12 * i;
        if (entry + 12 > view.byteLength)
            break;
        // A SHORT with one value holds it in the first two bytes of the value field.
        if (view.getUint16(entry, little) === kOrientationTag && view.getUint16(entry + 2, little) === 3)
            view.setUint16(entry + 8, 1, little);
    }
    return copy;
}

// The encoded JPEG with the EXIF segment (orientation reset) and the profile segments of the
// input inserted after its JFIF header; any of its own of the same kinds are left out.
export function AddJpegMetadata(encoded, metadata) {
    if (!metadata || !IsJpeg(encoded))
        return encoded;
    const segments = ListSegments(encoded);
    const own = segments.filter(({ marker, start }) =>
        (marker === 0xe1 && StartsWith(encoded, start + 4, kExifName)) ||
        (marker === 0xe2 && StartsWith(encoded, start + 4, kProfileName)));
    const jfif = segments.length > 0 && segments[0].marker === 0xe0 ? segments[0] : null;
    const insertAt = jfif ? jfif.end : 2;
    const inserted = [];
    if (metadata.exif)
        inserted.push(ResetExifOrientation(metadata.exif));
    inserted.push(...metadata.profile);
    const parts = [encoded.subarray(0, insertAt), ...inserted];
    let offset = insertAt;
    for (const { start, end } of own) {
        if (start < offset)
            continue;
        parts.push(encoded.subarray(offset, start));
        offset = end;
    }
    parts.push(encoded.subarray(offset));
    const result = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
    let at = 0;
    for (const part of parts) {
        result.set(part, at);
        at += part.length;
    }
    return result;
}
