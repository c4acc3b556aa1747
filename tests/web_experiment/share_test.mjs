// The class page's share links, presets and seed blocks under node: a link of any settings
// reads back as those settings; a hostile link (seeded random strings, markup, scripts,
// control characters, huge and repeated values) never throws, fills every field with a text
// its reader takes, and says what it set aside in plain, bounded text; the presets fill
// valid fields and are recognised again; student blocks never overlap.
//   node share_test.mjs [--seed N]
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { kPresets, presetOf } from '../../web/experiment/presets.js';
import { kFormDefaults, kLinkFields, linkOf, readLink } from '../../web/experiment/share.js';
import { checkSize, mostValues, seedBlock } from '../../web/experiment/sweep_input.js';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkLinkReading, kForm, kHostileLinks, randomLink } from './link_property.mjs';

const seedArg = process.argv.indexOf('--seed');
const kSeed = seedArg > 0 ? Number(process.argv[seedArg + 1]) : 20261231;

function generator(seed) {
  let s = seed >>> 0 || 1;
  return () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
}

test('a link of the form\'s settings reads back as them, and a default form has no link', () => {
  assert.equal(linkOf(kFormDefaults), '');
  assert.deepEqual(readLink('', kForm), { texts: kFormDefaults, messages: [], given: false });
  const cases = [
    { percent: '0:90:10', seeds: '1000', cut: '3', fitness: 'ones' },
    { percent: '5', seeds: '10', first: '', student: '2', of: '5', mutation: '0,1', sexual: '100', reach: '0.65' },
    { percent: '0,50', population: '30,300', genes: '12:48:12', generations: '5', crossover: 'half,uniform' },
    { percent: '0, 50 ', first: '64000', seeds: '1000', reach: '1e-1' },
  ];
  for (const changed of cases) {
    const texts = { ...kFormDefaults, ...changed };
    const link = linkOf(texts);
    assert.match(link, /^#/);
    const back = readLink(link, kForm);
    assert.deepEqual(back.messages, [], link);
    for (const name of kLinkFields) assert.equal(back.texts[name], texts[name].trim(), `${name} of ${link}`);
  }
});

test('a hostile link gives messages in plain words and the defaults, never its markup', () => {
  const cases = [
    ['#percent=<script>alert(1)</script>', ['percent']],
    ['#population=<img src=x onerror=alert(1)>&genes=99', ['population', 'genes']],
    ['#fitness=value;rm%20-rf&crossover=javascript:alert(1)', ['fitness', 'crossover']],
    ['#seeds=1e9&first=-1&reach=NaN', ['seeds', 'first', 'reach']],
    ['#cut=32767&mutation=101&sexual=-1', ['cut', 'mutation', 'sexual']],
    ['#student=3', ['student']],
    // Each field takes its text; the pair is checked when the sweep is read.
    ['#student=9&of=4&x=1', []],
    ['#__proto__=1&constructor=x&percent=0&percent=50', []],
    ['#%E0%A4%A=1&percent=%00%1b[31m', ['percent']],
    ['#' + 'percent=0,'.repeat(600), []],
  ];
  for (const [link, fields] of cases) {
    const { texts, messages } = readLink(link, kForm);
    checkLinkReading(link, texts, messages);
    for (const name of fields) assert.equal(texts[name], kFormDefaults[name], `${name} of ${link}`);
    assert.ok(messages.length > 0, `no message for ${link}`);
    assert.ok(!Object.prototype.hasOwnProperty.call(texts, '__proto__') && texts.constructor === Object, link);
  }
});

test('each hostile link of the browsers\' table gives its good fields, the defaults elsewhere, and says why', () => {
  for (const row of kHostileLinks) {
    const { texts, messages } = readLink(row.link, kForm);
    checkLinkReading(row.link, texts, messages);
    assert.deepEqual(texts, { ...kFormDefaults, ...row.texts }, row.what);
    for (const says of row.says) assert.match(messages.join(' '), says, row.what);
  }
});

// What turns text into markup or code on a page.
const kSinks = /\.(innerHTML|outerHTML)\b|insertAdjacentHTML|document\.write|\bsrcdoc\b|DOMParser|createContextualFragment|\beval\(|new Function\b|setAttribute\(\s*['"]on|\.on[a-z]+\s*=\s*['"`]|javascript:/;

test('no script or page of the site writes text as markup or code', () => {
  const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../web');
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.name === 'node_modules' || entry.name === 'vendor') continue;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.(m?js|html)$/.test(entry.name)) files.push(full);
    }
  };
  walk(web);
  assert.ok(files.some((f) => f.endsWith('panel.js')) && files.some((f) => f.endsWith('page.js')), files.join(' '));
  for (const file of files) {
    fs.readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
      assert.doesNotMatch(line, kSinks, `${path.relative(web, file)}:${i + 1}`);
    });
  }
});

