// The class page's reading of handed-in zips under node (pooling.js): the page's own package
// zips open whole; each corruption of one, built here from it, is refused before anything
// is inflated where it can be, in plain words naming the file; seeded random zips never throw,
// and what the check before reading refuses the zip reader never takes.
//   node zip_test.mjs [--seed N]
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { unzipSync, zipSync } from '../../web/experiment/fflate.js';
import { endsAsZip, kMostMeansBytes, kMostZipBytes, kZipEndBytes, packageOfZip, poolFiles, refusalBeforeReading }
  from '../../web/experiment/pooling.js';
import { checkZipReading, pageZips, randomZip } from './zip_property.mjs';

const seedArg = process.argv.indexOf('--seed');
const kSeed = seedArg > 0 ? Number(process.argv[seedArg + 1]) : 20261231;

function generator(seed) {
  let s = seed >>> 0 || 1;
  return () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
}

test('the page\'s own package zips open as packages: their descriptor, and their means as the zip holds it', async () => {
  assert.ok(pageZips.length >= 2, 'the corpus holds the page\'s zips');
  for (const { name, bytes } of pageZips) {
    const got = await checkZipReading(name, bytes);
    assert.equal(got.error, undefined, name);
    const entries = unzipSync(bytes);
    const meansName = Object.keys(entries).find((n) => n.endsWith('.npy'));
    assert.deepEqual(got.means, entries[meansName], name);
    assert.equal(got.descriptor, new TextDecoder().decode(entries[Object.keys(entries).find((n) => n.endsWith('datapackage.json'))]));
    assert.equal(JSON.parse(got.descriptor).resources.find((r) => r.path.endsWith('.npy')).bytes, got.means.length);
  }
});

// A File whose bytes are never there to read: only its size is, as a huge file's is before
// it is read.
class SizedFile {
  constructor(name, size) {
    this.name = name;
    this.size = size;
    this.reads = [];
  }
  slice(start = 0, end = this.size) {
    const length = Math.max(0, Math.min(end, this.size) - start);
    this.reads.push(length);
    return new Blob([new Uint8Array(length)]);
  }
  arrayBuffer() { throw new Error('read whole'); }
}

test('a file is refused before it is read whole by its size, or by the last bytes of a zip', async () => {
  const huge = new SizedFile('huge.zip', kMostZipBytes + 1);
  assert.match(await refusalBeforeReading(huge), /^‘huge\.zip’ is 1\.0 GB, larger than any package zip \(at most 1\.0 GB\): /);
  assert.deepEqual(huge.reads, []);
  const zeros = new SizedFile('zeros.bin', kMostZipBytes);
  assert.match(await refusalBeforeReading(zeros), /^‘zeros\.bin’ is not a zip file: /);
  assert.deepEqual(zeros.reads, [kZipEndBytes]);
  // The end of a zip anywhere fflate looks for it, and nowhere else.
  const zip = zipSync({ 'a.txt': new Uint8Array(3) });
  for (const junk of [0, 1, 0xffff, 0xffff + 1, 0xffff + 2, 0xffff + 3]) {
    const padded = new Uint8Array(zip.length + junk);
    padded.set(zip);
    let fflateTakes = true;
    try {
      unzipSync(padded);
    } catch {
      fflateTakes = false;
    }
    assert.equal(endsAsZip(padded.subarray(Math.max(0, padded.length - kZipEndBytes))), fflateTakes, `${junk} bytes after`);
  }
  assert.equal(endsAsZip(new Uint8Array(21)), false);
});

