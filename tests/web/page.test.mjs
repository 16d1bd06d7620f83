// The page in Debian's chromium: results byte for byte against the native orbelune, settings set
// through the controls as a user would, the settings file, the image download and bad input.
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { ApplyNative, DecodeToRgba, DownloadFrom, OpenImage, ReadResultPixels, SettingsFileBytes,
         WaitUntilReady, WaitUntilSettled, expect, kRepository, test } from './fixtures.mjs';
import { EncodeBmp, EncodeGif } from './other-formats.mjs';
import { EncodePng, EncodePngHeader } from './png.mjs';

const kSample = readFileSync(path.join(kRepository, 'samples/coffee.png'));

// Odd sizes, every alpha from fully clear to opaque, distinct channels: a flip, a swap or lost
// colour under low alpha shows at once.
function MakeAlphaImage() {
    const width = 67, height = 45;
    const pixels = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
            const i = 4 * (y * width + x);
            pixels[i] = (7 * x + 3 * y) & 0xff;
            pixels[i + 1] = (200 - 5 * y + x) & 0xff;
            pixels[i + 2] = (x * y) & 0xff;
            pixels[i + 3] = x < 5 ? 0 : (x * 37 + y * 11) % 256;
        }
    return EncodePng({ width, height, colourType: 6, pixels });
}

function MakeGreyImage() {
    const width = 31, height = 22;
    const pixels = new Uint8Array(width * height);
    for (let i = 0; i < pixels.length; ++i)
        pixels[i] = (i * 29 + (i % width) * 3) & 0xff;
    return EncodePng({ width, height, colourType: 0, pixels });
}

const kImages = [
    { name: 'coffee.png', file: kSample, opaque: true },
    { name: 'alpha-67x45.png', file: MakeAlphaImage(), opaque: false },
    { name: 'grey-31x22.png', file: MakeGreyImage(), opaque: true },
];

async function PressTimes(page, selector, key, count) {
    await page.focus(selector);
    for (let i = 0; i < count; ++i)
        await page.keyboard.press(key);
}

async function TypeRadius(page, text) {
    await page.click('#radius');
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
}

// The settings the controls show: radius, tone, blur, degree.
async function ReadControls(page) {
    return page.evaluate(() => ['radius', 'tone', 'blur', 'degree'].map((id) =>
        Number(id === 'radius' ? document.getElementById(id).value
                               : document.getElementById(`${id}-value`).textContent)));
}

const kSettingCases = [
    { name: 'defaults', shown: [36, 80, 1, 60], options: [], act: async () => {} },
    {
        name: 'typed radius, blur to 0 with Home, degree stepped down from its end',
        shown: [12, 80, 0, 300],
        options: ['--radius', '12', '--blur', '0', '--degree', '300'],
        act: async (page) => {
            await TypeRadius(page, '12');
            await PressTimes(page, '#blur', 'Home', 1);
            await PressTimes(page, '#degree', 'End', 1);
            await PressTimes(page, '#degree', 'ArrowLeft', 59);
        },
    },
    {
        name: 'radius arrows, tone stepped down, blur at its end',
        shown: [40, 50, 10, 60],
        options: ['--radius', '40', '--tone', '50', '--blur', '10'],
        act: async (page) => {
            await PressTimes(page, '#radius', 'ArrowUp', 4);
            await PressTimes(page, '#tone', 'ArrowLeft', 30);
            await PressTimes(page, '#blur', 'End', 1);
        },
    },
    {
        name: 'a typed radius above the range is kept at 100, degree stepped past 0, full tone',
        shown: [100, 100, 1, 0],
        options: ['--radius', '100', '--tone', '100', '--degree', '0'],
        act: async (page) => {
            await TypeRadius(page, '150');
            await PressTimes(page, '#degree', 'ArrowDown', 61);
            await PressTimes(page, '#tone', 'End', 1);
        },
    },
];

