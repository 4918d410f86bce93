// The Programs tab: program and skill cards, allowing and revoking, the waiting badge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, pageSuite } from './harness.mjs';
import { paired, program, skill } from './statuses.mjs';

const suite = pageSuite();

function card(ui, list, name) {
  return ui.$(list + ' > article').filter({ has: ui.page.locator('h3').getByText(name, { exact: true }) });
}

async function cardButtons(cardLocator) {
  return (await cardLocator.locator('button').allTextContents()).map((text) => text.trim());
}

test('program cards show their standing, details and buttons', async () => {
  const rows = [
    { entry: program('prettier', 'approved'), label: 'Allowed', buttons: ['Revoke'], amber: false },
    { entry: program('ffmpeg', 'waiting'), label: 'Waiting for you', buttons: ['Allow'], amber: true },
    { entry: program('node', 'changed'), label: 'Changed in Orvanta: waiting for you', buttons: ['Allow', 'Revoke'], amber: true },
    { entry: program('adb', 'missing-program'), label: 'Allowed, but the program is gone', buttons: ['Allow again', 'Revoke'], amber: false },
    { entry: program('odd', 'retired'), label: 'retired', buttons: ['Allow', 'Revoke'], amber: false },
  ];
  const ui = await suite.open({ status: paired({ programs: rows.map((row) => row.entry) }) });
  await ui.expectVisible('#programs-section');
  await ui.expectVisible('#skills-section', false);
  for (const { entry, label, buttons, amber } of rows) {
    const item = card(ui, '#program-list', entry.name);
    assert.equal(await item.locator('.standing').textContent(), label, entry.name);
    assert.deepEqual(await cardButtons(item), buttons, entry.name);
    assert.equal(await item.evaluate((node) => node.classList.contains('needs-you')), amber, entry.name);
    assert.equal(await item.locator('.code-line').textContent(), entry.name + ' --check .');
    assert.equal(await item.locator('.description').textContent(), 'Formats the project files.');
    assert.equal((await item.locator('.path-line').textContent()).trim(), 'Program: /usr/bin/' + entry.name);
  }
});

test('a program without a path or description says it is not on this PC', async () => {
  const ui = await suite.open({ status: paired({ programs: [program('ffmpeg', 'waiting', { path: null, description: '' })] }) });
  const item = card(ui, '#program-list', 'ffmpeg');
  await eventually(async () => assert.equal(await item.locator('.path-line').textContent(), 'This program is not on this PC.'));
  assert.equal(await item.locator('.description').count(), 0);
});

test('allowing and revoking a program, with the waiting badge following', async () => {
  const ui = await suite.open({ status: paired({ programs: [program('ffmpeg', 'waiting'), program('git', 'approved')] }) });
  await ui.expectVisible('#waiting-count');
  assert.equal(await ui.textOf('#waiting-count'), '1');

  await card(ui, '#program-list', 'ffmpeg').getByRole('button', { name: 'Allow' }).click();
  await ui.expectCall('allow', { name: 'ffmpeg' });
  await eventually(async () => assert.equal(await card(ui, '#program-list', 'ffmpeg').locator('.standing').textContent(), 'Allowed'));
  await ui.expectVisible('#waiting-count', false);

  await card(ui, '#program-list', 'git').getByRole('button', { name: 'Revoke' }).click();
  await ui.expectCall('revoke', { name: 'git' });
  await eventually(async () => assert.equal(await card(ui, '#program-list', 'git').locator('.standing').textContent(), 'Waiting for you'));
  await ui.expectText('#waiting-count', '1');
});

test('a refused allow shows its text in the banner, and the next command clears it', async () => {
  const ui = await suite.open({
    status: paired({ programs: [program('ffmpeg', 'waiting'), program('git', 'approved')] }),
    bridge: { refusals: { allow: "'ffmpeg' is not on this PC." } },
  });
  await card(ui, '#program-list', 'ffmpeg').getByRole('button', { name: 'Allow' }).click();
  await ui.expectBanner("'ffmpeg' is not on this PC.");
  await ui.nextDraw();
  await ui.expectBanner("'ffmpeg' is not on this PC.");  // a status read leaves the banner
  await card(ui, '#program-list', 'git').getByRole('button', { name: 'Revoke' }).click();
  await ui.expectVisible('#error-banner', false);
});

