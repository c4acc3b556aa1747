// Share links: the form's settings in the page's address, after '#', so that a link opens the
// page with the same fields filled in. Reading a link checks every value with the form's own
// readers: whatever is malformed or out of range gives a message and the default, and the
// messages are plain text. Nothing here touches the page, so node runs and fuzzes it.
import { kLimits, kSettings } from './model.js';
import { parsePercents, parseSetting, parseThreshold, parseWhole } from './sweep_input.js';

// The fields a link carries, by the names the tool's options have where they have one.
export const kLinkFields = ['percent', 'seeds', 'first', 'student', 'of', ...kSettings, 'reach'];
// The form as it opens.
export const kFormDefaults = {
  percent: '0,10,50,90', seeds: '100', first: '0', student: '', of: '', cut: '', mutation: '', sexual: '',
  population: '100', genes: '24', generations: '70', fitness: 'value', crossover: 'half', reach: '0.9',
};
// Longer than any value a field of the page takes by far (the longest list of numbers a class
// types): a longer value is set aside unread, and the rest of the link read as usual. A link
// longer than a field's longest value for every field is not read at all.
const kLongestValue = 4000;
const kLongestLink = kLongestValue * 16;
const kMostMessages = 6;

// Text with no control characters (a reader's message may quote what it was given).
const plain = (text) => String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, '?');
// A value from outside, short enough to show and plain.
function shown(text) {
  const clean = plain(text);
  return '‘' + (clean.length > 40 ? clean.slice(0, 40) + '…' : clean) + '’';
}
// A reader's message about a value from outside, bounded.
const bounded = (text) => (text.length > 200 ? text.slice(0, 200) + '…' : text);

// One value of a link against what its field takes: null when it is taken, else why not.
function problemOf(name, text, form) {
  switch (name) {
    case 'percent': return parsePercents(text).error || null;
    case 'seeds': return form.seedCounts.includes(text) ? null : 'The seeds per percentage are one of ' + form.seedCounts.join(', ') + '.';
    case 'first': return text === '' ? null : parseWhole(text, 0, 65535, 'The first seed').error || null;
    case 'student': case 'of': return text === '' ? null : parseWhole(text, 1, 65536, 'A student’s number').error || null;
    case 'fitness': case 'crossover':
      return form.choices[name].includes(text) ? null : 'The ' + name + ' is one of ' + form.choices[name].join(', ') + '.';
    case 'reach': return parseThreshold(text).error || null;
    default: {
      const limits = kLimits[name];
      // The model's boxes may not be empty; an override left empty follows the percentage.
      if (text === '' && name !== 'cut' && name !== 'mutation' && name !== 'sexual') return 'A value is needed.';
      return parseSetting(text, limits.low, limits.high).error || null;
    }
  }
}

// The fields a link (the address's part after '#', with or without it) asks for: { texts,
// messages } with texts every field's text (the default where the link gives none or one
// the field does not take) and messages what was set aside, in plain words. form:
// { seedCounts: ['10', ...], choices: { fitness: [...], crossover: [...] } }.
export function readLink(hash, form) {
  const texts = { ...kFormDefaults };
  const messages = [];
  let link = String(hash ?? '');
  if (link.startsWith('#')) link = link.slice(1);
  if (link === '') return { texts, messages, given: false };
  if (link.length > kLongestLink) {
    return { texts, messages: ['The link is too long to be one of this page’s; the form keeps its defaults.'], given: true };
  }
  let params;
  try {
    params = new URLSearchParams(link);
  } catch {
    return { texts, messages: ['The link cannot be read; the form keeps its defaults.'], given: true };
  }
  const seen = new Set();
  for (const [name, raw] of params) {
    if (!kLinkFields.includes(name)) {
      messages.push('The link’s ' + shown(name) + ' is not a setting of this page and is left out.');
      continue;
    }
    if (seen.has(name)) {
      messages.push('The link gives ' + name + ' more than once; the first is kept.');
      continue;
    }
    seen.add(name);
    const text = raw.trim();
    const fallback = kFormDefaults[name] === '' ? 'it is left empty' : 'the default ' + kFormDefaults[name] + ' is filled in';
    if (text.length > kLongestValue) {
      messages.push('The link’s ' + name + ' is ' + text.length.toLocaleString('en') + ' characters long, longer than ' +
                    'any value this page takes; so ' + fallback + '.');
      continue;
    }
    const problem = problemOf(name, text, form);
    if (problem) {
      messages.push('The link’s ' + name + ' ' + shown(text) + ' is not taken: ' + bounded(plain(problem)) + ' So ' + fallback + '.');
      continue;
    }
    texts[name] = text;
  }
  if ((texts.student === '') !== (texts.of === '')) {
    messages.push('The link gives a student’s number without the number of students, or the other way round; both are left empty.');
    texts.student = texts.of = '';
  }
  if (messages.length > kMostMessages) {
    const more = messages.length - (kMostMessages - 1);
    messages.splice(kMostMessages - 1, messages.length, 'And ' + more + ' more of the link’s values are set aside.');
  }
  return { texts, messages, given: true };
}

// The link of the form's texts: only the fields that differ from the defaults, in the order
// of kLinkFields, as '#name=value&…' ('' when every field has its default).
export function linkOf(texts) {
  const params = new URLSearchParams();
  for (const name of kLinkFields) {
    const text = String(texts[name] ?? '').trim();
    if (text !== kFormDefaults[name]) params.set(name, text);
  }
  const query = params.toString();
  return query ? '#' + query : '';
}
