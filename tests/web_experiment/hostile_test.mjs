// The class page against what comes from outside, in Chromium and in Firefox ESR: hostile share
// links (markup and script in a field, 10,000-character values and names, repeated and unknown
// keys, numbers out of range, broken escapes) fill the defaults for what they cannot give and
// say so in plain text, and nothing of them reaches the page as markup or runs; hostile files
// handed in for pooling (huge, binary, not a package, a bomb in the zip, a means file flipped
// or cut short, a package of a later version, a name of markup) are each refused in a
// message naming the file, chosen or dropped, before the file is read whole where its size or
// end tells, with nothing pooled, and the page pools good files after them.
//   node hostile_test.mjs --page DIR --chromium PATH --work DIR
//   node hostile_test.mjs --page DIR --browser firefox --firefox PATH --work DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, test } from 'node:test';
import { unzipSync, zipSync } from '../../web/vendor/node_modules/fflate/esm/index.mjs';
import { kMostMeansBytes, kMostZipBytes, kZipEndBytes } from '../../web/experiment/pooling.js';
import { kFormDefaults, linkOf } from '../../web/experiment/share.js';
import { kHostileLinks as kLinks } from './link_property.mjs';
import { serveFolder } from '../web/support.mjs';
import { driverFor } from './panel_driver.mjs';

const args = { browser: 'chromium' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['page', args.browser, 'work'])
  if (!args[a]) { console.error(`hostile_test: --${a} is required`); process.exit(2); }

fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
let server, driver;
before(async () => {
  server = await serveFolder(path.resolve(args.page));
  driver = await driverFor(args.browser, args[args.browser]);
});
after(async () => {
  await driver?.close();
  await server?.close();
});

// Installed before the page's scripts: how many bytes each read of a file or a part of one
// asks for, so that a test can tell what was refused before it was read whole.
function watchReads() {
  window.readSizes = [];
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    window.readSizes.push(this.size);
    return read.call(this);
  };
}

const openPanel = async (hash = '') => {
  const page = await driver.newPage({ init: watchReads });
  await page.goto(`${server.url}experiment/${hash}`);
  await page.waitForSelector('html[data-workers=ready]');
  return page;
};

// What of a link or a file could have reached the page as markup or run as script.
const injected = () => ({
  pwned: window.pwned ?? null,
  elements: document.querySelectorAll('*').length,
  handlers: [...document.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => /^on/i.test(a.name))).length,
  inlineScripts: document.querySelectorAll('script:not([src])').length,
  linkMessageChildren: document.querySelector('#link-message').children.length,
  poolStatusChildren: document.querySelector('#pool-status').children.length,
});

