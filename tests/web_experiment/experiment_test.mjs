// The class page in Chromium, on a desktop and a phone-sized viewport: every download, the
// package's zip and its descriptor are tavrin-sim's bytes for the command line it shows (run
// here with the native tool), whatever the number of workers; Stop keeps a first stretch of
// seeds that the tool reproduces; the presets fill their fields and name what they hold;
// share links round-trip and a hostile one shows no markup; a student's block of seeds is the
// tool's; results outlast a reload and Back, each removable, clearing asks; axe-core finds
// nothing; a result and the guide print on one page each; a bad field is refused beside it.
//   node experiment_test.mjs --page DIR --sim TAVRIN-SIM --chromium PATH --work DIR
//   node experiment_test.mjs --page DIR --sim TAVRIN-SIM --browser firefox --firefox PATH --work DIR
// What only Chromium's driver does (a real download, printing to PDF, the program's frame
// typed into) is tested in Chromium alone.
import { execFileSync, spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { unzipSync, zipSync } from '../../web/vendor/node_modules/fflate/esm/index.mjs';
import { serveFolder } from '../web/support.mjs';
import { driverFor } from './panel_driver.mjs';

const args = { browser: 'chromium' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['page', 'sim', args.browser, 'work'])
  if (!args[a]) { console.error(`experiment_test: --${a} is required`); process.exit(2); }
const inChromium = args.browser === 'chromium';
const chromiumOnly = inChromium ? {} : { skip: 'what it drives only Chromium\'s driver does' };
args.sim = path.resolve(args.sim);
const here = path.dirname(fileURLToPath(import.meta.url));
const axeSource = fs.readFileSync(createRequire(path.join(here, '../web/package.json')).resolve('axe-core/axe.min.js'), 'utf8');
const kDesktop = { width: 1000, height: 900 }, kPhone = { width: 390, height: 844 };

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

// Counts the seeds the page asks its workers to run, so that a test can tell that nothing ran
// beyond the few runs that warm the workers up as the page loads.
function countSeeds() {
  const Original = window.Worker;
  window.seedsRun = 0;
  window.Worker = class extends Original {
    postMessage(message, ...rest) {
      if (message && message.op === 'run') window.seedsRun += message.args.seeds.length;
      return super.postMessage(message, ...rest);
    }
  };
}

async function openPanel(query = '', viewport = kDesktop) {
  const page = await driver.newPage({ viewport, init: countSeeds });
  await page.goto(`${server.url}experiment/${query}`);
  return page;
}

async function startSweep(page, percents, seeds) {
  await page.fill('#percents', percents);
  await page.check(`input[name=seeds][value="${seeds}"]`);
  await page.click('#run');
}

// The result once its pictures, table and command line are all there.
async function result(page, number) {
  await page.waitForSelector(`#result-${number}[data-ready="true"]`);
  return `#result-${number}`;
}

// Runs the command line a result shows (its first line), in a folder of its own, with extra
// words after it: stdout and the package folder's files by name.
function runShownCommand(command, folder, extra = []) {
  const words = command.split('\n')[0].split(' ');
  assert.equal(words[0], 'tavrin-sim');
  assert.equal(words.at(-2), '--package');
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  const stdout = execFileSync(args.sim, [...words.slice(1), ...extra, '--quiet'], { cwd: folder, maxBuffer: 1 << 30 });
  const dir = path.join(folder, words.at(-1));
  return { stdout, folder: words.at(-1), names: fs.readdirSync(dir).sort(),
           file: (name) => fs.readFileSync(path.join(dir, name)), beside: (name) => fs.readFileSync(path.join(folder, name)) };
}

// On a difference both files are kept in the work folder, to be looked at.
let differences = 0;
function sameBytes(actual, expected, what) {
  if (Buffer.compare(Buffer.from(actual), Buffer.from(expected)) === 0) return;
  const stem = path.join(args.work, `difference-${++differences}`);
  fs.writeFileSync(`${stem}.page`, actual);
  fs.writeFileSync(`${stem}.tool`, expected);
  assert.fail(`${what}: the page's ${actual.length} bytes differ from the tool's ${expected.length} (see ${stem}.*)`);
}

// A descriptor is the tool's but for its provenance, its last block.
function sameDescriptor(page, tool, what) {
  const cut = (bytes) => {
    const text = Buffer.from(bytes).toString();
    const at = text.indexOf('\n  "provenance": {');
    assert.ok(at > 0, `${what} has a provenance block`);
    return text.slice(0, at);
  };
  const commit = (text) => /"commit": "([^"]*)"/.exec(text)?.[1];
  assert.equal(commit(cut(page)), commit(cut(tool)), `${what}: the page's module and the tool were built from different ` +
               'commits; build both again');
  sameBytes(cut(page), cut(tool), what + ' but for its provenance');
  const provenance = JSON.parse(Buffer.from(page).toString()).provenance;
  assert.equal(provenance.page, 'the class page');
  assert.ok(provenance.elapsed_seconds >= 0 && provenance.threads >= 1 && provenance.peak_memory_bytes > 0);
}

const kFiles = ['summary.csv', 'reach.csv', 'plot.svg', 'plot.png', 'plot-end.svg', 'plot-end.png'];

