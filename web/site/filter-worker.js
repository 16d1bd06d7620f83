// The page's worker: decodes the images the page hands it, keeps the current one in the
// WebAssembly module and runs the plug-in's FilterProc there, so the page never waits on it.
// Requests are served one at a time in the order they came; each answer names its request.
'use strict';
importScripts('orbelune.js');

// What an image may take of the module's memory (2 GiB at most), leaving room for the module.
const kPageMemoryBytes = 2 ** 31 - 2 ** 26;

// Browsers draw no canvas wider or taller than this.
const kLongestCanvasSide = 32767;

let g_module = null;
let g_imageId = null; // the id of the open request whose image the module holds
let g_imageSize = null; // its { width, height }
const g_started = CreateOrbeluneModule().then((module) => {
    g_module = module;
    if (!module._WebStart())
        throw new Error('the module cannot create its folders');
});
let g_queue = g_started;

// Buffers the page has drawn from and handed back, reused for the next changes: a fresh buffer
// of megabytes costs more to obtain than to fill.
let g_spareBuffers = [];

self.onmessage = (event) => {
    const request = event.data;
    if (request.kind === 'spare') {
        g_spareBuffers.push(...request.buffers);
        return;
    }
    g_queue = g_queue
        .then(() => ServeRequest(request))
        .catch((error) => Answer({ kind: 'failed', id: request.id, message: String(error) }));
};

function Answer(message, transfer = []) {
    self.postMessage(message, transfer);
}

function ServeRequest(request) {
    switch (request.kind) {
    case 'start':
        return Answer({ kind: 'started', id: request.id, ...ReadSettingFields() });
    case 'open':
        return OpenImage(request);
    case 'render':
        return RenderImage(request);
    case 'save-settings':
        return SaveSettingsFile(request);
    case 'load-settings':
        return LoadSettingsFile(request);
    case 'save-image':
        return SaveResultImage(request);
    default:
        throw new Error(`unknown request ${request.kind}`);
    }
}

// The values a user sets, from the plug-in's own table: name, range and place in the
// settings record; and the defaults of the whole record, in the file's order.
function ReadSettingFields() {
    g_module._WebResetSettings();
    const defaults = ReadSettings();
    const fields = [];
    for (let setting = 0; setting < g_module._WebSettingCount(); ++setting) {
        const index = g_module._WebSettingFileIndex(setting);
        fields.push({
            name: g_module.UTF8ToString(g_module._WebSettingName(setting)),
            minimum: g_module._WebSettingLow(setting),
            maximum: g_module._WebSettingHigh(setting),
            index,
        });
    }
    return { fields, defaults };
}

function WriteSettings(settings) {
    g_module.HEAP32.set(settings, g_module._WebSettingsAddress() / 4);
}

function ReadSettings() {
    const start = g_module._WebSettingsAddress() / 4;
    return Array.from(g_module.HEAP32.subarray(start, start + 5));
}

function DescribeTooLarge(width, height) {
    if (!g_module._WebSizeAccepted(width, height))
        return `${width} × ${height} pixels is too large for the plug-in (its buffers must stay ` +
               'under 2 GiB)';
    if (g_module._WebImageBytesNeeded(width, height) > kPageMemoryBytes)
        return `${width} × ${height} pixels is too large for the page's memory`;
    if (width > kLongestCanvasSide || height > kLongestCanvasSide)
        return `${width} × ${height} pixels is too large for the page to show ` +
               `(at most ${kLongestCanvasSide} pixels a side)`;
    return null;
}

// Hands the opened file's first bytes to the module (all of them for a JPEG whose header runs
// on), which reads the size its header states, before the browser decodes it, and keeps a JPEG's
// EXIF and colour profile for a JPEG saved from it. { width, height }, or null when the header
// states none the module knows.
function ReadOpenedFile(bytes) {
    let count = Math.min(bytes.length, g_module._WebOpenedFileStart());
    for (;;) {
        const address = g_module._WebReserveOpenedFile(count);
        if (!address)
            return null;
        g_module.HEAPU8.set(bytes.subarray(0, count), address);
        const read = g_module._WebReadOpenedFile(bytes.length);
        if (read >= 0)
            return read ? { width: g_module._WebHeaderWidth(), height: g_module._WebHeaderHeight() }
                        : null;
        count = bytes.length;
    }
}

