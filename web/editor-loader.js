// EditorLoader: brings the editor into the page and starts it. The page lists the editor's scripts in a
// template (id "editor-scripts"), in their load order, and keeps the editor's markup in templates of its
// own; the markup is put in place and the scripts loaded in that order once the boot page
// asks (a deck to open, a conversion) or once the person first uses the page, so that the File page is on
// screen before any of them runs and a start page that is only looked at holds none of them. Then what
// waited for the page's scripts runs (`whenLoaded`, in the order asked): the editor's start-up among it.
// The start-up table: every piece of the editing window starts in this fixed order, each through `step`,
// so that a piece that throws is logged and said and the next one still starts. The editor hands over who
// starts what (its own functions and the pieces that run a step by its name).
'use strict';

const EditorLoader = (() => {
  // Who starts each step: 'editor' (the editor's own function of that name), 'tool' (the editing tools),
  // 'design' (the Design tab), 'ribbon' (the ribbon's commands), 'dialog' (the content dialogs), 'library'
  // (the insert library); null for a step this build does not have.
  const STEPS = Object.freeze([
    ['initCodeMirror', 'editor'], ['initExporter', 'editor'], ['initCanvas', 'editor'],
    ['initChartModal', 'dialog'], ['initTableControls', 'editor'], ['initContextualPanels', 'dialog'], ['initEquations', 'dialog'],
    ['initIconPicker', 'library'], ['initModelPicker', 'dialog'], ['initFields', 'ribbon'], ['initActions', 'ribbon'],
    ['initSlideSize', 'ribbon'], ['initFontAndParagraph', 'tool'], ['initFormatPainter', 'tool'], ['initFindReplace', 'tool'],
    ['initLayout', 'tool'], ['initListControls', null], ['initRibbonIcons', null], ['initElementLibrary', 'library'],
    ['initElementsGallery', 'library'], ['initShapesGallery', 'library'], ['initThemeGallery', 'design'], ['initThemeOptions', 'design'],
    ['initTokens', 'design'], ['initModelLibrary', 'dialog'], ['initSlideShow', 'ribbon'], ['initReview', 'ribbon'],
    ['initTemplateLibrary', 'design'], ['initBackstage', 'editor'], ['initCanvasDrop', 'library'], ['initDockTabs', 'library'],
    ['initDockResize', null], ['initArrangeAndAnimate', 'tool'], ['initTransitions', 'ribbon'], ['initAnimations', 'ribbon'],
    ['initInspectorControls', null], ['initStructuredTabs', 'editor'], ['initRibbon', 'editor'],
    ['initRibbonButtons', 'editor'], ['initSections', 'editor'], ['initView', 'tool'], ['initNarration', 'editor'],
    ['initTimingEditor', 'editor'], ['initFacilitator', 'editor'], ['initProperties', 'editor'], ['initGlobalCSSModal', 'ribbon'],
    ['initNewPresentationModal', 'design'], ['initNewSlideModal', 'design'], ['initKeyboardShortcuts', 'editor'],
    ['initTextareaShortcuts', 'editor'], ['initPreviewScaling', 'editor'],
    ['initSplitDivider', 'editor'],
  ].map((s) => Object.freeze(s)));

  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  function step(name, fn, say) {
    try {
      fn();
    } catch (e) {
      console.error('[quorvine] ' + name + ' failed:', e);
      if (say) say(name + ' could not start: ' + errText(e));
    }
  }

  // The function that starts a step, or null: `starters.editor` holds the editor's own functions by name,
  // every other kind is a function of the step's name answering the function to run (or null).
  function starterOf(starters, name, kind) {
    if (!kind || !starters) return null;
    if (kind === 'editor') return starters.editor && typeof starters.editor[name] === 'function' ? starters.editor[name] : null;
    const make = starters[kind];
    const fn = typeof make === 'function' ? make(name) : null;
    return typeof fn === 'function' ? fn : null;
  }

  // Runs every step in order; `say` (message) tells the person about a step that could not start.
  function start(starters, say) {
    for (const [name, kind] of STEPS) {
      const fn = starterOf(starters, name, kind);
      if (fn) step(name, fn, say);
    }
  }

  // ---- the editor's scripts ----

  const TEMPLATE_ID = 'editor-scripts';
  const waiting = [];
  let loaded = false;
  let loading = null;

  const doc = () => (typeof document !== 'undefined' ? document : null);
  const listed = () => {
    const d = doc();
    const t = d && d.getElementById(TEMPLATE_ID);
    return t && t.content ? [...t.content.querySelectorAll('script[src]')].map((el) => el.getAttribute('src')) : null;
  };

  function runWaiting() {
    loaded = true;
    while (waiting.length) {
      const fn = waiting.shift();
      try {
        fn();
      } catch (e) {
        console.error('[quorvine] a start-up hook failed:', e);
      }
    }
  }

  // Inserted one after another, not async: each runs in its turn, as the parser would have run it. A file
  // that does not load is reported by PageErrors and passed over.
  function insertInOrder(sources) {
    const d = doc();
    return new Promise((resolve) => {
      let left = sources.length;
      if (!left) resolve();
      for (const src of sources) {
        const el = d.createElement('script');
        el.async = false;
        el.src = src;
        const done = () => {
          left -= 1;
          if (left === 0) resolve();
        };
        el.addEventListener('load', done, { once: true });
        el.addEventListener('error', done, { once: true });
        d.body.appendChild(el);
      }
    });
  }

  // The editor's markup waits in templates (data-editor-dom) until it is wanted: put in place whole, it is
  // parsed, styled and watched by the frame guard once, not node by node while the File page starts.
  function placeMarkup() {
    const d = doc();
    if (!d) return;
    for (const t of [...d.querySelectorAll('template[data-editor-dom]')]) t.replaceWith(t.content);
  }

  // Resolves once every script of the page has run and what waited for them has run too. Without the
  // template (a page whose scripts the parser runs) that is once the document is parsed.
  function load() {
    if (loading) return loading;
    const sources = listed();
    const d = doc();
    placeMarkup();
    if (!sources) {
      loading = new Promise((resolve) => {
        const go = () => {
          runWaiting();
          resolve();
        };
        if (d && d.readyState === 'loading') d.addEventListener('DOMContentLoaded', go, { once: true });
        else go();
      });
      return loading;
    }
    loading = insertInOrder(sources).then(() => {
      runWaiting();
      release();
    });
    return loading;
  }

  // The libraries that write and read packages and draw pictures of pages (html2canvas, jsPDF, JSZip,
  // PptxGenJS) wait in a template of their own until an export or a package read first needs them: the
  // editor comes on screen without them. Resolves once they are in (at once where the page lists them
  // itself).
  const WRITERS_ID = 'editor-writers';
  let writing = null;
  function writers() {
    if (writing) return writing;
    const d = doc();
    const t = d && d.getElementById(WRITERS_ID);
    const sources = t && t.content ? [...t.content.querySelectorAll('script[src]')].map((el) => el.getAttribute('src')) : [];
    writing = insertInOrder(sources);
    return writing;
  }

  // `fn` runs once the page's scripts are in, after those asked for before it.
  function whenLoaded(fn) {
    if (loaded) {
      fn();
      return;
    }
    waiting.push(fn);
    if (!listed()) load();
  }

  // ---- the first use ----

  // While the editor's scripts are on their way, a click or key press meant for a control they wire is
  // held and given again once they are in; those of the controls the File page wires itself (`own`, a
  // selector) go through at once.
  const held = [];
  let own = null;
  let watching = null;

  function hold(e) {
    if (loaded || !e.isTrusted) return;
    const t = e.target;
    if (own && t && typeof t.closest === 'function' && t.closest(own)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    held.push(e);
    load();
  }

  function replay(e) {
    const t = e.target;
    if (!t || !t.isConnected) return;
    if (e.type === 'click') {
      if (typeof t.click === 'function') t.click();
      return;
    }
    const KE = typeof KeyboardEvent === 'function' ? KeyboardEvent : null;
    if (!KE) return;
    t.dispatchEvent(new KE(e.type, {
      key: e.key, code: e.code, location: e.location, repeat: e.repeat, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey,
      altKey: e.altKey, metaKey: e.metaKey, bubbles: true, cancelable: true, composed: true,
    }));
  }

  function release() {
    if (watching) watching();
    watching = null;
    while (held.length) replay(held.shift());
  }

  // The person's first act on the page (a key, a press, the wheel, the pointer moved over it) starts the
  // editor's scripts; a page nobody touches does not load them.
  function loadOnFirstUse(ownSelector) {
    const d = doc();
    if (!d || loaded || loading || watching || !listed()) return;
    own = ownSelector || null;
    const w = d.defaultView;
    let at = null;
    const start = () => load();
    const moved = (e) => {
      // The pointer resting where the window appeared sends a move without moving.
      const here = e.screenX + ',' + e.screenY;
      if (at === null) at = here;
      else if (here !== at) load();
    };
    const starts = ['pointerdown', 'wheel', 'touchstart'];
    for (const type of starts) w.addEventListener(type, start, { capture: true, passive: true });
    w.addEventListener('pointermove', moved, { capture: true, passive: true });
    w.addEventListener('click', hold, true);
    w.addEventListener('keydown', hold, true);
    watching = () => {
      for (const type of starts) w.removeEventListener(type, start, { capture: true });
      w.removeEventListener('pointermove', moved, { capture: true });
      w.removeEventListener('click', hold, true);
      w.removeEventListener('keydown', hold, true);
    };
  }

  return Object.freeze({
    STEPS,
    start,
    step,
    load,
    whenLoaded,
    writers,
    loadOnFirstUse,
    get loaded() {
      return loaded;
    },
  });
})();