for (const image of kImages) {
    test(`${image.name}: every result equals orbelune apply's`, async ({ page, folder }) => {
        if (image.name !== 'coffee.png') {
            await OpenImage(page, image.name, image.file);
            await WaitUntilReady(page);
        }
        for (const settingCase of kSettingCases) {
            await test.step(settingCase.name, async () => {
                await page.click('#defaults');
                await settingCase.act(page);
                await WaitUntilReady(page);
                expect(await ReadControls(page)).toEqual(settingCase.shown);

                const expected = ApplyNative(folder, image.file, settingCase.options);
                const result = await ReadResultPixels(page);
                expect([result.width, result.height]).toEqual([expected.width, expected.height]);
                if (image.opaque) {
                    expect(Buffer.from(result.pixels).equals(Buffer.from(expected.pixels))).toBe(true);
                } else {
                    // A canvas keeps colour premultiplied, so it is exact where the image is opaque;
                    // the saved PNG is exact everywhere.
                    for (let i = 0; i < expected.pixels.length; i += 4)
                        if (expected.pixels[i + 3] === 255)
                            expect(result.pixels.subarray(i, i + 4)).toEqual(expected.pixels.subarray(i, i + 4));
                }
                const saved = await DownloadFrom(page, '#save-image');
                expect(saved.name).toBe(image.name.replace('.png', '-orbelune.png'));
                const savedImage = DecodeToRgba(saved.bytes);
                expect(Buffer.from(savedImage.pixels).equals(Buffer.from(expected.pixels))).toBe(true);
            });
        }
    });
}

test('the controls are labelled and hold the plug-in\'s ranges and defaults', async ({ page }) => {
    const expected = { radius: [1, 100, 36], blur: [0, 10, 1], tone: [0, 100, 80], degree: [0, 359, 60] };
    for (const [id, [minimum, maximum, initial]] of Object.entries(expected)) {
        const control = page.getByLabel(id[0].toUpperCase() + id.slice(1), { exact: true });
        expect(await control.getAttribute('id')).toBe(id);
        expect(await control.getAttribute('min')).toBe(String(minimum));
        expect(await control.getAttribute('max')).toBe(String(maximum));
        expect(await control.inputValue()).toBe(String(initial));
    }
    expect(await page.locator('#result').getAttribute('width')).toBe('600');
    expect(await page.locator('#result').getAttribute('height')).toBe('400');
});

test('Save settings gives the 20-byte file of the settings shown', async ({ page }) => {
    let saved = await DownloadFrom(page, '#save-settings');
    expect(saved.name).toBe('tuvanel.dat');
    expect(saved.bytes).toEqual(SettingsFileBytes([36, 12, 80, 1, 60]));
    await PressTimes(page, '#blur', 'End', 1);
    await PressTimes(page, '#degree', 'ArrowRight', 3);
    await TypeRadius(page, '7');
    saved = await DownloadFrom(page, '#save-settings');
    expect(saved.bytes).toEqual(SettingsFileBytes([7, 12, 80, 10, 63]));
});

async function LoadSettingsFile(page, bytes) {
    await page.setInputFiles('#settings-file',
                             { name: 'tuvanel.dat', mimeType: 'application/octet-stream', buffer: bytes });
}

