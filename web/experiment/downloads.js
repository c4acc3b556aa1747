// A sweep's downloads: the files tavrin-sim writes for it, made by the workers, and the
// command line that gives the same bytes.

export function commandLine(request, seeds, threshold) {
  const words = ['tavrin-sim', '--percent', request.percentText, '--replicates', String(seeds)];
  for (const name of ['cut', 'mutation', 'sexual']) {
    if (request.overrides[name] != null) words.push('--' + name, request.overrides[name]);
  }
  for (const [name, text] of Object.entries(request.model || {})) {
    if (text != null) words.push('--' + name, text);
  }
  words.push('--runs', 'runs.csv', '--plot', 'plot.svg', '--reach', threshold, '--reach-out', 'reach.csv');
  return words.join(' ') + ' > summary.csv\n# the PNG: the same with --plot plot.png';
}

// Hands the browser a file to save.
export function download(document, name, blob) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// Every run's rows, a slice of seeds a job, so that the workers share the writing.
async function runsCsv(pool, result) {
  const slice = 512;
  const jobs = [];
  result.request.conditions.forEach((c, p) => {
    const g = c.generations;
    for (let first = 0; first < result.keptSeeds; first += slice) {
      const count = Math.min(slice, result.keptSeeds - first);
      const seeds = new Uint16Array(count).map((_, i) => first + i);
      const series = result.seriesOf[p].slice(first * g, (first + count) * g);
      jobs.push(pool.call('runsRows', { condition: c.fields, seeds, series }, [seeds.buffer, series.buffer]));
    }
  });
  return new Blob([result.headers.runs, ...(await Promise.all(jobs))], { type: 'text/csv' });
}

// The files of a result by name, each made when asked for.
export function resultFiles(pool, result, svgBlob) {
  return {
    'summary.csv': () => new Blob([result.summary], { type: 'text/csv' }),
    'runs.csv': () => runsCsv(pool, result),
    'plot.svg': () => svgBlob,
    'plot.png': async () => new Blob([await result.pngBytes()], { type: 'image/png' }),
    'reach.csv': () => new Blob([result.headers.reach, ...result.reach.rows], { type: 'text/csv' }),
  };
}
