// The page as a whole: its header and footer, the status reads, the tab it chooses, the context
// menu, and screenshots of how it looks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { ARTIFACTS, eventually, pageSuite } from './harness.mjs';
import { busyAgent, paired, program, skill, waiting } from './statuses.mjs';

const suite = pageSuite();

test('the header shows the device and, while paired, the agent chip', async () => {
  const ui = await suite.open({ status: paired({ agent: { name: 'studio-helper', label: '' }, connected: false }) });
  assert.equal(await ui.textOf('.band h1'), 'Orvanta Agent');
  assert.equal(await ui.textOf('#device-name'), 'Studio PC');
  await ui.expectVisible('#agent-chip');
  assert.equal(await ui.textOf('#agent-label'), 'studio-helper');
  assert.equal(await ui.textOf('#agent-handle'), '@studio-helper');
  assert.equal(await ui.textOf('#connection-text'), 'Not connected');
  await ui.setStatus({ agent: { name: 'studio-helper', label: 'Studio helper' }, connected: true });
  await ui.expectText('#connection-text', 'Connected');
  assert.equal(await ui.textOf('#agent-label'), 'Studio helper');
  assert.equal(await ui.textOf('#footer'), 'Orvanta Agent 0.2.0');
});

test('the header keeps its height when the agent chip appears', async () => {
  const ui = await suite.open({ status: waiting() });
  await ui.expectVisible('#panel-code');
  const height = () => ui.run(() => document.querySelector('.band').getBoundingClientRect().height);
  const before = await height();
  await ui.setStatus(paired({ agent: { name: 'studio-helper', label: 'Studio helper' } }));
  await ui.expectVisible('#agent-chip');
  assert.equal(await height(), before);
  // The chip fits inside the band.
  const box = await ui.run(() => {
    const band = document.querySelector('.band').getBoundingClientRect();
    const chip = document.getElementById('agent-chip').getBoundingClientRect();
    return { inside: chip.top >= band.top && chip.bottom <= band.bottom };
  });
  assert.deepEqual(box, { inside: true });
});

test('only the area under the header scrolls, so its scrollbar starts below the header', async () => {
  const many = Array.from({ length: 30 }, (_, i) => program('tool-' + i, 'waiting'));
  const ui = await suite.open({ status: paired({ programs: many, waiting: many.length }) });
  await ui.expectVisible('#programs-section');
  const layout = await ui.run(() => {
    const page = document.scrollingElement;
    const content = document.getElementById('content');
    const band = document.querySelector('.band').getBoundingClientRect();
    return {
      pageScrolls: page.scrollHeight > page.clientHeight,
      contentScrolls: content.scrollHeight > content.clientHeight,
      contentStartsUnderHeader: content.getBoundingClientRect().top === band.bottom,
      contentEndsAtTheBottom: content.getBoundingClientRect().bottom === window.innerHeight,
    };
  });
  assert.deepEqual(layout, {
    pageScrolls: false, contentScrolls: true, contentStartsUnderHeader: true, contentEndsAtTheBottom: true,
  });
  // Scrolled to its end, the header is still where it was and the footer can be reached.
  await ui.run(() => { const content = document.getElementById('content'); content.scrollTop = content.scrollHeight; });
  assert.equal(await ui.run(() => document.querySelector('.band').getBoundingClientRect().top), 0);
  assert.equal(await ui.$('#footer').isVisible(), true);
  assert.equal(await ui.run(() => {
    const footer = document.getElementById('footer').getBoundingClientRect();
    return footer.bottom <= window.innerHeight + 0.5;
  }), true);
});

test('status is read about once a second', async () => {
  const ui = await suite.open({ status: paired() });
  const before = (await ui.callsOf('status')).length;
  await new Promise((wake) => setTimeout(wake, 2500));
  const after = (await ui.callsOf('status')).length;
  assert.ok(after - before >= 2, `expected at least 2 reads in 2.5 s, saw ${after - before}`);
  assert.ok(after - before <= 4, `expected no more than 4 reads in 2.5 s, saw ${after - before}`);
});

test('a failed status read shows its text; a later read does not clear it', async () => {
  const ui = await suite.open({ status: paired() });
  await ui.run(() => { window.__bridge.refusals.status = 'The agent is not ready yet.'; });
  await ui.expectBanner('The agent is not ready yet.');
  await ui.run(() => { delete window.__bridge.refusals.status; });
  await ui.nextDraw();
  await ui.expectBanner('The agent is not ready yet.');
});

test('the first tab follows what waits, what is stored and what is offered', async () => {
  const offers = { programs: [program('git', 'approved')] };
  const cases = [
    { name: 'an offer waiting at the first draw beats the stored tab',
      storage: { 'orvanta-tab': 'settings' }, status: paired({ programs: [program('ffmpeg', 'waiting')] }), tab: 'programs' },
    { name: 'a stored Programs tab with nothing offered becomes Settings',
      storage: { 'orvanta-tab': 'programs' }, status: paired(), tab: 'settings', stored: 'settings' },
    { name: 'the stored tab', storage: { 'orvanta-tab': 'folders' }, status: paired(offers), tab: 'folders' },
    { name: 'nothing stored, offers', storage: {}, status: paired(offers), tab: 'programs' },
    { name: 'nothing stored, no offers', storage: {}, status: paired(), tab: 'settings' },
    { name: 'an unknown stored value', storage: { 'orvanta-tab': 'history' }, status: paired(offers), tab: 'programs' },
  ];
  await Promise.all(cases.map(async ({ name, storage, status, tab, stored }) => {
    const ui = await suite.open({ status, storage });
    await ui.expectVisible('#tabpanel-' + tab);
    const tabs = await ui.run(() => [...document.querySelectorAll('[role="tab"]')].map((node) => ({
      tab: node.dataset.tab, selected: node.getAttribute('aria-selected'), tabIndex: node.tabIndex,
    })));
    for (const entry of tabs) {
      const chosen = entry.tab === tab;
      assert.deepEqual(entry, { tab: entry.tab, selected: String(chosen), tabIndex: chosen ? 0 : -1 }, name);
    }
    if (stored) assert.equal(await ui.run(() => localStorage.getItem('orvanta-tab')), stored, name);
  }));
});