test('Load settings reads short, empty, long and out-of-range files as the plug-in does',
     async ({ page, folder }) => {
    await PressTimes(page, '#blur', 'ArrowRight', 2);
    await WaitUntilReady(page);

    // 8 bytes: radius and the reserved value only.
    await LoadSettingsFile(page, SettingsFileBytes([77, 5]));
    await WaitUntilReady(page);
    expect(await ReadControls(page)).toEqual([77, 80, 3, 60]);
    expect((await DownloadFrom(page, '#save-settings')).bytes)
        .toEqual(SettingsFileBytes([77, 5, 80, 3, 60]));
    let expected = ApplyNative(folder, kSample, [], SettingsFileBytes([77, 5, 80, 3, 60]));
    expect(Buffer.from((await ReadResultPixels(page)).pixels).equals(Buffer.from(expected.pixels))).toBe(true);

    // 0 bytes: nothing changes.
    await LoadSettingsFile(page, Buffer.alloc(0));
    await WaitUntilReady(page);
    expect(await ReadControls(page)).toEqual([77, 80, 3, 60]);
    await expect(page.locator('#remark')).toContainText('0 bytes');

    // Beyond 20 bytes nothing is read.
    await LoadSettingsFile(page, Buffer.concat([SettingsFileBytes([20, 12, 60, 0, 90]), Buffer.alloc(12, 0xff)]));
    await WaitUntilReady(page);
    expect(await ReadControls(page)).toEqual([20, 60, 0, 90]);

    // Outside the ranges: shown as stored, used as stored, with a remark.
    const outside = SettingsFileBytes([250, 12, 150, 2, 400]);
    await LoadSettingsFile(page, outside);
    await WaitUntilReady(page);
    expect(await page.inputValue('#radius')).toBe('250');
    expect(await page.textContent('#tone-value')).toBe('150*');
    expect(await page.textContent('#degree-value')).toBe('400*');
    await expect(page.locator('#remark')).toContainText('used as stored');
    expected = ApplyNative(folder, kSample, [], outside);
    expect(Buffer.from((await ReadResultPixels(page)).pixels).equals(Buffer.from(expected.pixels))).toBe(true);
    expect((await DownloadFrom(page, '#save-settings')).bytes).toEqual(outside);
});

const kBadFiles = [
    { name: 'notes.png', bytes: Buffer.from('not an image at all\n'), message: 'not an image this browser can decode' },
    { name: 'empty.png', bytes: Buffer.alloc(0), message: 'empty' },
    { name: 'cut.png', bytes: MakeAlphaImage().subarray(0, 60), message: 'not an image this browser can decode' },
    { name: 'huge.png', bytes: EncodePngHeader(40000, 40000), message: 'too large for the plug-in' },
    { name: 'square.png', bytes: EncodePngHeader(20000, 20000), message: "too large for the page's memory" },
    { name: 'wide.png', bytes: EncodePngHeader(40000, 20), message: 'at most 32767 pixels a side' },
];

test('bad input gives a one-line message and keeps the image and result', async ({ page }) => {
    const before = await ReadResultPixels(page);
    for (const bad of kBadFiles) {
        await test.step(bad.name, async () => {
            await OpenImage(page, bad.name, bad.bytes);
            expect(await WaitUntilSettled(page)).toBe('error');
            await expect(page.locator('#message')).toContainText(bad.message);
            expect(await page.textContent('#message')).not.toContain('\n');
            const after = await ReadResultPixels(page);
            expect(Buffer.from(after.pixels).equals(Buffer.from(before.pixels))).toBe(true);
        });
    }
    // The page goes on working with the image it had.
    await PressTimes(page, '#tone', 'ArrowLeft', 1);
    await WaitUntilReady(page);
    expect(await page.textContent('#image-name')).toContain('coffee.png');
});

test('holding Compare, or its toggle, shows the original in place of the result', async ({ page }) => {
    const original = page.locator('#original');
    const result = page.locator('#result');
    await expect(original).toBeHidden();
    const box = await page.locator('#compare').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await expect(original).toBeVisible();
    await expect(result).toBeHidden();
    await page.mouse.up();
    await expect(result).toBeVisible();
    await page.focus('#compare');
    await page.keyboard.down(' ');
    await expect(original).toBeVisible();
    await page.keyboard.up(' ');
    await expect(result).toBeVisible();
    await page.check('#show-original');
    await expect(original).toBeVisible();
    await page.uncheck('#show-original');
    await expect(result).toBeVisible();
});

test('a burst of changes ends on the latest settings', async ({ page, folder }) => {
    await PressTimes(page, '#degree', 'ArrowRight', 40);
    await PressTimes(page, '#tone', 'ArrowRight', 10);
    await WaitUntilReady(page);
    const expected = ApplyNative(folder, kSample, ['--degree', '100', '--tone', '90']);
    expect(Buffer.from((await ReadResultPixels(page)).pixels).equals(Buffer.from(expected.pixels))).toBe(true);
});

