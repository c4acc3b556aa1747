// The experiment panel: starts the workers as the page loads, and ties the form, the presets,
// the share link, the run scheduler, pooling and the kept results together. Nothing heavy
// runs on this thread.
import { sweepForm } from './inputs.js';
import { conditionsOf } from './model.js';
import { poolFiles } from './pooling.js';
import { kPresets, presetOf } from './presets.js';
import { formatTime, printOnly, resultsView } from './results.js';
import { startSweep, WorkerPool, workerCountFor } from './scheduler.js';
import { kFormDefaults, linkOf, readLink } from './share.js';
import { openStore } from './store.js';
import { mostValues } from './sweep_input.js';

const kWarmRuns = 32;
const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const workerCount = Math.max(1, Number(params.get('workers')) ||
                                workerCountFor(navigator.hardwareConcurrency, navigator.deviceMemory));

// The workers start, and the sweep code compiles, as the page loads, so that Run finds them
// ready rather than waiting for them. The page compiles the module once and hands it to
// every worker, which so share one compilation and its optimised code.
const workers = Array.from({ length: workerCount }, () => new Worker('sweep_worker.js'));
const pool = new WorkerPool(workers);
WebAssembly.compileStreaming(fetch('sweep_module.wasm')).then(
  (module) => { for (const worker of workers) worker.postMessage({ compiled: module }); },
  (error) => pool.fail('Cannot load the sweep code: ' + error.message));
// A few runs as soon as the code is there: the browser first runs WebAssembly through a
// quick baseline compiler and optimises a function only once it has run hot, which, left
// to the first sweep, happens while every core is busy with that sweep's runs. The runs'
// values are thrown away; each run starts from its own seed.
pool.call('run', { percent: 50, condition: conditionsOf([50], {}).conditions[0].fields, generations: 70,
                   seeds: new Uint16Array(kWarmRuns).map((_, i) => i) })
  .then(() => { document.documentElement.dataset.workers = 'ready'; }, () => {});

// What a screen reader hears: the start and the end of a sweep, not every block.
function tell(text) {
  $('progress-text').textContent = text;
  $('announce').textContent = text;
}

const { form, read, refuse, texts, fill } = sweepForm(document, mostValues(navigator.deviceMemory));
let firstThreshold = kFormDefaults.reach;
// The projector's view draws the pictures' lines thicker (on the page only: the downloads
// are the tool's bytes).
const displayed = (svg) => (document.documentElement.classList.contains('projector')
  ? svg.replace(/stroke-width="([0-9.]+)"/g, (_, w) => 'stroke-width="' + (Number(w) * 2.5).toFixed(2) + '"')
  : svg);
const storePromise = openStore();
let results = null;
const resultsReady = storePromise.then((store) => {
  // The threshold last chosen is the next result's, and the link's.
  const thresholdChanged = (text) => {
    firstThreshold = text;
    followFields();
  };
  results = resultsView(document, pool, tell, { store, threshold: () => firstThreshold, thresholdChanged, displayed });
  return results.restoreKept().catch((error) => tell('Cannot read the kept results: ' + error.message));
});
let running = null;  // the sweep under way: { stop(), done }

function showProgress(started, doneRuns, total) {
  $('progress').value = doneRuns / total;
  const elapsed = (performance.now() - started) / 1000;
  let text = doneRuns.toLocaleString('en') + ' of ' + total.toLocaleString('en') + ' runs';
  if (doneRuns > 0 && doneRuns < total) text += ', about ' + formatTime(elapsed * (total - doneRuns) / doneRuns) + ' left';
  $('progress-text').textContent = text + '.';
}

