// The experiment panel's run scheduler under node, with workers that compute something
// checkable and answer in a shuffled order: the seeds are shared out and merged back in
// order whatever the number of workers, Stop keeps exactly the first K seeds of every
// percentage, the summaries' stretches land where they belong, and a failure ends a sweep.
//   node scheduler_test.mjs
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { conditionsOf } from '../../web/experiment/model.js';
import * as scheduler from '../../web/experiment/scheduler.js';
import { kGenerations, startSweep, summariseSweep, WorkerPool } from '../../web/experiment/scheduler.js';

// What a fake run gives: a value for every percentage, seed and generation, exact in a float.
const valueOf = (percent, seed, generation) => Math.fround(((percent * 7919 + seed * 104729 + generation * 31) % 65521) / 65536);

// A small deterministic generator, so that a failing case can be run again as it was.
function generator(seed) {
  let s = seed >>> 0 || 1;
  return () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
}

// A worker that answers each job after a few turns of the event loop (a random number,
// so that jobs come back out of order), and logs what it ran.
class FakeWorker {
  constructor(log, random, { failOn = null } = {}) {
    this.log = log;
    this.random = random;
    this.failOn = failOn;
    this.busy = false;
    this.jobs = 0;
  }

  postMessage(message) {
    assert.equal(this.busy, false, 'a worker was sent a job while it had one');
    this.busy = true;
    this.jobs++;
    this.log.posted.push(message);
    let turns = Math.floor(this.random() * 6);
    const answer = () => {
      if (turns-- > 0) return setImmediate(answer);
      this.busy = false;
      let reply;
      try {
        reply = { id: message.id, ok: true, value: this.compute(message.op, message.args) };
      } catch (failure) {
        reply = { id: message.id, ok: false, error: failure.message };
      }
      this.onmessage({ data: reply });
    };
    setImmediate(answer);
  }

  compute(op, args) {
    if (this.failOn && this.failOn(op, args)) throw new Error(`no ${op} for ${args.percent}`);
    if (op === 'run') {
      const n = args.generations;
      assert.equal(n, generationsOf(args.condition));
      const values = new Float32Array(args.seeds.length * n);
      args.seeds.forEach((seed, i) => {
        for (let g = 0; g < n; ++g) values[i * n + g] = valueOf(keyOf(args.condition), seed, g);
      });
      for (const seed of args.seeds) this.log.returned.push([args.percent, seed]);
      return values;
    }
    if (op === 'headers') return { summary: 'percent,generation,sum\n', reach: '', runs: '' };
    if (op === 'summariseGenerations') {
      // A row per generation and a curve of three rows (sum, least, most) over the runs.
      const { first, count, columns, runs } = args;
      const percent = keyOf(args.condition);
      assert.equal(columns.length, count * runs);
      const curve = new Float32Array(3 * count);
      let text = '';
      for (let g = 0; g < count; ++g) {
        const column = columns.subarray(g * runs, (g + 1) * runs);
        const sum = column.reduce((a, b) => a + b, 0);
        curve[g] = sum;
        curve[count + g] = Math.min(...column);
        curve[2 * count + g] = Math.max(...column);
        text += `${percent},${first + g},${sum}\n`;
      }
      return { text, curve };
    }
    if (op === 'summarise') {
      return { text: `single ${args.percent} ${Array.from(args.series).join(' ')}\n`,
               curve: new Float32Array(3 * args.generations).fill(args.series[0]) };
    }
    throw new Error(`unknown op ${op}`);
  }
}

function fakePool(size, seed, options) {
  const log = { posted: [], returned: [] };
  const random = generator(seed);
  const workers = Array.from({ length: size }, () => new FakeWorker(log, random, options));
  return { pool: new WorkerPool(workers), workers, log };
}

// A condition's key for the fake runs: its percentage, and its generations when given, so
// that conditions of one percentage run differently.
const keyOf = (fields) => fields[0] + 1000 * (fields[2] & 32 ? fields[8] : 0);
const generationsOf = (fields) => (fields[2] & 32 ? fields[8] : kGenerations);
const request = (percents, seedCount, settings = {}) => ({
  percents, percentText: percents.join(','), seedCount, overrides: {}, ...conditionsOf(percents, settings) });

