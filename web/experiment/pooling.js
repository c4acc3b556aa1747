// Pooling the class's results on the page: each package zip a student hands in is opened
// for its descriptor and its means, and the module pools them as tavrin-sim merge pools the
// same packages, refusing what it refuses in its words; the pool is then summarised as one
// sweep over the union of their seeds.
import { unzipSync } from './fflate.js';
import { summariseSweep } from './scheduler.js';

// No package's file comes near this; a zip that says otherwise is not opened.
const kMostEntryBytes = 2 ** 31;

const quoted = (name) => '‘' + String(name).replace(/[\u0000-\u001f\u007f-\u009f]/g, '?').slice(0, 80) + '’';

// The package in a zip: { name, descriptor, means } or { error }. The zip holds one package,
// its files at the top or in one folder, as the page's own zips do.
export function packageOfZip(name, bytes) {
  let entries;
  try {
    entries = unzipSync(bytes, {
      filter: (f) => {
        if (f.originalSize > kMostEntryBytes) throw new Error(quoted(f.name) + ' is larger than any package’s file');
        return /(^|\/)datapackage\.json$/.test(f.name) || /\.npy$/.test(f.name);
      },
    });
  } catch (error) {
    return { error: 'Cannot open ' + quoted(name) + ' as a zip: ' + String(error && error.message || error) + '.' };
  }
  const descriptors = Object.keys(entries).filter((n) => /(^|\/)datapackage\.json$/.test(n));
  if (descriptors.length !== 1) {
    return { error: quoted(name) + (descriptors.length ? ' holds more than one package.' : ' holds no datapackage.json: ' +
             'is it a package zip, as “All files (zip)” downloads it?') };
  }
  const folder = descriptors[0].slice(0, -'datapackage.json'.length);
  const descriptor = new TextDecoder().decode(entries[descriptors[0]]);
  // The means file the descriptor names; the module checks it against the rest.
  let meansPath = null;
  try {
    const resource = (JSON.parse(descriptor).resources || []).find((r) => typeof r.path === 'string' && r.path.endsWith('.npy'));
    meansPath = resource ? resource.path : null;
  } catch {
    meansPath = null;
  }
  const means = meansPath === null ? null : entries[folder + meansPath];
  if (!means) return { error: quoted(name) + ' holds no means file (.npy) that its datapackage.json names.' };
  return { name, descriptor, means };
}

// Pools the files (File objects): { error } naming the files and what differs, or { base,
// seriesOf } for the results view to complete.
export async function poolFiles(pool, files) {
  const started = performance.now();
  if (files.length < 2) return { error: 'Choose at least two package zips to pool.' };
  const names = files.map((f) => f.name);
  if (new Set(names).size !== names.length) return { error: 'Two of the files have the same name; rename one.' };
  const packages = [];
  for (const file of files) {
    const read = packageOfZip(file.name, new Uint8Array(await file.arrayBuffer()));
    if (read.error) return { error: read.error };
    packages.push(read);
  }
  const pooled = await pool.call('pool', { packages });
  if (pooled.error) return { error: 'Cannot pool: ' + pooled.error + '.' };
  const conditions = pooled.conditions.map((fields) => ({ percent: fields[0], fields, generations: fields[8] }));
  const percents = [...new Set(conditions.map((c) => c.percent))];
  const request = { percents, percentText: percents.join(','), seedCount: pooled.seeds.length, options: {}, conditions,
                    columns: conditions[0].fields[1] };
  const keptSeeds = pooled.seeds.length;
  const outcome = { request, keptSeeds, series: pooled.series.map((s) => [s]), block: keptSeeds };
  const { seriesOf, headers, summary, curves } = await summariseSweep(pool, outcome);
  const base = {
    request, seeds: pooled.seeds, keptSeeds, stopped: false, summary, headers, curves, pooledFrom: names,
    threshold: pooled.reach === null ? null : String(pooled.reach),
    startedAt: new Date().toISOString().replace(/\.\d+Z$/, 'Z'), elapsed: (performance.now() - started) / 1000,
    workers: pool.size, peakBytes: pool.heapBytes() + seriesOf.reduce((n, s) => n + s.byteLength, 0), summarySeconds: 0,
  };
  return { base, seriesOf };
}
