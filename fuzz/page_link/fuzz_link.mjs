// The class page's share-link reader (web/experiment/share.js), fuzzed under node for a
// number of seconds: links from a corpus of seeds, mutated byte by byte and piece by piece
// (no coverage guidance: node has no libFuzzer), each read and held to what any reading must
// give (tests/web_experiment/link_property.mjs). A failing link is written to the findings
// folder and the run exits 1.
//   node fuzz_link.mjs SECONDS FINDINGS-DIR [SEED]
import fs from 'node:fs';
import path from 'node:path';
import { kPresets } from '../../web/experiment/presets.js';
import { kFormDefaults, linkOf, readLink } from '../../web/experiment/share.js';
import { checkLinkReading, kForm, kHostileLinks, randomLink } from '../../tests/web_experiment/link_property.mjs';

const [seconds = '60', findings = 'findings', seedText = String(Date.now() % 1e9)] = process.argv.slice(2);
let s = Number(seedText) >>> 0 || 1;
const random = () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
const pick = (list) => list[Math.floor(random() * list.length)];

// Links as the page writes them (linkOf, for each preset and for hand-set fields) and the
// hostile links of the tests.
const corpus = ['', '#', ...kPresets.map((p) => linkOf({ ...kFormDefaults, percent: '0,90', ...p.fields })),
  ...[{ percent: '0,50', seeds: '1000', cut: '3' }, { student: '2', of: '5', seeds: '100' }, { reach: '0.65', fitness: 'ones' },
    { percent: '0:90:10', population: '30,300', genes: '12:48:12', generations: '5', crossover: 'half,uniform' }]
    .map((fields) => linkOf({ ...kFormDefaults, ...fields })),
  ...kHostileLinks.map((row) => row.link)];
const splices = ['=', '&', '#', '%', '%2', '%zz', ',', ':', '<', '>', '"', '\u0000', '\uD800', '😀', 'percent', 'seeds',
  'of', 'student', '99999999999999999999', '-', '.', 'e308', 'constructor', '__proto__'];

function mutate(text) {
  let out = text;
  for (let n = 1 + Math.floor(random() * 4); n > 0; --n) {
    const at = Math.floor(random() * (out.length + 1));
    switch (Math.floor(random() * 5)) {
      case 0: out = out.slice(0, at) + pick(splices) + out.slice(at); break;
      case 1: out = out.slice(0, at) + out.slice(at + 1 + Math.floor(random() * 4)); break;
      case 2: out = out.slice(0, at) + String.fromCharCode(Math.floor(random() * 0x10000)) + out.slice(at + 1); break;
      case 3: out = out + '&' + pick(corpus).slice(1); break;
      default: out = out.slice(0, at) + out.slice(at).repeat(1 + Math.floor(random() * 3)); break;
    }
  }
  return out.length > 20000 ? out.slice(0, 20000) : out;
}

const end = Date.now() + Number(seconds) * 1000;
let runs = 0;
while (Date.now() < end) {
  const link = random() < 0.3 ? randomLink(random) : mutate(pick(corpus));
  try {
    const { texts, messages, given } = readLink(link, kForm);
    checkLinkReading(link, texts, messages);
    // Links that read whole join the corpus, so that mutations start from more of them.
    if (given && messages.length === 0 && corpus.length < 500) corpus.push(link);
  } catch (failure) {
    fs.mkdirSync(findings, { recursive: true });
    const file = path.join(findings, `link-${runs}.txt`);
    fs.writeFileSync(file, link);
    console.error(`fuzz_link: ${failure.message}\nthe link is in ${file} (seed ${seedText})`);
    process.exit(1);
  }
  ++runs;
}
console.log(`fuzz_link: ${runs} links read, ${corpus.length} in the corpus, no finding (seed ${seedText})`);
