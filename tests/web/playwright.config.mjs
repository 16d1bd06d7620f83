// The browser tests: Debian's chromium, headless, driven by Playwright's runner; no browser is
// downloaded. Each worker serves the built site from its own loopback server (see fixtures.mjs).
import { defineConfig } from '@playwright/test';

export default defineConfig({
    testDir: '.',
    testMatch: '*.spec.mjs',
    timeout: 120_000,
    expect: { timeout: 30_000 },
    fullyParallel: true,
    workers: 4,
    forbidOnly: true,
    reporter: [['list']],
    outputDir: 'test-results',
});
