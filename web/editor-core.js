// EditorCore: what every part of the editor shares: the back end and the optional pieces it reaches, the
// open deck's editor-side state (one object, read and written by the editor's parts), the toasts, and the
// editor's own dialogs (the confirm question and the modal helpers).
'use strict';

const EditorCore = (() => {
  // ---- back end and optional pieces ----

  const io = typeof DeckIO !== 'undefined' ? DeckIO : null;

  function shell() {
    const s = globalThis.QuorShell;
    return s && s.core && typeof s.core.invoke === 'function' ? s : null;
  }

  function invoke(cmd, args) {
    if (io) return io.invoke(cmd, args);
    const s = shell();
    if (!s) return Promise.reject(new Error('Vine cannot reach its back end from this page.'));
    try {
      return Promise.resolve(s.core.invoke(cmd, args === undefined ? {} : args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  // Pieces of the editor that come in their own files; null where this build does not have them. Each is
  // looked up when used, so a piece loaded after this file is still found.
  const PIECES = {
    Backstage: () => (typeof Backstage !== 'undefined' ? Backstage : null),
    Canvas: () => (typeof Canvas !== 'undefined' ? Canvas : null),
    CanvasBridge: () => (typeof CanvasBridge !== 'undefined' ? CanvasBridge : null),
    CanvasSource: () => (typeof CanvasSource !== 'undefined' ? CanvasSource : null),
    ContextMenu: () => (typeof ContextMenu !== 'undefined' ? ContextMenu : null),
    CodeMirror: () => (typeof CodeMirror !== 'undefined' ? CodeMirror : null),
    Exporter: () => (typeof Exporter !== 'undefined' ? Exporter : null),
    ImportReport: () => (typeof ImportReport !== 'undefined' ? ImportReport : null),
    JSZip: () => (typeof JSZip !== 'undefined' ? JSZip : null),
    PptxScan: () => (typeof PptxScan !== 'undefined' ? PptxScan : null),
    SlideFrame: () => (typeof SlideFrame !== 'undefined' ? SlideFrame : null),
    SlideOps: () => (typeof SlideOps !== 'undefined' ? SlideOps : null),
    SlidePanel: () => (typeof SlidePanel !== 'undefined' ? SlidePanel : null),
    QuorCloseGuard: () => (typeof QuorCloseGuard !== 'undefined' ? QuorCloseGuard : null),
    QuorFileWatch: () => (typeof QuorFileWatch !== 'undefined' ? QuorFileWatch : null),
    QuorFormats: () => (typeof QuorFormats !== 'undefined' ? QuorFormats : null),
    Ribbon: () => (typeof Ribbon !== 'undefined' ? Ribbon : null),
    RibbonCommands: () => (typeof RibbonCommands !== 'undefined' ? RibbonCommands : null),
    QuorRibbonCollapse: () => (typeof QuorRibbonCollapse !== 'undefined' ? QuorRibbonCollapse : null),
    QuorTitlebar: () => (typeof QuorTitlebar !== 'undefined' ? QuorTitlebar : null),
    EditingTools: () => (typeof EditingTools !== 'undefined' ? EditingTools : null),
    DesignTab: () => (typeof DesignTab !== 'undefined' ? DesignTab : null),
    DeckNarration: () => (typeof DeckNarration !== 'undefined' ? DeckNarration : null),
    Transitions: () => (typeof Transitions !== 'undefined' ? Transitions : null),
    ContentDialogs: () => (typeof ContentDialogs !== 'undefined' ? ContentDialogs : null),
    DeckTablePicker: () => (typeof DeckTablePicker !== 'undefined' ? DeckTablePicker : null),
    StreamUI: () => (typeof StreamUI !== 'undefined' ? StreamUI : null),
    InsertLibrary: () => (typeof InsertLibrary !== 'undefined' ? InsertLibrary : null),
  };
  const piece = (name) => {
    const p = PIECES[name]();
    return p === undefined || p === null ? null : p;
  };
  // The slide panel's rebuilds and marks, where this build has the panel.
  function panelDo(name, ...args) {
    const p = piece('SlidePanel');
    return p && typeof p[name] === 'function' ? p[name](...args) : undefined;
  }
  // A window function of the boot script or of a later piece, or null.
  const windowFn = (name) => (typeof globalThis[name] === 'function' ? globalThis[name] : null);

  const $ = (id) => document.getElementById(id);
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const lastComponent = (path) => String(path).split(/[/\\]/).pop();
  const isMac = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform || '');
  const isModKey = (e) => (isMac ? e.metaKey : e.ctrlKey);
  const log = (...args) => console.log('[quorvine]', ...args);

  // ---- state ----

  const state = {
    currentSlideIndex: 0,
    // The row the pointer last rested or pressed on (prepared beside the canvas like the neighbours).
    pointedSlide: null,
    totalSlides: 0,
    presentationInfo: null,
    // While a stopped page's deck comes back: settles when it has (see recoverAfterStop).
    recovering: null,
    // True while no slide of the deck runs scripts in the editor's frames (a conversion's hidden window).
    scriptsOff: false,
    isDirty: false,
    everChanged: false,
    editRevision: 0,
    loadingSlide: 0,
    panesHold: null,
    deckFile: null,
    pptxFile: null,
    pptxLosses: [],
    pptxLossesAnswered: false,
    pptxLossesReady: null,
    pptxReported: false,
    fileWatch: null,
    heldSaid: false,
    editingFacilitator: false,
    // Whether the open slide has a companion, as its record said when it was loaded.
    hasFacilitator: false,
    thumbnailsEnabled: true,
    // Slide properties of the open slide.
    transitionEdited: false,
    importedTransitionSource: null,
    importedTransitionValue: null,
    // Start-up and panes.
    started: false,
    currentEditMode: 'visual',
    loadRun: 0,
    previewRun: 0,
    frameHtml: null,
    sideHtml: null,
    // The slide the canvas shows while the panes still hold the one before it (a move shown at once).
    panesBehind: null,
    aheadRun: 0,
    themeCss: '',
    globalCss: '',
  };

  // ---- toasts ----

  const TOAST_MS = 3000;
  const TOAST_FADE_MS = 300;

  // Nothing but an error is said over a slide being presented.
  function toast(message, type) {
    const kind = type || 'info';
    const viewport = $('viewport');
    if (viewport && !viewport.hidden && kind !== 'error') return null;
    const container = $('toast-container');
    if (!container) {
      log(message);
      return null;
    }
    const el = document.createElement('div');
    el.className = 'toast ' + kind;
    el.textContent = String(message);
    container.appendChild(el);
    setTimeout(() => {
      el.classList.add('fade-out');
      setTimeout(() => el.remove(), TOAST_FADE_MS);
    }, TOAST_MS);
    return el;
  }

  // Dialogs open and close by the class hidden (and the hidden attribute the page starts them with).
  function showModal(modal) {
    modal.classList.remove('hidden');
    modal.hidden = false;
  }

  function hideModal(modal) {
    modal.classList.add('hidden');
    modal.hidden = true;
  }

  const modalOpen = (m) => !m.hidden && !m.classList.contains('hidden');

  function confirmDialog(message, options) {
    const o = options || {};
    const modal = $('confirm-modal');
    if (!modal || !$('confirm-ok')) return Promise.resolve(window.confirm(String(message)));
    $('confirm-title').textContent = o.title || 'Are you sure?';
    $('confirm-message').textContent = String(message);
    $('confirm-ok').textContent = o.ok || 'OK';
    return new Promise((resolve) => {
      const controls = [$('confirm-ok'), $('confirm-cancel'), $('confirm-close')].filter(Boolean);
      const handlers = new Map();
      const done = (yes) => {
        hideModal(modal);
        for (const c of controls) c.removeEventListener('click', handlers.get(c));
        modal.removeEventListener('keydown', onKey, true);
        resolve(yes);
      };
      // Caught on the dialog before the editor's own Escape handling sees it.
      const onKey = (e) => {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        e.stopPropagation();
        done(false);
      };
      for (const c of controls) {
        handlers.set(c, () => done(c.id === 'confirm-ok'));
        c.addEventListener('click', handlers.get(c));
      }
      modal.addEventListener('keydown', onKey, true);
      showModal(modal);
      // Cancel is the safe answer, unless the caller says that saying yes is (keeping edits, say).
      const first = o.focusOk ? $('confirm-ok') : $('confirm-cancel');
      if (first) first.focus();
    });
  }

  return Object.freeze({
    io, shell, invoke, piece, panelDo, windowFn, $, errText, lastComponent, isModKey, log, state, toast, showModal,
    hideModal, modalOpen, confirmDialog,
  });
})();
