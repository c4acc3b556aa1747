// Pooling the class's results on the page: each package zip a student hands in is opened
// for its descriptor and its means, and the module pools them as tavrin-sim merge pools the
// same packages, refusing what it refuses in its words; the pool is then summarised as one
// sweep over the union of their seeds. Whatever a file is, it is refused in plain words that
// name it, and as early as its bytes allow: by its size before any is read, by the end of a
// zip before the rest, by the sizes its zip directory declares before anything is inflated.
import { unzipSync } from './fflate.js';
import { summariseSweep } from './scheduler.js';
import { mostValues } from './sweep_input.js';

// The largest means array of a package: every generation of runs the page keeps
// (mostValues, on a device with the most memory), 4 bytes each, after a header of at most
// 1 MiB (tavrin-sim's reader takes no longer one).
export const kMostMeansBytes = mostValues(8) * 4 + (1 << 20);
// As tavrin-sim's reader: no package's descriptor comes near it.
const kMostDescriptorBytes = 64 << 20;
// The largest file taken for a package zip, checked before any of it is read. The largest
// package the page writes is its largest sweep's (every seed of 32 percentages, 70
// generations: mostValues(8)): a means array of 560 MiB, deflated but often incompressible,
// beside tables and pictures of a row or point per condition and generation, a few MB for so
// few conditions. 1 GiB leaves room for that and keeps a file read whole within what a 4 GB
// device holds. A sweep of many thousands of conditions with few seeds each has tables larger
// than its means, and past 1 GiB its package is one to pool with tavrin-sim merge.
export const kMostZipBytes = 2 ** 30;
// A zip ends in its directory's last record (22 bytes, after a comment of up to 64 KiB);
// fflate looks for it two bytes further back still, and so does the check before it.
export const kZipEndBytes = 22 + 0xffff + 2;

const plain = (text) => String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, '?');
const quoted = (name) => '‘' + plain(name).slice(0, 80) + '’';
const isDescriptor = (path) => /(^|\/)datapackage\.json$/.test(path);
const notPackage = 'is it a package zip, as “All files (zip)” downloads it?';

// A size in words, as a file manager gives it.
export function sizeText(bytes) {
  const units = [['GB', 2 ** 30], ['MB', 2 ** 20], ['KB', 2 ** 10]];
  for (const [unit, size] of units) if (bytes >= size) return (bytes / size).toFixed(1) + ' ' + unit;
  return bytes + (bytes === 1 ? ' byte' : ' bytes');
}

// Whether the last bytes of a file (up to kZipEndBytes of them) hold the end of a zip.
export function endsAsZip(tail) {
  for (let at = tail.length - 22; at >= 0; --at) {
    if (tail[at] === 0x50 && tail[at + 1] === 0x4b && tail[at + 2] === 0x05 && tail[at + 3] === 0x06) return true;
  }
  return false;
}

// The file's refusal before its bytes are read whole ('' when it may be a package zip): one
// larger than any package zip by its size alone, one with no zip's end by its last bytes.
export async function refusalBeforeReading(file) {
  if (file.size > kMostZipBytes) {
    return quoted(file.name) + ' is ' + sizeText(file.size) + ', larger than any package zip (at most ' +
           sizeText(kMostZipBytes) + '): ' + notPackage;
  }
  const tail = new Uint8Array(await file.slice(Math.max(0, file.size - kZipEndBytes)).arrayBuffer());
  if (!endsAsZip(tail)) return quoted(file.name) + ' is not a zip file: ' + notPackage;
  return '';
}

