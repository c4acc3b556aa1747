// What the experiment panel accepts, checked before anything runs: the same lists, ranges
// and limits as tavrin-sim's options, so that the command line the panel shows runs as is.
const kPercentLow = 0, kPercentHigh = 99;
// The series of every run stay in the page until its results are cleared: 280 bytes a run.
const kMostRuns = 2097152;

function quoted(text) {
  return '‘' + text + '’';
}

// "50", "0,10,50", "0:99", "0:99:5" and mixes of them joined by commas, each number within
// [low, high]; whitespace is dropped. { values, text } with text as the tool takes it, or
// { error }; outside(n) words a number out of range.
export function parseList(input, low, high, outside, empty) {
  const text = input.replace(/\s+/g, '');
  if (text === '') return { error: empty };
  const values = [];
  const seen = new Set();
  for (const item of text.split(',')) {
    const parts = item.split(':');
    if (parts.length > 3 || parts.some((p) => !/^-?[0-9]+$/.test(p))) {
      return { error: 'Not a number, a list or a range: ' + quoted(item || text) +
                      '. Use numbers such as 50, lists such as 0,10,50 or ranges such as 0:99 or 0:99:5.' };
    }
    const numbers = parts.map((p) => Number(p) || 0);  // '-0' is 0
    for (const n of numbers.slice(0, 2)) {
      if (n < low || n > high) return { error: outside(n) };
    }
    const [first, last = first, step = 1] = numbers;
    if (step < 1) return { error: 'The range ' + quoted(item) + ' needs a step of at least 1.' };
    if (last < first) return { error: 'The range ' + quoted(item) + ' is empty: ranges count upward.' };
    for (let v = first; v <= last; v += step) {
      if (seen.has(v)) return { error: v + ' is listed twice.' };
      seen.add(v);
      values.push(v);
    }
  }
  return { values, text };
}

export function parsePercents(input) {
  return parseList(input, kPercentLow, kPercentHigh, (n) => 'Percentages lie between 0 and 99, not ' + n + '.',
                   'Type one or more percentages, such as 0,10,50,90.');
}

// A setting of the model or an override: empty for the default (values null), else a list
// as parseList takes it. { values, text } or { error }.
export function parseSetting(input, low, high) {
  if (input.trim() === '') return { values: null, text: null };
  return parseList(input, low, high, (n) => 'Between ' + low + ' and ' + high + ', not ' + n + '.', '');
}

// The fitness to reach, 0 to 1, written as tavrin-sim's --reach reads it. { value, text } or { error }.
export function parseThreshold(input) {
  const text = input.trim();
  const value = Number(text);
  if (!/^(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?$/.test(text) || !(value >= 0 && value <= 1)) {
    return { error: 'A mean fitness from 0 to 1, such as 0.9.' };
  }
  return { value, text };
}

// A sweep of `runs` runs of `generations` generations each (the longest of its conditions);
// the page holds kMostRuns runs of the program's 70.
export function checkSize(runs, generations = 70) {
  const values = runs * generations;
  if (values <= kMostRuns * 70) return null;
  if (generations === 70) {
    return 'That is ' + runs.toLocaleString('en') + ' runs; the page keeps at most ' +
           kMostRuns.toLocaleString('en') + ' (32 percentages of all seeds). Run larger sweeps with tavrin-sim.';
  }
  return 'That is ' + runs.toLocaleString('en') + ' runs of up to ' + generations.toLocaleString('en') +
         ' generations; the page keeps at most ' + (kMostRuns * 70).toLocaleString('en') +
         ' generations of runs in all. Run fewer seeds, conditions or generations, or run larger sweeps with tavrin-sim.';
}