async function OpenImage(request) {
    const fail = (message) => Answer({ kind: 'failed', id: request.id, message });
    const bytes = new Uint8Array(request.bytes);
    if (bytes.length === 0)
        return fail(`${request.name}: the file is empty`);
    const header = ReadOpenedFile(bytes);
    if (header) {
        const tooLarge = DescribeTooLarge(header.width, header.height);
        if (tooLarge)
            return fail(`${request.name}: ${tooLarge}`);
    }
    let bitmap;
    try {
        bitmap = await createImageBitmap(new Blob([bytes]),
                                         { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    } catch (error) {
        return fail(`${request.name}: not an image this browser can decode`);
    }
    try {
        const { width, height } = bitmap;
        const tooLarge = DescribeTooLarge(width, height);
        if (tooLarge)
            return fail(`${request.name}: ${tooLarge}`);
        const source = g_module._WebPrepareImage(width, height);
        if (!source)
            return fail(`${request.name}: ${width} × ${height} pixels is too large for the page's memory`);
        const target = g_module.HEAPU8.subarray(source, source + 4 * width * height);
        if (!ReadBitmapPixels(bitmap, target))
            return fail(`${request.name}: the browser could not hand over its pixels`);
        g_module._WebKeepNewImage();
        g_module._WebKeepOpenedFileSegments();
        g_imageId = request.id;
        g_imageSize = { width, height };
        const original = target.slice();
        Answer({ kind: 'opened', id: request.id, name: request.name, width, height,
                 pixels: original.buffer }, [original.buffer]);
    } finally {
        bitmap.close();
    }
}

// The decoded pixels exactly as stored: a WebGL texture keeps colour under any alpha (a 2D
// canvas keeps premultiplied colour, which loses it where alpha is low), so that is tried first.
function ReadBitmapPixels(bitmap, target) {
    return ReadBitmapThroughTexture(bitmap, target) || ReadBitmapThroughCanvas(bitmap, target);
}

function ReadBitmapThroughTexture(bitmap, target) {
    const { width, height } = bitmap;
    const canvas = new OffscreenCanvas(1, 1);
    const gl = canvas.getContext('webgl2', { premultipliedAlpha: false, antialias: false });
    if (!gl)
        return false;
    try {
        if (width > gl.getParameter(gl.MAX_TEXTURE_SIZE) ||
            height > gl.getParameter(gl.MAX_TEXTURE_SIZE))
            return false;
        const texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
        gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
        const framebuffer = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE)
            return false;
        gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
        // Texture row 0 is the image's top row, so the rows come out top first.
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, target);
        return gl.getError() === gl.NO_ERROR;
    } finally {
        gl.getExtension('WEBGL_lose_context')?.loseContext();
    }
}

function ReadBitmapThroughCanvas(bitmap, target) {
    const { width, height } = bitmap;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context)
        return false;
    context.drawImage(bitmap, 0, 0);
    target.set(context.getImageData(0, 0, width, height).data);
    return true;
}

// Runs the filter and hands over what changed in the result since the last run the page drew:
// rectangles (x, y, width, height) and their RGBA rows one after another. A request made for an
// image that has since been replaced is not run, so every run's changes reach the page.
function RenderImage(request) {
    if (request.imageId !== g_imageId)
        return Answer({ kind: 'not-rendered', id: request.id });
    WriteSettings(request.settings);
    const started = performance.now();
    const done = g_module._WebApplyFilter();
    const filterMilliseconds = performance.now() - started;
    if (!done)
        return Answer({ kind: 'failed', id: request.id,
                        message: 'the plug-in could not filter this image (out of memory)' });
    const { rectangles, pixels } = TakeChanges(request.width, request.height);
    Answer({ kind: 'rendered', id: request.id, imageId: request.imageId,
             settings: request.settings, rectangles: rectangles.buffer, pixels: pixels.buffer,
             filterMilliseconds }, [rectangles.buffer, pixels.buffer]);
}

