// The class page's memory on a 4 GB device: the largest sweep the page lets such a device run
// (14 percentages of every seed: the page holds a sixteenth of the memory in runs), run in
// Chromium told it has 4 GB and 4 cores, with the browser's processes' proportional memory
// (PSS, so shared pages count once) sampled throughout, from Run to a new threshold's table
// (its runs read back from the browser's storage). Goal: at its peak the browser holds at
// most half of the 4 GB, leaving the rest to the system.
//   node memory_bench.mjs --page DIR --chromium PATH
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, serveFolder } from '../../tests/web/support.mjs';
import { mostValues } from '../../web/experiment/sweep_input.js';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['page', 'chromium'])
  if (!args[a]) { console.error(`memory_bench: --${a} is required`); process.exit(2); }
const kGigabytes = 4;
const percentages = Math.floor(mostValues(kGigabytes) / 70 / 65536);

const server = await serveFolder(path.resolve(args.page));
const browser = await launchChromium(args.chromium);
// The browser runs as this process's child: its processes are every one below this one.
const root = process.pid;
// This process's descendants, by their parents in /proc.
function processTree() {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      parent.set(Number(pid), Number(fs.readFileSync(`/proc/${pid}/stat`, 'latin1').replace(/^.*\) /, '').split(' ')[1]));
    } catch { /* gone */ }
  }
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, ppid] of parent) if (!tree.has(pid) && tree.has(ppid)) { tree.add(pid); grown = true; }
  }
  tree.delete(root);
  return tree;
}
function pss() {
  let total = 0;
  for (const pid of processTree()) {
    try {
      total += Number(/Pss:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1'))[1]) * 1024;
    } catch { /* gone */ }
  }
  return total;
}
if (processTree().size === 0) {
  console.error('memory_bench: no browser process to measure below this one');
  process.exit(2);
}
const context = await browser.newContext();
const page = await context.newPage();
await page.addInitScript((gb) => {
  Object.defineProperty(Navigator.prototype, 'deviceMemory', { get: () => gb });
  Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => 4 });
}, kGigabytes);
await page.goto(`${server.url}experiment/?nocache#percent=0:${percentages - 1}&seeds=65536`);
await page.waitForSelector('html[data-workers=ready]', { timeout: 120000 });
const idle = pss();
let peak = idle;
const sampler = setInterval(() => { peak = Math.max(peak, pss()); }, 100);
const started = Date.now();
await page.click('#run');
await page.waitForSelector('#result-1[data-ready=true]', { timeout: 900000 });
const ran = (Date.now() - started) / 1000;
await page.fill('#result-1 .threshold', '0.8');
await page.waitForFunction(() => document.querySelector('#result-1').dataset.reach === '0.8', null, { timeout: 900000 });
clearInterval(sampler);
const refused = await page.textContent('#percents-error');
await browser.close();
await server.close();
if (refused) {
  console.error(`memory_bench: the page refused the largest sweep it should allow: ${refused}`);
  process.exit(1);
}

const ratio = peak / (kGigabytes * 2 ** 30);
console.log(`Largest sweep on a ${kGigabytes} GB device (${percentages} percentages × 65,536 seeds, 4 workers): ` +
            `${ran.toFixed(1)} s; browser memory idle ${(idle / 2 ** 20).toFixed(0)} MB, at its peak ` +
            `${(peak / 2 ** 20).toFixed(0)} MB`);
console.log(`ratio peak/device memory: ${ratio.toFixed(2)} (goal: at most 0.5) ${ratio <= 0.5 ? 'met' : 'NOT met'}; ` +
            `peak/idle: ${(peak / idle).toFixed(2)}`);
