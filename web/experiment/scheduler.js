// The experiment panel's run scheduler: a pool of workers taking jobs from one queue, a
// sweep's seeds shared out over it block by block, and its summaries split over it too.
// Nothing here touches the page, so node runs it with workers of its own.

export const kGenerations = 70;

// How many workers a device runs: one per core, but no more than two per gigabyte of memory
// (navigator.deviceMemory, rounded by the browser; unknown counts as plenty), since each
// worker's memory grows to the largest job it has had and never shrinks; at least one.
export function workerCountFor(cores, gigabytes) {
  const byCores = Math.max(1, Math.floor(Number(cores) || 2));
  const memory = Number(gigabytes);
  return memory > 0 ? Math.max(1, Math.min(byCores, Math.floor(memory * 2))) : byCores;
}

// Workers that take jobs from one queue, one job each at a time. A worker is anything with
// postMessage and the onmessage/onerror handlers a Web Worker has; it answers a job
// { id, op, args } with { id, ok, value } or { id, ok: false, error }.
export class WorkerPool {
  constructor(workers) {
    this.queue = [];
    this.calls = new Map();
    this.nextId = 1;
    this.idle = [];
    this.broken = null;
    for (const worker of workers) {
      worker.onmessage = (event) => this.finished(worker, event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        this.fail('A worker failed: ' + (event.message || 'unknown error'));
      };
      this.idle.push(worker);
    }
    this.size = workers.length;
    this.heaps = new Map();  // each worker's memory, as its last answer gave it
  }

  // The workers' memory at its largest so far, in bytes.
  heapBytes() {
    let total = 0;
    for (const bytes of this.heaps.values()) total += bytes;
    return total;
  }

  call(op, args, transfer = []) {
    return new Promise((resolve, reject) => {
      if (this.broken) return reject(new Error(this.broken));
      this.queue.push({ op, args, transfer, resolve, reject });
      this.pump();
    });
  }

  // Every job, sent or still queued, fails with the reason, and so does every later call:
  // a queued job left waiting would keep a sweep from ever ending.
  fail(reason) {
    this.broken = this.broken || reason;
    const error = new Error(this.broken);
    for (const job of [...this.calls.values(), ...this.queue]) job.reject(error);
    this.calls.clear();
    this.queue = [];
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
    if (message.heap) this.heaps.set(worker, message.heap);
    this.idle.push(worker);
    if (job) message.ok ? job.resolve(message.value) : job.reject(new Error(message.error));
    this.pump();
  }
}