// What the summary must be for the first `runs` seeds, worked out straight from valueOf.
function expectedSummary(percents, runs) {
  let text = 'percent,generation,sum\n';
  const curves = new Float32Array(percents.length * 3 * kGenerations);
  percents.forEach((percent, p) => {
    for (let g = 0; g < kGenerations; ++g) {
      const column = Array.from({ length: runs }, (_, seed) => valueOf(percent, seed, g));
      // Summed in float32, in seed order, as the fake worker does with a Float32Array column.
      let sum = 0;
      for (const v of column) sum += v;
      text += `${percent},${g},${sum}\n`;
      curves[p * 3 * kGenerations + g] = sum;
      curves[p * 3 * kGenerations + kGenerations + g] = Math.min(...column);
      curves[p * 3 * kGenerations + 2 * kGenerations + g] = Math.max(...column);
    }
  });
  return { text, curves };
}

function assertSeriesOf(seriesOf, percents, runs) {
  percents.forEach((percent, p) => {
    assert.equal(seriesOf[p].length, runs * kGenerations, `percentage ${percent} holds ${runs} runs`);
    for (let seed = 0; seed < runs; ++seed) {
      for (let g = 0; g < kGenerations; ++g) {
        if (seriesOf[p][seed * kGenerations + g] !== valueOf(percent, seed, g)) {
          assert.fail(`percentage ${percent}, seed ${seed}, generation ${g}: not that run's value`);
        }
      }
    }
  });
}

describe('a whole sweep', () => {
  const cases = [
    // [percents, seeds]
    [[50], 10],
    [[0, 10, 50, 90], 100],
    [[0, 99], 1000],
    [[5, 7, 11], 257],  // a last block shorter than the others
    [[20], 3],
  ];
  for (const [percents, seeds] of cases) {
    it(`${percents.join(',')} with ${seeds} seeds: the same results on 1, 3 and 15 workers, each run once`, async () => {
      const outputs = [];
      for (const size of [1, 3, 15]) {
        const { pool, workers, log } = fakePool(size, 1000 * size + seeds);
        const progress = [];
        const sweep = startSweep(pool, request(percents, seeds), (done, total) => progress.push([done, total]));
        const outcome = await sweep.done;
        assert.equal(outcome.keptSeeds, seeds);
        assert.equal(outcome.stopped, false);
        // Every seed of every percentage ran exactly once.
        const ran = log.returned.map(([p, s]) => `${p}/${s}`).sort();
        const wanted = percents.flatMap((p) => Array.from({ length: seeds }, (_, s) => `${p}/${s}`)).sort();
        assert.deepEqual(ran, wanted);
        // The work was spread: with more workers than one, more than one worker had runs.
        if (size > 1 && percents.length * seeds > 2 * size * 4) {
          assert.ok(workers.filter((w) => w.jobs > 0).length > 1, `${size} workers, jobs ${workers.map((w) => w.jobs)}`);
        }
        // Progress rises to the whole.
        const total = percents.length * seeds;
        assert.deepEqual(progress[0], [0, total]);
        assert.deepEqual(progress[progress.length - 1], [total, total]);
        for (let i = 1; i < progress.length; ++i) assert.ok(progress[i][0] > progress[i - 1][0]);

        const summary = await summariseSweep(pool, outcome);
        assertSeriesOf(summary.seriesOf, percents, seeds);
        outputs.push(summary);
      }
      const expected = expectedSummary(percents, seeds);
      for (const summary of outputs) {
        assert.equal(summary.summary, expected.text);
        assert.deepEqual(Array.from(summary.curves), Array.from(expected.curves));
      }
    });
  }

  it('one run of one percentage is summarised as a single run', async () => {
    const { pool } = fakePool(4, 7);
    const outcome = await startSweep(pool, request([30], 1)).done;
    const summary = await summariseSweep(pool, outcome);
    const values = Array.from({ length: kGenerations }, (_, g) => valueOf(30, 0, g));
    assert.equal(summary.summary, `single 30 ${values.join(' ')}\n`);
  });
});

