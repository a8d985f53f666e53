// "Open containing folder": a button at the top of the File page's section list that shows the deck's file
// in the file manager. Dimmed, with the reason under it, until the deck is a file on disk.
(function (root) {
  'use strict';

  const LABEL = 'Open containing folder';
  const SAVED = 'Show this file in the file manager';
  const UNSAVED = 'Save the document first. It is not a file on disk yet.';
  const WHY = 'Needs a saved file';
  const FALLBACK = 'The folder could not be opened.';

  function messageOf(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string' && e.message) return e.message;
    return FALLBACK;
  }

  function mount(options) {
    const o = options || {};
    const doc = o.document || root.document;
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'reveal-item';
    button.textContent = LABEL;
    button.disabled = true;
    button.title = UNSAVED;
    button.setAttribute('aria-describedby', 'reveal-why');
    const why = doc.createElement('div');
    why.className = 'reveal-why';
    why.id = 'reveal-why';
    why.textContent = WHY;
    o.nav.insertBefore(button, o.nav.firstChild);
    o.nav.insertBefore(why, button.nextSibling);

    let serial = 0;
    async function refresh() {
      const mine = ++serial;
      let yes = false;
      try {
        yes = !!(await o.enabled());
      } catch (_) {
        yes = false;
      }
      // A later look has started: its answer is the one that counts.
      if (mine !== serial) return;
      button.disabled = !yes;
      why.hidden = yes;
      button.title = yes ? SAVED : UNSAVED;
    }

    button.addEventListener('click', async () => {
      // A deck saved a moment ago is not turned away.
      await refresh();
      if (button.disabled) return;
      try {
        await o.reveal();
      } catch (e) {
        if (typeof o.say === 'function') o.say(messageOf(e));
      }
    });

    if (o.panel && typeof root.MutationObserver === 'function') {
      new root.MutationObserver(() => refresh()).observe(o.panel, { attributes: true, attributeFilter: ['class'] });
    }
    refresh();
    return { button, refresh };
  }

  root.QuorReveal = { mount, messageOf, LABEL, SAVED, UNSAVED, WHY };
})(typeof window !== 'undefined' ? window : globalThis);
