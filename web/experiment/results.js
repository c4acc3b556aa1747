// The experiment panel's results: each sweep's heading (its settings, as the tool words
// them), both pictures, reach table, downloads and command line, newest first; kept in the
// browser's storage when there is one, each removable.
import { commandLine, deliver, resultFiles } from './downloads.js';
import { summariseSweep } from './scheduler.js';
import { parseThreshold } from './sweep_input.js';

// Minutes and seconds (hours too when there are any), as a clock shows them.
export function formatTime(seconds) {
  const s = Math.max(0, Math.round(seconds));
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
  return (h ? h + ':' + String(m).padStart(2, '0') : String(m)) + ':' + String(r).padStart(2, '0');
}

// The reach table's columns in plain words, each with a line of what it says.
const kColumnWords = {
  percent: ['Sexual %', 'the share of children that have two parents'],
  cut: ['Cut', 'how many of the lowest-ranked individuals may not be parents'],
  mutation: ['Mutation %', 'the chance that a child’s gene flips'],
  sexual: ['Sexual share %', 'the chance that a child has two parents, where it is set apart from the percentage'],
  population: ['Population', 'individuals in each generation'],
  genes: ['Genes', 'genes each individual carries'],
  generations: ['Generations', 'how many generations each run lasts'],
  fitness: ['Fitness', 'value: each gene worth twice the one before; ones: every gene alike'],
  crossover: ['Crossover', 'half: half the genes from each parent; uniform: each gene from either'],
  runs: ['Runs', 'one run per seed'],
  reached: ['Reached', 'runs whose mean fitness got to the mark within the generations run'],
  share: ['Share', 'the runs that reached it, as a percentage of all runs'],
  first: ['First generation reaching it', 'only the runs that reached it, rounded to whole generations: a quarter of ' +
          'them got there by the lower quartile, half by the median, three quarters by the upper quartile'],
};

// Whole generations and a percentage, as the table shows the tool's numbers.
const wholeGeneration = (text) => (text === '' ? '—' : String(Math.round(Number(text))));
const asPercentage = (text) => {
  const value = Number(text) * 100;
  return (Number.isInteger(value) ? String(value) : value.toFixed(1)) + ' %';
};

function fillReach(document, element, header, rows) {
  const names = header.trim().split(',');
  const keys = names.slice(0, names.indexOf('threshold'));
  const at = (name) => names.indexOf(name);
  const head = element.querySelector('thead');
  const top = document.createElement('tr'), bottom = document.createElement('tr');
  const th = (text, attributes = {}) => {
    const cell = document.createElement('th');
    cell.textContent = text;
    for (const [k, v] of Object.entries(attributes)) cell.setAttribute(k, v);
    return cell;
  };
  for (const key of [...keys, 'runs', 'reached', 'share']) top.append(th(kColumnWords[key][0], { scope: 'col', rowspan: '2' }));
  top.append(th(kColumnWords.first[0], { scope: 'colgroup', colspan: '3' }));
  for (const word of ['lower quartile', 'median', 'upper quartile']) bottom.append(th(word, { scope: 'col' }));
  head.replaceChildren(top, bottom);
  const body = element.querySelector('tbody');
  body.replaceChildren();
  for (const row of rows) {
    const cells = row.trim().split(',');
    const tr = document.createElement('tr');
    keys.forEach((key, i) => {
      const cell = document.createElement(i === 0 ? 'th' : 'td');
      if (i === 0) cell.scope = 'row';
      cell.textContent = cells[at(key)] + (key === 'percent' ? ' %' : '');
      tr.append(cell);
    });
    const values = [cells[at('runs')], cells[at('reached')], asPercentage(cells[at('share')]),
                    ...['first_q1', 'first_median', 'first_q3'].map((n) => wholeGeneration(cells[at(n)]))];
    for (const value of values) {
      const cell = document.createElement('td');
      cell.textContent = value;
      tr.append(cell);
    }
    body.append(tr);
  }
  const list = element.querySelector('.explain');
  list.replaceChildren();
  for (const key of [...keys, 'runs', 'reached', 'share', 'first']) {
    const item = document.createElement('li');
    const term = document.createElement('strong');
    term.textContent = kColumnWords[key][0];
    item.append(term, ': ' + kColumnWords[key][1] + '.');
    list.append(item);
  }
}

// "70", or "5 to 70" when the conditions differ in length.
function generationsText(request) {
  const counts = request.conditions.map((c) => c.generations);
  const low = Math.min(...counts), high = Math.max(...counts);
  return low === high ? String(low) : low + ' to ' + high;
}

const flatConditions = (request) => new Int32Array(request.conditions.flatMap((c) => [...c.fields]));

