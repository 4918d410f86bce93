// The Settings tab: the switches and their confirmations, pause, start at sign-in, appearance
// and unpairing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, pageSuite } from './harness.mjs';
import { paired, program, skill, unpaired, waiting } from './statuses.mjs';

const suite = pageSuite();

const CONFIRMED = [
  {
    id: 'any-program', command: 'set_any_program', key: 'any_program', name: 'Run any program',
    question: 'Let Orvanta run any program it chooses on this PC, as you, without asking first? Only turn this on for an agent you trust with this PC.',
  },
  {
    id: 'screen-control', command: 'set_screen_control', key: 'screen_control', name: 'See and control the screen',
    question: 'Let Orvanta see this screen and use the mouse and keyboard, as you? It can then do anything you could do here, including in other apps. Only turn this on while you want it to.',
  },
  {
    id: 'dev-access', command: 'set_dev_access', key: 'dev_access', name: 'Work as a developer',
    question: 'Let Orvanta run any command and change any file on this PC, as you, without asking first? It can do anything you can do in a terminal. Only turn this on for an agent you trust with this PC, while you want it.',
  },
  {
    id: 'android-dev', command: 'set_android_dev', key: 'android_dev', name: 'Use Android phones',
    question: 'Let Orvanta use the Android phones plugged into this PC through adb — tap, type, install and uninstall apps and run adb shell commands — without asking first?',
  },
];

async function openSettings(options = {}) {
  const ui = await suite.open({ status: paired(), ...options });
  await ui.expectVisible('#tabpanel-settings');
  return ui;
}

test('the settings rows, in their groups and order', async () => {
  const ui = await openSettings();
  assert.deepEqual(await ui.$('#tabpanel-settings h2').allTextContents(), ['What Orvanta may do on this PC', 'App', 'Pairing']);
  const names = (await ui.$('#tabpanel-settings .row-name').allInnerTexts()).map((text) => text.trim());
  assert.deepEqual(names, [
    'Run programs on this PC', 'Run any program', 'See and control the screen', 'Work as a developer',
    'Use Android phones', 'Start at sign-in', 'Appearance', 'Unpair this PC from its agent in Orvanta.',
  ]);
  assert.equal(await ui.page.getByRole('switch', { name: 'Start at sign-in' }).isChecked(), false);
  assert.equal(await ui.page.getByRole('switch', { name: 'Run programs on this PC' }).isChecked(), true);
  for (const { id } of CONFIRMED) {
    assert.equal(await ui.$('#row-' + id + ' .on-tag').isVisible(), false, id);
  }
});

test('turning a powerful switch on only asks; Cancel leaves it off, Turn on sends on true', async () => {
  const ui = await openSettings();
  for (const { id, question } of CONFIRMED) {
    await ui.$('#switch-' + id).click();
    await ui.expectVisible('#confirm-' + id);
    assert.equal(await ui.textOf('#confirm-' + id + ' p'), question);
    assert.equal(await ui.$('#switch-' + id).isChecked(), false, id);
  }
  await ui.nextDraw();
  for (const { id, command } of CONFIRMED) {
    assert.equal(await ui.$('#switch-' + id).isChecked(), false, id + ' stays off across redraws');
    await ui.expectNoCall(command);
  }

  // Even while the agent already has it on, an open question keeps the switch drawn off.
  await ui.setStatus({ android_dev: true });
  await ui.nextDraw();
  assert.equal(await ui.$('#switch-android-dev').isChecked(), false);
  await ui.setStatus({ android_dev: false });

  for (const { id, command, key } of CONFIRMED) {
    await ui.$('#confirm-' + id).getByRole('button', { name: 'Cancel' }).click();
    await ui.expectVisible('#confirm-' + id, false);
    assert.equal(await ui.$('#switch-' + id).isChecked(), false);
    await ui.expectNoCall(command);

    await ui.$('#switch-' + id).click();
    await ui.$('#confirm-' + id).getByRole('button', { name: 'Turn on' }).click();
    await ui.expectVisible('#confirm-' + id, false);
    await ui.expectCall(command, { on: true });
    assert.equal(await ui.$('#switch-' + id).isChecked(), true);
    await eventually(async () => assert.equal(await ui.run((k) => window.__bridge.status[k], key), true));
    await ui.expectVisible('#row-' + id + ' .on-tag');
    assert.equal(await ui.$('#row-' + id).evaluate((node) => node.classList.contains('is-on')), true);
  }
});

test('turning a powerful switch off sends on false at once, without a question', async () => {
  const on = Object.fromEntries(CONFIRMED.map(({ key }) => [key, true]));
  const ui = await openSettings({ status: paired(on) });
  for (const { id, command } of CONFIRMED) {
    await eventually(async () => assert.equal(await ui.$('#switch-' + id).isChecked(), true));
    await ui.$('#switch-' + id).click();
    await ui.expectCall(command, { on: false });
    assert.equal(await ui.$('#confirm-' + id).isVisible(), false);
    await ui.expectVisible('#row-' + id + ' .on-tag', false);
    assert.equal(await ui.$('#switch-' + id).isChecked(), false);
  }
});

test('Run programs on this PC sends set_paused with the opposite of the switch', async () => {
  const ui = await openSettings();
  const run = ui.page.getByRole('switch', { name: 'Run programs on this PC' });
  await run.click();
  await ui.expectCall('set_paused', { paused: true });
  await eventually(async () => assert.equal(await run.isChecked(), false));
  await run.click();
  await ui.expectCall('set_paused', { paused: false });
  await eventually(async () => assert.equal(await run.isChecked(), true));
});

