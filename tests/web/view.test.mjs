// The image view: the split between the original and the result, the "Original" badge, zoom
// (fit, 1:1, 2:1, the wheel around the pointer), pan, and the checkerboard behind alpha only.
import { OpenImage, WaitUntilReady, expect, test } from './fixtures.mjs';
import { EncodePng } from './png.mjs';

async function Box(page, selector) {
    return page.locator(selector).boundingBox();
}

// The image column (in image pixels) shown at a point of the screen.
async function ColumnAt(page, x) {
    const stage = await Box(page, '#stage');
    const width = await page.locator('#result').getAttribute('width');
    return ((x - stage.x) / stage.width) * Number(width);
}

async function DividerColumn(page) {
    const divider = await Box(page, '#divider');
    return ColumnAt(page, divider.x + divider.width / 2);
}

// Where the result layer starts being drawn, as a fraction of the image's width.
async function ResultClip(page) {
    return page.evaluate(() => {
        const clip = getComputedStyle(document.getElementById('result-layer')).clipPath;
        const match = /inset\(0px 0px 0px ([\d.]+)%\)/.exec(clip);
        return match ? Number(match[1]) / 100 : 0;
    });
}

test('the split shows the original left of the divider, set by its slider or by dragging',
     async ({ page }) => {
    const badge = page.locator('#original-badge');
    await expect(badge).toBeHidden();
    await expect(page.locator('#original')).toBeHidden();

    await page.focus('#split');
    for (let i = 0; i < 25; ++i)
        await page.keyboard.press('ArrowRight');
    await expect(page.locator('#split-value')).toHaveText('25');
    await expect(page.locator('#original')).toBeVisible();
    await expect(page.locator('#result')).toBeVisible();
    await expect(badge).toBeVisible();
    expect(await ResultClip(page)).toBeCloseTo(0.25, 3);
    expect(await DividerColumn(page)).toBeCloseTo(150, 0);

    // A drag on the image (it fits, so nothing to pan) moves the divider with the pointer.
    const stage = await Box(page, '#stage');
    await page.mouse.move(stage.x + stage.width * 0.5, stage.y + stage.height / 2);
    await page.mouse.down();
    await page.mouse.move(stage.x + stage.width * 0.7, stage.y + stage.height / 3, { steps: 4 });
    await page.mouse.up();
    await expect(page.locator('#split-value')).toHaveText('70');
    expect(await ResultClip(page)).toBeCloseTo(0.7, 2);

    // Compare still shows the whole original, and the badge stays.
    await page.check('#show-original');
    await expect(page.locator('#result')).toBeHidden();
    await expect(badge).toBeVisible();
    await page.uncheck('#show-original');
    await page.fill('#split', '0');
    await page.dispatchEvent('#split', 'input');
    await expect(page.locator('#original')).toBeHidden();
    await expect(badge).toBeHidden();
});

test('zoom: fit, 1:1 and 2:1, the wheel around the pointer, the split at its image column',
     async ({ page }) => {
    await page.setViewportSize({ width: 1000, height: 450 });
    await page.fill('#split', '40');
    await page.dispatchEvent('#split', 'input');
    await expect.poll(async () => (await Box(page, '#result')).width).toBeLessThan(600);
    const fitted = await Box(page, '#result');
    expect(await DividerColumn(page)).toBeCloseTo(240, 0);

    await page.selectOption('#zoom', '2');
    expect((await Box(page, '#result')).width).toBe(1200);
    expect(await page.isChecked('#actual-size')).toBe(false);
    expect(await ResultClip(page)).toBeCloseTo(0.4, 3);
    await page.selectOption('#zoom', '1');
    expect((await Box(page, '#result')).width).toBe(600);
    expect(await page.isChecked('#actual-size')).toBe(true);
    await page.selectOption('#zoom', 'fit');
    expect((await Box(page, '#result')).width).toBe(fitted.width);

    // The image column under the pointer stays under it, in and out again.
    await page.locator('#viewport').scrollIntoViewIfNeeded();
    const viewport = await Box(page, '#viewport');
    const x = viewport.x + viewport.width * 0.3, y = viewport.y + viewport.height * 0.4;
    await page.mouse.move(x, y);
    const before = await ColumnAt(page, x);
    for (const delta of [-300, -300, 100]) {
        await page.mouse.wheel(0, delta);
        await expect.poll(() => page.locator('#zoom').inputValue()).toBe('other');
        expect(await ColumnAt(page, x)).toBeCloseTo(before, 0);
    }
    expect((await Box(page, '#result')).width).toBeGreaterThan(600);
    expect(await ResultClip(page)).toBeCloseTo(0.4, 3);
    expect(await DividerColumn(page)).toBeCloseTo(240, 0);
});

