// Times the page in Debian's chromium at 1, 3 and 12 MP: from a slider change until the new
// frame is on screen (the state "ready" again, then the next animation frame), and the filter run
// alone in WebAssembly (timed in the worker around FilterProc), each as the median of several
// changes, beside its target; then the ratio of the filter run to the native build's filter run
// of the same size, read from the native benchmark's JSON output: with its workers, and on one
// thread. The page is timed twice in one browser: served cross-origin isolated (the module on
// threads) and without isolation (on one thread); before either, its opening, from the address
// to the sample's first result, in fresh visits. The machine's load is printed before and after,
// as the figures depend on it.
//   node tests/web/page-benchmark.mjs NATIVE_WORKERS.json NATIVE_ONE_THREAD.json
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';

import { LaunchChromium, kNoIsolationHeaders, kSiteFolder } from './fixtures.mjs';
import { EncodePng } from './png.mjs';
import { StartSiteServer } from '../../web/serve-site.mjs';

// Targets for the change until the new frame is on screen, in milliseconds (none at 1 MP). The
// last case sets the smoothing the page's threads take the most of, and keeps it: it comes last.
const kSizes = [
    { name: '1 MP defaults', width: 1152, height: 864, target: null },
    { name: '3 MP defaults', width: 2048, height: 1536, target: 16 },
    { name: '12 MP defaults', width: 4000, height: 3000, target: 33 },
    { name: '12 MP blur 10 radius 100', width: 4000, height: 3000, target: null,
      settings: async (page) => {
          await page.click('#radius');
          await page.keyboard.press('Control+A');
          await page.keyboard.type('100');
          await page.focus('#blur');
          await page.keyboard.press('End');
      } },
];
const kChanges = 15;
const kOpenings = 7;

// The two ways the page may be served: with the isolation headers serve-site.mjs sends, and
// without them.
const kServings = [
    { name: 'isolated', headers: {} },
    { name: 'not isolated', headers: kNoIsolationHeaders },
];

function ReadNativeFilterRuns(file) {
    const report = JSON.parse(readFileSync(file, 'utf8'));
    const runs = new Map();
    for (const entry of report.benchmarks)
        if (entry.name.includes(' / filter run/'))
            runs.set(entry.name.split(' / ')[0], entry.part_ms);
    return runs;
}

// A photograph-like test card: smooth gradients with some texture, opaque.
function MakeImage(width, height) {
    const pixels = new Uint8Array(width * height * 3);
    for (let y = 0, i = 0; y < height; ++y)
        for (let x = 0; x < width; ++x, i += 3) {
            pixels[i] = (x * 255) / width;
            pixels[i + 1] = (y * 255) / height;
            pixels[i + 2] = ((x ^ y) & 63) + 96;
        }
    return EncodePng({ width, height, colourType: 2, pixels });
}

function Median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

// One slider change, timed in the page from the change to the state "ready" and to the next
// animation frame after it, when the new frame is on screen.
async function TimeOneChange(page, degree) {
    return page.evaluate((value) => new Promise((resolve) => {
        let filterMilliseconds = NaN;
        let threads = 1;
        window.addEventListener('orbelune-rendered', (event) => {
            filterMilliseconds = event.detail.filterMilliseconds;
            threads = event.detail.threads ?? 1;
        });
        const started = performance.now();
        const observer = new MutationObserver(() => {
            if (document.body.dataset.state === 'ready') {
                observer.disconnect();
                const readyMilliseconds = performance.now() - started;
                requestAnimationFrame(() => resolve({
                    frameMilliseconds: performance.now() - started, readyMilliseconds,
                    filterMilliseconds, threads,
                }));
            }
        });
        observer.observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
        const slider = document.getElementById('degree');
        slider.value = String(value);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
    }), degree);
}

function DescribeLoad() {
    return loadavg().map((load) => load.toFixed(1)).join(', ');
}

// The median time from the address to the sample's first result on screen ("ready"), each in a
// fresh browser context: a first visit, no file kept by the service worker.
async function TimeOpening(browser, url) {
    const times = [];
    for (let i = 0; i < kOpenings; ++i) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
        const page = await context.newPage();
        const started = Date.now();
        await page.goto(url);
        await page.waitForFunction(() => document.body.dataset.state === 'ready');
        times.push(Date.now() - started);
        await context.close();
    }
    return Median(times);
}

async function TimeChanges(browser, url, native, nativeOneThread) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    const rows = [];
    for (const size of kSizes) {
        await page.setInputFiles('#image-file', { name: `${size.width}x${size.height}.png`,
                                                  mimeType: 'image/png',
                                                  buffer: MakeImage(size.width, size.height) });
        await page.waitForFunction(() => document.body.dataset.state === 'ready', null,
                                   { timeout: 120_000 });
        if (size.settings) {
            await size.settings(page);
            await page.waitForFunction(() => document.body.dataset.state === 'ready');
        }
        const times = [];
        for (let i = 0; i < kChanges; ++i)
            times.push(await TimeOneChange(page, 100 + i));
        const frame = Median(times.map((time) => time.frameMilliseconds));
        const ready = Median(times.map((time) => time.readyMilliseconds));
        const filter = Median(times.map((time) => time.filterMilliseconds));
        const threads = Math.max(...times.map((time) => time.threads));
        const nativeRun = native.get(size.name);
        const oneThread = nativeOneThread.get(size.name);
        const target = size.target === null ? '—'
                       : `≤ ${size.target} ms ${frame <= size.target ? 'met' : 'missed'}`;
        const [megapixels, ...settings] = size.name.split(' MP ');
        rows.push(`${megapixels} MP (${size.width} × ${size.height}), ${settings.join('')} | ` +
                  `${threads} | ${frame.toFixed(1)} ms | ${target} | ` +
                  `${ready.toFixed(1)} ms | ${filter.toFixed(1)} ms | ` +
                  `${nativeRun.toFixed(1)} ms | ${(filter / nativeRun).toFixed(2)} | ` +
                  `${oneThread.toFixed(1)} ms | ` +
                  `${(filter / oneThread).toFixed(2)} |`);
    }
    await page.close();
    return rows;
}

const native = ReadNativeFilterRuns(process.argv[2]);
const nativeOneThread = ReadNativeFilterRuns(process.argv[3]);
const browser = await LaunchChromium();
try {
    console.log(`load average before (1, 5, 15 min): ${DescribeLoad()}`);
    const rows = [];
    const openings = [];
    for (const serving of kServings) {
        const { server, url } = await StartSiteServer(kSiteFolder, 0, serving.headers);
        try {
            openings.push(`${serving.name} ${(await TimeOpening(browser, url)).toFixed(0)} ms`);
            for (const row of await TimeChanges(browser, url, native, nativeOneThread))
                rows.push(`| ${serving.name} | ${row}`);
        } finally {
            server.close();
        }
    }
    console.log(`opening to the first result (median of ${kOpenings}): ${openings.join(', ')}`);
    console.log('| page | image, settings | threads | change to frame on screen | target | ' +
                'change to "ready" | filter run, WebAssembly | native, workers | ratio | ' +
                'native, one thread | ratio |');
    console.log('| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
    for (const row of rows)
        console.log(row);
    console.log(`load average after: ${DescribeLoad()}`);
} finally {
    await browser.close();
}