test('later draws keep the tab the person chose, which is remembered', async () => {
  const ui = await suite.open({ status: paired({ programs: [program('ffmpeg', 'waiting')] }) });
  await ui.expectVisible('#tabpanel-programs');
  await ui.$('#tab-settings').click();
  await ui.expectVisible('#tabpanel-settings');
  assert.equal(await ui.run(() => localStorage.getItem('orvanta-tab')), 'settings');
  await ui.setStatus({ skills: [skill('reporter', 'waiting')] });
  await ui.expectText('#waiting-count', '2');
  await ui.expectVisible('#tabpanel-settings');

  // Arrow keys move between the tabs.
  await ui.$('#tab-settings').focus();
  await ui.page.keyboard.press('ArrowLeft');
  await ui.expectVisible('#tabpanel-folders');
  assert.equal(await ui.run(() => document.activeElement.id), 'tab-folders');
});

test('the context menu is suppressed except on input fields', async () => {
  const ui = await suite.open({ status: paired() });
  const prevented = (selector) => ui.run((s) => {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.querySelector(s).dispatchEvent(event);
    return event.defaultPrevented;
  }, selector);
  assert.equal(await prevented('.band h1'), true);
  assert.equal(await prevented('#footer'), true);
  assert.equal(await prevented('#pair-name'), false);
  assert.equal(await prevented('#folder-description'), false);
});

test('screenshots of the Programs tab and of the pairing code, light and dark', async () => {
  await mkdir(ARTIFACTS, { recursive: true });
  const shots = [
    { file: 'programs-light.png', status: busyAgent(), colorScheme: 'light', ready: '#program-list > article:first-child' },
    { file: 'programs-dark.png', status: busyAgent(), colorScheme: 'dark', ready: '#program-list > article:first-child' },
    { file: 'code-light.png', status: waiting(), colorScheme: 'light', ready: '#pair-code' },
    { file: 'code-dark.png', status: waiting(), colorScheme: 'dark', ready: '#pair-code' },
  ];
  await Promise.all(shots.map(async ({ file, status, colorScheme, ready }) => {
    const ui = await suite.open({ status, colorScheme });
    await ui.expectVisible(ready);
    await eventually(async () => assert.equal(await ui.run(() => document.fonts.status), 'loaded'));
    await ui.page.screenshot({ path: join(ARTIFACTS, file), fullPage: true });
  }));
});

// Records every change of the document from now on; `changes()` gives where each one landed (the
// id of the nearest element that has one) and empties the list.
async function watchDocument(ui) {
  await ui.run(() => {
    window.__changes = [];
    new MutationObserver((records) => {
      for (const record of records) {
        let node = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
        while (node && !node.id) node = node.parentElement;
        window.__changes.push(node ? node.id : '(document)');
      }
    }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  return {
    changes: () => ui.run(() => window.__changes.splice(0)),
  };
}

test('a status read that brings nothing new changes nothing in the document, on every tab', async () => {
  const ui = await suite.open({ status: busyAgent({ paused: true, waiting: 2 }) });
  for (const tab of ['programs', 'folders', 'settings']) {
    await ui.$('#tab-' + tab).click();
    await ui.expectVisible('#tabpanel-' + tab);
    await ui.nextDraw();
    const watch = await watchDocument(ui);
    await ui.nextDraw();
    await ui.nextDraw();
    assert.deepEqual(await watch.changes(), [], tab);
  }
});

test('a changed status changes only the nodes that show what changed', async () => {
  const ui = await suite.open({ status: busyAgent() });
  await ui.nextDraw();
  const watch = await watchDocument(ui);
  await ui.setStatus({ connected: false });
  await ui.expectText('#connection-text', 'Not connected');
  await ui.nextDraw();
  assert.deepEqual([...new Set(await watch.changes())].sort(), ['connection', 'connection-text']);

  // While a code is shown, each second changes its time line and nothing else.
  await ui.setStatus({ state: 'waiting', code: 'K7QD-M2XP', name: 'Studio helper', agent: null });
  await ui.run(() => window.__bridge.countdown(600));
  await ui.expectVisible('#panel-code');
  await ui.nextDraw();
  await watch.changes();
  await ui.nextDraw();
  await ui.nextDraw();
  assert.deepEqual([...new Set(await watch.changes())], ['code-expiry']);
});

test('while the window is hidden the page reads no status; shown again, it reads at once', async () => {
  const ui = await suite.open({ status: paired() });
  await ui.nextDraw();
  const setHidden = (hidden) => ui.run((value) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (value ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
    return window.__bridge.callsOf('status').length;  // the reads started by the change itself
  }, hidden);
  await setHidden(true);
  const before = (await ui.callsOf('status')).length;
  await new Promise((wake) => setTimeout(wake, 2500));
  assert.equal((await ui.callsOf('status')).length, before, 'status was read while hidden');

  await ui.setStatus({ connected: false });
  assert.equal(await setHidden(false), before + 1, 'no read when shown');
  await ui.expectText('#connection-text', 'Not connected');
});
