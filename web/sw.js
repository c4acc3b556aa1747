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
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// The same version of a file: the server's validator (ETag, else Last-Modified and length)
// is the kept copy's.
const sameVersion = (a, b) => {
  const tag = a.headers.get('ETag');
  if (tag) return tag === b.headers.get('ETag');
  const modified = a.headers.get('Last-Modified');
  return !!modified && modified === b.headers.get('Last-Modified') &&
         a.headers.get('Content-Length') === b.headers.get('Content-Length');
};

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    // The address's query (a test clock, say) picks no other file.
    const key = new URL(request.url);
    key.search = '';
    // The kept copy is looked up while the network answers, not after.
    const keptCopy = caches.open(kCache).then((cache) => cache.match(key.href));
    let response;
    try {
      response = await fetch(request);
    } catch (failure) {
      const kept = await keptCopy;
      if (kept) return kept;
      throw failure;
    }
    if (!response.ok) return response;
    // When the server still has the kept version, the kept copy answers: the browser keeps
    // its compiled code beside it, so a returning visit does not compile the scripts again.
    const kept = await keptCopy;
    if (kept && sameVersion(response, kept)) {
      response.body?.cancel();
      return kept;
    }
    await (await caches.open(kCache)).put(key.href, response.clone());
    return response;
  })());
});
