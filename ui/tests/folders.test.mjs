// The Folders tab: the cards, the folder form (add and change) and removing a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, pageSuite } from './harness.mjs';
import { folder, paired } from './statuses.mjs';

const suite = pageSuite();

async function openFolders(options) {
  const ui = await suite.open(options);
  await ui.$('#tab-folders').click();
  await ui.expectVisible('#tabpanel-folders');
  return ui;
}

function card(ui, title) {
  return ui.$('#folder-list > article').filter({ has: ui.page.locator('h3').getByText(title, { exact: true }) });
}

async function cardButtons(cardLocator) {
  return (await cardLocator.locator('button').allTextContents()).map((text) => text.trim());
}

test('folder cards show number, name, mode, description, path and absence', async () => {
  const ui = await openFolders({
    status: paired({
      folders: [
        folder(1, 'Documents', { description: 'Letters and invoices.' }),
        folder(2, 'Builds', { mode: 'write', present: false }),
      ],
    }),
  });
  await ui.expectVisible('#folders-empty', false);
  const documents = card(ui, '1. Documents');
  assert.equal(await documents.locator('.mode').textContent(), 'Read only');
  assert.equal(await documents.locator('.description').textContent(), 'Letters and invoices.');
  assert.equal(await documents.locator('.code-line').textContent(), '/home/me/Documents');
  assert.equal(await documents.locator('.error-text').count(), 0);
  assert.deepEqual(await cardButtons(documents), ['Allow writing', 'Edit', 'Remove…']);

  const builds = card(ui, '2. Builds');
  assert.equal(await builds.locator('.mode').textContent(), 'Read and write');
  assert.equal(await builds.locator('.error-text').textContent(), 'This folder is not there now: the agent finds nothing in it.');
  assert.deepEqual(await cardButtons(builds), ['Make read only', 'Edit', 'Remove…']);
});

test('with no folders the tab says so; a cancelled or refused picker opens no form', async () => {
  const ui = await openFolders({ status: paired() });
  assert.equal(await ui.textOf('#folders-empty'),
    'None yet. Add a folder this agent may find and read files in — and, if you let it, write. Only the folders you add here are reachable; nothing else on this PC is.');
  await ui.button('Add a folder…').click();
  await ui.expectCall('choose_folder', {});
  await ui.expectVisible('#folder-form', false);

  await ui.run(() => { window.__bridge.refusals.choose_folder = 'The folder picker closed.'; });
  await ui.button('Add a folder…').click();
  await ui.expectBanner('The folder picker closed.');
  await ui.expectVisible('#folder-form', false);
});

test('the form for adding takes the last part of the path as its placeholder', async () => {
  const cases = [
    ['C:\\Users\\me\\Documents\\Notes', 'Notes'],
    ['C:\\Users\\me\\Music\\', 'Music'],
    ['/home/me/Photos', 'Photos'],
    ['/srv/share/', 'share'],
    ['D:\\', 'D:\\'],
    ['Scratch', 'Scratch'],
  ];
  const ui = await openFolders({ status: paired() });
  for (const [path, placeholder] of cases) {
    await ui.run((chosen) => { window.__bridge.chosenFolder = chosen; }, path);
    await ui.button('Add a folder…').click();
    await ui.expectVisible('#folder-form');
    assert.equal(await ui.$('#folder-form-path').textContent(), path);
    assert.equal(await ui.page.getByLabel('Name', { exact: true }).getAttribute('placeholder'), placeholder, path);
    await ui.button('Cancel').click();
    await ui.expectVisible('#folder-form', false);
    await ui.expectVisible('#add-folder-row');
  }
});

