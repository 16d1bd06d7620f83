// Shared support for the browser tests: a loopback server over build/wasm/site, Debian's chromium
// with the network kept quiet, the native orbelune as the reference, and page helpers that act
// as a user would.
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

// The #result canvas as RGBA bytes (carried out of the page as base64: a plain array of
// millions of numbers is slow to pass).
export async function ReadResultPixels(page) {
    const data = await page.evaluate(() => {
        const canvas = document.getElementById('result');
        const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return { width: canvas.width, height: canvas.height, base64: btoa(text) };
    });
    return { width: data.width, height: data.height,
             pixels: new Uint8Array(Buffer.from(data.base64, 'base64')) };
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
