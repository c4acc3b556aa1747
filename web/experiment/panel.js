// The experiment panel: starts the workers as the page loads, and ties the form, the run
// scheduler and the results together. Nothing heavy runs on this thread.
import { sweepForm } from './inputs.js';
import { conditionsOf } from './model.js';
import { formatTime, resultsView } from './results.js';
import { startSweep, WorkerPool } from './scheduler.js';

const kWarmRuns = 32;
const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const workerCount = Math.max(1, Number(params.get('workers')) || navigator.hardwareConcurrency || 2);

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

const { form, read, refuse } = sweepForm(document);
const results = resultsView(document, pool, tell);
let running = null;  // the sweep under way: { stop(), done }

function showProgress(started, doneRuns, total) {
  $('progress').value = doneRuns / total;
  const elapsed = (performance.now() - started) / 1000;
  let text = doneRuns.toLocaleString('en') + ' of ' + total.toLocaleString('en') + ' runs';
  if (doneRuns > 0 && doneRuns < total) text += ', about ' + formatTime(elapsed * (total - doneRuns) / doneRuns) + ' left';
  $('progress-text').textContent = text + '.';
}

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
  const runButton = $('run'), stopButton = $('stop');
  $('announce').textContent = 'Sweep started: ' + (request.conditions.length * request.seedCount).toLocaleString('en') + ' runs.';
  runButton.disabled = true;
  stopButton.disabled = false;
  try {
    const started = performance.now();
    running = startSweep(pool, request, (done, total) => showProgress(started, done, total));
    const outcome = await running.done;
    running = null;
    stopButton.disabled = true;
    if (outcome.keptSeeds === 0) {
      tell('Stopped before every percentage had finished a run; nothing was kept.');
      return;
    }
    $('progress-text').textContent = 'Summarising…';
    const number = await results.add(outcome);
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

// The program's service worker keeps this page's files too, so the panel works offline.
if ('serviceWorker' in navigator && !params.has('nocache')) {
  navigator.serviceWorker.register('../sw.js', { scope: '../' }).catch(() => {});
}

$('clear').addEventListener('click', () => {
  results.clear();
  tell('Results cleared.');
});
