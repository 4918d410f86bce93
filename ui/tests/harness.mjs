// Test harness: serves the ui/ folder on 127.0.0.1, drives Debian's Chromium (headless) through
// playwright-core, and opens the page with the stand-in bridge installed before its scripts run.
import { after, afterEach, before } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { installFakeBridge } from './fake-bridge.mjs';

export const UI_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const ARTIFACTS = join(UI_ROOT, 'tests', 'artifacts');

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
};

// Serves only the page's own files, the way the program serves them.
function servePage(root) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/favicon.ico') {
      response.writeHead(204).end();  // the browser asks for one; the page has none
      return;
    }
    const file = resolve(root, '.' + decodeURIComponent(url.pathname));
    const type = CONTENT_TYPES[extname(file)];
    if (!file.startsWith(root + sep) || file.includes(sep + 'node_modules' + sep) || !type) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => ready(server));
  });
}

function chromiumPath() {
  const path = process.env.CHROMIUM;
  if (!path) throw new Error('Set CHROMIUM to the Chromium executable (ui/run-tests does).');
  return path;
}

// Debian's Chromium, headless, for suites that make their own pages.
export function launchChromium() {
  const args = [
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Retries `check` until it stops throwing, or throws its last error after `timeout` ms.
export async function eventually(check, { timeout = 5000, interval = 40 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > deadline) throw error;
    }
    await new Promise((wake) => setTimeout(wake, interval));
  }
}

// One opened page with its stand-in bridge.
class PageUnderTest {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.errors = [];
    page.on('pageerror', (error) => this.errors.push('page error: ' + error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') this.errors.push('console error: ' + message.text());
    });
  }

  $(selector) {
    return this.page.locator(selector);
  }

  button(name) {
    return this.page.getByRole('button', { name, exact: true });
  }

  // Runs `fn(arg)` in the page, where `window.__bridge` is the stand-in bridge.
  run(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  setStatus(patch) {
    return this.page.evaluate((p) => { Object.assign(window.__bridge.status, p); }, patch);
  }

  callsOf(command) {
    return this.page.evaluate((c) => window.__bridge.callsOf(c), command);
  }

  async textOf(selector) {
    return (await this.page.locator(selector).textContent()).trim();
  }

  async expectText(selector, expected) {
    await eventually(async () => assert.equal(await this.textOf(selector), expected));
  }

  async expectVisible(selector, visible = true) {
    await eventually(async () => assert.equal(await this.page.locator(selector).isVisible(), visible,
      selector + (visible ? ' should be shown' : ' should be hidden')));
  }

  async expectCall(command, args) {
    await eventually(async () => assert.deepEqual((await this.callsOf(command)).at(-1), args));
  }

  async expectNoCall(command) {
    assert.deepEqual(await this.callsOf(command), []);
  }

  async expectBanner(text) {
    await this.expectVisible('#error-banner');
    await this.expectText('#error-banner', text);
  }

  // A status read that started after this call has been drawn.
  async nextDraw() {
    const seen = await this.page.evaluate(() => window.__bridge.callsOf('status').length);
    await eventually(async () => {
      const now = await this.page.evaluate(() => window.__bridge.callsOf('status').length);
      assert.ok(now >= seen + 2, 'waiting for a fresh status read');
    });
  }

  async close() {
    const bridge = await this.page.evaluate(() => ({
      badCalls: window.__bridge.badCalls,
      cspViolations: window.__bridge.cspViolations,
    })).catch(() => ({ badCalls: [], cspViolations: [] }));
    await this.context.close();
    assert.deepEqual(bridge.badCalls, [], 'calls the program would refuse for their arguments');
    assert.deepEqual(bridge.cspViolations, [], 'content security policy violations');
    assert.deepEqual(this.errors, [], 'errors in the page');
  }
}

// Registers the suite's server and browser; `open` gives a fresh page (its own storage) per call.
export function pageSuite() {
  let server;
  let browser;
  let baseUrl;
  let opened = [];

  before(async () => {
    server = await servePage(UI_ROOT);
    baseUrl = 'http://127.0.0.1:' + server.address().port;
    browser = await launchChromium();
  });

  afterEach(async () => {
    const pages = opened;
    opened = [];
    for (const ui of pages) await ui.close();
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await new Promise((done) => server.close(done));
  });

  return {
    // A page file of ui/ on its own, without the stand-in bridge (the pointer ring's page).
    async openPlain(name, { viewport = { width: 64, height: 64 }, deviceScaleFactor = 1 } = {}) {
      const context = await browser.newContext({ viewport, deviceScaleFactor });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push('page error: ' + error.message));
      page.on('console', (message) => {
        if (message.type() === 'error') errors.push('console error: ' + message.text());
      });
      await page.goto(baseUrl + '/' + name);
      return { page, errors, close: () => context.close() };
    },

    // options: status (the stand-in agent's Status), storage (local storage to start with),
    // bridge (settings of the stand-in bridge), colorScheme ("light" or "dark").
    // platform: what the web view's navigator.platform says (the system the program runs on).
    async open({ status, storage, bridge, colorScheme = 'light', platform } = {}) {
      const context = await browser.newContext({
        viewport: { width: 920, height: 700 },
        colorScheme,
        reducedMotion: 'reduce',
      });
      const page = await context.newPage();
      const ui = new PageUnderTest(context, page);
      opened.push(ui);
      if (platform !== undefined) {
        await page.addInitScript((name) => {
          Object.defineProperty(Navigator.prototype, 'platform', { get: () => name });
        }, platform);
      }
      await page.addInitScript(installFakeBridge, { status, storage, bridge });
      await page.goto(baseUrl + '/index.html');
      await ui.expectText('#footer', 'Orvanta Agent ' + status.version);
      return ui;
    },
  };
}
