// Drives the window's page for the window test, through the page's own controls and the real
// bridge. Each step it reaches is written to the console as "orvanta-test: ...", which the
// program's test build copies to its standard output.
(async () => {
  'use strict';
  const say = (text) => console.log('orvanta-test: ' + text);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const textOf = (error) => (typeof error === 'string' ? 'text ' + error : 'not text ' + String(error));
  async function until(check, what) {
    for (let i = 0; i < 900; i += 1) {
      const found = check();
      if (found) return found;
      await sleep(100);
    }
    throw new Error('no ' + what);
  }
  const shown = (id) => {
    const element = document.getElementById(id);
    return element && !element.hidden ? element : null;
  };
  const buttonReading = (label) =>
    [...document.querySelectorAll('#program-list button')].find((b) => b.textContent.trim() === label && !b.disabled);

  try {
    say('origin ' + window.location.origin + ' storage ' + typeof window.localStorage.getItem('orvanta-tab'));
    // A message to the handler without this run's key, as any other frame would send it.
    try {
      await window.webkit.messageHandlers.orvanta.postMessage(JSON.stringify({ command: 'status', args: {} }));
      say('keyless call answered');
    } catch (error) {
      say('keyless call refused: ' + (error && error.message ? error.message : String(error)));
    }
    try {
      await window.orvanta.invoke('Status');
      say('unknown command answered');
    } catch (error) {
      say('unknown command refused: ' + textOf(error));
    }
    try {
      await window.orvanta.invoke('set_paused', { paused: 'true' });
      say('mistyped argument answered');
    } catch (error) {
      say('mistyped argument refused: ' + textOf(error));
    }
    const themes = [];
    for (const theme of ['dark', 'light', null]) themes.push(JSON.stringify(await window.orvanta.invoke('set_theme', { theme })));
    say('themes ' + themes.join(' '));
    const before = await window.orvanta.invoke('status');
    say('status ' + before.state + ' autostart ' + before.autostart);

    window.location.href = 'https://example.invalid/elsewhere';
    await sleep(1000);
    say('still at ' + window.location.href);

    const field = await until(() => shown('panel-pair') && document.getElementById('pair-name'), 'pair panel');
    field.value = 'Desk helper';
    document.getElementById('pair-button').click();
    await until(() => shown('panel-code'), 'code panel');
    say('code shown ' + document.getElementById('pair-code').textContent.trim());

    await until(() => shown('panel-paired'), 'paired panel');
    say('paired');
    const programs = await until(() => shown('tab-programs'), 'Programs tab');
    programs.click();
    const allow = await until(() => buttonReading('Allow'), 'Allow button');
    allow.click();
    await until(() => buttonReading('Revoke'), 'Revoke button');
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    say('allowed');
  } catch (error) {
    say('failed: ' + error);
  }
})();