// What a result's record in the storage holds: everything but its runs and its page.
function recordOf(result) {
  const keep = ['id', 'number', 'request', 'seeds', 'keptSeeds', 'stopped', 'summary', 'headers', 'curves', 'threshold',
                'reachRows', 'endPoints', 'names', 'packageName', 'command', 'svg', 'endSvg', 'startedAt', 'elapsed', 'workers',
                'peakBytes', 'summarySeconds', 'pooledFrom'];
  return Object.fromEntries(keep.map((k) => [k, result[k]]));
}

// The results section. add(outcome) summarises a finished (or stopped) sweep and shows it;
// restoreKept() shows the results kept from before; tell(text) reports what goes wrong.
// options: { store (store.js, or null), threshold() (the first threshold a new result
// takes), thresholdChanged(text) (a result's threshold was changed), displayed(svg) (the
// picture as this view shows it: the projector's thicker lines) }.
export function resultsView(document, pool, tell, options) {
  const $ = (id) => document.getElementById(id);
  const results = $('results');
  const store = options.store;
  const shown = new Map();  // number → { result, element, refresh() }
  let resultCount = 0;

  function updateClear() {
    $('clear').disabled = shown.size === 0;
    $('kept-count').textContent = shown.size === 0 ? 'No results yet.'
      : shown.size + (shown.size === 1 ? ' result' : ' results') + (store ? ', kept in this browser until removed.' : '.');
  }

  // The parts of the package that depend on nothing but the result: text or bytes.
  function attachParts(result) {
    let pngs = {};
    result.part = async (key) => {
      switch (key) {
        case 'summary.csv': return result.summary;
        case 'reach.csv': return result.headers.reach + result.reachRows.join('');
        case 'plot.svg': return result.svg;
        case 'plot-end.svg': return result.endSvg;
        case 'plot.png': case 'plot-end.png':
          if (pngs.threshold !== result.threshold) pngs = { threshold: result.threshold };
          return (pngs[key] = pngs[key] || drawPicture(result, key === 'plot-end.png', true));
        default: throw new Error('no part ' + key);
      }
    };
    result.describe = () => ({ conditions: flatConditions(result.request), count: result.request.conditions.length,
                               seeds: result.seeds, reach: Number(result.threshold) });
    // A condition's runs: { series, owned }, owned when read back from the storage for the caller alone.
    result.runsOf = async (p) => {
      const held = result.memorySeries;
      return held ? { series: held[p], owned: false } : { series: await store.series(result.id, p), owned: true };
    };
    result.seriesOf = async (p) => (await result.runsOf(p)).series;
  }

  function drawPicture(result, end, png) {
    const request = result.request;
    const common = { conditions: flatConditions(request), count: request.conditions.length, runsPerPercent: result.keptSeeds,
                     png, description: { seeds: result.seeds, reach: end ? Number(result.threshold) : null } };
    return end ? pool.call('endPlot', { ...common, points: result.endPoints, threshold: Number(result.threshold) })
      : pool.call('plot', { ...common, curves: result.curves });
  }

  // Everything that follows the threshold: the reach rows and end points, the names (the
  // reach table's and end picture's carry it), the command and both pictures.
  async function applyThreshold(result, threshold) {
    const request = result.request;
    const count = request.conditions.length;
    const rows = new Array(count), ends = new Float64Array(8 * count);
    let next = 0;
    const lane = async () => {
      while (next < count) {
        const p = next++;
        const c = request.conditions[p];
        // Runs read back from the storage are this job's to hand over; those held are copied.
        const { series, owned } = await result.runsOf(p);
        const { row, end } = await pool.call('reach', { condition: c.fields, threshold: threshold.value, series,
                                                        runs: result.keptSeeds }, owned ? [series.buffer] : []);
        rows[p] = row;
        ends.set(end, 8 * p);
      }
    };
    await Promise.all(Array.from({ length: Math.min(pool.size, count) }, lane));
    const names = await pool.call('names', { conditions: flatConditions(request), count, seeds: result.seeds,
                                             reach: threshold.value });
    Object.assign(result, { threshold: threshold.text, reachRows: rows, endPoints: ends, names,
                            packageName: 'tavrin-' + names.stem, command: commandLine(names) });
    [result.svg, result.endSvg] = await Promise.all([drawPicture(result, false, false), drawPicture(result, true, false)]);
  }

  function show(result, outcome) {
    const element = $('result-template').content.firstElementChild.cloneNode(true);
    const request = result.request;
    const percentNames = request.percents.map((p) => p + ' %').join(', ');
    const each = request.conditions.length === request.percents.length ? 'percentage' : 'condition';
    const seedsText = result.keptSeeds.toLocaleString('en') + (result.keptSeeds === 1 ? ' seed' : ' seeds');
    const id = 'result-' + result.number;
    element.id = id;
    if (outcome) {
      // How long the runs and then their summaries took, for the benchmark.
      element.dataset.runSeconds = outcome.elapsed.toFixed(3);
      element.dataset.summarySeconds = result.summarySeconds.toFixed(3);
    }
    element.setAttribute('aria-labelledby', id + '-title');
    const title = element.querySelector('h2');
    title.id = id + '-title';
    const status = element.querySelector('.status');
    status.textContent = result.pooledFrom
      ? 'Pooled from ' + result.pooledFrom.length + ' files: ' + result.pooledFrom.join(', ') + '.'
      : result.stopped
        ? 'Stopped: kept the first ' + seedsText + ' of ' + request.seedCount.toLocaleString('en') + ' for every ' + each + '.'
        : 'Finished in ' + (result.elapsed < 60 ? result.elapsed.toFixed(1) + ' s' : formatTime(result.elapsed)) +
          ' on ' + result.workers + (result.workers === 1 ? ' worker.' : ' workers.');
    const plotImg = element.querySelector('img.plot'), endImg = element.querySelector('img.plot-end');
    plotImg.alt = 'Mean fitness over ' + generationsText(request) + ' generations with 5–95 % bands, one curve for each ' +
      each + ': ' + percentNames + '.';
    element.querySelector('figure.over-time figcaption').textContent =
      'Mean fitness per generation over ' + seedsText + ' per ' + each + '; the shaded bands hold 90 % of the runs.';
    const code = element.querySelector('.command code');
    const thresholdInput = element.querySelector('.threshold');
    const thresholdError = element.querySelector('.reach-control .error');
    thresholdInput.id = id + '-threshold';
    thresholdInput.setAttribute('aria-describedby', id + '-threshold-error');
    thresholdError.id = id + '-threshold-error';
    thresholdInput.value = result.threshold;
    element.querySelector('table').id = id + '-reach';

    const urls = [];
    const picture = (img, svg) => {
      const url = URL.createObjectURL(new Blob([options.displayed(svg)], { type: 'image/svg+xml' }));
      if (img.dataset.url) URL.revokeObjectURL(img.dataset.url);
      img.src = img.dataset.url = url;
      urls.push(url);
    };
    // The page as the result's threshold leaves it.
    const render = () => {
      title.textContent = 'Sweep ' + result.number + ': ' + result.names.sweep;
      picture(plotImg, result.svg);
      picture(endImg, result.endSvg);
      endImg.alt = 'Mean fitness at generation ' + (Math.max(...request.conditions.map((c) => c.generations)) - 1) +
        ' against the sexual percentage, each point with its 95 % interval; below, the median generation of reaching ' +
        result.threshold + '.';
      element.querySelector('figure.at-end figcaption').textContent =
        'The result against the percentage: the last generation’s mean with its 95 % interval and, below, the median ' +
        'generation at which the runs that reach ' + result.threshold + ' first do.';
      fillReach(document, element, result.headers.reach, result.reachRows);
      element.querySelector('.reach-value').textContent = result.threshold;
      code.textContent = result.command + '\n# The runs CSV as well: the same with --runs ' + result.names.files['runs.csv'];
      for (const button of element.querySelectorAll('[data-file]')) {
        const key = button.dataset.file;
        button.title = key === 'package.zip' ? result.packageName + '.zip' : result.names.files[key];
      }
      element.dataset.reach = result.threshold;
    };

    const applyInput = async () => {
      const threshold = parseThreshold(thresholdInput.value);
      thresholdError.textContent = threshold.error || '';
      if (threshold.error) {
        thresholdInput.setAttribute('aria-invalid', 'true');
        return;
      }
      thresholdInput.removeAttribute('aria-invalid');
      if (threshold.text === result.threshold && result.svg) return;
      const copy = { ...result };
      await applyThreshold(copy, threshold);
      if (parseThreshold(thresholdInput.value).text !== threshold.text) return;  // typed on since
      Object.assign(result, recordOf(copy));
      render();
      options.thresholdChanged?.(threshold.text);
      if (store && result.id) store.update(recordOf(result)).catch((e) => tell('Cannot keep the new threshold: ' + e.message));
    };
    // One table at a time: typing on while one is worked out asks for one more, the latest.
    let working = null, again = false;
    const requestThreshold = () => {
      if (working) {
        again = true;
        return working;
      }
      working = applyInput().catch((e) => tell('Cannot work out the table: ' + e.message)).finally(() => {
        working = null;
        if (again) {
          again = false;
          requestThreshold();
        }
      });
      return working;
    };
    thresholdInput.addEventListener('input', requestThreshold);

    const files = resultFiles(pool, result);
    for (const button of element.querySelectorAll('[data-file]')) {
      button.setAttribute('aria-label', button.textContent + ' of sweep ' + result.number);
      button.addEventListener('click', async () => {
        const key = button.dataset.file;
        button.disabled = true;
        try {
          const { name, blob } = await files[key]();
          await deliver(document.defaultView, name, blob);
        } catch (error) {
          tell('Cannot make ' + key + ': ' + error.message);
        } finally {
          button.disabled = false;
        }
      });
    }
    element.querySelector('.print-result').addEventListener('click', () => printOnly(document, id));
    element.querySelector('.remove-result').addEventListener('click', () => remove(result.number));
    for (const button of element.querySelectorAll('.print-result, .remove-result')) {
      button.setAttribute('aria-label', button.textContent + ': sweep ' + result.number);
    }
    // The newest first; restored ones in the order they were made.
    const newer = [...shown.keys()].filter((n) => n > result.number).sort((a, b) => a - b)[0];
    if (newer) shown.get(newer).element.after(element);
    else results.prepend(element);
    shown.set(result.number, { result, element, urls, render });
    updateClear();
    render();
    element.dataset.ready = 'true';
    return element;
  }

  async function remove(number) {
    const entry = shown.get(number);
    if (!entry) return;
    entry.urls.forEach((u) => URL.revokeObjectURL(u));
    entry.element.remove();
    shown.delete(number);
    updateClear();
    if (store && entry.result.id) await store.remove(entry.result.id, entry.result.request.conditions.length).catch(() => {});
    tell('Sweep ' + number + ' removed.');
    $('results-heading').focus();
  }

  // A result ready to show from its runs (kept seeds and their series per condition), a
  // sweep's or a pool's.
  async function complete(base, seriesOf) {
    const result = { ...base, number: ++resultCount, memorySeries: seriesOf };
    result.id = result.number;
    attachParts(result);
    // A pool keeps its packages' threshold; a sweep takes the one new results start with.
    const threshold = [base.threshold, options.threshold(), '0.9'].filter((t) => t != null).map(parseThreshold)
      .find((t) => !t.error);
    await applyThreshold(result, threshold);
    show(result, base.outcome);
    delete result.outcome;
    if (store) {
      try {
        await store.add(recordOf(result), seriesOf);
        result.memorySeries = null;  // read back from the storage when needed
      } catch (error) {
        tell('This browser could not keep sweep ' + result.number + ' (' + error.message + '); it stays until the page is left.');
      }
    }
    return result.number;
  }

  async function add(outcome) {
    const { request, keptSeeds } = outcome;
    const summaryStarted = performance.now();
    const { seriesOf, headers, summary, curves } = await summariseSweep(pool, outcome);
    return complete({ request, seeds: outcome.seeds, keptSeeds, stopped: outcome.stopped, summary, headers, curves,
                      startedAt: outcome.startedAt, elapsed: outcome.elapsed, workers: pool.size,
                      peakBytes: pool.heapBytes() + seriesOf.reduce((n, s) => n + s.byteLength, 0),
                      summarySeconds: (performance.now() - summaryStarted) / 1000, outcome }, seriesOf);
  }

  // The results kept from before, oldest first so that the newest ends on top.
  async function restoreKept() {
    if (!store) return 0;
    const records = await store.list();
    for (const record of records) {
      if (shown.has(record.number)) continue;
      const result = { ...record, memorySeries: null };
      attachParts(result);
      resultCount = Math.max(resultCount, record.number);
      show(result, null);
    }
    return records.length;
  }

  async function clear() {
    for (const { urls } of shown.values()) urls.forEach((u) => URL.revokeObjectURL(u));
    shown.clear();
    results.replaceChildren();
    updateClear();
    if (store) await store.clear();
  }

  // Redraws the shown pictures, as the view changes.
  function redraw() {
    for (const entry of shown.values()) entry.render();
  }

  updateClear();
  return { add, complete, restoreKept, clear, redraw, count: () => shown.size };
}

// Prints one part of the page alone (a result, the teacher's guide): the print stylesheet
// shows only the part marked print-this.
export function printOnly(document, id) {
  const root = document.documentElement, part = document.getElementById(id);
  root.classList.add('print-one');
  part.classList.add('print-this');
  const window = document.defaultView;
  const done = () => {
    root.classList.remove('print-one');
    part.classList.remove('print-this');
    window.removeEventListener('afterprint', done);
  };
  window.addEventListener('afterprint', done);
  window.print();
}
