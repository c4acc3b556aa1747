// Tavrin's page in Chromium: every frame equals the native headless program's at the same
// virtual time (idle, mid-animation, the complete curve, the range-error box, dragged and
// closed with Enter), a tap is a click, Close shows the ended notice, the idle page uses no
// CPU, and a reload without the server comes from the service worker's cache.
//   node page_test.mjs --page DIR --frames TAVRIN-WEB-FRAMES --chromium PATH --work DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { canvasImage, launchChromium, launchWithProfile, readPng, serveFolder, writePng } from './support.mjs';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const a of ['page', 'frames', 'chromium', 'work'])
  if (!args[a]) { console.error(`page_test: --${a} is required`); process.exit(2); }

const kWidth = 800;
const kHeight = 600;
const kStart = 1000;
const kWait = { timeout: 90000 };  // a busy two-core machine may take its time
let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
};

fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
const expected = path.join(args.work, 'expected');
fs.mkdirSync(expected);
execFileSync(args.frames, [expected, String(kWidth), String(kHeight), String(kStart)], { stdio: 'inherit' });
const scenario = JSON.parse(fs.readFileSync(path.join(expected, 'scenario.json'), 'utf8'));

const server = await serveFolder(path.resolve(args.page));
const browser = await launchChromium(args.chromium);

// A page whose console errors and uncaught exceptions fail the test.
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

async function compareFrame(page, name) {
  const actual = await canvasImage(page);
  const want = readPng(path.join(expected, `${name}.png`));
  let first = -1;
  if (actual.width === want.width && actual.height === want.height) {
    for (let i = 0; i < actual.rgb.length; ++i) if (actual.rgb[i] !== want.rgb[i]) { first = i; break; }
  }
  const same = actual.width === want.width && actual.height === want.height && first < 0;
  let detail = '';
  if (!same) {
    writePng(path.join(args.work, `${name}.actual.png`), actual);
    const p = Math.floor(first / 3);
    detail = first < 0 ? ` (${actual.width}×${actual.height}, expected ${want.width}×${want.height})`
      : ` (first difference at ${p % want.width},${Math.floor(p / want.width)}: see ${name}.actual.png beside expected/${name}.png)`;
  }
  check(same, `frame "${name}" equals the native frame${detail}`);
}

const click = (page, [x, y]) => page.mouse.click(x + 0.5, y + 0.5);