test('each corruption of the page\'s zip is refused naming the file, nothing inflated past what it declares', async () => {
  const good = pageZips[0].bytes;
  const entries = unzipSync(good);
  const meansName = Object.keys(entries).find((n) => n.endsWith('.npy'));
  const descriptorName = Object.keys(entries).find((n) => n.endsWith('datapackage.json'));
  const means = entries[meansName];
  const edited = (edit) => {
    const d = JSON.parse(new TextDecoder().decode(entries[descriptorName]));
    edit(d, d.resources.find((r) => r.path.endsWith('.npy')));
    return new TextEncoder().encode(JSON.stringify(d));
  };
  const zipOf = (replace) => {
    const copy = { ...entries, ...replace };
    for (const [k, v] of Object.entries(copy)) if (v === null) delete copy[k];
    return zipSync(copy);
  };
  // The means entry's declared size (central directory and local header) set to `size`.
  const declaring = (size) => {
    const zip = zipSync({ ...entries });
    const view = new DataView(zip.buffer);
    const name = new TextEncoder().encode(meansName);
    for (let at = 0; at + 46 < zip.length; ++at) {
      const signature = view.getUint32(at, true);
      const nameAt = signature === 0x02014b50 ? at + 46 : signature === 0x04034b50 ? at + 30 : -1;
      if (nameAt < 0 || !name.every((c, i) => zip[nameAt + i] === c)) continue;
      view.setUint32(at + (signature === 0x02014b50 ? 24 : 22), size, true);
    }
    return zip;
  };
  const rows = [
    ['no descriptor', zipOf({ [descriptorName]: null }), /^‘x\.zip’ holds no datapackage\.json: is it a package zip/],
    ['two packages', zipOf({ ['other/datapackage.json']: entries[descriptorName] }), /^‘x\.zip’ holds more than one package\.$/],
    ['no means', zipOf({ [meansName]: null }), /^‘x\.zip’ holds no means file \(\.npy\) that its datapackage\.json names\.$/],
    ['a means of another name', zipOf({ [descriptorName]: edited((d, m) => { m.path = 'other.npy'; }) }), /holds no means file/],
    ['a descriptor that is no JSON', zipOf({ [descriptorName]: new TextEncoder().encode('{"resources": [') }), /holds no means file/],
    ['the means cut short', zipOf({ [meansName]: means.subarray(0, 100) }),
     /^‘x\.zip\/[^’]*\.npy’ would unpack to 100 bytes, not the 2928 its datapackage\.json gives\.$/],
    // More than deflate can make of its bytes: fflate refuses it as it reads the directory.
    ['a means declared past what deflate gives', declaring(kMostMeansBytes + 1), /^Cannot open ‘x\.zip’ as a zip: invalid zip data\.$/],
    ['a means declared larger than it is', declaring(means.length * 2), /would unpack to 5856 bytes, not the 2928/],
    ['a zip cut short', good.subarray(0, good.length - 30), /^Cannot open ‘x\.zip’ as a zip: /],
  ];
  for (const [what, zip, says] of rows) {
    const got = await checkZipReading('x.zip', zip);
    assert.match(got.error ?? '(read as a package)', says, what);
  }
  // A means declared smaller than it inflates to gives only what it declares, which the
  // module then refuses by its size and hash.
  const smaller = packageOfZip('x.zip', declaring(means.length - 1));
  assert.match(smaller.error, /would unpack to 2927 bytes, not the 2928/);
});

test(`seeded random zips never throw, and answer in plain words or with a package (seed ${kSeed})`, async () => {
  const random = generator(kSeed);
  let packages = 0, refused = 0;
  for (let i = 0; i < 1500; ++i) {
    const got = await checkZipReading('handed-in.zip', randomZip(random));
    if (got.error === undefined) ++packages;
    else ++refused;
  }
  // Both sides are reached.
  assert.ok(packages > 50 && refused > 50, `${packages} packages, ${refused} refused`);
});

test('files are looked at before any is read whole, and a pool larger than the device keeps is refused before it pools', async () => {
  const unused = { call: () => assert.fail('the module was asked to pool'), size: 1 };
  const [first, second] = pageZips.map(({ name, bytes }) => new File([bytes], name));
  const huge = new SizedFile('late-and-huge.zip', kMostZipBytes * 3);
  // The huge file comes last: no file is read whole before it is refused.
  const readWhole = [];
  const watched = [first, second].map((f) => ({
    name: f.name, size: f.size, slice: (...a) => f.slice(...a), arrayBuffer: () => readWhole.push(f.name) && f.arrayBuffer(),
  }));
  assert.match((await poolFiles(unused, [...watched, huge])).error, /^‘late-and-huge\.zip’ is 3\.0 GB, larger than any package zip/);
  assert.deepEqual(readWhole, []);
  // Ten runs of 70 generations each hand in; a device keeping fewer than twenty runs refuses
  // both, one keeping twenty pools them.
  assert.match((await poolFiles(unused, [first, second], 20 * 70 - 1)).error,
               /^Together these files hold more runs than this device keeps in one sweep \(19 runs of 70 generations\)/);
  await assert.rejects(poolFiles(unused, [first, second], 20 * 70), /the module was asked to pool/);
  // A folder dropped reads as nothing; so does a file removed since it was chosen.
  const folder = { name: 'homework', size: 4096, slice: () => ({ arrayBuffer: () => Promise.reject(new Error('NotReadable\nError')) }) };
  assert.equal((await poolFiles(unused, [first, folder])).error, 'Cannot read ‘homework’: NotReadable?Error.');
  const gone = { name: 'gone.zip', size: second.size, slice: (...a) => second.slice(...a),
                 arrayBuffer: () => Promise.reject(new Error('the file is gone')) };
  assert.equal((await poolFiles(unused, [first, gone])).error, 'Cannot read ‘gone.zip’: the file is gone.');
  assert.match((await poolFiles(unused, [first])).error, /^Choose at least two package zips to pool\.$/);
  assert.match((await poolFiles(unused, [first, first])).error, /^Two of the files have the same name; rename one\.$/);
});
