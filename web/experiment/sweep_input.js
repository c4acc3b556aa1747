// What the experiment panel accepts, checked before anything runs: the same lists, ranges
// and limits as tavrin-sim's options, so that the command line the panel shows runs as is.
const kPercentLow = 0, kPercentHigh = 99;
// A sweep's series stay in the page until they are summarised and kept: 280 bytes a run of
// 70 generations. The most the page runs, on a device with 8 GB or more: 32 percentages of
// every seed.
const kMostRuns = 2097152;
const kValueBytes = 4;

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

// The generations of runs (values) a sweep may hold on a device with `gigabytes` of memory
// (navigator.deviceMemory, which browsers round down and give as 8 for anything more;
// unknown counts as 8): all the page runs from 8 GB on, and below a sixteenth of the memory
// in series, so that on a 4 GB Chromebook the largest sweep's (256 MB), their copy on the
// way to the browser's storage and the workers' memory fit beside the system.
export function mostValues(gigabytes) {
  const memory = Number(gigabytes) > 0 ? Number(gigabytes) : 8;
  if (memory >= 8) return kMostRuns * 70;
  return Math.min(kMostRuns * 70, Math.floor(memory * 2 ** 30 / 16 / kValueBytes));
}

// A sweep of `runs` runs of `generations` generations each (the longest of its conditions)
// against what the device holds (mostValues); null when it fits.
export function checkSize(runs, generations = 70, most = mostValues(8)) {
  const values = runs * generations;
  if (values <= most) return null;
  if (generations === 70) {
    return 'That is ' + runs.toLocaleString('en') + ' runs; this device keeps at most ' +
           Math.floor(most / 70).toLocaleString('en') + '. Run fewer seeds or percentages, or run larger sweeps with tavrin-sim.';
  }
  return 'That is ' + runs.toLocaleString('en') + ' runs of up to ' + generations.toLocaleString('en') +
         ' generations; this device keeps at most ' + most.toLocaleString('en') +
         ' generations of runs in all. Run fewer seeds, conditions or generations, or run larger sweeps with tavrin-sim.';
}

// A whole number from low to high, as a seed or a student's number is typed: { value } or
// { error } naming the field (what).
export function parseWhole(input, low, high, what) {
  const text = String(input).trim();
  if (!/^[0-9]{1,6}$/.test(text)) return { error: what + ' is a whole number from ' + low + ' to ' + high + '.' };
  const value = Number(text);
  if (value < low || value > high) return { error: what + ' lies between ' + low + ' and ' + high + ', not ' + value + '.' };
  return { value };
}

export const kSeedCount = 65536;

// The seeds of a sweep: `count` of them from the first seed, or, for student k of n, the
// k-th of n blocks of `count` counted from 0, so that every student of a class runs seeds
// of their own and together they run 0 to n × count - 1. first, student and of are the
// fields' texts (student and of both empty for none). { first } or { error, field }.
export function seedBlock(count, first, student, of) {
  if (String(student).trim() !== '' || String(of).trim() !== '') {
    const n = parseWhole(of, 1, Math.floor(kSeedCount / count), 'The number of students');
    if (n.error) return { error: n.error + (count > 1 ? ' Each runs ' + count.toLocaleString('en') + ' seeds of 65,536.' : ''), field: 'of' };
    const k = parseWhole(student, 1, n.value, 'The student’s number');
    if (k.error) return { error: k.error, field: 'student' };
    return { first: (k.value - 1) * count };
  }
  const f = parseWhole(first, 0, kSeedCount - count, 'The first seed');
  if (f.error) {
    return { error: f.error + (count > 1 ? ' ' + count.toLocaleString('en') + ' seeds from it must end by 65,535.' : ''),
             field: 'first' };
  }
  return { first: f.value };
}
