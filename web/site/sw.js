// The page's service worker: keeps the site's own files so that the page opens and works with
// no network after one visit. The build writes in the version, a digest of every one of those
// files, so that a changed file makes a new worker, which fetches them all afresh and drops the
// copies of the old version. Responses are kept whole, headers included.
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

// The site's files from the cache; anything else from the network as usual.
self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
        return;
    event.respondWith(caches.open(kCache)
        .then((cache) => cache.match(request, { ignoreSearch: true }))
        .then((cached) => cached ?? fetch(request)));
});
