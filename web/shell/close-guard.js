// The close guard: before a window with unsaved work closes, asks in the page's own dialog whether to
// save, not save, or stay. The application says what is unsaved and how to save; this piece asks and then
// lets the window go or keeps it. Its question also serves an application about to put the open document
// aside for another reason (`ask`).
(function (root) {
  'use strict';

  const TITLE_ID = 'qs-close-guard-title';

  // The page's own modal question: a heading, the given body and a row of buttons, each `[label, class,
  // answer]`. Resolves the pressed button's answer ("cancel" for Escape, which the piece handles itself); the
  // dialog is closed and gone before the answer. Other pieces ask their questions through it too.
  function question({ className, titleId = TITLE_ID, title, body = [], buttons, focus = 0 }) {
    const doc = root.document;
    return new Promise((resolve) => {
      const dialog = doc.createElement('dialog');
      dialog.className = className;
      dialog.setAttribute('aria-labelledby', titleId);
      const heading = doc.createElement('h2');
      heading.id = titleId;
      heading.textContent = title;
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
      const made = buttons.map(([label, cls, answer]) => {
        const b = doc.createElement('button');
        b.type = 'button';
        b.className = cls;
        b.textContent = label;
        b.addEventListener('click', () => finish(answer));
        row.appendChild(b);
        return b;
      });
      dialog.addEventListener('cancel', (e) => {
        e.preventDefault();
        finish('cancel');
      });
      dialog.append(heading, ...body, row);
      doc.body.appendChild(dialog);
      if (typeof dialog.showModal === 'function') dialog.showModal();
      made[focus].focus();
    });
  }

  // Resolves "save", "discard" or "cancel"; Enter saves.
  function ask(what, action) {
    const text = root.document.createElement('p');
    text.textContent = 'This ' + (what || 'document') + ' has changes that are not saved. Save them before ' +
      (action || 'closing') + '?';
    return question({
      className: 'qs-close-guard',
      title: 'Unsaved changes',
      body: [text],
      buttons: [['Save', 'qs-close-guard-save', 'save'], ["Don't save", 'qs-close-guard-discard', 'discard'],
        ['Cancel', 'qs-close-guard-cancel', 'cancel']],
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

  root.QuorCloseGuard = { install, ask, question };
})(typeof window !== 'undefined' ? window : globalThis);