test('skill cards tell what is known of their scripts and files', async () => {
  const skills = [
    skill('reading', 'waiting', { scripts: null, stored: false }),
    skill('no-manifest', 'waiting', { scripts: null, note: 'It has no SKILL.md.' }),
    skill('quiet', 'approved', { scripts: [] }),
    skill('reporter', 'changed', {
      changes: [
        { path: 'SKILL.md', change: 'changed' },
        { path: 'old.txt', change: 'removed' },
        { path: 'report.py', change: 'added' },
      ],
    }),
    skill('fetching', 'waiting', { stored: false, download_error: 'Orvanta Cloud answered 500.',
      changes: [{ path: 'SKILL.md', change: 'added' }] }),
    skill('broken', 'missing-program'),
  ];
  const ui = await suite.open({ status: paired({ skills }) });
  await ui.expectVisible('#skills-section');
  await ui.expectVisible('#programs-section', false);
  const textOf = async (name) => (await card(ui, '#skill-list', name).innerText()).split('\n').map((line) => line.trim()).filter(Boolean);

  const reading = await textOf('reading');
  assert.ok(reading.includes('Reading its SKILL.md…'));
  assert.ok(reading.includes('Downloading to this PC…'));
  assert.deepEqual(await cardButtons(card(ui, '#skill-list', 'reading')), ['Allow', 'Show in the file manager']);

  const noManifest = await textOf('no-manifest');
  assert.ok(noManifest.includes('It has no SKILL.md.'));
  assert.ok(!noManifest.includes('Reading its SKILL.md…'));
  assert.ok(noManifest.includes('Downloaded to this PC. Nothing of it runs until you allow it.'));

  const quiet = await textOf('quiet');
  assert.ok(quiet.includes('It declares no scripts: nothing of it runs here.'));
  assert.ok(!quiet.some((line) => line.startsWith('Downloaded')));
  assert.deepEqual(await cardButtons(card(ui, '#skill-list', 'quiet')), ['Revoke', 'Show in the file manager']);
  assert.ok(quiet.includes('Files you put in this folder stay on this PC and are never sent.'));

  const reporter = card(ui, '#skill-list', 'reporter');
  assert.equal(await reporter.locator('.standing').textContent(), 'Changed in Orvanta: waiting for you');
  const reporterText = await textOf('reporter');
  assert.ok(reporterText.includes('Scripts it runs, each with the arguments the agent adds after:'));
  assert.equal(await reporter.locator('.script .code-line').textContent(), 'python3 report.py');
  assert.ok(reporterText.includes('Files changed since you allowed it:'));
  assert.deepEqual(await reporter.locator('.change').allTextContents(),
    ['SKILL.md (changed)', 'old.txt (removed)', 'report.py (new)']);
  assert.deepEqual(await cardButtons(reporter), ['Allow', 'Revoke', 'Show in the file manager']);

  const fetching = await textOf('fetching');
  assert.ok(fetching.includes('Not all of it could be downloaded yet: Orvanta Cloud answered 500.'));
  assert.ok(fetching.includes('Its files:'));
  assert.ok(fetching.includes('SKILL.md (new)'));

  const broken = card(ui, '#skill-list', 'broken');
  assert.equal(await broken.locator('.standing').textContent(), "Allowed, but a script's program is gone");
  assert.deepEqual(await cardButtons(broken), ['Allow again', 'Revoke', 'Show in the file manager']);
});

test('allowing a skill disables its button until the command ends, then revoking it', async () => {
  await Promise.all([[true, 'Allowing…'], [false, 'Downloading…']].map(async ([stored, busy]) => {
    const ui = await suite.open({
      status: paired({ skills: [skill('reporter', 'waiting', { stored })] }),
      bridge: { holds: { allow_skill: true } },
    });
    const item = () => card(ui, '#skill-list', 'reporter');
    await item().getByRole('button', { name: 'Allow' }).click();
    await ui.expectCall('allow_skill', { name: 'reporter' });
    const busyButton = item().getByRole('button', { name: busy });
    assert.equal(await busyButton.isDisabled(), true);
    await ui.nextDraw();
    assert.equal(await item().getByRole('button', { name: busy }).isDisabled(), true);
    await ui.run(() => window.__bridge.release('allow_skill'));
    await eventually(async () => assert.equal(await item().locator('.standing').textContent(), 'Allowed'));
    await item().getByRole('button', { name: 'Revoke' }).click();
    await ui.expectCall('revoke_skill', { name: 'reporter' });
    await eventually(async () => assert.equal(await item().locator('.standing').textContent(), 'Waiting for you'));
    await item().getByRole('button', { name: 'Show in the file manager' }).click();
    await ui.expectCall('show_skill_folder', { name: 'reporter' });
  }));
});