test('adding a folder through the picker and the form', async () => {
  const ui = await openFolders({ status: paired(), bridge: { chosenFolder: '/home/me/Notes' } });
  await ui.button('Add a folder…').click();
  await ui.expectVisible('#folder-form');
  await ui.expectVisible('#add-folder-row', false);
  assert.equal(await ui.run(() => document.activeElement.id), 'folder-name');
  assert.equal(await ui.$('#folder-name').inputValue(), '');
  assert.equal(await ui.$('#folder-description').inputValue(), '');
  assert.equal(await ui.page.getByLabel('Read only').isChecked(), true);
  assert.equal(await ui.textOf('#folder-submit'), 'Add');

  await ui.page.getByLabel('Name', { exact: true }).fill(' My notes ');
  await ui.page.getByLabel('Read and write').check();
  await ui.page.getByLabel('What it holds (optional)').fill('Meeting notes.');
  await ui.button('Add').click();
  await ui.expectCall('add_folder', { path: '/home/me/Notes', name: ' My notes ', mode: 'write', description: 'Meeting notes.' });
  await ui.expectVisible('#folder-form', false);
  await ui.expectVisible('#add-folder-row');
  await eventually(async () => assert.equal(await card(ui, '1.  My notes ').locator('.mode').textContent(), 'Read and write'));
});

test('a refused add keeps the form open with what was typed', async () => {
  const ui = await openFolders({
    status: paired(),
    bridge: { chosenFolder: '/home/me/Notes', refusals: { add_folder: 'A folder called Notes is already shared.' } },
  });
  await ui.button('Add a folder…').click();
  await ui.page.getByLabel('Name', { exact: true }).fill('Notes');
  await ui.page.getByLabel('What it holds (optional)').fill('Kept as typed.');
  await ui.button('Add').click();
  await ui.expectBanner('A folder called Notes is already shared.');
  await ui.nextDraw();
  await ui.expectVisible('#folder-form');
  assert.equal(await ui.$('#folder-name').inputValue(), 'Notes');
  assert.equal(await ui.$('#folder-description').inputValue(), 'Kept as typed.');

  // Corrected and sent again: the banner is cleared at the submit.
  await ui.run(() => { delete window.__bridge.refusals.add_folder; });
  await ui.page.getByLabel('Name', { exact: true }).fill('Notes 2');
  await ui.button('Add').click();
  await ui.expectVisible('#folder-form', false);
  await ui.expectVisible('#error-banner', false);
});

test('changing a folder through Edit, and switching its mode from the card', async () => {
  const ui = await openFolders({
    status: paired({ folders: [folder(1, 'Documents', { description: 'Letters.', mode: 'write' })] }),
  });
  await card(ui, '1. Documents').getByRole('button', { name: 'Edit' }).click();
  await ui.expectVisible('#folder-form');
  assert.equal(await ui.$('#folder-form-path').textContent(), '/home/me/Documents');
  assert.equal(await ui.$('#folder-name').inputValue(), 'Documents');
  assert.equal(await ui.$('#folder-name').getAttribute('placeholder'), '');
  assert.equal(await ui.$('#folder-description').inputValue(), 'Letters.');
  assert.equal(await ui.page.getByLabel('Read and write').isChecked(), true);
  assert.equal(await ui.run(() => document.activeElement.id), 'folder-name');
  await ui.page.getByLabel('Name', { exact: true }).fill('Papers');
  await ui.page.getByLabel('Read only').check();
  await ui.button('Save').click();
  await ui.expectCall('update_folder', { id: 'id-1', name: 'Papers', mode: 'read', description: 'Letters.' });
  await ui.expectVisible('#folder-form', false);

  const papers = card(ui, '1. Papers');
  await papers.getByRole('button', { name: 'Allow writing' }).click();
  await ui.expectCall('update_folder', { id: 'id-1', name: 'Papers', mode: 'write', description: 'Letters.' });
  await papers.getByRole('button', { name: 'Make read only' }).click();
  await ui.expectCall('update_folder', { id: 'id-1', name: 'Papers', mode: 'read', description: 'Letters.' });
});

