// Tavrin's page in Chromium: every frame equals the native headless program's at the same
// virtual time (idle, mid-animation, the complete curve, the range-error box, dragged and
// closed with Enter), a tap is a click, Close shows the ended notice, the idle program wakes
// only for the caret's blink, a reload without the server comes from the service worker's
// cache, and that cache lists every file the page and the panel load.
//   node page_test.mjs --page DIR --frames TAVRIN-WEB-FRAMES --chromium PATH --work DIR
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import vm from 'node:vm';
import { canvasImage, launchChromium, launchWithProfile, readPng, serveFolder, writePng } from './support.mjs';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['page', 'frames', 'chromium', 'work'])
  if (!args[a]) { console.error(`page_test: --${a} is required`); process.exit(2); }
args.page = path.resolve(args.page);

const kWidth = 800;
const kHeight = 600;
const kStart = 1000;
const kWait = { timeout: 90000 };  // a busy two-core machine may take its time

// The page's main area (below the line of what to do), in CSS pixels.
const mainArea = (page) => page.evaluate(() => {
  const r = document.getElementById('main').getBoundingClientRect();
  return [r.width, r.height];
});

let expected, scenario, server, browser, screen;
before(async () => {
  fs.rmSync(args.work, { recursive: true, force: true });
  fs.mkdirSync(args.work, { recursive: true });
  server = await serveFolder(args.page);
  browser = await launchChromium(args.chromium);
  // The screen the page makes of a kWidth × kHeight window: the native frames are made for it.
  const { context, page } = await openPage(`?clock=virtual&start=${kStart}`);
  const [w, h] = await mainArea(page);
  screen = [Math.floor(w), Math.floor(h)];
  await context.close();
  expected = path.join(args.work, 'expected');
  fs.mkdirSync(expected);
  try {
    execFileSync(args.frames, [expected, String(screen[0]), String(screen[1]), String(kStart)],
                 { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (failure) {
    throw new Error(`${args.frames} failed (${failure.status}): ${failure.stderr}`);
  }
  scenario = JSON.parse(fs.readFileSync(path.join(expected, 'scenario.json'), 'utf8'));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// A page whose console errors and uncaught exceptions are kept, to be checked at the end.
async function openPage(query, options = {}) {
  const context = await browser.newContext({ viewport: { width: kWidth, height: kHeight }, deviceScaleFactor: 1, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
  return { context, page, errors };
}

const settle = (page) => page.waitForFunction(() => window.tavrinTest.settled(), null, kWait);
const advance = async (page, ms) => {
  await page.evaluate((t) => window.tavrinTest.advance(t), ms);
  await settle(page);
};

// On a difference the canvas is kept beside the expected frame, to be looked at.
async function assertFrame(page, name) {
  const actual = await canvasImage(page);
  const want = readPng(path.join(expected, `${name}.png`));
  const sized = actual.width === want.width && actual.height === want.height;
  const first = sized ? actual.rgb.findIndex((v, i) => v !== want.rgb[i]) : -1;
  if (sized && first < 0) return;
  writePng(path.join(args.work, `${name}.actual.png`), actual);
  const p = Math.floor(first / 3);
  assert.fail(!sized ? `frame "${name}" is ${actual.width}×${actual.height}, expected ${want.width}×${want.height}`
    : `frame "${name}" first differs at ${p % want.width},${Math.floor(p / want.width)}: ` +
      `see ${name}.actual.png beside expected/${name}.png`);
}

// A point of the program's screen on the page: the middle of its pixel, in CSS pixels.
const onPage = (page, [x, y]) => page.evaluate(([px, py]) => {
  const c = document.getElementById('screen');
  const r = c.getBoundingClientRect();
  return [r.left + ((px + 0.5) * r.width) / c.width, r.top + ((py + 0.5) * r.height) / c.height];
}, [x, y]);
const click = async (page, at) => page.mouse.click(...await onPage(page, at));
const tap = async (page, at) => page.touchscreen.tap(...await onPage(page, at));

describe('the main run, on the virtual clock', () => {
  let context, page, errors;
  before(async () => ({ context, page, errors } = await openPage(`?clock=virtual&start=${kStart}`)));
  after(() => context?.close());

  it('the screen is the page\'s main area, below the line of what to do', async () => {
    const [w, h] = await mainArea(page);
    assert.ok(w === kWidth && h < kHeight, `the main area is ${w}×${h}`);
    assert.equal(await page.evaluate(() => [window.tavrinPage.screenWidth(), window.tavrinPage.screenHeight()].join('x')),
                 `${Math.floor(w)}x${Math.floor(h)}`);
  });
  it('the idle frame equals the native one', async () => {
    await settle(page);
    await assertFrame(page, 'idle');
  });
  it('Plot of 50 animates as natively: mid-animation and the complete curve', async () => {
    await click(page, scenario.entry);
    await page.keyboard.type('50');
    await click(page, scenario.plot);
    await settle(page);
    await advance(page, scenario.midAnimation);
    await assertFrame(page, 'mid');
    await advance(page, scenario.complete - scenario.midAnimation);
    await assertFrame(page, 'complete');
  });
  it('a bad entry brings up the range-error box, which drags and closes with Enter', async () => {
    await click(page, scenario.entry);
    await page.keyboard.type('abc');
    await click(page, scenario.plot);
    await settle(page);
    await assertFrame(page, 'range_error');
    const [cx, cy] = scenario.caption;
    await page.mouse.move(...await onPage(page, [cx, cy]));
    await page.mouse.down();
    await page.mouse.move(...await onPage(page, [cx + scenario.drag[0], cy + scenario.drag[1]]));
    await page.mouse.up();
    await settle(page);
    await assertFrame(page, 'dragged');
    await page.keyboard.press('Enter');
    await settle(page);
    await assertFrame(page, 'closed');
  });

  // The clipboard is the browser's: a copy from the entry box lands there, and a paste takes
  // what the browser holds.
  const copyEntry = async () => {
    await click(page, scenario.entry);
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+Home');
    await page.keyboard.press('Control+C');
    await settle(page);
    return page.evaluate(() => navigator.clipboard.readText());
  };
  it('Ctrl+C puts the entry\'s text on the browser\'s clipboard', async () => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    assert.equal(await copyEntry(), '50abc');
  });
  it('Ctrl+V takes the browser\'s clipboard, é as Windows-1252 and back', async () => {
    await page.evaluate(() => navigator.clipboard.writeText('7\u00e9'));
    await page.keyboard.press('Control+V');
    await settle(page);
    assert.equal(await copyEntry(), '7\u00e9');
  });
  const paste = async (text) => {
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    await page.keyboard.press('Control+V');
    await settle(page);
    return copyEntry();
  };
  it('the Euro sign (0x80 in the program) goes through the clipboard and back', async () => {
    assert.equal(await paste('\u20ac5'), '\u20ac5');
  });
  // A layout's key and a paste bring in a character the code page lacks the same way.
  it('a pasted character outside Windows-1252 arrives as the typed one does', async () => {
    await click(page, scenario.entry);
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+Home');
    await page.evaluate(() => {
      for (const type of ['keydown', 'keyup'])
        window.dispatchEvent(new KeyboardEvent(type, { key: '\u0416', code: 'Semicolon' }));
    });
    await settle(page);
    const typed = await copyEntry();
    assert.equal(typed.length, 1);
    assert.equal(typed, '\u00bf');  // the program's stand-in character
    for (const text of ['\u0416', '\u{1f600}', '\u4e2d']) assert.equal(await paste(text), typed, text);
    assert.equal(await paste('1\u0416\u{1f600}2'), `1${typed}${typed}2`);
  });
  // Keys reach the program as keys, with the text the layout typed beside them; the
  // program makes the characters (Ctrl+Backspace's 127, as Windows does).
  it('the page reports keys, and only the layout\'s text as characters', async () => {
    await page.evaluate(() => {
      const host = window.tavrinPage;
      const push = host.push.bind(host);
      host.pushed = [];
      host.push = (...e) => { host.pushed.push(e); push(...e); };
    });
    await click(page, scenario.entry);
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+Home');
    await page.keyboard.press('Backspace');
    for (const key of ['Shift+KeyQ', 'Digit5', 'Control+Backspace', 'NumpadDivide']) await page.keyboard.press(key);
    await settle(page);
    const pushed = await page.evaluate(() => window.tavrinPage.pushed.filter((e) => e[0] >= 3));
    const typed = pushed.filter((e) => e[0] === 5).map((e) => String.fromCodePoint(e[5])).join('');
    assert.equal(typed, 'Q5/');
    const divide = pushed.find((e) => e[0] === 3 && e[4] === 0x6f);
    assert.ok(divide && divide[7] === 1, 'the keypad\'s / is reported as an extended key');
    assert.equal(await copyEntry(), 'Q5\u007f/', 'the program types Backspace, Shift, Ctrl+Backspace and the keypad by its own rule');
  });
  it('Close shows the ended notice, which starts the program afresh', async () => {
    await click(page, scenario.close);
    await page.waitForSelector('#ended:not([hidden])', kWait);
    assert.equal(await page.textContent('#ended-text'), 'Tavrin has ended.');
    assert.ok(await page.isVisible('#restart'), 'the notice offers to start again');
    await page.click('#restart');
    await page.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
    assert.ok(await page.isHidden('#ended'));
  });
  it('no console errors', () => assert.deepEqual(errors, []));
});

describe('touch, on the virtual clock', () => {
  let context, page, errors;
  before(async () => ({ context, page, errors } = await openPage(`?clock=virtual&start=${kStart}`, { hasTouch: true })));
  after(() => context?.close());

  it('a tap on Plot plots, as a click does', async () => {
    await settle(page);
    await tap(page, scenario.plot);
    await settle(page);
    await advance(page, scenario.complete);
    await assertFrame(page, 'tapped');
  });
  it('a tap on the entry box focuses the field an on-screen keyboard types into', async () => {
    await tap(page, scenario.entry);
    await settle(page);
    assert.ok(await page.evaluate(() => document.activeElement && document.activeElement.id === 'typing'));
  });
  // An input method composes a word letter by letter and may change it as it commits it:
  // the program gets the same word, not each stage of it.
  it('what an input method composes and corrects arrives as the word it committed', async () => {
    const cdp = await context.newCDPSession(page);
    for (const text of ['a', 'ab', 'abc'])
      await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    await cdp.send('Input.insertText', { text: 'abd' });
    await settle(page);
    await page.waitForFunction(() => document.getElementById('shown').textContent.startsWith('Entry box, with the focus: abd.'),
                               null, kWait);
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await settle(page);
    await page.waitForFunction(() => document.getElementById('shown').textContent.startsWith('Entry box, with the focus: empty.'),
                               null, kWait);
  });
  it('text from the on-screen keyboard is refused as typed text is: the range-error box is up', async () => {
    await page.keyboard.insertText('abc');
    await tap(page, scenario.plot);
    await settle(page);
    const [bx, by] = scenario.caption;
    const caption = await page.evaluate(([x, y]) => Array.from(
      document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)), [bx, by]);
    const want = readPng(path.join(expected, 'range_error.png'));
    const i = (by * want.width + bx) * 3;
    assert.deepEqual(caption, Array.from(want.rgb.subarray(i, i + 3)));
  });
  it('a tap on the shut-out main window beeps', async () => {
    await tap(page, scenario.close);
    await settle(page);
    assert.equal(await page.evaluate(() => window.tavrinPage.beeps), 1);
  });
  it('a second tab runs a copy of its own, just started beside the first', async () => {
    const second = await context.newPage();
    await second.goto(`${server.url}?clock=virtual&start=${kStart}`);
    await second.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
    await settle(second);
    await assertFrame(second, 'idle');
  });
  it('no console errors', () => assert.deepEqual(errors, []));
});

// High-density screens: whole program pixels, each a square of device pixels, as many as
// the main area holds at the density's whole part.
describe('high-density screens', () => {
  for (const ratio of [2, 1.5, 3]) {
    const scale = Math.floor(ratio);
    it(`at ${ratio} device pixels per CSS pixel the screen is the main area at ${scale}×`, async () => {
      const { context, page, errors } = await openPage(`?clock=virtual&start=${kStart}`, { deviceScaleFactor: ratio });
      try {
        const [w, h] = await mainArea(page);
        const want = [Math.floor((w * ratio) / scale), Math.floor((h * ratio) / scale)];
        const got = await page.evaluate(() => {
          const c = document.getElementById('screen');
          return [`${c.width}x${c.height}`, c.style.width, getComputedStyle(c).imageRendering];
        });
        assert.deepEqual(got, [want.join('x'), `${(want[0] * scale) / ratio}px`, 'pixelated']);
        if (ratio === 2) {
          await settle(page);
          assert.deepEqual(want, screen, 'at twice the density, the same screen as at once');
          await assertFrame(page, 'idle');
          // The page as the screen shows it: every program pixel a 2 × 2 square, not smoothed.
          const shot = path.join(args.work, 'dpr2.png');
          await page.screenshot({ path: shot });
          const device = readPng(shot);
          const program = await canvasImage(page);
          const [left, top] = await page.evaluate(() => {
            const r = document.getElementById('screen').getBoundingClientRect();
            return [r.left * 2, r.top * 2];
          });
          assert.ok(Number.isInteger(left) && Number.isInteger(top), `the canvas starts at device pixel ${left},${top}`);
          for (let y = 0; y < program.height * 2; ++y) {
            for (let x = 0; x < program.width * 2; ++x) {
              const d = ((top + y) * device.width + left + x) * 3;
              const p = ((y >> 1) * program.width + (x >> 1)) * 3;
              if (device.rgb[d] !== program.rgb[p] || device.rgb[d + 1] !== program.rgb[p + 1] ||
                  device.rgb[d + 2] !== program.rgb[p + 2]) assert.fail(`device pixel ${x},${y} differs from its program pixel`);
            }
          }
        }
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

it('the page installs as an app: Chromium finds nothing in its way', async () => {
  const profile = await launchWithProfile(args.chromium, path.join(args.work, 'profile'));
  try {
    const page = profile.pages()[0] || await profile.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, kWait);
    const cdp = await profile.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors.map((e) => e.errorId), []);
  } finally {
    await profile.close();
  }
});

// Idle, the program sleeps until its next timer: in 5 s on the clock only the caret's
// blinks (every 500 ms) wake it and show a frame. (Its processor time is the benchmark's.)
it('idle, the program wakes only for the caret\'s blink', async () => {
  const { context, page, errors } = await openPage(`?clock=virtual&start=${kStart}`);
  try {
    await settle(page);
    await click(page, scenario.entry);  // the entry box has the caret
    await settle(page);
    await page.evaluate(() => {
      const host = window.tavrinPage;
      const wait = host.wait.bind(host);
      window.waits = 0;
      host.wait = (deadline) => { window.waits++; return wait(deadline); };
    });
    const framesBefore = await page.evaluate(() => window.tavrinPage.frames);
    await advance(page, 5000);
    const { waits, frames } = await page.evaluate(() => ({ waits: window.waits, frames: window.tavrinPage.frames }));
    assert.ok(waits >= 9 && waits <= 11, `${waits} wake-ups in 5 s`);
    assert.ok(frames - framesBefore >= 9 && frames - framesBefore <= 11, `${frames - framesBefore} frames in 5 s`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

describe('the service worker', () => {
  // The cache list the build made, and every path the page, the panel and the program beside
  // it load from a server of their own, without the service worker (which would load the list).
  it('its cache lists every file the page and the panel load, and the server has each', async () => {
    const list = { self: {} };
    vm.runInNewContext(fs.readFileSync(path.join(args.page, 'sw_files.js'), 'utf8'), list);
    const cached = new Set(list.self.tavrinPageFiles.map((f) => (f === './' ? '/' : `/${f}`)));
    const own = await serveFolder(args.page);
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1000, height: 900 } });
    try {
      const page = await context.newPage();
      await page.goto(`${own.url}?nocache`);
      await page.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
      await page.goto(`${own.url}experiment/?nocache`);
      await page.locator('html[data-workers=ready]').waitFor(kWait);
      await page.fill('#percents', '0');
      await page.check('input[name=seeds][value="10"]');
      await page.click('#run');
      await page.locator('#result-1[data-ready=true]').waitFor(kWait);
      await Promise.all([page.waitForEvent('download', kWait), page.click('#result-1 [data-file="plot.png"]')]);
      await page.click('#show-program');
      await page.waitForFunction(() => {
        const host = document.querySelector('#program iframe').contentWindow.tavrinPage;
        return host && host.frames > 0;
      }, null, kWait);
      const loaded = [...own.requested].sort();
      assert.ok(loaded.includes('/experiment/sweep_module.wasm') && loaded.includes('/tavrin.wasm'), loaded.join(' '));
      assert.deepEqual(loaded.filter((p) => !cached.has(p)), [], 'loaded but not in the cache list');
      // Each listed file is there to be kept (a missing one would fail the worker's install).
      for (const file of cached) {
        const status = await new Promise((resolve, reject) =>
          http.get(own.url + file.slice(1), (r) => { r.resume(); resolve(r.statusCode); }).on('error', reject));
        assert.equal(status, 200, file);
      }
    } finally {
      await context.close();
      await own.close();
    }
  });

  // A copy of the page whose files the test changes: the worker answers from its copy only
  // while the server still has that version, so a new build shows on the next load.
  it('a file changed on the server is what the next load gets, and offline the cache has it', async () => {
    const copy = path.join(args.work, 'page-copy');
    fs.cpSync(args.page, copy, { recursive: true });
    const own = await serveFolder(copy);
    const context = await browser.newContext({ viewport: { width: kWidth, height: kHeight } });
    try {
      const page = await context.newPage();
      await page.goto(own.url);
      await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, kWait);
      const fetched = (file) => page.evaluate(async (f) => (await fetch(f)).text(), file);
      const manifest = path.join(copy, 'manifest.webmanifest');
      const original = fs.readFileSync(manifest, 'utf8');
      assert.equal(await fetched('manifest.webmanifest'), original);
      // The same length, another time and another text: nothing but the content tells them apart.
      const changed = original.replace('"Tavrin"', '"TAVRIN"');
      fs.writeFileSync(manifest, changed);
      fs.utimesSync(manifest, new Date(), new Date(Date.now() + 5000));
      assert.equal(await fetched('manifest.webmanifest'), changed);
      await own.close();
      assert.equal(await fetched('manifest.webmanifest'), changed, 'offline, the cache holds the new version');
    } finally {
      await context.close();
      await own.close();
    }
  });

  it('reloaded without a server, the page comes from its cache', async () => {
    const own = await serveFolder(args.page);
    const context = await browser.newContext({ viewport: { width: kWidth, height: kHeight } });
    try {
      const page = await context.newPage();
      await page.goto(own.url);
      await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, kWait);
      await own.close();
      const response = await page.reload();
      await page.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
      assert.ok(response && response.fromServiceWorker());
    } finally {
      await context.close();
      await own.close();
    }
  });
});
