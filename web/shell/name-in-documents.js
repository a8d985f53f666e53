// The switch for the suite-wide "Put my name in documents I save" preference, with a line saying which
// name the next save would record.
(function (root) {
  'use strict';

  const LABEL = 'Put my name in documents I save';
  const OFF = 'Documents you save record no name. The author you set in a document stays.';
  const NONE = 'There is no name to record on this computer, so documents you save record none.';

  function messageOf(e) {
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  async function mount(options) {
    const o = options || {};
    const invoke = o.invoke;
    let on;
    try {
      on = !!(await invoke('name_in_documents_get', {}));
    } catch (_) {
      return null;
    }
    const doc = o.into.ownerDocument;
    const label = doc.createElement('label');
    label.className = 'name-in-documents';
    const input = doc.createElement('input');
    input.type = 'checkbox';
    input.checked = on;
    label.append(input, doc.createTextNode(' ' + LABEL));
    const status = doc.createElement('p');
    status.className = 'backstage-note';
    o.into.append(label, status);
    if (o.scope) {
      const scope = doc.createElement('p');
      scope.className = 'backstage-note';
      scope.textContent = o.scope;
      o.into.appendChild(scope);
    }

    let serial = 0;
    async function refresh() {
      const mine = ++serial;
      if (!input.checked) {
        status.textContent = OFF;
        return;
      }
      let text;
      try {
        const name = await invoke('name_in_documents_preview', {});
        text = name == null ? NONE : 'Documents you save record ' + name + ' as the last person to save them.';
      } catch (_) {
        text = '';
      }
      // A slow earlier answer never overwrites a newer one.
      if (mine === serial) status.textContent = text;
    }

    input.addEventListener('change', async () => {
      const now = input.checked;
      try {
        await invoke('name_in_documents_set', { on: now });
      } catch (e) {
        input.checked = !now;
        serial += 1;
        status.textContent = 'The setting was not saved: ' + messageOf(e);
        return;
      }
      refresh();
    });

    await refresh();
    return { input, refresh };
  }

  function selfMount() {
    const doc = root.document;
    const shell = root.QuorShell;
    if (!doc || !shell || !shell.core || typeof shell.core.invoke !== 'function') return;
    const host = doc.querySelector('[data-name-in-documents]:not([data-mounted])');
    if (!host) return;
    host.setAttribute('data-mounted', '1');
    const invoke = (command, args) => shell.core.invoke(command, args);
    mount({ into: host, invoke, scope: host.getAttribute('data-name-in-documents') || '' })
      .then((m) => {
        if (!m || typeof root.IntersectionObserver !== 'function') return;
        // The File page is shown and hidden, and a sign-in changes the name: look again when it shows.
        new root.IntersectionObserver((entries) => {
          if (entries.some((e) => e.isIntersecting)) m.refresh();
        }).observe(host);
      })
      .catch(() => {});
  }

  if (root.document) {
    try {
      if (root.document.readyState === 'loading') {
        root.document.addEventListener('DOMContentLoaded', selfMount);
      } else {
        selfMount();
      }
    } catch (_) {
      // A page without the switch.
    }
  }

  root.QuorNameInDocuments = { mount, LABEL };
})(typeof window !== 'undefined' ? window : globalThis);
