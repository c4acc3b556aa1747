// What the experiment panel accepts, checked before anything runs: the same lists, ranges
// and limits as tavrin-sim's options, so that the command line the panel shows runs as is.
const kPercentLow = 0, kPercentHigh = 99;
// The series of every run stay in the page until its results are cleared: 280 bytes a run.
const kMostRuns = 2097152;

function quoted(text) {
  return '‘' + text + '’';
}

// "50", "0,10,50", "0:99", "0:99:5" and mixes of them joined by commas; whitespace is
// dropped. { values, text } with text as the tool takes it, or { error }.
export function parsePercents(input) {
  const text = input.replace(/\s+/g, '');
  if (text === '') return { error: 'Type one or more percentages, such as 0,10,50,90.' };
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
      if (n < kPercentLow || n > kPercentHigh) {
        return { error: 'Percentages lie between 0 and 99, not ' + n + '.' };
      }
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

// An override: empty for none, else a whole number within [low, high]. { value } or { error }.
export function parseOverride(input, low, high) {
  const text = input.trim();
  if (text === '') return { value: null };
  if (!/^-?[0-9]+$/.test(text)) return { error: 'A whole number, or empty.' };
  const value = Number(text);
  if (value < low || value > high) return { error: 'Between ' + low + ' and ' + high + '.' };
  return { value };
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

export function checkSize(percentCount, seedCount) {
  const runs = percentCount * seedCount;
  if (runs <= kMostRuns) return null;
  return 'That is ' + runs.toLocaleString('en') + ' runs; the page keeps at most ' +
         kMostRuns.toLocaleString('en') + ' (32 percentages of all seeds). Run larger sweeps with tavrin-sim.';
}
