// The dialog module's page API: native questions and file pickers, modal to the calling window.
if (shell) {
  const text = (message, options) => {
    const o = typeof options === 'string' ? { title: options } : options || {};
    return { message: String(message), title: o.title || null, kind: o.kind || null,
             okLabel: o.okLabel || null, cancelLabel: o.cancelLabel || null };
  };
  shell.dialog = {
    // {title, filters: [{name, extensions}], multiple, directory, defaultPath}: a path, a list of paths
    // when `multiple`, or null when cancelled.
    open: (options) => op('dialog', 'open', options || {}),
    // {title, filters, defaultPath}: the chosen path, or null.
    save: (options) => op('dialog', 'save', options || {}),
    ask: (message, options) => op('dialog', 'ask', text(message, options)),
    confirm: (message, options) => op('dialog', 'confirm', text(message, options)),
    message: (message, options) => op('dialog', 'message', text(message, options)),
  };
}
