// Pairs from the window's page for the desktop tests: types a name, presses Pair and writes the
// code shown as "orvanta-test: code shown ...", then "orvanta-test: paired" once the PC is paired.
(async () => {
  'use strict';
  const say = (text) => console.log('orvanta-test: ' + text);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const shown = (id) => !document.getElementById(id).hidden;
  async function until(check, what) {
    for (let i = 0; i < 900; i += 1) {
      if (check()) return;
      await sleep(100);
    }
    throw new Error('no ' + what);
  }
  try {
    await until(() => shown('panel-pair'), 'pair panel');
    document.getElementById('pair-name').value = 'Tray helper';
    document.getElementById('pair-button').click();
    await until(() => shown('panel-code'), 'code panel');
    say('code shown ' + document.getElementById('pair-code').textContent.trim());
    await until(() => shown('panel-paired'), 'paired panel');
    say('paired');
  } catch (error) {
    say('failed: ' + error);
  }
})();
