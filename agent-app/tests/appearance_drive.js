// Reports the light or dark preference that the window gives its page, for the appearance test:
// "orvanta-test: scheme light|dark" at load and at every change. After the fifth report it
// chooses Light in Settings ("orvanta-test: chose light"), reports the preference 3 s later
// ("orvanta-test: light mode scheme ..."), then chooses System and reports the preference once it
// is dark, or after 20 s ("orvanta-test: system mode scheme ...").
(() => {
  'use strict';
  const say = (text) => console.log('orvanta-test: ' + text);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const dark = window.matchMedia('(prefers-color-scheme: dark)');
  const scheme = () => (dark.matches ? 'dark' : 'light');
  const choose = (choice) => document.querySelector('[data-theme-choice="' + choice + '"]').click();
  let reports = 0;
  async function checkTheChoices() {
    choose('light');
    say('chose light');
    await sleep(3000);
    say('light mode scheme ' + scheme());
    choose('system');
    for (let i = 0; i < 200 && !dark.matches; i += 1) await sleep(100);
    say('system mode scheme ' + scheme());
  }
  function report() {
    say('scheme ' + scheme());
    reports += 1;
    if (reports === 5) checkTheChoices();
  }
  dark.addEventListener('change', report);
  report();
})();
