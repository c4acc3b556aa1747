// What the class page's browser tests do to a page, in a few driver-agnostic calls (open,
// fill, click, read, wait, evaluate, take a download), over playwright-core's Chromium and
// puppeteer-core's Firefox ESR (WebDriver BiDi). A download is taken from the page itself:
// the link it clicks is caught and its blob read back, which any driver can do; real
// downloads, printing to PDF and the like are Chromium's alone (page.raw, driver.name).
import { createRequire } from 'node:module';
import { launchChromium } from '../web/support.mjs';

// The browsers' drivers are tests/web's npm packages.
const fromTestsWeb = createRequire(new URL('../web/package.json', import.meta.url));

// Installed before the page's scripts: the page's download links are kept, not followed;
// window.open of a blob (the fallback where links save nothing) is kept too.
function catchDownloads() {
  window.caughtDownloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download && this.href.startsWith('blob:')) {
      window.caughtDownloads.push({ name: this.download, url: this.href });
      return;
    }
    click.call(this);
  };
  // From now on the page's downloads go to the browser as they would without the test.
  window.followDownloads = () => { HTMLAnchorElement.prototype.click = click; };
}

class Page {
  constructor(raw, timeout) {
    this.raw = raw;  // the driver's own page, for what only one driver does
    this.timeout = timeout;
    this.errors = [];
    raw.on('console', (m) => { if (m.type() === 'error') this.errors.push(m.text()); });
    raw.on('pageerror', (e) => this.errors.push(String(e)));
  }

  goto(url) { return this.raw.goto(url); }
  reload() { return this.raw.reload(); }
  back() { return this.raw.goBack(); }
  url() { return this.raw.url(); }
  fill(selector, text) { return this.raw.fill(selector, text); }
  click(selector) { return this.raw.click(selector); }
  check(selector) { return this.raw.check(selector); }
  select(selector, value) { return this.raw.selectOption(selector, value); }
  press(selector, key) { return this.raw.press(selector, key); }
  text(selector) { return this.raw.locator(selector).first().textContent(); }
  value(selector) { return this.raw.inputValue(selector); }
  attribute(selector, name) { return this.raw.locator(selector).first().getAttribute(name); }
  count(selector) { return this.raw.locator(selector).count(); }
  evaluate(fn, arg) { return this.raw.evaluate(fn, arg); }
  // Chooses files (paths) in a file field, as a user picking them does.
  chooseFiles(selector, paths) { return this.raw.setInputFiles(selector, paths); }
  waitFor(fn, arg) { return this.raw.waitForFunction(fn, arg, { timeout: this.timeout }); }
  waitForSelector(selector) { return this.raw.locator(selector).first().waitFor({ timeout: this.timeout }); }
  // Answers the next confirm() the page asks with yes or no.
  answerConfirm(yes) {
    this.raw.once('dialog', (d) => (yes ? d.accept() : d.dismiss()));
  }

  // Clicks what makes a download and gives back { name, bytes } of the file the page hands over.
  async download(selector) {
    const before = await this.evaluate(() => window.caughtDownloads.length);
    await this.click(selector);
    await this.waitFor((n) => window.caughtDownloads.length > n, before);
    const { name, base64 } = await this.evaluate(async (n) => {
      const { name, url } = window.caughtDownloads[n];
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return { name, base64: btoa(text) };
    }, before);
    return { name, bytes: Buffer.from(base64, 'base64') };
  }

  close() { return this.raw.context().close(); }
}

// The same calls over puppeteer-core, for Firefox.
class PuppeteerPage extends Page {
  constructor(raw, timeout) {
    super(raw, timeout);
    raw.setDefaultTimeout(timeout);
  }
  // History's Back as the page's own call: puppeteer's goBack waits over BiDi for a load
  // that a page restored from the back-forward cache never sends. The test then waits for
  // what it looks for.
  back() { return this.raw.evaluate(() => { history.back(); }); }
  // As a user types it: what was there selected away, then the text, with input events.
  async fill(selector, text) {
    await this.raw.$eval(selector, (e, t) => {
      e.value = t;
      e.dispatchEvent(new Event('input', { bubbles: true }));
      e.dispatchEvent(new Event('change', { bubbles: true }));
    }, text);
  }
  click(selector) { return this.raw.locator(selector).click(); }
  async check(selector) {
    if (!(await this.raw.$eval(selector, (e) => e.checked))) await this.click(selector);
  }
  async select(selector, value) { await this.raw.select(selector, value); }
  async press(selector, key) {
    await this.raw.focus(selector);
    await this.raw.keyboard.press(key);
  }
  text(selector) { return this.raw.$eval(selector, (e) => e.textContent); }
  value(selector) { return this.raw.$eval(selector, (e) => e.value); }
  attribute(selector, name) { return this.raw.$eval(selector, (e, n) => e.getAttribute(n), name); }
  count(selector) { return this.raw.$$eval(selector, (all) => all.length); }
  waitFor(fn, arg) { return this.raw.waitForFunction(fn, { timeout: this.timeout, polling: 50 }, arg); }
  waitForSelector(selector) { return this.raw.waitForSelector(selector, { timeout: this.timeout }); }
  async chooseFiles(selector, paths) {
    const input = await this.raw.$(selector);
    await input.uploadFile(...paths);
    await input.evaluate((e) => e.dispatchEvent(new Event('change', { bubbles: true })));
  }
  close() { return this.raw.browserContext().close(); }
}

// A browser for the tests: newPage({ viewport, init }) gives a Page in a context of its own
// (its own storage), init a script (a function, or its text) run before the page's own.
export async function chromiumDriver(executablePath, { timeout = 240000 } = {}) {
  const browser = await launchChromium(executablePath);
  return {
    name: 'chromium',
    async newPage({ viewport = { width: 1000, height: 900 }, init = null } = {}) {
      const context = await browser.newContext({ viewport, acceptDownloads: true });
      const raw = await context.newPage();
      await raw.addInitScript(catchDownloads);
      if (init) await raw.addInitScript(typeof init === 'string' ? { content: init } : init);
      return new Page(raw, timeout);
    },
    close: () => browser.close(),
  };
}

export async function firefoxDriver(executablePath, { timeout = 240000 } = {}) {
  const puppeteer = fromTestsWeb('puppeteer-core');
  let browser;
  try {
    browser = await puppeteer.launch({ browser: 'firefox', executablePath, headless: true,
      extraPrefsFirefox: { 'browser.shell.checkDefaultBrowser': false, 'datareporting.policy.dataSubmissionEnabled': false } });
  } catch (failure) {
    throw new Error(`Firefox (${executablePath}) did not start: ${failure.message}`);
  }
  return {
    name: 'firefox',
    async newPage({ viewport = { width: 1000, height: 900 }, init = null } = {}) {
      const context = await browser.createBrowserContext();
      const raw = await context.newPage();
      await raw.setViewport(viewport);
      await raw.evaluateOnNewDocument(catchDownloads);
      if (init) await raw.evaluateOnNewDocument(init);
      return new PuppeteerPage(raw, timeout);
    },
    close: () => browser.close(),
  };
}

export function driverFor(name, executablePath) {
  if (name === 'chromium') return chromiumDriver(executablePath);
  if (name === 'firefox') return firefoxDriver(executablePath);
  throw new Error(`no driver for ${name} (chromium or firefox)`);
}
