// ViewControls: the View tab: workspace, panels, zoom, rulers, grid, guides, safe area, snapping and the
// device screen, and the console pane. Nothing here changes a slide. Zoom resizes the frame and never
// scales it: slides are laid out in vmin, so a larger frame draws a larger slide with the same layout.
// Collaborators come in as options; the geometry is ViewLayout's.
'use strict';

const ViewControls = (() => {
  const RULER_PX = 18;
  const RULER_ROOM = 22; // per side, with the rulers on
  const BEZEL = 28; // per side, around a device screen
  const SETTINGS_KEY = 'viewPrefs';
  const PANEL_BUTTONS = ['sidebar', 'notes', 'thumbnails', 'inspector', 'console'];
  const GUIDES = { 'guide-ruler': 'ruler', 'guide-guides': 'guides', 'guide-safe': 'safe', 'guide-grid': 'grid', 'guide-snap': 'snap' };
  const EMPTY_CONSOLE = "Nothing printed. Anything the slide's scripts log or throw shows up here.";

  // options: el(id), invoke, setEditMode(mode), editMode(), size() → deck size, canvas {setSelectMode(on),
  // clearSelection()}, manipulator() → {setEnabled, refresh} or null, sorter {render()}, redrawSlideList(),
  // uiTheme (UiTheme), wheelZoom (QuorWheelZoom), panes (Panes), dialogOpen() → bool, log.
  function create(options) {
    const o = options;
    const $ = o.el;
    const state = {
      zoom: { fit: 'slide' }, pct: 100, exactPct: null, device: 'desktop', workspace: 'design',
      prefs: { ...ViewLayout.PREF_DEFAULTS }, consoleLines: [],
    };
    const size = () => (o.size ? o.size() : null) || { mode: 'responsive', width: 1920, height: 1080 };
    const manip = () => (o.manipulator ? o.manipulator() : null);
    let lastBox = null;

    // ---- canvas geometry ----

    function ruler(id, cls) {
      let c = $(id);
      if (!c) {
        const frame = $('canvas-frame');
        if (!frame) return null;
        c = document.createElement('canvas');
        c.id = id;
        c.className = cls;
        c.setAttribute('aria-hidden', 'true');
        frame.appendChild(c);
      }
      return c;
    }

    function token(name, fallback) {
      const v = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
      return v || fallback;
    }

    function drawRuler(canvas, lengthPx, units, vertical) {
      const dpr = globalThis.devicePixelRatio || 1;
      const w = vertical ? RULER_PX : lengthPx;
      const h = vertical ? lengthPx : RULER_PX;
      canvas.width = Math.max(1, Math.round(w * dpr));
      canvas.height = Math.max(1, Math.round(h * dpr));
      canvas.style.width = w + 'px';
      canvas.style.height = h + 'px';
      const g = canvas.getContext('2d');
      if (!g) return;
      g.setTransform(dpr, 0, 0, dpr, 0, 0);
      g.fillStyle = token('--qv-ui-surface', '#fff');
      g.fillRect(0, 0, w, h);
      const ink = token('--qv-ui-text-muted', '#667');
      g.strokeStyle = ink;
      g.fillStyle = ink;
      g.lineWidth = 1;
      g.font = '9px system-ui, sans-serif';
      g.textBaseline = 'top';
      for (const t of ViewLayout.rulerTicks(lengthPx, units).ticks) {
        const len = t.major ? 8 : 4;
        const at = Math.round(t.at) + 0.5;
        g.beginPath();
        if (vertical) {
          g.moveTo(RULER_PX, at);
          g.lineTo(RULER_PX - len, at);
        } else {
          g.moveTo(at, RULER_PX);
          g.lineTo(at, RULER_PX - len);
        }
        g.stroke();
        if (!t.label) continue;
        if (vertical) {
          g.save();
          g.translate(1, t.at + 2);
          g.rotate(-Math.PI / 2);
          g.textAlign = 'right';
          g.fillText(t.label, 0, 0);
          g.restore();
        } else g.fillText(t.label, t.at + 2, 1);
      }
    }

    function drawRulers() {
      const h = ruler('ruler-h', 'ruler-h');
      const v = ruler('ruler-v', 'ruler-v');
      if (!h || !v) return;
      h.hidden = !state.prefs.ruler;
      v.hidden = !state.prefs.ruler;
      if (!state.prefs.ruler || !lastBox) return;
      const units = ViewLayout.rulerUnits(size(), state.device, lastBox.frame);
      drawRuler(h, lastBox.frame.width, units.across, false);
      drawRuler(v, lastBox.frame.height, units.down, true);
    }

    function layoutCanvas() {
      const stack = $('canvas-stack');
      const scroller = $('canvas-scroll');
      const frame = $('canvas-frame');
      if (!stack || !scroller || !frame || stack.hidden || stack.classList.contains('view-off')) return;
      if (!scroller.clientWidth) return;
      stack.classList.toggle('with-ruler', state.prefs.ruler);
      const room = (state.prefs.ruler ? 2 * RULER_ROOM : 0) + (state.device !== 'desktop' ? 2 * BEZEL : 0);
      const pane = { width: scroller.clientWidth - room, height: scroller.clientHeight - room };
      const zoom = state.zoom.pct !== undefined && state.exactPct !== null ? { pct: state.exactPct } : state.zoom;
      const box = ViewLayout.frameBox(pane, size(), state.device, zoom);
      lastBox = box;
      frame.style.width = box.frame.width + 'px';
      frame.style.height = box.frame.height + 'px';
      const screen = $('canvas-screen');
      if (screen) {
        screen.classList.toggle('device', !!box.screen);
        screen.style.width = box.screen ? box.screen.width + 'px' : '';
        screen.style.height = box.screen ? box.screen.height + 'px' : '';
      }
      const outer = box.screen || box.frame;
      stack.classList.toggle('zoomed', outer.width > pane.width + 1 || outer.height > pane.height + 1);
      stack.classList.toggle('letterboxed', !box.fills);
      frame.style.setProperty('--qv-grid', ViewLayout.gridStep(box.frame.width) + 'px');
      state.pct = box.pct;
      drawRulers();
      syncZoom();
      const m = manip();
      if (m) m.refresh();
    }

    // ---- zoom ----

    function syncZoom() {
      const select = $('view-zoom');
      if (select) {
        const shown = Math.round(state.pct);
        select.textContent = '';
        for (const { value, label } of ViewLayout.zoomOptions(shown)) {
          const op = document.createElement('option');
          op.value = String(value);
          op.textContent = label;
          select.appendChild(op);
        }
        select.value = String(shown);
      }
      const press = (id, on) => $(id) && $(id).setAttribute('aria-pressed', on ? 'true' : 'false');
      press('zoom-fit-width', state.zoom.fit === 'width');
      press('zoom-fit-slide', state.zoom.fit === 'slide');
    }

    function setZoom(zoom) {
      state.zoom = zoom.fit ? { fit: zoom.fit } : { pct: Number(zoom.pct) };
      state.exactPct = zoom.fit ? null : Number(zoom.pct);
      layoutCanvas();
    }

    // A pinch gives fractions: kept, so that small steps do not round back to where they began.
    function zoomTo(pct) {
      const p = Math.min(ViewLayout.ZOOM_MAX, Math.max(ViewLayout.ZOOM_MIN, pct));
      state.zoom = { pct: Math.round(p) };
      state.exactPct = p;
      layoutCanvas();
    }
    const currentPct = () => (state.exactPct !== null && Math.round(state.exactPct) === state.pct ? state.exactPct : state.pct);

    // ---- workspace and panels ----

    function setWorkspace(ws) {
      state.workspace = ws;
      const sorter = $('slide-sorter');
      const content = $('editor-content');
      const sorting = ws === 'sorter';
      if (sorter) sorter.hidden = !sorting;
      if (content) content.classList.toggle('view-off', sorting);
      if (sorting) {
        if (o.sorter) o.sorter.render();
      } else {
        o.setEditMode(ws === 'split' ? 'split' : 'visual');
        if (o.canvas) {
          if (ws === 'preview' && o.canvas.clearSelection) o.canvas.clearSelection();
          if (o.canvas.setSelectMode) o.canvas.setSelectMode(ws !== 'preview');
        }
        const m = manip();
        if (m) m.setEnabled(ws !== 'preview');
      }
      applyPanels();
      syncViewControls();
    }

    function moveNotes() {
      const notes = $('slide-notes');
      const host = $('notes-host');
      const home = $('notes-home');
      if (!notes || !host || !home) return;
      const under = state.prefs.notes;
      // Moving the node keeps its listeners and its text.
      if (under && notes.parentNode !== host) host.appendChild(notes);
      if (!under && notes.parentNode !== home) home.appendChild(notes);
      const label = document.querySelector('label[for="slide-notes"]');
      if (label) label.hidden = under;
    }

    function applyPanels() {
      const p = state.prefs;
      const off = (el, yes) => el && el.classList.toggle('view-off', yes);
      off($('slide-panel'), !p.sidebar);
      off($('dock-handle'), !p.sidebar);
      for (const el of document.querySelectorAll('.properties-panel')) off(el, !p.inspector);
      moveNotes();
      const dock = $('view-dock');
      if (dock) dock.hidden = state.workspace === 'sorter' || !(p.notes || p.console);
      if ($('notes-pane')) $('notes-pane').hidden = !p.notes;
      if ($('console-pane')) $('console-pane').hidden = !p.console;
      if (p.console) drawConsole();
      const stack = $('canvas-stack');
      if (stack) {
        stack.classList.toggle('show-grid', p.grid);
        stack.classList.toggle('show-guides', p.guides);
        stack.classList.toggle('show-safe', p.safe);
      }
      requestAnimationFrame(layoutCanvas);
    }

    function setPref(name, value) {
      if (!(name in ViewLayout.PREF_DEFAULTS)) return;
      const changedThumbs = name === 'thumbnails' && state.prefs.thumbnails !== !!value;
      state.prefs[name] = !!value;
      if (changedThumbs && o.redrawSlideList) o.redrawSlideList();
      applyPanels();
      syncViewControls();
      Promise.resolve()
        .then(() => o.invoke('set_setting', { key: SETTINGS_KEY, value: JSON.stringify(state.prefs) }))
        .catch((e) => o.log && o.log('view preferences not stored:', e));
    }

    async function loadPrefs() {
      try {
        state.prefs = ViewLayout.readPrefs(await o.invoke('get_setting', { key: SETTINGS_KEY }));
      } catch {
        state.prefs = { ...ViewLayout.PREF_DEFAULTS };
      }
      applyPanels();
      syncViewControls();
    }

    function syncViewControls() {
      const mode = o.editMode();
      const sorting = state.workspace === 'sorter';
      const set = (id, attr, on) => $(id) && $(id).setAttribute(attr, on ? 'true' : 'false');
      set('view-design', 'aria-pressed', state.workspace === 'design' && mode === 'visual');
      set('view-split', 'aria-pressed', !sorting && mode === 'split');
      set('view-preview', 'aria-pressed', state.workspace === 'preview' && mode === 'visual');
      set('view-sorter', 'aria-pressed', sorting);
      for (const k of PANEL_BUTTONS) set('panel-' + k, 'aria-checked', state.prefs[k]);
      set('panel-code', 'aria-checked', !sorting && (mode === 'split' || mode === 'code'));
      for (const [id, k] of Object.entries(GUIDES)) if ($(id)) $(id).checked = state.prefs[k];
      for (const d of Object.keys(ViewLayout.DEVICES)) set('device-' + d, 'aria-pressed', state.device === d);
      const theme = o.uiTheme && o.uiTheme.resolve ? o.uiTheme.resolve() : null;
      set('theme-light', 'aria-pressed', theme === 'light');
      set('theme-dark', 'aria-pressed', theme === 'dark');
    }

    function setDevice(d) {
      state.device = d in ViewLayout.DEVICES ? d : 'desktop';
      layoutCanvas();
      syncViewControls();
    }

    // ---- console ----

    function drawConsole() {
      const log = $('console-log');
      const count = $('console-count');
      if (count) count.textContent = ViewLayout.consoleCount(state.consoleLines);
      if (!log || !state.prefs.console) return;
      log.textContent = '';
      if (!state.consoleLines.length) {
        log.textContent = EMPTY_CONSOLE;
        return;
      }
      for (const line of state.consoleLines) {
        const div = document.createElement('div');
        div.className = 'console-line ' + String(line.level || 'log');
        div.textContent = String(line.text);
        log.appendChild(div);
      }
      log.scrollTop = log.scrollHeight;
    }
    function addConsoleLine(entry) {
      state.consoleLines.push({ level: entry && entry.level, text: entry && entry.text });
      if (state.consoleLines.length > ViewLayout.CONSOLE_MAX) state.consoleLines.splice(0, state.consoleLines.length - ViewLayout.CONSOLE_MAX);
      drawConsole();
    }
    function resetConsole() {
      state.consoleLines = [];
      drawConsole();
    }

    // ---- wiring ----

    // Clicks go through the ribbon's own handler table when there is one, so a control has one action.
    const on = (id, ev, fn) => {
      if (ev === 'click' && o.handle) return o.handle(id, fn);
      const e = $(id);
      if (e) e.addEventListener(ev, fn);
    };
    on('view-design', 'click', () => setWorkspace('design'));
    on('view-split', 'click', () => setWorkspace('split'));
    on('view-preview', 'click', () => setWorkspace('preview'));
    on('view-sorter', 'click', () => setWorkspace('sorter'));
    for (const k of PANEL_BUTTONS) on('panel-' + k, 'click', () => setPref(k, !state.prefs[k]));
    on('panel-code', 'click', () => {
      const mode = o.editMode();
      setWorkspace(state.workspace !== 'sorter' && (mode === 'split' || mode === 'code') ? 'design' : 'split');
    });
    for (const [id, k] of Object.entries(GUIDES)) on(id, 'change', (e) => setPref(k, e.target.checked));
    on('zoom-out', 'click', () => setZoom({ pct: ViewLayout.stepZoom(state.pct, -1) }));
    on('zoom-in', 'click', () => setZoom({ pct: ViewLayout.stepZoom(state.pct, 1) }));
    on('zoom-fit-width', 'click', () => setZoom({ fit: 'width' }));
    on('zoom-fit-slide', 'click', () => setZoom({ fit: 'slide' }));
    on('view-zoom', 'change', (e) => setZoom({ pct: Number(e.target.value) }));
    for (const d of Object.keys(ViewLayout.DEVICES)) on('device-' + d, 'click', () => setDevice(d));
    on('theme-light', 'click', () => o.uiTheme && o.uiTheme.set('light'));
    on('theme-dark', 'click', () => o.uiTheme && o.uiTheme.set('dark'));
    on('console-clear', 'click', resetConsole);
    globalThis.addEventListener('quorvine-ui-theme', () => {
      syncViewControls();
      drawRulers();
    });
    const scroller = $('canvas-scroll');
    if (scroller && typeof ResizeObserver === 'function') new ResizeObserver(() => layoutCanvas()).observe(scroller);
    if (o.wheelZoom && scroller) {
      o.wheelZoom.attach({
        target: scroller,
        min: ViewLayout.ZOOM_MIN,
        max: ViewLayout.ZOOM_MAX,
        scroller: () => scroller,
        enabled: () => !(o.dialogOpen && o.dialogOpen()) && state.workspace !== 'sorter',
        get: currentPct,
        set: (v) => zoomTo(v),
      });
    }
    if (o.panes && $('dock-handle')) {
      let dock = null;
      const make = () => {
        if (dock) dock.destroy();
        dock = o.panes.resizable({
          handle: $('dock-handle'), variable: '--pane-dock', key: 'deck.dock', min: 150,
          max: Math.max(150, Math.min(520, 0.4 * globalThis.innerWidth)), initial: 180,
        });
      };
      make();
      let width = globalThis.innerWidth;
      globalThis.addEventListener('resize', () => {
        if (globalThis.innerWidth !== width) {
          width = globalThis.innerWidth;
          make();
        }
      });
    }

    return Object.freeze({
      state, layoutCanvas, setZoom, zoomTo, currentPct, setWorkspace, setPref, setDevice, applyPanels, syncViewControls,
      addConsoleLine, resetConsole, loadPrefs,
      renderSorter: () => o.sorter && o.sorter.render(),
      // With Snap on: the grid of the frame width, and with Guides the frame's centre lines (Manipulate's snap).
      snap(kind, dir, rect, dx, dy) {
        if (!state.prefs.snap || !lastBox) return null;
        return ViewLayout.snapDelta(kind, dir, rect, dx, dy, ViewLayout.gridStep(lastBox.frame.width), state.prefs.guides ? lastBox.frame : null);
      },
    });
  }

  return Object.freeze({ create, SETTINGS_KEY, EMPTY_CONSOLE });
})();
