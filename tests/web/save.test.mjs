// "Save image" in each format: PNG byte for byte as orbelune apply, JPEG and WebP within their
// codecs' tolerance and smaller at a lower quality, and a JPEG input's EXIF (orientation reset
// to 1) and colour profile kept in a JPEG result.
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { ApplyNative, ColourPsnr, DecodeInBrowser, DecodeToRgba, DownloadFrom, EncodeCardInBrowser,
         InsertJpegSegments, ListJpegSegments, MakeExifSegment, MakeJpegSegment,
         ReadCanvasPixels, WaitUntilReady, expect, kRepository, test } from './fixtures.mjs';
import { EncodePng } from './png.mjs';

const kSample = readFileSync(path.join(kRepository, 'samples/coffee.png'));

async function SaveAs(page, format, quality = null) {
    await page.selectOption('#save-format', format);
    if (quality !== null) {
        await page.fill('#quality', String(quality));
        await page.dispatchEvent('#quality', 'input');
    }
    return DownloadFrom(page, '#save-image');
}

// Lowest colour PSNR each lossy format must reach at quality 90 on the sample photograph.
const kFormats = [
    { format: 'jpeg', extension: 'jpg', magic: [0xff, 0xd8, 0xff], psnr: 32 },
    { format: 'webp', extension: 'webp', magic: [0x52, 0x49, 0x46, 0x46], psnr: 32 },
];

test('PNG is exactly orbelune apply\'s result; JPEG and WebP are close to it', async ({ page, folder }) => {
    await page.focus('#degree');
    for (let i = 0; i < 7; ++i)
        await page.keyboard.press('ArrowRight');
    await WaitUntilReady(page);
    const expected = ApplyNative(folder, kSample, ['--degree', '67']);

    await expect(page.locator('#quality-field')).toBeHidden();
    const png = await SaveAs(page, 'png');
    expect(png.name).toBe('coffee-orbelune.png');
    expect(Buffer.from(DecodeToRgba(png.bytes).pixels).equals(Buffer.from(expected.pixels))).toBe(true);

    for (const { format, extension, magic, psnr } of kFormats) {
        await test.step(format, async () => {
            const saved = await SaveAs(page, format);
            await expect(page.locator('#quality-field')).toBeVisible();
            expect(await page.inputValue('#quality')).toBe('90');
            expect(saved.name).toBe(`coffee-orbelune.${extension}`);
            expect([...saved.bytes.subarray(0, magic.length)]).toEqual(magic);
            const decoded = await DecodeInBrowser(page, saved.bytes);
            expect([decoded.width, decoded.height]).toEqual([600, 400]);
            expect(ColourPsnr(decoded.pixels, expected.pixels)).toBeGreaterThan(psnr);

            const small = await SaveAs(page, format, 20);
            expect(small.bytes.length).toBeLessThan(saved.bytes.length);
            const smallDecoded = await DecodeInBrowser(page, small.bytes);
            expect(ColourPsnr(smallDecoded.pixels, expected.pixels)).toBeLessThan(
                ColourPsnr(decoded.pixels, expected.pixels));
            await SaveAs(page, format, 90);
        });
    }
});

test('a JPEG result keeps the colour under every alpha, as orbelune apply writes it', async ({ page, folder }) => {
    const width = 24, height = 18;
    const pixels = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; ++i)
        pixels.set([(i * 5) & 0xff, 200 - (i % width) * 3, 90, i % 3 === 0 ? 0 : 128], 4 * i);
    const file = EncodePng({ width, height, colourType: 6, pixels });
    await page.setInputFiles('#image-file', { name: 'clear.png', mimeType: 'image/png', buffer: file });
    await WaitUntilReady(page);
    const expected = ApplyNative(folder, file);
    const saved = await SaveAs(page, 'jpeg', 100);
    const decoded = await DecodeInBrowser(page, saved.bytes);
    expect(ColourPsnr(decoded.pixels, expected.pixels)).toBeGreaterThan(30);
});

// A made-up colour profile split over two segments, as large profiles are.
function MakeProfileSegments() {
    const profile = Buffer.alloc(300);
    profile.writeUInt32BE(profile.length, 0);
    profile.write('acsp', 36, 'latin1');
    for (let i = 128; i < profile.length; ++i)
        profile[i] = (i * 13) & 0xff;
    const name = Buffer.from('ICC_PROFILE\0', 'latin1');
    return [profile.subarray(0, 200), profile.subarray(200)].map((part, i) =>
        MakeJpegSegment(0xe2, Buffer.concat([name, Buffer.from([i + 1, 2]), part])));
}