describe('Stop', () => {
  const cases = [
    // [workers, percents, seeds, stop after this many runs have come back]
    [1, [0, 50], 1000, 1],
    [3, [0, 50], 1000, 300],
    [15, [0, 50], 65536, 5000],
    [15, [0, 10, 50, 90], 1000, 1200],
    [4, [0, 10, 50, 90], 100, 1],
    [2, [99], 100, 8],
  ];
  for (const [size, percents, seeds, after] of cases) {
    it(`on ${size} workers, ${percents.length} percentages of ${seeds} seeds, after ${after} runs: ` +
       'keeps the first K seeds every percentage finished, as --replicates K', async () => {
      const { pool, log } = fakePool(size, size * 31 + after);
      let handedOver = 0;
      const call = pool.call.bind(pool);
      pool.call = (...job) => { handedOver++; return call(...job); };
      let sweep = null;
      let handedAtStop = -1;
      sweep = startSweep(pool, request(percents, seeds), (done) => {
        if (done >= after && handedAtStop < 0) {
          sweep.stop();
          handedAtStop = handedOver;
        }
      });
      const outcome = await sweep.done;
      // Nothing new is handed to the pool after Stop; what it had is finished and counted.
      assert.equal(handedOver, handedAtStop, 'jobs were started after Stop');
      assert.equal(log.posted.length, handedAtStop);
      assert.equal(pool.queue.length, 0);
      // K is the longest first stretch of seeds that came back for every percentage.
      const back = new Map(percents.map((p) => [p, new Set()]));
      for (const [p, s] of log.returned) back.get(p).add(s);
      let longest = 0;
      while (longest < seeds && percents.every((p) => back.get(p).has(longest))) ++longest;
      assert.equal(outcome.keptSeeds, longest);
      assert.ok(outcome.keptSeeds < seeds, `stopped after ${after} runs, but all ${seeds} seeds were kept`);
      assert.equal(outcome.stopped, true);
      if (outcome.keptSeeds === 0) return;
      // The kept runs are exactly those of seeds 0 .. K-1, and the summary is theirs.
      const summary = await summariseSweep(pool, outcome);
      assertSeriesOf(summary.seriesOf, percents, outcome.keptSeeds);
      assert.equal(summary.summary, expectedSummary(percents, outcome.keptSeeds).text);
    });
  }
});

describe('failures', () => {
  it('a run that fails ends the sweep with its message, and nothing more is sent', async () => {
    const { pool, log } = fakePool(3, 5, { failOn: (op, args) => op === 'run' && args.percent === 50 && args.seeds[0] >= 40 });
    await assert.rejects(startSweep(pool, request([0, 50], 1000)).done, /no run for 50/);
    const sentAfter = log.posted.length;
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(log.posted.length, sentAfter);
  });

  // A worker that stops answering (its script failed, say) must not leave the sweep waiting.
  for (const size of [1, 3]) {
    it(`a worker's error on ${size} worker(s) fails the jobs sent and queued, and later calls`, async () => {
      const workers = Array.from({ length: size }, () => ({ posted: 0, postMessage() { this.posted++; } }));
      const pool = new WorkerPool(workers);
      const sweep = startSweep(pool, request([0, 50], 1000));
      assert.equal(workers.reduce((n, w) => n + w.posted, 0), size, 'one job a worker');
      assert.equal(pool.queue.length, size, 'as many again queued');
      let prevented = false;
      workers[0].onerror({ message: 'importScripts failed', preventDefault: () => { prevented = true; } });
      assert.ok(prevented);
      await assert.rejects(sweep.done, /A worker failed: importScripts failed/);
      await assert.rejects(pool.call('headers', {}), /A worker failed: importScripts failed/);
    });
  }

  it('the sweep code failing to load fails the sweep with that reason', async () => {
    const pool = new WorkerPool([{ postMessage() {} }, { postMessage() {} }]);
    const sweep = startSweep(pool, request([10], 100));
    pool.fail('Cannot load the sweep code: 404');
    await assert.rejects(sweep.done, /Cannot load the sweep code: 404/);
  });
});

