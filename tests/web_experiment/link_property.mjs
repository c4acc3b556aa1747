// What any reading of a share link must give, and hostile links to try: shared by the node
// test (share_test.mjs) and the link fuzzer (fuzz/page_link). A field's text is its default or
// one made only of what that field takes, checked here by the characters and words alone,
// apart from the page's own readers; a message is plain, bounded text.
import assert from 'node:assert/strict';
import { kFormDefaults, kLinkFields } from '../../web/experiment/share.js';

export const kForm = {
  seedCounts: ['10', '100', '1000', '65536'],
  choices: { fitness: ['value', 'ones', 'value,ones'], crossover: ['half', 'uniform', 'half,uniform'] },
};

const kLists = /^-?[0-9]+(?::-?[0-9]+){0,2}(?:,-?[0-9]+(?::-?[0-9]+){0,2})*$/;
const kWhole = /^[0-9]{1,6}$/;
const kReach = /^(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?$/;

export function checkLinkReading(link, texts, messages) {
  const what = JSON.stringify(link.slice(0, 200));
  assert.deepEqual(Object.keys(texts).sort(), [...kLinkFields].sort(), what);
  for (const name of kLinkFields) {
    const text = texts[name];
    assert.equal(typeof text, 'string', `${name} of ${what}`);
    if (text === kFormDefaults[name]) continue;
    const ok = name === 'seeds' ? kForm.seedCounts.includes(text)
      : name === 'fitness' || name === 'crossover' ? kForm.choices[name].includes(text)
        : name === 'reach' ? kReach.test(text) && Number(text) <= 1
          : name === 'first' || name === 'student' || name === 'of' ? text === '' || kWhole.test(text)
            : text === '' ? ['cut', 'mutation', 'sexual'].includes(name) : kLists.test(text.replace(/\s+/g, ''));
    assert.ok(ok, `${name} of ${what} is ${JSON.stringify(text)}`);
  }
  assert.ok(Array.isArray(messages) && messages.length <= 6, what);
  for (const m of messages) {
    assert.equal(typeof m, 'string');
    assert.ok(m.length <= 400, `a message of ${m.length} characters for ${what}`);
    assert.ok(!/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(m), `a control character in ${JSON.stringify(m)}`);
  }
  if (texts.student !== '' || texts.of !== '') assert.ok(texts.student !== '' && texts.of !== '', what);
}

const kNames = [...kLinkFields, '', 'x', '__proto__', 'constructor', 'percent%00', 'Percent', 'seeds[]'];
const kPieces = ['0', '1', '9', '24', '50', '99', '100', '101', '65535', '65536', '-1', '-0', ',', ':', ' ', '.', 'e', '1e2',
  'value', 'ones', 'half', 'uniform', '<', '>', '"', '\'', '&', '=', '#', '%', '%2', '%26', '%3D', '%00', '%E2%80%AE',
  '<script>', 'javascript:', '\u0000', '\u001b[2J', '\u2028', '\uFEFF', '\uD800', '𝟘', '٣', '+', '\\', '\n'];

// Values each field takes, for links that should be read whole.
const kGood = {
  percent: ['0', '0,50', '0:90:10', '5,7,99'], seeds: kForm.seedCounts, first: ['0', '100', '65000'], student: [''], of: [''],
  cut: ['', '3', '0,10'], mutation: ['', '0', '1,100'], sexual: ['', '50'], population: ['30', '100,300'],
  genes: ['1', '64', '12:48:12'], generations: ['1', '70', '100000'], fitness: kForm.choices.fitness,
  crossover: kForm.choices.crossover, reach: ['0', '0.9', '1', '.5', '5e-1'],
};

// A link of random fields: a third of them well formed, the rest often not.
export function randomLink(random) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  if (random() < 0.33) {
    const params = new URLSearchParams();
    for (const name of kLinkFields) if (random() < 0.4) params.set(name, pick(kGood[name]));
    return '#' + params.toString();
  }
  const parts = [];
  for (let n = Math.floor(random() * 8); n > 0; --n) {
    const value = Array.from({ length: Math.floor(random() * 5) }, () => pick(kPieces)).join('');
    let written = value;
    try {
      if (random() < 0.5) written = encodeURIComponent(value);
    } catch {
      // A lone surrogate has no encoding: it goes in as it is.
    }
    parts.push(pick(kNames) + (random() < 0.9 ? '=' : '') + written);
  }
  let link = (random() < 0.9 ? '#' : '') + parts.join(random() < 0.9 ? '&' : ';');
  if (random() < 0.02) link += 'a'.repeat(5000);
  return link;
}