// --- The form's settings in the address, and the presets' buttons following the fields. ---
const linkForm = {
  seedCounts: [...form.querySelectorAll('input[name=seeds]')].map((r) => r.value),
  choices: Object.fromEntries(['fitness', 'crossover'].map((id) => [id, [...$(id).options].map((o) => o.value)])),
};
function currentTexts() {
  return { ...texts(), reach: firstThreshold };
}
function followFields() {
  const preset = presetOf(currentTexts());
  for (const button of form.querySelectorAll('[data-preset]')) {
    button.setAttribute('aria-pressed', String(preset !== null && button.dataset.preset === preset.id));
  }
  $('preset-says').textContent = preset ? preset.says
    : 'Your own settings: the result’s heading and files name every setting that differs from the program’s.';
  history.replaceState(history.state, '', location.pathname + location.search + linkOf(currentTexts()));
}
function openLink() {
  const { texts: linked, messages, given } = readLink(location.hash, linkForm);
  if (!given) return;
  fill(linked);
  firstThreshold = linked.reach;
  $('link-message').textContent = messages.length
    ? messages.join(' ')
    : 'The settings of the link are filled in; Run starts the sweep.';
}
openLink();
followFields();
form.addEventListener('input', followFields);
form.addEventListener('change', followFields);
window.addEventListener('hashchange', () => {
  openLink();
  followFields();
});
for (const preset of kPresets) {
  form.querySelector(`[data-preset="${preset.id}"]`).addEventListener('click', () => {
    fill(preset.fields);
    if (preset.fields.cut !== '') $('overrides').open = true;
    followFields();
  });
}
$('copy-link').addEventListener('click', async () => {
  const address = location.href;
  try {
    await navigator.clipboard.writeText(address);
    tell('The link to these settings is copied.');
  } catch {
    tell('The link to these settings is the page’s address: ' + address);
  }
});

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  if (running) return;
  const request = read();
  if (!request) return;
  // What the tool would refuse, such as a cut that leaves no parent, is refused here in its
  // words before anything runs.
  running = { stop() {} };
  let why;
  try {
    why = await pool.call('check', { conditions: request.conditions.map((c) => c.fields) });
  } catch (error) {
    why = null;
    tell('The sweep failed: ' + error.message);
  }
  running = null;
  if (why !== '') {
    if (why) refuse(why);
    return;
  }
  await resultsReady;
  const runButton = $('run'), stopButton = $('stop');
  $('announce').textContent = 'Sweep started: ' + (request.conditions.length * request.seedCount).toLocaleString('en') + ' runs.';
  runButton.disabled = true;
  stopButton.disabled = false;
  try {
    const started = performance.now();
    const startedAt = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
    running = startSweep(pool, request, (done, total) => showProgress(started, done, total));
    const outcome = await running.done;
    running = null;
    stopButton.disabled = true;
    if (outcome.keptSeeds === 0) {
      tell('Stopped before every percentage had finished a run; nothing was kept.');
      return;
    }
    $('progress-text').textContent = 'Summarising…';
    const number = await results.add({ ...outcome, startedAt });
    tell(outcome.stopped
      ? 'Stopped; sweep ' + number + ' keeps ' + outcome.keptSeeds.toLocaleString('en') + ' seeds per percentage.'
      : 'Sweep ' + number + ' finished.');
  } catch (error) {
    tell('The sweep failed: ' + error.message);
  } finally {
    running = null;
    runButton.disabled = false;
    const hadFocus = document.activeElement === stopButton || document.activeElement === document.body;
    stopButton.disabled = true;
    if (hadFocus) runButton.focus();
  }
});

$('stop').addEventListener('click', () => {
  if (!running) return;
  running.stop();
  $('stop').disabled = true;
  tell('Stopping: finishing the runs already under way…');
});

// --- Pooling: package zips chosen or dropped become one result over all their seeds. ---
async function poolChosen(files) {
  if (!files.length) return;
  await resultsReady;
  const status = $('pool-status');
  status.textContent = 'Reading ' + files.length + (files.length === 1 ? ' file…' : ' files…');
  try {
    const pooled = await poolFiles(pool, files, mostValues(navigator.deviceMemory));
    if (pooled.error) {
      status.textContent = pooled.error;
      return;
    }
    const number = await results.complete(pooled.base, pooled.seriesOf);
    status.textContent = 'Pooled ' + files.length + ' files into sweep ' + number + ': ' +
      pooled.base.keptSeeds.toLocaleString('en') + ' seeds per percentage.';
  } catch (error) {
    status.textContent = 'Cannot pool these files: ' + error.message;
  }
}
$('pool-files').addEventListener('change', (event) => {
  poolChosen([...event.target.files]);
  event.target.value = '';
});
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  poolChosen([...event.dataTransfer.files]);
});

// --- The program beside the panel, the projector's view, printing. ---
// The program itself beside the panel, loaded when first asked for: it keeps running while
// a sweep does, since the sweep is in the workers.
$('show-program').addEventListener('click', () => {
  const aside = $('program'), button = $('show-program');
  const show = aside.hidden;
  if (show && !aside.firstChild) {
    const frame = document.createElement('iframe');
    frame.src = '../' + (params.has('nocache') ? '?nocache' : '');
    frame.title = 'Tavrin, the program';
    aside.append(frame);
  }
  aside.hidden = !show;
  button.setAttribute('aria-pressed', String(show));
});
$('projector').addEventListener('click', () => {
  const on = document.documentElement.classList.toggle('projector');
  $('projector').setAttribute('aria-pressed', String(on));
  results?.redraw();
});
$('print-guide').addEventListener('click', () => printOnly(document, 'guide'));

// The program's service worker keeps this page's files too, so the panel works offline.
if ('serviceWorker' in navigator && !params.has('nocache')) {
  navigator.serviceWorker.register('../sw.js', { scope: '../' }).catch(() => {});
}

$('clear').addEventListener('click', async () => {
  const n = results.count();
  if (!window.confirm('Remove all ' + n + (n === 1 ? ' result' : ' results') + ' from this page and this browser? ' +
                      'Download the zips first to keep them.')) return;
  await results.clear();
  tell('Results cleared.');
});
