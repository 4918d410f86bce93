// Status answers as the program's `status` command gives them, every key present, for the
// stand-in bridge to start from.

const BASE = {
  state: 'unpaired',
  note: null,
  code: null,
  expires_in: null,
  name: null,
  message: null,
  agent: null,
  connected: false,
  paused: false,
  any_program: false,
  screen_control: false,
  dev_access: false,
  android_dev: false,
  programs: [],
  skills: [],
  folders: [],
  waiting: 0,
  storing: false,
  cloud_url: 'https://cloud.orvanta.test',
  cloud_url_source: 'default',
  device_name: 'Studio PC',
  version: '0.2.0',
  autostart: false,
};

export function unpaired(extra = {}) {
  return { ...structuredClone(BASE), ...extra };
}

export function waiting(extra = {}) {
  return unpaired({ state: 'waiting', code: 'K7QD-M2XP', expires_in: 545, name: 'Studio helper', ...extra });
}

export function paired(extra = {}) {
  return unpaired({
    state: 'paired',
    name: 'Studio helper',
    agent: { name: 'studio-helper', label: 'Studio helper' },
    connected: true,
    ...extra,
  });
}

export function program(name, status = 'waiting', extra = {}) {
  return {
    name,
    description: 'Formats the project files.',
    command_line: name + ' --check .',
    status,
    path: '/usr/bin/' + name,
    ...extra,
  };
}

export function skill(name, status = 'waiting', extra = {}) {
  return {
    name,
    status,
    scripts: [{ name: 'report', command: 'python3 report.py', description: 'Writes the weekly report.' }],
    note: null,
    changes: [],
    folder: '/home/me/.local/share/Orvanta Agent/skills/' + name,
    stored: true,
    download_error: null,
    ...extra,
  };
}

export function folder(number, name, extra = {}) {
  return {
    id: 'id-' + number,
    number,
    name,
    path: '/home/me/' + name,
    mode: 'read',
    description: '',
    present: true,
    ...extra,
  };
}

// A paired agent with something of everything, as the screenshots show it.
export function busyAgent(extra = {}) {
  return paired({
    programs: [
      program('prettier', 'approved', { description: 'Formats code in the project folders.', command_line: 'prettier --write .' }),
      program('ffmpeg', 'waiting', { description: 'Converts the recordings to MP4.', command_line: 'ffmpeg -i in.mov out.mp4', path: null }),
    ],
    skills: [
      skill('weekly-report', 'changed', {
        changes: [
          { path: 'SKILL.md', change: 'changed' },
          { path: 'report.py', change: 'added' },
        ],
      }),
    ],
    folders: [folder(1, 'Documents', { mode: 'write', description: 'Letters and invoices.' })],
    any_program: true,
    ...extra,
  });
}
