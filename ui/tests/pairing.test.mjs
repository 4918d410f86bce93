// The pair panel and the code panel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, pageSuite } from './harness.mjs';
import { unpaired, waiting } from './statuses.mjs';

const suite = pageSuite();

test('the pair panel shows the note and the refusal message only when there is one', async () => {
  const cases = [
    { status: unpaired(), note: null, message: null },
    { status: unpaired({ note: 'Orvanta Cloud could not be told. Unpair this PC in Orvanta too, under Devices.' }),
      note: 'Orvanta Cloud could not be told. Unpair this PC in Orvanta too, under Devices.', message: null },
    { status: unpaired({ state: 'refused', message: 'That agent name is already taken.' }),
      note: null, message: 'That agent name is already taken.' },
  ];
  await Promise.all(cases.map(async ({ status, note, message }) => {
    const ui = await suite.open({ status });
    await ui.expectVisible('#panel-pair');
    await ui.expectVisible('#panel-code', false);
    await ui.expectVisible('#panel-paired', false);
    await ui.expectVisible('#agent-chip', false);
    assert.equal(await ui.textOf('#device-name'), 'Studio PC');
    assert.equal(await ui.textOf('.pair-card h2'), 'Pair this PC');
    assert.equal(await ui.textOf('.pair-card .lead'),
      'Pair this PC with Orvanta to let one agent run the programs you allow here and use the folders you pick. Pairing makes a new agent.');
    const field = ui.page.getByLabel('Name for the new agent');
    assert.equal(await field.getAttribute('placeholder'), 'PC helper');
    assert.equal(await field.getAttribute('maxlength'), '60');
    assert.equal(await ui.$('#pair-note').isVisible(), note !== null);
    assert.equal(await ui.$('#pair-message').isVisible(), message !== null);
    if (note) assert.equal(await ui.textOf('#pair-note'), note);
    if (message) assert.equal(await ui.textOf('#pair-message'), message);
  }));
});

test('Pair sends the name as typed, stays disabled until it ends, then shows the code', async () => {
  const ui = await suite.open({ status: unpaired(), bridge: { holds: { start_pairing: true } } });
  await ui.page.getByLabel('Name for the new agent').fill('  Studio helper ');
  await ui.button('Pair').click();
  await ui.expectCall('start_pairing', { name: '  Studio helper ' });
  assert.equal(await ui.$('#pair-button').isDisabled(), true);
  await ui.run(() => window.__bridge.release('start_pairing'));
  await ui.expectVisible('#panel-code');
  await ui.expectText('#pair-code', 'K7QD-M2XP');
  assert.equal(await ui.$('#code-agent-name').textContent(), '  Studio helper ');
  assert.equal(await ui.$('#pair-button').isDisabled(), false);
});

test('a refused pairing shows the refusal in the banner and keeps the pair panel', async () => {
  const ui = await suite.open({ status: unpaired(), bridge: { refusals: { start_pairing: 'Orvanta Cloud could not be reached.' } } });
  await ui.page.getByLabel('Name for the new agent').fill('Helper');
  await ui.button('Pair').click();
  await ui.expectBanner('Orvanta Cloud could not be reached.');
  await ui.expectVisible('#panel-pair');
  assert.equal(await ui.button('Pair').isDisabled(), false);
});

test('the code panel shows the code and the name', async () => {
  const ui = await suite.open({ status: waiting() });
  await ui.expectVisible('#panel-code');
  assert.equal(await ui.textOf('#panel-code .lead'), 'Type this code in Orvanta, under Devices:');
  assert.equal(await ui.textOf('#panel-code .lead b'), 'Devices');
  assert.equal(await ui.textOf('#pair-code'), 'K7QD-M2XP');
  assert.equal(await ui.textOf('.code-name'), 'The agent will be called Studio helper.');
  assert.equal(await ui.textOf('#code-agent-name'), 'Studio helper');
});

test('the time line shows minutes and seconds, or that the code ran out', async () => {
  const times = [
    [545, 'Valid for 9:05.'],
    [125, 'Valid for 2:05.'],
    [60, 'Valid for 1:00.'],
    [1, 'Valid for 0:01.'],
    [0, 'The code has run out.'],
    [null, ''],
  ];
  await Promise.all(times.map(async ([seconds, line]) => {
    const ui = await suite.open({ status: waiting({ expires_in: seconds }) });
    await ui.expectText('#code-expiry', line);
  }));
});

test('the time line counts down to the end of the code', async () => {
  const ui = await suite.open({ status: waiting() });
  await ui.run(() => window.__bridge.countdown(2));
  await ui.expectText('#code-expiry', 'Valid for 0:01.');
  await ui.expectText('#code-expiry', 'The code has run out.');
});

test('the copy button copies the trimmed code and reads Copied for a while', async () => {
  const ui = await suite.open({ status: waiting({ code: ' K7QD-M2XP ' }) });
  const copy = ui.$('#copy-code');
  assert.equal(await copy.getAttribute('title'), 'Copy the code');
  await copy.click();
  await ui.expectText('#copy-text', 'Copied');
  assert.deepEqual(await ui.run(() => window.__bridge.clipboard), ['K7QD-M2XP']);
  assert.equal(await copy.getAttribute('title'), 'Copied');
  assert.equal(await copy.getAttribute('aria-label'), 'Copied');
  assert.equal(await ui.$('#icon-check').isVisible(), true);
  assert.equal(await ui.$('#icon-copy').isVisible(), false);
  await eventually(async () => assert.equal(await ui.textOf('#copy-text'), 'Copy the code'), { timeout: 4000 });
  assert.equal(await copy.getAttribute('title'), 'Copy the code');
  assert.equal(await copy.getAttribute('aria-label'), 'Copy the code');
  assert.equal(await ui.$('#icon-copy').isVisible(), true);
});

test('the copy button keeps its size while it reads Copied, so the pointer stays on it', async () => {
  const ui = await suite.open({ status: waiting() });
  const copy = ui.$('#copy-code');
  const before = await copy.boundingBox();
  // Clicked at its right end, where a narrower "Copied" button would slip from under the pointer.
  await copy.click({ position: { x: before.width - 4, y: before.height / 2 } });
  await ui.expectText('#copy-text', 'Copied');
  assert.deepEqual(await copy.boundingBox(), before);
  // The tooltip the pointer finds there reads as the label does.
  const under = await ui.run(({ x, y }) => {
    const node = document.elementFromPoint(x, y).closest('[title]');
    return { title: node && node.title, label: document.getElementById('copy-text').textContent };
  }, { x: before.x + before.width - 4, y: before.y + before.height / 2 });
  assert.deepEqual(under, { title: 'Copied', label: 'Copied' });
});

test('a clipboard that refuses changes nothing on the page', async () => {
  const ui = await suite.open({ status: waiting(), bridge: { clipboardRefuses: true } });
  await ui.$('#copy-code').click();
  await eventually(async () => assert.equal(await ui.run(() => window.__bridge.clipboardAttempts), 1));
  assert.equal(await ui.textOf('#copy-text'), 'Copy the code');
  await ui.expectVisible('#error-banner', false);
});

test('Cancel on the code panel cancels the pairing', async () => {
  const ui = await suite.open({ status: waiting() });
  await ui.button('Cancel').click();
  await ui.expectCall('cancel_pairing', {});
  await ui.expectVisible('#panel-pair');
});