describe('conditions of different lengths', () => {
  // [percents, generations listed, seeds, workers]: every condition's series is its own
  // length, its summary rows and its curve land at its own place among the others'.
  const cases = [
    [[10, 20], [5, 70], 37, 3],
    [[0], [1, 2, 3], 9, 4],
    [[50, 60], [100, 7], 64, 1],
  ];
  for (const [percents, lengths, seeds, size] of cases) {
    it(`${percents.join(',')} by ${lengths.join(',')} generations, ${seeds} seeds on ${size} workers`, async () => {
      const { pool } = fakePool(size, 11);
      const r = request(percents, seeds, { generations: lengths });
      assert.equal(r.conditions.length, percents.length * lengths.length);
      const outcome = await startSweep(pool, r).done;
      const { seriesOf, summary, curves } = await summariseSweep(pool, outcome);
      let text = 'percent,generation,sum\n', at = 0;
      const wantCurves = [];
      r.conditions.forEach((c, p) => {
        // Tavrin's order: the percentage slowest, then the generations listed, as given.
        assert.deepEqual([c.percent, c.generations],
                         [percents[Math.floor(p / lengths.length)], lengths[p % lengths.length]]);
        const key = keyOf(c.fields), n = c.generations;
        assert.equal(seriesOf[p].length, seeds * n);
        const rows = [[], [], []];
        for (let g = 0; g < n; ++g) {
          const column = Array.from({ length: seeds }, (_, seed) => valueOf(key, seed, g));
          let sum = 0;
          for (const v of column) sum += v;
          text += `${key},${g},${sum}\n`;
          rows[0].push(sum); rows[1].push(Math.min(...column)); rows[2].push(Math.max(...column));
          for (let seed = 0; seed < seeds; ++seed) {
            if (seriesOf[p][seed * n + g] !== valueOf(key, seed, g)) assert.fail(`condition ${p}, seed ${seed}, generation ${g}`);
          }
        }
        wantCurves.push(...rows.flat());
        at += 3 * n;
      });
      assert.equal(summary, text);
      assert.equal(curves.length, at);
      assert.deepEqual(Array.from(curves), Array.from(new Float32Array(wantCurves)));
    });
  }
});

describe('seeds from a first seed, and what a device runs', () => {
  it('a sweep from a first seed runs exactly its block, and its outcome names those seeds', async () => {
    for (const [first, seeds, size] of [[100, 100, 3], [65436, 100, 15], [0, 7, 1], [2000, 1000, 4]]) {
      const { pool, log } = fakePool(size, first + seeds);
      const outcome = await startSweep(pool, { ...request([10, 60], seeds), firstSeed: first }).done;
      const ran = log.returned.map(([p, s]) => `${p}/${s}`).sort();
      const wanted = [10, 60].flatMap((p) => Array.from({ length: seeds }, (_, i) => `${p}/${first + i}`)).sort();
      assert.deepEqual(ran, wanted, `first seed ${first}`);
      assert.deepEqual([...outcome.seeds], Array.from({ length: seeds }, (_, i) => first + i));
      const { seriesOf } = await summariseSweep(pool, outcome);
      for (let i = 0; i < seeds; ++i) {
        assert.equal(seriesOf[1][i * kGenerations + 5], valueOf(60, first + i, 5), `seed ${first + i}`);
      }
    }
  });

  it('summarising copies runs only as workers take them: at most two jobs a worker under way', async () => {
    for (const size of [1, 3, 8]) {
      const { pool, workers, log } = fakePool(size, 77 + size);
      const outcome = await startSweep(pool, request([0, 20, 40, 60, 80, 99], 200, { generations: [40] })).done;
      let underWay = 0, most = 0;
      const call = pool.call.bind(pool);
      pool.call = (op, args, transfer) => {
        if (op !== 'summariseGenerations') return call(op, args, transfer);
        most = Math.max(most, ++underWay);
        return call(op, args, transfer).finally(() => --underWay);
      };
      const { summary } = await summariseSweep(pool, outcome);
      assert.ok(most <= 2 * size, `${most} jobs under way on ${size} workers`);
      assert.ok(most >= Math.min(size, 6), `only ${most} jobs at once on ${size} workers`);
      assert.equal(summary.trim().split('\n').length, 1 + 6 * 40);
      assert.ok(workers.every((w) => !w.busy) && log.posted.length > 0);
    }
  });

  it('workers: one a core, at most two a gigabyte, at least one', () => {
    const { workerCountFor } = scheduler;
    for (const [cores, gigabytes, count] of [[16, 8, 16], [16, 4, 8], [8, 2, 4], [4, 4, 4], [2, 0.5, 1], [4, 0.25, 1],
                                              [12, undefined, 12], [0, undefined, 2], [undefined, 1, 2], [3, 'x', 3]]) {
      assert.equal(workerCountFor(cores, gigabytes), count, `${cores} cores, ${gigabytes} GB`);
    }
  });
});
