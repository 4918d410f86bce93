// The page script that defines `window.orvanta` over the web view's message channel
// (`window.chrome.webview`), run in Chromium on the Windows app origin. A stand-in channel,
// installed before the script, records what the script posts and hands it answers as message
// events, the way the program answers: { id, value } or { id, error }.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { promisify } from 'node:util';
import { launchChromium } from './harness.mjs';

const KEY = '9c41e07b2d5fa3861b0e4c7d95f2a6e8';
const APP = 'https://app.orvanta.invalid';
const OTHER = 'https://other.invalid';

const BUILD_HINT =
  'build it with `cmake --build build/test --target bridge_script_print` (ui/run-tests finds it there) ' +
  'or set ORVANTA_BRIDGE_SCRIPT_PRINT to the program';

async function bridgeScript() {
  const program = process.env.ORVANTA_BRIDGE_SCRIPT_PRINT;
  if (!program) throw new Error('ORVANTA_BRIDGE_SCRIPT_PRINT is not set: ' + BUILD_HINT + '.');
  if (!existsSync(program)) throw new Error(program + ' does not exist: ' + BUILD_HINT + '.');
  const { stdout } = await promisify(execFile)(program, [KEY, 'https', new URL(APP).host]);
  return stdout;
}

// The pages served, on every origin of ORIGINS; every other request is refused here, so nothing
// leaves the machine.
const ORIGINS = new Set([APP, OTHER, 'http://app.orvanta.invalid', 'https://app.orvanta.invalid:8443']);
const PAGE = '<!doctype html><meta charset="utf-8"><title>page</title>';
const PAGES = {
  '/index.html': PAGE,
  '/with-frames.html':
    PAGE + `<iframe name="own" src="${APP}/index.html"></iframe><iframe name="other" src="${OTHER}/index.html"></iframe>`,
};

// The stand-in message channel (serialised by addInitScript: self-contained). The test reads
// `window.__webview.posted` and answers through `window.__webview.answer(data)`.
function installStandInWebView() {
  const posted = [];
  const listeners = [];
  const webview = {
    postMessage(message) {
      posted.push(message);
    },
    addEventListener(type, listener) {
      if (type === 'message') listeners.push(listener);
    },
  };
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = webview;
  window.__webview = {
    posted,
    answer(data) {
      for (const listener of listeners) listener({ data });
    },
  };
}

let script;
let browser;
let contexts = [];

before(async () => {
  script = await bridgeScript();
  browser = await launchChromium();
});

afterEach(async () => {
  const opened = contexts;
  contexts = [];
  for (const { context, errors } of opened) {
    await context.close();
    assert.deepEqual(errors, [], 'errors in the page');
  }
});

after(async () => {
  if (browser) await browser.close();
});

async function open(url) {
  const context = await browser.newContext();
  const errors = [];
  contexts.push({ context, errors });
  await context.route('**/*', (route) => {
    const address = new URL(route.request().url());
    const body = PAGES[address.pathname];
    if (!ORIGINS.has(address.origin) || body === undefined) return route.abort();
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body });
  });
  await context.addInitScript(installStandInWebView);
  await context.addInitScript({ content: script });
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return page;
}

test('invoke posts JSON text with the key, the command, the arguments and a fresh numeric id', async () => {
  const page = await open(APP + '/index.html');
  const cases = [
    { command: 'status', args: undefined, sent: {} },
    { command: 'open_folder', args: { path: 'C:\\Users\\Ana Lúcia\\Documents' }, sent: { path: 'C:\\Users\\Ana Lúcia\\Documents' } },
    { command: 'set_settings', args: { limits: [1, { deep: null }], on: true }, sent: { limits: [1, { deep: null }], on: true } },
  ];
  const posted = await page.evaluate((calls) => {
    for (const { command, args } of calls) {
      if (args === undefined) window.orvanta.invoke(command);
      else window.orvanta.invoke(command, args);
    }
    return window.__webview.posted;
  }, cases);
  assert.equal(posted.length, cases.length);
  const ids = new Set();
  cases.forEach(({ command, sent }, index) => {
    assert.equal(typeof posted[index], 'string', command);
    const message = JSON.parse(posted[index]);
    assert.deepEqual(Object.keys(message).sort(), ['args', 'command', 'id', 'key'], command);
    assert.equal(message.key, KEY, command);
    assert.equal(message.command, command);
    assert.deepEqual(message.args, sent, command);
    assert.ok(Number.isInteger(message.id), command + ': id ' + message.id);
    ids.add(message.id);
  });
  assert.equal(ids.size, cases.length, 'each call has its own id');
});

test('an answer settles the call of its id: a value resolves it, an error rejects it with the text', async () => {
  const page = await open(APP + '/index.html');
  const cases = [
    { answer: { value: { state: 'linked', seconds: 42 } }, settled: { resolved: { state: 'linked', seconds: 42 } } },
    { answer: { value: null }, settled: { resolved: null } },
    { answer: { value: 'text' }, settled: { resolved: 'text' } },
    { answer: { value: [] }, settled: { resolved: [] } },
    { answer: { error: 'Orvanta Agent could not read that call.' }, settled: { rejected: 'Orvanta Agent could not read that call.' } },
    { answer: { error: '' }, settled: { rejected: '' } },
  ];
  for (const { answer, settled } of cases) {
    const outcome = await page.evaluate((answer) => {
      const call = window.orvanta.invoke('status');
      const id = JSON.parse(window.__webview.posted.at(-1)).id;
      window.__webview.answer({ id, ...answer });
      return call.then((value) => ({ resolved: value }), (error) => ({ rejected: error }));
    }, answer);
    assert.deepEqual(outcome, settled, JSON.stringify(answer));
  }
});

