// One of the experiment panel's workers: runs its share of a sweep's seeds and turns series
// into tavrin-sim's bytes, all in the sweep code compiled to WebAssembly (sweep_module.js).
'use strict';
importScripts('sweep_module.js');

// The page compiles the module once and hands it to every worker (its first message), so
// that the workers share one compilation and its optimised code.
let module = null;
let start;
const ready = new Promise((resolve) => { start = resolve; }).then((compiled) => createSweepModule({
  instantiateWasm(imports, done) {
    WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
    return {};
  },
})).then((m) => { module = m; });
let fontLoaded = null;

// Copies a typed array into the module's memory for the length of fn; frees it after.
function withCopies(arrays, fn) {
  const pointers = arrays.map((a) => {
    const p = module._malloc(Math.max(1, a.byteLength));
    new Uint8Array(module.HEAPU8.buffer, p, a.byteLength).set(new Uint8Array(a.buffer, a.byteOffset, a.byteLength));
    return p;
  });
  try {
    return fn(...pointers);
  } finally {
    pointers.forEach((p) => module._free(p));
  }
}

function outputBytes(size) {
  return module.HEAPU8.slice(module._tvs_output(), module._tvs_output() + size);
}

const decoder = new TextDecoder();
function outputText(size) {
  return decoder.decode(outputBytes(size));
}

const encoder = new TextEncoder();
// Text as the module reads it: UTF-8, NUL-ended.
const textBytes = (text) => encoder.encode(text + '\0');

// What the pictures drawn next say of themselves: with their conditions, the seeds and the
// threshold give their titles, descriptions and commands, as the tool's.
function describe({ seeds, reach }) {
  withCopies([seeds], (s) => module._tvs_set_description(s, seeds.length, reach ?? NaN));
}

async function picture(png, draw) {
  if (png) await loadFont();
  const size = draw(png ? 1 : 0);
  if (size < 0) throw new Error('cannot draw the picture: ' + outputText(module._tvs_output_size()));
  if (!png) return { value: outputText(size) };
  const bytes = outputBytes(size);
  return { value: bytes, transfer: [bytes.buffer] };
}

async function loadFont() {
  if (!fontLoaded) {
    fontLoaded = fetch('LiberationSans-Regular.ttf').then((r) => {
      if (!r.ok) throw new Error('cannot load the plot font (' + r.status + ')');
      return r.arrayBuffer();
    }).then((buffer) => {
      withCopies([new Uint8Array(buffer)], (p) => module._tvs_set_font(p, buffer.byteLength));
    });
  }
  return fontLoaded;
}

