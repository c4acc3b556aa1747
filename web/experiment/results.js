// The experiment panel's results: each sweep's picture, reach table, downloads and command
// line, newest first, until they are cleared.
import { commandLine, download, resultFiles } from './downloads.js';
import { summariseSweep } from './scheduler.js';
import { parseThreshold } from './sweep_input.js';

// Minutes and seconds (hours too when there are any), as a clock shows them.
export function formatTime(seconds) {
  const s = Math.max(0, Math.round(seconds));
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
  return (h ? h + ':' + String(m).padStart(2, '0') : String(m)) + ':' + String(r).padStart(2, '0');
}

async function computeReach(pool, result, threshold) {
  const rows = await Promise.all(result.request.conditions.map((c, p) =>
    pool.call('reach', { condition: c.fields, threshold: threshold.value, series: result.seriesOf[p], runs: result.keptSeeds })));
  return { threshold, rows };
}

function fillReach(document, element, reach) {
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

// "70", or "5 to 70" when the conditions differ in length.
function generationsText(request) {
  const counts = request.conditions.map((c) => c.generations);
  const low = Math.min(...counts), high = Math.max(...counts);
  return low === high ? String(low) : low + ' to ' + high;
}

// The results section. add(outcome) summarises a finished (or stopped) sweep and shows it;
// tell(text) is where a failed download is reported.
export function resultsView(document, pool, tell) {
  const $ = (id) => document.getElementById(id);
  const results = $('results');
  let resultCount = 0;

  function show(result, outcome) {
    const element = $('result-template').content.firstElementChild.cloneNode(true);
    const request = result.request;
    const percentNames = request.percents.map((p) => p + ' %').join(', ');
    const each = request.conditions.length === request.percents.length ? 'percentage' : 'condition';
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
        ' for every ' + each + '.'
      : 'Finished in ' + (outcome.elapsed < 60 ? outcome.elapsed.toFixed(1) + ' s' : formatTime(outcome.elapsed)) +
        ' on ' + pool.size + ' workers.';
    const svgBlob = new Blob([result.svg], { type: 'image/svg+xml' });
    const img = element.querySelector('img.plot');
    img.src = URL.createObjectURL(svgBlob);
    img.alt = 'Mean fitness over ' + generationsText(request) + ' generations with 5–95 % bands, one curve for each of ' + percentNames + '.';
    element.querySelector('figcaption').textContent =
      'Mean fitness per generation over ' + seedsText + ' per ' + each + '; the shaded bands hold 90 % of the runs.';
    const code = element.querySelector('.command code');
    const thresholdInput = element.querySelector('.threshold');
    const thresholdError = element.querySelector('.reach-control .error');
    thresholdInput.id = element.id + '-threshold';
    thresholdInput.setAttribute('aria-describedby', element.id + '-threshold-error');
    thresholdError.id = element.id + '-threshold-error';
    element.querySelector('table').id = element.id + '-reach';

    const applyThreshold = async () => {
      const threshold = parseThreshold(thresholdInput.value);
      thresholdError.textContent = threshold.error || '';
      if (threshold.error) {
        thresholdInput.setAttribute('aria-invalid', 'true');
        return;
      }
      thresholdInput.removeAttribute('aria-invalid');
      const reach = await computeReach(pool, result, threshold);
      if (parseThreshold(thresholdInput.value).text !== threshold.text) return;  // typed on since
      result.reach = reach;
      fillReach(document, element, reach);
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

    const files = resultFiles(pool, result, svgBlob);
    for (const button of element.querySelectorAll('[data-file]')) {
      button.setAttribute('aria-label', button.textContent + ' of sweep ' + result.number);
      button.addEventListener('click', async () => {
        const name = button.dataset.file;
        button.disabled = true;
        try {
          download(document, name, await files[name]());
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

  async function add(outcome) {
    const { request, keptSeeds } = outcome;
    const summaryStarted = performance.now();
    const { seriesOf, headers, summary, curves } = await summariseSweep(pool, outcome);
    const conditions = new Int32Array(request.conditions.flatMap((c) => [...c.fields]));
    const plotArgs = { conditions, count: request.conditions.length, curves, runsPerPercent: keptSeeds };
    const svg = await pool.call('plot', { ...plotArgs, png: false });
    // The PNG is drawn when first asked for.
    let png = null;
    const pngBytes = () => (png = png || pool.call('plot', { ...plotArgs, png: true }));
    const result = { number: ++resultCount, request, keptSeeds, seriesOf, summary, svg, pngBytes, headers, reach: null,
                     summarySeconds: (performance.now() - summaryStarted) / 1000 };
    show(result, outcome);
    return result.number;
  }

  function clear() {
    for (const img of results.querySelectorAll('img.plot')) URL.revokeObjectURL(img.src);
    results.replaceChildren();
    $('clear').disabled = true;
  }

  return { add, clear };
}
