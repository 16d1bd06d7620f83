// Shared support for the browser tests: a loopback server over build/wasm/site, Debian's chromium
// with the network kept quiet, the native orbelune as the reference (and the host's walk of JPEG
// segments, through a native tool), and page helpers that act as a user would.
import { test as base, chromium, expect } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { StartSiteServer } from '../../web/serve-site.mjs';
import { DecodePng, ToRgba } from './png.mjs';

export const kRepository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const kSiteFolder = process.env.ORBELUNE_SITE ?? path.join(kRepository, 'build/wasm/site');
export const kNativeOrbelune =
    process.env.ORBELUNE_NATIVE ?? path.join(kRepository, 'build/native-release/bin/orbelune');
const kJpegSegmentLister = path.join(path.dirname(kNativeOrbelune), 'orbelune_jpeg_segments');

// Chromium's own background traffic (updates, field trials, safe browsing, ...) would only go
// looking for a network that is not there; the site itself needs none.
export const kChromiumArguments = [
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-client-side-phishing-detection',
    '--disable-default-apps',
    '--disable-domain-reliability',
    '--disable-sync',
    '--disable-breakpad',
    '--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,AutofillServerCommunication,CertificateTransparencyComponentUpdater',
    '--metrics-recording-only',
    '--no-default-browser-check',
    '--no-first-run',
    '--no-pings',
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
    // WebGL without a GPU, for reading decoded pixels exactly.
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
];

// Given to StartSiteServer: the site served without the isolation headers it otherwise carries,
// as a host that sends none serves it.
export const kNoIsolationHeaders = { 'Cross-Origin-Opener-Policy': null,
                                     'Cross-Origin-Embedder-Policy': null };

export function LaunchChromium() {
    return chromium.launch({ executablePath: process.env.ORBELUNE_CHROMIUM ?? '/usr/bin/chromium',
                             args: kChromiumArguments });
}

export const test = base.extend({
    site: [async ({}, use) => {
        const { server, url } = await StartSiteServer(kSiteFolder, 0);
        await use(url);
        await new Promise((resolve) => server.close(resolve));
    }, { scope: 'worker' }],
    browser: [async ({}, use) => {
        const browser = await LaunchChromium();
        await use(browser);
        await browser.close();
    }, { scope: 'worker' }],
    folder: async ({}, use) => {
        const folder = mkdtempSync(path.join(tmpdir(), 'orbelune-page-'));
        await use(folder);
        rmSync(folder, { recursive: true, force: true });
    },
    page: async ({ browser, site }, use) => {
        const context = await browser.newContext({ acceptDownloads: true, baseURL: site });
        const page = await context.newPage();
        const problems = [];
        const elsewhere = [];
        page.on('pageerror', (error) => problems.push(error.message));
        // Whatever the page reads stays in it: it asks nothing of any address but its own.
        context.on('request', (request) => {
            const url = request.url();
            if (!url.startsWith(site) && !url.startsWith('blob:') && !url.startsWith('data:'))
                elsewhere.push(url);
        });
        await page.goto(site);
        await WaitUntilSettled(page);
        await use(page);
        await context.close();
        expect(problems, 'errors thrown in the page').toEqual([]);
        expect(elsewhere, 'requests to other addresses').toEqual([]);
    },
});
export { expect };

// Waits until the page has shown the result of its current settings (or a message).
export async function WaitUntilSettled(page) {
    await page.waitForFunction(() => document.body.dataset.state !== 'busy');
    return page.evaluate(() => document.body.dataset.state);
}

export async function WaitUntilReady(page) {
    expect(await WaitUntilSettled(page)).toBe('ready');
}

// Keeps the details of the page's last rendered result in window.lastRendered.
export async function WatchRenders(page) {
    await page.evaluate(() => window.addEventListener(
        'orbelune-rendered', (event) => { window.lastRendered = event.detail; }));
}

// A canvas of the page as RGBA bytes (carried out of the page as base64: a plain array of
// millions of numbers is slow to pass).
export async function ReadCanvasPixels(page, id) {
    const data = await page.evaluate((canvasId) => {
        // Whatever context the canvas has (the result may be a WebGL texture layer), it is
        // read as shown: drawn once, unscaled, into a 2D canvas.
        const canvas = document.getElementById(canvasId);
        const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
        copy.drawImage(canvas, 0, 0);
        const bytes = copy.getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return { width: canvas.width, height: canvas.height, base64: btoa(text) };
    }, id);
    return { width: data.width, height: data.height,
             pixels: new Uint8Array(Buffer.from(data.base64, 'base64')) };
}

export function ReadResultPixels(page) {
    return ReadCanvasPixels(page, 'result');
}

// An image file decoded by the browser, as RGBA bytes: for the formats the tests cannot decode
// themselves (JPEG, WebP). Opaque images only: a 2D canvas keeps colour premultiplied.
export async function DecodeInBrowser(page, bytes) {
    const data = await page.evaluate(async (base64) => {
        const file = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([file]), { colorSpaceConversion: 'none' });
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        let text = '';
        for (let i = 0; i < pixels.length; i += 0x8000)
            text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
        return { width: bitmap.width, height: bitmap.height, base64: btoa(text) };
    }, Buffer.from(bytes).toString('base64'));
    return { width: data.width, height: data.height,
             pixels: new Uint8Array(Buffer.from(data.base64, 'base64')) };
}

