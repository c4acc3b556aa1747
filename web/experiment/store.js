// The kept results, in the browser's own storage (IndexedDB), so that they outlast a reload
// and Back: each result's record (its settings, summary, table and pictures) in one store,
// each of its conditions' runs in another, read back only when a new threshold or the runs
// table needs them, so that a page opened with many results holds none of their runs.
const kName = 'tavrin-class-results';

const done = (request) => new Promise((resolve, reject) => {
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});
const finished = (transaction) => new Promise((resolve, reject) => {
  transaction.oncomplete = () => resolve();
  transaction.onabort = transaction.onerror = () => reject(transaction.error || new Error('the storage refused'));
});

// Opens the storage; null where the browser has none or refuses it (a private window of some
// browsers): the page then keeps its results until it is left, as before.
export async function openStore(indexedDB = globalThis.indexedDB) {
  if (!indexedDB) return null;
  let db;
  try {
    const request = indexedDB.open(kName, 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore('results', { keyPath: 'id' });
      request.result.createObjectStore('series');  // key: [id, condition]
    };
    db = await done(request);
  } catch {
    return null;
  }
  const store = (names, mode) => db.transaction(names, mode);
  return {
    // Keeps a new result: its record (with its id, the result's number) and its runs, a
    // condition each; the record last, so that a record always has its runs.
    async add(record, seriesOf) {
      const t = store(['results', 'series'], 'readwrite');
      seriesOf.forEach((series, p) => t.objectStore('series').put(series, [record.id, p]));
      t.objectStore('results').put(record);
      await finished(t);
    },
    // Rewrites a record (a new threshold, say), its runs as they are.
    async update(record) {
      const t = store(['results'], 'readwrite');
      t.objectStore('results').put(record);
      await finished(t);
    },
    // Every record, oldest first.
    async list() {
      const records = await done(store(['results'], 'readonly').objectStore('results').getAll());
      return records.sort((a, b) => a.id - b.id);
    },
    async series(id, p) {
      const series = await done(store(['series'], 'readonly').objectStore('series').get([id, p]));
      if (!series) throw new Error('the browser’s storage no longer holds the runs of this result');
      return series;
    },
    async remove(id, conditions) {
      const t = store(['results', 'series'], 'readwrite');
      t.objectStore('results').delete(id);
      for (let p = 0; p < conditions; ++p) t.objectStore('series').delete([id, p]);
      await finished(t);
    },
    async clear() {
      const t = store(['results', 'series'], 'readwrite');
      t.objectStore('results').clear();
      t.objectStore('series').clear();
      await finished(t);
    },
  };
}
