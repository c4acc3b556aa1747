// The experiment panel's speed: the whole atlas of one percentage (all 65,536 seeds) in
// Chromium on every worker, against the native tavrin-sim on as many threads, measured in
// this one run. Goal: the browser takes at most twice the tool's time.
//   node experiment_bench.mjs --page DIR --sim TAVRIN-SIM --chromium PATH [--percent P]
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launchChromium, serveFolder } from '../../tests/web/support.mjs';

const args = { percent: '' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['page', 'sim', 'chromium'])
  if (!args[a]) { console.error(`experiment_bench: --${a} is required`); process.exit(2); }
// A percentage of its own each time, so that no run repeats one measured before.
const percent = args.percent || String(1 + Math.floor(Math.random() * 98));

const server = await serveFolder(path.resolve(args.page));
const browser = await launchChromium(args.chromium);
const page = await browser.newPage();
await page.goto(`${server.url}experiment/?nocache`);
const workers = await page.evaluate(() => navigator.hardwareConcurrency);
// A user takes longer to fill the form than the page takes to start its workers.
await page.waitForSelector('html[data-workers=ready]');
await page.fill('#percents', percent);
await page.check('input[name=seeds][value="65536"]');
const started = Date.now();
await page.click('#run');
// Looked for at every frame: waitForSelector's polls come half a second apart after the
// first few, which would count up to that much idle time as the browser's.
await page.waitForFunction(() => document.querySelector('#result-1[data-ready=true]'), null,
                           { polling: 'raf', timeout: 900000 });
const browserSeconds = (Date.now() - started) / 1000;
const phases = await page.evaluate(() => document.querySelector('#result-1').dataset);
await browser.close();
await server.close();

const nativeStarted = process.hrtime.bigint();
execFileSync(path.resolve(args.sim), ['--percent', percent, '--seeds', 'all', '--threads', String(workers), '--quiet'],
             { maxBuffer: 1 << 26 });
const nativeSeconds = Number(process.hrtime.bigint() - nativeStarted) / 1e9;

const ratio = browserSeconds / nativeSeconds;
console.log(`Atlas of ${percent} % (65,536 seeds): Chromium on ${workers} workers ${browserSeconds.toFixed(2)} s ` +
            `(${Math.round(65536 / browserSeconds)} runs/s, Run to the finished picture and table: ` +
            `${phases.runSeconds} s running, ${phases.summarySeconds} s summarising); ` +
            `tavrin-sim --threads ${workers} ${nativeSeconds.toFixed(2)} s (${Math.round(65536 / nativeSeconds)} runs/s)`);
console.log(`ratio browser/native: ${ratio.toFixed(2)} (goal: at most 2) ${ratio <= 2 ? 'met' : 'NOT met'}; ` +
            `the runs alone: ${(Number(phases.runSeconds) / nativeSeconds).toFixed(2)}`);
