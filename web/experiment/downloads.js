// A sweep's downloads: the files tavrin-sim --package writes for it, made by the workers and
// named by the module as the tool names them, one zip of them all, and the command line that
// gives the same bytes; handing a file to the browser where a link to it may not work.
import { zipSync } from './fflate.js';

// The command line of a result: the tool's for the same bytes (the module's), writing them
// into the folder the zip holds.
export function commandLine(names) {
  return names.command + ' --package tavrin-' + names.stem;
}

// What the browser can be handed a file by: a download link, or where a link to a blob saves
// nothing (iOS's home-screen pages, some in-app browsers), the system's share sheet, or a
// new tab that shows the file to be saved from there.
function deliveryOf(window) {
  const nav = window.navigator;
  const standalone = nav.standalone === true || window.matchMedia?.('(display-mode: standalone)').matches;
  const appleTouch = /iP(hone|ad|od)/.test(nav.userAgent) || (nav.platform === 'MacIntel' && nav.maxTouchPoints > 1);
  const linksSave = 'download' in window.HTMLAnchorElement.prototype && !(appleTouch && standalone);
  return linksSave ? 'link' : typeof nav.canShare === 'function' ? 'share' : 'tab';
}

// Hands the browser a file to save; resolves to how it went ('link', 'share', 'tab').
export async function deliver(window, name, blob) {
  const document = window.document;
  const how = deliveryOf(window);
  if (how === 'share') {
    const file = new window.File([blob], name, { type: blob.type });
    if (window.navigator.canShare({ files: [file] })) {
      try {
        await window.navigator.share({ files: [file], title: name });
        return 'share';
      } catch (error) {
        if (error && error.name === 'AbortError') return 'share';  // the user closed the sheet
      }
    }
  }
  const url = URL.createObjectURL(blob);
  setTimeout(() => URL.revokeObjectURL(url), 120000);
  if (how === 'link') {
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    return 'link';
  }
  window.open(url, '_blank', 'noopener');
  return 'tab';
}

// Every run's rows, a slice of seeds a job, so that the workers share the writing; a
// condition's series come from seriesOf(p) (from memory or the browser's storage).
async function runsCsv(pool, result) {
  const slice = 512;
  const parts = [result.headers.runs];
  for (let p = 0; p < result.request.conditions.length; ++p) {
    const c = result.request.conditions[p];
    const g = c.generations;
    const all = await result.seriesOf(p);
    const jobs = [];
    for (let first = 0; first < result.keptSeeds; first += slice) {
      const count = Math.min(slice, result.keptSeeds - first);
      const seeds = result.seeds.slice(first, first + count);
      const series = all.slice(first * g, (first + count) * g);
      jobs.push(pool.call('runsRows', { condition: c.fields, seeds, series }, [seeds.buffer, series.buffer]));
    }
    parts.push(...(await Promise.all(jobs)));
  }
  return new Blob(parts, { type: 'text/csv' });
}

const kTypes = { csv: 'text/csv', svg: 'image/svg+xml', png: 'image/png', json: 'application/json', zip: 'application/zip' };
const bytesOf = async (part) => (typeof part === 'string' ? new TextEncoder().encode(part) : new Uint8Array(part));

// The package's files in the tool's order, each { name, bytes }: the tables, every run's
// means, the pictures, then the descriptor.
async function packageFiles(pool, result) {
  const names = result.names.files;
  const part = async (key) => ({ name: names[key], bytes: await bytesOf(await result.part(key)) });
  const tables = [await part('summary.csv'), await part('reach.csv')];
  const pictures = [];
  for (const key of ['plot.svg', 'plot.png', 'plot-end.svg', 'plot-end.png']) pictures.push(await part(key));
  const series = [];
  for (let p = 0; p < result.request.conditions.length; ++p) series.push(await result.seriesOf(p));
  const { means, descriptor } = await pool.call('package', {
    ...result.describe(), tables, pictures, series,
    host: 'a browser: ' + (globalThis.navigator?.userAgent || 'unknown'),
    started: result.startedAt,
    elapsed: result.elapsed,
    threads: result.workers,
    peak: result.peakBytes ?? -1,
  });
  return [...tables, { name: names['means.npy'], bytes: means }, ...pictures,
          { name: 'datapackage.json', bytes: new TextEncoder().encode(descriptor) }];
}

// The package as one zip: its folder, named as --package names it, with every file in it.
export async function packageZip(pool, result) {
  const folder = result.packageName;
  const entries = {};
  for (const file of await packageFiles(pool, result)) {
    // PNGs are compressed already; the text files and the means shrink.
    entries[folder + '/' + file.name] = [file.bytes, { level: file.name.endsWith('.png') ? 0 : 6 }];
  }
  return zipSync(entries, { mtime: new Date(result.startedAt) });
}

// The files of a result by their key, each made when asked for: { key: () => { name, blob } }.
export function resultFiles(pool, result) {
  const named = (key, part) => async () => {
    const value = await part();
    const ext = key.slice(key.lastIndexOf('.') + 1);
    return { name: key === 'package.zip' ? result.packageName + '.zip' : result.names.files[key],
             blob: value instanceof Blob ? value : new Blob([value], { type: kTypes[ext] }) };
  };
  const files = {};
  for (const key of ['summary.csv', 'reach.csv', 'plot.svg', 'plot.png', 'plot-end.svg', 'plot-end.png']) {
    files[key] = named(key, () => result.part(key));
  }
  files['runs.csv'] = named('runs.csv', () => runsCsv(pool, result));
  files['package.zip'] = named('package.zip', () => packageZip(pool, result));
  return files;
}
