// The panel's list of percentages takes exactly what tavrin-sim's --percent takes, as the
// same list in the same order, so that the command line it shows runs as it says.
//   node input_test.mjs --sim TAVRIN-SIM
import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parsePercents, parseSetting, parseThreshold } from '../../web/experiment/sweep_input.js';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!args.sim) { console.error('input_test: --sim is required'); process.exit(2); }

// The percentages the tool runs for a list, or null when it refuses the list.
function toolPercents(text) {
  const r = spawnSync(args.sim, ['--percent', text, '--replicates', '2', '--quiet'], { encoding: 'utf8' });
  if (r.status === 2) return null;
  assert.equal(r.status, 0, r.stderr);
  const seen = [];
  for (const line of r.stdout.trim().split('\n').slice(1)) {
    const p = Number(line.split(',')[0]);
    if (seen[seen.length - 1] !== p) seen.push(p);
  }
  return seen;
}

const kLists = ['50', '0,10,50,90', '0:99', '0:99:5', '90,10,0', '5:5', '0:10:20', '98:99:1', '0:90:10,95',
  '', ',', '0,', ',5', '0,,50', 'abc', '5a', '+5', '-0', '-5', '100', '0,100', '50:10', '0:50:0',
  '0:50:-1', '1:2:3:4', '10,0:20', '3,3', '0:99,50', '1e1', '0x10', '٣', ':', '5:', ':5', '007'];

test('the panel takes a list of percentages exactly when the tool does, as the same list', () => {
  for (const text of kLists) {
    const panel = parsePercents(text);
    const tool = toolPercents(text);
    if (tool === null) {
      assert.ok(panel.error, `the tool refuses ${JSON.stringify(text)}, the panel takes it`);
    } else {
      assert.deepEqual(panel.values, tool, `for ${JSON.stringify(text)}`);
      assert.equal(panel.text, text);
    }
  }
});

test('spaces are dropped from what the panel passes on', () => {
  assert.deepEqual(parsePercents(' 0, 10 ,50 ').values, [0, 10, 50]);
  assert.equal(parsePercents(' 0, 10 ,50 ').text, '0,10,50');
});

test('the fitness to reach is taken when the tool takes it, as the same value', () => {
  for (const text of ['0.9', '0', '1', '.5', '0.25', '1e-1', '5e-1', '1.0', '0.123456789012', '1.5', '-0.1',
                      'x', '', '0.9.1', '+0.5', 'nan', 'inf', '2e0']) {
    const r = spawnSync(args.sim, ['--percent', '0', '--replicates', '2', '--reach', text, '--quiet'], { encoding: 'utf8' });
    const panel = parseThreshold(text);
    if (r.status === 2) {
      assert.ok(panel.error, `the tool refuses --reach ${JSON.stringify(text)}, the panel takes it`);
      continue;
    }
    assert.ok(!panel.error, `the tool takes --reach ${JSON.stringify(text)}, the panel refuses it`);
    const reachLine = r.stdout.split('\n\n')[1].split('\n')[1];
    // The table writes nine significant digits.
    assert.equal(reachLine.split(',')[1], String(Number(panel.value.toPrecision(9))), `for ${JSON.stringify(text)}`);
  }
});

// The model's lists and the overrides: [option, low, high, texts]; each is run alone with a
// condition that leaves parents (the cut 0 where the population is listed, the population
// its largest where the cut is), one generation and two seeds.
const kSettingLists = [
  ['--population', 2, 32767, ['2', '32767', '1', '32768', '100,200', '2:10:4', '10:2', '50,50', '-2', 'x', '0100']],
  ['--genes', 1, 64, ['1', '64', '0', '65', '8,16,24', '1:64', '24,', '3:1']],
  ['--generations', 1, 100000, ['1', '100000', '100001', '0', '5,70', '10:30:10', '7:7']],
  ['--cut', 0, 32766, ['0', '32766', '32767', '-1', '0,10,50', '0:99:33', '5,5']],
  ['--mutation', -32768, 32767, ['-32768', '32767', '-32769', '32768', '-5:5:5', '0,100', '1e2']],
  ['--sexual', -32768, 32767, ['-1,0,1', '50', '-3:-1', '+5', '200']],
];

test('the model and the overrides take a list exactly when the tool does, as the same list', () => {
  for (const [option, low, high, texts] of kSettingLists) {
    for (const text of texts) {
      const context = option === '--population' ? ['--cut', '0'] : option === '--cut' ? ['--population', '32767'] : [];
      const r = spawnSync(args.sim, ['--percent', '0', '--replicates', '2', '--quiet', ...context, option, text,
                                     ...(option === '--generations' ? [] : ['--generations', '1'])],
                        { encoding: 'utf8', maxBuffer: 1 << 28 });
      const panel = parseSetting(text, low, high);
      if (r.status === 2) {
        assert.ok(panel.error, `the tool refuses ${option} ${text}, the panel takes it`);
        continue;
      }
      assert.equal(r.status, 0, `${option} ${text}: ${r.error || r.stderr}`);
      assert.ok(!panel.error, `the tool takes ${option} ${text}, the panel refuses it: ${panel.error}`);
      // One summary row per condition and generation: the tool ran as many conditions.
      const rows = r.stdout.trim().split('\n').length - 1;
      const generations = option === '--generations' ? panel.values.reduce((a, b) => a + b, 0) : panel.values.length;
      assert.equal(rows, generations, `${option} ${text}: ${panel.values}`);
    }
  }
});
