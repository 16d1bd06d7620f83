// Offline: after one visit the page opens and works with no network, from the files its service
// worker keeps, with the headers they were served with, and the isolation headers where the host
// sent none; a changed site replaces those files.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { StartSiteServer } from '../../web/serve-site.mjs';
import { ApplyNative, ReadResultPixels, WaitUntilReady, WatchRenders, expect,
         kNoIsolationHeaders, kRepository, kSiteFolder, test } from './fixtures.mjs';

const kSample = readFileSync(path.join(kRepository, 'samples/coffee.png'));

// Waits until the service worker is active and controls the page.
async function WaitUntilKept(page) {
    await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        if (!navigator.serviceWorker.controller)
            await new Promise((resolve) =>
                navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    });
}

async function ReloadOffline(page, context) {
    await context.setOffline(true);
    await page.reload();
    await WaitUntilReady(page);
}

test('after one visit the page opens and filters with no network', async ({ page, folder }) => {
    await WaitUntilKept(page);
    await ReloadOffline(page, page.context());
    expect(Buffer.from((await ReadResultPixels(page)).pixels)
        .equals(Buffer.from(ApplyNative(folder, kSample).pixels))).toBe(true);
    await page.focus('#degree');
    await page.keyboard.press('ArrowRight');
    await WaitUntilReady(page);
    expect(Buffer.from((await ReadResultPixels(page)).pixels)
        .equals(Buffer.from(ApplyNative(folder, kSample, ['--degree', '61']).pixels))).toBe(true);
});

// Serves the given folder with the headers; a fresh browser context visits it.
async function Visit(browser, root, headers = {}) {
    const { server, url } = await StartSiteServer(root, 0, headers);
    const context = await browser.newContext({ baseURL: url });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(url);
    await WaitUntilReady(page);
    await WaitUntilKept(page);
    const close = async () => {
        await context.close();
        await new Promise((resolve) => server.close(resolve));
        expect(problems, 'errors thrown in the page').toEqual([]);
    };
    return { page, context, close };
}

test('the page served cross-origin isolated stays so offline', async ({ browser }) => {
    const isolation = { 'Cross-Origin-Opener-Policy': 'same-origin',
                        'Cross-Origin-Embedder-Policy': 'require-corp' };
    const { page, context, close } = await Visit(browser, kSiteFolder, isolation);
    try {
        expect(await page.evaluate(() => self.crossOriginIsolated)).toBe(true);
        await ReloadOffline(page, context);
        expect(await page.evaluate(() => self.crossOriginIsolated)).toBe(true);
    } finally {
        await close();
    }
});

test('a host that sends no isolation headers: from the next visit the worker supplies them',
     async ({ browser, folder }) => {
    const { page, close } = await Visit(browser, kSiteFolder, kNoIsolationHeaders);
    try {
        expect(await page.evaluate(() => self.crossOriginIsolated)).toBe(false);
        await page.reload();
        await WaitUntilReady(page);
        expect(await page.evaluate(() => self.crossOriginIsolated)).toBe(true);
        await WatchRenders(page);
        // The module starts its threads once the first result is shown, and they load beside
        // the page; each step renders once more.
        let degree = 60;
        await expect.poll(async () => {
            await page.focus('#degree');
            await page.keyboard.press('ArrowRight');
            degree += 1;
            await WaitUntilReady(page);
            return page.evaluate(() => window.lastRendered.threads);
        }).toBeGreaterThan(1);
        expect(Buffer.from((await ReadResultPixels(page)).pixels)
            .equals(Buffer.from(ApplyNative(folder, kSample, ['--degree', String(degree)]).pixels)))
            .toBe(true);
    } finally {
        await close();
    }
});

test('a changed site replaces the kept files at the next visit', async ({ browser }) => {
    const root = mkdtempSync(path.join(tmpdir(), 'orbelune-site-'));
    try {
        cpSync(kSiteFolder, root, { recursive: true });
        const { page, context, close } = await Visit(browser, root);
        try {
            const cachesBefore = await page.evaluate(() => caches.keys());
            expect(cachesBefore.length).toBe(1);

            // The site changes: its page gets a new title and the build writes a new worker.
            const index = path.join(root, 'index.html');
            writeFileSync(index, readFileSync(index, 'utf8').replace(
                '<title>Orbelune: live preview</title>', '<title>Orbelune: changed</title>'));
            execFileSync('cmake', [`-DSITE_DIR=${root}`,
                                   `-DTEMPLATE=${path.join(kRepository, 'web/site/sw.js')}`,
                                   '-P', path.join(kRepository, 'web/WriteServiceWorker.cmake')]);

            // The browser looks for a new worker at the next visit; it takes over once installed.
            await page.reload();
            await WaitUntilReady(page);
            await page.evaluate(async () => {
                const registration = await navigator.serviceWorker.getRegistration();
                await registration.update();
                const worker = registration.installing ?? registration.waiting;
                if (!worker || worker.state === 'activated')
                    return;
                await new Promise((resolve, reject) => worker.addEventListener('statechange', () => {
                    if (worker.state === 'activated')
                        resolve();
                    else if (worker.state === 'redundant')
                        reject(new Error('the new service worker was not installed'));
                }));
            });
            await page.reload();
            await WaitUntilReady(page);
            expect(await page.title()).toBe('Orbelune: changed');
            const cachesAfter = await page.evaluate(() => caches.keys());
            expect(cachesAfter.length).toBe(1);
            expect(cachesAfter).not.toEqual(cachesBefore);
            await ReloadOffline(page, context);
            expect(await page.title()).toBe('Orbelune: changed');
        } finally {
            await close();
        }
    } finally {
        rmSync(root, { recursive: true, force: true });
    }
});
