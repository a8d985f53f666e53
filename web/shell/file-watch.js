// The file-changed bar: tells the person when another program changed or removed a file this window has
// open, and carries out what they choose. The back end tells each outside change once and never the
// program's own writes, so every event about an open document is shown. The application says which
// documents are open, how to reload one and how to mark one unsaved; this piece only asks and answers.
(function (root) {
  'use strict';

  const QUOTE_OPEN = '\u201C';
  const QUOTE_CLOSE = '\u201D';

  const TEXTS = {
    changed: ' was changed by another program.',
    discards: ' Reload discards your unsaved changes.',
    removed: ' was deleted or moved. Your version is still open; Save writes it back.',
    removedReadOnly: ' was deleted or moved. This window shows what it has already read.',
    confirmTitle: 'Changed by another program',
    confirmText: ' was changed by another program after you opened it. Saving replaces that version with yours.',
  };

  function quoted(name) {
    return QUOTE_OPEN + (name == null ? '' : String(name)) + QUOTE_CLOSE;
  }

  // A dirty check that fails counts as unsaved work: the warning costs nothing, silence could cost edits.
  function isDirty(doc) {
    try {
      return !!(doc && typeof doc.dirty === 'function' && doc.dirty());
    } catch (_) {
      return true;
    }
  }

  // The bar's sentence and buttons for a change to a document.
  function describe(change, doc) {
    const name = quoted(doc ? doc.name : '');
    if (change === 'removed') {
      return {
        text: name + (doc && doc.cannotSave ? TEXTS.removedReadOnly : TEXTS.removed),
        actions: [{ key: 'dismiss', label: 'OK' }],
      };
    }
    const actions = [{ key: 'reload', label: 'Reload' }, { key: 'keep', label: 'Keep this version' }];
    let text = name + TEXTS.changed;
    if (isDirty(doc)) {
      text += TEXTS.discards;
      if (doc && typeof doc.saveCopy === 'function') actions.push({ key: 'copy', label: 'Save a copy\u2026' });
    }
    return { text, actions };
  }

  // The question before a save writes over an outside change: true for "Save over it".
  function confirmSaveOver(name) {
    const doc = root.document;
    if (!doc || !doc.body) return Promise.resolve(false);
    return new Promise((resolve) => {
      const dialog = doc.createElement('dialog');
      dialog.className = 'qs-close-guard qs-file-confirm';
      const heading = doc.createElement('h2');
      heading.textContent = TEXTS.confirmTitle;
      const text = doc.createElement('p');
      text.textContent = quoted(name) + TEXTS.confirmText;
      const row = doc.createElement('div');
      row.className = 'qs-close-guard-actions';
      let done = false;
      const finish = (yes) => {
        if (done) return;
        done = true;
        try {
          if (dialog.open) dialog.close();
        } catch (_) {
          // Closed already.
        }
        dialog.remove();
        resolve(yes);
      };
      const button = (label, value) => {
        const b = doc.createElement('button');
        b.type = 'button';
        b.dataset.value = value;
        b.textContent = label;
        b.addEventListener('click', () => finish(value === 'save'));
        row.appendChild(b);
        return b;
      };
      button('Save over it', 'save');
      const cancel = button('Cancel', 'cancel');
      dialog.addEventListener('cancel', (e) => {
        e.preventDefault();
        finish(false);
      });
      dialog.append(heading, text, row);
      doc.body.appendChild(dialog);
      if (typeof dialog.showModal === 'function') dialog.showModal();
      cancel.focus();
    });
  }

  // The bar's logic without a page: `show` draws a question ({id, change, text, actions}) or null.
  function controller(options) {
    const o = options || {};
    const pending = new Map();
    let current = null;
    let tracked = null;

    const call = (command, id) => {
      try {
        return Promise.resolve(o.invoke(command, { id })).then(() => true, () => false);
      } catch (_) {
        return Promise.resolve(false);
      }
    };
    const docOf = (id) => {
      try {
        return (typeof o.doc === 'function' && o.doc(id)) || null;
      } catch (_) {
        return null;
      }
    };
    const show = (q) => {
      try {
        if (typeof o.show === 'function') o.show(q);
      } catch (_) {
        // A drawing failure must not lose the question.
      }
    };

    function showNext() {
      current = null;
      for (const [id, change] of Array.from(pending)) {
        const doc = docOf(id);
        if (!doc) {
          pending.delete(id);
          continue;
        }
        current = { id, change };
        const { text, actions } = describe(change, doc);
        show({ id, change, text, actions });
        return;
      }
      show(null);
    }

    function changed(id, change) {
      if (change !== 'changed' && change !== 'removed') return;
      const doc = docOf(id);
      if (!doc) return;
      // A deleted file is unsaved work from now on, whatever the answer.
      if (change === 'removed') {
        try {
          doc.markDirty();
        } catch (_) {
          // The bar still shows.
        }
      }
      pending.set(id, change);
      try {
        if (typeof o.changed === 'function') o.changed(id, change);
      } catch (_) {
        // The application's own bookkeeping.
      }
      // A further change to the file on show redraws the bar in place instead of asking twice.
      if (!current || current.id === id) showNext();
    }

    async function answer(key) {
      if (!current) return;
      const { id, change } = current;
      pending.delete(id);
      current = null;
      show(null);
      const doc = docOf(id);
      if (doc) {
        if (key === 'reload') {
          let read;
          try {
            read = await doc.reload();
          } catch (_) {
            read = false;
          }
          if (read === false) {
            // Nothing was read: the old document is still on screen and the file's change still unanswered,
            // so the back end keeps holding writes and the question opens again.
            if (docOf(id) && !pending.has(id)) pending.set(id, change);
          } else {
            await call('file_keep', id);
          }
        } else if (key === 'keep') {
          await call('file_keep', id);
          try {
            doc.markDirty();
          } catch (_) {
            // The keep itself is done.
          }
        } else if (key === 'copy') {
          try {
            await doc.saveCopy();
          } catch (_) {
            // The application reports its own failure.
          }
        }
      }
      if (!current) showNext();
    }

    function openIds() {
      if (typeof o.ids === 'function') {
        try {
          return Array.from(o.ids() || []);
        } catch (_) {
          return [];
        }
      }
      return tracked == null ? [] : [tracked];
    }

    async function checkAll() {
      for (const id of openIds()) await call('file_check', id);
    }

    async function beforeSave(id) {
      if (pending.get(id) !== 'changed') return true;
      const doc = docOf(id);
      const ask = typeof o.confirm === 'function' ? o.confirm : confirmSaveOver;
      let yes = false;
      try {
        yes = (await ask(doc && doc.name != null ? String(doc.name) : '')) === true;
      } catch (_) {
        yes = false;
      }
      if (!yes) return false;
      // Saving over the change is keeping this version: the back end stops holding the writes.
      await call('file_keep', id);
      const onShow = current && current.id === id;
      pending.delete(id);
      if (onShow) showNext();
      return true;
    }

    function forget(id) {
      pending.delete(id);
      if (current && current.id === id) showNext();
    }

    async function track(id) {
      const next = id == null ? null : String(id);
      if (next === tracked) return;
      const previous = tracked;
      tracked = next;
      if (previous != null) {
        forget(previous);
        await call('file_unwatch', previous);
      }
      if (next != null) await call('file_watch', next);
    }

    return {
      changed,
      answer,
      checkAll,
      beforeSave,
      forget,
      track,
      get pending() {
        return pending;
      },
      get current() {
        return current ? { id: current.id, change: current.change } : null;
      },
      get tracked() {
        return tracked;
      },
    };
  }

  function shellInvoke() {
    const shell = root.QuorShell;
    if (!shell || !shell.core || typeof shell.core.invoke !== 'function') return null;
    return (command, args) => shell.core.invoke(command, args);
  }

  function shellListen() {
    const shell = root.QuorShell;
    if (!shell || !shell.event || typeof shell.event.listen !== 'function') return null;
    return (name, handler) => shell.event.listen(name, handler);
  }

  function install(options) {
    const o = options || {};
    const invoke = typeof o.invoke === 'function' ? o.invoke : shellInvoke();
    if (!invoke) return null;
    const doc = root.document;

    const bar = doc.createElement('div');
    bar.className = 'qs-file-bar';
    bar.setAttribute('role', 'status');
    bar.hidden = true;
    const text = doc.createElement('span');
    text.className = 'qs-file-bar-text';
    const actions = doc.createElement('span');
    actions.className = 'qs-file-bar-actions';
    bar.append(text, actions);
    const after = o.after;
    if (after && after.parentNode) {
      after.parentNode.insertBefore(bar, after.nextSibling);
    } else {
      doc.body.insertBefore(bar, doc.body.firstChild);
    }

    let c = null;
    const draw = (q) => {
      if (!q) {
        bar.hidden = true;
        bar.removeAttribute('data-id');
        bar.removeAttribute('data-change');
        text.textContent = '';
        actions.replaceChildren();
        return;
      }
      bar.dataset.id = q.id;
      bar.dataset.change = q.change;
      text.textContent = q.text;
      actions.replaceChildren(...q.actions.map((a) => {
        const b = doc.createElement('button');
        b.type = 'button';
        b.dataset.action = a.key;
        b.textContent = a.label;
        // The bar never takes the focus: typing goes on where it was.
        b.addEventListener('mousedown', (e) => e.preventDefault());
        b.addEventListener('click', () => c.answer(a.key));
        return b;
      }));
      bar.hidden = false;
    };
    c = controller({ ...o, invoke, show: draw });

    bar.addEventListener('keydown', (e) => {
      const q = c.current;
      if (e.key !== 'Escape' || !q || e.defaultPrevented) return;
      e.preventDefault();
      c.answer(q.change === 'removed' ? 'dismiss' : 'keep');
    });

    const listen = typeof o.listen === 'function' ? o.listen : shellListen();
    if (listen) {
      try {
        Promise.resolve(listen('file-changed', (event) => {
          const p = event && event.payload;
          if (!p || typeof p !== 'object') return;
          c.changed(p.id, p.change);
        })).catch(() => {});
      } catch (_) {
        // Without events the bar only answers what a look on focus finds.
      }
    }
    // Shared folders and some editors raise no file-system event: look again whenever the window is back.
    root.addEventListener('focus', () => c.checkAll());
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'visible') c.checkAll();
    });

    c.element = bar;
    return c;
  }

  root.QuorFileWatch = { install, controller, describe, TEXTS };
})(typeof window !== 'undefined' ? window : globalThis);