// Every file of a result against the tool's package for the command it shows; the zip too.
async function checkDownloads(page, id, tool, what) {
  for (const key of kFiles) {
    const { name, bytes } = await page.download(`${id} [data-file="${key}"]`);
    assert.ok(tool.names.includes(name), `${what}: ${key} is named ${name}, not one of the tool's ${tool.names}`);
    sameBytes(bytes, tool.file(name), `${what}: ${name}`);
  }
  const zip = await page.download(`${id} [data-file="package.zip"]`);
  assert.equal(zip.name, tool.folder + '.zip');
  const entries = unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries).sort(), tool.names.map((n) => tool.folder + '/' + n).sort(), what);
  for (const name of tool.names) {
    if (name === 'datapackage.json') sameDescriptor(entries[tool.folder + '/' + name], tool.file(name), `${what}: ${name}`);
    else sameBytes(entries[tool.folder + '/' + name], tool.file(name), `${what}: the zip's ${name}`);
  }
}

test('0 and 50 with 100 seeds: every file, the zip and its descriptor are the tool\'s for the command shown', async () => {
  const page = await openPanel();
  await startSweep(page, '0,50', '100');
  const id = await result(page, 1);
  const command = await page.text(`${id} .command code`);
  assert.equal(command.split('\n')[0], 'tavrin-sim --percent 0,50 --seeds 0:99 --reach 0.9 --package tavrin-p0_50-seeds0-99');
  assert.equal(await page.text(`${id} h2`), 'Sweep 1: sexual % 0,50, 100 seeds 0:99');
  const tool = runShownCommand(command, path.join(args.work, 'full'));
  await checkDownloads(page, id, tool, '0,50');
  // The end picture is what --plot-end draws for the same settings.
  const endTool = path.join(args.work, 'end.png');
  execFileSync(args.sim, ['--percent', '0,50', '--seeds', '0:99', '--reach', '0.9', '--plot-end', endTool, '--quiet']);
  sameBytes((await page.download(`${id} [data-file="plot-end.png"]`)).bytes, fs.readFileSync(endTool), '--plot-end');
  // The runs table: what the tool writes with --runs, which the second line names.
  const runsName = /--runs (\S+)$/.exec(command.split('\n')[1])[1];
  const withRuns = runShownCommand(command, path.join(args.work, 'runs'), ['--runs', runsName]);
  const runs = await page.download(`${id} [data-file="runs.csv"]`);
  assert.equal(runs.name, runsName);
  sameBytes(runs.bytes, withRuns.beside(runsName), 'the runs CSV');

  // The reach table shows the tool's rows in whole generations and percentages.
  const rows = await page.evaluate((s) => [...document.querySelectorAll(s + ' tbody tr')]
    .map((r) => [...r.cells].map((c) => c.textContent)), id);
  const toolRows = tool.file('tavrin-reach-p0_50-seeds0-99-reach0.9.csv').toString().trim().split('\n').slice(1)
    .map((l) => l.split(','));
  assert.equal(rows.length, 2);
  rows.forEach((row, i) => {
    const t = toolRows[i];
    const whole = (v) => (v === '' ? '—' : String(Math.round(Number(v))));
    assert.deepEqual(row, [t[0] + ' %', t[2], t[3], String(Number((Number(t[4]) * 100).toFixed(1))) + ' %',
                           whole(t[5]), whole(t[6]), whole(t[7])]);
  });
  assert.equal(await page.count(`${id} .explain li`), 5);

  // A new threshold: its names, its command, the tool's reach table and end picture.
  await page.fill(`${id} .threshold`, '0.6');
  await page.waitFor((s) => document.querySelector(s).dataset.reach === '0.6', id);
  const changed = await page.text(`${id} .command code`);
  assert.match(changed, / --reach 0\.6 --package tavrin-p0_50-seeds0-99$/m);
  const tool06 = runShownCommand(changed, path.join(args.work, 'reach06'));
  for (const key of ['reach.csv', 'plot-end.svg', 'plot.svg']) {
    const { name, bytes } = await page.download(`${id} [data-file="${key}"]`);
    sameBytes(bytes, tool06.file(name), `${name} at 0.6`);
  }
  // A bad threshold is refused beside its field and the table keeps the last good one.
  await page.fill(`${id} .threshold`, '1.5');
  await page.waitForSelector(`${id} .reach-control .error:not(:empty)`);
  assert.equal(await page.attribute(`${id} .threshold`, 'aria-invalid'), 'true');
  assert.equal(await page.evaluate((s) => document.querySelector(s).dataset.reach, id), '0.6');

  // A real download of the zip through the browser, under the name the page gives it.
  if (!inChromium) {
    await page.close();
    return;
  }
  await page.evaluate(() => window.followDownloads());
  const [saved] = await Promise.all([page.raw.waitForEvent('download', { timeout: 240000 }),
                                     page.click(`${id} [data-file="package.zip"]`)]);
  assert.equal(saved.suggestedFilename(), 'tavrin-p0_50-seeds0-99.zip');
  const savedEntries = unzipSync(new Uint8Array(fs.readFileSync(await saved.path())));
  sameDescriptor(savedEntries['tavrin-p0_50-seeds0-99/datapackage.json'], tool06.file('datapackage.json'), 'the saved zip');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the pooled results of the workers are the same bytes for 1, 3 and every worker', async () => {
  const outputs = [];
  for (const query of ['?workers=1', '?workers=3', '']) {
    const page = await openPanel(query);
    await startSweep(page, '10,90', '1000');
    const id = await result(page, 1);
    outputs.push({ query, summary: (await page.download(`${id} [data-file="summary.csv"]`)).bytes,
                   end: (await page.download(`${id} [data-file="plot-end.svg"]`)).bytes });
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  for (const o of outputs.slice(1)) {
    sameBytes(o.summary, outputs[0].summary, `summary with ${o.query || 'every worker'}`);
    sameBytes(o.end, outputs[0].end, `end picture with ${o.query || 'every worker'}`);
  }
  sameBytes(outputs[0].summary, execFileSync(args.sim, ['--percent', '10,90', '--seeds', '0:999']), 'against the tool');
});

test('the presets fill their fields, say what they hold, and the result names it, on a desktop and a phone', async () => {
  for (const viewport of [kDesktop, kPhone]) {
    const page = await openPanel('', viewport);
    const cases = [
      ['fair', { cut: '3', fitness: 'value' }, /cut is held at 3/, 'sexual % 0,90, cut 3, 10 seeds 0:9', 'p0_90-cut3-seeds0-9'],
      ['ones', { cut: '3', fitness: 'ones' }, /every gene counts the same/, 'sexual % 0,90, cut 3, fitness ones, 10 seeds 0:9',
       'p0_90-cut3-fitnessones-seeds0-9'],
      ['program', { cut: '', fitness: 'value' }, /3 \+ P\/5/, 'sexual % 0,90, 10 seeds 0:9', 'p0_90-seeds0-9'],
    ];
    for (const [n, [preset, fields, says, heading, stem]] of cases.entries()) {
      await page.fill('#population', '50');  // a preset sets the whole model
      await page.click(`[data-preset="${preset}"]`);
      for (const [id, value] of Object.entries(fields)) assert.equal(await page.value(`#${id}`), value, `${preset}: ${id}`);
      assert.equal(await page.value('#population'), '100');
      assert.equal(await page.attribute(`[data-preset="${preset}"]`, 'aria-pressed'), 'true');
      assert.match(await page.text('#preset-says'), says);
      if (fields.cut) assert.equal(await page.evaluate(() => document.querySelector('#overrides').open), true);
      await startSweep(page, '0,90', '10');
      const id = await result(page, n + 1);
      assert.equal(await page.text(`${id} h2`), `Sweep ${n + 1}: ${heading}`);
      const { name, bytes } = await page.download(`${id} [data-file="plot.svg"]`);
      assert.equal(name, `tavrin-plot-${stem}.svg`);
      const svg = bytes.toString();
      assert.equal(svg.includes('>All runs:</text>'), preset !== 'program', `${preset}: the held settings in the picture`);
      if (fields.cut) assert.ok(svg.includes('>cut 3</text>'));
      assert.equal(svg.includes('>fitness ones</text>'), preset === 'ones');
    }
    // A field changed by hand is no preset's.
    await page.fill('#cut', '5');
    await page.waitFor(() => !document.querySelector('[data-preset][aria-pressed="true"]'));
    assert.match(await page.text('#preset-says'), /Your own settings/);
    // The whole page fits a phone's width.
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth + 1),
              `the page is wider than ${viewport.width} pixels`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('a share link fills the fields of another page, runs only when asked, and a hostile one shows no markup', async () => {
  const first = await openPanel();
  await first.click('[data-preset="ones"]');
  await first.fill('#percents', '0,50');
  await first.check('input[name=seeds][value="10"]');
  await first.fill('#student', '3');
  await first.fill('#students', '4');
  await first.fill('#genes', '12,48');
  const link = await first.evaluate(() => location.href);
  assert.match(link, /#percent=0%2C50&seeds=10&first=20&student=3&of=4&cut=3&genes=12%2C48&fitness=ones$/);
  await first.click('#run');
  const firstCommand = await first.text(`${await result(first, 1)} .command code`);
  await first.close();

  const second = await driver.newPage({ init: countSeeds });
  await second.goto(link);
  await second.waitForSelector('html[data-workers=ready]');
  const warm = await second.evaluate(() => window.seedsRun);
  for (const [id, value] of [['percents', '0,50'], ['first-seed', '20'], ['student', '3'], ['students', '4'], ['cut', '3'],
                             ['genes', '12,48'], ['fitness', 'ones']]) {
    assert.equal(await second.value(`#${id}`), value, id);
  }
  assert.equal(await second.evaluate(() => document.querySelector('input[name=seeds]:checked').value), '10');
  assert.match(await second.text('#link-message'), /filled in; Run starts the sweep/);
  assert.equal(await second.count('#results article'), 0);
  assert.equal(await second.evaluate(() => window.seedsRun), warm);
  await second.click('#run');
  assert.equal(await second.text(`${await result(second, 1)} .command code`), firstCommand);
  assert.match(firstCommand, /--seeds 20:29 /);
  await second.close();

  const hostile = await openPanel('#percent=%3Cimg%20src%3Dx%20onerror%3D%22window.pwned%3D1%22%3E&population=99999' +
                                  '&sexual=101&%3Cb%3Ex%3C%2Fb%3E=1&fitness=%3Cscript%3Ewindow.pwned%3D2%3C%2Fscript%3E');
  await hostile.waitForSelector('html[data-workers=ready]');
  const message = await hostile.text('#link-message');
  assert.match(message, /percent ‘<img src=x onerror="window.pwned=1">’ is not taken/);
  assert.match(message, /population ‘99999’ is not taken: Between 2 and 32767/);
  assert.match(message, /sexual ‘101’ is not taken: Between 0 and 100/);
  assert.equal(await hostile.evaluate(() => document.querySelector('#link-message').children.length), 0);
  assert.equal(await hostile.evaluate(() => document.querySelectorAll('img:not(.plot):not(.plot-end), script:not([src])').length), 0);
  assert.equal(await hostile.evaluate(() => window.pwned), undefined);
  assert.equal(await hostile.value('#percents'), '0,10,50,90');
  assert.equal(await hostile.value('#population'), '100');
  assert.equal(await hostile.value('#fitness'), 'value');
  assert.deepEqual(hostile.errors, []);
  await hostile.close();
});

test('student 3 of 5 runs seeds 200 to 299, the tool\'s bytes for them; a block past the seeds is refused', async () => {
  const page = await openPanel();
  await page.fill('#student', '3');
  await page.fill('#students', '5');
  assert.equal(await page.value('#first-seed'), '200');
  assert.match(await page.text('#seeds-hint'), /Seeds 200 to 299; the 5 students together run seeds 0 to 499/);
  await startSweep(page, '0,90', '100');
  const id = await result(page, 1);
  const command = await page.text(`${id} .command code`);
  assert.match(command, /^tavrin-sim --percent 0,90 --seeds 200:299 --reach 0\.9 --package tavrin-p0_90-seeds200-299\n/);
  const tool = runShownCommand(command, path.join(args.work, 'student'));
  sameBytes((await page.download(`${id} [data-file="summary.csv"]`)).bytes,
            execFileSync(args.sim, ['--percent', '0,90', '--seed', '200', '--replicates', '100']), 'student 3 of 5');
  sameBytes((await page.download(`${id} [data-file="plot-end.png"]`)).bytes,
            tool.file('tavrin-plot-end-p0_90-seeds200-299-reach0.9.png'), 'student 3 of 5: end picture');
  await page.fill('#students', '700');
  await page.click('#run');
  await page.waitForSelector('#students-error:not(:empty)');
  assert.match(await page.text('#students-error'), /between 1 and 655, not 700/);
  await page.fill('#students', '');
  await page.fill('#student', '');
  await page.fill('#first-seed', '65500');
  await page.click('#run');
  await page.waitForSelector('#first-seed-error:not(:empty)');
  assert.match(await page.text('#first-seed-error'), /between 0 and 65436, not 65500/);
  assert.equal(await page.count('#results article'), 1);
  await page.close();
});

test('package zips pool into one sweep over the union of their seeds, as tavrin-sim merge pools them; each refusal names the files',
     async () => {
  const page = await openPanel();
  const zips = path.join(args.work, 'zips');
  fs.mkdirSync(zips, { recursive: true });
  const saveZip = async (number, name) => {
    const { bytes } = await page.download(`#result-${number} [data-file="package.zip"]`);
    fs.writeFileSync(path.join(zips, name), bytes);
    return path.join(zips, name);
  };
  // Students 1, 2 and 4 of 4 hand in; the fair test's student 3 ran other settings.
  const handed = [];
  for (const [n, k] of [[1, 1], [2, 2], [3, 4]]) {
    await page.fill('#student', String(k));
    await page.fill('#students', '4');
    await startSweep(page, '0,50', '100');
    await result(page, n);
    handed.push(await saveZip(n, `student-${k}.zip`));
  }
  await page.click('[data-preset="fair"]');
  await page.fill('#student', '3');
  await page.fill('#students', '4');
  await startSweep(page, '0,50', '100');
  await result(page, 4);
  const fair = await saveZip(4, 'student-3-fair.zip');

  await page.chooseFiles('#pool-files', handed);
  const id = await result(page, 5);
  assert.equal(await page.text(`${id} h2`), 'Sweep 5: sexual % 0,50, 300 seeds 0:199,300:399');
  assert.match(await page.text(`${id} .status`), /Pooled from 3 files: student-1\.zip, student-2\.zip, student-4\.zip/);
  const command = await page.text(`${id} .command code`);
  assert.equal(command.split('\n')[0],
               'tavrin-sim --percent 0,50 --seeds 0:199,300:399 --reach 0.9 --package tavrin-p0_50-seeds0-199_300-399');
  const union = runShownCommand(command, path.join(args.work, 'union'));
  await checkDownloads(page, id, union, 'the pool');

  // The tool pools the same packages, unzipped into folders of the zips' names, into the same bytes.
  const unzipped = (zip) => {
    const folder = path.join(args.work, 'unzipped', path.basename(zip));
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    for (const [name, bytes] of Object.entries(unzipSync(new Uint8Array(fs.readFileSync(zip))))) {
      fs.writeFileSync(path.join(folder, path.basename(name)), bytes);
    }
    return folder;
  };
  const merged = path.join(args.work, 'merged');
  fs.rmSync(merged, { recursive: true, force: true });
  execFileSync(args.sim, ['merge', ...handed.map(unzipped), '--package', merged, '--quiet'], { stdio: 'ignore' });
  for (const name of union.names.filter((n) => n !== 'datapackage.json')) {
    sameBytes(fs.readFileSync(path.join(merged, name)), union.file(name), `tavrin-sim merge's ${name}`);
  }

  // What cannot pool is refused in the tool's words, naming the files; nothing is added.
  const again = path.join(zips, 'student-1-again.zip');
  fs.copyFileSync(handed[0], again);
  const older = path.join(zips, 'student-2-older.zip');
  const entries = unzipSync(new Uint8Array(fs.readFileSync(handed[1])));
  for (const name of Object.keys(entries)) {
    if (name.endsWith('datapackage.json')) {
      entries[name] = new TextEncoder().encode(new TextDecoder().decode(entries[name]).replace('"version": "', '"version": "0.0.1-'));
    }
  }
  fs.writeFileSync(older, zipSync(entries));
  const notes = path.join(zips, 'notes.zip');
  fs.writeFileSync(notes, 'not a zip at all');
  // A design's packages, zipped as the page zips a package: a folder of its files.
  const designCsv = path.join(args.work, 'design.csv');
  fs.writeFileSync(designCsv, 'percent,population\n50,40\n0,40\n');
  const designZip = (name, seeds) => {
    const folder = path.join(args.work, 'designs', name);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(folder), { recursive: true });
    execFileSync(args.sim, ['--design', designCsv, '--seeds', seeds, '--package', folder, '--quiet'],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
    const entries = {};
    for (const file of fs.readdirSync(folder)) entries[`${name}/${file}`] = new Uint8Array(fs.readFileSync(path.join(folder, file)));
    fs.writeFileSync(path.join(zips, `${name}.zip`), zipSync(entries));
    return path.join(zips, `${name}.zip`);
  };
  const designs = [designZip('design-1', '0:9'), designZip('design-2', '10:19')];
  // The tool pools a design's packages; the page sends them to it.
  const cases = [
    [[handed[0], again], /^Cannot pool: cannot pool 'student-1\.zip' and 'student-1-again\.zip': both hold seeds 0:99\.$/],
    [[handed[0], fair], /^Cannot pool: cannot pool 'student-1\.zip' and 'student-3-fair\.zip': they differ in /],
    [[handed[0], older], /^Cannot pool: cannot pool 'student-1\.zip' and 'student-2-older\.zip': they were made by tavrin-sim /],
    [[handed[0], designs[0]], /^Cannot pool: cannot pool 'student-1\.zip' and 'design-1\.zip': one is a design's package, the other a grid's\.$/],
    [designs, /^Cannot pool: these are a design's packages, which tavrin-sim merge pools; this page pools the packages of a grid of options\.$/, 'pools'],
    [[handed[0], notes], /^‘notes\.zip’ is not a zip file: /],
    [[handed[0]], /^Choose at least two package zips/],
  ];
  for (const [files, message, byTool = 'refuses'] of cases) {
    await page.evaluate(() => { document.querySelector('#pool-status').textContent = ''; });
    await page.chooseFiles('#pool-files', files);
    await page.waitFor(() => /^(?!Reading)./.test(document.querySelector('#pool-status').textContent));
    const shown = await page.text('#pool-status');
    assert.match(shown, message);
    if (byTool === 'pools') {
      const pooled = spawnSync(args.sim, ['merge', ...files.map(unzipped), '--quiet'], { encoding: 'utf8' });
      assert.equal(pooled.status, 0, pooled.stderr);
    } else if (shown.startsWith('Cannot pool: ')) {
      const tool = spawnSync(args.sim, ['merge', ...files.map(unzipped), '--package', path.join(args.work, 'refused')],
                             { encoding: 'utf8', cwd: path.join(args.work, 'unzipped') });
      assert.equal(tool.status, 2, tool.stderr);
      const toolWords = tool.stderr.trim().replace(/^tavrin-sim: /, '').replace(/ \(see --help\)$/, '')
        .replaceAll(path.join(args.work, 'unzipped') + '/', '');
      assert.equal(shown, 'Cannot pool: ' + toolWords + '.');
    }
  }
  assert.equal(await page.count('#results article'), 5);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('results outlast a reload and Back, a new threshold after the reload included; each is removable, clearing asks',
     async () => {
  const page = await openPanel();
  await startSweep(page, '0,50', '100');
  await result(page, 1);
  await startSweep(page, '10', '10');
  await result(page, 2);
  const heading = await page.text('#result-1 h2');
  const summary = (await page.download('#result-1 [data-file="summary.csv"]')).bytes;
  await page.reload();
  await result(page, 2);
  const id = await result(page, 1);
  assert.equal(await page.text(`${id} h2`), heading);
  assert.match(await page.text('#kept-count'), /2 results, kept in this browser/);
  sameBytes((await page.download(`${id} [data-file="summary.csv"]`)).bytes, summary, 'summary after a reload');
  // The runs come back from the browser's storage for a new threshold.
  await page.fill(`${id} .threshold`, '0.7');
  await page.waitFor((s) => document.querySelector(s).dataset.reach === '0.7', id);
  const tool = runShownCommand(await page.text(`${id} .command code`), path.join(args.work, 'kept'));
  sameBytes((await page.download(`${id} [data-file="reach.csv"]`)).bytes,
            tool.file('tavrin-reach-p0_50-seeds0-99-reach0.7.csv'), 'reach after a reload');
  // Away and Back.
  await page.goto(`${server.url}`);
  await page.back();
  await result(page, 2);
  assert.equal(await page.count('#results article'), 2);
  // Removing one, then clearing: declined, then done.
  await page.click('#result-2 .remove-result');
  await page.waitFor(() => !document.querySelector('#result-2'));
  await page.reload();
  await result(page, 1);
  assert.equal(await page.count('#results article'), 1);
  assert.equal(await page.evaluate(() => document.querySelector('#result-1').dataset.reach), '0.7');
  page.answerConfirm(false);
  await page.click('#clear');
  assert.equal(await page.count('#results article'), 1);
  page.answerConfirm(true);
  await page.click('#clear');
  await page.waitFor(() => document.querySelectorAll('#results article').length === 0);
  await page.reload();
  await page.waitFor(() => /No results yet/.test(document.querySelector('#kept-count').textContent));
  assert.equal(await page.count('#results article'), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('axe-core finds nothing on the class page, with a result, on a desktop and a phone; the views print as asked',
     async () => {
  for (const viewport of [kDesktop, kPhone]) {
    const page = await openPanel('', viewport);
    await page.click('[data-preset="fair"]');
    await startSweep(page, '0,50', '10');
    await result(page, 1);
    for (const projector of [false, true]) {
      if (projector) await page.click('#projector');
      await page.evaluate(axeSource);
      const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
      assert.deepEqual(violations, [], `${viewport.width} pixels${projector ? ', projector' : ''}`);
    }
    // The projector draws the shown pictures' lines thicker; the download is the tool's.
    const shown = await page.evaluate(async () => (await (await fetch(document.querySelector('#result-1 img.plot').src)).text()));
    const saved = (await page.download('#result-1 [data-file="plot.svg"]')).bytes.toString();
    const widest = (svg) => Math.max(...[...svg.matchAll(/stroke-width="([0-9.]+)"/g)].map((m) => Number(m[1])));
    assert.equal(widest(shown), widest(saved) * 2.5);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  // Printing a result gives one page of its settings, pictures and table; the guide one page.
  if (!inChromium) return;
  const page = await openPanel('', kDesktop);
  await startSweep(page, '0,10,50,90', '10');
  await result(page, 1);
  await startSweep(page, '0,50', '10');
  await result(page, 2);
  await page.evaluate(() => { window.print = () => { window.printed = (window.printed || 0) + 1; }; });
  const pages = (pdf) => (pdf.toString('latin1').match(/\/Type\s*\/Page(?!s)/g) || []).length;
  const printed = async () => {
    await page.raw.emulateMedia({ media: 'print' });
    const shown = await page.evaluate(() => [...document.querySelectorAll('h2, img, table')]
      .filter((e) => e.getClientRects().length > 0)
      .map((e) => (e.tagName === 'H2' ? e.textContent.replace(/:.*/, '') : e.tagName.toLowerCase())));
    await page.raw.emulateMedia({ media: null });
    return shown;
  };
  for (const [button, shows] of [['#result-1 .print-result', ['Sweep 1', 'img', 'img', 'table']],
                                 ['#print-guide', ['Teacher’s guide']]]) {
    await page.click(button);
    assert.deepEqual(await printed(), shows, `printing ${button}`);
    // Chromium's PDF is a print: the page's afterprint ends the one-part print.
    assert.equal(pages(await page.raw.pdf({ format: 'A4' })), 1, `printing ${button}`);
  }
  assert.equal(await page.evaluate(() => window.printed), 2);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('print-one')), false);
  // Without a choice, each result prints on a page of its own, and nothing else.
  assert.equal(pages(await page.raw.pdf({ format: 'A4' })), 2);
  assert.deepEqual(await printed(), ['Sweep 2', 'img', 'img', 'table', 'Sweep 1', 'img', 'img', 'table']);
  await page.close();
});

test('where a link to a file saves nothing (a home-screen app on iOS) a download goes to the share sheet, else a new tab',
     async () => {
  // An iPhone's home-screen app, with a share sheet and without one; the share sheet and the
  // new tab are caught as the driver catches a download.
  function iosApp(share) {
    Object.defineProperty(navigator, 'userAgent', { get: () => 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)' });
    Object.defineProperty(navigator, 'standalone', { get: () => true });
    window.handedOver = [];
    if (share) {
      navigator.canShare = ({ files }) => files.length === 1;
      navigator.share = async ({ files }) => { window.handedOver.push({ how: 'share', file: files[0] }); };
    } else {
      delete Navigator.prototype.canShare;
      delete Navigator.prototype.share;
    }
    window.open = (url) => { window.handedOver.push({ how: 'tab', url }); return null; };
  }
  for (const [share, how] of [[true, 'share'], [false, 'tab']]) {
    const page = await driver.newPage({ viewport: kPhone, init: `(${iosApp})(${share})` });
    await page.goto(`${server.url}experiment/`);
    await startSweep(page, '0,50', '10');
    const id = await result(page, 1);
    await page.click(`${id} [data-file="summary.csv"]`);
    await page.waitFor(() => window.handedOver.length === 1);
    const got = await page.evaluate(async () => {
      const { how, file, url } = window.handedOver[0];
      const blob = file || await (await fetch(url)).blob();
      return { how, name: file ? file.name : null, text: await blob.text(), links: window.caughtDownloads.length };
    });
    assert.equal(got.how, how);
    if (share) assert.equal(got.name, 'tavrin-summary-p0_50-seeds0-9.csv');
    assert.equal(got.links, 0);
    sameBytes(Buffer.from(got.text), execFileSync(args.sim, ['--percent', '0,50', '--seeds', '0:9']), `the summary by ${how}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('Tavrin beside the panel where both fit, above it on a narrow screen', async () => {
  for (const [viewport, beside] of [[{ width: 1440, height: 900 }, true], [{ width: 1000, height: 900 }, false],
                                    [kPhone, false]]) {
    const page = await openPanel('', viewport);
    await page.click('#show-program');
    const box = await page.evaluate(() => {
      const frame = document.querySelector('#program iframe').getBoundingClientRect();
      const form = document.querySelector('#sweep').getBoundingClientRect();
      return { frame: [frame.left, frame.right, frame.top, frame.bottom], form: [form.left, form.right, form.top],
               wide: document.documentElement.scrollWidth, view: window.innerWidth };
    });
    if (beside) assert.ok(box.frame[1] <= box.form[0] && box.frame[0] >= 0, JSON.stringify(box));
    else assert.ok(box.frame[3] <= box.form[2], `the program covers the panel: ${JSON.stringify(box)}`);
    assert.ok(box.wide <= box.view + 1, `the page is wider than the screen: ${JSON.stringify(box)}`);
    assert.equal(await page.attribute('#show-program', 'aria-pressed'), 'true');
    await page.close();
  }
});

test('all seeds: the page and the program beside it answer input while it runs, and Stop keeps what the tool gives for as many seeds',
     chromiumOnly, async () => {
  const page = await openPanel();
  // The program beside the panel, running.
  await page.click('#show-program');
  const programFrames = () => page.evaluate(() => {
    const host = document.querySelector('#program iframe').contentWindow.tavrinPage;
    return host ? host.frames : 0;
  });
  await page.waitFor(() => {
    const host = document.querySelector('#program iframe').contentWindow.tavrinPage;
    return host && host.frames > 0;
  });
  await startSweep(page, '0,50', '65536');
  await page.waitFor(() => document.querySelector('#progress').value > 0.02);

  // The program draws what is typed into it while the sweep runs.
  const program = page.raw.frames().find((f) => f !== page.raw.mainFrame());
  const framesBefore = await programFrames();
  await program.focus('#screen');
  await page.raw.keyboard.type('7');
  await page.waitFor((before) =>
    document.querySelector('#program iframe').contentWindow.tavrinPage.frames > before &&
    document.querySelector('#progress').value < 1, framesBefore);

  // Typing and a click on the main thread are answered while the workers are busy.
  await page.click('summary');
  await page.fill('#cut', '');
  await page.raw.locator('#cut').pressSequentially('42');
  const during = await page.evaluate(() => ({
    cut: document.querySelector('#cut').value,
    open: document.querySelector('details').open,
    progress: document.querySelector('#progress').value,
    running: document.querySelector('#run').disabled,
  }));
  assert.equal(during.cut, '42');
  assert.equal(during.open, true);
  assert.ok(during.running && during.progress < 1, `the sweep was still running (progress ${during.progress})`);
  await page.fill('#cut', '');

  await page.click('#stop');
  const id = await result(page, 1);
  const status = await page.text(`${id} .status`);
  const kept = Number(/kept the first ([\d,]+) seeds? of 65,536/.exec(status)[1].replace(/,/g, ''));
  assert.ok(kept > 0 && kept < 65536, status);
  const command = await page.text(`${id} .command code`);
  assert.match(command, new RegExp(`^tavrin-sim --percent 0,50 --seeds 0:${kept - 1} --reach 0.9 `));
  const summary = (await page.download(`${id} [data-file="summary.csv"]`)).bytes;
  const stopped = runShownCommand(command, path.join(args.work, 'stopped'));
  sameBytes(summary, stopped.file(`tavrin-summary-p0_50-seeds0-${kept - 1}.csv`), 'summary after Stop');
  // Every generation of both percentages counts the same runs.
  const runs = new Set(summary.toString().trim().split('\n').slice(1).map((l) => l.split(',')[2]));
  assert.deepEqual([...runs], [String(kept)]);
  assert.equal(await page.raw.locator('#run').isEnabled(), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a bad list of percentages is refused beside the field and nothing runs; the form works by the keyboard', async () => {
  const page = await openPanel();
  const cases = [
    ['0,,50', /Not a number, a list or a range/],
    ['abc', /Not a number, a list or a range/],
    ['0,100', /between 0 and 99, not 100/],
    ['50:10', /is empty/],
    ['0:50:0', /step of at least 1/],
    ['10,0:20', /10 is listed twice/],
    ['', /Type one or more percentages/],
    ['0:99', /this device keeps at most/],  // with all seeds: more runs than the page holds
  ];
  await page.waitForSelector('html[data-workers=ready]');
  const warmSeeds = await page.evaluate(() => window.seedsRun);
  for (const [index, [text, message]] of cases.entries()) {
    await page.check(`input[name=seeds][value="${text === '0:99' ? '65536' : '100'}"]`);
    await page.fill('#percents', text);
    // By the keyboard (Enter in the field) and by the Run button alike.
    if (index % 2) await page.press('#percents', 'Enter');
    else await page.click('#run');
    await page.waitForSelector('#percents-error:not(:empty)');
    assert.match(await page.text('#percents-error'), message, `for ${JSON.stringify(text)}`);
    assert.equal(await page.attribute('#percents', 'aria-invalid'), 'true');
    assert.ok(await page.evaluate(() => document.activeElement.id === 'percents'));
  }
  assert.equal(await page.evaluate(() => window.seedsRun), warmSeeds);
  assert.equal(await page.count('#results article'), 0);
  assert.equal(await page.text('#progress-text'), 'Ready.');
  // A good list afterwards clears the message and runs, from the keyboard: Tab from the
  // field reaches the presets, the seeds, the model and the overrides before Run.
  await page.fill('#percents', '5');
  await page.check('input[name=seeds][value="10"]');
  await page.evaluate(() => document.querySelector('#percents').focus());
  const order = [];
  for (let i = 0; i < 30 && order[order.length - 1] !== 'run'; ++i) {
    await page.raw.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim()));
  }
  assert.deepEqual(order.slice(-2), ['Overrides (optional)', 'run']);
  for (const stop of ['0, 50', 'A fair test', 'first-seed', 'student', 'students', 'population', 'crossover']) {
    assert.ok(order.includes(stop), `${stop} is not in ${order.join(' / ')}`);
  }
  await page.raw.keyboard.press('Enter');
  await result(page, 1);
  assert.equal(await page.count('#result-1 table th[scope=col]'), 7);
  assert.equal(await page.text('#percents-error'), '');
  assert.equal(await page.attribute('#percents', 'aria-invalid'), null);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('another model with a listed cut: every file is the tool\'s for the command shown', async () => {
  const page = await openPanel();
  await page.fill('#population', '60');
  await page.fill('#genes', '16');
  await page.fill('#generations', '40');
  await page.select('#fitness', 'ones');
  await page.select('#crossover', 'uniform');
  await page.click('summary');
  await page.fill('#cut', '2,10');
  await page.fill('#mutation', '1');
  await startSweep(page, '0,50', '100');
  const id = await result(page, 1);
  const command = await page.text(`${id} .command code`);
  assert.match(command, /^tavrin-sim --percent 0,50 --cut 2,10 --mutation 1 --population 60 --genes 16 --generations 40 --fitness ones --crossover uniform --seeds 0:99 --reach 0.9 --package tavrin-p0_50-cut2_10-mutation1-population60-genes16-generations40-fitnessones-crossoveruniform-seeds0-99$/m);
  const tool = runShownCommand(command, path.join(args.work, 'model'));
  await checkDownloads(page, id, tool, 'another model');
  const summary = tool.file(tool.names.find((n) => n.startsWith('tavrin-summary-'))).toString();
  assert.equal(summary.split('\n')[0].split(',').includes('cut'), true);
  assert.equal(summary.trim().split('\n').length, 1 + 4 * 40);
  assert.equal(await page.count(`${id} tbody tr`), 4);
  // The listed cut is a column of the table, named in plain words.
  assert.deepEqual(await page.evaluate((s) => [...document.querySelectorAll(s + ' thead tr:first-child th')]
    .map((th) => th.textContent).slice(0, 2), id), ['Sexual %', 'Cut']);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('what the tool refuses of a model is refused beside its field in the tool\'s words, and nothing runs', async () => {
  const page = await openPanel();
  await page.waitForSelector('html[data-workers=ready]');
  const warmSeeds = await page.evaluate(() => window.seedsRun);
  // [fields, percentages, seeds, the field at fault, the tool's arguments or a message]
  const cases = [
    [{ population: '60', cut: '0,60' }, '0', '10', 'cut', ['--population', '60', '--cut', '0,60']],
    [{ population: '10' }, '0,50', '10', 'population', ['--population', '10']],
    [{ population: '1' }, '0', '10', 'population', /Between 2 and 32767, not 1/],
    [{ genes: '0:8' }, '0', '10', 'genes', /Between 1 and 64, not 0/],
    [{ mutation: '101' }, '0', '10', 'mutation', /Between 0 and 100, not 101/],
    [{ generations: '100000' }, '0,10,50,90', '1000', 'percents', /runs of up to 100,000 generations/],
  ];
  for (const [fields, percents, seeds, fault, expected] of cases) {
    await page.fill('#population', fields.population || '100');
    await page.fill('#genes', fields.genes || '24');
    await page.fill('#generations', fields.generations || '70');
    if (fields.cut || fields.mutation) await page.evaluate(() => { document.querySelector('details').open = true; });
    await page.fill('#cut', fields.cut || '');
    await page.fill('#mutation', fields.mutation || '');
    await startSweep(page, percents, seeds);
    await page.waitForSelector(`#${fault}-error:not(:empty)`);
    const shown = await page.text(`#${fault}-error`);
    if (expected instanceof RegExp) {
      assert.match(shown, expected);
    } else {
      const r = spawnSync(args.sim, ['--percent', percents, '--replicates', seeds, ...expected], { encoding: 'utf8' });
      assert.equal(r.status, 2, r.stderr);
      assert.equal('tavrin-sim: ' + shown + ' (see --help)\n', r.stderr);
    }
    assert.equal(await page.attribute(`#${fault}`, 'aria-invalid'), 'true');
    assert.ok(await page.evaluate((id) => document.activeElement.id === id, fault));
    assert.match(await page.attribute(`#${fault}`, 'aria-describedby'), new RegExp(`${fault}-error`));
  }
  assert.equal(await page.evaluate(() => window.seedsRun), warmSeeds);
  assert.equal(await page.count('#results article'), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Firefox ESR here serves the service worker's answers to the page's fetches offline but fails
// a navigation with the connection refused (the worker's navigation preload is on): left to
// Chromium until that is understood.
const offlineNavigation = inChromium ? {} : { skip: 'Firefox fails an offline navigation the service worker should answer' };
test('offline: once visited, the panel comes from the service worker and still runs a sweep', offlineNavigation, async () => {
  const own = await serveFolder(path.resolve(args.page));
  const page = await driver.newPage();
  await page.goto(`${own.url}experiment/`);
  await page.waitFor(() => navigator.serviceWorker && navigator.serviceWorker.controller);
  await own.close();
  await page.reload();
  await startSweep(page, '0,90', '10');
  const id = await result(page, 1);
  sameBytes((await page.download(`${id} [data-file="summary.csv"]`)).bytes,
            execFileSync(args.sim, ['--percent', '0,90', '--replicates', '10']), 'summary offline');
  assert.deepEqual(page.errors.filter((e) => !/Failed to load resource/.test(e)), []);
  await page.close();
});