// A JPEG without the segments of one kind.
function WithoutSegments(file, marker) {
    const segments = ListJpegSegments(file);
    const last = segments.at(-1).bytes;
    const rest = file.subarray(last.byteOffset - file.byteOffset + last.length);
    return Buffer.concat([file.subarray(0, 2),
                          ...segments.filter((segment) => segment.marker !== marker).map(({ bytes }) => bytes),
                          rest]);
}

test('a JPEG input\'s EXIF and colour profile stay in a JPEG result, the orientation reset to 1',
     async ({ page, folder }) => {
    // The browser's encoder writes a profile of its own; the photo has only the one below.
    const plain = WithoutSegments(await EncodeCardInBrowser(page, 'image/jpeg', 37, 23, 1), 0xe2);
    const exif = MakeExifSegment(6, 'Orbelune tester');
    const profile = MakeProfileSegments();
    const photo = InsertJpegSegments(plain, [exif, ...profile]);
    await page.setInputFiles('#image-file', { name: 'photo.jpeg', mimeType: 'image/jpeg', buffer: photo });
    await WaitUntilReady(page);
    const upright = await ReadCanvasPixels(page, 'original');
    expect([upright.width, upright.height]).toEqual([23, 37]);
    const expected = ApplyNative(folder, EncodePng({ ...upright, colourType: 6 }));

    const saved = await SaveAs(page, 'jpeg', 95);
    expect(saved.name).toBe('photo-orbelune.jpg');
    const segments = ListJpegSegments(saved.bytes);
    const exifSegments = segments.filter(({ marker, bytes }) =>
        marker === 0xe1 && bytes.subarray(4, 10).toString('latin1') === 'Exif\0\0');
    expect(exifSegments.length).toBe(1);
    expect(Buffer.from(exifSegments[0].bytes).equals(MakeExifSegment(1, 'Orbelune tester'))).toBe(true);
    const profileSegments = segments.filter(({ marker }) => marker === 0xe2);
    expect(profileSegments.map(({ bytes }) => Buffer.from(bytes))).toEqual(profile);
    // Saved upright, as shown, so the orientation of 1 is true of it. The card's hard colour
    // edges keep a JPEG's PSNR low on so small a picture; a turned or flipped one is far lower.
    const decoded = await DecodeInBrowser(page, saved.bytes);
    expect([decoded.width, decoded.height]).toEqual([23, 37]);
    expect(ColourPsnr(decoded.pixels, expected.pixels)).toBeGreaterThan(20);

    // PNG and WebP take the pixels only; a later PNG input has nothing to keep.
    expect(ListJpegSegments((await SaveAs(page, 'png')).bytes).length).toBe(0);
    await page.setInputFiles('#image-file', { name: 'card.png', mimeType: 'image/png',
                                              buffer: EncodePng({ ...upright, colourType: 6 }) });
    await WaitUntilReady(page);
    const fromPng = ListJpegSegments((await SaveAs(page, 'jpeg')).bytes);
    expect(fromPng.filter(({ marker }) => marker === 0xe1)).toEqual([]);
    for (const { bytes } of fromPng)
        expect(profile.some((segment) => segment.equals(Buffer.from(bytes)))).toBe(false);
});

test('a JPEG input whose profile runs past its first megabyte keeps it whole, the EXIF first',
     async ({ page }) => {
    const plain = WithoutSegments(await EncodeCardInBrowser(page, 'image/jpeg', 37, 23, 1), 0xe2);
    // Twenty chunks of 60000 bytes, then the EXIF: the frame header lies past the first 1 MiB.
    const name = Buffer.from('ICC_PROFILE\0', 'latin1');
    const profile = Array.from({ length: 20 }, (_, i) =>
        MakeJpegSegment(0xe2, Buffer.concat([name, Buffer.from([i + 1, 20]),
                                             Buffer.alloc(60000, (i * 37) & 0xff)])));
    const exif = MakeExifSegment(6, 'Orbelune tester');
    const photo = InsertJpegSegments(plain, [...profile, exif]);
    expect(photo.length).toBeGreaterThan(1 << 20);
    await page.setInputFiles('#image-file', { name: 'large.jpg', mimeType: 'image/jpeg', buffer: photo });
    await WaitUntilReady(page);
    const upright = await ReadCanvasPixels(page, 'original');
    expect([upright.width, upright.height]).toEqual([23, 37]);

    const saved = await SaveAs(page, 'jpeg', 95);
    const carried = ListJpegSegments(saved.bytes).filter(({ marker }) => marker === 0xe1 || marker === 0xe2);
    expect(carried.map(({ bytes }) => Buffer.from(bytes))).toEqual([MakeExifSegment(1, 'Orbelune tester'),
                                                                   ...profile]);
});