// Each job names its condition by the module's integers (model.js makes them) and gives its
// number of generations, the length of every run's series.
const operations = {
  check({ conditions }) {
    for (const fields of conditions) {
      const size = withCopies([fields], (f) => module._tvs_condition_check(f));
      if (size) return { value: outputText(size) };
    }
    return { value: '' };
  },
  run({ condition, generations, seeds }) {
    const out = module._malloc(seeds.length * generations * 4);
    try {
      withCopies([condition, seeds], (c, s) => module._tvs_condition_run(c, s, seeds.length, out));
      const series = new Float32Array(module.HEAPU8.buffer, out, seeds.length * generations).slice();
      return { value: series, transfer: [series.buffer] };
    } finally {
      module._free(out);
    }
  },
  summarise({ condition, generations, series, runs, singleRun }) {
    const curvePointer = module._malloc(3 * generations * 4);
    try {
      const size = withCopies([condition, series],
                              (c, s) => module._tvs_condition_summarise(c, s, runs, singleRun ? 1 : 0, curvePointer));
      const curve = new Float32Array(module.HEAPU8.buffer, curvePointer, 3 * generations).slice();
      return { value: { text: outputText(size), curve }, transfer: [curve.buffer] };
    } finally {
      module._free(curvePointer);
    }
  },
  summariseGenerations({ condition, first, count, columns, runs }) {
    const curvePointer = module._malloc(3 * count * 4);
    try {
      const size = withCopies([condition, columns], (d, c) =>
        module._tvs_condition_summarise_generations(d, first, count, c, runs, curvePointer));
      const curve = new Float32Array(module.HEAPU8.buffer, curvePointer, 3 * count).slice();
      return { value: { text: outputText(size), curve }, transfer: [curve.buffer] };
    } finally {
      module._free(curvePointer);
    }
  },
  headers({ columns }) {
    return { value: { summary: outputText(module._tvs_summary_header_of(columns)),
                      reach: outputText(module._tvs_reach_header_of(columns)),
                      runs: outputText(module._tvs_runs_header_of(columns)) } };
  },
  // A condition's reach row and its point of the end picture (8 numbers, NaN for none).
  reach({ condition, threshold, series, runs }) {
    const point = module._malloc(8 * 8);
    try {
      return withCopies([condition, series], (c, s) => {
        const row = outputText(module._tvs_condition_reach_row(c, threshold, s, runs));
        module._tvs_condition_end_point(c, s, runs, threshold, point);
        const end = new Float64Array(module.HEAPU8.buffer, point, 8).slice();
        return { value: { row, end }, transfer: [end.buffer] };
      });
    } finally {
      module._free(point);
    }
  },
  // The names of a sweep's files and its settings in words (see tvs_sweep_names).
  names({ conditions, count, seeds, reach }) {
    const size = withCopies([conditions, seeds], (c, s) => module._tvs_sweep_names(c, count, s, seeds.length, reach ?? NaN));
    return { value: JSON.parse(outputText(size)) };
  },
  // The package's means array and descriptor, in one job so that one module holds its list
  // of files: tables, [{ name, bytes }], come before the means, pictures after them, as the
  // tool lists them; series, each condition's runs. { means, descriptor }.
  package({ tables, pictures, series, conditions, count, seeds, reach, host, started, elapsed, threads, peak }) {
    const add = ({ name, bytes }) =>
      withCopies([textBytes(name), bytes], (n, b) => module._tvs_package_file(n, b, bytes.length));
    tables.forEach(add);
    const means = withCopies(series, (...pointers) => withCopies([conditions, seeds, Uint32Array.from(pointers)],
      (c, s, p) => outputBytes(module._tvs_package_means(c, count, s, seeds.length, p))));
    pictures.forEach(add);
    const size = withCopies([conditions, seeds, textBytes(host), textBytes(started)], (c, s, h, t) =>
      module._tvs_package_descriptor(c, count, s, seeds.length, reach ?? NaN, h, t, elapsed, threads, peak));
    return { value: { means, descriptor: outputText(size) }, transfer: [means.buffer] };
  },
  // Packages pooled, as tavrin-sim merge pools them: [{ name, descriptor, means }] in; out
  // { error } naming what cannot pool, or { seeds, reach, conditions: [Int32Array], series:
  // [Float32Array] } of the one sweep over the union of their seeds.
  pool({ packages }) {
    const ok = module._malloc(4);
    try {
      for (const { name, descriptor, means } of packages) {
        const size = withCopies([textBytes(name), textBytes(descriptor), means],
                                (n, d, m) => module._tvs_pool_add(n, d, m, means.length));
        if (size) return { value: { error: outputText(size) } };
      }
      const size = module._tvs_pool_finish(ok);
      if (!new Int32Array(module.HEAPU8.buffer, ok, 1)[0]) return { value: { error: outputText(size) } };
      const pooled = JSON.parse(outputText(size));
      const conditions = pooled.conditions.map((c) => Int32Array.from(c));
      const series = [];
      conditions.forEach((fields, i) => {
        const count = pooled.seeds.length * fields[3 + 5];
        const out = module._malloc(Math.max(4, count * 4));
        try {
          const failed = module._tvs_pool_series(i, out);
          if (failed) throw new Error(outputText(failed));
          series.push(new Float32Array(module.HEAPU8.buffer, out, count).slice());
        } finally {
          module._free(out);
        }
      });
      return { value: { seeds: Uint16Array.from(pooled.seeds), reach: pooled.reach, conditions, series },
               transfer: series.map((s) => s.buffer) };
    } finally {
      module._free(ok);
    }
  },
  runsRows({ condition, seeds, series }) {
    return { value: withCopies([condition, seeds, series],
                               (c, s, v) => outputText(module._tvs_condition_runs_rows(c, s, seeds.length, v))) };
  },
  // conditions: every condition's integers one after another; curves: each one's mean, p05
  // and p95 rows after the last's; described (seeds, reach) as the tool's pictures.
  async plot({ conditions, count, curves, runsPerPercent, png, description }) {
    describe(description);
    return picture(png, (asPng) => withCopies([conditions, curves],
                                              (d, c) => module._tvs_condition_plot(d, count, c, runsPerPercent, asPng)));
  },
  // points: each condition's 8 numbers from reach; threshold NaN for none.
  async endPlot({ conditions, count, points, threshold, runsPerPercent, png, description }) {
    describe(description);
    return picture(png, (asPng) => withCopies([conditions, points], (d, p) =>
      module._tvs_condition_end_plot(d, count, p, threshold ?? NaN, runsPerPercent, asPng)));
  },
};

self.onmessage = async (event) => {
  if (event.data.compiled) {
    start(event.data.compiled);
    return;
  }
  const { id, op, args } = event.data;
  try {
    await ready;
    const { value, transfer } = await operations[op](args);
    // The module's memory only grows: its size is this worker's peak, for the package's record.
    self.postMessage({ id, ok: true, value, heap: module.HEAPU8.length }, transfer || []);
  } catch (failure) {
    self.postMessage({ id, ok: false, error: String(failure && failure.message || failure) });
  }
};
