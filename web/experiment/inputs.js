// The experiment panel's form: what a sweep asks for, checked with sweep_input.js, each
// problem shown beside its field; its texts as share links and presets name them.
import { conditionCount, conditionsOf, kDefaults, kLimits, kSettings } from './model.js';
import { checkSize, parsePercents, parseSetting, seedBlock } from './sweep_input.js';

export function showError(field, message) {
  field.error.textContent = message || '';
  if (message) field.input.setAttribute('aria-invalid', 'true');
  else field.input.removeAttribute('aria-invalid');
}

// The form's fields; read() gives the sweep the form asks for, or null after showing what is
// wrong beside each field and moving the focus to the first. most: the generations of runs
// this device holds (sweep_input.js's mostValues).
export function sweepForm(document, most) {
  const $ = (id) => document.getElementById(id);
  const form = $('sweep');
  const field = (id, limits = {}) => ({ input: $(id), error: $(id + '-error'), ...limits });
  // By the names share links give them.
  const fields = {
    percent: field('percents'),
    first: field('first-seed'),
    student: field('student'),
    of: field('students'),
  };
  for (const name of kSettings) fields[name] = field(name, kLimits[name]);
  const seedRadios = () => [...form.querySelectorAll('input[name=seeds]')];
  const seedCount = () => Number(form.querySelector('input[name=seeds]:checked').value);

  function focusFirst() {
    const first = Object.values(fields).find((f) => f.input.getAttribute('aria-invalid'));
    if (first.input.closest('details')) first.input.closest('details').open = true;
    first.input.focus();
  }

  // The seeds the student fields give, shown as they are typed.
  function showStudentSeeds() {
    const count = seedCount();
    const block = seedBlock(count, fields.first.input.value, fields.student.input.value, fields.of.input.value);
    const hint = $('seeds-hint');
    if (fields.student.input.value.trim() === '' && fields.of.input.value.trim() === '') {
      hint.textContent = block.error ? '' : 'Seeds ' + block.first.toLocaleString('en') + ' to ' +
        (block.first + count - 1).toLocaleString('en') + '.';
      return;
    }
    if (block.error) {
      hint.textContent = '';
      return;
    }
    fields.first.input.value = String(block.first);
    const n = Number(fields.of.input.value);
    hint.textContent = 'Seeds ' + block.first.toLocaleString('en') + ' to ' + (block.first + count - 1).toLocaleString('en') +
      '; the ' + n + ' students together run seeds 0 to ' + (n * count - 1).toLocaleString('en') +
      ', each a block of their own, to pool afterwards.';
  }

  function read() {
    let ok = true;
    for (const f of Object.values(fields)) showError(f, '');
    const percents = parsePercents(fields.percent.input.value);
    const count = seedCount();
    if (percents.error) {
      showError(fields.percent, percents.error);
      ok = false;
    }
    const block = seedBlock(count, fields.first.input.value, fields.student.input.value, fields.of.input.value);
    if (block.error) {
      showError(fields[block.field], block.error);
      ok = false;
    }
    // Each setting's values, null where the form leaves the program's (or Plot's) own; texts
    // as the command line gives them.
    const settings = {}, texts = {};
    for (const name of kSettings) {
      const f = fields[name];
      let parsed;
      if (name === 'fitness' || name === 'crossover') {
        const text = f.input.value;
        parsed = text === kDefaults[name] ? { values: null } : { values: text.split(','), text };
      } else {
        parsed = parseSetting(f.input.value, f.low, f.high);
        // The program's own value typed out is the program's model, and the tool's bytes alike.
        if (parsed.values && parsed.values.length === 1 && parsed.values[0] === kDefaults[name]) {
          parsed = { values: null };
        }
      }
      if (parsed.error) {
        showError(f, parsed.error);
        ok = false;
        continue;
      }
      settings[name] = parsed.values;
      texts[name] = parsed.text;
    }
    if (ok) {
      const generations = settings.generations ? Math.max(...settings.generations) : kDefaults.generations;
      const sizeError = checkSize(conditionCount(percents.values.length, settings) * count, generations, most);
      if (sizeError) {
        showError(fields.percent, sizeError);
        ok = false;
      }
    }
    if (!ok) {
      focusFirst();
      return null;
    }
    const { conditions, columns } = conditionsOf(percents.values, settings);
    // Plot's settings for a percentage unless overridden, as the command line's options.
    const options = {};
    for (const name of kSettings) options[name] = texts[name] ?? null;
    return { percents: percents.values, percentText: percents.text, seedCount: count, firstSeed: block.first, options,
             conditions, columns };
  }

  // A condition the module refuses, in the tool's words, beside the field it names: a cut
  // that leaves no parent is the cut's fault when one is given, else the population's.
  function refuse(message) {
    let name = (/^--([a-z]+)/.exec(message) || [])[1];
    if (name === 'percent') name = fields.population.input.value.trim() === String(kDefaults.population) ? 'percent' : 'population';
    showError(fields[name] || fields.percent, message);
    focusFirst();
  }

  // The fields' texts by their link names.
  function texts() {
    const out = { seeds: String(seedCount()) };
    for (const [name, f] of Object.entries(fields)) out[name] = f.input.value;
    return out;
  }

  // Fills the fields named in values (texts by link name, each one the field takes), and
  // clears what was shown wrong; the rest stay as they are.
  function fill(values) {
    for (const [name, text] of Object.entries(values)) {
      if (name === 'seeds') {
        const radio = seedRadios().find((r) => r.value === text);
        if (radio) radio.checked = true;
      } else if (fields[name]) {
        fields[name].input.value = text;
        showError(fields[name], '');
      }
    }
    if (['cut', 'mutation', 'sexual'].some((name) => (values[name] ?? '') !== '')) $('overrides').open = true;
    showStudentSeeds();
  }

  for (const button of form.querySelectorAll('[data-percents]')) {
    button.addEventListener('click', () => {
      fields.percent.input.value = button.dataset.percents;
      showError(fields.percent, '');
      form.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }
  for (const f of [fields.student, fields.of]) f.input.addEventListener('input', showStudentSeeds);
  // A first seed typed by hand is no student's block.
  fields.first.input.addEventListener('input', () => {
    fields.student.input.value = fields.of.input.value = '';
    showStudentSeeds();
  });
  for (const radio of seedRadios()) radio.addEventListener('change', showStudentSeeds);
  showStudentSeeds();
  return { form, read, refuse, texts, fill };
}
