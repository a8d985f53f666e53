// UiTheme: the chrome's light or dark theme (not the deck's): the stored preference, or the system's
// while the preference is "system".
'use strict';

const UiTheme = (() => {
  const io = typeof DeckIO !== 'undefined' ? DeckIO : null;
  function call(cmd, args) {
    if (io) return io.invoke(cmd, args);
    const shell = globalThis.QuorShell;
    if (shell && shell.core && typeof shell.core.invoke === 'function') return shell.core.invoke(cmd, args);
    return Promise.reject(new Error('no back end'));
  }

  const CHOICES = ['system', 'light', 'dark'];
  const media = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
  let preference = 'system';
  let started = false;

  const resolve = () => (preference === 'system' ? (media && media.matches ? 'dark' : 'light') : preference);

  function paint() {
    const theme = resolve();
    document.documentElement.dataset.theme = theme;
    window.dispatchEvent(new CustomEvent('quorvine-ui-theme', { detail: { preference, theme } }));
    const select = document.getElementById('ui-theme');
    if (select && select.value !== preference) select.value = preference;
  }

  function set(value, options) {
    preference = CHOICES.includes(value) ? value : 'system';
    paint();
    if (!options || options.save !== false) {
      call('set_setting', { key: 'uiTheme', value: preference })
        .catch((e) => console.warn('[quorvine] could not persist ui theme:', e));
    }
    return preference;
  }

  function init() {
    if (started) return;
    started = true;
    if (media) {
      const repaint = () => {
        if (preference === 'system') paint();
      };
      if (typeof media.addEventListener === 'function') media.addEventListener('change', repaint);
      else if (typeof media.addListener === 'function') media.addListener(repaint);
    }
    // The select lives in the editor's View tab, which may be built after this runs.
    document.addEventListener('change', (e) => {
      if (e.target && e.target.id === 'ui-theme') set(e.target.value);
    });
    call('get_setting', { key: 'uiTheme' }).then(
      (stored) => set(stored, { save: false }),
      (e) => {
        console.warn('[quorvine] could not read ui theme:', e);
        set('system', { save: false });
      },
    );
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();

  return Object.freeze({ init, set, current: () => preference, resolve });
})();
