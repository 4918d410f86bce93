// The Orvanta Agent window's page. It keeps none of the agent's state: once a second, and after
// every command, it reads `status` from the program and draws it. Every control is one command of
// the program's bridge (`window.orvanta.invoke`), and a refusal's text goes to the error banner.
//
// Everything that comes from the cloud or the person (names, descriptions, command lines, paths,
// notes, refusal texts) is put on the page with textContent, never as markup.
(function orvantaPage() {
  'use strict';

  const STATUS_INTERVAL_MS = 1000;
  const COPIED_MS = 1500;
  const TAB_KEY = 'orvanta-tab';
  const THEME_KEY = 'orvanta-theme';
  const TABS = ['programs', 'folders', 'settings'];

  const PROGRAM_STANDING = {
    approved: 'Allowed',
    waiting: 'Waiting for you',
    changed: 'Changed in Orvanta: waiting for you',
    'missing-program': 'Allowed, but the program is gone',
  };
  const SKILL_STANDING = {
    approved: 'Allowed',
    waiting: 'Waiting for you',
    changed: 'Changed in Orvanta: waiting for you',
    'missing-program': "Allowed, but a script's program is gone",
  };
  const CHANGE_WORDS = { added: 'new', changed: 'changed', removed: 'removed' };

  // The texts that name a fact of the system the program runs on: its file manager and signing
  // in. The web view's platform tells the system.
  const HOST_TEXTS = {
    windows: {
      showFolder: 'Show in File Explorer',
      autostartHelp: 'Orvanta Agent starts in the notification area when you sign in to Windows.',
    },
    other: {
      showFolder: 'Show in the file manager',
      autostartHelp: 'Orvanta Agent starts in the notification area when you sign in.',
    },
  };
  const HOST = /^Win/.test(navigator.platform) ? HOST_TEXTS.windows : HOST_TEXTS.other;

  // The four switches that ask before they turn on: status key, command, and their elements.
  const CONFIRMED_SWITCHES = [
    { key: 'any_program', command: 'set_any_program', id: 'any-program' },
    { key: 'screen_control', command: 'set_screen_control', id: 'screen-control' },
    { key: 'dev_access', command: 'set_dev_access', id: 'dev-access' },
    { key: 'android_dev', command: 'set_android_dev', id: 'android-dev' },
  ];

  const $ = (id) => document.getElementById(id);

  // ---- Memory of the page -------------------------------------------------------------------

  const memory = {
    lastStatus: null,
    drawn: false,
    tab: readStorage(TAB_KEY),  // the tab remembered
    shownTab: null,             // the tab on screen
    programsText: null,
    skillsText: null,
    foldersText: null,
    folderTarget: null,         // null, or { id: string|null, path: string }
    removingFolderId: null,
    confirmOpen: new Set(),     // status keys of the confirmed switches whose question is open
    allowingSkills: new Set(),  // skill names whose allow_skill has not ended yet
    statusReads: 0,
    statusDrawn: 0,
    drawnText: null,            // the JSON text of the Status drawn last; null asks for a draw
    copiedTimer: null,
  };
  if (!TABS.includes(memory.tab)) memory.tab = null;

  // ---- Small helpers ------------------------------------------------------------------------

  function readStorage(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (_) {
      return null;
    }
  }

  function writeStorage(key, value) {
    try {
      if (value === null) window.localStorage.removeItem(key);
      else window.localStorage.setItem(key, value);
    } catch (_) {
      // Storage that cannot be written is ignored: the choice holds for this launch only.
    }
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function button(text, kind, onClick) {
    const node = el('button', 'button ' + kind, text);
    node.type = 'button';
    node.addEventListener('click', onClick);
    return node;
  }

  // The draw of each second writes only what differs from what is on the page, so that a status
  // that did not change changes nothing in the document: nothing is laid out or painted again.
  function show(node, visible) {
    if (node.hasAttribute('hidden') === visible) node.toggleAttribute('hidden', !visible);
  }

  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  function setChecked(input, checked) {
    if (input.checked !== checked) input.checked = checked;
  }

  function hasText(value) {
    return typeof value === 'string' && value !== '';
  }

  function refusalText(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  }

  // ---- The bridge ---------------------------------------------------------------------------

  function invoke(command, args) {
    const bridge = window.orvanta;
    if (!bridge || typeof bridge.invoke !== 'function') {
      return Promise.reject('The window cannot reach Orvanta Agent.');
    }
    try {
      return Promise.resolve(bridge.invoke(command, args === undefined ? {} : args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // ---- The error banner ---------------------------------------------------------------------

  const errorBanner = $('error-banner');

  function showError(reason) {
    errorBanner.textContent = refusalText(reason);
    show(errorBanner, true);
  }

  function clearError() {
    errorBanner.textContent = '';
    show(errorBanner, false);
  }

  // ---- Status and commands ------------------------------------------------------------------

  // Reads may overlap (the timer and a command's read); only an answer newer than the one drawn
  // is drawn, so the page never steps back to an older view. An answer the same as the one drawn
  // last would change nothing, so it is not drawn again, unless a command ran since: the read
  // after a command always draws, which puts back what the person changed on the page.
  async function readStatus() {
    const read = ++memory.statusReads;
    let status;
    try {
      status = await invoke('status');
    } catch (reason) {
      showError(reason);
      return;
    }
    if (read < memory.statusDrawn || !status || typeof status !== 'object') return;
    memory.statusDrawn = read;
    const text = JSON.stringify(status);
    if (text === memory.drawnText) return;
    memory.drawnText = text;
    draw(status);
  }

  // Clears the banner, invokes the command, shows a refusal, and reads the status again.
  // `onEnd` runs once the command has ended, before that read. Returns whether it succeeded.
  async function runCommand(command, args, onEnd) {
    clearError();
    let ok = true;
    try {
      await invoke(command, args);
    } catch (reason) {
      ok = false;
      showError(reason);
    }
    if (onEnd) onEnd(ok);
    memory.drawnText = null;
    await readStatus();
    return ok;
  }

  // ---- Drawing one Status -------------------------------------------------------------------

  const panels = {
    pair: $('panel-pair'),
    code: $('panel-code'),
    paired: $('panel-paired'),
  };

  function panelFor(state) {
    if (state === 'waiting') return 'code';
    if (state === 'paired') return 'paired';
    return 'pair';
  }

  function draw(status) {
    const first = !memory.drawn;
    memory.drawn = true;
    memory.lastStatus = status;

    setText($('device-name'), status.device_name || '');
    const panel = panelFor(status.state);
    for (const [name, node] of Object.entries(panels)) show(node, name === panel);

    drawPairPanel(status);
    const note = panel !== 'pair' && hasText(status.note) ? status.note : '';
    setText($('status-note'), note);
    show($('status-note'), note !== '');
    drawCodePanel(status);
    drawPairedPanel(status);
    chooseTab(status, first);
    drawLists(status);

    if (status.state !== 'paired') {
      closeFolderForm();
      memory.removingFolderId = null;
      closeUnpairConfirm();
    }

    setText($('footer'), 'Orvanta Agent ' + (status.version || ''));
  }

  function drawPairPanel(status) {
    const note = $('pair-note');
    setText(note, hasText(status.note) ? status.note : '');
    show(note, hasText(status.note));
    const message = $('pair-message');
    setText(message, hasText(status.message) ? status.message : '');
    show(message, hasText(status.message));
  }

  function expiryText(seconds) {
    if (typeof seconds !== 'number') return '';
    if (seconds <= 0) return 'The code has run out.';
    const whole = Math.floor(seconds);
    const minutes = Math.floor(whole / 60);
    const rest = String(whole % 60).padStart(2, '0');
    return 'Valid for ' + minutes + ':' + rest + '.';
  }

  function drawCodePanel(status) {
    setText($('pair-code'), hasText(status.code) ? status.code : '');
    setText($('code-expiry'), expiryText(status.expires_in));
    setText($('code-agent-name'), hasText(status.name) ? status.name : '');
  }

  function offersSomething(status) {
    return listOf(status.programs).length + listOf(status.skills).length > 0;
  }

  function listOf(value) {
    return Array.isArray(value) ? value : [];
  }

  function drawPairedPanel(status) {
    const paired = status.state === 'paired';
    const agent = status.agent && typeof status.agent === 'object' ? status.agent : null;
    show($('agent-chip'), paired && agent !== null);
    if (agent) {
      setText($('agent-label'), hasText(agent.label) ? agent.label : (agent.name || ''));
      setText($('agent-handle'), '@' + (agent.name || ''));
    }
    const connection = $('connection');
    connection.classList.toggle('is-connected', status.connected === true);
    setText($('connection-text'), status.connected === true ? 'Connected' : 'Not connected');

    setChecked($('switch-run'), !status.paused);
    show($('paused-banner'), status.paused === true);

    for (const sw of CONFIRMED_SWITCHES) {
      const on = status[sw.key] === true;
      setChecked($('switch-' + sw.id), on && !memory.confirmOpen.has(sw.key));
      $('row-' + sw.id).classList.toggle('is-on', on);
    }
    setChecked($('switch-autostart'), status.autostart === true);

    show($('tab-programs'), offersSomething(status));
    show($('programs-section'), listOf(status.programs).length > 0);
    show($('skills-section'), listOf(status.skills).length > 0);

    const waiting = typeof status.waiting === 'number' ? status.waiting : 0;
    const count = $('waiting-count');
    setText(count, waiting > 0 ? String(waiting) : '');
    show(count, waiting > 0);
  }

  // ---- Tabs ---------------------------------------------------------------------------------

  function chooseTab(status, first) {
    const offers = offersSomething(status);
    let wish;
    if (first && typeof status.waiting === 'number' && status.waiting > 0) wish = 'programs';
    else wish = memory.tab || (offers ? 'programs' : 'settings');
    if (wish === 'programs' && !offers) wish = 'settings';
    if (wish !== memory.shownTab || $('tabpanel-' + wish).hidden) showTab(wish);
  }

  function showTab(tab) {
    memory.tab = tab;
    memory.shownTab = tab;
    writeStorage(TAB_KEY, tab);
    for (const name of TABS) {
      const selected = name === tab;
      const tabButton = $('tab-' + name);
      tabButton.setAttribute('aria-selected', selected ? 'true' : 'false');
      tabButton.tabIndex = selected ? 0 : -1;
      show($('tabpanel-' + name), selected);
    }
  }

  function setUpTabs() {
    for (const name of TABS) {
      $('tab-' + name).addEventListener('click', () => showTab(name));
    }
    // Arrow keys move between the tabs that are shown; only the selected one is in the Tab order.
    document.querySelector('.tabs').addEventListener('keydown', (event) => {
      if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
      const shown = TABS.filter((name) => !$('tab-' + name).hidden);
      const at = shown.indexOf(memory.shownTab);
      if (at < 0) return;
      const step = event.key === 'ArrowRight' ? 1 : -1;
      const next = shown[(at + step + shown.length) % shown.length];
      showTab(next);
      $('tab-' + next).focus();
      event.preventDefault();
    });
  }

  // ---- Lists: programs, skills, folders -----------------------------------------------------

  function drawLists(status) {
    const programsText = JSON.stringify(listOf(status.programs));
    if (programsText !== memory.programsText) {
      memory.programsText = programsText;
      replaceChildren($('program-list'), listOf(status.programs).map(programCard));
    }
    const skillsText = JSON.stringify(listOf(status.skills));
    if (skillsText !== memory.skillsText) {
      memory.skillsText = skillsText;
      replaceChildren($('skill-list'), listOf(status.skills).map(skillCard));
    }
    drawFolders(status);
  }

  function drawFolders(status) {
    const folders = listOf(status.folders);
    const foldersText = JSON.stringify([folders, memory.removingFolderId]);
    if (foldersText === memory.foldersText) return;
    memory.foldersText = foldersText;
    show($('folders-empty'), folders.length === 0);
    replaceChildren($('folder-list'), folders.map(folderCard));
  }

  function redrawFolders() {
    if (memory.lastStatus) drawFolders(memory.lastStatus);
  }

  function forgetLists() {
    memory.programsText = null;
    memory.skillsText = null;
    memory.foldersText = null;
  }

  function replaceChildren(parent, children) {
    while (parent.firstChild) parent.removeChild(parent.firstChild);
    for (const child of children) parent.appendChild(child);
  }

  function cardHead(title, standing, labels) {
    const head = el('div', 'card-head');
    head.appendChild(el('h3', 'card-title', title));
    const label = Object.prototype.hasOwnProperty.call(labels, standing) ? labels[standing] : standing;
    head.appendChild(el('span', 'standing standing-' + standingClass(standing), label));
    return head;
  }

  function standingClass(standing) {
    if (standing === 'approved') return 'allowed';
    if (standing === 'waiting' || standing === 'changed') return 'waiting';
    if (standing === 'missing-program') return 'missing';
    return 'other';
  }

  function offerCard(standing) {
    const card = el('article', 'card offer');
    if (standing === 'waiting' || standing === 'changed') card.classList.add('needs-you');
    return card;
  }

  function programCard(program) {
    const card = offerCard(program.status);
    card.appendChild(cardHead(program.name, program.status, PROGRAM_STANDING));
    if (hasText(program.description)) card.appendChild(el('p', 'description', program.description));
    card.appendChild(el('code', 'code-line', program.command_line));
    if (typeof program.path === 'string') {
      const line = el('p', 'path-line', 'Program: ');
      line.appendChild(el('code', 'inline-code', program.path));
      card.appendChild(line);
    } else {
      card.appendChild(el('p', 'path-line missing-text', 'This program is not on this PC.'));
    }
    const actions = el('div', 'actions');
    for (const action of offerActions(program.status)) {
      const command = action === 'revoke' ? 'revoke' : 'allow';
      actions.appendChild(button(actionText(action), action === 'revoke' ? 'secondary' : 'primary',
        () => runCommand(command, { name: program.name })));
    }
    card.appendChild(actions);
    return card;
  }

  // The buttons of an offer by its standing: "approved" may only be revoked; the others may be
  // allowed, and revoked too unless nothing was ever allowed.
  function offerActions(standing) {
    if (standing === 'approved') return ['revoke'];
    const allow = standing === 'missing-program' ? 'allow-again' : 'allow';
    return standing === 'waiting' ? [allow] : [allow, 'revoke'];
  }

  function actionText(action) {
    if (action === 'allow') return 'Allow';
    if (action === 'allow-again') return 'Allow again';
    return 'Revoke';
  }

  function skillCard(skill) {
    const card = offerCard(skill.status);
    card.appendChild(cardHead(skill.name, skill.status, SKILL_STANDING));
    const scripts = Array.isArray(skill.scripts) ? skill.scripts : null;
    if (hasText(skill.note)) card.appendChild(el('p', 'note', skill.note));
    if (scripts === null) {
      if (!hasText(skill.note)) card.appendChild(el('p', 'muted', 'Reading its SKILL.md…'));
    } else if (scripts.length === 0) {
      card.appendChild(el('p', 'muted', 'It declares no scripts: nothing of it runs here.'));
    } else {
      card.appendChild(el('p', 'list-title', 'Scripts it runs, each with the arguments the agent adds after:'));
      const list = el('ul', 'scripts');
      for (const script of scripts) {
        const item = el('li', 'script');
        item.appendChild(el('span', 'script-name', script.name));
        item.appendChild(el('code', 'code-line', script.command));
        if (hasText(script.description)) item.appendChild(el('span', 'description', script.description));
        list.appendChild(item);
      }
      card.appendChild(list);
    }

    if (skill.status === 'waiting' || skill.status === 'changed') {
      card.appendChild(el('p', hasText(skill.download_error) ? 'download error-text' : 'download muted',
        downloadText(skill)));
      const changes = listOf(skill.changes);
      if (changes.length > 0) {
        card.appendChild(el('p', 'list-title',
          skill.status === 'changed' ? 'Files changed since you allowed it:' : 'Its files:'));
        const list = el('ul', 'changes');
        for (const change of changes) {
          const word = Object.prototype.hasOwnProperty.call(CHANGE_WORDS, change.change)
            ? CHANGE_WORDS[change.change] : change.change;
          list.appendChild(el('li', 'change', change.path + ' (' + word + ')'));
        }
        card.appendChild(list);
      }
    }

    const actions = el('div', 'actions');
    for (const action of offerActions(skill.status)) {
      if (action === 'revoke') {
        actions.appendChild(button('Revoke', 'secondary',
          () => runCommand('revoke_skill', { name: skill.name })));
      } else {
        actions.appendChild(allowSkillButton(skill, actionText(action)));
      }
    }
    actions.appendChild(button(HOST.showFolder, 'secondary',
      () => runCommand('show_skill_folder', { name: skill.name })));
    card.appendChild(actions);
    card.appendChild(el('p', 'fine-print', 'Files you put in this folder stay on this PC and are never sent.'));
    return card;
  }

  function downloadText(skill) {
    if (hasText(skill.download_error)) return 'Not all of it could be downloaded yet: ' + skill.download_error;
    if (skill.stored === true) return 'Downloaded to this PC. Nothing of it runs until you allow it.';
    return 'Downloading to this PC…';
  }

  function allowSkillButton(skill, text) {
    const busyText = skill.stored === true ? 'Allowing…' : 'Downloading…';
    const node = button(text, 'primary', () => {
      memory.allowingSkills.add(skill.name);
      node.disabled = true;
      node.textContent = busyText;
      runCommand('allow_skill', { name: skill.name }, () => {
        memory.allowingSkills.delete(skill.name);
        memory.skillsText = null;
      });
    });
    if (memory.allowingSkills.has(skill.name)) {
      node.disabled = true;
      node.textContent = busyText;
    }
    return node;
  }

  function folderCard(folder) {
    const card = el('article', 'card folder');
    const head = el('div', 'card-head');
    head.appendChild(el('h3', 'card-title', folder.number + '. ' + folder.name));
    const writable = folder.mode === 'write';
    head.appendChild(el('span', 'mode mode-' + (writable ? 'write' : 'read'),
      writable ? 'Read and write' : 'Read only'));
    card.appendChild(head);
    if (hasText(folder.description)) card.appendChild(el('p', 'description', folder.description));
    card.appendChild(el('code', 'code-line', folder.path));
    if (folder.present === false) {
      card.appendChild(el('p', 'error-text', 'This folder is not there now: the agent finds nothing in it.'));
    }

    const actions = el('div', 'actions');
    if (memory.removingFolderId === folder.id) {
      actions.classList.add('remove-confirm');
      actions.appendChild(el('span', 'question', 'Remove it? The agent can no longer reach it.'));
      actions.appendChild(button('Remove', 'danger', () => {
        memory.removingFolderId = null;
        runCommand('remove_folder', { id: folder.id });
      }));
      actions.appendChild(button('Keep it', 'secondary', () => {
        memory.removingFolderId = null;
        redrawFolders();
      }));
    } else {
      actions.appendChild(button(writable ? 'Make read only' : 'Allow writing', 'secondary',
        () => runCommand('update_folder', {
          id: folder.id,
          name: folder.name,
          mode: writable ? 'read' : 'write',
          description: folder.description,
        })));
      actions.appendChild(button('Edit', 'secondary', () => openFolderForm({
        id: folder.id, path: folder.path, name: folder.name,
        mode: folder.mode, description: folder.description,
      })));
      actions.appendChild(button('Remove…', 'secondary', () => {
        memory.removingFolderId = folder.id;
        redrawFolders();
      }));
    }
    card.appendChild(actions);
    return card;
  }

  // ---- The folder form ----------------------------------------------------------------------

  const folderForm = $('folder-form');

  // The last part of a path, after its last backslash or slash (a trailing one ignored), or the
  // whole path when there is no such part.
  function lastPathPart(path) {
    const trimmed = /[\\/]$/.test(path) ? path.slice(0, -1) : path;
    const at = Math.max(trimmed.lastIndexOf('\\'), trimmed.lastIndexOf('/'));
    if (at < 0) return path;
    const part = trimmed.slice(at + 1);
    return part === '' ? path : part;
  }

  function setFolderMode(mode) {
    for (const radio of folderForm.querySelectorAll('input[name="folder-mode"]')) {
      radio.checked = radio.value === mode;
    }
  }

  function folderMode() {
    const checked = folderForm.querySelector('input[name="folder-mode"]:checked');
    return checked ? checked.value : 'read';
  }

  // Opens the form for adding ({ path }) or for changing ({ id, path, name, mode, description }).
  function openFolderForm(folder) {
    const adding = folder.id === undefined || folder.id === null;
    memory.folderTarget = { id: adding ? null : folder.id, path: folder.path };
    $('folder-form-path').textContent = folder.path;
    const name = $('folder-name');
    name.value = adding ? '' : (folder.name || '');
    name.placeholder = adding ? lastPathPart(folder.path) : '';
    $('folder-description').value = adding ? '' : (folder.description || '');
    setFolderMode(adding ? 'read' : (folder.mode === 'write' ? 'write' : 'read'));
    $('folder-submit').textContent = adding ? 'Add' : 'Save';
    show($('add-folder-row'), false);
    show(folderForm, true);
    // The whole form comes into view at once, its buttons included. Were only the Name field
    // scrolled into view, a button left partly below the edge would be scrolled up under the
    // pointer by the press that focuses it, and that first click would miss.
    name.focus({ preventScroll: true });
    folderForm.scrollIntoView({ block: 'nearest' });
  }

  function closeFolderForm() {
    memory.folderTarget = null;
    show(folderForm, false);
    show($('add-folder-row'), true);
  }

  function setUpFolders() {
    $('add-folder').addEventListener('click', async () => {
      clearError();
      let path;
      try {
        path = await invoke('choose_folder');
      } catch (reason) {
        showError(reason);
        return;
      }
      if (typeof path === 'string') openFolderForm({ path });
    });

    folderForm.addEventListener('submit', async (event) => {
      event.preventDefault();
      const target = memory.folderTarget;
      if (!target) return;
      const fields = {
        name: $('folder-name').value,
        mode: folderMode(),
        description: $('folder-description').value,
      };
      const command = target.id === null ? 'add_folder' : 'update_folder';
      const args = target.id === null
        ? { path: target.path, ...fields }
        : { id: target.id, ...fields };
      await runCommand(command, args, (ok) => {
        if (ok && memory.folderTarget === target) closeFolderForm();
      });
    });

    $('folder-cancel').addEventListener('click', closeFolderForm);
  }

  // ---- Pairing ------------------------------------------------------------------------------

  function setUpPairing() {
    const pairButton = $('pair-button');
    $('pair-form').addEventListener('submit', async (event) => {
      event.preventDefault();
      if (pairButton.disabled) return;
      pairButton.disabled = true;
      try {
        await runCommand('start_pairing', { name: $('pair-name').value });
      } finally {
        pairButton.disabled = false;
      }
    });
    $('cancel-pairing').addEventListener('click', () => runCommand('cancel_pairing'));
    $('copy-code').addEventListener('click', copyCode);
  }

  function setCopyLook(copied) {
    const text = copied ? 'Copied' : 'Copy the code';
    const copyButton = $('copy-code');
    copyButton.classList.toggle('is-copied', copied);
    copyButton.title = text;
    copyButton.setAttribute('aria-label', text);
    $('copy-text').textContent = text;
    show($('icon-copy'), !copied);
    show($('icon-check'), copied);
  }

  async function copyCode() {
    const code = $('pair-code').textContent.trim();
    if (code === '') return;
    try {
      await navigator.clipboard.writeText(code);
    } catch (_) {
      return;  // the web view refused: nothing changes
    }
    setCopyLook(true);
    clearTimeout(memory.copiedTimer);
    memory.copiedTimer = setTimeout(() => setCopyLook(false), COPIED_MS);
  }

  // ---- Switches -----------------------------------------------------------------------------

  function setUpSwitches() {
    const run = $('switch-run');
    run.addEventListener('change', () => runCommand('set_paused', { paused: !run.checked }));

    for (const sw of CONFIRMED_SWITCHES) {
      const input = $('switch-' + sw.id);
      const confirm = $('confirm-' + sw.id);
      const close = () => {
        memory.confirmOpen.delete(sw.key);
        show(confirm, false);
      };
      input.addEventListener('change', () => {
        if (input.checked) {
          // Turning on only asks; the switch stays off until "Turn on".
          input.checked = false;
          memory.confirmOpen.add(sw.key);
          show(confirm, true);
        } else {
          close();
          runCommand(sw.command, { on: false });
        }
      });
      confirm.querySelector('[data-confirm="yes"]').addEventListener('click', () => {
        close();
        input.checked = true;
        runCommand(sw.command, { on: true });
      });
      confirm.querySelector('[data-confirm="no"]').addEventListener('click', () => {
        close();
        input.checked = false;
      });
    }

    const autostart = $('switch-autostart');
    autostart.addEventListener('change', () => runCommand('set_autostart', { on: autostart.checked }));
  }

  function openUnpairConfirm() {
    show($('row-unpair'), false);
    show($('confirm-unpair'), true);
  }

  function closeUnpairConfirm() {
    show($('confirm-unpair'), false);
    show($('row-unpair'), true);
  }

  function setUpUnpair() {
    const confirm = $('confirm-unpair');
    $('unpair').addEventListener('click', openUnpairConfirm);
    confirm.querySelector('[data-confirm="no"]').addEventListener('click', closeUnpairConfirm);
    confirm.querySelector('[data-confirm="yes"]').addEventListener('click', () => {
      closeUnpairConfirm();
      forgetLists();
      runCommand('unpair');
    });
  }

  // ---- Appearance ---------------------------------------------------------------------------

  // Marks the page "light" or "dark", or unmarks it (null) to follow the system's setting.
  function applyTheme(choice) {
    const root = document.documentElement;
    if (choice) root.dataset.theme = choice;
    else delete root.dataset.theme;
    for (const segment of document.querySelectorAll('[data-theme-choice]')) {
      const selected = segment.dataset.themeChoice === (choice || 'system');
      segment.setAttribute('aria-pressed', selected ? 'true' : 'false');
    }
    // The window's own title bar follows; a failure here is not shown.
    invoke('set_theme', { theme: choice }).catch(() => {});
  }

  function setUpAppearance() {
    for (const segment of document.querySelectorAll('[data-theme-choice]')) {
      segment.addEventListener('click', () => {
        const value = segment.dataset.themeChoice;
        const choice = value === 'light' || value === 'dark' ? value : null;
        writeStorage(THEME_KEY, choice);
        applyTheme(choice);
      });
    }
    const stored = readStorage(THEME_KEY);
    applyTheme(stored === 'light' || stored === 'dark' ? stored : null);
  }

  // ---- Start --------------------------------------------------------------------------------

  function suppressContextMenu() {
    document.addEventListener('contextmenu', (event) => {
      const target = event.target;
      if (target instanceof Element && target.closest('input, textarea')) return;
      event.preventDefault();
    });
  }

  suppressContextMenu();
  setText($('autostart-help'), HOST.autostartHelp);
  setUpTabs();
  setUpPairing();
  setUpFolders();
  setUpSwitches();
  setUpUnpair();
  setUpAppearance();
  readStatus();
  // While the window is hidden nothing of the page is seen: the reads of each second pause and
  // cost the program nothing, and the page reads again the moment it is shown.
  setInterval(() => {
    if (!document.hidden) readStatus();
  }, STATUS_INTERVAL_MS);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) readStatus();
  });
})();
