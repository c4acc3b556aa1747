// Tavrin's service worker: keeps the page's files so that it starts without a network.
// The network comes first, so a new build is picked up as soon as the server has it; the
// cache answers when the server cannot be reached.
const kCache = 'tavrin-v1';
// The page's files, listed by the build from the files it puts into the page.
importScripts('sw_files.js');
const kFiles = self.tavrinPageFiles;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  // The page's own address is asked for while the worker wakes, not after.
  if (self.registration.navigationPreload) event.waitUntil(self.registration.navigationPreload.enable());
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// A file's version as the server names it: its ETag, else its Last-Modified and length.
const versionOf = (response) => {
  const modified = response.headers.get('Last-Modified');
  return response.headers.get('ETag') ||
    (modified ? `${modified} ${response.headers.get('Content-Length')}` : null);
};

// The version of each kept file, read from the cache once when the worker starts, so that a
// load whose files have not changed writes nothing to the cache. Unreadable, every answer
// is kept again, as if none were.
let keptVersions = null;
const keptVersionsOf = (cache) => (keptVersions = keptVersions || cache.keys()
  .then((requests) => Promise.all(requests.map(async (r) => [r.url, versionOf(await cache.match(r))])))
  .then((pairs) => new Map(pairs), () => { keptVersions = null; return new Map(); }));

let opened = null;
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await (opened = opened || caches.open(kCache));
    // The address's query (a test clock, say) picks no other file.
    const key = new URL(request.url);
    key.search = '';
    try {
      const response = (await event.preloadResponse) || await fetch(request);
      if (response.ok) {
        const versions = await keptVersionsOf(cache);
        const version = versionOf(response);
        if (!version || versions.get(key.href) !== version) {
          await cache.put(key.href, response.clone());
          versions.set(key.href, version);
        }
      }
      return response;
    } catch (failure) {
      const kept = await cache.match(key.href);
      if (kept) return kept;
      throw failure;
    }
  })());
});