test('hostile share links fill the defaults for what they cannot give, say so in plain text, and inject nothing', async () => {
  const clean = await openPanel();
  const baseline = await clean.evaluate(injected);
  await clean.close();
  const page = await openPanel(kLinks[0].link);
  for (const [n, row] of kLinks.entries()) {
    if (n > 0) {
      // The same page reads the next link as it arrives in its address.
      await page.evaluate((link) => {
        document.querySelector('#link-message').textContent = '';
        location.hash = link;
      }, row.link);
    }
    await page.waitFor(() => document.querySelector('#link-message').textContent !== '');
    const message = await page.text('#link-message');
    for (const says of row.says) assert.match(message, says, row.what);
    assert.doesNotMatch(message, /filled in; Run starts the sweep/, row.what);
    // Every field is the default but for what the link gave well: the page writes its
    // fields back into its address as it reads them.
    const expected = linkOf({ ...kFormDefaults, ...row.texts });
    await page.waitFor((hash) => location.hash === hash, expected);
    assert.deepEqual(await page.evaluate(injected), { ...baseline, pwned: null }, row.what);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A zip of entries given as they are stored: { name, data, method (0 stored, 8 deflated),
// size (what it declares it unpacks to), crc }, for what no zip writer writes (a size that
// lies, a bomb).
function rawZip(entries) {
  const locals = [], centrals = [];
  let offset = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(e.method, 8);
    head.writeUInt32LE(e.crc >>> 0, 14);
    head.writeUInt32LE(e.data.length, 18);
    head.writeUInt32LE(e.size, 22);
    head.writeUInt16LE(name.length, 26);
    locals.push(head, name, e.data);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(e.method, 10);
    central.writeUInt32LE(e.crc >>> 0, 16);
    central.writeUInt32LE(e.data.length, 20);
    central.writeUInt32LE(e.size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, name);
    offset += 30 + name.length + e.data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

test('hostile files handed in are refused, each naming the file, before they are read whole where they can be; ' +
     'nothing is pooled, and good files pool after them', async () => {
  const page = await openPanel();
  const folder = path.join(args.work, 'files');
  fs.mkdirSync(folder, { recursive: true });
  const put = (name, bytes) => {
    fs.writeFileSync(path.join(folder, name), bytes);
    return path.join(folder, name);
  };
  // Two students' packages, as the page writes them.
  const handed = [];
  for (const k of [1, 2]) {
    await page.fill('#percents', '0');
    await page.check('input[name=seeds][value="10"]');
    await page.fill('#student', String(k));
    await page.fill('#students', '2');
    await page.click('#run');
    await page.waitForSelector(`#result-${k}[data-ready="true"]`);
    const { bytes } = await page.download(`#result-${k} [data-file="package.zip"]`);
    handed.push(put(`student-${k}.zip`, bytes));
  }
  const good = new Uint8Array(fs.readFileSync(handed[0]));
  const entries = unzipSync(good);
  const descriptorName = Object.keys(entries).find((n) => n.endsWith('/datapackage.json'));
  const meansName = Object.keys(entries).find((n) => n.endsWith('.npy'));
  const descriptor = JSON.parse(Buffer.from(entries[descriptorName]).toString());
  const means = entries[meansName];
  const dataOffset = means.length - 10 * 70 * 4;
  // The page's zip with some entries changed (null: left out), its own way otherwise.
  const changed = (name, replace) => {
    const copy = { ...entries, ...replace };
    for (const [key, value] of Object.entries(copy)) if (value === null) delete copy[key];
    return put(name, zipSync(copy));
  };
  const withDescriptor = (edit) => new TextEncoder().encode(JSON.stringify(edit(structuredClone(descriptor)), null, 2));

  // A mean fitness's lowest byte flipped: still a mean fitness, only the hash tells.
  const flipped = means.slice();
  let at = dataOffset;
  while (new DataView(flipped.buffer).getFloat32(at, true) >= 0.99) at += 4;
  flipped[at] ^= 1;
  const later = (k) => {
    const zip = unzipSync(new Uint8Array(fs.readFileSync(handed[k])));
    const name = Object.keys(zip).find((n) => n.endsWith('/datapackage.json'));
    zip[name] = new TextEncoder().encode(Buffer.from(zip[name]).toString().replace(/"version": "[^"]*"/, '"version": "99.0.0"'));
    return put(`later-${k + 1}.zip`, zipSync(zip));
  };
  const huge = path.join(folder, 'huge.zip');
  fs.writeFileSync(huge, '');
  fs.truncateSync(huge, 3 * kMostZipBytes);  // sparse: no disk is filled
  let s = 7;
  const random = (n) => Uint8Array.from({ length: n }, () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 16) & 255);
  // A bomb in place of the means: 64 MiB of zeros deflated to a few kilobytes, declared as
  // the means' size; and one declaring more than any means, its data never looked at.
  const zipEntries = (replaceMeans) => Object.entries(entries).map(([name, data]) =>
    (name === meansName ? { name, ...replaceMeans } : { name, data: Buffer.from(data), method: 0, size: data.length, crc: 0 }));
  const bomb = zlib.deflateRawSync(Buffer.alloc(64 << 20), { level: 9 });
  const rows = [
    { file: huge, says: /^‘huge\.zip’ is 3\.0 GB, larger than any package zip \(at most 1\.0 GB\): is it a package zip/, reads: 1 },
    { file: put('empty.zip', ''), says: /^‘empty\.zip’ is not a zip file: /, reads: 2 },
    { file: put('photo.zip', random(200000)), says: /^‘photo\.zip’ is not a zip file: /, reads: 2 },
    { file: put('<img src=x onerror=window.pwned=5>.zip', random(3000)),
      says: /^‘<img src=x onerror=window\.pwned=5>\.zip’ is not a zip file: /, reads: 2 },
    { file: put('notes.zip', zipSync({ 'notes.txt': new TextEncoder().encode('homework'), 'photo.jpg': random(5000) })),
      says: /^‘notes\.zip’ holds no datapackage\.json: is it a package zip/ },
    { file: changed('no-means.zip', { [meansName]: null }), says: /^‘no-means\.zip’ holds no means file \(\.npy\) that its datapackage\.json names\.$/ },
    { file: put('bomb-declared.zip', rawZip(zipEntries({ data: Buffer.from(random(600000)), method: 8, size: kMostMeansBytes + 1, crc: 0 }))),
      says: /^‘bomb-declared\.zip\/tavrin-[^’]*\.npy’ would unpack to 561\.0 MB, more than any package’s means/ },
    { file: put('bomb-lies.zip', rawZip(zipEntries({ data: bomb, method: 8, size: means.length, crc: 0 }))),
      says: /^Cannot pool: 'bomb-lies\.zip\/tavrin-[^']*\.npy' /, tool: true },
    { file: put('bomb-said.zip', rawZip(zipEntries({ data: bomb, method: 8, size: 64 << 20, crc: 0 }))),
      says: /^‘bomb-said\.zip\/tavrin-[^’]*\.npy’ would unpack to 67108864 bytes, not the 2928 its datapackage\.json gives\.$/ },
    { file: changed('flipped.zip', { [meansName]: flipped }), tool: true,
      says: /^Cannot pool: 'flipped\.zip\/tavrin-[^']*\.npy' does not match the SHA-256 that 'flipped\.zip\/datapackage\.json' gives\.$/ },
    { file: changed('truncated.zip', { [meansName]: means.subarray(0, means.length - 100) }),
      says: /^‘truncated\.zip\/tavrin-[^’]*\.npy’ would unpack to 2828 bytes, not the 2928 its datapackage\.json gives\.$/ },
    { file: changed('truncated-said.zip', { [meansName]: means.subarray(0, means.length - 100),
                                            [descriptorName]: withDescriptor((d) => {
                                              d.resources.find((r) => r.path.endsWith('.npy')).bytes -= 100;
                                              return d;
                                            }) }),
      says: /^Cannot pool: 'truncated-said\.zip\/tavrin-[^']*\.npy' holds 2828 bytes, not the 2928 of its array\.$/, tool: true },
    { file: later(1), with: later(0), named: 'later-1.zip', tool: true,
      says: /^Cannot pool: cannot pool 'later-1\.zip': it was made by tavrin-sim 99\.0\.0, and this is / },
    { file: later(1), tool: true,
      says: /^Cannot pool: cannot pool 'student-1\.zip' and 'later-2\.zip': they were made by tavrin-sim .* and 99\.0\.0\.$/ },
  ];
  assert.equal(means.length, 2928, 'the page\'s means of 10 runs of 70 generations, after its header');
  const baseline = await page.evaluate(injected);
  for (const row of rows) {
    const files = [row.with ?? handed[0], row.file];
    await page.evaluate(() => {
      document.querySelector('#pool-status').textContent = '';
      window.readSizes = [];
    });
    await page.chooseFiles('#pool-files', files);
    await page.waitFor(() => /^(?!Reading)./.test(document.querySelector('#pool-status').textContent));
    const shown = await page.text('#pool-status');
    const name = row.named ?? path.basename(row.file);
    assert.match(shown, row.says, name);
    assert.ok(shown.includes(row.tool ? `'${name}` : `‘${name}`), `${shown} names ${name}`);
    assert.equal(await page.count('#results article'), 2, name);
    assert.deepEqual(await page.evaluate(injected), baseline, name);
    if (row.reads !== undefined) {
      // No more of any file was read than the end of a zip: the good file's and this one's.
      const sizes = await page.evaluate(() => window.readSizes);
      assert.equal(sizes.length, row.reads, `${name}: reads of ${sizes.join(', ')} bytes`);
      assert.ok(sizes.every((n) => n <= kZipEndBytes), `${name}: reads of ${sizes.join(', ')} bytes`);
    }
  }
  // Dropped rather than chosen: the same refusal, the name still text.
  await page.evaluate(() => {
    document.querySelector('#pool-status').textContent = '';
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(5000).fill(7)], '<svg onload=window.pwned=6>.zip'));
    files.items.add(new File(['PK'], 'other.zip'));
    document.querySelector('#drop').dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
  });
  await page.waitFor(() => /^(?!Reading)./.test(document.querySelector('#pool-status').textContent));
  assert.match(await page.text('#pool-status'), /^‘<svg onload=window\.pwned=6>\.zip’ is not a zip file: /);
  assert.deepEqual(await page.evaluate(injected), baseline, 'dropped');
  // The page still pools what it takes.
  await page.chooseFiles('#pool-files', handed);
  await page.waitForSelector('#result-3[data-ready="true"]');
  assert.match(await page.text('#result-3 .status'), /Pooled from 2 files: student-1\.zip, student-2\.zip/);
  assert.match(await page.text('#pool-status'), /^Pooled 2 files into sweep 3: 20 seeds per percentage\.$/);
  assert.deepEqual(page.errors, []);
  await page.close();
});
