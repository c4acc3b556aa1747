// The experiment panel's form: what a sweep asks for, checked with sweep_input.js, each
// problem shown beside its field.
import { conditionCount, conditionsOf, kDefaults, kSettings } from './model.js';
import { checkSize, parsePercents, parseSetting } from './sweep_input.js';

export function showError(field, message) {
  field.error.textContent = message || '';
  if (message) field.input.setAttribute('aria-invalid', 'true');
  else field.input.removeAttribute('aria-invalid');
}

// The form's fields; read() gives the sweep the form asks for, or null after showing what is
// wrong beside each field and moving the focus to the first.
export function sweepForm(document) {
  const $ = (id) => document.getElementById(id);
  const form = $('sweep');
  const field = (id, limits = {}) => ({ input: $(id), error: $(id + '-error'), ...limits });
  const fields = {
    percents: field('percents'),
    population: { input: $('population'), error: $('population-error'), low: 2, high: 32767 },
    genes: { input: $('genes'), error: $('genes-error'), low: 1, high: 64 },
    generations: { input: $('generations'), error: $('generations-error'), low: 1, high: 100000 },
    fitness: field('fitness'),
    crossover: field('crossover'),
    cut: { input: $('cut'), error: $('cut-error'), low: 0, high: 32766 },
    mutation: { input: $('mutation'), error: $('mutation-error'), low: -32768, high: 32767 },
    sexual: { input: $('sexual'), error: $('sexual-error'), low: -32768, high: 32767 },
  };

  function focusFirst() {
    const first = Object.values(fields).find((f) => f.input.getAttribute('aria-invalid'));
    if (first.input.closest('details')) first.input.closest('details').open = true;
    first.input.focus();
  }

  function read() {
    let ok = true;
    for (const f of Object.values(fields)) showError(f, '');
    const percents = parsePercents(fields.percents.input.value);
    const seedCount = Number(form.querySelector('input[name=seeds]:checked').value);
    if (percents.error) {
      showError(fields.percents, percents.error);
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
      const sizeError = checkSize(conditionCount(percents.values.length, settings) * seedCount, generations);
      if (sizeError) {
        showError(fields.percents, sizeError);
        ok = false;
      }
    }
    if (!ok) {
      focusFirst();
      return null;
    }
    const { conditions, columns } = conditionsOf(percents.values, settings);
    // Plot's settings for a percentage unless overridden, as the command line's options.
    const overrides = {};
    for (const name of ['cut', 'mutation', 'sexual']) overrides[name] = texts[name] ?? null;
    const model = {};
    for (const name of ['population', 'genes', 'generations', 'fitness', 'crossover']) model[name] = texts[name] ?? null;
    return { percents: percents.values, percentText: percents.text, seedCount, overrides, model, conditions, columns };
  }

  // A condition the module refuses, in the tool's words, beside the field it names: a cut
  // that leaves no parent is the cut's fault when one is given, else the population's.
  function refuse(message) {
    let name = (/^--([a-z]+)/.exec(message) || [])[1];
    if (name === 'percent') name = fields.population.input.value.trim() === String(kDefaults.population) ? 'percents' : 'population';
    showError(fields[name] || fields.percents, message);
    focusFirst();
  }

  for (const button of form.querySelectorAll('[data-percents]')) {
    button.addEventListener('click', () => {
      fields.percents.input.value = button.dataset.percents;
      showError(fields.percents, '');
    });
  }
  return { form, read, refuse };
}
