// The page's readers of the model's boxes and its crossing of them, on seeded random input:
// a list is taken exactly when it is well formed and in range, as the values it names, and
// the conditions are every combination in the tool's order, each the integers the module reads.
//   node model_test.mjs [--seed N]
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { conditionCount, conditionsOf, kSettings } from '../../web/experiment/model.js';
import { parseSetting } from '../../web/experiment/sweep_input.js';

const seedArg = process.argv.indexOf('--seed');
const kSeed = seedArg > 0 ? Number(process.argv[seedArg + 1]) : 20261231;

function generator(seed) {
  let s = seed >>> 0 || 1;
  return () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
}

// What a list means, worked out plainly: null when it is not one the tool takes.
function reference(text, low, high) {
  const items = text.replace(/\s+/g, '').split(',');
  const values = [];
  for (const item of items) {
    const parts = item.split(':');
    if (parts.length > 3 || !parts.every((p) => /^-?\d+$/.test(p))) return null;
    const [a, b = a, step = '1'] = parts.map(Number);
    if (a < low || a > high || b < low || b > high || Number(step) < 1 || b < a) return null;
    for (let v = a; v <= b; v += Number(step)) values.push(v === 0 ? 0 : v);
  }
  return new Set(values).size === values.length ? values : null;
}

test(`random texts are read as the plain reading reads them (seed ${kSeed})`, () => {
  const random = generator(kSeed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const pieces = ['0', '1', '2', '9', '24', '64', '65', '99', '100', '-1', '-0', ',', ':', ' ', 'x', '1e2', '32767', '32768'];
  let taken = 0;
  for (let i = 0; i < 5000; ++i) {
    const [low, high] = pick([[2, 32767], [1, 64], [1, 100000], [0, 32766], [-32768, 32767]]);
    const text = Array.from({ length: 1 + Math.floor(random() * 6) }, () => pick(pieces)).join('');
    const got = parseSetting(text, low, high);
    const want = text.trim() === '' ? 'default' : reference(text, low, high);
    if (want === 'default') {
      assert.equal(got.values, null, JSON.stringify(text));
    } else if (want === null) {
      assert.ok(got.error, `${JSON.stringify(text)} in [${low}, ${high}] is taken as ${got.values}`);
    } else {
      assert.deepEqual(got.values, want, JSON.stringify(text));
      assert.equal(got.text, text.replace(/\s+/g, ''));
      ++taken;
    }
  }
  assert.ok(taken > 100, `only ${taken} texts were lists`);  // the generator reaches both sides
});

test(`the conditions are every combination, the percentage slowest, in the table's order (seed ${kSeed})`, () => {
  const random = generator(kSeed + 1);
  const words = { fitness: ['value', 'ones'], crossover: ['half', 'uniform'] };
  for (let i = 0; i < 300; ++i) {
    const percents = Array.from({ length: 1 + Math.floor(random() * 3) }, (_, k) => k * 10 + Math.floor(random() * 10));
    const settings = {};
    for (const name of kSettings) {
      if (random() < 0.5) continue;
      const n = 1 + Math.floor(random() * 3);
      settings[name] = words[name] ? words[name].slice(0, Math.min(n, 2)) : Array.from({ length: n }, (_, k) => 2 + k * 7);
    }
    const { conditions, columns } = conditionsOf(percents, settings);
    const axes = kSettings.map((name) => settings[name] || null);
    const sizes = axes.map((a) => (a ? a.length : 1));
    const perPercent = sizes.reduce((a, b) => a * b, 1);
    assert.equal(conditions.length, percents.length * perPercent);
    assert.equal(conditionCount(percents.length, settings), conditions.length);
    let wantColumns = 0, given = 0;
    axes.forEach((a, k) => { if (a) given |= 1 << k; if (a && a.length > 1) wantColumns |= 1 << k; });
    assert.equal(columns, wantColumns);
    conditions.forEach((c, index) => {
      // Index as digits: the percentage, then each setting, the last changing fastest.
      let rest = index % perPercent;
      const digits = new Array(kSettings.length);
      for (let k = kSettings.length - 1; k >= 0; --k) {
        digits[k] = rest % sizes[k];
        rest = Math.floor(rest / sizes[k]);
      }
      const percent = percents[Math.floor(index / perPercent)];
      const values = axes.map((a, k) => {
        if (!a) return 0;
        const v = a[digits[k]];
        return words[kSettings[k]] ? words[kSettings[k]].indexOf(v) : v;
      });
      assert.deepEqual(Array.from(c.fields), [percent, wantColumns, given, ...values]);
      assert.equal(c.percent, percent);
      assert.equal(c.generations, axes[5] ? axes[5][digits[5]] : 70);
    });
  }
});
