// The web benchmark, every ratio measured in this one run:
//   page weight compressed (goal: at most 600 KB for wasm, script and data together);
//   load to the first frame ÷ the same for a page with only an empty canvas, for a first
//   visit (cold, goal ≤ 3) and a second (warm, goal ≤ 2);
//   the idle page's processor time against an idle empty canvas;
//   one experiment in Chromium ÷ native (goal ≤ 2).
//   node bench/web/web_bench.mjs --web build-web/tavrin --native build/bin/web_experiment_native --chromium PATH
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium, serveFolder } from '../../tests/web/support.mjs';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const web = path.resolve(args.web || 'build-web/tavrin');
const native = path.resolve(args.native || 'build/bin/web_experiment_native');
const chromiumPath = args.chromium || 'chromium';
const kLoads = Number(args.loads) || 7;
const kExperiments = 2000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

// --- Page weight ---
const page = path.join(web, 'page');
let gzipTotal = 0; let brotliTotal = 0; let programTotal = 0;
console.log('page weight (gzip -9 / brotli):');
// The page's own files (the experiment panel in its folder has a benchmark of its own).
for (const f of fs.readdirSync(page).sort()) {
  if (!fs.statSync(path.join(page, f)).isFile()) continue;
  const bytes = fs.readFileSync(path.join(page, f));
  const gz = zlib.gzipSync(bytes, { level: 9 }).length;
  const br = zlib.brotliCompressSync(bytes).length;
  gzipTotal += gz;
  brotliTotal += br;
  if (/^tavrin\.(wasm|js|data)$/.test(f)) programTotal += gz;
  console.log(`  ${f.padEnd(22)} ${kb(bytes.length).padStart(10)} → ${kb(gz).padStart(9)} / ${kb(br).padStart(9)}`);
}
console.log(`  wasm + script + data: ${kb(programTotal)} gzip (goal ≤ 600 KB: ${programTotal <= 600 * 1024 ? 'met' : 'missed'}); whole page ${kb(gzipTotal)} gzip, ${kb(brotliTotal)} brotli`);

// --- Load to the first frame, against an empty canvas of the same size ---
const benchDir = path.join(web, 'bench-page');
fs.writeFileSync(path.join(benchDir, 'empty.html'), `<!doctype html><meta charset="utf-8">
<style>html,body{margin:0;height:100%;overflow:hidden;background:#008080}canvas{position:fixed;left:0;top:0}</style>
<canvas id="screen"></canvas><script>
const c = document.getElementById('screen'); c.width = innerWidth; c.height = innerHeight;
const x = c.getContext('2d', { alpha: false }); const d = new ImageData(c.width, c.height);
new Uint32Array(d.data.buffer).fill(0xff808000); x.putImageData(d, 0, 0);
performance.mark('tavrin-first-frame');
</script>`);
fs.writeFileSync(path.join(benchDir, 'timing.html'), `<!doctype html><meta charset="utf-8">
<script src="experiment_timing.js"></script><script>
window.timing = TavrinTiming();
</script>`);

const server = await serveFolder(web);
const browser = await launchChromium(chromiumPath);
// One load in a context: the time of the first frame, when the program's files were in,
// when its runtime was ready. `stay` keeps the page open a while after its first frame (the
// browser writes its caches of compiled code meanwhile, and the service worker, if the
// page has one, installs).
const firstFrame = async (context, address, stay = 0) => {
  const p = await context.newPage();
  await p.goto(address);
  await p.waitForFunction(() => performance.getEntriesByName('tavrin-first-frame').length > 0, null, { timeout: 60000 });
  const t = await p.evaluate(() => {
    const at = (name) => (performance.getEntriesByName(name)[0] || {}).startTime;
    const loaded = Math.max(0, ...performance.getEntriesByType('resource')
      .filter((e) => /tavrin\.(wasm|js|data)$/.test(e.name)).map((e) => e.responseEnd));
    return { first: at('tavrin-first-frame'), runtime: at('tavrin-runtime'), loaded,
             worker: !!(navigator.serviceWorker && navigator.serviceWorker.controller) };
  });
  if (stay) {
    await p.waitForTimeout(stay);
    if (!address.includes('nocache') && !address.includes('empty')) {
      await p.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, { timeout: 60000 });
    }
  }
  await p.close();
  return t;
};
// Cold: a fresh browser context, as a first-time visitor. Warm: the same context a second
// time, as a returning one: through the service worker the first visit installed, and
// (?nocache) with the browser's HTTP cache alone (the server revalidates by ETag). The pages
// take turns, so all see the same machine.
const kinds = [['page', `${server.url}page/`], ['http', `${server.url}page/?nocache`],
  ['empty', `${server.url}bench-page/empty.html`]];
