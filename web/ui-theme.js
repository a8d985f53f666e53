// UiTheme: the chrome's light or dark theme (not the deck's): the stored preference, or the system's
// while the preference is "system". Also settles the chrome's font stack before the first frame.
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

  // The chrome's stacks name 'Segoe UI' and system-ui (style.css, shell/theme.css). This engine looks a
  // family up again for every size and weight the page draws, and a missing face or system-ui takes some
  // 8 ms each time, most of a start screen's first frame; a family named as it is installed takes a
  // fraction of that. So the stacks begin with the face that is drawn anyway: without 'Segoe UI' the page's
  // stack goes on at system-ui, and system-ui begins with the face the shell found the system's UI font to
  // be (its style sheet's --qs-system-ui-face), once a look shows that face drawn for system-ui.
  const SAMPLE = 'mmmmmmmmmmllliiWW@';
  function settleFontStack() {
    try {
      const g = document.createElement('canvas').getContext('2d');
      if (!g) return;
      const width = (font) => {
        g.font = font;
        return g.measureText(SAMPLE).width;
      };
      const root = document.documentElement;
      const face = getComputedStyle(root).getPropertyValue('--qs-system-ui-face').trim();
      const faceIsSystem = /^"[^"\\]+"$/.test(face) && width('40px ' + face + ', monospace') === width('40px system-ui');
      const system = faceIsSystem ? face + ', system-ui' : 'system-ui';
      if (faceIsSystem) root.style.setProperty('--qs-ui-font', system + ", -apple-system, 'Segoe UI', sans-serif");
      // With the face missing, text set in it falls back to the generic face and measures the same.
      if (width("40px 'Segoe UI', monospace") === width('40px monospace')) {
        root.style.setProperty('--qv-ui-font-stack', system + ', sans-serif');
      }
    } catch (_) {
      // The stacks as written.
    }
  }

  settleFontStack();
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();

  return Object.freeze({ init, set, current: () => preference, resolve });
})();