test('a dropped file opens like a chosen one', async ({ page }) => {
    const file = MakeGreyImage();
    const dataTransfer = await page.evaluateHandle((bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.png', { type: 'image/png' }));
        return transfer;
    }, Array.from(file));
    await page.dispatchEvent('#view', 'drop', { dataTransfer });
    await WaitUntilReady(page);
    expect(await page.textContent('#image-name')).toContain('dropped.png, 31 × 22');
});

test('the result fits the window, and 1:1 shows it pixel for pixel', async ({ page }) => {
    await page.setViewportSize({ width: 480, height: 600 });
    const fitted = await page.locator('#result').boundingBox();
    expect(fitted.width).toBeLessThan(600);
    await page.check('#actual-size');
    expect((await page.locator('#result').boundingBox()).width).toBe(600);
    await page.uncheck('#actual-size');
    expect((await page.locator('#result').boundingBox()).width).toBeLessThan(600);
});

test('Tab reaches every control, in the order shown', async ({ page }) => {
    const expected = ['image-file', 'radius', 'blur', 'tone', 'degree', 'defaults', 'compare',
                      'show-original', 'split', 'zoom', 'actual-size', 'save-settings',
                      'settings-file', 'save-format', 'save-image'];
    const reached = [];
    for (let i = 0; i < expected.length; ++i) {
        await page.keyboard.press('Tab');
        reached.push(await page.evaluate(() => document.activeElement.id));
    }
    expect(reached).toEqual(expected);
});

// An asymmetric RGB test card and the same as other formats: BMP as it is, and a GIF whose
// first frame holds the card through a palette of its colours (its second frame differs).
function MakeCard(width, height) {
    const palette = Array.from({ length: 256 }, (_, index) => [index, 255 - index, (index * 5) & 0xff]);
    const pixels = new Uint8Array(width * height * 3);
    const first = [], second = [];
    for (let i = 0; i < width * height; ++i) {
        const index = (i * 7 + Math.floor(i / width) * 3) % 256;
        pixels.set(palette[index], 3 * i);
        first.push(index);
        second.push((index + 128) % 256);
    }
    return { width, height, pixels, palette, frames: [first, second] };
}

test('BMP and the first frame of a GIF give the same result as the same pixels in a PNG',
     async ({ page, folder }) => {
    const card = MakeCard(53, 41);
    const expected = ApplyNative(folder, EncodePng({ ...card, colourType: 2 }), ['--degree', '200']);
    await PressTimes(page, '#degree', 'ArrowRight', 140);
    for (const [name, file] of [['card.bmp', EncodeBmp(card)], ['card.gif', EncodeGif(card)]]) {
        await test.step(name, async () => {
            await page.setInputFiles('#image-file', { name, mimeType: 'application/octet-stream', buffer: file });
            await WaitUntilReady(page);
            expect(await page.textContent('#image-name')).toContain(`${name}, 53 × 41`);
            const result = await ReadResultPixels(page);
            expect(Buffer.from(result.pixels).equals(Buffer.from(expected.pixels))).toBe(true);
        });
    }
});

test('JPEG and WebP files open at their full size', async ({ page }) => {
    for (const type of ['image/jpeg', 'image/webp']) {
        await test.step(type, async () => {
            const encoded = await page.evaluate(async (mime) => {
                const canvas = new OffscreenCanvas(45, 29);
                const context = canvas.getContext('2d');
                context.fillStyle = '#3a7';
                context.fillRect(0, 0, 45, 29);
                context.fillStyle = '#e41';
                context.fillRect(5, 3, 20, 9);
                const blob = await canvas.convertToBlob({ type: mime, quality: 0.9 });
                return { type: blob.type, bytes: Array.from(new Uint8Array(await blob.arrayBuffer())) };
            }, type);
            expect(encoded.type).toBe(type);
            const name = type === 'image/jpeg' ? 'card.jpg' : 'card.webp';
            await page.setInputFiles('#image-file', { name, mimeType: type, buffer: Buffer.from(encoded.bytes) });
            await WaitUntilReady(page);
            expect(await page.textContent('#image-name')).toContain(`${name}, 45 × 29`);
            expect(await page.locator('#result').getAttribute('width')).toBe('45');
        });
    }
});

