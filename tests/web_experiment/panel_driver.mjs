// What the class page's browser tests do to a page, in a few driver-agnostic calls (open,
// fill, click, read, wait, evaluate, take a download), here over playwright-core's Chromium:
// another driver (puppeteer-core's Firefox over WebDriver BiDi) needs only these calls. A
// download is taken from the page itself: the link it clicks is caught and its blob read
// back, which any driver can do; real downloads are the Chromium test's own concern.
import { launchChromium } from '../web/support.mjs';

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
