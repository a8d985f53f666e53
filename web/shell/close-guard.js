// The close guard: before a window with unsaved work closes, asks in the page's own dialog whether to
// save, not save, or stay. The application says what is unsaved and how to save; this piece asks and then
// lets the window go or keeps it. Its question also serves an application about to put the open document
// aside for another reason (`ask`).
(function (root) {
  'use strict';

  const TITLE_ID = 'qs-close-guard-title';

  // Resolves "save", "discard" or "cancel"; the dialog is closed and gone before the answer.
  function ask(what, action) {
    const doc = root.document;
    return new Promise((resolve) => {
      const dialog = doc.createElement('dialog');
      dialog.className = 'qs-close-guard';
      dialog.setAttribute('aria-labelledby', TITLE_ID);
      const heading = doc.createElement('h2');
      heading.id = TITLE_ID;
      heading.textContent = 'Unsaved changes';
      const text = doc.createElement('p');
      text.textContent = 'This ' + (what || 'document') + ' has changes that are not saved. Save them before ' +
        (action || 'closing') + '?';
      const row = doc.createElement('div');
      row.className = 'qs-close-guard-actions';
      let done = false;
      const finish = (answer) => {
        if (done) return;
        done = true;
        try {
          if (dialog.open) dialog.close();
        } catch (_) {
          // Closed already.
        }
        dialog.remove();
        resolve(answer);
      };
      const button = (label, cls, answer) => {
        const b = doc.createElement('button');
        b.type = 'button';
        b.className = cls;
        b.textContent = label;
        b.addEventListener('click', () => finish(answer));
        row.appendChild(b);
        return b;
      };
      const save = button('Save', 'qs-close-guard-save', 'save');
      button("Don't save", 'qs-close-guard-discard', 'discard');
      button('Cancel', 'qs-close-guard-cancel', 'cancel');
      // Escape asks the dialog to cancel: the piece closes it itself, with its answer.
      dialog.addEventListener('cancel', (e) => {
        e.preventDefault();
        finish('cancel');
      });
      dialog.append(heading, text, row);
      doc.body.appendChild(dialog);
      if (typeof dialog.showModal === 'function') dialog.showModal();
      // Enter saves.
      save.focus();
    });
  }

  function currentWindow() {
    const shell = root.QuorShell;
    if (!shell || !shell.window || typeof shell.window.getCurrentWindow !== 'function') return null;
    try {
      return shell.window.getCurrentWindow();
    } catch (_) {
      return null;
    }
  }

  // Guards the current window's close; does nothing without the shell's window API (a plain browser).
  function install(options) {
    const o = options || {};
    const win = currentWindow();
    if (!win || typeof win.onCloseRequested !== 'function') return null;
    const what = o.what || 'document';
    let released = false;

    const handler = async (event) => {
      if (released) return;
      let dirty;
      try {
        dirty = !!(await o.isDirty());
      } catch (_) {
        // Not knowing whether work is unsaved is no reason to drop it: ask.
        dirty = true;
      }
      if (!dirty) return;
      event.preventDefault();
      const question = typeof o.ask === 'function' ? o.ask : ask;
      let answer;
      try {
        answer = await question(what);
      } catch (_) {
        answer = 'cancel';
      }
      if (answer === 'save') {
        let saved = false;
        try {
          saved = (await o.save()) === true;
        } catch (_) {
          saved = false;
        }
        // The application has said why; the window stays with the work in it.
        if (!saved) return;
      } else if (answer === 'discard') {
        if (typeof o.discard === 'function') {
          try {
            await o.discard();
          } catch (_) {
            // The person chose to close.
          }
        }
      } else {
        return;
      }
      released = true;
      try {
        await win.destroy();
      } catch (_) {
        released = false;
      }
    };
    try {
      Promise.resolve(win.onCloseRequested(handler)).catch(() => {});
    } catch (_) {
      return null;
    }
    return { handler, get released() { return released; } };
  }

  root.QuorCloseGuard = { install, ask };
})(typeof window !== 'undefined' ? window : globalThis);