test('a refused allow of a skill gives its button back and shows the refusal', async () => {
  const ui = await suite.open({
    status: paired({ skills: [skill('reporter', 'waiting')] }),
    bridge: { refusals: { allow_skill: "The program 'python3' of script 'report' is not on this PC." } },
  });
  await card(ui, '#skill-list', 'reporter').getByRole('button', { name: 'Allow' }).click();
  await ui.expectBanner("The program 'python3' of script 'report' is not on this PC.");
  await eventually(async () => assert.equal(
    await card(ui, '#skill-list', 'reporter').getByRole('button', { name: 'Allow' }).isDisabled(), false));
});

test('the Programs tab and its badge follow the offers; the paused banner shows while paused', async () => {
  const ui = await suite.open({ status: paired({ programs: [program('ffmpeg', 'waiting')], skills: [skill('a', 'changed')], paused: true }) });
  await ui.expectVisible('#tabpanel-programs');
  assert.equal(await ui.textOf('#waiting-count'), '2');
  assert.equal(await ui.textOf('#paused-banner'),
    'Paused: nothing runs until you turn "Run programs on this PC" back on in Settings.');

  await ui.setStatus({ paused: false });
  await ui.expectVisible('#paused-banner', false);
  await ui.setStatus({ programs: [], skills: [] });
  await ui.expectVisible('#tab-programs', false);
  await ui.expectVisible('#tabpanel-settings');
  assert.equal(await ui.run(() => localStorage.getItem('orvanta-tab')), 'settings');
});

test('names and texts with markup are shown literally, never run', async () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const ui = await suite.open({
    status: paired({
      agent: { name: hostile, label: '<b>agent</b>' },
      programs: [program(hostile, 'waiting', { description: '<i>desc</i>', command_line: '<script>x()</script>', path: '<u>p</u>' })],
      skills: [skill('<svg onload="window.__pwned=2">', 'changed', {
        scripts: [{ name: '<b>s</b>', command: '<img src=y onerror="window.__pwned=3">', description: '<i>d</i>' }],
        changes: [{ path: '<img src=z onerror="window.__pwned=4">', change: 'added' }],
        note: '<em>note</em>',
      })],
      folders: [{ id: 'f', number: 1, name: '<img src=w onerror="window.__pwned=5">', path: '<p>', mode: 'read', description: '<b>d</b>', present: true }],
    }),
    bridge: { refusals: { allow: '<img src=v onerror="window.__pwned=6">' } },
  });
  const item = card(ui, '#program-list', hostile);
  await eventually(async () => assert.equal(await item.count(), 1));
  assert.equal(await item.locator('.code-line').textContent(), '<script>x()</script>');
  assert.equal(await ui.textOf('#agent-label'), '<b>agent</b>');
  assert.equal(await ui.textOf('#agent-handle'), '@' + hostile);
  assert.equal(await card(ui, '#skill-list', '<svg onload="window.__pwned=2">').locator('.change').textContent(),
    '<img src=z onerror="window.__pwned=4"> (new)');
  await item.getByRole('button', { name: 'Allow' }).click();
  await ui.expectBanner('<img src=v onerror="window.__pwned=6">');
  await ui.$('#tab-folders').click();
  await ui.expectText('#folder-list h3', '1. <img src=w onerror="window.__pwned=5">');

  const injected = await ui.run(() => ({
    images: document.querySelectorAll('img').length,
    scripts: document.querySelectorAll('main script, header script').length,
    svgs: document.querySelectorAll('main svg, header svg').length,
    pwned: window.__pwned,
  }));
  assert.deepEqual(injected, { images: 0, scripts: 0, svgs: 2, pwned: undefined });
});
