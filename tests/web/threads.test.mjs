// The filter on threads: served cross-origin isolated, the page runs the relief's stages on the
// module's threads; served without isolation it runs on one thread. Both give the native
// orbelune's bytes, for a run that the workers took part in.
import { ApplyNative, DecodeToRgba, DownloadFrom, LaunchChromium, OpenImage, PressTimes,
         ReadResultPixels, WaitUntilReady, WatchRenders, expect, kNoIsolationHeaders,
         kSiteFolder, test } from './fixtures.mjs';
import { EncodePng } from './png.mjs';
import { StartSiteServer } from '../../web/serve-site.mjs';

// Just large enough for the relief to take workers (more than 2^18 pixels), of odd size, with
// every alpha and distinct channels.
function MakeLargeImage() {
    const width = 643, height = 437;
    const pixels = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
            const i = 4 * (y * width + x);
            pixels[i] = (3 * x + y) & 0xff;
            pixels[i + 1] = (255 - 2 * y + (x >> 2)) & 0xff;
            pixels[i + 2] = ((x ^ y) & 63) + 96;
            pixels[i + 3] = (x * 7 + y * 3) % 256;
        }
    return EncodePng({ width, height, colourType: 6, pixels });
}

const kImage = MakeLargeImage();

const kCases = [
    { name: 'defaults', options: [], act: async () => {} },
    {
        name: 'blur and tone at their ends, degree at its end',
        options: ['--blur', '10', '--tone', '100', '--degree', '359'],
        act: async (page) => {
            await PressTimes(page, '#blur', 'End', 1);
            await PressTimes(page, '#tone', 'End', 1);
            await PressTimes(page, '#degree', 'End', 1);
        },
    },
    {
        name: 'blur 0, radius stepped up',
        options: ['--blur', '0', '--radius', '41'],
        act: async (page) => {
            await PressTimes(page, '#blur', 'Home', 1);
            await PressTimes(page, '#radius', 'ArrowUp', 5);
        },
    },
];

// The module starts its threads once the first result is shown, and they load beside the
// page: until one runs, each step of the degree there and back renders the sample again.
async function WaitForThreads(page) {
    await expect.poll(async () => {
        await PressTimes(page, '#degree', 'ArrowRight', 1);
        await PressTimes(page, '#degree', 'ArrowLeft', 1);
        await WaitUntilReady(page);
        return page.evaluate(() => window.lastRendered?.threads ?? 1);
    }).toBeGreaterThan(1);
}

// Opens the image, sets the case's settings and returns how the last run ran, what is on screen
// and the saved image's pixels (exact under any alpha, where a canvas read is not):
// { isolated, threads, workers, shown, saved }.
async function FilterOnPage(page, act) {
    await WatchRenders(page);
    if (await page.evaluate(() => self.crossOriginIsolated))
        await WaitForThreads(page);
    await OpenImage(page, 'large.png', kImage);
    await WaitUntilReady(page);
    await act(page);
    await WaitUntilReady(page);
    const how = await page.evaluate(() => ({ isolated: self.crossOriginIsolated,
                                             threads: window.lastRendered.threads,
                                             workers: window.lastRendered.workers }));
    const shown = Buffer.from((await ReadResultPixels(page)).pixels);
    const saved = Buffer.from(DecodeToRgba((await DownloadFrom(page, '#save-image')).bytes).pixels);
    return { ...how, shown, saved };
}

test.describe('one page isolated, one not', () => {
    let plainServer = null;
    let plainBrowser = null;
    let plainUrl = null;
    test.beforeAll(async () => {
        ({ server: plainServer, url: plainUrl } =
            await StartSiteServer(kSiteFolder, 0, kNoIsolationHeaders));
        plainBrowser = await LaunchChromium();
    });
    test.afterAll(async () => {
        await plainBrowser?.close();
        plainServer?.close();
    });

    for (const { name, options, act } of kCases) {
        test(`${name}: threads give the one-thread page's and the native bytes`,
             async ({ page, folder }) => {
            const threaded = await FilterOnPage(page, act);
            expect(threaded.isolated).toBe(true);
            expect(threaded.threads).toBeGreaterThan(1);
            expect(threaded.workers).toBeGreaterThan(0);

            const context = await plainBrowser.newContext({ acceptDownloads: true });
            try {
                const plainPage = await context.newPage();
                const problems = [];
                plainPage.on('pageerror', (error) => problems.push(error.message));
                await plainPage.goto(plainUrl);
                await WaitUntilReady(plainPage);
                const oneThread = await FilterOnPage(plainPage, act);
                expect(oneThread.isolated).toBe(false);
                expect(oneThread.threads).toBe(1);
                expect(oneThread.workers).toBe(0);
                expect(problems, 'errors thrown in the page').toEqual([]);

                const native = Buffer.from(ApplyNative(folder, kImage, options).pixels);
                expect(threaded.shown.equals(oneThread.shown)).toBe(true);
                expect(threaded.saved.equals(oneThread.saved)).toBe(true);
                expect(threaded.saved.equals(native)).toBe(true);
            } finally {
                await context.close();
            }
        });
    }
});
