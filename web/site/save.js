// "Save image" in the chosen format: the exact PNG the filter module writes, or JPEG or WebP
// encoded by the browser from the same result pixels, on the worker, which keeps a JPEG input's
// EXIF and colour profile in a JPEG. The pixels are the module's because only they hold the
// colour under every alpha, which no canvas does.

export const kSaveFormats = {
    png: { type: 'image/png', extension: 'png', lossy: false },
    jpeg: { type: 'image/jpeg', extension: 'jpg', lossy: true },
    webp: { type: 'image/webp', extension: 'webp', lossy: true },
};

// The file to download: { bytes, type, extension }, or { message } when it cannot be made.
// `ask` sends the worker a request and gives its answer.
export async function EncodeSavedImage(format, quality, ask) {
    const chosen = kSaveFormats[format] ?? kSaveFormats.png;
    const answer = await ask({ kind: 'save-image', type: chosen.type, quality });
    if (answer.kind !== 'image-saved')
        return { message: answer.message };
    if (answer.type !== chosen.type)
        return { message: `this browser cannot write ${format.toUpperCase()} images` };
    return { bytes: new Uint8Array(answer.bytes), type: chosen.type, extension: chosen.extension };
}