// A picture drawn and encoded by the browser (image/jpeg or image/webp): an asymmetric card of
// colour blocks, so that a turn or a flip shows.
export async function EncodeCardInBrowser(page, type, width, height, quality = 0.92) {
    const base64 = await page.evaluate(async ({ type, width, height, quality }) => {
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext('2d');
        context.fillStyle = '#3a7';
        context.fillRect(0, 0, width, height);
        context.fillStyle = '#e41';
        context.fillRect(2, 2, Math.floor(width / 2), Math.floor(height / 4));
        context.fillStyle = '#14e';
        context.fillRect(width - 9, height - 15, 7, 13);
        const blob = await canvas.convertToBlob({ type, quality });
        let text = '';
        const bytes = new Uint8Array(await blob.arrayBuffer());
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
    }, { type, width, height, quality });
    return Buffer.from(base64, 'base64');
}

// Peak signal-to-noise ratio of two RGBA images' colour, in decibels (Infinity when equal).
export function ColourPsnr(a, b) {
    let sum = 0, count = 0;
    for (let i = 0; i < a.length; i += 4)
        for (let c = 0; c < 3; ++c, ++count)
            sum += (a[i + c] - b[i + c]) ** 2;
    return sum === 0 ? Infinity : 10 * Math.log10((255 * 255 * count) / sum);
}

// A JPEG file's segments before its image data: [{ marker, bytes }] with marker and length,
// as the host's walk finds them.
export function ListJpegSegments(file) {
    const folder = mkdtempSync(path.join(tmpdir(), 'orbelune-jpeg-'));
    try {
        const jpeg = path.join(folder, 'image.jpg');
        writeFileSync(jpeg, file);
        const lines = execFileSync(kJpegSegmentLister, [jpeg], { encoding: 'utf8' }).split('\n');
        return lines.filter((line) => line !== '').map((line) => {
            const [marker, start, end] = line.split(' ').map(Number);
            return { marker, bytes: file.subarray(start, end) };
        });
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// A JPEG with the given whole segments put right after its start marker.
export function InsertJpegSegments(file, segments) {
    return Buffer.concat([file.subarray(0, 2), ...segments, file.subarray(2)]);
}

export function MakeJpegSegment(marker, payload) {
    const head = Buffer.from([0xff, marker, 0, 0]);
    head.writeUInt16BE(payload.length + 2, 2);
    return Buffer.concat([head, payload]);
}

// An EXIF segment, big-endian, whose first directory holds the orientation and an artist.
export function MakeExifSegment(orientation, artist) {
    const text = Buffer.from(`${artist}\0`, 'latin1');
    const tiff = Buffer.alloc(8 + 2 + 2 * 12 + 4);
    tiff.write('MM', 0, 'latin1');
    tiff.writeUInt16BE(42, 2);
    tiff.writeUInt32BE(8, 4);
    tiff.writeUInt16BE(2, 8);
    tiff.writeUInt16BE(0x0112, 10);
    tiff.writeUInt16BE(3, 12);
    tiff.writeUInt32BE(1, 14);
    tiff.writeUInt16BE(orientation, 18);
    tiff.writeUInt16BE(0x013b, 22);
    tiff.writeUInt16BE(2, 24);
    tiff.writeUInt32BE(text.length, 26);
    tiff.writeUInt32BE(tiff.length, 30);
    return MakeJpegSegment(0xe1, Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff, text]));
}

// RGBA pixels turned a quarter clockwise, as EXIF orientation 6 asks for.
export function TurnClockwise({ width, height, pixels }) {
    const turned = new Uint8Array(pixels.length);
    for (let y = 0; y < width; ++y)
        for (let x = 0; x < height; ++x) {
            const from = 4 * ((height - 1 - x) * width + y);
            turned.set(pixels.subarray(from, from + 4), 4 * (y * height + x));
        }
    return { width: height, height: width, pixels: turned };
}

// A key pressed `count` times on a control, as a user steps a slider or a number field.
export async function PressTimes(page, selector, key, count) {
    await page.focus(selector);
    for (let i = 0; i < count; ++i)
        await page.keyboard.press(key);
}

export async function OpenImage(page, name, buffer) {
    await page.setInputFiles('#image-file', { name, mimeType: 'image/png', buffer });
}

// The download a click starts, as bytes, and its suggested name.
export async function DownloadFrom(page, selector) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    const file = await download.path();
    return { name: download.suggestedFilename(), bytes: readFileSync(file) };
}

// orbelune apply (native build) on a PNG: its result as RGBA. `settingsFile` is written as the
// folder's tuvanel.dat first, otherwise the folder is empty and `options` name the settings.
export function ApplyNative(folder, input, options = [], settingsFile = null) {
    const settings = mkdtempSync(path.join(folder, 'settings-'));
    if (settingsFile)
        writeFileSync(path.join(settings, 'tuvanel.dat'), settingsFile);
    const inputFile = path.join(folder, 'input.png');
    const outputFile = path.join(folder, 'output.png');
    writeFileSync(inputFile, input);
    execFileSync(kNativeOrbelune, ['apply', inputFile, '-o', outputFile, '--quiet',
                                   '--settings-dir', settings, ...options]);
    return DecodeToRgba(readFileSync(outputFile));
}

export function DecodeToRgba(file) {
    const image = DecodePng(file);
    return { width: image.width, height: image.height, pixels: ToRgba(image) };
}

// The 20-byte settings file: radius, reserved, tone, blur, degree, little-endian.
export function SettingsFileBytes(values) {
    const bytes = Buffer.alloc(4 * values.length);
    values.forEach((value, i) => bytes.writeInt32LE(value, 4 * i));
    return bytes;
}