// Two touch pointers as a touch screen sends them.
async function Pinch(page, centre, from, to) {
    await page.evaluate(({ centre, from, to }) => {
        const viewport = document.getElementById('viewport');
        const send = (type, id, offset) => viewport.dispatchEvent(new PointerEvent(type, {
            pointerId: id, pointerType: 'touch', isPrimary: id === 11, bubbles: true, button: 0,
            clientX: centre.x + offset, clientY: centre.y }));
        send('pointerdown', 11, -from);
        send('pointerdown', 12, from);
        for (let step = 1; step <= 4; ++step) {
            const offset = from + ((to - from) * step) / 4;
            send('pointermove', 11, -offset);
            send('pointermove', 12, offset);
        }
        send('pointerup', 11, -to);
        send('pointerup', 12, to);
    }, { centre, from, to });
}

test('a pinch zooms around its centre, on a touch screen or a trackpad', async ({ page }) => {
    await page.setViewportSize({ width: 1000, height: 450 });
    await page.locator('#viewport').scrollIntoViewIfNeeded();
    const viewport = await Box(page, '#viewport');
    const centre = { x: viewport.x + viewport.width * 0.6, y: viewport.y + viewport.height * 0.5 };
    const column = await ColumnAt(page, centre.x);
    const fitted = (await Box(page, '#result')).width;
    await Pinch(page, centre, 40, 80);
    expect((await Box(page, '#result')).width).toBeCloseTo(2 * fitted, 0);
    expect(await ColumnAt(page, centre.x)).toBeCloseTo(column, 0);
    expect(await page.inputValue('#split')).toBe('0');

    // A trackpad pinch comes as wheel steps with the control key.
    const before = (await Box(page, '#result')).width;
    await page.mouse.move(centre.x, centre.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, 30);
    await page.keyboard.up('Control');
    await expect.poll(async () => (await Box(page, '#result')).width).toBeLessThan(before);
    expect(await ColumnAt(page, centre.x)).toBeCloseTo(column, 0);
});

test('a drag pans an image larger than the view; near the divider it moves the divider',
     async ({ page }) => {
    await page.setViewportSize({ width: 1000, height: 500 });
    await page.selectOption('#zoom', '2');
    const viewport = page.locator('#viewport');
    await viewport.scrollIntoViewIfNeeded();
    const box = await Box(page, '#viewport');
    // 2:1 keeps the middle of the view where it was.
    const start = await viewport.evaluate((element) => [element.scrollLeft, element.scrollTop]);
    expect(start[0]).toBeGreaterThan(200);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 120, box.y + box.height / 2 - 70, { steps: 5 });
    await page.mouse.up();
    expect(await viewport.evaluate((element) => [element.scrollLeft, element.scrollTop]))
        .toEqual([start[0] + 120, start[1] + 70]);
    expect(await page.inputValue('#split')).toBe('0');

    await page.fill('#split', '50');
    await page.dispatchEvent('#split', 'input');
    await page.locator('#viewport').scrollIntoViewIfNeeded();
    const divider = await Box(page, '#divider');
    await page.mouse.move(divider.x + divider.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(divider.x + divider.width / 2 - 60, box.y + box.height / 2, { steps: 3 });
    await page.mouse.up();
    // 60 screen pixels at 2:1 are 30 image columns, 5 % of 600.
    await expect(page.locator('#split-value')).toHaveText('45');
});

test('the checkerboard shows only behind an image with alpha', async ({ page }) => {
    const background = () => page.evaluate(() =>
        getComputedStyle(document.getElementById('stage')).backgroundImage);
    expect(await background()).toBe('none');
    const pixels = new Uint8Array(9 * 7 * 4).fill(200);
    pixels[3] = 10;
    await OpenImage(page, 'clear-corner.png', EncodePng({ width: 9, height: 7, colourType: 6, pixels }));
    await WaitUntilReady(page);
    expect(await background()).toContain('conic-gradient');
    await OpenImage(page, 'opaque.png', EncodePng({ width: 9, height: 7, colourType: 6,
                                                    pixels: new Uint8Array(9 * 7 * 4).fill(255) }));
    await WaitUntilReady(page);
    expect(await background()).toBe('none');
});