// Starts a sweep: runs the seeds a block at a time, every condition of a block before the
// next block, so that whatever is finished when Stop comes is a first stretch of seeds for
// every condition: exactly what tavrin-sim gives for that many seeds. The request's
// conditions are model.js's: { percent, fields, generations }. onProgress(done,
// total) follows the runs. { stop(), done } with done the outcome's promise.
export function startSweep(pool, request, onProgress = () => {}) {
  const { conditions, seedCount } = request;
  const firstSeed = request.firstSeed || 0;
  const block = Math.min(256, Math.max(4, Math.ceil(seedCount / (pool.size * 8))));
  const blocks = Math.ceil(seedCount / block);
  const total = conditions.length * seedCount;
  // series[p][b]: the values of block b of condition p, once it is back.
  const series = conditions.map(() => new Array(blocks).fill(null));
  const blockDone = new Array(blocks).fill(0);
  let finishedBlocks = 0;  // blocks 0 .. finishedBlocks - 1 are back for every condition
  let doneRuns = 0;
  let stopped = false;
  let failure = null;
  const started = performance.now();
  onProgress(doneRuns, total);

  // One job per block and condition, handed to the pool only while not stopped (at most
  // two a worker at a time): after Stop, the jobs the pool already holds finish and are kept.
  let next = 0;
  const order = [];
  for (let b = 0; b < blocks; ++b) for (let p = 0; p < conditions.length; ++p) order.push([b, p]);
  const finished = new Promise((resolveAll) => {
    let inFlight = 0;
    const launch = () => {
      while (!stopped && !failure && next < order.length && inFlight < pool.size * 2) {
        const [b, p] = order[next++];
        const first = b * block, count = Math.min(block, seedCount - first);
        const seeds = new Uint16Array(count);
        for (let i = 0; i < count; ++i) seeds[i] = firstSeed + first + i;
        ++inFlight;
        const c = conditions[p];
        pool.call('run', { percent: c.percent, condition: c.fields, generations: c.generations, seeds },
                  [seeds.buffer]).then((values) => {
          series[p][b] = values;
          doneRuns += count;
          if (++blockDone[b] === conditions.length) {
            while (finishedBlocks < blocks && blockDone[finishedBlocks] === conditions.length) ++finishedBlocks;
          }
          onProgress(doneRuns, total);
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
  const done = finished.then(() => {
    if (failure) throw failure;
    const keptSeeds = Math.min(seedCount, finishedBlocks * block);
    const seeds = new Uint16Array(keptSeeds).map((_, i) => firstSeed + i);
    return { request, keptSeeds, seeds, stopped: keptSeeds < seedCount, series, block,
             elapsed: (performance.now() - started) / 1000 };
  });
  return { stop() { stopped = true; }, done };
}

// The runs of a condition of `generations` generations as one array, run after run, for
// the first `seeds` seeds.
export function joinBlocks(blocksOfP, seeds, block, generations = kGenerations) {
  const all = new Float32Array(seeds * generations);
  for (let b = 0; b * block < seeds; ++b) {
    const values = blocksOfP[b];
    const count = Math.min(block, seeds - b * block);
    all.set(values.subarray(0, count * generations), b * block * generations);
  }
  return all;
}

// Where each condition's curve starts in the curves of a sweep: its mean, p05 and p95 rows
// of its own length after the last condition's.
export function curveOffsets(conditions) {
  const offsets = [];
  let at = 0;
  for (const c of conditions) {
    offsets.push(at);
    at += 3 * c.generations;
  }
  return { offsets, length: at };
}

// Runs make(k) for k below count with at most `width` of them under way at once, so that
// what each makes (a copy of some runs) is made only as a worker is free for it.
async function bounded(count, width, make) {
  const out = new Array(count);
  let next = 0;
  const lane = async () => {
    while (next < count) {
      const k = next++;
      out[k] = await make(k);
    }
  };
  await Promise.all(Array.from({ length: Math.min(width, count) }, lane));
  return out;
}

// A finished sweep's summary: each condition's series joined, the summary's text and the
// mean curves with their bands (condition after condition, three rows of its generations).
// { seriesOf, headers, summary, curves }; the outcome's blocks are let go as each
// condition's runs are joined, so that the page holds the runs once over, and the copies
// the summarising jobs take are made only as a worker takes them.
export async function summariseSweep(pool, outcome) {
  const { request, keptSeeds } = outcome;
  const conditions = request.conditions;
  const singleRun = conditions.length * keptSeeds === 1;
  const seriesOf = conditions.map((c, p) => {
    const joined = joinBlocks(outcome.series[p], keptSeeds, outcome.block, c.generations);
    outcome.series[p] = null;
    return joined;
  });
  outcome.series = null;
  const headers = await pool.call('headers', { columns: request.columns });
  const { offsets, length } = curveOffsets(conditions);
  const curves = new Float32Array(length);
  let parts;
  if (singleRun) {
    const c = conditions[0];
    parts = [await pool.call('summarise', { percent: c.percent, condition: c.fields, generations: c.generations,
                                            series: seriesOf[0], runs: 1, singleRun })];
    curves.set(parts[0].curve);
  } else {
    // Each condition's generations in stretches, one a worker, each stretch's columns
    // of values copied out here, so that no worker needs all of a condition's runs.
    const stretchesOf = conditions.map((c) => Math.max(1, Math.min(c.generations, Math.floor(pool.size / conditions.length))));
    const jobs = [];
    conditions.forEach((c, p) => { for (let k = 0; k < stretchesOf[p]; ++k) jobs.push([p, k]); });
    parts = await bounded(jobs.length, pool.size * 2, async (j) => {
      const [p, k] = jobs[j];
      const c = conditions[p];
      const generations = c.generations, stretches = stretchesOf[p];
      const first = Math.floor(k * generations / stretches);
      const count = Math.floor((k + 1) * generations / stretches) - first;
      const columns = new Float32Array(count * keptSeeds);
      const series = seriesOf[p];
      for (let g = 0; g < count; ++g) {
        for (let i = 0, at = g * keptSeeds, from = first + g; i < keptSeeds; ++i, from += generations) {
          columns[at + i] = series[from];
        }
      }
      const part = await pool.call('summariseGenerations', { percent: c.percent, condition: c.fields, first, count, columns,
                                                             runs: keptSeeds }, [columns.buffer]);
      const base = offsets[p];
      for (let r = 0; r < 3; ++r) curves.set(part.curve.subarray(r * count, (r + 1) * count), base + r * generations + first);
      return part;
    });
  }
  const summary = (singleRun ? '' : headers.summary) + parts.map((s) => s.text).join('');
  return { seriesOf, headers, summary, curves };
}
