// The class experiment panel in Chromium: its downloads are tavrin-sim's bytes for the
// command line it shows (run here with the native tool), whatever the number of workers;
// Stop keeps a first stretch of seeds that the tool reproduces; the page answers input
// during a sweep of all seeds; a bad list of percentages is refused beside the field.
//   node experiment_test.mjs --page DIR --sim TAVRIN-SIM --chromium PATH --work DIR
import { execFileSync, spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium, serveFolder } from '../web/support.mjs';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['page', 'sim', 'chromium', 'work'])
  if (!args[a]) { console.error(`experiment_test: --${a} is required`); process.exit(2); }
args.sim = path.resolve(args.sim);
const kWait = { timeout: 240000 };  // a busy two-core machine may take its time

fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
let server, browser;
before(async () => {
  server = await serveFolder(path.resolve(args.page));
  browser = await launchChromium(args.chromium);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The panel in a page of its own whose console errors and uncaught exceptions are kept.
async function openPanel(query = '') {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1000, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  // Counts the seeds the page asks its workers to run, so a test can tell that nothing ran
  // beyond the few runs that warm the workers up as the page loads.
  await page.addInitScript(() => {
    const Original = window.Worker;
    window.seedsRun = 0;
    window.Worker = class extends Original {
      postMessage(message, ...rest) {
        if (message && message.op === 'run') window.seedsRun += message.args.seeds.length;
        return super.postMessage(message, ...rest);
      }
    };
  });
  await page.goto(`${server.url}experiment/${query}`);
  return { context, page, errors };
}

async function startSweep(page, percents, seeds) {
  await page.fill('#percents', percents);
  await page.check(`input[name=seeds][value="${seeds}"]`);
  await page.click('#run');
}

// The newest result once its picture, table and command line are all there.
async function newestResult(page, number) {
  const result = page.locator(`#result-${number}`);
  await result.locator('xpath=self::*[@data-ready="true"]').waitFor(kWait);
  return result;
}

async function downloadOf(result, file) {
  const page = result.page();
  const [download] = await Promise.all([page.waitForEvent('download', kWait), result.locator(`[data-file="${file}"]`).click()]);
  assert.equal(download.suggestedFilename(), file);
  return fs.readFileSync(await download.path());
}

// Runs the command line a result shows, in a folder of its own: stdout and the files it names.
function runShownCommand(command, folder, extra = []) {
  const first = command.split('\n')[0];
  const words = first.split(' ');
  assert.equal(words[0], 'tavrin-sim');
  assert.deepEqual(words.slice(-2), ['>', 'summary.csv']);
  fs.mkdirSync(folder, { recursive: true });
  const argv = words.slice(1, -2).map((w) => (extra.find(([from]) => from === w) || [w, w])[1]);
  const stdout = execFileSync(args.sim, [...argv, '--quiet'], { cwd: folder, maxBuffer: 1 << 30 });
  return { stdout, file: (name) => fs.readFileSync(path.join(folder, name)) };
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

test('0 and 50 with 100 seeds: every download is the bytes of the command line shown', async () => {
  const { context, page, errors } = await openPanel();
  await startSweep(page, '0,50', '100');
  const result = await newestResult(page, 1);
  const command = await result.locator('.command code').textContent();
  assert.match(command, /^tavrin-sim --percent 0,50 --replicates 100 /);

  // The summary as the issue states it, straight from the tool.
  const summary = await downloadOf(result, 'summary.csv');
  sameBytes(summary, execFileSync(args.sim, ['--percent', '0,50', '--replicates', '100']), 'summary.csv');

  const tool = runShownCommand(command, path.join(args.work, 'full'));
  sameBytes(summary, tool.stdout, 'summary.csv against the shown command');
  sameBytes(await downloadOf(result, 'plot.svg'), tool.file('plot.svg'), 'plot.svg');
  sameBytes(await downloadOf(result, 'runs.csv'), tool.file('runs.csv'), 'runs.csv');
  sameBytes(await downloadOf(result, 'reach.csv'), tool.file('reach.csv'), 'reach.csv');
  const png = runShownCommand(command, path.join(args.work, 'png'), [['plot.svg', 'plot.png']]);
  sameBytes(await downloadOf(result, 'plot.png'), png.file('plot.png'), 'plot.png');

  // The reach table is a real table of the tool's rows, and follows its threshold.
  const reachRows = async () => result.locator('tbody tr').evaluateAll((rows) =>
    rows.map((r) => [...r.cells].map((c) => c.textContent)));
  assert.equal((await reachRows()).length, 2);
  await result.locator('.threshold').fill('0.6');
  await page.waitForFunction(() => document.querySelector('#result-1').dataset.reach === '0.6', null, kWait);
  const changed = await result.locator('.command code').textContent();
  assert.match(changed, / --reach 0\.6 /);
  const reach06 = runShownCommand(changed, path.join(args.work, 'reach06')).file('reach.csv');
  sameBytes(await downloadOf(result, 'reach.csv'), reach06, 'reach.csv at 0.6');
  const toolRows = reach06.toString().trim().split('\n').slice(1).map((l) => l.split(','));
  assert.deepEqual((await reachRows()).map((r) => r[0]), toolRows.map((r) => r[0]));
  assert.deepEqual((await reachRows()).map((r) => r[2]), toolRows.map((r) => r[3]));

  // A bad threshold is refused beside its field and the table keeps the last good one.
  await result.locator('.threshold').fill('1.5');
  await result.locator('.reach-control .error:not(:empty)').waitFor(kWait);
  assert.equal(await result.locator('.threshold').getAttribute('aria-invalid'), 'true');
  assert.equal(await result.evaluate((e) => e.dataset.reach), '0.6');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the merged results are the same bytes for 1, 3 and every worker', async () => {
  const outputs = [];
  for (const query of ['?workers=1', '?workers=3', '']) {
    const { context, page, errors } = await openPanel(query);
    await startSweep(page, '10,90', '1000');
    const result = await newestResult(page, 1);
    outputs.push({ query, summary: await downloadOf(result, 'summary.csv'), svg: await downloadOf(result, 'plot.svg') });
    assert.deepEqual(errors, []);
    await context.close();
  }
  for (const o of outputs.slice(1)) {
    sameBytes(o.summary, outputs[0].summary, `summary.csv with ${o.query || 'every worker'}`);
    sameBytes(o.svg, outputs[0].svg, `plot.svg with ${o.query || 'every worker'}`);
  }
  sameBytes(outputs[0].summary, execFileSync(args.sim, ['--percent', '10,90', '--replicates', '1000']), 'against the tool');
});

test('all seeds: the page and the program beside it answer input while it runs, and Stop keeps what the tool gives for as many seeds',
     async () => {
  const { context, page, errors } = await openPanel();
  // The program beside the panel, running.
  await page.click('#show-program');
  const programFrames = () => page.evaluate(() => {
    const host = document.querySelector('#program iframe').contentWindow.tavrinPage;
    return host ? host.frames : 0;
  });
  await page.waitForFunction(() => {
    const host = document.querySelector('#program iframe').contentWindow.tavrinPage;
    return host && host.frames > 0;
  }, null, kWait);
  await startSweep(page, '0,50', '65536');
  await page.waitForFunction(() => document.querySelector('#progress').value > 0.02, null, kWait);

  // The program draws what is typed into it while the sweep runs.
  const program = page.frames().find((f) => f !== page.mainFrame());
  const framesBefore = await programFrames();
  await program.focus('#screen');
  await page.keyboard.type('7');
  await page.waitForFunction((before) =>
    document.querySelector('#program iframe').contentWindow.tavrinPage.frames > before &&
    document.querySelector('#progress').value < 1, framesBefore, kWait);

  // Typing and a click on the main thread are answered while the workers are busy.
  await page.click('summary');
  await page.fill('#cut', '');
  await page.locator('#cut').pressSequentially('42');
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
  const result = await newestResult(page, 1);
  const status = await result.locator('.status').textContent();
  const kept = Number(/kept the first ([\d,]+) seeds? of 65,536/.exec(status)[1].replace(/,/g, ''));
  assert.ok(kept > 0 && kept < 65536, status);
  const command = await result.locator('.command code').textContent();
  assert.match(command, new RegExp(`^tavrin-sim --percent 0,50 --replicates ${kept} `));
  const summary = await downloadOf(result, 'summary.csv');
  sameBytes(summary, runShownCommand(command, path.join(args.work, 'stopped')).stdout, 'summary.csv after Stop');
  // Every generation of both percentages counts the same runs.
  const runs = new Set(summary.toString().trim().split('\n').slice(1).map((l) => l.split(',')[2]));
  assert.deepEqual([...runs], [String(kept)]);
  assert.equal(await page.locator('#run').isEnabled(), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a bad list of percentages is refused beside the field and nothing runs; the form works by the keyboard', async () => {
  const { context, page, errors } = await openPanel();
  const cases = [
    ['0,,50', /Not a number, a list or a range/],
    ['abc', /Not a number, a list or a range/],
    ['0,100', /between 0 and 99, not 100/],
    ['50:10', /is empty/],
    ['0:50:0', /step of at least 1/],
    ['10,0:20', /10 is listed twice/],
    ['', /Type one or more percentages/],
    ['0:99', /page keeps at most/],  // with all seeds: more runs than the page holds
  ];
  const field = page.getByLabel('Percentages of sexual reproduction');
  await page.locator('html[data-workers=ready]').waitFor(kWait);
  const warmSeeds = await page.evaluate(() => window.seedsRun);
  for (const [index, [text, message]] of cases.entries()) {
    await page.getByLabel(text === '0:99' ? 'all 65,536' : '100', { exact: true }).check();
    await field.fill(text);
    // By the keyboard (Enter in the field) and by the Run button alike.
    if (index % 2) await field.press('Enter');
    else await page.click('#run');
    await page.locator('#percents-error:not(:empty)').waitFor(kWait);
    assert.match(await page.locator('#percents-error').textContent(), message, `for ${JSON.stringify(text)}`);
    assert.equal(await page.locator('#percents').getAttribute('aria-invalid'), 'true');
    assert.ok(await page.evaluate(() => document.activeElement.id === 'percents'));
  }
  assert.equal(await page.evaluate(() => window.seedsRun), warmSeeds);
  assert.equal(await page.locator('#results article').count(), 0);
  assert.equal(await page.locator('#progress-text').textContent(), 'Ready.');
  // A good list afterwards clears the message and runs, from the keyboard: Tab from the
  // field reaches the presets, the seeds and the overrides before Run.
  await field.fill('5');
  await page.getByLabel('10', { exact: true }).check();
  await field.focus();
  const order = [];
  for (let i = 0; i < 12 && order[order.length - 1] !== 'run'; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim()));
  }
  assert.deepEqual(order.slice(-2), ['Overrides (optional)', 'run']);
  assert.ok(order.includes('0, 50'), order.join(' / '));
  await page.keyboard.press('Enter');
  await newestResult(page, 1);
  assert.equal(await page.locator('#result-1 table th[scope=col]').count(), 7);
  assert.equal(await page.locator('#percents-error').textContent(), '');
  assert.equal(await page.locator('#percents').getAttribute('aria-invalid'), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test('another model with a listed cut: every download is the bytes of the command line shown', async () => {
  const { context, page, errors } = await openPanel();
  await page.fill('#population', '60');
  await page.fill('#genes', '16');
  await page.fill('#generations', '40');
  await page.selectOption('#fitness', 'ones');
  await page.selectOption('#crossover', 'uniform');
  await page.click('summary');
  await page.fill('#cut', '2,10');
  await startSweep(page, '0,50', '100');
  const result = await newestResult(page, 1);
  const command = await result.locator('.command code').textContent();
  assert.match(command, /^tavrin-sim --percent 0,50 --replicates 100 --cut 2,10 --population 60 --genes 16 --generations 40 --fitness ones --crossover uniform /);
  const tool = runShownCommand(command, path.join(args.work, 'model'));
  const summary = await downloadOf(result, 'summary.csv');
  sameBytes(summary, tool.stdout, 'summary.csv of the model');
  // Two percentages by two cuts, each of 40 generations, the cut told in a column.
  assert.equal(summary.toString().split('\n')[0].split(',').includes('cut'), true);
  assert.equal(summary.toString().trim().split('\n').length, 1 + 4 * 40);
  sameBytes(await downloadOf(result, 'plot.svg'), tool.file('plot.svg'), 'plot.svg of the model');
  sameBytes(await downloadOf(result, 'runs.csv'), tool.file('runs.csv'), 'runs.csv of the model');
  sameBytes(await downloadOf(result, 'reach.csv'), tool.file('reach.csv'), 'reach.csv of the model');
  const png = runShownCommand(command, path.join(args.work, 'model-png'), [['plot.svg', 'plot.png']]);
  sameBytes(await downloadOf(result, 'plot.png'), png.file('plot.png'), 'plot.png of the model');
  assert.equal(await result.locator('tbody tr').count(), 4);
  assert.deepEqual(errors, []);
  await context.close();
});

test('what the tool refuses of a model is refused beside its field in the tool\'s words, and nothing runs', async () => {
  const { context, page, errors } = await openPanel();
  await page.locator('html[data-workers=ready]').waitFor(kWait);
  const warmSeeds = await page.evaluate(() => window.seedsRun);
  // [fields, percentages, seeds, the field at fault, the tool's arguments or a message]
  const cases = [
    [{ population: '60', cut: '0,60' }, '0', '10', 'cut', ['--population', '60', '--cut', '0,60']],
    [{ population: '10' }, '0,50', '10', 'population', ['--population', '10']],
    [{ population: '1' }, '0', '10', 'population', /Between 2 and 32767, not 1/],
    [{ genes: '0:8' }, '0', '10', 'genes', /Between 1 and 64, not 0/],
    [{ generations: '100000' }, '0,10,50,90', '1000', 'percents', /runs of up to 100,000 generations/],
  ];
  for (const [fields, percents, seeds, fault, expected] of cases) {
    await page.fill('#population', fields.population || '100');
    await page.fill('#genes', fields.genes || '24');
    await page.fill('#generations', fields.generations || '70');
    if (fields.cut) await page.locator('details').evaluate((d) => { d.open = true; });
    await page.fill('#cut', fields.cut || '');
    await startSweep(page, percents, seeds);
    await page.locator(`#${fault}-error:not(:empty)`).waitFor(kWait);
    const shown = await page.locator(`#${fault}-error`).textContent();
    if (expected instanceof RegExp) {
      assert.match(shown, expected);
    } else {
      const r = spawnSync(args.sim, ['--percent', percents, '--replicates', seeds, ...expected], { encoding: 'utf8' });
      assert.equal(r.status, 2, r.stderr);
      assert.equal('tavrin-sim: ' + shown + ' (see --help)\n', r.stderr);
    }
    assert.equal(await page.locator(`#${fault}`).getAttribute('aria-invalid'), 'true');
    assert.ok(await page.evaluate((id) => document.activeElement.id === id, fault));
    assert.match(await page.locator(`#${fault}`).getAttribute('aria-describedby'), new RegExp(`${fault}-error`));
  }
  assert.equal(await page.evaluate(() => window.seedsRun), warmSeeds);
  assert.equal(await page.locator('#results article').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('offline: once visited, the panel comes from the service worker and still runs a sweep', async () => {
  const own = await serveFolder(path.resolve(args.page));
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${own.url}experiment/`);
  await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, kWait);
  await own.close();
  await page.reload();
  await startSweep(page, '0,90', '10');
  const result = await newestResult(page, 1);
  sameBytes(await downloadOf(result, 'summary.csv'),
            execFileSync(args.sim, ['--percent', '0,90', '--replicates', '10']), 'summary.csv offline');
  assert.deepEqual(errors, []);
  await context.close();
});