test('Start at sign-in sends the switch; a refusal shows and the next status puts it back', async () => {
  const ui = await openSettings();
  const autostart = ui.page.getByRole('switch', { name: 'Start at sign-in' });
  await autostart.click();
  await ui.expectCall('set_autostart', { on: true });
  await eventually(async () => assert.equal(await autostart.isChecked(), true));

  const refusal = 'Start at sign-in could not be turned off: Permission denied (os error 13)';
  await ui.run((text) => { window.__bridge.refusals.set_autostart = text; }, refusal);
  await autostart.click();
  await ui.expectCall('set_autostart', { on: false });
  await ui.expectBanner(refusal);
  await eventually(async () => assert.equal(await autostart.isChecked(), true));
});

test('appearance: System, Light and Dark are stored, applied and sent to the window', async () => {
  const ui = await openSettings();
  await ui.expectCall('set_theme', { theme: null });
  const pressed = () => ui.$('[data-theme-choice][aria-pressed="true"]').allTextContents();
  const mark = () => ui.run(() => document.documentElement.dataset.theme || null);
  const stored = () => ui.run(() => localStorage.getItem('orvanta-theme'));
  const background = () => ui.run(() => getComputedStyle(document.body).backgroundColor);
  assert.deepEqual(await pressed(), ['System']);
  const lightBackground = await background();

  const steps = [
    ['Dark', 'dark', 'dark'],
    ['Light', 'light', 'light'],
    ['System', null, null],
  ];
  for (const [choice, value, theme] of steps) {
    await ui.button(choice).click();
    await ui.expectCall('set_theme', { theme });
    assert.deepEqual(await pressed(), [choice]);
    assert.equal(await mark(), value);
    assert.equal(await stored(), value);
    assert.equal((await background()) === lightBackground, choice !== 'Dark', choice);
  }

  // A stored choice is applied at load, before the page is drawn.
  await ui.button('Dark').click();
  await ui.page.reload();
  assert.equal(await mark(), 'dark');
  await ui.expectCall('set_theme', { theme: 'dark' });
  await eventually(async () => assert.deepEqual(await pressed(), ['Dark']));
});

test('unmarked, the page follows a dark system; Light wins over it', async () => {
  const ui = await openSettings({ colorScheme: 'dark' });
  const background = () => ui.run(() => getComputedStyle(document.body).backgroundColor);
  const darkBackground = await background();
  await ui.button('Light').click();
  await eventually(async () => assert.notEqual(await background(), darkBackground));
  await ui.button('System').click();
  await eventually(async () => assert.equal(await background(), darkBackground));
});

test('Unpair… asks in place of its row; Keep it paired keeps, Unpair unpairs', async () => {
  const note = 'Orvanta Cloud could not be told. Unpair this PC in Orvanta too, under Devices.';
  const ui = await openSettings({ bridge: { unpairNote: note } });
  await ui.button('Unpair…').click();
  await ui.expectVisible('#confirm-unpair');
  await ui.expectVisible('#row-unpair', false);
  assert.equal(await ui.textOf('#confirm-unpair p'),
    'Unpair this PC? Its agent stays in Orvanta, without this PC, and what you allowed here — the folders you picked too — is forgotten.');
  await ui.nextDraw();
  await ui.expectVisible('#confirm-unpair');

  await ui.button('Keep it paired').click();
  await ui.expectVisible('#confirm-unpair', false);
  await ui.expectVisible('#row-unpair');
  await ui.expectNoCall('unpair');

  await ui.button('Unpair…').click();
  await ui.button('Unpair').click();
  await ui.expectCall('unpair', {});
  await ui.expectVisible('#panel-pair');
  await ui.expectText('#pair-note', note);
  await ui.expectVisible('#agent-chip', false);

  // Paired again: the lists are drawn afresh and the confirmation is closed.
  await ui.setStatus(paired({ programs: [program('ffmpeg', 'approved')] }));
  await ui.expectVisible('#panel-paired');
  await eventually(async () => assert.equal(await ui.$('#program-list > article').count(), 1));
  await ui.$('#tab-settings').click();
  await ui.expectVisible('#row-unpair');
  await ui.expectVisible('#confirm-unpair', false);
});

test('the texts that name the system say the system the window runs on', async () => {
  const cases = [
    ['Linux x86_64', 'Orvanta Agent starts in the notification area when you sign in.', 'Show in the file manager'],
    ['Win32', 'Orvanta Agent starts in the notification area when you sign in to Windows.', 'Show in File Explorer'],
  ];
  for (const [platform, autostartHelp, showFolder] of cases) {
    const ui = await suite.open({ status: paired({ skills: [skill('reporter', 'approved')] }), platform });
    await ui.$('#tab-settings').click();
    await ui.expectText('#autostart-help', autostartHelp);
    await ui.$('#tab-programs').click();
    await ui.expectVisible(`#skill-list button:text-is("${showFolder}")`);
  }
});

test('a change that could not be saved is told while paired and while a code waits, until a save succeeds', async () => {
  const note = 'Orvanta Agent could not save its settings to /home/a/state.json: Permission denied (os error 13). Your latest changes hold only until it closes.';
  const ui = await openSettings({ status: paired({ paused: true, note }) });
  await ui.expectText('#status-note', note);
  await ui.setStatus(waiting({ note }));
  await ui.expectVisible('#panel-code');
  await ui.expectText('#status-note', note);
  // The pair panel shows the note in its own place, once.
  await ui.setStatus(paired({ paused: true }));
  await ui.expectVisible('#status-note', false);
  await ui.setStatus(unpaired({ note }));
  await ui.expectText('#pair-note', note);
  await ui.expectVisible('#status-note', false);
});
