// Runs in the page's head, before anything is drawn: a stored "light" or "dark" choice marks the
// page at once, so a dark window never flashes light. Without a stored choice the page follows the
// system's setting. Storage that cannot be read is ignored.
(function markStoredTheme() {
  'use strict';
  let stored = null;
  try {
    stored = window.localStorage.getItem('orvanta-theme');
  } catch (_) {
    return;
  }
  if (stored === 'light' || stored === 'dark') {
    document.documentElement.dataset.theme = stored;
  }
})();