test('Remove… asks on that card only; Keep it keeps, Remove removes', async () => {
  const ui = await openFolders({ status: paired({ folders: [folder(1, 'Documents'), folder(2, 'Music')] }) });
  await card(ui, '1. Documents').getByRole('button', { name: 'Remove…' }).click();
  const documents = card(ui, '1. Documents');
  await eventually(async () => assert.deepEqual(await cardButtons(documents), ['Remove', 'Keep it']));
  assert.equal(await documents.locator('.question').textContent(), 'Remove it? The agent can no longer reach it.');
  assert.deepEqual(await cardButtons(card(ui, '2. Music')), ['Allow writing', 'Edit', 'Remove…']);
  await ui.nextDraw();
  assert.deepEqual(await cardButtons(documents), ['Remove', 'Keep it']);

  await documents.getByRole('button', { name: 'Keep it' }).click();
  await eventually(async () => assert.deepEqual(await cardButtons(documents), ['Allow writing', 'Edit', 'Remove…']));
  await ui.expectNoCall('remove_folder');

  await documents.getByRole('button', { name: 'Remove…' }).click();
  await documents.getByRole('button', { name: 'Remove', exact: true }).click();
  await ui.expectCall('remove_folder', { id: 'id-1' });
  await eventually(async () => assert.equal(await ui.$('#folder-list > article').count(), 1));
  await eventually(async () => assert.equal(await card(ui, '1. Music').count(), 1));
});

test('leaving the paired state closes the folder form and a pending removal', async () => {
  const ui = await openFolders({ status: paired({ folders: [folder(1, 'Documents')] }), bridge: { chosenFolder: '/home/me/Notes' } });
  await card(ui, '1. Documents').getByRole('button', { name: 'Remove…' }).click();
  await ui.button('Add a folder…').click();
  await ui.expectVisible('#folder-form');

  const status = await ui.run(() => structuredClone(window.__bridge.status));
  await ui.setStatus({ state: 'waiting', agent: null, code: 'ABCD-EFGH' });
  await ui.expectVisible('#panel-code');
  await ui.setStatus(status);
  await ui.expectVisible('#panel-paired');
  await ui.$('#tab-folders').click();
  await ui.expectVisible('#folder-form', false);
  await ui.expectVisible('#add-folder-row');
  assert.deepEqual(await cardButtons(card(ui, '1. Documents')), ['Allow writing', 'Edit', 'Remove…']);
});

test('the form opened from the picker comes whole into view, so the first click on Add adds', async () => {
  for (const count of [0, 1, 2, 3, 5]) {
    const folders = [];
    for (let number = 1; number <= count; number++) folders.push(folder(number, 'Folder ' + number));
    const ui = await openFolders({ status: paired({ folders }) });
    await ui.run(() => { window.__bridge.chosenFolder = '/home/me/Notes'; });
    await ui.button('Add a folder…').click();
    await ui.expectVisible('#folder-form');
    await ui.expectCall('choose_folder', {});
    assert.equal(await ui.run(() => document.activeElement.id), 'folder-name', `${count} folders`);
    const inView = await ui.run(() => {
      const area = document.getElementById('content').getBoundingClientRect();
      const form = document.getElementById('folder-form').getBoundingClientRect();
      return form.top >= area.top - 0.5 && form.bottom <= area.bottom + 0.5;
    });
    assert.equal(inView, true, `${count} folders: the form is not all in view`);

    // A person's press and release on the button: it stays where it was pressed.
    const add = await ui.$('#folder-submit').boundingBox();
    await ui.page.mouse.move(add.x + add.width / 2, add.y + 4);
    await ui.page.mouse.down();
    assert.deepEqual(await ui.$('#folder-submit').boundingBox(), add, `${count} folders: Add moved under the press`);
    await ui.page.mouse.up();
    await ui.expectCall('add_folder', { path: '/home/me/Notes', name: '', mode: 'read', description: '' });
  }
});
