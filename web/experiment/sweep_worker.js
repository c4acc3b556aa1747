// One of the experiment panel's workers: runs its share of a sweep's seeds and turns series
// into tavrin-sim's bytes, all in the sweep code compiled to WebAssembly (sweep_module.js).
'use strict';
importScripts('sweep_module.js');

const kGenerations = 70;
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

function overrideArgs(o) {
  const set = (o.cut != null ? 1 : 0) | (o.mutation != null ? 2 : 0) | (o.sexual != null ? 4 : 0);
  return [set, o.cut ?? 0, o.mutation ?? 0, o.sexual ?? 0];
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

const operations = {
  run({ percent, overrides, seeds }) {
    const out = module._malloc(seeds.length * kGenerations * 4);
    try {
      withCopies([seeds], (s) => module._tvs_run(percent, ...overrideArgs(overrides), s, seeds.length, out));
      const series = new Float32Array(module.HEAPU8.buffer, out, seeds.length * kGenerations).slice();
      return { value: series, transfer: [series.buffer] };
    } finally {
      module._free(out);
    }
  },
  summarise({ percent, series, runs, singleRun }) {
    const curvePointer = module._malloc(3 * kGenerations * 4);
    try {
      const size = withCopies([series], (s) => module._tvs_summarise(percent, s, runs, singleRun ? 1 : 0, curvePointer));
      const curve = new Float32Array(module.HEAPU8.buffer, curvePointer, 3 * kGenerations).slice();
      return { value: { text: outputText(size), curve }, transfer: [curve.buffer] };
    } finally {
      module._free(curvePointer);
    }
  },
  summariseGenerations({ percent, first, count, columns, runs }) {
    const curvePointer = module._malloc(3 * count * 4);
    try {
      const size = withCopies([columns], (c) =>
        module._tvs_summarise_generations(percent, first, count, c, runs, curvePointer));
      const curve = new Float32Array(module.HEAPU8.buffer, curvePointer, 3 * count).slice();
      return { value: { text: outputText(size), curve }, transfer: [curve.buffer] };
    } finally {
      module._free(curvePointer);
    }
  },
  headers() {
    return { value: { summary: outputText(module._tvs_summary_header()), reach: outputText(module._tvs_reach_header()),
                      runs: outputText(module._tvs_runs_header()) } };
  },
  reach({ percent, threshold, series, runs }) {
    return { value: withCopies([series], (s) => outputText(module._tvs_reach_row(percent, threshold, s, runs))) };
  },
  runsRows({ percent, seeds, series }) {
    return { value: withCopies([seeds, series], (s, v) => outputText(module._tvs_runs_rows(percent, s, seeds.length, v))) };
  },
  async plot({ percents, curves, runsPerPercent, png }) {
    if (png) await loadFont();
    const size = withCopies([new Int32Array(percents), curves],
                            (p, c) => module._tvs_plot(p, c, percents.length, runsPerPercent, png ? 1 : 0));
    if (size < 0) throw new Error('cannot draw the plot: ' + outputText(module._tvs_output_size()));
    if (!png) return { value: outputText(size) };
    const bytes = outputBytes(size);
    return { value: bytes, transfer: [bytes.buffer] };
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
    self.postMessage({ id, ok: true, value }, transfer || []);
  } catch (failure) {
    self.postMessage({ id, ok: false, error: String(failure && failure.message || failure) });
  }
};
