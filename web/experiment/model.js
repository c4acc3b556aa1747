// The model's settings a sweep may list, and the conditions a sweep runs: every percentage
// with every combination of the values listed, as tavrin-sim crosses them, each condition the
// integers the sweep module reads (see conditionFields).

// In the option table's order, which is the order of the CSV columns and of the crossing.
export const kSettings = ['cut', 'mutation', 'sexual', 'population', 'genes', 'generations', 'fitness', 'crossover'];
export const kWords = { fitness: ['value', 'ones'], crossover: ['half', 'uniform'] };
// The program's model: what a setting left alone is (cut, mutation and sexual follow the
// percentage instead).
export const kDefaults = { population: 100, genes: 24, generations: 70, fitness: 'value', crossover: 'half' };
// What the page's boxes take: the tool's ranges, but chances in percent from 0 to 100, which
// is all a class needs (the tool takes any short number and clamps it).
export const kLimits = {
  cut: { low: 0, high: 32766 },
  mutation: { low: 0, high: 100 },
  sexual: { low: 0, high: 100 },
  population: { low: 2, high: 32767 },
  genes: { low: 1, high: 64 },
  generations: { low: 1, high: 100000 },
};

// settings[name]: the values given (numbers; words for fitness and crossover), or null.
// [{ percent, fields, generations }] with fields an Int32Array of [percent, columns, given,
// cut, mutation, sexual, population, genes, generations, fitness, crossover].
export function conditionsOf(percents, settings) {
  const given = kSettings.map((name) => settings[name] || null);
  let columns = 0, givenBits = 0;
  given.forEach((values, k) => {
    if (values) givenBits |= 1 << k;
    if (values && values.length > 1) columns |= 1 << k;
  });
  const conditions = [];
  for (const percent of percents) {
    let combined = [new Array(kSettings.length).fill(0)];
    given.forEach((values, k) => {
      if (!values) return;
      const next = [];
      for (const c of combined) {
        for (const value of values) {
          const copy = c.slice();
          copy[k] = kWords[kSettings[k]] ? kWords[kSettings[k]].indexOf(value) : value;
          next.push(copy);
        }
      }
      combined = next;
    });
    for (const values of combined) {
      const fields = Int32Array.from([percent, columns, givenBits, ...values]);
      const generations = givenBits & (1 << 5) ? values[5] : kDefaults.generations;
      conditions.push({ percent, fields, generations });
    }
  }
  return { conditions, columns };
}

// How many conditions the lists make, counted before any is made.
export function conditionCount(percentCount, settings) {
  return kSettings.reduce((n, name) => n * (settings[name] ? settings[name].length : 1), percentCount);
}