test('each setting shows its unit, and the dial points where the light falls', async ({ page }) => {
    // The defaults: radius 36, blur 1.
    const units = { radius: 'pixels', blur: 'pass', tone: '%', degree: '°' };
    for (const [id, unit] of Object.entries(units))
        await expect(page.locator(`.field:has(#${id}) .unit`)).toHaveText(unit);
    await PressTimes(page, '#blur', 'ArrowRight', 1);
    await expect(page.locator('.field:has(#blur) .unit')).toHaveText('passes');
    await TypeRadius(page, '1');
    await expect(page.locator('.field:has(#radius) .unit')).toHaveText('pixel');
    // The needle is turned by the degree: 0 right, 90 down, as the rim's dark side faces.
    const needleAngle = () => page.evaluate(() => {
        const [a, b] = new DOMMatrix(getComputedStyle(
            document.querySelector('#degree-dial .needle')).transform).toFloat64Array();
        return Math.round((Math.atan2(b, a) * 180) / Math.PI + 360) % 360;
    });
    expect(await needleAngle()).toBe(60);
    await PressTimes(page, '#degree', 'End', 1);
    expect(await needleAngle()).toBe(359);
    await PressTimes(page, '#degree', 'ArrowLeft', 89);
    expect(await needleAngle()).toBe(270);
});

// Wider than a few of the worker's tiles, opaque but for a band of low and clear alpha across
// the disc's rim, so that a rim that moves, or goes away, must give back the source everywhere
// it was, and colour under low alpha must survive in the saved file.
function MakeRimImage(salt = 0) {
    const width = 301, height = 187;
    const pixels = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
            const i = 4 * (y * width + x);
            pixels[i] = ((3 * x + y) ^ salt) & 0xff;
            pixels[i + 1] = (x * y + 17 + salt) & 0xff;
            pixels[i + 2] = (255 - 2 * y + (x >> 2)) & 0xff;
            pixels[i + 3] = y >= 20 && y < 34 ? (x * 7) % 256 : 255;
        }
    return EncodePng({ width, height, colourType: 6, pixels });
}

async function ExpectResultOf(page, folder, file, options) {
    const expected = ApplyNative(folder, file, options);
    const result = await ReadResultPixels(page);
    expect([result.width, result.height]).toEqual([expected.width, expected.height]);
    // The canvas keeps colour premultiplied, so it is exact where the image is opaque.
    const wrong = [];
    for (let i = 0; i < expected.pixels.length; i += 4)
        if (expected.pixels[i + 3] === 255 &&
            !expected.pixels.subarray(i, i + 4).every((value, k) => value === result.pixels[i + k]))
            wrong.push(i / 4);
    expect(wrong.slice(0, 10), 'opaque pixels on screen unlike orbelune apply\'s').toEqual([]);
    const saved = DecodeToRgba((await DownloadFrom(page, '#save-image')).bytes);
    expect(Buffer.from(saved.pixels).equals(Buffer.from(expected.pixels))).toBe(true);
}

// Each step is a quick run of changes, none waited for, so renders queue behind each other and
// only the newest settings may win; the rim grows, shrinks, blurs, fades to nothing and returns.
const kQuickMoves = [
    { name: 'radius up by 30 presses, degree swept', options: ['--radius', '66', '--degree', '70'],
      act: async (page) => {
          for (let i = 0; i < 30; ++i) {
              await page.focus('#radius');
              await page.keyboard.press('ArrowUp');
              await page.focus('#degree');
              await page.keyboard.press(i % 3 === 2 ? 'ArrowLeft' : 'ArrowRight');
          }
      } },
    { name: 'radius typed down to 4, blur to its end', options: ['--radius', '4', '--blur', '10', '--degree', '70'],
      act: async (page) => {
          await TypeRadius(page, '4');
          await PressTimes(page, '#blur', 'ArrowRight', 9);
      } },
    { name: 'tone down to 0: the source everywhere', options: ['--radius', '4', '--blur', '10', '--degree', '70', '--tone', '0'],
      act: async (page) => PressTimes(page, '#tone', 'ArrowLeft', 80) },
    { name: 'defaults back', options: [], act: async (page) => page.click('#defaults') },
    { name: 'radius 100, blur 0, tone stepped up', options: ['--radius', '100', '--blur', '0', '--tone', '85'],
      act: async (page) => {
          await TypeRadius(page, '100');
          await PressTimes(page, '#blur', 'Home', 1);
          await PressTimes(page, '#tone', 'ArrowRight', 5);
      } },
];

