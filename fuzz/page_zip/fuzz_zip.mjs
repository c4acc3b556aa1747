// The class page's reading of a handed-in package zip (web/experiment/pooling.js's
// packageOfZip), fuzzed under node for a number of seconds: zips made with random entries
// (descriptors cut and spliced, means of random bytes, names with folders, dots and
// slashes) and the bytes of good zips mutated (no coverage guidance: node has no libFuzzer).
// Whatever it is given, it answers { error } in plain, bounded text or the package's
// descriptor text and means bytes, and never throws; a failing input is written to the
// findings folder and the run exits 1.
//   node fuzz_zip.mjs SECONDS FINDINGS-DIR [SEED]
import fs from 'node:fs';
import path from 'node:path';
import { zipSync } from '../../web/experiment/fflate.js';
import { packageOfZip } from '../../web/experiment/pooling.js';

const [seconds = '60', findings = 'findings', seedText = String(Date.now() % 1e9)] = process.argv.slice(2);
let s = Number(seedText) >>> 0 || 1;
const random = () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
const pick = (list) => list[Math.floor(random() * list.length)];
const bytesOf = (n) => Uint8Array.from({ length: n }, () => Math.floor(random() * 256));

const descriptor = JSON.stringify({ resources: [{ path: 'tavrin-means-p0-seeds0-9.npy' }, { path: 'x.csv' }] });
const names = ['datapackage.json', 'p/datapackage.json', 'p/q/datapackage.json', 'tavrin-means-p0-seeds0-9.npy',
  'p/tavrin-means-p0-seeds0-9.npy', '../datapackage.json', 'a.npy', '', '/', 'p/', 'datapackage.json/x'];
const texts = [descriptor, '', '{', 'null', '[]', '{"resources": 5}', '{"resources": [{"path": 7}]}',
  '{"resources": [{"path": "../../etc/passwd.npy"}]}', '\u0000\uFFFF\uD800'];

function randomZip() {
  const entries = {};
  if (random() < 0.3) {
    // A package as the page zips it, at the top or in a folder, mutated or not below.
    const folder = pick(['', 'tavrin-p0-seeds0-9/']);
    entries[folder + 'datapackage.json'] = new TextEncoder().encode(descriptor);
    entries[folder + 'tavrin-means-p0-seeds0-9.npy'] = bytesOf(Math.floor(random() * 300));
  }
  for (let n = Object.keys(entries).length ? Math.floor(random() * 1.5) : Math.floor(random() * 5); n > 0; --n) {
    const name = pick(names);
    entries[name] = name.endsWith('.json') ? new TextEncoder().encode(pick(texts).slice(0, Math.floor(random() * 400)))
      : bytesOf(Math.floor(random() * 300));
  }
  const zip = zipSync(entries, { level: random() < 0.5 ? 0 : 6 });
  for (let n = random() < 0.7 ? 0 : Math.floor(random() * 6); n > 0; --n) zip[Math.floor(random() * zip.length)] = Math.floor(random() * 256);
  return random() < 0.1 ? zip.subarray(0, Math.floor(random() * zip.length)) : zip;
}

const end = Date.now() + Number(seconds) * 1000;
let runs = 0, read = 0;
while (Date.now() < end) {
  const zip = random() < 0.05 ? bytesOf(Math.floor(random() * 200)) : randomZip();
  try {
    const got = packageOfZip('handed-in.zip', zip);
    if (got.error !== undefined) {
      if (typeof got.error !== 'string' || got.error.length > 400 || /[\u0000-\u001f]/.test(got.error)) {
        throw new Error('a message that is not plain, bounded text: ' + JSON.stringify(got.error));
      }
    } else {
      if (typeof got.descriptor !== 'string' || !(got.means instanceof Uint8Array) || got.name !== 'handed-in.zip') {
        throw new Error('a package without its descriptor text and means bytes');
      }
      ++read;
    }
  } catch (failure) {
    fs.mkdirSync(findings, { recursive: true });
    const file = path.join(findings, `zip-${runs}.zip`);
    fs.writeFileSync(file, zip);
    console.error(`fuzz_zip: ${failure.message}\nthe zip is in ${file} (seed ${seedText})`);
    process.exit(1);
  }
  ++runs;
}
console.log(`fuzz_zip: ${runs} zips read, ${read} of them packages, no finding (seed ${seedText})`);
