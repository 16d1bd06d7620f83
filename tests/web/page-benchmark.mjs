// Times the page in Debian's chromium at 1, 3 and 12 MP: from a slider change until the new
// frame is on screen (the state "ready" again, then the next animation frame), and the filter run
// alone in WebAssembly (timed in the worker around FilterProc), each as the median of several
// changes, beside its target; then the ratio of the filter run to the native build's filter run
// of the same size, read from the native benchmark's JSON output: with its workers, and on one
// thread. The machine's load is printed before and after, as the figures depend on it.
//   node tests/web/page-benchmark.mjs NATIVE_WORKERS.json NATIVE_ONE_THREAD.json
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';

import { LaunchChromium, kSiteFolder } from './fixtures.mjs';
import { EncodePng } from './png.mjs';
import { StartSiteServer } from '../../web/serve-site.mjs';

// Targets for the change until the new frame is on screen, in milliseconds (none at 1 MP).
const kSizes = [
    { name: '1 MP defaults', width: 1152, height: 864, target: null },
    { name: '3 MP defaults', width: 2048, height: 1536, target: 16 },
    { name: '12 MP defaults', width: 4000, height: 3000, target: 33 },
];
const kChanges = 15;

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
        window.addEventListener('orbelune-rendered',
                                (event) => { filterMilliseconds = event.detail.filterMilliseconds; });
        const started = performance.now();
        const observer = new MutationObserver(() => {
            if (document.body.dataset.state === 'ready') {
                observer.disconnect();
                const readyMilliseconds = performance.now() - started;
                requestAnimationFrame(() => resolve({
                    frameMilliseconds: performance.now() - started, readyMilliseconds,
                    filterMilliseconds,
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

const native = ReadNativeFilterRuns(process.argv[2]);
const nativeOneThread = ReadNativeFilterRuns(process.argv[3]);
const { server, url } = await StartSiteServer(kSiteFolder, 0);
const browser = await LaunchChromium();
try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    console.log(`load average before (1, 5, 15 min): ${DescribeLoad()}`);
    console.log('| image | change to frame on screen | target | change to "ready" | ' +
                'filter run, WebAssembly | native, workers | ratio | native, one thread | ratio |');
    console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
    for (const size of kSizes) {
        await page.setInputFiles('#image-file', { name: `${size.width}x${size.height}.png`,
                                                  mimeType: 'image/png',
                                                  buffer: MakeImage(size.width, size.height) });
        await page.waitForFunction(() => document.body.dataset.state === 'ready', null,
                                   { timeout: 120_000 });
        const times = [];
        for (let i = 0; i < kChanges; ++i)
            times.push(await TimeOneChange(page, 100 + i));
        const frame = Median(times.map((time) => time.frameMilliseconds));
        const ready = Median(times.map((time) => time.readyMilliseconds));
        const filter = Median(times.map((time) => time.filterMilliseconds));
        const nativeRun = native.get(size.name);
        const oneThread = nativeOneThread.get(size.name);
        const target = size.target === null ? '—'
                       : `≤ ${size.target} ms ${frame <= size.target ? 'met' : 'missed'}`;
        console.log(`| ${size.name.replace(' defaults', '')} (${size.width} × ${size.height}), ` +
                    `defaults | ${frame.toFixed(1)} ms | ${target} | ${ready.toFixed(1)} ms | ` +
                    `${filter.toFixed(1)} ms | ${nativeRun.toFixed(1)} ms | ` +
                    `${(filter / nativeRun).toFixed(2)} | ${oneThread.toFixed(1)} ms | ` +
                    `${(filter / oneThread).toFixed(2)} |`);
    }
    console.log(`load average after: ${DescribeLoad()}`);
} finally {
    await browser.close();
    server.close();
}
