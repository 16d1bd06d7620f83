// The page's service worker: keeps the site's own files so that the page opens and works with
// no network after one visit. The build writes in the version, a digest of every one of those
// files, so that a changed file makes a new worker, which fetches them all afresh and drops the
// copies of the old version. Responses are kept whole, headers included; to any that lacks them
// the worker adds the cross-origin isolation headers, so that a page it answers for may share
// memory between its workers (and filter on threads) even where the host sends no such headers.
'use strict';

const kVersion = '@ORBELUNE_SITE_VERSION@';
const kFiles = [@ORBELUNE_SITE_FILES@];
const kCachePrefix = 'orbelune-site-';
const kCache = kCachePrefix + kVersion;

self.addEventListener('install', (event) => {
    // Past the browser's own cache, so that a new version never keeps an old file.
    const requests = kFiles.map((file) => new Request(file, { cache: 'reload' }));
    event.waitUntil(caches.open(kCache)
        .then((cache) => cache.addAll(requests))
        .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names
            .filter((name) => name.startsWith(kCachePrefix) && name !== kCache)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

const kIsolationHeaders = [
    ['Cross-Origin-Opener-Policy', 'same-origin'],
    ['Cross-Origin-Embedder-Policy', 'require-corp'],
];

// The response as it is when it has both headers (or cannot be read), else a copy with the
// missing ones added.
function WithIsolationHeaders(response) {
    if (response.type === 'opaque' || response.type === 'opaqueredirect' ||
        kIsolationHeaders.every(([name]) => response.headers.has(name)))
        return response;
    const headers = new Headers(response.headers);
    for (const [name, value] of kIsolationHeaders)
        if (!headers.has(name))
            headers.set(name, value);
    return new Response(response.body, { status: response.status,
                                         statusText: response.statusText, headers });
}

// The site's files from the cache; anything else of the site's address from the network as
// usual; either with the isolation headers.
self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
        return;
    event.respondWith(caches.open(kCache)
        .then((cache) => cache.match(request, { ignoreSearch: true }))
        .then((cached) => cached ?? fetch(request))
        .then(WithIsolationHeaders));
});
