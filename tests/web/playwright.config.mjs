// The browser tests: Debian's chromium, headless, driven by Playwright's runner; no browser is
// downloaded. Each worker serves the built site from its own loopback server (see fixtures.mjs).
import { defineConfig } from '@playwright/test';
import { availableParallelism } from 'node:os';

export default defineConfig({
    testDir: '.',
    testMatch: '*.test.mjs',
    timeout: 120_000,
    expect: { timeout: 30_000 },
    fullyParallel: true,
    // Each worker runs a browser of its own; a small machine gets fewer of them.
    workers: Math.max(1, Math.min(4, availableParallelism() - 1)),
    forbidOnly: true,
    reporter: [['list']],
    outputDir: 'test-results',
});
