// Turns "Start at sign-in" on through the page's command, for the tests of the shipped program
// and of an installed run: "orvanta-test: autostart on" once the command answered.
(async () => {
  'use strict';
  try {
    await window.orvanta.invoke('set_autostart', { on: true });
    console.log('orvanta-test: autostart on');
  } catch (error) {
    console.log('orvanta-test: failed: ' + error);
  }
})();
