// The program's page in one browser (Chromium or Firefox ESR), on a desktop window and on
// a 390 × 844 phone: its frames are the native headless program's, the whole window shows
// and stays centred and fitted through resizes and rotations, the first tap on the entry
// box focuses the on-screen keyboard's field and what is typed arrives, the live region
// says what the program shows, axe-core finds nothing to report, and both manifests'
// icons are there at their sizes. Screenshots of every size are kept in the work folder.
//   node program_test.mjs --browser chromium|firefox --executable PATH --page DIR
//        --frames TAVRIN-WEB-FRAMES --work DIR
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchBrowser } from './browsers.mjs';
import { canvasImage, readPng, serveFolder, writePng } from './support.mjs';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['browser', 'executable', 'page', 'frames', 'work'])
  if (!args[a]) { console.error(`program_test: --${a} is required`); process.exit(2); }
args.page = path.resolve(args.page);
const work = path.join(args.work, args.browser);

const kStart = 1000;
const kWait = 90000;  // a busy two-core machine may take its time
const kTeal = [0, 128, 128];  // the desktop around the program's windows
const kViewports = [
  { name: 'desktop', width: 1024, height: 768, deviceScaleFactor: 1 },
  { name: 'phone', width: 390, height: 844, deviceScaleFactor: 3, touch: true },
];