// The package in a zip: { name, descriptor, means } or { error }. The zip holds one package,
// its files at the top or in one folder, as the page's own zips do. The descriptor is read
// first, then only the means file it names, once the size the zip declares for it is the
// descriptor's and within what a package holds: nothing else of the zip is inflated, and an
// entry inflates to no more than the size declared.
export function packageOfZip(name, bytes) {
  const declared = new Map();
  const open = (filter) => {
    try {
      return { entries: unzipSync(bytes, { filter }) };
    } catch (error) {
      return { error: 'Cannot open ' + quoted(name) + ' as a zip: ' + String(error && error.message || error) + '.' };
    }
  };
  const first = open((f) => {
    declared.set(f.name, f.originalSize);
    if (!isDescriptor(f.name)) return false;
    if (f.originalSize > kMostDescriptorBytes) throw new Error(quoted(f.name) + ' is larger than any package’s descriptor');
    return true;
  });
  if (first.error) return first;
  const descriptors = Object.keys(first.entries);
  if (descriptors.length !== 1) {
    return { error: quoted(name) + (descriptors.length ? ' holds more than one package.' : ' holds no datapackage.json: ' +
             notPackage) };
  }
  const folder = descriptors[0].slice(0, -'datapackage.json'.length);
  const descriptor = new TextDecoder().decode(first.entries[descriptors[0]]);
  // The means file the descriptor names; the module checks it against the rest.
  let resource = null;
  try {
    resource = (JSON.parse(descriptor).resources || []).find((r) => typeof r.path === 'string' && r.path.endsWith('.npy'));
  } catch {
    resource = null;
  }
  const meansPath = resource ? folder + resource.path : null;
  if (meansPath === null || !declared.has(meansPath)) {
    return { error: quoted(name) + ' holds no means file (.npy) that its datapackage.json names.' };
  }
  const size = declared.get(meansPath);
  const inZip = quoted(name + '/' + meansPath);
  if (size > kMostMeansBytes) {
    return { error: inZip + ' would unpack to ' + sizeText(size) + ', more than any package’s means (at most ' +
             sizeText(kMostMeansBytes) + ').' };
  }
  if (Number.isSafeInteger(resource.bytes) && size !== resource.bytes) {
    return { error: inZip + ' would unpack to ' + size + ' bytes, not the ' + resource.bytes + ' its datapackage.json gives.' };
  }
  const second = open((f) => f.name === meansPath);
  if (second.error) return second;
  return { name, descriptor, means: second.entries[meansPath] };
}

// The values of a means array: its bytes after its .npy header, 4 bytes each (the module
// checks the rest of it).
function valuesOfMeans(bytes) {
  const long = bytes[6] >= 2;
  const header = bytes.length < 12 ? 0 : (long ? 12 : 10) + (bytes[8] | bytes[9] << 8 | (long ? bytes[10] << 16 | bytes[11] << 24 : 0)) >>> 0;
  return Math.max(0, Math.floor((bytes.length - header) / 4));
}

// Pools the files (File objects): { error } naming the files and what differs, or { base,
// seriesOf } for the results view to complete. most: the generations of runs this device
// holds (sweep_input.js's mostValues).
export async function poolFiles(pool, files, most = mostValues(8)) {
  const started = performance.now();
  if (files.length < 2) return { error: 'Choose at least two package zips to pool.' };
  const names = files.map((f) => f.name);
  if (new Set(names).size !== names.length) return { error: 'Two of the files have the same name; rename one.' };
  // Every file is looked at before any is read whole: a file that cannot be a package zip
  // is named at once, however late it comes.
  // A file that cannot be read at all (a folder dropped, a file gone since it was chosen) is
  // named too.
  const unreadable = (file, error) => ({ error: 'Cannot read ' + quoted(file.name) + ': ' +
                                                 plain(error && error.message || error).slice(0, 200) + '.' });
  for (const file of files) {
    let refusal;
    try {
      refusal = await refusalBeforeReading(file);
    } catch (error) {
      return unreadable(file, error);
    }
    if (refusal) return { error: refusal };
  }
  const packages = [];
  let values = 0;
  for (const file of files) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return unreadable(file, error);
    }
    const read = packageOfZip(file.name, bytes);
    if (read.error) return { error: read.error };
    // The pool's runs are held as a sweep's are, and bounded as the device bounds a sweep.
    values += valuesOfMeans(read.means);
    if (values > most) {
      return { error: 'Together these files hold more runs than this device keeps in one sweep (' +
               Math.floor(most / 70).toLocaleString('en') + ' runs of 70 generations); pool fewer of them at once, or ' +
               'pool them with tavrin-sim merge.' };
    }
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
