// The experiment panel's form: what a sweep asks for, checked with sweep_input.js, each
// problem shown beside its field.
import { checkSize, parseOverride, parsePercents } from './sweep_input.js';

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
  const fields = {
    percents: { input: $('percents'), error: $('percents-error') },
    cut: { input: $('cut'), error: $('cut-error'), low: 0, high: 99 },
    mutation: { input: $('mutation'), error: $('mutation-error'), low: -32768, high: 32767 },
    sexual: { input: $('sexual'), error: $('sexual-error'), low: -32768, high: 32767 },
  };

  function read() {
    let ok = true;
    const percents = parsePercents(fields.percents.input.value);
    const seedCount = Number(form.querySelector('input[name=seeds]:checked').value);
    let percentError = percents.error;
    if (!percentError) percentError = checkSize(percents.values.length, seedCount);
    showError(fields.percents, percentError);
    if (percentError) ok = false;
    const overrides = {};
    for (const name of ['cut', 'mutation', 'sexual']) {
      const f = fields[name];
      const parsed = parseOverride(f.input.value, f.low, f.high);
      showError(f, parsed.error);
      if (parsed.error) ok = false;
      overrides[name] = parsed.value;
    }
    if (!ok) {
      const first = Object.values(fields).find((f) => f.input.getAttribute('aria-invalid'));
      if (first.input.closest('details')) first.input.closest('details').open = true;
      first.input.focus();
      return null;
    }
    return { percents: percents.values, percentText: percents.text, seedCount, overrides };
  }

  for (const button of form.querySelectorAll('[data-percents]')) {
    button.addEventListener('click', () => {
      fields.percents.input.value = button.dataset.percents;
      showError(fields.percents, '');
    });
  }
  return { form, read };
}