const loads = {};
for (const [name] of kinds) loads[name] = { cold: [], warm: [] };
for (let i = 0; i < kLoads; ++i) {
  for (const [name, address] of kinds) {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    loads[name].cold.push(await firstFrame(context, address, 2500));
    loads[name].warm.push(await firstFrame(context, address));
    await context.close();
  }
}
if (!loads.page.warm.every((t) => t.worker)) console.log('  (a second visit was not served by the service worker)');
const firsts = (xs) => xs.map((t) => t.first);
const ms = (xs) => `${median(firsts(xs)).toFixed(1)} ms (${Math.min(...firsts(xs)).toFixed(1)}–${Math.max(...firsts(xs)).toFixed(1)})`;
const ratio = (a, b) => median(firsts(a)) / median(firsts(b));
console.log(`load to the first frame (median of ${kLoads}, range):`);
console.log(`  cold: page ${ms(loads.page.cold)}, empty canvas ${ms(loads.empty.cold)}`);
console.log(`    the program's files all in by ${median(loads.page.cold.map((t) => t.loaded)).toFixed(1)} ms, ` +
  `the program's runtime ready at ${median(loads.page.cold.map((t) => t.runtime)).toFixed(1)} ms`);
console.log(`  warm: page ${ms(loads.page.warm)} (HTTP cache alone ${ms(loads.http.warm)}), empty canvas ${ms(loads.empty.warm)}`);
console.log(`    the program's files all in by ${median(loads.page.warm.map((t) => t.loaded)).toFixed(1)} ms, ` +
  `the program's runtime ready at ${median(loads.page.warm.map((t) => t.runtime)).toFixed(1)} ms`);
console.log(`  ratio cold ${ratio(loads.page.cold, loads.empty.cold).toFixed(2)} (goal ≤ 3; without a service worker ` +
  `${ratio(loads.http.cold, loads.empty.cold).toFixed(2)}), warm ${ratio(loads.page.warm, loads.empty.warm).toFixed(2)} ` +
  `(goal ≤ 2; HTTP cache alone ${ratio(loads.http.warm, loads.empty.warm).toFixed(2)})`);

// --- Idle on the real clock: nothing runs but the caret's blink, which repaints a few
// pixels twice a second. Goals: the page's own script under 1 % of the time, the main
// thread (with the browser's painting of those frames) busy under 5 %; the empty canvas,
// idle beside it, is the floor. ---
const idleShare = async (address) => {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const p = await context.newPage();
  await p.goto(address);
  await p.waitForFunction(() => performance.getEntriesByName('tavrin-first-frame').length > 0, null, { timeout: 60000 });
  const cdp = await context.newCDPSession(p);
  await cdp.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    return { task: m.TaskDuration, script: m.ScriptDuration, time: m.Timestamp };
  };
  const before = await metric();
  await p.waitForTimeout(3000);  // the span measured
  const after = await metric();
  await context.close();
  const span = after.time - before.time;
  return { task: (after.task - before.task) / span, script: (after.script - before.script) / span };
};
const idle = { page: [], empty: [] };
for (let i = 0; i < 3; ++i) {
  idle.page.push(await idleShare(`${server.url}page/?nocache`));
  idle.empty.push(await idleShare(`${server.url}bench-page/empty.html`));
}
const pct = (xs, key) => `${(median(xs.map((x) => x[key])) * 100).toFixed(2)} %`;
console.log(`idle, 3 s (median of 3): page script ${pct(idle.page, 'script')} (goal < 1 %), main thread busy ` +
  `${pct(idle.page, 'task')} (goal < 5 %); empty canvas busy ${pct(idle.empty, 'task')}`);
const idleScript = median(idle.page.map((x) => x.script));
const idleTask = median(idle.page.map((x) => x.task));
console.log(`  idle goals ${idleScript < 0.01 && idleTask < 0.05 ? 'met' : 'NOT met'}`);

// --- One experiment: Chromium ÷ native, the same seeds ---
const context = await browser.newContext();
const p = await context.newPage();
await p.goto(`${server.url}bench-page/timing.html`);
const browserMs = await p.evaluate(async (n) => {
  const m = await window.timing;
  m._timeExperiments(50, 60000);  // warm: the engine compiles the hot code first
  return m._timeExperiments(n, 1);
}, kExperiments);
await context.close();
await browser.close();
await server.close();
execFileSync(native, ['50', '60000']);
const nativeMs = Number(execFileSync(native, [String(kExperiments), '1']).toString());
console.log(`one experiment (${kExperiments} seeds): Chromium ${(browserMs * 1000).toFixed(1)} µs, native ${(nativeMs * 1000).toFixed(1)} µs`);
console.log(`  ratio ${(browserMs / nativeMs).toFixed(2)} (goal ≤ 2)`);
