// Ribbon: the editor's tab strip and panels. Which pair is active, the contextual tabs that follow the kind
// of object selected on the canvas, the drawings given to buttons at start-up, the colour tools' bars, the
// controls that wait for a module this build may not have, and one place where a control's command is
// registered and run. What a command does belongs to the piece that registers it.
// Uses Icons, QuorRibbonCollapse and RibbonFit (which starts by itself) where the page has them.
'use strict';

const Ribbon = (() => {
  const STORAGE_KEY = 'quorvine.ribbonCollapsed';
  const CONTEXT_KINDS = ['shape', 'image', 'table', 'chart', 'equation'];
  const TABLE_TAGS = ['table', 'td', 'th', 'tr', 'thead', 'tbody', 'tfoot', 'caption'];

  // Buttons drawn as their icon; their words stay as tooltip and accessible name, and beside the drawing
  // where the button has room for them (WORDS).
  const WORDS = Object.freeze({ keepText: true });
  const ICON_BUTTONS = Object.freeze([
    ['btn-undo', 'undo'], ['btn-bold', 'bold'], ['btn-italic', 'italic'], ['btn-underline', 'underline'],
    ['btn-strike', 'strike'], ['font-grow', 'fontGrow'], ['font-shrink', 'fontShrink'], ['btn-clear-format', 'clear'],
    ['para-left', 'alignLeft'], ['para-center', 'alignCenter'], ['para-right', 'alignRight'], ['para-justify', 'justify'],
    ['indent-less', 'indentLess'], ['indent-more', 'indentMore'], ['list-toggle', 'numbering'],
    ['show-from-start', 'playFromStart', WORDS], ['show-from-here', 'playFromHere', WORDS],
    ['show-presenter', 'presenterView', WORDS], ['show-rehearse', 'rehearse', WORDS], ['show-clear-timings', 'clearTimings', WORDS], ['narration-import', 'narrationAdd'],
    ['narration-record', 'narrationRecord'], ['narration-stop', 'narrationStop'], ['narration-time', 'narrationTime'],
    ['narration-remove', 'narrationRemove'], ['stream-open', 'stream'], ['stream-stop', 'streamStop'], ['join-open', 'join'],
    ['facilitator-add', 'facilitatorAdd'], ['facilitator-edit', 'facilitatorEdit'], ['facilitator-remove', 'facilitatorRemove'],
    ['arr-front', 'front'], ['arr-back', 'back'], ['arr-up', 'sendBackward'], ['arr-down', 'bringForward'],
    ['arr-align-left', 'objLeft'], ['arr-align-center', 'objCentre'], ['arr-align-right', 'objRight'],
    ['arr-align-top', 'objTop'], ['arr-align-middle', 'objMiddle'], ['arr-align-bottom', 'objBottom'],
    ['arr-dist-h', 'distributeH'], ['arr-dist-v', 'distributeV'], ['arr-group', 'groupObjects'],
    ['arr-ungroup', 'ungroupObjects'], ['arr-rot-left', 'rotateLeft'], ['arr-rot-right', 'rotateRight'],
    ['arr-flip-h', 'flipHorizontal'], ['arr-flip-v', 'flipVertical'], ['arr-lock', 'lockAspect'],
    ['arr-pane', 'selectionPane', WORDS], ['btn-present-always', 'present'],
  ]);

  // ---- pure ----

  // selection: {role, tagName} of the selected element, or null. The role wins; a picture or any part of a
  // table counts even without one, so a table cell shows the Table tab.
  function contextKind(selection) {
    if (!selection || typeof selection !== 'object') return null;
    const role = typeof selection.role === 'string' ? selection.role : '';
    if (CONTEXT_KINDS.includes(role)) return role;
    const tag = typeof selection.tagName === 'string' ? selection.tagName.toLowerCase() : '';
    if (tag === 'img') return 'image';
    if (TABLE_TAGS.includes(tag)) return 'table';
    return null;
  }

  // A control marked data-needs waits for every global it names (space-separated) to be there.
  function needsMet(needs, has) {
    const names = String(needs || '').split(/\s+/).filter((n) => n !== '');
    return names.every((n) => has(n));
  }

  // ---- the page ----

  const state = {
    doc: null,
    selection: null,
    listeners: [],
    handlers: new Map(),
    wired: new Set(),
    notAvailable: null,
    backstage: null,
  };

  const doc = () => state.doc || (typeof document !== 'undefined' ? document : null);
  const all = (sel) => [...doc().querySelectorAll(sel)];
  // A module's top-level const is no property of the window: each later piece is looked up by name here.
  const MODULES = {
    Shapes: () => (typeof Shapes !== 'undefined' ? Shapes : null),
    Elements: () => (typeof Elements !== 'undefined' ? Elements : null),
    DeckScreenshot: () => (typeof DeckScreenshot !== 'undefined' ? DeckScreenshot : null),
    IconLib: () => (typeof IconLib !== 'undefined' ? IconLib : null),
    DeckSmartDiagram: () => (typeof DeckSmartDiagram !== 'undefined' ? DeckSmartDiagram : null),
    Charts: () => (typeof Charts !== 'undefined' ? Charts : null),
    DeckTablePicker: () => (typeof DeckTablePicker !== 'undefined' ? DeckTablePicker : null),
    Model3D: () => (typeof Model3D !== 'undefined' ? Model3D : null),
    Equations: () => (typeof Equations !== 'undefined' ? Equations : null),
    DeckNarration: () => (typeof DeckNarration !== 'undefined' ? DeckNarration : null),
    TemplateLibrary: () => (typeof TemplateLibrary !== 'undefined' ? TemplateLibrary : null),
    FindReplace: () => (typeof FindReplace !== 'undefined' ? FindReplace : null),
  };
  function module(name) {
    const found = Object.prototype.hasOwnProperty.call(MODULES, name) ? MODULES[name]() : null;
    if (found !== null && found !== undefined) return found;
    const own = globalThis[name];
    return own === undefined || own === null ? null : own;
  }
  const globalHas = (name) => module(name) !== null;

  function activateTab(name) {
    for (const t of all('.ribbon-tab')) t.classList.toggle('active', t.dataset.tab === name);
    for (const p of all('.ribbon-panel')) p.classList.toggle('active', p.dataset.tab === name);
    relayout();
  }

  const activeTab = () => {
    const t = doc().querySelector('.ribbon-tab.active');
    return t ? t.dataset.tab : null;
  };

  function relayout() {
    if (typeof RibbonFit !== 'undefined' && RibbonFit && typeof RibbonFit.relayout === 'function') RibbonFit.relayout();
  }

  function updateContextualTabs(selection) {
    const kind = contextKind(selection);
    let lostActive = false;
    for (const tab of all('.ribbon-tab.contextual')) {
      // A tab whose module this build lacks would open an empty panel.
      const shown = tab.dataset.context === kind && needsMet(tab.dataset.needs, globalHas);
      if (!shown && tab.classList.contains('active')) lostActive = true;
      tab.hidden = !shown;
    }
    if (lostActive) activateTab('home');
    if (kind === 'chart') {
      const binding = chartBindingOf(selection);
      showChartType(binding && typeof binding.type === 'string' ? binding.type : '');
    }
    return kind;
  }

  // The Chart tab names the selected chart's type in its select and draws it on its tile; a type the list
  // does not hold shows its empty entry and the column drawing.
  function showChartType(type) {
    const select = doc().getElementById('chart-retype');
    const known = !!select && typeof type === 'string' && type !== '' && [...select.options].some((o) => o.value === type);
    if (select) select.value = known ? type : '';
    const icons = iconsOf();
    const slot = doc().querySelector('#chart-edit .tile-icon');
    if (icons && slot) slot.innerHTML = icons.chartTypeIcon(known ? type : '');
  }

  // An attribute value as the HTML parser reads it, so that a binding the editor re-serialised reads as
  // it was written.
  const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00A0' };
  function decodeAttribute(raw) {
    return String(raw).replace(/&(?:#[xX]([0-9a-fA-F]{1,6})|#([0-9]{1,7})|(amp|lt|gt|quot|apos|nbsp));?/g, (whole, hex, dec, name) => {
      if (name) return NAMED[name];
      const cp = hex !== undefined ? parseInt(hex, 16) : parseInt(dec, 10);
      return cp === 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? '\uFFFD' : String.fromCodePoint(cp);
    });
  }

  // The binding of a selected chart from its start tag in the slide source, or null.
  function chartBindingOf(selection) {
    if (!selection || selection.role !== 'chart' || !Array.isArray(selection.path)) return null;
    let tag;
    try {
      tag = typeof selection.startTag === 'function' ? selection.startTag() : selection.startTag;
    } catch (e) {
      return null;
    }
    if (typeof tag !== 'string') return null;
    const m = /\sdata-qv-chart\s*=\s*(?:"([^"]*)"|'([^']*)')/i.exec(tag);
    if (!m) return null;
    try {
      const value = JSON.parse(decodeAttribute(m[1] !== undefined ? m[1] : m[2]));
      return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
    } catch (e) {
      return null;
    }
  }

  // The canvas reports each change of selection here: null when nothing is selected, else
  // {role (data-qv-role or null), tagName, startTag (the element's start tag in the slide source),
  //  chartType (for a chart), action and actionTip (its data-qv-action and tooltip, or null),
  //  mutate(change) → promise (change(element) edits a copy of the element; the canvas splices it in),
  //  setAction({action, actionTip}) → promise (null removes the attribute)}.
  // Contextual tabs, the Animate picker and the Action dialog read it; every field may be missing.
  function selectionChanged(info) {
    state.selection = info && typeof info === 'object' ? info : null;
    updateContextualTabs(state.selection);
    for (const fn of state.listeners) {
      try {
        fn(state.selection);
      } catch (e) {
        console.error('[quorvine] a selection listener failed:', e);
      }
    }
  }

  function onSelection(fn) {
    if (typeof fn === 'function') state.listeners.push(fn);
  }

  function iconsOf() {
    return typeof Icons !== 'undefined' && Icons && Icons.ICONS ? Icons : null;
  }

  function applyIcons() {
    const icons = iconsOf();
    if (!icons) return;
    for (const [id, name, how] of ICON_BUTTONS) icons.apply(id, name, how);
    for (const el of all('[data-icon-only]')) if (el.id) icons.apply(el.id, el.dataset.iconOnly);
    // Tiles and lines keep their labels: their drawing goes into their own icon slot.
    for (const el of all('[data-icon]')) {
      const name = el.dataset.icon;
      if (!Object.prototype.hasOwnProperty.call(icons.ICONS, name)) continue;
      const slot = el.querySelector('.tile-icon, .line-icon, .color-tool-icon, .gallery-icon');
      if (slot && slot.innerHTML === '') slot.innerHTML = icons.ICONS[name];
    }
  }

  // The bar in a colour tool's drawing shows the colour its input holds.
  function wireColourTools() {
    const icons = iconsOf();
    for (const tool of all('.color-tool')) {
      const slot = tool.querySelector('.color-tool-icon');
      const input = tool.querySelector('input[type="color"]');
      if (icons && slot && Object.prototype.hasOwnProperty.call(icons.ICONS, slot.dataset.icon || '')) {
        slot.innerHTML = icons.ICONS[slot.dataset.icon];
      }
      if (!input || !slot) continue;
      const paint = () => {
        for (const bar of slot.querySelectorAll('[data-colour-bar]')) bar.setAttribute('fill', input.value);
      };
      input.addEventListener('input', paint);
      input.addEventListener('change', paint);
      paint();
    }
  }

  function hideWhatWaits() {
    for (const el of all('[data-needs]:not(.ribbon-tab)')) {
      if (!needsMet(el.dataset.needs, globalHas)) el.hidden = true;
    }
    // A group left with nothing to show goes too, with the separator after it.
    for (const group of all('.ribbon-group')) {
      const controls = [...group.querySelectorAll('button, select, input, label, .ribbon-menu, .ribbon-strip')]
        .filter((c) => !c.closest('.group-more') && !c.closest('.ribbon-gallery'));
      // Hidden by its own attribute or a wrapper's inside the group; the page around may be hidden yet.
      const away = (c) => {
        for (let el = c; el && el !== group; el = el.parentElement) if (el.hidden) return true;
        return false;
      };
      if (controls.length && controls.every(away)) {
        group.hidden = true;
        const next = group.nextElementSibling;
        if (next && next.classList.contains('ribbon-separator')) next.hidden = true;
      }
    }
  }

  // ---- commands ----

  // One handler per control; a later one replaces an earlier one, so a piece can take a control over.
  function handle(id, fn) {
    if (typeof fn !== 'function') return;
    state.handlers.set(id, fn);
    const el = doc() && doc().getElementById(id);
    if (!el || state.wired.has(id)) return;
    state.wired.add(id);
    el.addEventListener('click', (e) => run(id, e));
  }

  function labelOf(el) {
    return (el && (el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent || '').trim()) || 'That';
  }

  function run(id, event) {
    const fn = state.handlers.get(id);
    if (fn) return fn(event);
    const el = doc().getElementById(id);
    if (typeof state.notAvailable === 'function') state.notAvailable(labelOf(el));
    return undefined;
  }

  // ---- start ----

  // options: {doc, backstage() → the File page or null, notAvailable(label), onTab(name)}
  function init(options) {
    const o = options || {};
    state.doc = o.doc || (typeof document !== 'undefined' ? document : null);
    state.notAvailable = o.notAvailable || null;
    state.backstage = typeof o.backstage === 'function' ? o.backstage : () => null;
    for (const tab of all('.ribbon-tab')) {
      tab.addEventListener('click', () => {
        const b = state.backstage();
        if (tab.dataset.tab === 'file') {
          if (b && typeof b.open === 'function') b.open('start');
          return;
        }
        if (typeof o.forgetTab === 'function') o.forgetTab();
        if (b && typeof b.isOpen === 'function' && b.isOpen() && typeof b.close === 'function') b.close();
        activateTab(tab.dataset.tab);
        if (typeof o.onTab === 'function') o.onTab(tab.dataset.tab);
      });
    }
    for (const tab of all('.ribbon-tab.contextual')) tab.hidden = true;
    hideWhatWaits();
    applyIcons();
    wireColourTools();
    if (typeof QuorRibbonCollapse !== 'undefined' && QuorRibbonCollapse && typeof QuorRibbonCollapse.init === 'function') {
      QuorRibbonCollapse.init({ storageKey: STORAGE_KEY });
    }
  }

  return Object.freeze({
    STORAGE_KEY, ICON_BUTTONS, CONTEXT_KINDS,
    contextKind, needsMet,
    module, init, activateTab, updateContextualTabs, selectionChanged, onSelection, handle, run, applyIcons,
    showChartType, chartBindingOf,
    get activeTab() { return activeTab(); },
    get selection() { return state.selection; },
  });
})();
