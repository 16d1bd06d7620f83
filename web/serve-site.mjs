// A small static file server for the built site, bound to the loopback address only, with the
// cross-origin isolation headers. Used by scripts/web.sh (port 8080) and by the browser tests
// (a free port each run).
//   node web/serve-site.mjs SITE_FOLDER [PORT]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.json': 'application/json',
};

// The file a request names inside root, or null when it names anything outside it.
function ResolveInside(root, url) {
    let name;
    try {
        name = decodeURIComponent(new URL(url, 'http://localhost').pathname);
    } catch {
        return null;
    }
    if (name.endsWith('/'))
        name += 'index.html';
    const file = path.resolve(root, '.' + name);
    return file.startsWith(root + path.sep) ? file : null;
}

// Served with every file: the page is then cross-origin isolated, its workers may share memory
// and the filter runs on threads. Without them it runs on one thread, with the same bytes.
export const kIsolationHeaders = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
};

async function ServeFile(root, request, response, headers) {
    const file = ResolveInside(root, request.url);
    if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.writeHead(405, headers).end();
        return;
    }
    try {
        if (file === null || !(await stat(file)).isFile())
            throw new Error('not found');
        const body = await readFile(file);
        response.writeHead(200, {
            'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream',
            'Content-Length': body.length,
            'Cache-Control': 'no-store',
            ...headers,
        });
        response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
        response.writeHead(404, { 'Content-Type': 'text/plain', ...headers }).end('not found\n');
    }
}

// Starts serving root on 127.0.0.1:port (0: any free port); resolves to { server, url }.
// Every answer carries the isolation headers and extraHeaders; a header given there as null is
// left out (the tests serve the site without isolation too).
export function StartSiteServer(root, port = 0, extraHeaders = {}) {
    const folder = path.resolve(root);
    const headers = Object.fromEntries(Object.entries({ ...kIsolationHeaders, ...extraHeaders })
        .filter(([, value]) => value !== null && value !== undefined));
    const server = createServer((request, response) =>
        ServeFile(folder, request, response, headers));
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
            const address = server.address();
            resolve({ server, url: `http://127.0.0.1:${address.port}/` });
        });
    });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const [root, port] = process.argv.slice(2);
    if (!root) {
        console.error('usage: node serve-site.mjs SITE_FOLDER [PORT]');
        process.exit(2);
    }
    const { url } = await StartSiteServer(root, Number(port ?? 8080));
    console.log(`serving ${path.resolve(root)} at ${url} (Ctrl+C stops)`);
}