try {
  // The main run, on the virtual clock.
  {
    const { context, page, errors } = await openPage(`?clock=virtual&start=${kStart}`);
    check(await page.evaluate(() => [window.tavrinPage.screenWidth(), window.tavrinPage.screenHeight()].join('x'))
      === `${kWidth}x${kHeight}`, 'the screen is the page\'s main area');
    await settle(page);
    await compareFrame(page, 'idle');
    await click(page, scenario.entry);
    await page.keyboard.type('50');
    await click(page, scenario.plot);
    await settle(page);
    await advance(page, scenario.midAnimation);
    await compareFrame(page, 'mid');
    await advance(page, scenario.complete - scenario.midAnimation);
    await compareFrame(page, 'complete');
    await click(page, scenario.entry);
    await page.keyboard.type('abc');
    await click(page, scenario.plot);
    await settle(page);
    await compareFrame(page, 'range_error');
    const [cx, cy] = scenario.caption;
    await page.mouse.move(cx + 0.5, cy + 0.5);
    await page.mouse.down();
    await page.mouse.move(cx + scenario.drag[0] + 0.5, cy + scenario.drag[1] + 0.5);
    await page.mouse.up();
    await settle(page);
    await compareFrame(page, 'dragged');
    await page.keyboard.press('Enter');
    await settle(page);
    await compareFrame(page, 'closed');

    // The clipboard is the browser's: a copy from the entry box lands there, and a paste
    // takes what the browser holds.
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const copyEntry = async () => {
      await click(page, scenario.entry);
      await page.keyboard.press('End');
      await page.keyboard.press('Shift+Home');
      await page.keyboard.press('Control+C');
      await settle(page);
      return page.evaluate(() => navigator.clipboard.readText());
    };
    check(await copyEntry() === '50abc', 'Ctrl+C puts the entry\'s text on the browser\'s clipboard');
    await page.evaluate(() => navigator.clipboard.writeText('7\u00e9'));
    await page.keyboard.press('Control+V');
    await settle(page);
    check(await copyEntry() === '7\u00e9', 'Ctrl+V takes the browser\'s clipboard, é as Windows-1252 and back');
    // Keys reach the program as keys, with the text the layout typed beside them; the
    // program makes the characters (Ctrl+Backspace's 127, as Windows does).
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
    check(typed === 'Q5/', `the page reports only the layout's text as characters (${JSON.stringify(typed)})`);
    const divide = pushed.find((e) => e[0] === 3 && e[4] === 0x6f);
    check(divide && divide[7] === 1, 'the keypad\'s / is reported as an extended key');
    check(await copyEntry() === 'Q5\u007f/', 'the program types Backspace, Shift, Ctrl+Backspace and the keypad by its own rule');
    await click(page, scenario.close);
    await page.waitForSelector('#ended:not([hidden])', kWait);
    check((await page.textContent('#ended-text')) === 'Tavrin has ended.', 'Close shows the ended notice');
    check(await page.isVisible('#restart'), 'the notice offers to start again');
    await page.click('#restart');
    await page.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
    check(await page.isHidden('#ended'), 'starting again runs the program afresh');
    check(errors.length === 0, `no console errors in the main run ${errors.join(' | ')}`);
    await context.close();
  }

  // A tap on Plot plots, as a click does.
  {
    const { context, page, errors } = await openPage(`?clock=virtual&start=${kStart}`, { hasTouch: true });
    await settle(page);
    await page.touchscreen.tap(scenario.plot[0] + 0.5, scenario.plot[1] + 0.5);
    await settle(page);
    await advance(page, scenario.complete);
    await compareFrame(page, 'tapped');

    // The entry box's focus brings up the on-screen keyboard; what it types reaches the box.
    await page.touchscreen.tap(scenario.entry[0] + 0.5, scenario.entry[1] + 0.5);
    await settle(page);
    check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'typing'),
      'a tap on the entry box focuses the field an on-screen keyboard types into');
    await page.keyboard.insertText('abc');
    await page.touchscreen.tap(scenario.plot[0] + 0.5, scenario.plot[1] + 0.5);
    await settle(page);
    const [bx, by] = scenario.caption;
    const caption = await page.evaluate(([x, y]) => Array.from(
      document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)), [bx, by]);
    const want = readPng(path.join(expected, 'range_error.png'));
    const i = (by * want.width + bx) * 3;
    check(caption.join() === Array.from(want.rgb.subarray(i, i + 3)).join(),
      'text from the on-screen keyboard is refused as typed text is: the range-error box is up');
    // The main window is shut out while the box is up: a tap on it beeps.
    await page.touchscreen.tap(scenario.close[0] + 0.5, scenario.close[1] + 0.5);
    await settle(page);
    check(await page.evaluate(() => window.tavrinPage.beeps) === 1, 'a tap on the shut-out main window beeps');

    // A second tab runs a copy of its own.
    const second = await context.newPage();
    await second.goto(`${server.url}?clock=virtual&start=${kStart}`);
    await second.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
    await settle(second);
    await compareFrame(second, 'idle');  // a copy of its own, just started beside the first
    check(errors.length === 0, `no console errors in the tap run ${errors.join(' | ')}`);
    await context.close();
  }

  // High-density screens: whole program pixels, each a square of device pixels.
  for (const [ratio, screen, css] of [[2, '800x600', '800px'], [1.5, '1200x900', '800px'], [3, '800x600', '800px']]) {
    const { context, page, errors } = await openPage(`?clock=virtual&start=${kStart}`, { deviceScaleFactor: ratio });
    const got = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return [`${c.width}x${c.height}`, c.style.width, getComputedStyle(c).imageRendering];
    });
    check(got[0] === screen && got[1] === css && got[2] === 'pixelated',
      `at ${ratio} device pixels per CSS pixel the screen is ${screen}, ${Math.floor(ratio)}× (${got.join(', ')})`);
    if (ratio === 2) {
      await settle(page);
      await compareFrame(page, 'idle');
      // The page as the screen shows it: every program pixel a 2 × 2 square, not smoothed.
      const shot = path.join(args.work, 'dpr2.png');
      await page.screenshot({ path: shot });
      const device = readPng(shot);
      const program = await canvasImage(page);
      let crisp = device.width === 1600 && device.height === 1200;
      for (let y = 0; crisp && y < 1200; ++y) {
        for (let x = 0; x < 1600; ++x) {
          const d = (y * 1600 + x) * 3;
          const p = ((y >> 1) * 800 + (x >> 1)) * 3;
          if (device.rgb[d] !== program.rgb[p] || device.rgb[d + 1] !== program.rgb[p + 1] ||
              device.rgb[d + 2] !== program.rgb[p + 2]) { crisp = false; console.log(`     differs at ${x},${y}`); break; }
        }
      }
      check(crisp, 'at 2× each program pixel shows as a square of 2 × 2 identical device pixels');
    }
    check(errors.length === 0, `no console errors at ${ratio}× ${errors.join(' | ')}`);
    await context.close();
  }

  // The page installs as an app: Chromium finds nothing in its way.
  {
    const profile = await launchWithProfile(args.chromium, path.join(args.work, 'profile'));
    const page = profile.pages()[0] || await profile.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, kWait);
    const cdp = await profile.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0,
      `Chromium can install the page as an app ${installabilityErrors.map((e) => e.errorId).join(', ')}`);
    await profile.close();
  }

  // Idle on the real clock: nothing runs but the caret's blink.
  {
    const { context, page, errors } = await openPage('');
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
      return { task: m.TaskDuration, script: m.ScriptDuration, time: m.Timestamp };
    };
    const kInterval = 3000;  // the span measured, not a wait for something to happen
    const before = await metric();
    await new Promise((resolve) => setTimeout(resolve, kInterval));
    const after = await metric();
    const span = after.time - before.time;
    const task = after.task - before.task;
    const script = after.script - before.script;
    console.log(`     idle: ${(task * 1000).toFixed(1)} ms of tasks, ${(script * 1000).toFixed(1)} ms of script in ${(span * 1000).toFixed(0)} ms`);
    // The caret's blink repaints a few pixels twice a second: the page's own script stays
    // near nothing, and with the browser's painting of those frames still under 5 %.
    check(script < 0.01 * span, 'the idle page runs script under 1 % of the time');
    check(task < 0.05 * span, 'the idle page keeps the main thread busy under 5 % of the time');
    check(errors.length === 0, `no console errors when idle ${errors.join(' | ')}`);

    // Offline: the service worker has kept the files; the server goes away; reload.
    await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, kWait);
    await server.close();
    const response = await page.reload();
    await page.waitForFunction(() => window.tavrinPage && window.tavrinPage.frames > 0, null, kWait);
    check(response && response.fromServiceWorker(), 'reloaded without a server, the page comes from its cache');
    await context.close();
  }
} catch (failure) {
  console.error(failure);
  failures++;
} finally {
  await browser.close();
  await server.close();
}
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