let server, browser;
before(async () => {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  server = await serveFolder(args.page);
  browser = await launchBrowser(args.browser, args.executable);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The native program's frames and scenario for a screen size, made once per size.
const nativeRuns = new Map();
function nativeRun(width, height) {
  const key = `${width}x${height}`;
  if (!nativeRuns.has(key)) {
    const folder = path.join(work, `native-${key}`);
    fs.mkdirSync(folder, { recursive: true });
    try {
      execFileSync(args.frames, [folder, String(width), String(height), String(kStart)],
                   { stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (failure) {
      throw new Error(`${args.frames} failed (${failure.status}): ${failure.stderr}`);
    }
    nativeRuns.set(key, { folder, scenario: JSON.parse(fs.readFileSync(path.join(folder, 'scenario.json'), 'utf8')) });
  }
  return nativeRuns.get(key);
}

async function openProgram(viewport) {
  const tab = await browser.open(viewport);
  await tab.goto(`${server.url}?clock=virtual&start=${kStart}&nocache`);
  await tab.waitFor(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
  return tab;
}

const settle = (tab) => tab.waitFor(() => window.tavrinTest.settled(), null, kWait);
async function advance(tab, ms) {
  await tab.evaluate((t) => window.tavrinTest.advance(t), ms);
  await settle(tab);
}

// Where the screen is on the page, in CSS pixels, and what holds it.
const layoutOf = (tab) => tab.evaluate(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
  const c = document.getElementById('screen');
  return { screen: [c.width, c.height], canvas: box(c), main: box(document.getElementById('main')),
    ratio: window.devicePixelRatio, viewport: [window.innerWidth, window.innerHeight],
    smooth: c.classList.contains('smooth') };
});
// A point of the program's screen on the page (the middle of its pixel).
const onPage = (layout, [x, y]) => [layout.canvas.left + ((x + 0.5) * layout.canvas.width) / layout.screen[0],
  layout.canvas.top + ((y + 0.5) * layout.canvas.height) / layout.screen[1]];

// On a difference the canvas is kept beside the expected frame, to be looked at.
async function assertFrame(tab, run, name) {
  const actual = await canvasImage(tab);
  const want = readPng(path.join(run.folder, `${name}.png`));
  const sized = actual.width === want.width && actual.height === want.height;
  const first = sized ? actual.rgb.findIndex((v, i) => v !== want.rgb[i]) : -1;
  if (sized && first < 0) return;
  const kept = path.join(work, `${tab.viewport.name}-${name}.actual.png`);
  writePng(kept, actual);
  const p = Math.floor(first / 3);
  assert.fail(!sized ? `frame "${name}" is ${actual.width}×${actual.height}, expected ${want.width}×${want.height}`
    : `frame "${name}" first differs at ${p % want.width},${Math.floor(p / want.width)}: see ${kept}`);
}

// The scale the page must show the screen at: the largest whole number of device pixels
// per program pixel that fits, when that is no smaller than the density's whole part;
// else the largest that fits.
function expectedScale(layout) {
  const fits = Math.min((layout.main.width * layout.ratio) / layout.screen[0], (layout.main.height * layout.ratio) / layout.screen[1]);
  const whole = Math.floor(fits);
  return whole >= Math.max(1, Math.floor(layout.ratio)) ? whole : fits;
}

// The canvas fitted to the main area at the expected scale and centred in it, to within
// a device pixel (it starts on a whole one).
function assertFitted(layout, what) {
  const scale = expectedScale(layout);
  const device = 1 / layout.ratio + 1e-6;
  const near = (a, b, name) => assert.ok(Math.abs(a - b) <= device, `${what}: ${name} ${a}, expected ${b}`);
  near(layout.canvas.width, (layout.screen[0] * scale) / layout.ratio, 'width');
  near(layout.canvas.height, (layout.screen[1] * scale) / layout.ratio, 'height');
  near(layout.canvas.left - layout.main.left, (layout.main.width - layout.canvas.width) / 2, 'left margin');
  near(layout.canvas.top - layout.main.top, (layout.main.height - layout.canvas.height) / 2, 'top margin');
  assert.equal(layout.smooth, scale < 1, `${what}: smoothed exactly when shrunk below a device pixel`);
}

// The page as the screen shows it: the main window lies wholly inside the window, inside
// the main area, and on the screenshot its inside is the window's, just outside it the
// desktop's teal. Kept as NAME.png in the work folder, to be looked at.
async function assertWholeWindowShows(tab, run, name) {
  const layout = await layoutOf(tab);
  const [l, t, r, b] = run.scenario.window;
  const [left, top] = onPage(layout, [l, t]);
  const [right, bottom] = onPage(layout, [r - 1, b - 1]);
  assert.ok(left >= layout.main.left && top >= layout.main.top && right <= layout.main.left + layout.main.width &&
            bottom <= layout.main.top + layout.main.height && right <= layout.viewport[0] && bottom <= layout.viewport[1],
  `${name}: the window lies at ${left},${top}–${right},${bottom} of a ${layout.viewport.join('×')} page`);
  const file = path.join(work, `${name}.png`);
  await tab.screenshot(file);
  const shot = readPng(file);
  const dpr = shot.width / layout.viewport[0];
  const pixel = ([x, y]) => {
    const i = (Math.floor(y * dpr) * shot.width + Math.floor(x * dpr)) * 3;
    return [shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]];
  };
  const teal = (p) => p.every((v, i) => Math.abs(v - kTeal[i]) <= 6);
  const inset = 4;  // program pixels
  for (const [x, y] of [[l + inset, t + inset], [r - inset, t + inset], [l + inset, b - inset], [r - inset, b - inset]])
    assert.ok(!teal(pixel(onPage(layout, [x, y]))), `${name}: the window's corner at ${x},${y} shows (see ${file})`);
  for (const [x, y] of [[l - inset, t + 10], [r + inset, t + 10], [l + 10, t - inset], [l + 10, b + inset]])
    assert.ok(teal(pixel(onPage(layout, [x, y]))), `${name}: the desktop shows beside the window at ${x},${y} (see ${file})`);
}

// What the live region says, once it says something that `want` accepts.
async function liveRegion(tab, want) {
  await tab.waitFor((w) => document.getElementById('shown').textContent.includes(w), want, kWait);
  return tab.evaluate(() => document.getElementById('shown').textContent);
}

for (const viewport of kViewports) {
  describe(`${args.browser}, ${viewport.name} ${viewport.width}×${viewport.height}`, () => {
    let tab, run, layout;
    before(async () => {
      tab = await openProgram(viewport);
      layout = await layoutOf(tab);
      run = nativeRun(...layout.screen);
    });
    after(() => tab?.close());

    it('the idle frame is the native program\'s, fitted and centred, the whole window on view', async () => {
      await settle(tab);
      await assertFrame(tab, run, 'idle');
      assertFitted(layout, 'at start');
      await assertWholeWindowShows(tab, run, `${viewport.name}-${viewport.width}x${viewport.height}`);
    });

    it('typed into the entry, the live region says it; Plot animates as natively and the live region says the generation and mean', async () => {
      const tapOrClick = (at) => (viewport.touch ? tab.tap(...onPage(layout, at)) : tab.click(...onPage(layout, at)));
      await tapOrClick(run.scenario.entry);
      if (viewport.touch) {
        // The entry box had the focus from the start: the tap still brings the keyboard.
        assert.ok(await tab.evaluate(() => document.activeElement.id === 'typing'), 'the keyboard\'s field has the focus');
        await tab.insertText('50');
      } else {
        await tab.type('50');
      }
      await settle(tab);
      assert.match(await liveRegion(tab, ': 50.'), /^Entry box, with the focus: 50\.$/);
      await tapOrClick(run.scenario.plot);
      await settle(tab);
      await advance(tab, run.scenario.complete);
      await assertFrame(tab, run, 'complete');
      assert.equal(await liveRegion(tab, 'Generation 69'),
                   `Entry box: 50. Plot button has the focus. ${run.scenario.completeWords}.`);
    });

    it('a bad entry brings up the range-error box, which the live region reads first', async () => {
      const tapOrClick = (at) => (viewport.touch ? tab.tap(...onPage(layout, at)) : tab.click(...onPage(layout, at)));
      await tapOrClick(run.scenario.entry);
      if (viewport.touch) {
        assert.ok(await tab.evaluate(() => document.activeElement.id === 'typing'));
        await tab.insertText('abc');
      } else {
        await tab.type('abc');
      }
      await tapOrClick(run.scenario.plot);
      await settle(tab);
      await assertFrame(tab, run, 'range_error');
      const said = await liveRegion(tab, 'Range Error');
      assert.ok(said.startsWith('Range Error: Please enter a value between 0 and 99. OK button has the focus. Entry box: 50abc.'), said);
      if (viewport.touch) {
        assert.notEqual(await tab.evaluate(() => document.activeElement.id), 'typing',
                        'with the box in the way the keyboard\'s field lets go');
      }
      await tab.press('Enter');
      await settle(tab);
      await assertFrame(tab, run, 'closed');
    });

    const sizes = viewport.touch ? [[844, 390], [390, 844], [600, 700]] : [[700, 450], [1500, 1000], [1024, 768]];
    it(`resized to ${sizes.map((s) => s.join('×')).join(', ')}: re-fitted and centred each time, the whole window on view`, async () => {
      for (const [width, height] of sizes) {
        await tab.resize(width, height);
        await tab.waitFor(([w, h]) => {
          const main = document.getElementById('main').getBoundingClientRect();
          const c = document.getElementById('screen').getBoundingClientRect();
          return window.innerWidth === w && window.innerHeight === h &&
            Math.abs((c.left - main.left) * 2 + c.width - main.width) < 1.5;
        }, [width, height], kWait);
        const now = await layoutOf(tab);
        assertFitted(now, `at ${width}×${height}`);
        await assertWholeWindowShows(tab, run, `${viewport.name}-${width}x${height}`);
      }
    });

    it('axe-core finds nothing to report on the page', async () => {
      const source = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
      const violations = await tab.evaluate(async (src) => {
        if (!window.axe) {
          const script = document.createElement('script');
          script.textContent = src;
          document.head.append(script);
        }
        const results = await window.axe.run(document, { resultTypes: ['violations'] });
        return results.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
      }, source);
      assert.deepEqual(violations, []);
    });

    if (!viewport.touch) {
      it('Shift+Tab takes the keys from the program to the link, and a click gives them back', async () => {
        await tab.click(...onPage(layout, run.scenario.entry));
        await tab.press('End');
        await tab.press('Shift+Tab');
        assert.equal(await tab.evaluate(() => document.activeElement.getAttribute('href')), 'experiment/');
        await tab.type('7');
        await settle(tab);
        await tab.click(...onPage(layout, run.scenario.entry));
        await tab.press('End');
        await tab.type('8');
        await settle(tab);
        // Once the 8 is there, the 7 typed on the link must not be.
        assert.match(await liveRegion(tab, '8.'), /Entry box, with the focus: 50abc8\./);
      });

      it('both manifests name PNG icons, any and maskable, that are there at their sizes', async () => {
        const found = await tab.evaluate(async () => {
          const out = [];
          for (const address of ['manifest.webmanifest', 'experiment/manifest.webmanifest']) {
            const url = new URL(address, location.href);
            const manifest = await (await fetch(url)).json();
            const start = new URL(manifest.start_url, url).pathname;
            for (const icon of manifest.icons.filter((i) => i.type === 'image/png')) {
              const image = new Image();
              image.src = new URL(icon.src, url).href;
              await image.decode();
              out.push([address, start, icon.purpose, icon.sizes, `${image.naturalWidth}x${image.naturalHeight}`]);
            }
            out.push([address, 'description', manifest.description ? 'yes' : 'no']);
          }
          return out;
        });
        const icons = found.filter((f) => f.length === 5);
        for (const [address, start, purpose, sizes, actual] of icons) assert.equal(actual, sizes, `${address}: ${purpose} ${sizes}`);
        for (const address of ['manifest.webmanifest', 'experiment/manifest.webmanifest']) {
          const mine = icons.filter((f) => f[0] === address);
          for (const purpose of ['any', 'maskable'])
            for (const size of ['192x192', '512x512'])
              assert.ok(mine.some((f) => f[2] === purpose && f[3] === size), `${address}: a ${purpose} icon of ${size}`);
          assert.deepEqual(found.find((f) => f[0] === address && f[1] === 'description'), [address, 'description', 'yes']);
        }
        assert.deepEqual([...new Set(icons.map((f) => `${f[0]} starts at ${f[1]}`))],
                         ['manifest.webmanifest starts at /', 'experiment/manifest.webmanifest starts at /experiment/']);
      });
    }

    it('no console errors', () => assert.deepEqual(tab.errors, []));
  });
}

// The class page's "Show Tavrin beside": beside the panel where both fit, above it where
// not, and never over it however far the panel scrolls.
describe(`${args.browser}, the class page with the program shown`, () => {
  let tab;
  before(async () => {
    tab = await browser.open({ name: 'class', width: 1000, height: 700 });
    await tab.goto(`${server.url}experiment/?nocache`);
    await tab.waitFor(() => document.documentElement.dataset.workers === 'ready', null, kWait);
    await tab.evaluate(() => document.getElementById('show-program').click());
    await tab.waitFor(() => {
      const host = document.querySelector('#program iframe').contentWindow.tavrinPage;
      return host && host.frames > 0;
    }, null, kWait);
  });
  after(() => tab?.close());

  const boxes = () => tab.evaluate(() => {
    const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
    const frame = document.querySelector('#program iframe').contentWindow;
    return { program: box('program'), form: box('sweep'), screen: [frame.tavrinPage.screenWidth(), frame.tavrinPage.screenHeight()] };
  });
  for (const [width, beside] of [[1000, false], [1400, true], [700, false]]) {
    it(`at ${width} pixels wide the program is ${beside ? 'beside' : 'above'} the panel, covering none of it`, async () => {
      await tab.resize(width, 700);
      await tab.waitFor((w) => window.innerWidth === w, width, kWait);
      for (const scrolled of [0, 300]) {
        await tab.evaluate((y) => window.scrollTo(0, y), scrolled);
        const { program, form } = await boxes();
        const apart = program.right <= form.left || form.right <= program.left ||
          program.bottom <= form.top || form.bottom <= program.top;
        assert.ok(apart, `scrolled ${scrolled}: the program at ${JSON.stringify(program)} covers the form at ${JSON.stringify(form)}`);
        if (scrolled === 0) assert.equal(program.right <= form.left, beside, `beside: ${JSON.stringify([program, form])}`);
      }
      await tab.evaluate(() => window.scrollTo(0, 0));
      await tab.screenshot(path.join(work, `class-${width}.png`));
    });
  }
  it('the framed program has the smallest screen that shows its window whole, and no line about the class page', async () => {
    assert.deepEqual((await boxes()).screen, [640, 360]);
    assert.equal(await tab.evaluate(() => getComputedStyle(document.querySelector('#program iframe').contentDocument
      .getElementById('what')).display), 'none');
  });
  it('no console errors', () => assert.deepEqual(tab.errors, []));
});
