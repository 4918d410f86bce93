// A stand-in for the desktop program's command bridge, installed in the page before its scripts
// run (Playwright's addInitScript serialises this function, so it must be self-contained).
//
// In the page it defines `window.orvanta.invoke` and `window.__bridge`, through which a test:
// - reads `calls` (every call, in order, as { command, args });
// - sets `refusals[command] = text` to refuse that command until deleted;
// - sets `holds[command] = true` so that calls wait until `release(command)`;
// - sets `chosenFolder` (the answer of choose_folder), `unpairNote`, `pairingCode`;
// - changes `status` directly, or starts a real countdown with `countdown(seconds)`;
// - reads `badCalls`: calls whose arguments the real bridge would refuse (a missing key or a
//   wrong JSON type), which the harness expects to stay empty;
// - reads `clipboard` (texts written) and sets `clipboardRefuses`.
export function installFakeBridge(config) {
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

  // The keys each command reads, with their JSON types, as the program's bridge checks them.
  const ARGUMENTS = {
    status: {},
    start_pairing: { name: 'string' },
    cancel_pairing: {},
    unpair: {},
    allow: { name: 'string' },
    revoke: { name: 'string' },
    allow_skill: { name: 'string' },
    revoke_skill: { name: 'string' },
    show_skill_folder: { name: 'string' },
    choose_folder: {},
    add_folder: { path: 'string', name: 'string', mode: 'string', description: 'string' },
    update_folder: { id: 'string', name: 'string', mode: 'string', description: 'string' },
    remove_folder: { id: 'string' },
    set_paused: { paused: 'boolean' },
    set_any_program: { on: 'boolean' },
    set_screen_control: { on: 'boolean' },
    set_dev_access: { on: 'boolean' },
    set_android_dev: { on: 'boolean' },
    set_autostart: { on: 'boolean' },
    set_theme: { theme: 'string-or-null' },
  };

  function argumentFault(command, args) {
    const wanted = ARGUMENTS[command];
    if (!wanted) return 'unknown command ' + command;
    for (const [key, type] of Object.entries(wanted)) {
      const value = args ? args[key] : undefined;
      if (type === 'string-or-null') {
        if (value !== undefined && value !== null && typeof value !== 'string') return 'invalid `' + key + '` for `' + command + '`';
      } else if (typeof value !== type) {
        return 'invalid `' + key + '` for `' + command + '`';
      }
    }
    return null;
  }

  const bridge = {
    status: clone(config.status),
    calls: [],
    badCalls: [],
    cspViolations: [],
    refusals: {},
    holds: {},
    waiters: {},
    chosenFolder: null,
    unpairNote: null,
    pairingCode: 'K7QD-M2XP',
    clipboard: [],
    clipboardAttempts: 0,
    clipboardRefuses: false,
    deadline: null,
    nextFolder: 1,
    countdown(seconds) {
      bridge.deadline = Date.now() + seconds * 1000;
    },
    release(command) {
      delete bridge.holds[command];
      for (const wake of bridge.waiters[command] || []) wake();
      delete bridge.waiters[command];
    },
    callsOf(command) {
      return bridge.calls.filter((call) => call.command === command).map((call) => call.args);
    },
  };
  Object.assign(bridge, clone(config.bridge || {}));

  function standingWaits(entry) {
    return entry.status === 'waiting' || entry.status === 'changed';
  }

  function statusAnswer() {
    const answer = clone(bridge.status);
    answer.waiting = answer.programs.filter(standingWaits).length + answer.skills.filter(standingWaits).length;
    if (bridge.deadline !== null && answer.state === 'waiting') {
      answer.expires_in = Math.max(0, Math.ceil((bridge.deadline - Date.now()) / 1000));
    }
    return answer;
  }

  function byName(list, name) {
    return list.find((entry) => entry.name === name);
  }

  function renumber() {
    bridge.status.folders.forEach((folder, index) => { folder.number = index + 1; });
  }

  // What each command does to the fake agent; the answer is the command's JSON value.
  const COMMANDS = {
    status: () => statusAnswer(),
    start_pairing: (args) => {
      Object.assign(bridge.status, {
        state: 'waiting', note: null, message: null, code: bridge.pairingCode,
        expires_in: 600, name: args.name,
      });
      return null;
    },
    cancel_pairing: () => {
      Object.assign(bridge.status, { state: 'unpaired', code: null, expires_in: null, name: null, message: null });
      return null;
    },
    unpair: () => {
      Object.assign(bridge.status, {
        state: 'unpaired', note: bridge.unpairNote, code: null, expires_in: null, name: null,
        agent: null, connected: false, programs: [], skills: [], folders: [],
      });
      return null;
    },
    allow: (args) => {
      const program = byName(bridge.status.programs, args.name);
      if (program) {
        program.status = 'approved';
        program.path = program.path || '/usr/bin/' + program.name;
      }
      return null;
    },
    revoke: (args) => {
      const program = byName(bridge.status.programs, args.name);
      if (program) program.status = 'waiting';
      return null;
    },
    allow_skill: (args) => {
      const skill = byName(bridge.status.skills, args.name);
      if (skill) Object.assign(skill, { status: 'approved', stored: true, changes: [], download_error: null, note: null });
      return null;
    },
    revoke_skill: (args) => {
      const skill = byName(bridge.status.skills, args.name);
      if (skill) skill.status = 'waiting';
      return null;
    },
    show_skill_folder: () => null,
    choose_folder: () => bridge.chosenFolder,
    add_folder: (args) => {
      const id = 'folder-' + bridge.nextFolder++;
      bridge.status.folders.push({
        id, number: 0, name: args.name, path: args.path, mode: args.mode,
        description: args.description, present: true,
      });
      renumber();
      return id;
    },
    update_folder: (args) => {
      const folder = bridge.status.folders.find((entry) => entry.id === args.id);
      if (folder) Object.assign(folder, { name: args.name, mode: args.mode, description: args.description });
      return null;
    },
    remove_folder: (args) => {
      bridge.status.folders = bridge.status.folders.filter((entry) => entry.id !== args.id);
      renumber();
      return null;
    },
    set_paused: (args) => { bridge.status.paused = args.paused; return null; },
    set_any_program: (args) => { bridge.status.any_program = args.on; return null; },
    set_screen_control: (args) => { bridge.status.screen_control = args.on; return null; },
    set_dev_access: (args) => { bridge.status.dev_access = args.on; return null; },
    set_android_dev: (args) => { bridge.status.android_dev = args.on; return null; },
    set_autostart: (args) => { bridge.status.autostart = args.on; return null; },
    set_theme: () => null,
  };

  async function invoke(command, args) {
    bridge.calls.push({ command, args: clone(args) });
    const fault = argumentFault(command, args);
    if (fault) {
      bridge.badCalls.push({ command, args: clone(args), fault });
      throw fault;
    }
    if (bridge.holds[command]) {
      await new Promise((wake) => { (bridge.waiters[command] = bridge.waiters[command] || []).push(wake); });
    }
    if (Object.prototype.hasOwnProperty.call(bridge.refusals, command)) throw bridge.refusals[command];
    return clone(COMMANDS[command](args));
  }

  window.__bridge = bridge;
  document.addEventListener('securitypolicyviolation', (event) => {
    bridge.cspViolations.push(event.violatedDirective + ' ' + event.blockedURI);
  });
  Object.defineProperty(window, 'orvanta', {
    value: Object.freeze({ invoke }),
    configurable: false,
    writable: false,
  });

  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: {
      writeText(text) {
        bridge.clipboardAttempts += 1;
        if (bridge.clipboardRefuses) return Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
        bridge.clipboard.push(String(text));
        return Promise.resolve();
      },
    },
  });

  // Seeds local storage once per test, before the page's own scripts read it (a reload keeps
  // whatever the page stored since).
  if (config.storage && !sessionStorage.getItem('__seeded')) {
    sessionStorage.setItem('__seeded', '1');
    for (const [key, value] of Object.entries(config.storage)) localStorage.setItem(key, value);
  }
}
