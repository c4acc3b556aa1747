// The experiment panel: reads the form, shares a sweep's seeds out over Web Workers, merges
// what they return in seed order, and shows each sweep's picture, reach table, downloads and
// the tavrin-sim command line that gives the same bytes. Nothing heavy runs on this thread.
'use strict';
(function () {
  const kGenerations = 70;
  const kWarmRuns = 32;
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const workerCount = Math.max(1, Number(params.get('workers')) || navigator.hardwareConcurrency || 2);

  // Workers that take jobs from one queue, one job each at a time.
  class Pool {
    constructor(size) {
      this.queue = [];
      this.calls = new Map();
      this.nextId = 1;
      this.idle = [];
      const compiled = WebAssembly.compileStreaming(fetch('sweep_module.wasm'));
      for (let i = 0; i < size; ++i) {
        const worker = new Worker('sweep_worker.js');
        compiled.then((module) => worker.postMessage({ compiled: module }), (error) => {
          this.broken = 'Cannot load the sweep code: ' + error.message;
          for (const call of this.calls.values()) call.reject(new Error(this.broken));
          this.calls.clear();
        });
        worker.onmessage = (event) => this.finished(worker, event.data);
        worker.onerror = (event) => {
          event.preventDefault();
          this.broken = 'A worker failed: ' + (event.message || 'unknown error');
          for (const call of this.calls.values()) call.reject(new Error(this.broken));
          this.calls.clear();
        };
        this.idle.push(worker);
      }
      this.size = size;
      // A few runs as soon as the code is there: the browser first runs WebAssembly through
      // a quick baseline compiler and optimises a function only once it has run hot, which,
      // left to the first sweep, happens while every core is busy with that sweep's runs.
      // The runs' values are thrown away; each run starts from its own seed.
      this.warm = this.call('run', { percent: 50, overrides: {}, seeds: new Uint16Array(kWarmRuns).map((_, i) => i) })
        .then(() => { document.documentElement.dataset.workers = 'ready'; }, () => {});
    }
    call(op, args, transfer = []) {
      return new Promise((resolve, reject) => {
        if (this.broken) return reject(new Error(this.broken));
        this.queue.push({ op, args, transfer, resolve, reject });
        this.pump();
      });
    }
    pump() {
      while (this.idle.length && this.queue.length) {
        const worker = this.idle.pop();
        const job = this.queue.shift();
        const id = this.nextId++;
        this.calls.set(id, job);
        worker.postMessage({ id, op: job.op, args: job.args }, job.transfer);
      }
    }
    finished(worker, message) {
      const job = this.calls.get(message.id);
      this.calls.delete(message.id);
      this.idle.push(worker);
      if (job) message.ok ? job.resolve(message.value) : job.reject(new Error(message.error));
      this.pump();
    }
  }

  // The workers start, and the sweep code compiles, as the page loads, so that Run finds
  // them ready rather than waiting for them.
  const pool = new Pool(workerCount);

  // ---- the form ----

  const form = $('sweep');
  const fields = {
    percents: { input: $('percents'), error: $('percents-error') },
    cut: { input: $('cut'), error: $('cut-error'), low: 0, high: 99 },
    mutation: { input: $('mutation'), error: $('mutation-error'), low: -32768, high: 32767 },
    sexual: { input: $('sexual'), error: $('sexual-error'), low: -32768, high: 32767 },
  };

  function showError(field, message) {
    field.error.textContent = message || '';
    if (message) field.input.setAttribute('aria-invalid', 'true');
    else field.input.removeAttribute('aria-invalid');
  }

  // The sweep the form asks for, or null after showing what is wrong beside each field.
  function readForm() {
    let ok = true;
    const percents = SweepInput.parsePercents(fields.percents.input.value);
    const seedCount = Number(form.querySelector('input[name=seeds]:checked').value);
    let percentError = percents.error;
    if (!percentError) percentError = SweepInput.checkSize(percents.values.length, seedCount);
    showError(fields.percents, percentError);
    if (percentError) ok = false;
    const overrides = {};
    for (const name of ['cut', 'mutation', 'sexual']) {
      const f = fields[name];
      const parsed = SweepInput.parseOverride(f.input.value, f.low, f.high);
      showError(f, parsed.error);
      if (parsed.error) ok = false;
      overrides[name] = parsed.value;
    }
    if (!ok) {
      const first = Object.values(fields).find((f) => f.input.getAttribute('aria-invalid'));
      if (first.input.closest('details')) first.input.closest('details').open = true;
      first.input.focus();
      return null;
    }
    return { percents: percents.values, percentText: percents.text, seedCount, overrides };
  }

  for (const button of form.querySelectorAll('[data-percents]')) {
    button.addEventListener('click', () => {
      fields.percents.input.value = button.dataset.percents;
      showError(fields.percents, '');
    });
  }

  // ---- running ----

  // What a screen reader hears: the start and the end of a sweep, not every block.
  function tell(text) {
    $('progress-text').textContent = text;
    $('announce').textContent = text;
  }

  let running = null;  // the sweep under way: { stop() }

  function formatTime(seconds) {
    const s = Math.max(0, Math.round(seconds));
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
    return (h ? h + ':' + String(m).padStart(2, '0') : String(m)) + ':' + String(r).padStart(2, '0');
  }

  // Runs the seeds a block at a time, every percentage of a block before the next block, so
  // that whatever is finished when Stop comes is a first stretch of seeds for every
  // percentage: exactly what tavrin-sim gives for that many seeds.
  async function runSweep(request) {
    const { percents, seedCount, overrides } = request;
    const block = Math.min(256, Math.max(4, Math.ceil(seedCount / (pool.size * 8))));
    const blocks = Math.ceil(seedCount / block);
    const total = percents.length * seedCount;
    // series[p][b]: the values of block b of percentage p, once it is back.
    const series = percents.map(() => new Array(blocks).fill(null));
    const blockDone = new Array(blocks).fill(0);
    let finishedBlocks = 0;  // blocks 0 .. finishedBlocks - 1 are back for every percentage
    let doneRuns = 0;
    let stopped = false;
    const started = performance.now();

    const progress = $('progress'), progressText = $('progress-text');
    const showProgress = () => {
      progress.value = doneRuns / total;
      const elapsed = (performance.now() - started) / 1000;
      let text = doneRuns.toLocaleString('en') + ' of ' + total.toLocaleString('en') + ' runs';
      if (doneRuns > 0 && doneRuns < total) text += ', about ' + formatTime(elapsed * (total - doneRuns) / doneRuns) + ' left';
      progressText.textContent = text + '.';
    };
    showProgress();

    let failure = null;
    running = { stop() { stopped = true; } };
    // One job per block and percentage, started only while not stopped, so that Stop
    // leaves the pool's queue empty; a job already sent finishes and is kept.
    let next = 0;
    const order = [];
    for (let b = 0; b < blocks; ++b) for (let p = 0; p < percents.length; ++p) order.push([b, p]);
    await new Promise((resolveAll) => {
      let inFlight = 0;
      const launch = () => {
        while (!stopped && !failure && next < order.length && inFlight < pool.size * 2) {
          const [b, p] = order[next++];
          const first = b * block, count = Math.min(block, seedCount - first);
          const seeds = new Uint16Array(count);
          for (let i = 0; i < count; ++i) seeds[i] = first + i;
          ++inFlight;
          pool.call('run', { percent: percents[p], overrides, seeds }, [seeds.buffer]).then((values) => {
            series[p][b] = values;
            doneRuns += count;
            if (++blockDone[b] === percents.length) {
              while (finishedBlocks < blocks && blockDone[finishedBlocks] === percents.length) ++finishedBlocks;
            }
            showProgress();
          }, (error) => { failure = failure || error; }).finally(() => {
            --inFlight;
            launch();
            if (inFlight === 0) resolveAll();
          });
        }
        if (inFlight === 0) resolveAll();
      };
      launch();
    });
    running = null;
    if (failure) throw failure;
    const keptSeeds = Math.min(seedCount, finishedBlocks * block);
    return { request, keptSeeds, stopped: keptSeeds < seedCount, series, block, elapsed: (performance.now() - started) / 1000 };
  }

  // The runs of percentage p as one array, run after run, for the first `seeds` seeds.
  function joined(blocksOfP, seeds, block) {
    const all = new Float32Array(seeds * kGenerations);
    for (let b = 0; b * block < seeds; ++b) {
      const values = blocksOfP[b];
      const count = Math.min(block, seeds - b * block);
      all.set(values.subarray(0, count * kGenerations), b * block * kGenerations);
    }
    return all;
  }

  // ---- results ----

  let resultCount = 0;
  const results = $('results');

  function commandLine(request, seeds, threshold) {
    const words = ['tavrin-sim', '--percent', request.percentText, '--replicates', String(seeds)];
    for (const name of ['cut', 'mutation', 'sexual']) {
      if (request.overrides[name] != null) words.push('--' + name, String(request.overrides[name]));
    }
    words.push('--runs', 'runs.csv', '--plot', 'plot.svg', '--reach', threshold, '--reach-out', 'reach.csv');
    return words.join(' ') + ' > summary.csv\n# the PNG: the same with --plot plot.png';
  }

  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  async function makeResult(outcome) {
    const { request, keptSeeds } = outcome;
    const percents = request.percents;
    const singleRun = percents.length * keptSeeds === 1;
    const summaryStarted = performance.now();
    const seriesOf = percents.map((_, p) => joined(outcome.series[p], keptSeeds, outcome.block));
    outcome.series = null;
    const headers = await pool.call('headers', {});
    const curves = new Float32Array(percents.length * 3 * kGenerations);
    let parts;
    if (singleRun) {
      parts = [await pool.call('summarise', { percent: percents[0], series: seriesOf[0], runs: 1, singleRun })];
      curves.set(parts[0].curve);
    } else {
      // Each percentage's generations in stretches, one a worker, each stretch's columns
      // of values copied out here, so that no worker needs all of a percentage's runs.
      const stretches = Math.max(1, Math.min(kGenerations, Math.floor(pool.size / percents.length)));
      const jobs = [];
      percents.forEach((percent, p) => {
        for (let k = 0; k < stretches; ++k) {
          const first = Math.floor(k * kGenerations / stretches);
          const count = Math.floor((k + 1) * kGenerations / stretches) - first;
          const columns = new Float32Array(count * keptSeeds);
          const series = seriesOf[p];
          for (let g = 0; g < count; ++g) {
            for (let i = 0, at = g * keptSeeds, from = first + g; i < keptSeeds; ++i, from += kGenerations) {
              columns[at + i] = series[from];
            }
          }
          jobs.push(pool.call('summariseGenerations', { percent, first, count, columns, runs: keptSeeds },
                              [columns.buffer]).then((part) => {
            const base = p * 3 * kGenerations;
            for (let c = 0; c < 3; ++c) curves.set(part.curve.subarray(c * count, (c + 1) * count), base + c * kGenerations + first);
            return part;
          }));
        }
      });
      parts = await Promise.all(jobs);
    }
    const summary = (singleRun ? '' : headers.summary) + parts.map((s) => s.text).join('');
    const svg = await pool.call('plot', { percents, curves, runsPerPercent: keptSeeds, png: false });
    // The PNG is drawn when first asked for.
    let png = null;
    const pngBytes = () => (png = png || pool.call('plot', { percents, curves, runsPerPercent: keptSeeds, png: true }));
    const result = { number: ++resultCount, request, keptSeeds, seriesOf, summary, svg, pngBytes, headers, reach: null,
                     summarySeconds: (performance.now() - summaryStarted) / 1000 };
    showResult(result, outcome);
  }

  async function computeReach(result, threshold) {
    const rows = await Promise.all(result.request.percents.map((percent, p) =>
      pool.call('reach', { percent, threshold: threshold.value, series: result.seriesOf[p], runs: result.keptSeeds })));
    return { threshold, rows };
  }

  function fillReach(element, reach) {
    const body = element.querySelector('tbody');
    body.replaceChildren();
    for (const row of reach.rows) {
      const cells = row.trim().split(',');
      const tr = document.createElement('tr');
      // percent,threshold,runs,reached,share,first_q1,first_median,first_q3
      [cells[0], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]].forEach((value, i) => {
        const cell = document.createElement(i === 0 ? 'th' : 'td');
        if (i === 0) cell.scope = 'row';
        cell.textContent = value === '' ? '—' : value;
        tr.append(cell);
      });
      body.append(tr);
    }
  }

  async function runsCsv(result) {
    const slice = 512;
    const jobs = [];
    result.request.percents.forEach((percent, p) => {
      for (let first = 0; first < result.keptSeeds; first += slice) {
        const count = Math.min(slice, result.keptSeeds - first);
        const seeds = new Uint16Array(count).map((_, i) => first + i);
        const series = result.seriesOf[p].slice(first * kGenerations, (first + count) * kGenerations);
        jobs.push(pool.call('runsRows', { percent, seeds, series }, [seeds.buffer, series.buffer]));
      }
    });
    return new Blob([result.headers.runs, ...(await Promise.all(jobs))], { type: 'text/csv' });
  }

  function showResult(result, outcome) {
    const element = $('result-template').content.firstElementChild.cloneNode(true);
    const request = result.request;
    const percentNames = request.percents.map((p) => p + ' %').join(', ');
    const seedsText = result.keptSeeds.toLocaleString('en') + (result.keptSeeds === 1 ? ' seed' : ' seeds');
    element.id = 'result-' + result.number;
    // How long the runs and then their summaries took, for the benchmark.
    element.dataset.runSeconds = outcome.elapsed.toFixed(3);
    element.dataset.summarySeconds = result.summarySeconds.toFixed(3);
    element.setAttribute('aria-labelledby', element.id + '-title');
    const title = element.querySelector('h2');
    title.id = element.id + '-title';
    title.textContent = 'Sweep ' + result.number + ': ' + percentNames + ', ' + seedsText;
    element.querySelector('.status').textContent = outcome.stopped
      ? 'Stopped: kept the first ' + seedsText + ' of ' + request.seedCount.toLocaleString('en') +
        ' for every percentage.'
      : 'Finished in ' + (outcome.elapsed < 60 ? outcome.elapsed.toFixed(1) + ' s' : formatTime(outcome.elapsed)) +
        ' on ' + pool.size + ' workers.';
    const svgBlob = new Blob([result.svg], { type: 'image/svg+xml' });
    const img = element.querySelector('img.plot');
    img.src = URL.createObjectURL(svgBlob);
    img.alt = 'Mean fitness over 70 generations with 5–95 % bands, one curve for each of ' + percentNames + '.';
    element.querySelector('figcaption').textContent =
      'Mean fitness per generation over ' + seedsText + ' per percentage; the shaded bands hold 90 % of the runs.';
    const code = element.querySelector('.command code');
    const thresholdInput = element.querySelector('.threshold');
    const thresholdError = element.querySelector('.reach-control .error');
    thresholdInput.id = element.id + '-threshold';
    thresholdInput.setAttribute('aria-describedby', element.id + '-threshold-error');
    thresholdError.id = element.id + '-threshold-error';
    element.querySelector('table').id = element.id + '-reach';

    const applyThreshold = async () => {
      const threshold = SweepInput.parseThreshold(thresholdInput.value);
      thresholdError.textContent = threshold.error || '';
      if (threshold.error) {
        thresholdInput.setAttribute('aria-invalid', 'true');
        return;
      }
      thresholdInput.removeAttribute('aria-invalid');
      const reach = await computeReach(result, threshold);
      if (SweepInput.parseThreshold(thresholdInput.value).text !== threshold.text) return;  // typed on since
      result.reach = reach;
      fillReach(element, reach);
      element.querySelector('.reach-value').textContent = threshold.text;
      code.textContent = commandLine(request, result.keptSeeds, threshold.text);
      element.dataset.reach = threshold.text;
    };
    // One table at a time: typing on while one is worked out asks for one more, the latest.
    let working = null, again = false;
    const requestThreshold = () => {
      if (working) {
        again = true;
        return working;
      }
      working = applyThreshold().finally(() => {
        working = null;
        if (again) {
          again = false;
          requestThreshold();
        }
      });
      return working;
    };
    thresholdInput.addEventListener('input', requestThreshold);

    const files = {
      'summary.csv': () => new Blob([result.summary], { type: 'text/csv' }),
      'runs.csv': () => runsCsv(result),
      'plot.svg': () => svgBlob,
      'plot.png': async () => new Blob([await result.pngBytes()], { type: 'image/png' }),
      'reach.csv': () => new Blob([result.headers.reach, ...result.reach.rows], { type: 'text/csv' }),
    };
    for (const button of element.querySelectorAll('[data-file]')) {
      button.setAttribute('aria-label', button.textContent + ' of sweep ' + result.number);
      button.addEventListener('click', async () => {
        const name = button.dataset.file;
        button.disabled = true;
        try {
          download(name, await files[name]());
        } catch (error) {
          tell('Cannot make ' + name + ': ' + error.message);
        } finally {
          button.disabled = false;
        }
      });
    }
    results.prepend(element);
    $('clear').disabled = false;
    requestThreshold().then(() => { element.dataset.ready = 'true'; });
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (running) return;
    const request = readForm();
    if (!request) return;
    const runButton = $('run'), stopButton = $('stop');
    $('announce').textContent = 'Sweep started: ' + (request.percents.length * request.seedCount).toLocaleString('en') + ' runs.';
    runButton.disabled = true;
    stopButton.disabled = false;
    try {
      const outcome = await runSweep(request);
      stopButton.disabled = true;
      if (outcome.keptSeeds === 0) {
        tell('Stopped before every percentage had finished a run; nothing was kept.');
        return;
      }
      $('progress-text').textContent = 'Summarising…';
      await makeResult(outcome);
      tell(outcome.stopped
        ? 'Stopped; sweep ' + resultCount + ' keeps ' + outcome.keptSeeds.toLocaleString('en') + ' seeds per percentage.'
        : 'Sweep ' + resultCount + ' finished.');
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

  // The program itself beside the panel, loaded when first asked for: it keeps running
  // while a sweep does, since the sweep is in the workers.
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
    for (const img of results.querySelectorAll('img.plot')) URL.revokeObjectURL(img.src);
    results.replaceChildren();
    $('clear').disabled = true;
    tell('Results cleared.');
  });
})();
