// Opening an image besides "Open image…": pasting a file or a bitmap, the drop target while a
// file is dragged over the page, and photos shown and filtered upright by their EXIF orientation.
import { ApplyNative, EncodeCardInBrowser, InsertJpegSegments, MakeExifSegment, ReadCanvasPixels,
         ReadResultPixels, TurnClockwise, WaitUntilReady, expect, test } from './fixtures.mjs';
import { EncodePng } from './png.mjs';

function MakeCardPng(width, height) {
    const pixels = new Uint8Array(width * height * 3);
    for (let i = 0; i < width * height; ++i)
        pixels.set([(i * 7) & 0xff, (i % width) * 4, Math.floor(i / width) * 5], 3 * i);
    return EncodePng({ width, height, colourType: 2, pixels });
}

// A paste event as the browser sends it, with the file on its clipboard data.
async function PasteFile(page, name, type, bytes) {
    await page.evaluate(({ name, type, bytes }) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], name, { type }));
        document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true }));
    }, { name, type, bytes: Array.from(bytes) });
}

test('a pasted image opens like a chosen one, and pasted text stays in its field', async ({ page }) => {
    await PasteFile(page, 'copied.png', 'image/png', MakeCardPng(29, 17));
    await WaitUntilReady(page);
    await expect(page.locator('#image-name')).toContainText('copied.png, 29 × 17');
    // A bitmap copied from another program comes with the browser's generic name.
    await PasteFile(page, 'image.png', 'image/png', MakeCardPng(13, 11));
    await WaitUntilReady(page);
    await expect(page.locator('#image-name')).toContainText('pasted.png, 13 × 11');

    await page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.setData('text/plain', '42');
        document.getElementById('radius').dispatchEvent(
            new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true }));
    });
    await expect(page.locator('#image-name')).toContainText('pasted.png, 13 × 11');
});

test('Ctrl+V pastes the bitmap on the system clipboard', async ({ page, context, site }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site });
    await page.evaluate(async (bytes) => {
        const blob = new Blob([new Uint8Array(bytes)], { type: 'image/png' });
        await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    }, Array.from(MakeCardPng(21, 19)));
    await page.locator('#defaults').focus();
    await page.keyboard.press('Control+V');
    await WaitUntilReady(page);
    await expect(page.locator('#image-name')).toContainText(', 21 × 19');
});

test('a file dragged over the page shows the drop target until it is dropped or leaves',
     async ({ page }) => {
    const target = page.locator('#drop-target');
    await expect(target).toBeHidden();
    const transfer = await page.evaluateHandle((bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'dragged.png', { type: 'image/png' }));
        return transfer;
    }, Array.from(MakeCardPng(23, 15)));
    await page.dispatchEvent('#view', 'dragenter', { dataTransfer: transfer });
    await expect(target).toBeVisible();
    await page.dispatchEvent('#view', 'dragleave', { dataTransfer: transfer });
    await expect(target).toBeHidden();
    await page.dispatchEvent('header', 'dragenter', { dataTransfer: transfer });
    await expect(target).toBeVisible();
    await page.dispatchEvent('header', 'drop', { dataTransfer: transfer });
    await expect(target).toBeHidden();
    await WaitUntilReady(page);
    await expect(page.locator('#image-name')).toContainText('dragged.png, 23 × 15');
});

test('a photo with an EXIF orientation is shown and filtered upright', async ({ page, folder }) => {
    const plain = await EncodeCardInBrowser(page, 'image/jpeg', 53, 41, 1);
    await page.setInputFiles('#image-file', { name: 'plain.jpg', mimeType: 'image/jpeg', buffer: plain });
    await WaitUntilReady(page);
    const stored = await ReadCanvasPixels(page, 'original');

    const turned = InsertJpegSegments(plain, [MakeExifSegment(6, 'Tester')]);
    await page.setInputFiles('#image-file', { name: 'turned.jpg', mimeType: 'image/jpeg', buffer: turned });
    await WaitUntilReady(page);
    await expect(page.locator('#image-name')).toContainText('turned.jpg, 41 × 53');
    const upright = TurnClockwise(stored);
    const shown = await ReadCanvasPixels(page, 'original');
    expect([shown.width, shown.height]).toEqual([41, 53]);
    expect(Buffer.from(shown.pixels).equals(Buffer.from(upright.pixels))).toBe(true);

    const expected = ApplyNative(folder, EncodePng({ ...upright, colourType: 6 }));
    const result = await ReadResultPixels(page);
    expect(Buffer.from(result.pixels).equals(Buffer.from(expected.pixels))).toBe(true);
});