test('answers that no call waits for change nothing, and later answers still match', async () => {
  const page = await open(APP + '/index.html');
  const outcome = await page.evaluate(async () => {
    const { posted, answer } = window.__webview;
    const idOfLast = () => JSON.parse(posted.at(-1)).id;
    const state = (call) => Promise.race([
      call.then((value) => ({ resolved: value }), (error) => ({ rejected: error })),
      new Promise((wake) => setTimeout(() => wake('waiting'), 50)),
    ]);
    const first = window.orvanta.invoke('status');
    const id = idOfLast();
    for (const stray of [
      { id: id + 1, value: 'stray' },
      { id: String(id), value: 'stray' },
      { value: 'stray' },
      { id: null, error: 'stray' },
      null,
      'stray',
      JSON.stringify({ id, value: 'stray' }),
    ]) answer(stray);
    const afterStrays = await state(first);
    answer({ id, value: 'first' });
    const firstSettled = await state(first);
    const second = window.orvanta.invoke('status');
    answer({ id, value: 'again' });
    const secondAfterRepeat = await state(second);
    answer({ id: idOfLast(), value: 'second' });
    return { afterStrays, firstSettled, secondAfterRepeat, secondSettled: await state(second) };
  });
  assert.deepEqual(outcome, {
    afterStrays: 'waiting',
    firstSettled: { resolved: 'first' },
    secondAfterRepeat: 'waiting',
    secondSettled: { resolved: 'second' },
  });
});

test('two calls in flight, answered out of order, each get their own answer', async () => {
  const page = await open(APP + '/index.html');
  const outcome = await page.evaluate(async () => {
    const { posted, answer } = window.__webview;
    const first = window.orvanta.invoke('choose_folder');
    const second = window.orvanta.invoke('status');
    const [firstId, secondId] = posted.map((text) => JSON.parse(text).id);
    answer({ id: secondId, value: { state: 'linked' } });
    answer({ id: firstId, error: 'No folder was chosen.' });
    const settle = (call) => call.then((value) => ({ resolved: value }), (error) => ({ rejected: error }));
    return [await settle(first), await settle(second)];
  });
  assert.deepEqual(outcome, [{ rejected: 'No folder was chosen.' }, { resolved: { state: 'linked' } }]);
});

test('the page cannot replace or change window.orvanta, nor what invoke posts to', async () => {
  const page = await open(APP + '/index.html');
  await page.evaluate(() => {
    window.__original = { bridge: window.orvanta, invoke: window.orvanta.invoke };
    window.__stolen = [];
    window.__spy = (message) => window.__stolen.push(message);
  });
  const attempts = {
    'assigning window.orvanta': () => { window.orvanta = { invoke: window.__spy }; },
    'defining window.orvanta again': () => {
      Object.defineProperty(window, 'orvanta', { value: { invoke: window.__spy } });
    },
    'deleting window.orvanta': () => { delete window.orvanta; },
    'assigning invoke': () => { window.orvanta.invoke = window.__spy; },
    'defining invoke again': () => { Object.defineProperty(window.orvanta, 'invoke', { value: window.__spy }); },
    'adding a property': () => { window.orvanta.extra = window.__spy; },
    'changing the prototype': () => { Object.setPrototypeOf(window.orvanta, { invoke: window.__spy }); },
    'replacing the channel\'s postMessage': () => { window.chrome.webview.postMessage = window.__spy; },
    'replacing the channel': () => { window.chrome.webview = { postMessage: window.__spy, addEventListener() {} }; },
  };
  for (const [name, attempt] of Object.entries(attempts)) {
    const seen = await page.evaluate((source) => {
      try {
        (0, eval)('(' + source + ')')();
      } catch {
        // a refused change may throw; what counts is what is left
      }
      const before = window.__webview.posted.length;
      window.orvanta.invoke('status');
      return {
        same: window.orvanta === window.__original.bridge && window.orvanta.invoke === window.__original.invoke,
        keys: Object.getOwnPropertyNames(window.orvanta),
        frozen: Object.isFrozen(window.orvanta),
        posted: window.__webview.posted.length - before,
        stolen: window.__stolen.length,
      };
    }, attempt.toString());
    assert.deepEqual(seen, { same: true, keys: ['invoke'], frozen: true, posted: 1, stolen: 0 }, name);
  }
});

test('there is no window.orvanta on any other origin or in a child frame of the app\'s page', async () => {
  const cases = [
    { name: 'another origin', url: OTHER + '/index.html' },
    { name: 'the app\'s host over http', url: 'http://app.orvanta.invalid/index.html' },
    { name: 'the app\'s host on another port', url: 'https://app.orvanta.invalid:8443/index.html' },
    { name: 'a child frame of the app\'s own origin', url: APP + '/with-frames.html', frame: 'own' },
    { name: 'a child frame of another origin', url: APP + '/with-frames.html', frame: 'other' },
  ];
  for (const { name, url, frame } of cases) {
    const page = await open(url);
    const target = frame === undefined ? page.mainFrame() : page.frame({ name: frame });
    assert.ok(target, name + ': frame loaded');
    const seen = await target.evaluate(() => ({
      bridge: typeof window.orvanta,
      channel: typeof window.chrome.webview.postMessage,
      posted: window.__webview.posted.length,
    }));
    assert.deepEqual(seen, { bridge: 'undefined', channel: 'function', posted: 0 }, name);
    if (frame !== undefined) {
      assert.equal(await page.evaluate(() => typeof window.orvanta), 'object', name + ': the top frame has it');
    }
  }
});
