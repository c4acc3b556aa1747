// What any reading of a handed-in zip must give, and zips to try: shared by the node test
// (zip_test.mjs) and the zip fuzzer (fuzz/page_zip). The zips start from packages the page
// itself wrote (fuzz/page_zip/corpus) and from random entries; they are changed the ways a
// download, a disk or a hand goes wrong: bytes flipped, cut short, an entry's declared size
// or name changed, the descriptor's fields edited, entries dropped or added.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { unzipSync, zipSync } from '../../web/experiment/fflate.js';
import { kMostMeansBytes, packageOfZip, refusalBeforeReading } from '../../web/experiment/pooling.js';

const corpusFolder = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../fuzz/page_zip/corpus');
// The page's own package zips, by name.
export const pageZips = fs.readdirSync(corpusFolder).filter((n) => n.endsWith('.zip')).sort()
  .map((name) => ({ name, bytes: new Uint8Array(fs.readFileSync(path.join(corpusFolder, name))) }));
// Their entries, unpacked once: the changes below copy what they change.
const pageEntries = pageZips.map((z) => unzipSync(z.bytes));

const plainText = (text) => typeof text === 'string' && text.length > 0 && text.length <= 400 &&
  !/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(text);

// Reads the zip as the page does, the check before reading included, and holds the answer to
// what any answer must be; gives the answer ({ error } or the package).
export async function checkZipReading(name, bytes) {
  const early = await refusalBeforeReading(new File([bytes], name));
  assert.equal(typeof early, 'string');
  const got = packageOfZip(name, bytes);
  if (got.error !== undefined) {
    assert.ok(plainText(got.error), `a message that is not plain, bounded text: ${JSON.stringify(got.error)}`);
  } else {
    // What the check before reading refuses, the zip reader never takes.
    assert.equal(early, '', `refused before reading (${early}), yet read as a package`);
    assert.equal(got.name, name);
    assert.equal(typeof got.descriptor, 'string');
    assert.ok(got.means instanceof Uint8Array && got.means.length <= kMostMeansBytes);
    let declared;
    try {
      declared = JSON.parse(got.descriptor).resources.find((r) => typeof r.path === 'string' && r.path.endsWith('.npy')).bytes;
    } catch {
      declared = undefined;
    }
    if (Number.isSafeInteger(declared)) assert.ok(got.means.length <= declared, 'a means file longer than its descriptor gives');
  }
  if (early) assert.ok(plainText(early) && early.startsWith('‘' + name.slice(0, 20)), early);
  return got;
}

const kNames = ['datapackage.json', 'p/datapackage.json', 'p/q/datapackage.json', 'tavrin-means-p0-seeds0-9.npy',
  'p/tavrin-means-p0-seeds0-9.npy', '../datapackage.json', 'a.npy', '', '/', 'p/', 'datapackage.json/x', '__proto__'];
const kTexts = ['', '{', 'null', '[]', '{"resources": 5}', '{"resources": [{"path": 7}]}', '\u0000\uFFFF\uD800',
  '{"resources": [{"path": "../../etc/passwd.npy"}]}', '{"resources": [{"path": "tavrin-means-p0-seeds0-9.npy", "bytes": 1e300}]}'];

// A change to a descriptor's JSON: a field of its means resource or of its tavrin block.
function editDescriptor(random, text) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  let d;
  try {
    d = JSON.parse(text);
  } catch {
    return text;
  }
  const means = (d.resources || []).find((r) => r && typeof r.path === 'string' && r.path.endsWith('.npy'));
  const values = [0, -1, 1.5, 2 ** 53, 1e300, null, '', 'x', [], {}, '../x.npy', 'sha256:' + '0'.repeat(64), true];
  switch (Math.floor(random() * 5)) {
    case 0: if (means) means.bytes = pick(values); break;
    case 1: if (means) means.path = pick(values); break;
    case 2: if (means) means.hash = pick(values); break;
    case 3: if (d.tavrin) d.tavrin[pick(['version', 'seeds', 'options', 'command', 'tool'])] = pick(values); break;
    default: d.resources = pick([null, [], {}, 5, [means, means]]);
  }
  return JSON.stringify(d, null, Math.floor(random() * 3));
}

// A zip to read: one of the page's own, changed or not, or one of random entries.
export function randomZip(random) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  const bytesOf = (n) => Uint8Array.from({ length: n }, () => Math.floor(random() * 256));
  let zip;
  if (random() < 0.6 && pageZips.length) {
    const entries = { ...pick(pageEntries) };
    const names = Object.keys(entries);
    for (let n = Math.floor(random() * 3); n > 0; --n) {
      const name = pick(names);
      if (!entries[name]) continue;
      switch (Math.floor(random() * 6)) {
        case 0: delete entries[name]; break;
        case 1: entries[name] = entries[name].subarray(0, Math.floor(random() * entries[name].length)); break;
        case 2: {
          const copy = entries[name].slice();
          if (copy.length) copy[Math.floor(random() * copy.length)] ^= 1 << Math.floor(random() * 8);
          entries[name] = copy;
          break;
        }
        case 3: entries[pick(kNames)] = entries[name]; break;
        case 4: {
          const descriptor = names.find((k) => k.endsWith('datapackage.json'));
          if (descriptor && entries[descriptor]) {
            entries[descriptor] = new TextEncoder().encode(editDescriptor(random, new TextDecoder().decode(entries[descriptor])));
          }
          break;
        }
        default: entries[pick(kNames)] = bytesOf(Math.floor(random() * 300));
      }
    }
    // The pictures only make the zip longer to read: mostly left out.
    if (random() < 0.8) for (const name of names) if (/\.(png|svg)$/.test(name)) delete entries[name];
    // As the page zips them: PNGs stored, the rest deflated (or stored, as other zippers may).
    const level = random() < 0.5 ? 0 : 6;
    for (const name of Object.keys(entries)) entries[name] = [entries[name], { level: name.endsWith('.png') ? 0 : level }];
    zip = zipSync(entries);
  } else {
    const entries = {};
    for (let n = Math.floor(random() * 5); n > 0; --n) {
      const name = pick(kNames);
      entries[name] = name.endsWith('.json') ? new TextEncoder().encode(pick(kTexts).slice(0, Math.floor(random() * 400)))
        : bytesOf(Math.floor(random() * 300));
    }
    zip = zipSync(entries, { level: random() < 0.5 ? 0 : 6 });
  }
  // Bytes of the zip itself: its headers' sizes and offsets, a flip anywhere, cut short.
  for (let n = random() < 0.6 ? 0 : 1 + Math.floor(random() * 6); n > 0; --n) {
    zip[Math.floor(random() * zip.length)] = random() < 0.5 ? Math.floor(random() * 256) : pick([0, 0xff, 0x7f, 0x80]);
  }
  if (random() < 0.1) zip = zip.subarray(0, Math.floor(random() * zip.length));
  if (random() < 0.05) zip = bytesOf(Math.floor(random() * 200));
  return zip;
}
