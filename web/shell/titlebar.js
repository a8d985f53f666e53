// QuorTitlebar: the window caption drawn by the page. In the integrated mode the window buttons join the
// page's caption row (a row marked data-qs-caption-host, or a bar of its own), the empty middle of the row
// moves and maximises the window, and the back end takes the desktop's caption away. The system mode
// leaves the desktop's caption alone. The stored choice ("titlebar") applies from the next start.
(function (root) {
  'use strict';

  const MODES = ['system', 'integrated'];
  const NOTICE = 'Title bar changes when Quorvine next starts';
  const INSTALL_FAILED = 'Could not install integrated window controls';
  // What the page assumes until the back end answers, and whenever it cannot.
  const DEFAULT_APPEARANCE = Object.freeze({ platform: 'windows', style: 'system', layout: ':minimize,maximize,close', icons: {} });
  // A press inside one of these is the control's, never a window move.
  const CONTROLS = ['button', 'a[href]', 'input', 'select', 'textarea', 'label', 'summary', 'details', '[role=button]',
    '[role=textbox]', '[role=tab]', '[role=checkbox]', '[role=menuitem]', '[contenteditable]', '[data-qs-no-drag]',
    '.qs-caption-buttons'].join(', ');
  const THEME_ICON = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;
  const LAYOUT_NAMES = { minimize: 'min', maximize: 'max', close: 'close' };
  const LINUX_EDGES = ['n', 'nw', 'ne', 's', 'w', 'e', 'sw', 'se'];
  const OTHER_EDGES = ['n', 'nw', 'ne'];
  const EDGE_NAMES = { n: 'North', nw: 'NorthWest', ne: 'NorthEast', s: 'South', w: 'West', e: 'East', sw: 'SouthWest',
    se: 'SouthEast' };
  const LABELS = { minimise: 'Minimise', maximise: 'Maximise', restore: 'Restore', close: 'Close' };
  const MAX_RADIUS = 16;
  // Windows draws its maximised windows this many device pixels past the screen's edge.
  const MAXIMISED_OVERHANG = 8;
  const HOVER_POLL_MS = 32;
  const SVG_NS = 'http://www.w3.org/2000/svg';

  const state = {
    mode: 'system',
    started: false,
    suppressed: false,
    installed: false,
    hoverTimer: null,
    appearance: DEFAULT_APPEARANCE,
    iconFonts: false,
    buttons: null,
  };

  const doc = () => root.document;
  const docEl = () => doc().documentElement;

  function shell() {
    const s = root.QuorShell;
    return s && s.core && typeof s.core.invoke === 'function' ? s : null;
  }

  function invoke(command, args) {
    const s = shell();
    if (!s) return Promise.reject(new Error('the window shell is not available'));
    try {
      return Promise.resolve(s.core.invoke(command, args || {}));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  // Every call but the install: a failure is a warning and the fallback stands in for the answer.
  async function ask(command, args, fallback) {
    try {
      return await invoke(command, args);
    } catch (e) {
      console.warn('[titlebar] ' + command + ' failed:', e);
      return fallback;
    }
  }

  function currentWindow() {
    const s = shell();
    if (!s || !s.window || typeof s.window.getCurrentWindow !== 'function') return null;
    try {
      return s.window.getCurrentWindow();
    } catch (_) {
      return null;
    }
  }

  function quietly(promise) {
    if (promise && typeof promise.catch === 'function') promise.catch(() => {});
  }

  // ---- public surface ----

  function mode() {
    return state.mode;
  }

  function setTitle(text) {
    const title = doc().querySelector('.qs-titlebar-title');
    if (title) title.textContent = text == null ? '' : String(text);
  }

  function suppress(on) {
    state.suppressed = !!on;
    docEl().setAttribute('data-caption-suppressed', state.suppressed ? 'true' : 'false');
    root.dispatchEvent(new root.Event('qs-titlebar-layout'));
  }

  function setMode(value) {
    if (!MODES.includes(value)) return;
    state.mode = value;
    quietly(ask('set_setting', { key: 'titlebar', value }, null));
  }

  async function available() {
    return (await ask('titlebar_default', {}, false)) === true;
  }

  // ---- building ----

  function svg(viewBox, size, parts) {
    const d = doc();
    const el = d.createElementNS(SVG_NS, 'svg');
    el.setAttribute('viewBox', viewBox);
    el.setAttribute('width', String(size));
    el.setAttribute('height', String(size));
    el.setAttribute('fill', 'none');
    el.setAttribute('stroke', 'currentColor');
    el.setAttribute('aria-hidden', 'true');
    for (const [tag, attrs] of parts) {
      const p = d.createElementNS(SVG_NS, tag);
      for (const [k, v] of Object.entries(attrs)) p.setAttribute(k, v);
      el.appendChild(p);
    }
    return el;
  }

  const BREEZE = {
    minimise: 'M2 4l6 6 6-6',
    maximise: 'M2 10l6-6 6 6',
    restore: 'M2.5 5.5h8v8h-8zM5.5 5.5v-3h8v8h-3',
    close: 'M3 3l10 10M13 3L3 13',
  };
  const GLYPHS = { minimise: '\uE921', maximise: '\uE922', restore: '\uE923', close: '\uE8BB' };
  const PLAIN = {
    minimise: [['path', { d: 'M0 5h10' }]],
    maximise: [['rect', { x: '0.5', y: '0.5', width: '9', height: '9' }]],
    restore: [['rect', { x: '0.5', y: '2.5', width: '7', height: '7' }], ['path', { d: 'M2.5 2.5V0.5h7v7h-2' }]],
    close: [['path', { d: 'M0 0l10 10M10 0L0 10' }]],
  };

  function paint(button, name) {
    const a = state.appearance;
    const icon = a.icons && a.icons[name];
    button.replaceChildren();
    if (typeof icon === 'string' && THEME_ICON.test(icon)) {
      const span = doc().createElement('span');
      span.className = 'qs-caption-theme-icon';
      span.setAttribute('aria-hidden', 'true');
      span.style.setProperty('--caption-icon', 'url("' + icon + '")');
      button.appendChild(span);
    } else if (a.style === 'breeze') {
      button.appendChild(svg('0 0 16 16', 16, [['path', { d: BREEZE[name], 'stroke-width': '1.5' }]]));
    } else if (a.platform === 'windows' && state.iconFonts) {
      button.textContent = GLYPHS[name];
    } else {
      button.appendChild(svg('0 0 10 10', 10, PLAIN[name]));
    }
  }

  function makeButton(kind, label) {
    const b = doc().createElement('button');
    b.type = 'button';
    b.className = 'qs-caption-btn qs-caption-' + kind;
    b.setAttribute('aria-label', label);
    b.title = label;
    return b;
  }

  function captionRow() {
    const d = doc();
    const host = d.querySelector('[data-qs-caption-host]');
    if (host) {
      docEl().setAttribute('data-titlebar-mount', 'host');
      return host;
    }
    docEl().setAttribute('data-titlebar-mount', 'standalone');
    let bar = d.querySelector('.qs-titlebar');
    if (!bar) {
      bar = d.createElement('div');
      bar.className = 'qs-titlebar';
      const title = d.createElement('span');
      title.className = 'qs-titlebar-title';
      title.textContent = d.title;
      bar.appendChild(title);
      d.body.insertBefore(bar, d.body.firstChild);
    }
    if (!bar.querySelector('.qs-titlebar-drag')) {
      const drag = d.createElement('div');
      drag.className = 'qs-titlebar-drag';
      bar.appendChild(drag);
    }
    return bar;
  }

  // Each name is placed once, where it first appears; names the page does not know are skipped.
  function placeByLayout(row, group, buttons) {
    const d = doc();
    const leading = d.createElement('div');
    leading.className = 'qs-caption-buttons qs-caption-leading';
    const [left = '', right = ''] = String(state.appearance.layout == null ? '' : state.appearance.layout).split(':');
    const placed = new Set();
    const side = (text, into) => {
      for (const name of text.split(',')) {
        const kind = LAYOUT_NAMES[name];
        if (!Object.prototype.hasOwnProperty.call(LAYOUT_NAMES, name) || placed.has(kind)) continue;
        placed.add(kind);
        into.appendChild(buttons[kind]);
      }
    };
    side(left, leading);
    side(right, group);
    for (const [kind, b] of Object.entries(buttons)) if (!placed.has(kind)) b.remove();
    if (leading.childElementCount) row.insertBefore(leading, row.firstChild);
  }

  function addResizeStrips(linux) {
    const d = doc();
    for (const edge of linux ? LINUX_EDGES : OTHER_EDGES) {
      const cls = 'qs-resize-' + edge;
      if (d.querySelector('.' + cls)) continue;
      const strip = d.createElement('div');
      strip.className = 'qs-resize-edge ' + cls;
      strip.dataset.edge = edge;
      strip.setAttribute('aria-hidden', 'true');
      d.body.appendChild(strip);
    }
  }

  function build() {
    const linux = state.appearance.platform === 'linux';
    const row = captionRow();
    addResizeStrips(linux);
    if (row.querySelector('.qs-caption-buttons')) return row;
    const group = doc().createElement('div');
    group.className = 'qs-caption-buttons';
    const buttons = { min: makeButton('min', LABELS.minimise), max: makeButton('max', LABELS.maximise),
      close: makeButton('close', LABELS.close) };
    paint(buttons.min, 'minimise');
    paint(buttons.max, 'maximise');
    paint(buttons.close, 'close');
    for (const b of Object.values(buttons)) {
      if (!linux) b.tabIndex = -1;
      group.appendChild(b);
    }
    row.appendChild(group);
    if (linux) placeByLayout(row, group, buttons);
    state.buttons = buttons;
    return row;
  }

  function applyRadius() {
    const a = state.appearance;
    const r = Number(a.cornerRadius);
    const px = typeof a.cornerRadius === 'number' && Number.isFinite(r)
      ? Math.min(MAX_RADIUS, Math.max(0, r)) : (a.style === 'adwaita' ? 12 : 8);
    docEl().style.setProperty('--qs-window-radius', px + 'px');
  }

  // ---- wiring ----

  function maximisedInset(maximised) {
    if (state.appearance.platform !== 'windows' || !maximised) return '0px';
    const ratio = Number(root.devicePixelRatio) || 1;
    return Math.round(MAXIMISED_OVERHANG * ratio) / ratio + 'px';
  }

  async function showMaximised(win) {
    let maximised = false;
    try {
      maximised = (await win.isMaximized()) === true;
    } catch (_) {
      maximised = false;
    }
    const max = state.buttons && state.buttons.max;
    if (max) {
      paint(max, maximised ? 'restore' : 'maximise');
      const label = maximised ? LABELS.restore : LABELS.maximise;
      max.setAttribute('aria-label', label);
      max.title = label;
    }
    docEl().setAttribute('data-window-maximized', maximised ? 'true' : 'false');
    docEl().style.setProperty('--qs-caption-inset', maximisedInset(maximised));
  }

  function measure(row) {
    const h = row.getBoundingClientRect().height;
    if (h > 0) docEl().style.setProperty('--qs-caption-height', h + 'px');
    if (state.appearance.platform !== 'windows') return;
    const max = state.buttons && state.buttons.max;
    let rect = { x: 0, y: 0, width: 0, height: 0 };
    if (max && max.isConnected && !state.suppressed && state.mode === 'integrated') {
      const r = max.getBoundingClientRect();
      rect = { x: r.left, y: r.top, width: r.width, height: r.height };
    }
    quietly(ask('titlebar_set_max_button', rect, null));
  }

  function startHoverPolling(row) {
    const stop = () => {
      if (state.hoverTimer) root.clearInterval(state.hoverTimer);
      state.hoverTimer = null;
      if (state.buttons && state.buttons.max) state.buttons.max.classList.remove('is-hovered');
    };
    row.addEventListener('mouseenter', () => {
      if (state.hoverTimer) return;
      state.hoverTimer = root.setInterval(async () => {
        const on = (await ask('titlebar_max_hovered', {}, false)) === true;
        if (state.buttons && state.buttons.max) state.buttons.max.classList.toggle('is-hovered', on);
      }, HOVER_POLL_MS);
    });
    row.addEventListener('mouseleave', stop);
    root.addEventListener('blur', stop);
  }

  function wire(row) {
    const win = currentWindow();
    if (!win) return;
    const linux = state.appearance.platform === 'linux';
    const onPress = (e) => {
      if (e.button !== 0) return;
      const t = e.target;
      if (t && typeof t.closest === 'function' && t.closest(CONTROLS)) return;
      quietly(e.detail === 2 ? win.toggleMaximize() : win.startDragging());
    };
    row.addEventListener('mousedown', onPress);
    for (const el of doc().querySelectorAll('[data-qs-caption-drag]')) el.addEventListener('mousedown', onPress);

    for (const strip of doc().querySelectorAll('.qs-resize-edge')) {
      strip.addEventListener('mousedown', (e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.stopPropagation();
        const sel = root.getSelection && root.getSelection();
        if (sel) sel.removeAllRanges();
        // On Linux the back end's own handles have started the resize already.
        if (!linux && strip.dataset.edge) quietly(win.startResizeDragging(EDGE_NAMES[strip.dataset.edge]));
      });
    }

    const b = state.buttons || {};
    if (b.min) b.min.addEventListener('click', () => quietly(win.minimize()));
    if (b.max) b.max.addEventListener('click', () => quietly(win.toggleMaximize()));
    if (b.close) b.close.addEventListener('click', () => quietly(win.close()));

    const relayout = () => measure(row);
    quietly(showMaximised(win));
    if (typeof win.onResized === 'function') {
      quietly(win.onResized(() => {
        quietly(showMaximised(win));
        relayout();
      }));
    }
    if (typeof win.onFocusChanged === 'function') {
      quietly(win.onFocusChanged((e) => {
        docEl().setAttribute('data-window-active', e && e.payload ? 'true' : 'false');
      }));
    }
    root.addEventListener('resize', relayout);
    if (state.appearance.platform === 'windows') startHoverPolling(row);
    relayout();
  }

  function followBackground() {
    const win = currentWindow();
    if (!win || typeof win.setBackgroundColor !== 'function') return;
    let last = '';
    const send = () => {
      const body = doc().body;
      if (!body) return;
      const m = /rgba?\(([^)]+)\)/.exec(root.getComputedStyle(body).backgroundColor || '');
      if (!m) return;
      const [r, g, b] = m[1].split(',').map((v) => Math.round(parseFloat(v)));
      const key = [r, g, b].join(',');
      if (key === last) return;
      last = key;
      quietly(win.setBackgroundColor([r, g, b, 255]));
    };
    send();
    if (typeof root.MutationObserver === 'function') {
      new root.MutationObserver(send).observe(docEl(), { attributes: true, attributeFilter: ['class', 'data-theme', 'style'] });
    }
    if (typeof root.matchMedia === 'function') {
      const q = root.matchMedia('(prefers-color-scheme: dark)');
      if (q && typeof q.addEventListener === 'function') q.addEventListener('change', send);
    }
  }

  function adoptSelect(offered) {
    const select = doc().getElementById('titlebar-mode');
    if (!select) return;
    if (!offered) return;
    select.hidden = false;
    select.value = state.mode;
    select.addEventListener('change', () => {
      setMode(select.value);
      if (typeof root.showToast === 'function') root.showToast(NOTICE);
    });
  }

  function fallBackToSystem() {
    state.mode = 'system';
    docEl().setAttribute('data-titlebar', 'system');
    for (const g of doc().querySelectorAll('.qs-caption-buttons')) g.remove();
    console.warn(INSTALL_FAILED);
  }

  async function start() {
    if (state.started) return;
    state.started = true;
    // The stored choice first: a person who turned the caption off never gets it back from the default.
    const stored = await ask('get_setting', { key: 'titlebar' }, null);
    if (MODES.includes(stored)) state.mode = stored;
    else state.mode = (await ask('titlebar_default', {}, false)) === true ? 'integrated' : 'system';
    docEl().setAttribute('data-titlebar', state.mode);
    if (doc().getElementById('titlebar-mode')) adoptSelect(await available());
    if (state.mode !== 'integrated') return;

    const answer = await ask('titlebar_appearance', {}, null);
    state.appearance = answer && typeof answer === 'object' ? answer : DEFAULT_APPEARANCE;
    const a = state.appearance;
    docEl().setAttribute('data-caption-platform', String(a.platform));
    docEl().setAttribute('data-caption-style', String(a.style));
    if (a.platform === 'linux') applyRadius();
    if (a.platform === 'windows' && doc().fonts && typeof doc().fonts.check === 'function') {
      try {
        state.iconFonts = doc().fonts.check('10px "Segoe Fluent Icons"') || doc().fonts.check('10px "Segoe MDL2 Assets"');
      } catch (_) {
        state.iconFonts = false;
      }
    }

    try {
      const row = build();
      wire(row);
      await invoke('titlebar_install', {});
      state.installed = true;
    } catch (_) {
      fallBackToSystem();
      return;
    }
    root.addEventListener('qs-titlebar-layout', () => root.dispatchEvent(new root.Event('resize')));
    if (a.platform === 'windows') followBackground();
  }

  root.QuorTitlebar = { MODES, mode, setTitle, suppress, setMode, available };

  if (root.document) {
    if (root.document.readyState === 'loading') root.document.addEventListener('DOMContentLoaded', () => { start(); });
    else start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
