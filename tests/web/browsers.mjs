// One way to drive a page in Chromium (playwright-core) and in Firefox ESR (puppeteer-core
// over WebDriver BiDi), so that a test takes the browser as a parameter. Each tab has a
// window of its own size, density and touch screen; its console errors and uncaught
// exceptions are kept for the test to check.
import puppeteer from 'puppeteer-core';
import { launchChromium } from './support.mjs';

export const kBrowsers = ['chromium', 'firefox'];

// What a tab offers, whichever browser it is in.
class Tab {
  constructor(page, viewport) {
    this.page = page;
    this.viewport = viewport;
    this.errors = [];
  }
  keepErrors() {
    this.page.on('console', (m) => { if (m.type() === 'error') this.errors.push(m.text()); });
    this.page.on('pageerror', (e) => this.errors.push(String(e)));
  }
  goto(url) { return this.page.goto(url); }
  screenshot(file) { return this.page.screenshot({ path: file }); }
  click(x, y) { return this.page.mouse.click(x, y); }
  tap(x, y) { return this.page.touchscreen.tap(x, y); }
  type(text) { return this.page.keyboard.type(text); }
}

class PlaywrightTab extends Tab {
  static async open(browser, viewport) {
    const context = await browser.newContext({
      viewport: { width: viewport.width, height: viewport.height },
      deviceScaleFactor: viewport.deviceScaleFactor || 1, hasTouch: !!viewport.touch,
    });
    const tab = new PlaywrightTab(await context.newPage(), viewport);
    tab.context = context;
    tab.keepErrors();
    return tab;
  }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  waitFor(fn, arg, timeout) { return this.page.waitForFunction(fn, arg, { timeout }); }
  // Text as an input method hands it over, without key events.
  insertText(text) { return this.page.keyboard.insertText(text); }
  press(keys) { return this.page.keyboard.press(keys); }
  resize(width, height) {
    this.viewport = { ...this.viewport, width, height };
    return this.page.setViewportSize({ width, height });
  }
  close() { return this.context.close(); }
}

class PuppeteerTab extends Tab {
  static async open(browser, viewport) {
    const context = await browser.createBrowserContext();
    const tab = new PuppeteerTab(await context.newPage(), viewport);
    tab.context = context;
    tab.keepErrors();
    await tab.applyViewport();
    return tab;
  }
  applyViewport() {
    const v = this.viewport;
    return this.page.setViewport({ width: v.width, height: v.height, deviceScaleFactor: v.deviceScaleFactor || 1,
      hasTouch: !!v.touch, isMobile: false });
  }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  waitFor(fn, arg, timeout) { return this.page.waitForFunction(fn, { timeout, polling: 50 }, arg); }
  // Keys as playwright names them: modifiers joined by +, held around the last key.
  async press(keys) {
    const parts = keys.split('+');
    const key = parts.pop();
    for (const m of parts) await this.page.keyboard.down(m);
    await this.page.keyboard.press(key);
    for (const m of parts.reverse()) await this.page.keyboard.up(m);
  }
  // Text as an input method hands it over (an editing command), without key events.
  async insertText(text) {
    for (const c of text) await this.page.keyboard.sendCharacter(c);
  }
  resize(width, height) {
    this.viewport = { ...this.viewport, width, height };
    return this.applyViewport();
  }
  close() { return this.context.close(); }
}

// A browser with a uniform open(viewport) → Tab and close(). A browser that cannot start
// fails with what it printed.
export async function launchBrowser(name, executablePath) {
  if (name === 'chromium') {
    const browser = await launchChromium(executablePath);
    return { name, open: (viewport) => PlaywrightTab.open(browser, viewport), close: () => browser.close() };
  }
  if (name === 'firefox') {
    let browser;
    try {
      browser = await puppeteer.launch({ browser: 'firefox', executablePath, headless: true,
        // A profile of its own in the temp folder, without the first-run pages.
        extraPrefsFirefox: { 'browser.shell.checkDefaultBrowser': false, 'datareporting.policy.dataSubmissionEnabled': false } });
    } catch (failure) {
      throw new Error(`Firefox (${executablePath}) did not start: ${failure.message}`);
    }
    return { name, open: (viewport) => PuppeteerTab.open(browser, viewport), close: () => browser.close() };
  }
  throw new Error(`no such browser: ${name} (one of ${kBrowsers.join(', ')})`);
}
