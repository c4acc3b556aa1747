// The class page's reading of a handed-in package zip (web/experiment/pooling.js: the check
// before a file is read whole, then packageOfZip), fuzzed under node for a number of seconds:
// zips from the page's own packages (fuzz/page_zip/corpus) and random entries, changed as
// tests/web_experiment/zip_property.mjs changes them, and the bytes of zips that read as
// packages mutated further (no coverage guidance: node has no libFuzzer). Whatever it is
// given, the reader answers { error } in plain, bounded text or the package, never throws,
// and never takes what the check before reading refuses; a failing input is written to the
// findings folder and the run exits 1.
//   node fuzz_zip.mjs SECONDS FINDINGS-DIR [SEED]
import fs from 'node:fs';
import path from 'node:path';
import { checkZipReading, pageZips, randomZip } from '../../tests/web_experiment/zip_property.mjs';

const [seconds = '60', findings = 'findings', seedText = String(Date.now() % 1e9)] = process.argv.slice(2);
let s = Number(seedText) >>> 0 || 1;
const random = () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
const pick = (list) => list[Math.floor(random() * list.length)];

// Zips that read as packages, to mutate byte by byte: the page's own to start with.
const corpus = pageZips.map((z) => z.bytes);
function mutate(zip) {
  let out = zip.slice();
  for (let n = 1 + Math.floor(random() * 4); n > 0; --n) {
    const at = Math.floor(random() * out.length);
    switch (Math.floor(random() * 4)) {
      case 0: out[at] ^= 1 << Math.floor(random() * 8); break;
      case 1: out[at] = pick([0, 0xff, 0x7f, 0x80, 0x50, 0x4b]); break;
      case 2: out = out.subarray(0, at); break;
      default: {
        // A little-endian count or offset of a header set to an edge.
        const value = pick([0, 1, 0xffff, 0xffffffff, 0x7fffffff, out.length, out.length + 1]);
        for (let k = 0; k < 4 && at + k < out.length; ++k) out[at + k] = (value >>> (8 * k)) & 0xff;
      }
    }
    if (out.length === 0) break;
  }
  return out;
}

const end = Date.now() + Number(seconds) * 1000;
let runs = 0, read = 0;
while (Date.now() < end) {
  const zip = random() < 0.3 && corpus.length ? mutate(pick(corpus)) : randomZip(random);
  try {
    const got = await checkZipReading('handed-in.zip', zip);
    if (got.error === undefined) {
      ++read;
      if (corpus.length < 200) corpus.push(zip);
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
console.log(`fuzz_zip: ${runs} zips read, ${read} of them packages, ${corpus.length} in the corpus, no finding (seed ${seedText})`);