test(`seeded random links never throw and leave only what the fields take (seed ${kSeed})`, () => {
  const random = generator(kSeed);
  let given = 0;
  for (let i = 0; i < 4000; ++i) {
    const link = randomLink(random);
    const { texts, messages } = readLink(link, kForm);
    checkLinkReading(link, texts, messages);
    if (messages.length === 0 && link.length > 1) ++given;
  }
  assert.ok(given > 50, `only ${given} random links were taken whole`);  // both sides are reached
});

test('each preset fills fields the form takes, says what it holds, and is recognised again', () => {
  const ids = new Set();
  for (const preset of kPresets) {
    ids.add(preset.id);
    const texts = { ...kFormDefaults, percent: '0,90', ...preset.fields };
    const back = readLink(linkOf(texts), kForm);
    assert.deepEqual(back.messages, [], preset.id);
    assert.equal(presetOf(texts), preset);
    assert.match(preset.says, /^[A-Z].+\.$/);
    assert.ok(!preset.says.slice(0, -1).includes('. '), `${preset.id} says it in one sentence`);
  }
  assert.equal(ids.size, kPresets.length);
  assert.equal(presetOf({ ...kFormDefaults, ...kPresets[0].fields, cut: '7' }), null);
  // The program's, the fair test's and the counted genes' differ in the cut and the fitness.
  assert.deepEqual(kPresets.map((p) => [p.fields.cut, p.fields.fitness]), [['', 'value'], ['3', 'value'], ['3', 'ones']]);
});

test('student k of n: n blocks that cover 0 … n × count - 1 once, and what cannot fit is refused', () => {
  for (const count of [10, 100, 1000, 65536]) {
    const most = Math.floor(65536 / count);
    for (const n of [...new Set([1, 2, 7, most])].filter((n) => n <= most)) {
      const seen = new Set();
      for (let k = 1; k <= n; ++k) {
        const block = seedBlock(count, '', String(k), String(n));
        assert.equal(block.error, undefined, `${k} of ${n}, ${count} seeds`);
        for (let s = block.first; s < block.first + count; ++s) {
          assert.ok(!seen.has(s), `seed ${s} twice`);
          assert.ok(s <= 65535);
          seen.add(s);
        }
      }
      assert.equal(seen.size, n * count);
    }
    assert.equal(seedBlock(count, '', '1', String(most + 1)).field, 'of');
  }
  assert.equal(seedBlock(100, '', '6', '5').field, 'student');
  assert.equal(seedBlock(100, '', '0', '5').field, 'student');
  assert.equal(seedBlock(100, '', '2', '').field, 'of');
  assert.equal(seedBlock(100, '65436', '', '').first, 65436);
  assert.equal(seedBlock(100, '65437', '', '').field, 'first');
  assert.equal(seedBlock(65536, '1', '', '').field, 'first');
  for (const text of ['', 'x', '-1', '1.5', '1e3', '0x10']) assert.equal(seedBlock(10, text, '', '').field, 'first', text);
});

test('a 4 GB device holds a smaller sweep than an 8 GB one, and the largest allowed passes', () => {
  assert.equal(mostValues(8), 2097152 * 70);
  assert.equal(mostValues(undefined), mostValues(8));
  assert.equal(mostValues(16), mostValues(8));  // browsers say 8 for any more
  assert.equal(mostValues(4), 4 * 2 ** 30 / 16 / 4);
  assert.ok(mostValues(2) < mostValues(4));
  const most = mostValues(4);
  assert.equal(checkSize(Math.floor(most / 70), 70, most), null);
  assert.match(checkSize(Math.floor(most / 70) + 1, 70, most), /this device keeps at most/);
  assert.match(checkSize(1000, 100000, most), /generations of runs in all/);
});
