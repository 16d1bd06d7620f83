// Takes the README's picture of the page: the real site from a loopback server in Debian's
// chromium, the bundled sample with a few settings moved through the controls, split against
// the original.
//   node tests/web/page-screenshot.mjs OUTPUT.png
import { LaunchChromium, kSiteFolder } from './fixtures.mjs';
import { StartSiteServer } from '../../web/serve-site.mjs';

const output = process.argv[2];
if (!output) {
    console.error('usage: node page-screenshot.mjs OUTPUT.png');
    process.exit(2);
}
const { server, url } = await StartSiteServer(kSiteFolder, 0);
const browser = await LaunchChromium();
try {
    const page = await browser.newPage({ viewport: { width: 1100, height: 620 } });
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.focus('#degree');
    for (let i = 0; i < 20; ++i)
        await page.keyboard.press('ArrowRight');
    await page.focus('#blur');
    await page.keyboard.press('ArrowRight');
    await page.fill('#split', '50');
    await page.dispatchEvent('#split', 'input');
    await page.locator('#blur').focus();
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.screenshot({ path: output });
    console.log(output);
} finally {
    await browser.close();
    server.close();
}