test('many quick changes that move the rim: the screen and the saved file are orbelune apply\'s after each',
     async ({ page, folder }) => {
    const file = MakeRimImage();
    await OpenImage(page, 'rim.png', file);
    await WaitUntilReady(page);
    await ExpectResultOf(page, folder, file, []);
    for (const move of kQuickMoves) {
        await test.step(move.name, async () => {
            await move.act(page);
            await WaitUntilReady(page);
            await ExpectResultOf(page, folder, file, move.options);
        });
    }
});

test('an image opened while changes are still being rendered shows only its own result',
     async ({ page, folder }) => {
    await PressTimes(page, '#degree', 'ArrowRight', 25);
    const file = MakeRimImage();
    await OpenImage(page, 'rim.png', file);
    await PressTimes(page, '#tone', 'ArrowLeft', 20);
    await WaitUntilReady(page);
    expect(await page.textContent('#image-name')).toContain('rim.png, 301 × 187');
    await ExpectResultOf(page, folder, file, ['--degree', '85', '--tone', '60']);
    // Another image of the same size: nothing of the one before may stay on screen.
    const otherFile = MakeRimImage(0x5a);
    await OpenImage(page, 'other.png', otherFile);
    await WaitUntilReady(page);
    await ExpectResultOf(page, folder, otherFile, ['--degree', '85', '--tone', '60']);
    // And back to a smaller image whose tiles are fewer.
    await OpenImage(page, 'coffee.png', kSample);
    await PressTimes(page, '#degree', 'ArrowLeft', 5);
    await WaitUntilReady(page);
    await ExpectResultOf(page, folder, kSample, ['--degree', '80', '--tone', '60']);
});

test('a fast drag queues no stale frames: the render under way and the newest settings follow it, no more',
     async ({ page, folder }) => {
    const file = MakeRimImage();
    await OpenImage(page, 'rim.png', file);
    await WaitUntilReady(page);
    // Forty moves of the degree slider within one task, as a quick drag gives faster than any
    // render: a page that queued each of them would render all forty.
    await page.evaluate(() => {
        window.renderedSettings = [];
        window.addEventListener('orbelune-rendered',
                                (event) => window.renderedSettings.push(event.detail.settings));
        const slider = document.getElementById('degree');
        for (let value = 101; value <= 140; ++value) {
            slider.value = String(value);
            slider.dispatchEvent(new Event('input', { bubbles: true }));
        }
    });
    await WaitUntilReady(page);
    const rendered = await page.evaluate(() => window.renderedSettings.map((settings) => settings[4]));
    expect(rendered.length).toBeLessThanOrEqual(2);
    expect(rendered.at(-1)).toBe(140);
    await ExpectResultOf(page, folder, file, ['--degree', '140']);
});

test('a lost WebGL context shows the result again on a fresh canvas, and changes go on',
     async ({ page, folder }) => {
    const lost = await page.evaluate(() => {
        const context = document.getElementById('result').getContext('webgl2');
        const extension = context?.getExtension('WEBGL_lose_context');
        extension?.loseContext();
        return Boolean(extension);
    });
    test.skip(!lost, 'the result layer has no WebGL context here');
    await expect.poll(() => page.evaluate(() =>
        !(document.getElementById('result').getContext('webgl2')?.isContextLost() ?? false))).toBe(true);
    await ExpectResultOf(page, folder, kSample, []);
    await PressTimes(page, '#degree', 'ArrowRight', 7);
    await WaitUntilReady(page);
    await ExpectResultOf(page, folder, kSample, ['--degree', '67']);
});