const enc = encodeURIComponent;
// Hostile links, each with the fields it still gives (the rest keep their defaults) and what
// the page must say of it: the rows of the node test and of the page's in each browser.
export const kHostileLinks = [
  { what: 'markup with a handler in a field', link: '#percent=' + enc('<img src=x onerror="window.pwned=1">') + '&population=30',
    texts: { population: '30' }, says: [/The link’s percent ‘<img src=x onerror="window\.pwned=1">’ is not taken: Not a number/] },
  { what: 'a script closed and opened', link: '#fitness=' + enc('</script><script>window.pwned=2</script>') + '&genes=12',
    texts: { genes: '12' }, says: [/fitness ‘<\/script><script>window\.pwned=2<\/script>’ is not taken: The fitness is one of/] },
  { what: 'javascript: in fields', link: '#crossover=javascript:window.pwned=3&cut=javascript%3Aalert(1)&seeds=10',
    texts: { seeds: '10' }, says: [/crossover ‘javascript:window\.pwned=3’ is not taken/, /cut ‘javascript:alert\(1\)’ is not taken.*it is left empty/] },
  { what: 'markup as a key', link: '#' + enc('<b onmouseover=window.pwned=4>x</b>') + '=1&mutation=5',
    texts: { mutation: '5' }, says: [/The link’s ‘<b onmouseover=window\.pwned=4>x<\/b>’ is not a setting of this page/] },
  { what: 'a 10,000-character value beside a good one', link: '#percent=' + '0,'.repeat(5000) + '&seeds=1000',
    texts: { seeds: '1000' }, says: [/The link’s percent is 10,000 characters long, longer than any value this page takes; so the default 0,10,50,90 is filled in\./] },
  { what: 'a 10,000-character key', link: '#' + 'x'.repeat(10000) + '=1&genes=48',
    texts: { genes: '48' }, says: [/The link’s ‘x{40}…’ is not a setting of this page and is left out\./] },
  { what: 'repeated keys', link: '#percent=5&percent=%3Cscript%3E&percent=7',
    texts: { percent: '5' }, says: [/The link gives percent more than once; the first is kept\./] },
  { what: 'unknown keys, the prototype\'s included', link: '#colour=red&__proto__=1&constructor=2&sexual=40',
    texts: { sexual: '40' }, says: [/‘colour’ is not a setting/, /‘__proto__’ is not a setting/, /‘constructor’ is not a setting/] },
  { what: 'numbers out of range', link: '#population=99999&sexual=101&generations=0&first=70000&reach=2&percent=100&cut=40000',
    texts: {}, says: [/population ‘99999’ is not taken: Between 2 and 32767, not 99999\. So the default 100 is filled in\./,
                      /sexual ‘101’ is not taken: Between 0 and 100, not 101\./, /generations ‘0’ is not taken/,
                      /first ‘70000’ is not taken/, /reach ‘2’ is not taken: A mean fitness from 0 to 1/,
                      /And 2 more of the link’s values are set aside\.$/] },
  { what: 'broken percent-escapes', link: '#percent=%E0%A4%A&genes=%zz&mutation=5%&population=%3',
    texts: {}, says: [/percent ‘\uFFFD%A’ is not taken/, /genes ‘%zz’ is not taken/, /mutation ‘5%’ is not taken/,
                      /population ‘%3’ is not taken/] },
];
