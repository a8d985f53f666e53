// Relay worker: reads a long message from the relay (a deck with its pictures) off the page's thread, so
// that the window answers while it is read. Each text comes with an id and goes back as its value, or as
// not JSON.
'use strict';

self.addEventListener('message', (e) => {
  const m = e.data;
  if (!m || typeof m !== 'object' || typeof m.id !== 'number' || typeof m.text !== 'string') return;
  let value;
  try {
    value = JSON.parse(m.text);
  } catch (_) {
    self.postMessage({ id: m.id, ok: false });
    return;
  }
  self.postMessage({ id: m.id, ok: true, value });
});