// The changed rectangles and their pixels; the whole result as one when the module has no
// memory left to gather them in.
function TakeChanges(width, height) {
    const count = g_module._WebTakeChanges();
    if (count < 0) {
        const address = g_module._WebResultAddress();
        const pixels = g_module.HEAPU8.slice(address, address + 4 * width * height);
        g_module._WebForgetChanges();
        return { rectangles: Int32Array.of(0, 0, width, height), pixels };
    }
    const rectangles = g_module._WebChangedRectangles() / 4;
    const address = g_module._WebChangedPixels();
    const bytes = g_module._WebChangedPixelBytes();
    // The smallest that holds them; the others wait for a larger change.
    const fitting = g_spareBuffers.filter((buffer) => buffer.byteLength >= bytes);
    const spare = fitting.reduce((best, buffer) =>
        (best && best.byteLength <= buffer.byteLength ? best : buffer), null);
    g_spareBuffers = g_spareBuffers.filter((buffer) => buffer !== spare).slice(-2);
    // A new one has room to spare, as the next changes are of about the same size.
    const pixels = new Uint8Array(spare ?? new ArrayBuffer(Math.ceil(1.25 * bytes)), 0, bytes);
    pixels.set(g_module.HEAPU8.subarray(address, address + bytes));
    return { rectangles: g_module.HEAP32.slice(rectangles, rectangles + 4 * count), pixels };
}

function TakeFileBytes(size) {
    const address = g_module._WebFileAddress();
    return g_module.HEAPU8.slice(address, address + size);
}

function SaveSettingsFile(request) {
    WriteSettings(request.settings);
    const size = g_module._WebSaveSettingsFile();
    if (size < 0)
        throw new Error('the settings could not be written');
    const bytes = TakeFileBytes(size);
    Answer({ kind: 'settings-saved', id: request.id, bytes: bytes.buffer }, [bytes.buffer]);
}

function LoadSettingsFile(request) {
    // The plug-in reads at most 20 bytes, so what lies beyond the first few changes nothing.
    const bytes = new Uint8Array(request.bytes).subarray(0, 64);
    const address = g_module._WebReserveFile(bytes.length);
    if (!address)
        throw new Error('no memory for the settings file');
    g_module.HEAPU8.set(bytes, address);
    WriteSettings(request.settings);
    if (!g_module._WebLoadSettingsFile())
        throw new Error('the settings file could not be read');
    Answer({ kind: 'settings-loaded', id: request.id, settings: ReadSettings() });
}

// "Save image": the module's PNG of the last result, or (for another type) the same pixels
// encoded by the browser, with a JPEG input's EXIF and colour profile carried into a JPEG. The
// answer names the type the browser wrote, which is PNG when it cannot write the one asked for.
async function SaveResultImage(request) {
    if (request.type === 'image/png') {
        const size = g_module._WebEncodeResultPng();
        if (size < 0)
            throw new Error('the image could not be encoded');
        const bytes = TakeFileBytes(size);
        return Answer({ kind: 'image-saved', id: request.id, bytes: bytes.buffer, type: request.type },
                      [bytes.buffer]);
    }
    if (!g_imageSize)
        throw new Error('the image could not be encoded');
    const { width, height } = g_imageSize;
    const address = g_module._WebResultAddress();
    const pixels = new Uint8ClampedArray(4 * width * height);
    pixels.set(g_module.HEAPU8.subarray(address, address + pixels.length));
    if (request.type === 'image/jpeg') {
        // JPEG holds no alpha: the colour is saved as it is, as orbelune apply saves it.
        for (let i = 3; i < pixels.length; i += 4)
            pixels[i] = 255;
    }
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    const blob = await canvas.convertToBlob({ type: request.type, quality: request.quality / 100 });
    let bytes = new Uint8Array(await blob.arrayBuffer());
    if (blob.type === 'image/jpeg')
        bytes = CarryJpegSegments(bytes);
    Answer({ kind: 'image-saved', id: request.id, bytes: bytes.buffer, type: blob.type },
           [bytes.buffer]);
}

// The encoded JPEG with the current image's EXIF and colour profile segments, through the module.
function CarryJpegSegments(encoded) {
    const address = g_module._WebReserveEncodedJpeg(encoded.length);
    if (!address)
        throw new Error('no memory for the saved image');
    g_module.HEAPU8.set(encoded, address);
    const size = g_module._WebCarryJpegSegments();
    if (size < 0)
        throw new Error('no memory for the saved image');
    if (size === 0)
        return encoded;
    const carried = g_module._WebCarriedJpegAddress();
    return g_module.HEAPU8.slice(carried, carried + size);
}
