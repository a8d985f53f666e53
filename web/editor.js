// Editor: the controller of the editing window. It holds the open deck's editor-side state, tracks unsaved
// work at two levels (the code panes against the deck, the deck against its file), saves the deck, brings a
// newly opened deck in, owns the window's keys and toasts, and hands its start-up steps to EditorLoader,
// which starts them in a fixed order in which one failing piece cannot stop the rest. The four code panes
// and the slide's preview live here. Needs SlideDoc and EditorLoader; uses DeckIO and, where this build
// has them, the pieces named in PIECES.
'use strict';

const Editor = (() => {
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

  let exporter = null;
  // The ribbon's pieces that follow the open slide and deck: pickers, show controls, size controls, dialogs.
  const ribbonParts = { transitions: null, animations: null, show: null, size: null, dialogs: {} };
  let closeGuardInstalled = false;
  let fileWatchInstalled = false;
  let stopHeldListener = null;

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

  // ---- code panes ----

  const PANES = [
    { key: 'body', area: 'editor-body', mode: 'htmlmixed', hint: 'html' },
    { key: 'css', area: 'editor-css', mode: 'css', hint: 'css' },
    { key: 'js', area: 'editor-js', mode: 'javascript', hint: 'javascript' },
    { key: 'raw', area: 'code-editor', mode: 'htmlmixed', hint: 'html' },
  ];
  const paneOf = (key) => PANES.find((p) => p.key === key);
  const cmInstances = { body: null, css: null, js: null, raw: null };
  let activePane = 'body';
  let slideEnvelope = null;
  let lastRawSync = null;

  function getCMValue(key) {
    const cm = cmInstances[key];
    if (cm) return cm.getValue();
    const area = $(paneOf(key).area);
    return area ? area.value : '';
  }

  // Setting a value records an undo step, so an unchanged value is not written. Loading another slide
  // still empties the history: its steps belong to the slide that was there before.
  function setCMValue(key, value, options) {
    const text = typeof value === 'string' ? value : '';
    const reset = !!(options && options.resetHistory);
    const cm = cmInstances[key];
    if (getCMValue(key) !== text) {
      if (cm) cm.setValue(text);
      else {
        const area = $(paneOf(key).area);
        if (area) area.value = text;
      }
    }
    if (reset && cm) cm.clearHistory();
  }

  const getActiveCM = () => cmInstances[activePane];

  function refreshPaneSoon(key) {
    setTimeout(() => {
      const cm = cmInstances[key || activePane];
      if (cm) cm.refresh();
    }, 10);
  }

  function getEditorContent() {
    if (activePane === 'raw') return getCMValue('raw');
    return SlideDoc.assembleSlideDocument({
      css: getCMValue('css'), js: getCMValue('js'), body: getCMValue('body'), envelope: slideEnvelope,
    });
  }

  // Changes the editor makes to its own panes are not edits.
  function quietly(fn) {
    state.loadingSlide += 1;
    try {
      return fn();
    } finally {
      state.loadingSlide -= 1;
    }
  }

  // The raw pane is filled when its tab is entered (from the three regions), so a slide that is only
  // looked at in the structured panes is not laid out a fourth time.
  let rawStale = false;

  function setEditorContent(html) {
    quietly(() => {
      if (activePane === 'raw') setCMValue('raw', html, { resetHistory: true });
      else if (cmInstances.raw) cmInstances.raw.clearHistory();
      rawStale = activePane !== 'raw';
      const parts = SlideDoc.parseSlideDocument(html);
      slideEnvelope = parts.envelope;
      setCMValue('body', parts.body, { resetHistory: true });
      setCMValue('css', parts.css, { resetHistory: true });
      setCMValue('js', parts.js, { resetHistory: true });
      lastRawSync = html;
    });
    refreshPaneSoon();
  }

  function switchPane(key) {
    if (!paneOf(key) || key === activePane) return;
    quietly(() => {
      if (key === 'raw') {
        // A raw pane still holding an earlier slide's text must not be able to undo back into it.
        setCMValue('raw', getEditorContent(), { resetHistory: rawStale });
        rawStale = false;
        lastRawSync = getCMValue('raw');
      } else if (activePane === 'raw') {
        const raw = getCMValue('raw');
        // An unedited visit changes nothing, so no pane loses its undo history.
        if (raw !== lastRawSync) {
          const parts = SlideDoc.parseSlideDocument(raw);
          slideEnvelope = parts.envelope;
          setCMValue('body', parts.body);
          setCMValue('css', parts.css);
          setCMValue('js', parts.js);
        }
      }
    });
    activePane = key;
    for (const tab of document.querySelectorAll('.struct-tab')) tab.classList.toggle('active', tab.dataset.pane === key);
    for (const p of PANES) {
      const el = $('pane-' + p.key);
      if (el) el.classList.toggle('active', p.key === key);
    }
    for (const tab of document.querySelectorAll('.struct-tab')) tab.setAttribute('aria-selected', String(tab.dataset.pane === key));
    refreshPaneSoon(key);
  }

  function focusActivePane() {
    const cm = getActiveCM();
    if (cm) cm.focus();
    else {
      const area = $(paneOf(activePane).area);
      if (area) area.focus();
    }
  }

  function insertAtCursor(text) {
    const cm = getActiveCM();
    if (cm) {
      cm.replaceSelection(String(text));
      cm.focus();
    } else {
      const area = $(paneOf(activePane).area);
      if (!area) return;
      area.setRangeText(String(text), area.selectionStart, area.selectionEnd, 'end');
      area.focus();
    }
    markDirty();
  }

  function wrapSelection(before, after) {
    const cm = getActiveCM();
    if (cm) {
      cm.replaceSelection(String(before) + cm.getSelection() + String(after));
      cm.focus();
    } else {
      const area = $(paneOf(activePane).area);
      if (!area) return;
      const picked = area.value.slice(area.selectionStart, area.selectionEnd);
      area.setRangeText(String(before) + picked + String(after), area.selectionStart, area.selectionEnd, 'end');
      area.focus();
    }
    markDirty();
  }

  const paneHasFocus = () => {
    const cm = getActiveCM();
    if (cm) return cm.hasFocus();
    const area = $(paneOf(activePane).area);
    return !!area && document.activeElement === area;
  };

  // Without the canvas's own placement, a new element goes inside a template's one wrapper, else at the end
  // of the body.
  function insertElement(html) {
    if (canvasEdits) {
      canvasEdits.insertElement(html);
      return;
    }
    if (paneHasFocus()) {
      insertAtCursor(html);
      updatePreview();
      return;
    }
    const body = getCMValue('body');
    const at = SlideDoc.contentInsertionPoint(body);
    const next = at === null ? body + (body === '' ? '' : '\n') + html : body.slice(0, at) + html + '\n' + body.slice(at);
    setCMValue('body', next);
    markDirty();
    updatePreview();
  }

  // Completion opens by itself on typed text only (never a paste or an undo): "<" or "/" everywhere, and
  // in the stylesheet and script panes also on a letter or "-".
  function opensCompletion(key, change) {
    if (!change || change.origin !== '+input' || !change.text) return false;
    const typed = change.text[0];
    if (typed === '<' || typed === '/') return true;
    return (key === 'css' || key === 'js') && /[A-Za-z-]/.test(typed);
  }

  function showCompletion(cm, pane) {
    const CM = piece('CodeMirror');
    const hint = CM && CM.hint && CM.hint[pane.hint];
    if (!hint || typeof cm.showHint !== 'function') return;
    cm.showHint({ hint, completeSingle: false });
  }

  function onPaneChange() {
    markDirty();
    if (state.started) updatePreviewDebounced();
  }

  // A pane whose code editor cannot be made is served by its text area, and the failure is still reported.
  function initCodeMirror() {
    const CM = piece('CodeMirror');
    let failure = null;
    for (const pane of PANES) {
      const area = $(pane.area);
      if (!area) {
        failure = failure || new Error('the text area ' + pane.area + ' is missing');
        continue;
      }
      try {
        if (CM) {
          cmInstances[pane.key] = makeCodeMirror(CM, area, pane);
          continue;
        }
      } catch (e) {
        failure = failure || e;
      }
      area.addEventListener('input', onPaneChange);
    }
    if (failure) throw failure;
  }

  function makeCodeMirror(CM, area, pane) {
    const save = () => {
      saveKeyPressed(0);
    };
    const cm = CM.fromTextArea(area, {
      mode: pane.mode,
      lineNumbers: true,
      lineWrapping: true,
      indentUnit: 2,
      tabSize: 2,
      indentWithTabs: false,
      extraKeys: {
        'Ctrl-S': save,
        'Cmd-S': save,
        'Ctrl-Space': (c) => showCompletion(c, pane),
        Tab: (c) => {
          if (c.somethingSelected()) c.indentSelection('add');
          else c.replaceSelection('  ');
        },
      },
    });
    cm.on('change', onPaneChange);
    cm.on('inputRead', (c, change) => {
      if (opensCompletion(pane.key, change) && !c.state.completionActive) showCompletion(c, pane);
    });
    return cm;
  }

  function initStructuredTabs() {
    const tabs = document.querySelectorAll('.struct-tab');
    if (!tabs.length) throw new Error('the code pane tabs are missing');
    for (const tab of tabs) tab.addEventListener('click', () => switchPane(tab.dataset.pane));
  }

  // Without the code editor, Ctrl+S or Cmd+S in the raw text area saves the deck.
  function initTextareaShortcuts() {
    if (cmInstances.raw) return;
    const area = $('code-editor');
    if (!area) return;
    area.addEventListener('keydown', (e) => {
      if (isModKey(e) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 's') {
        e.preventDefault();
        saveKeyPressed(0, e);
      }
    });
  }

  // ---- unsaved state and the status bar ----

  function showSaveStatus() {
    const el = $('status-saved');
    if (!el) return;
    const target = state.deckFile || state.pptxFile;
    let text = 'Not saved yet';
    if (target) text = state.everChanged ? 'Unsaved' : 'Saved';
    el.textContent = text;
    el.classList.toggle('saved', text === 'Saved');
    el.classList.toggle('unsaved', text !== 'Saved');
  }

  function showUnsaved() {
    const el = $('status-saved');
    if (!el) return;
    el.textContent = 'Unsaved';
    el.classList.remove('saved');
    el.classList.add('unsaved');
  }

  function markDirty() {
    if (state.loadingSlide > 0 || state.panesHold === null) return;
    state.editRevision += 1;
    state.everChanged = true;
    if (!state.isDirty) {
      state.isDirty = true;
      showUnsaved();
    }
    keepUnsavedSoon();
  }

  // ---- the unsaved state, handed to the back end as it changes ----
  // The back end outlives this page: should the page's process end or stop answering, the page that is
  // loaded in its place takes this back and offers the edits again. A keystroke only arms a timer, so
  // typing costs nearly nothing; what is on screen goes over at most once per interval.
  const KEEP_UNSAVED_MS = 400;
  let keepTimer = null;

  function keepUnsavedSoon() {
    if (keepTimer !== null || !state.presentationInfo) return;
    keepTimer = setTimeout(keepUnsavedNow, KEEP_UNSAVED_MS);
  }

  function unsavedState() {
    const pending = state.isDirty && state.panesHold === state.currentSlideIndex;
    const field = (id) => ($(id) ? $(id).value : '');
    return {
      slide: state.currentSlideIndex,
      edits: pending ? { html: getEditorContent(), title: field('slide-title'), notes: field('slide-notes') } : null,
    };
  }

  // While a stopped page's deck comes back, what the back end kept stays until the person has answered
  // for it (`force`: the answer).
  function keepUnsavedNow(force) {
    if (keepTimer !== null) clearTimeout(keepTimer);
    keepTimer = null;
    if (!state.presentationInfo || (state.recovering && force !== true)) return Promise.resolve();
    let sent;
    try {
      sent = Promise.resolve(invoke('keep_unsaved', { state: JSON.stringify(unsavedState()) }));
    } catch (e) {
      sent = Promise.reject(e);
    }
    return sent.catch((e) => console.error('[quorvine] the unsaved state could not be handed over:', e));
  }

  function forgetUnsaved() {
    if (keepTimer !== null) clearTimeout(keepTimer);
    keepTimer = null;
    return Promise.resolve()
      .then(() => invoke('keep_unsaved', { state: null }))
      .catch(() => undefined);
  }

  // The slides that were running when a page stopped are shown with their scripts off (by the frames'
  // sandbox and by SlideFrame, not by anything written into the slide), wherever they are shown, until
  // the deck is opened again. The back end keeps them with their slides as slides move.
  function stoppedSlides() {
    const f = piece('SlideFrame');
    return f && typeof f.stopped === 'function' ? f.stopped() : [];
  }
  function setStoppedSlides(indexes) {
    const f = piece('SlideFrame');
    if (f && typeof f.setStopped === 'function') f.setStopped(indexes);
  }
  function scriptsOff(index) {
    return !!state.scriptsOff || (Number.isInteger(index) && stoppedSlides().includes(index));
  }
  // After slides were added, moved or deleted: where the stopped ones stand now.
  async function restandStopped() {
    if (stoppedSlides().length === 0) return;
    try {
      const back = await invoke('unsaved_recovery');
      setStoppedSlides(back && Array.isArray(back.stopped) ? back.stopped : []);
    } catch (_) {
      // They stay where they were said to be.
    }
  }

  // A frame about to show slide `index` gets scripts or not; a change makes it draw afresh.
  function sandboxFor(frame, index) {
    if (!frame) return;
    const want = scriptsOff(index) ? '' : 'allow-scripts';
    if (frame.getAttribute('sandbox') === want) return;
    frame.setAttribute('sandbox', want);
    if (frame.id === 'visual-preview') state.frameHtml = null;
    if (frame.id === 'slide-preview') state.sideHtml = null;
  }

  const NAMED_AT_MOST = 8;
  function stoppedNote(slides) {
    if (slides.length === 0) return 'The page was loaded again, and your deck with it.';
    const numbers = slides.slice(0, NAMED_AT_MOST).map((i) => String(i + 1));
    if (slides.length > NAMED_AT_MOST) numbers.push(String(slides.length - NAMED_AT_MOST) + ' more');
    const list = numbers.length === 1 ? numbers[0] : numbers.slice(0, -1).join(', ') + ' and ' + numbers[numbers.length - 1];
    if (slides.length === 1) {
      return 'Slide ' + list + ' stopped the page, so its scripts are off: mend or delete it, then open the deck '
        + 'again to run them.';
    }
    return 'Slides ' + list + ' were running when the page stopped, so their scripts are off: mend or delete the one '
      + 'that stopped it, then open the deck again to run them.';
  }

  // After the page was reloaded because it stopped: the deck the back end still holds, the slide that was
  // open with its scripts off, and the edits that had not been saved, if the person wants them back.
  function recoverAfterStop(recovery) {
    // A save asked for meanwhile waits: until the deck's file is known again it would go to Save As, and
    // before the person has answered it would write the deck without the edits they may want back.
    const run = recoverDeck(recovery);
    const held = run.then(() => undefined, () => undefined);
    state.recovering = held;
    held.then(() => {
      if (state.recovering === held) state.recovering = null;
    });
    return run;
  }

  async function recoverDeck(recovery) {
    let kept = {};
    try {
      kept = JSON.parse(recovery.state) || {};
    } catch (_) {
      kept = {};
    }
    const total = recovery.info && Number.isInteger(recovery.info.total_slides) ? recovery.info.total_slides : 0;
    const slide = Number.isInteger(kept.slide) && kept.slide >= 0 && kept.slide < total ? kept.slide : 0;
    const stopped = Array.isArray(recovery.stopped) ? recovery.stopped.filter((i) => Number.isInteger(i) && i >= 0 && i < total) : [];
    setStoppedSlides(stopped);
    await openEditor(recovery.info);
    await refreshDeckFile();
    if (slide !== state.currentSlideIndex) await loadSlide(slide);
    toast(stoppedNote(stopped), 'info', 12000);
    const edits = kept.edits && typeof kept.edits === 'object' ? kept.edits : null;
    if (!edits || typeof edits.html !== 'string') {
      await keepUnsavedNow(true);
      return { slide, restored: false };
    }
    const yes = await confirmDialog('The page stopped before your edits to slide ' + (slide + 1) + ' were saved. '
      + 'Restore them?', { title: 'Restore unsaved edits?', ok: 'Restore', focusOk: true });
    if (!yes) {
      await keepUnsavedNow(true);
      return { slide, restored: false };
    }
    setEditorContent(edits.html);
    state.panesHold = slide;
    if ($('slide-title') && typeof edits.title === 'string') $('slide-title').value = edits.title;
    if ($('slide-notes') && typeof edits.notes === 'string') $('slide-notes').value = edits.notes;
    markDirty();
    updatePreview();
    return { slide, restored: true };
  }

  // The file no longer matches what is on screen, though the panes are committed.
  function markUnsavedFile() {
    state.editRevision += 1;
    state.everChanged = true;
    showUnsaved();
  }

  function markClean() {
    state.isDirty = false;
    showSaveStatus();
    keepUnsavedSoon();
  }

  function showSlideStatus() {
    const el = $('status-slide');
    if (el) el.textContent = 'Slide ' + (state.currentSlideIndex + 1) + ' / ' + state.totalSlides;
  }

  // ---- held writes and the file-changed bar ----

  function writeHeld() {
    markUnsavedFile();
    if (state.heldSaid) return;
    state.heldSaid = true;
    toast('Not written to the file: it changed on disk. Your edits are kept here. Choose Reload or Keep this version in the bar.', 'info');
  }

  function fileWritesHeld() {
    const fw = state.fileWatch;
    if (!fw || !state.deckFile || !fw.pending) return false;
    const pending = fw.pending;
    const answer = typeof pending.get === 'function' ? pending.get(state.deckFile) : pending[state.deckFile];
    return answer === 'changed';
  }

  function installCloseGuard(again) {
    const guard = piece('QuorCloseGuard');
    const s = shell();
    if (!guard || !s || !s.window) return false;
    if (closeGuardInstalled && !again) return true;
    guard.install({
      what: 'presentation',
      isDirty: async () => {
        await finishRecording();
        return state.isDirty || state.everChanged;
      },
      save: saveDeck,
    });
    closeGuardInstalled = true;
    return true;
  }

  function installFileWatch(again) {
    const watch = piece('QuorFileWatch');
    const s = shell();
    if (!watch || !s || !s.event || typeof s.event.listen !== 'function') return false;
    if (fileWatchInstalled && !again) return true;
    state.fileWatch = watch.install({
      invoke,
      after: $('ribbon'),
      changed: () => {
        state.heldSaid = false;
      },
      doc: (id) => {
        if (!state.deckFile || id !== state.deckFile) return null;
        const reload = windowFn('loadPresentationForEditing');
        return {
          name: lastComponent(state.deckFile),
          dirty: () => state.isDirty || state.everChanged,
          reload: () => (reload ? reload(id) : Promise.resolve(false)),
          markDirty: markUnsavedFile,
        };
      },
    });
    fileWatchInstalled = true;
    if (state.fileWatch && typeof state.fileWatch.track === 'function') state.fileWatch.track(state.deckFile);
    if (stopHeldListener) stopHeldListener();
    stopHeldListener = null;
    Promise.resolve(s.event.listen('deck-write-held', writeHeld)).then((stop) => {
      stopHeldListener = typeof stop === 'function' ? stop : null;
    }, (e) => console.error('[quorvine] could not listen for held writes:', e));
    return true;
  }

  // ---- the deck's file ----

  async function refreshDeckFile() {
    let file = null;
    try {
      file = await invoke('deck_file');
    } catch (_) {
      file = null;
    }
    state.deckFile = typeof file === 'string' && file !== '' ? file : null;
    let origin = null;
    if (!state.deckFile) {
      try {
        origin = await invoke('deck_origin');
      } catch (_) {
        origin = null;
      }
    }
    origin = typeof origin === 'string' && origin !== '' ? origin : null;
    if (origin !== state.pptxFile) {
      state.pptxLosses = [];
      state.pptxLossesAnswered = false;
      state.pptxReported = false;
    }
    state.pptxFile = origin;
    if (state.fileWatch && typeof state.fileWatch.track === 'function') state.fileWatch.track(state.deckFile);
    if (!state.isDirty) showSaveStatus();
  }

  // Links are not resolved, so a link to the file counts as another file.
  function sameFilePath(a, b) {
    const norm = (p) => String(p == null ? '' : p).replace(/\\/g, '/').replace(/^\/\/\?\//, '');
    const x = norm(a);
    const y = norm(b);
    if (x === '' || y === '') return false;
    const windows = (p) => /^[A-Za-z]:\//.test(p) || p.startsWith('//');
    if (windows(x) || windows(y)) return x.toLowerCase() === y.toLowerCase();
    return x === y;
  }

  function fileWritten(revision, name) {
    if (state.editRevision !== revision) {
      showSaveStatus();
      toast('Saved ' + name + ', but not what you changed while it was saving. Save again to include it.', 'info');
      return false;
    }
    state.everChanged = false;
    markClean();
    return true;
  }

  // ---- saving ----

  // Resolves true when the deck's file holds the deck; never rejects.
  async function saveDeck() {
    if (state.recovering) await state.recovering;
    try {
      if (state.deckFile && state.fileWatch && typeof state.fileWatch.beforeSave === 'function') {
        if (!(await state.fileWatch.beforeSave(state.deckFile))) return false;
      }
      if (state.isDirty && !(await saveCurrentSlide())) return false;
      if (!state.deckFile) return state.pptxFile ? await savePptx() : await saveAs();
      const revision = state.editRevision;
      const name = lastComponent(state.deckFile);
      await invoke('save_presentation');
      if (!fileWritten(revision, name)) return false;
      toast('Saved ' + name, 'success');
      return true;
    } catch (e) {
      toast('Could not save the presentation: ' + errText(e), 'error');
      return false;
    }
  }

  // Into the PowerPoint file the deck came from. Throws only what saveDeck reports.
  async function savePptx() {
    const name = lastComponent(state.pptxFile);
    if (!exporter || typeof exporter.exportToPptx !== 'function') {
      toast('This build cannot write PowerPoint files. Use File > Save As.', 'error');
      return false;
    }
    const revision = state.editRevision;
    await invoke('save_presentation');
    if (state.pptxLossesReady) {
      toast('Checking what the PowerPoint file contains before saving over it...', 'info');
      try {
        await state.pptxLossesReady;
      } catch (_) {
        // The scan says what it could not check among the losses.
      }
    }
    if (state.pptxLosses.length && !state.pptxLossesAnswered) {
      const formats = piece('QuorFormats');
      const answer = formats && typeof formats.confirmLoss === 'function'
        ? await formats.confirmLoss({ intent: 'save', losses: state.pptxLosses, sentences: state.pptxLosses,
          fileLabel: 'PowerPoint file', offerCopy: false })
        : 'save';
      if (answer === 'cancel') return false;
      state.pptxLossesAnswered = true;
    }
    const prepared = await invoke('prepare_origin_save');
    if (prepared && prepared.copy) toast('Kept a copy of the original as ' + prepared.copy, 'success');
    const wrote = await exporter.exportToPptx({ path: prepared.path, strict: true, report: !state.pptxReported });
    if (!wrote) {
      showSaveStatus();
      return false;
    }
    state.pptxReported = true;
    if (!fileWritten(revision, name)) return false;
    toast('Saved ' + name, 'success');
    return true;
  }

  async function saveAs() {
    try {
      if (state.isDirty && !(await saveCurrentSlide())) return false;
      const revision = state.editRevision;
      await invoke('save_presentation');
      const path = await invoke('save_as_qvlg');
      if (!path) return false;
      if (/\.pptx$/i.test(path)) {
        if (state.pptxFile && sameFilePath(path, state.pptxFile)) return await savePptx();
        // A copy for PowerPoint: the deck stays what it was and is not marked saved.
        if (!exporter || typeof exporter.exportToPptx !== 'function') {
          toast('This build cannot write PowerPoint files. Use File > Save As.', 'error');
          return false;
        }
        return !!(await exporter.exportToPptx({ path }));
      }
      const name = lastComponent(path);
      state.deckFile = path;
      state.pptxFile = null;
      const fw = state.fileWatch;
      if (fw) {
        if (typeof fw.forget === 'function') fw.forget(path);
        if (typeof fw.track === 'function') fw.track(path);
      }
      if (!fileWritten(revision, name)) return false;
      const title = state.presentationInfo && state.presentationInfo.title ? state.presentationInfo.title : name;
      invoke('add_recent_file', { path, title }).catch((e) => console.error('[quorvine] Failed to record recent file:', e));
      toast('Saved as ' + name, 'success');
      return true;
    } catch (e) {
      toast('Could not save the presentation: ' + errText(e), 'error');
      return false;
    }
  }

  // Throws to say the update must not go on.
  async function saveBeforeUpdate(again) {
    const changed = again ? state.isDirty : state.isDirty || state.everChanged;
    if (state.isDirty && !(await saveCurrentSlide())) throw new Error('the open slide could not be saved');
    if (!changed) return;
    if (state.deckFile) {
      if (!(await saveDeck())) throw new Error('the deck could not be saved');
      return;
    }
    const guard = piece('QuorCloseGuard');
    if (!guard || typeof guard.ask !== 'function') throw new Error('this deck has no file to be saved into');
    const answer = await guard.ask('presentation', 'installing the update');
    if (answer === 'cancel') {
      const e = new Error('the update was put off, so the deck is kept as it is');
      e.kept = true;
      throw e;
    }
    if (answer === 'save' && !(await saveDeck())) throw new Error('the deck could not be saved');
  }

  // Before leaving the deck: only an uncommitted edit in the panes is asked about.
  function confirmSaveBeforeAction(callback) {
    if (!state.isDirty) return Promise.resolve(callback());
    const modal = $('save-confirm-modal');
    if (!modal) return Promise.resolve(callback());
    const buttons = { save: $('save-confirm-save'), discard: $('save-confirm-discard'), cancel: $('save-confirm-cancel') };
    return new Promise((resolve) => {
      const handlers = {};
      const done = (answer) => {
        hideModal(modal);
        for (const [k, b] of Object.entries(buttons)) if (b) b.removeEventListener('click', handlers[k]);
        modal.removeEventListener('keydown', handlers.key, true);
        resolve(answer);
      };
      handlers.save = () => done('save');
      handlers.discard = () => done('discard');
      handlers.cancel = () => done('cancel');
      handlers.key = (e) => {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        e.stopPropagation();
        done('cancel');
      };
      for (const [k, b] of Object.entries(buttons)) if (b) b.addEventListener('click', handlers[k]);
      modal.addEventListener('keydown', handlers.key, true);
      showModal(modal);
      if (buttons.save) buttons.save.focus();
    }).then(async (answer) => {
      if (answer === 'save') {
        if (!(await saveCurrentSlide())) return undefined;
        try {
          await invoke('save_presentation');
        } catch (e) {
          toast('Could not save the presentation: ' + errText(e), 'error');
          return undefined;
        }
        return callback();
      }
      if (answer === 'discard') {
        markClean();
        return callback();
      }
      return undefined;
    });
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

  // ---- slides: opening, saving, adding, duplicating, deleting ----

  function transitionField() {
    return $('slide-transition');
  }

  function showTransition(name) {
    if (ribbonParts.transitions) {
      ribbonParts.transitions.showValue(name);
      return;
    }
    const select = transitionField();
    if (!select) return;
    const value = typeof name === 'string' ? name : '';
    // A name from an older version may be missing from the list.
    if (value !== '' && ![...select.options].some((o) => o.value === value)) {
      const option = document.createElement('option');
      option.value = value;
      option.textContent = value;
      select.appendChild(option);
    }
    select.value = value;
  }

  async function loadSlide(index) {
    const run = ++state.loadRun;
    panelDo('keepPicksFor', index);
    // The first answer comes before any call: the row is marked at once; the slide follows on the canvas as
    // soon as it is read (at once from its frame prepared beside the canvas), and the panes once that has
    // been painted.
    if (!state.isDirty && index !== state.currentSlideIndex) panelDo('highlightActiveSlide', { scroll: false, index });
    if (state.isDirty && !(await saveCurrentSlide())) return false;
    try {
      const raw = await invoke('get_slide_raw', { index });
      if (run !== state.loadRun) return false;
      if (showPrepared(index, raw)) {
        // The slide is on screen: the panes follow once it has been painted. Until then they hold no slide
        // that may be saved, and no redraw takes their text for this slide.
        state.currentSlideIndex = index;
        state.panesHold = null;
        state.panesBehind = index;
        if (previewTimer) clearTimeout(previewTimer);
        previewTimer = null;
        panelDo('highlightActiveSlide', { scroll: false });
        await afterPaint();
        if (run !== state.loadRun) return false;
      }
      state.currentSlideIndex = index;
      state.editingFacilitator = false;
      state.hasFacilitator = raw.has_facilitator === true;
      drawFacilitator();
      setEditorContent(raw.html);
      state.panesHold = index;
      state.panesBehind = null;
      const title = $('slide-title');
      if (title) title.value = raw.title || '';
      const notes = $('slide-notes');
      if (notes) notes.value = raw.notes || '';
      showTransition(raw.transition);
      state.importedTransitionSource = raw.transition_source === undefined ? null : raw.transition_source;
      state.importedTransitionValue = raw.transition === undefined ? null : raw.transition;
      state.transitionEdited = false;
      markClean();
      // The slide the person is on, should a slide of it stop the page now.
      keepUnsavedNow();
      updatePreview();
      panelDo('highlightActiveSlide');
      showSlideStatus();
      slideLoadedInRibbon();
      streamFollows(index);
      // For measurements from outside: the moment this slide's panes can be edited.
      if (typeof performance !== 'undefined' && typeof performance.mark === 'function') {
        performance.mark('quorvine:slide-editable', { detail: { index } });
      }
      prepareAhead();
      return true;
    } catch (e) {
      state.panesBehind = null;
      if (run === state.loadRun) {
        panelDo('highlightActiveSlide', { scroll: false });
        toast('Failed to load slide: ' + errText(e), 'error');
      }
      return false;
    }
  }

  // The save of a slide retries while edits keep arriving, so that "written" means the slide as it is now.
  const SAVE_ATTEMPTS = 5;

  async function saveCurrentSlide() {
    const index = state.currentSlideIndex;
    if (state.panesHold !== index) {
      state.isDirty = false;
      return true;
    }
    // A companion's text never reaches the audience slide, whichever path saves it.
    if (state.editingFacilitator) return saveFacilitator(index);
    try {
      let written = false;
      for (let attempt = 0; attempt < SAVE_ATTEMPTS && !written; attempt += 1) {
        const revision = state.editRevision;
        const title = $('slide-title');
        const notes = $('slide-notes');
        const select = transitionField();
        await invoke('save_slide', {
          index,
          html: getEditorContent(),
          title: title && title.value !== '' ? title.value : 'Slide ' + (index + 1),
          notes: notes && notes.value !== '' ? notes.value : null,
          transition: select && select.value !== '' ? select.value : null,
          transitionEdited: state.transitionEdited,
          // The slide's transition and animations as CSS, derived from the records the pickers write.
          ...(ribbonParts.transitions ? { effectsCss: ribbonParts.transitions.effectsCss() } : {}),
        });
        written = state.editRevision === revision;
      }
      if (!written) {
        toast('The slide kept changing while it was being saved, so it is still unsaved. Save again.', 'error');
        return false;
      }
      state.transitionEdited = false;
      markClean();
      if (fileWritesHeld()) writeHeld();
      else if (state.deckFile) toast('Slide saved', 'success');
      else if (state.pptxFile) toast('Slide saved in the deck. Use File > Save to write it into ' + lastComponent(state.pptxFile) + '.', 'info');
      else toast('Not saved yet: this deck has no file. Use File > Save As.', 'info');
      updatePreview();
      panelDo('refreshSlidePanelLazy');
      prepareAhead();
      return true;
    } catch (e) {
      toast('Failed to save: ' + errText(e), 'error');
      return false;
    }
  }

  // ---- the presenter-only companion of the open slide ----

  const FACILITATOR_EDIT_TIP = 'Edit the facilitator slide instead of the audience one';
  const FACILITATOR_BACK_TIP = 'Back to the audience slide';

  function drawFacilitator() {
    const on = state.editingFacilitator;
    const band = $('facilitator-band');
    if (band) band.hidden = !on;
    for (const id of ['slide-title', 'slide-notes']) if ($(id)) $(id).disabled = on;
    const select = transitionField();
    if (select) select.disabled = on;
    const has = on || state.hasFacilitator;
    if ($('facilitator-add')) $('facilitator-add').hidden = has;
    if ($('facilitator-remove')) $('facilitator-remove').hidden = !has;
    const edit = $('facilitator-edit');
    if (edit) {
      edit.hidden = !has;
      edit.title = on ? FACILITATOR_BACK_TIP : FACILITATOR_EDIT_TIP;
      edit.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }

  async function saveFacilitator(index) {
    try {
      let written = false;
      for (let attempt = 0; attempt < SAVE_ATTEMPTS && !written; attempt += 1) {
        const revision = state.editRevision;
        await invoke('save_facilitator_slide', { index, html: getEditorContent() });
        written = state.editRevision === revision;
      }
      if (!written) {
        toast('The slide kept changing while it was being saved, so it is still unsaved. Save again.', 'error');
        return false;
      }
      markClean();
      toast('Facilitator slide saved', 'success');
      updatePreview();
      return true;
    } catch (e) {
      toast('Failed to save: ' + errText(e), 'error');
      return false;
    }
  }

  async function openFacilitator() {
    if (state.editingFacilitator) return backToAudience();
    if (state.isDirty && !(await saveCurrentSlide())) return false;
    const index = state.currentSlideIndex;
    try {
      let raw = await invoke('get_facilitator_slide_raw', { index });
      if (raw === null) {
        await invoke('create_facilitator_slide', { index });
        raw = await invoke('get_facilitator_slide_raw', { index });
      }
      if (raw === null) throw new Error('could not open the facilitator slide');
      if (index !== state.currentSlideIndex) return false;
      state.loadRun += 1;
      state.editingFacilitator = true;
      state.hasFacilitator = true;
      setEditorContent(raw.html);
      state.panesHold = index;
      markClean();
      drawFacilitator();
      updatePreview();
      return true;
    } catch (e) {
      toast('Failed to open facilitator slide: ' + errText(e), 'error');
      return false;
    }
  }

  // The companion's save may have rewritten the deck's blocks: the audience slide is read again.
  async function backToAudience() {
    if (!state.editingFacilitator) return true;
    if (state.isDirty && !(await saveCurrentSlide())) return false;
    state.editingFacilitator = false;
    return loadSlide(state.currentSlideIndex);
  }

  async function removeFacilitator() {
    const yes = await confirmDialog('The notes, timings and answers on the facilitator slide go with it. The audience slide is not touched.',
      { title: 'Delete the facilitator slide?', ok: 'Delete' });
    if (!yes) return false;
    try {
      await invoke('remove_facilitator_slide', { index: state.currentSlideIndex });
    } catch (e) {
      toast('Failed to remove: ' + errText(e), 'error');
      return false;
    }
    // The companion's edits go with it.
    if (state.editingFacilitator) markClean();
    state.editingFacilitator = false;
    await loadSlide(state.currentSlideIndex);
    toast('Facilitator slide removed', 'success');
    return true;
  }

  function initFacilitator() {
    const ribbon = piece('Ribbon');
    const on = (id, fn) => {
      if (ribbon) ribbon.handle(id, fn);
      else if ($(id)) $(id).addEventListener('click', fn);
    };
    on('facilitator-add', openFacilitator);
    on('facilitator-edit', openFacilitator);
    on('facilitator-remove', removeFacilitator);
    if ($('facilitator-back')) $('facilitator-back').addEventListener('click', backToAudience);
    drawFacilitator();
  }

  // ---- narration ----

  const narrationContext = () => ({
    invoke, toast, confirmDialog, currentIndex: () => state.currentSlideIndex, totalSlides: () => state.totalSlides,
  });

  function initNarration() {
    const n = piece('DeckNarration');
    if (!n) return;
    n.init(narrationContext());
    // A recording belongs to the deck it was started in: finished there before another deck opens.
    if (io && typeof io.setBeforeDeckSwitch === 'function') io.setBeforeDeckSwitch(() => (n.recording ? n.stopRecording() : null));
  }

  function initTimingEditor() {
    const n = piece('DeckNarration');
    if (n) n.initTimingEditor(narrationContext());
  }

  // A recording under way is saved into its deck before the window may close.
  async function finishRecording() {
    const n = piece('DeckNarration');
    if (n && n.recording) await n.stopRecording();
  }

  // The slide added when no template library is there to choose one.
  const PLAIN_SLIDE = '<!DOCTYPE html>\n<html>\n<head>\n<meta charset="UTF-8">\n<style>\n'
    + '.slide { width: 100vw; height: 100vh; display: flex; flex-direction: column; justify-content: center; '
    + 'padding: 0 8vmin; color: var(--qv-foreground); background: var(--qv-background); }\n'
    + 'h1 { font-size: 6vmin; } p { font-size: 3vmin; margin-top: 2vmin; }\n</style>\n</head>\n<body>\n'
    + '<div class="slide">\n  <h1>New Slide</h1>\n  <p>Your text here</p>\n</div>\n</body>\n</html>\n';

  async function addNewSlide(html, layoutName, afterIndex) {
    if (state.isDirty && !(await saveCurrentSlide())) return null;
    try {
      const after = Number.isInteger(afterIndex) ? afterIndex : state.currentSlideIndex;
      // The template comes filled with the deck's theme (the Design tab resolves it).
      let markup = typeof html === 'string' && html !== '' ? html : PLAIN_SLIDE;
      const ops = piece('SlideOps');
      if (ops && typeof layoutName === 'string' && layoutName !== '') markup = ops.markLayout(markup, layoutName);
      const at = await invoke('add_slide', { afterIndex: after, html: markup, title: 'New Slide' });
      state.totalSlides += 1;
      state.currentSlideIndex = at;
      panelDo('clearPicks');
      await panelDo('refreshSlidePanel');
      await loadSlide(at);
      toast('Slide added', 'success');
      return at;
    } catch (e) {
      toast('Failed to add slide: ' + errText(e), 'error');
      return null;
    }
  }

  // Without the template library the back end makes the new slide from its blank slide.
  async function addSlideAfter(index) {
    if (state.isDirty && !(await saveCurrentSlide())) return null;
    const last = Math.max(0, state.totalSlides - 1);
    const after = Math.min(Math.max(Number.isInteger(index) ? index : state.currentSlideIndex, 0), last);
    // The Design tab owns the templates; without it the slide operations pick among what the page has.
    const d = design();
    if (d) {
      const t = await d.templateForNewSlide(after);
      return addNewSlide(t ? d.resolve(t) : null, t ? t.name : null, after);
    }
    const ops = piece('SlideOps');
    const t = ops ? await ops.templateForNewSlide(after) : null;
    return addNewSlide(t ? t.html : null, t ? t.name : null, after);
  }

  async function duplicateSlide(index) {
    if (state.isDirty && !(await saveCurrentSlide())) return null;
    try {
      const at = await invoke('duplicate_slide', { index: Number.isInteger(index) ? index : state.currentSlideIndex });
      state.totalSlides += 1;
      await loadSlide(at);
      await panelDo('refreshSlidePanel');
      toast('Slide duplicated', 'success');
      return at;
    } catch (e) {
      toast('Failed to duplicate: ' + errText(e), 'error');
      return null;
    }
  }

  async function deleteSlide(index) {
    const at = Number.isInteger(index) ? index : state.currentSlideIndex;
    if (state.totalSlides <= 1) {
      toast('Cannot delete the last slide', 'error');
      return false;
    }
    let name = 'slide ' + (at + 1);
    try {
      const info = await invoke('get_slide_info', { index: at });
      if (info && info.title) name = '"' + info.title + '"';
    } catch (_) {
      // Named by its number.
    }
    // Deleting cannot be undone, so the question always comes first.
    if (!(await confirmDialog('Delete ' + name + '? This cannot be undone.', { title: 'Delete slide', ok: 'Delete' }))) return false;
    if (state.isDirty && !(await saveCurrentSlide())) return false;
    try {
      await invoke('delete_slide', { index: at });
      state.panesHold = null;
      state.totalSlides -= 1;
      if (at < state.currentSlideIndex) state.currentSlideIndex -= 1;
      state.currentSlideIndex = Math.min(state.currentSlideIndex, state.totalSlides - 1);
      await panelDo('refreshSlidePanel');
      await loadSlide(state.currentSlideIndex);
      toast('Slide deleted', 'success');
      return true;
    } catch (e) {
      toast('Failed to delete: ' + errText(e), 'error');
      return false;
    }
  }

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

  // ---- preview and edit modes ----

  const PREVIEW_DEBOUNCE_MS = 500;
  const PREVIEW_DESIGN_WIDTH = 960;
  let previewTimer = null;

  function withDeckStylesForPreview(html) {
    const css = [state.themeCss, state.globalCss].filter((t) => t).join('\n');
    if (css === '') return html;
    const block = '<style data-qv-preview-styles>' + css + '</style>';
    const head = /<head(?:[\t\n\f\r ][^>]*)?>/i.exec(html);
    return head ? html.slice(0, head.index + head[0].length) + block + html.slice(head.index + head[0].length) : block + html;
  }

  async function refreshDeckCss() {
    const read = async (cmd) => {
      try {
        const v = await invoke(cmd);
        return typeof v === 'string' ? v : '';
      } catch (e) {
        console.error('[quorvine] ' + cmd + ' failed:', e);
        return '';
      }
    };
    const [theme, global] = await Promise.all([read('get_theme_css'), read('get_global_css')]);
    state.themeCss = theme;
    state.globalCss = global;
  }

  // Every slide in a frame comes with the slide frames' own policy, which keeps it off every network, and
  // the loop guard: a slide being edited runs half-typed script.
  // `index`: the deck slide it is, when it is one.
  function showInFrame(frame, html, index) {
    const policy = piece('SlideFrame');
    if (policy && typeof policy.show === 'function') policy.show(frame, html, Number.isInteger(index) ? { slide: index } : undefined);
  }

  const canvasShown = () => {
    const stack = $('canvas-stack');
    return !!stack && !stack.hidden;
  };

  // The open slide's thumbnail in the slide list follows the edits the panes hold; once they are written the
  // panel's rebuild shows the slide as stored.
  function drawThumbnail(index, shown) {
    if (state.isDirty && state.panesHold === index) panelDo('showSlideThumbnail', index, shown);
  }

  // Never throws: a half-built preview is said, not passed over.
  async function updatePreview() {
    const run = ++state.previewRun;
    try {
      if (!slideEnvelope || state.panesBehind !== null) return;
      const index = state.currentSlideIndex;
      const edited = getEditorContent();
      const html = await inlinedCopy(edited, index);
      if (run !== state.previewRun) return;
      const shown = withDeckStylesForPreview(html);
      const frame = $('visual-preview');
      const side = $('slide-preview');
      sandboxFor(frame, index);
      sandboxFor(side, index);
      const drawSide = () => {
        if (run !== state.previewRun || !side || state.sideHtml === shown) return;
        state.sideHtml = shown;
        showInFrame(side, shown, index);
      };
      // After an inline text edit the frame already shows the words typed there.
      const shows = canvasEdits && canvasEdits.frameShows;
      if (shows && (shows.index !== index || shows.html !== edited)) canvasEdits.frameShows = null;
      else if (shows && frame && canvasShown()) state.frameHtml = shown;
      if (frame && canvasShown() && state.frameHtml !== shown) {
        state.frameHtml = shown;
        if (canvasEdits) canvasEdits.frameShows = null;
        // The small side preview waits for the canvas, which is the one the person is looking at.
        frame.addEventListener('load', drawSide, { once: true });
        if (canvasView) canvasView.show(shown, index);
        else showInFrame(frame, shown, index);
      } else {
        drawSide();
      }
      drawThumbnail(index, shown);
      // The outline reads the body pane, so it follows every refresh.
      if (piece('InsertLibrary')) piece('InsertLibrary').refreshOutline();
    } catch (e) {
      console.error('[quorvine] preview failed:', e);
      toast('Preview could not be refreshed: ' + errText(e), 'error');
    }
  }

  // The slide with deck images and models inlined and its header, footer and size blocks applied, or as
  // written when that cannot be done.
  async function inlinedCopy(html, index) {
    try {
      const inlined = await invoke('inline_slide_images', { html, index });
      if (typeof inlined === 'string') return inlined;
    } catch (_) {
      // The slide as written.
    }
    return html;
  }

  // ---- the slides beside the open one, ready on the canvas ----

  // The slides next to the open one are loaded, as the canvas would show them, in frames kept out of
  // sight behind it; moving to one of them makes its frame the canvas at once, and the panes follow. Each
  // prepared copy is taken only when the slide and the deck's styles are still what it was made from.
  const AHEAD = [1, -1];
  // Per spare frame: { index, html (the stored slide), styles, shown (the displayed copy) }.
  const ahead = new Map();
  let spareFrames = [];

  const deckStylesKey = () => state.themeCss + '\n' + state.globalCss;

  // What the panes give back for a stored slide, without putting it into them.
  function paneContentOf(html) {
    if (activePane === 'raw') return html;
    const parts = SlideDoc.parseSlideDocument(html);
    // The code editors keep line feeds only.
    const lines = (t) => (cmInstances.body && typeof t === 'string' ? t.replace(/\r\n?/g, '\n') : t);
    return SlideDoc.assembleSlideDocument({
      css: lines(parts.css), js: lines(parts.js), body: lines(parts.body), envelope: parts.envelope,
    });
  }

  // Resolves once the page has painted what was just changed (or soon, where no frame is painted).
  const afterPaint = () => new Promise((resolve) => {
    const late = setTimeout(resolve, 100);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(late);
      resolve();
    }, 0)));
  });

  const aheadOn = () => !!canvasView && spareFrames.length > 0 && canvasShown() && globalThis.__qvPrepareAhead !== false;

  function makeSpareFrames() {
    const canvasFrame = $('canvas-frame');
    const overlay = $('canvas-overlay');
    if (!canvasFrame || !overlay) return;
    // One for each neighbour and one for the row pointed at.
    spareFrames = [...AHEAD, 'pointed'].map(() => {
      const f = document.createElement('iframe');
      f.className = 'canvas-spare';
      f.setAttribute('sandbox', 'allow-scripts');
      f.setAttribute('aria-hidden', 'true');
      f.tabIndex = -1;
      f.title = 'Slide';
      canvasFrame.insertBefore(f, overlay);
      return f;
    });
  }

  // Another deck: nothing prepared for the one before is taken.
  function dropAhead() {
    state.aheadRun += 1;
    for (const f of ahead.keys()) if (canvasView) canvasView.forget(f);
    ahead.clear();
  }

  // Makes the prepared frame holding exactly this slide the canvas; false when none does.
  function showPrepared(index, raw) {
    if (!aheadOn()) return false;
    for (const [f, a] of ahead) {
      if (a.index !== index) continue;
      ahead.delete(f);
      if (a.html !== raw.html || a.styles !== deckStylesKey() || canvasView.preparedIn(f) !== a.shown) {
        canvasView.forget(f);
        return false;
      }
      const hadFocus = document.activeElement;
      const before = canvasView.adopt(f);
      if (!before) return false;
      before.removeAttribute('id');
      before.classList.add('canvas-spare');
      before.setAttribute('aria-hidden', 'true');
      before.tabIndex = -1;
      f.classList.remove('canvas-spare');
      f.removeAttribute('aria-hidden');
      f.removeAttribute('tabindex');
      f.id = 'visual-preview';
      spareFrames = spareFrames.map((x) => (x === f ? before : x));
      if (hadFocus === before) f.focus();
      state.frameHtml = a.shown;
      if (canvasEdits) canvasEdits.frameShows = null;
      return true;
    }
    return false;
  }

  // The row the pointer rests on, or is pressed on, is prepared too: a person's pointer reaches a row
  // before the click does, so the click shows a slide that is already drawn.
  const POINTER_REST_MS = 40;
  let pointTimer = null;
  function pointAt(index, pressed) {
    if (!Number.isInteger(index) || index < 0 || index >= state.totalSlides) return;
    if (index === state.pointedSlide && !pressed) return;
    state.pointedSlide = index;
    if (pointTimer) clearTimeout(pointTimer);
    pointTimer = null;
    if (index === state.currentSlideIndex || [...ahead.values()].some((a) => a.index === index)) return;
    pointTimer = setTimeout(() => {
      pointTimer = null;
      prepareAhead();
    }, pressed ? 0 : POINTER_REST_MS);
  }

  // Loads the open slide's neighbours into the spare frames, each read afresh: one whose slide changed
  // since it was prepared is prepared again; a spare nobody needs is emptied.
  async function prepareAhead() {
    const run = ++state.aheadRun;
    if (!aheadOn()) return;
    const at = state.currentSlideIndex;
    const want = AHEAD.map((d) => at + d).filter((i) => i >= 0 && i < state.totalSlides);
    const pointed = state.pointedSlide;
    if (Number.isInteger(pointed) && pointed !== at && pointed < state.totalSlides && !want.includes(pointed)) want.push(pointed);
    const read = await Promise.all(want.map(async (index) => {
      try {
        const raw = await invoke('get_slide_raw', { index });
        return { index, html: raw && typeof raw.html === 'string' ? raw.html : null };
      } catch (_) {
        return { index, html: null };
      }
    }));
    if (run !== state.aheadRun || !aheadOn()) return;
    const styles = deckStylesKey();
    const kept = new Set();
    const todo = [];
    for (const r of read) {
      if (r.html === null) continue;
      const same = [...ahead].find(([, a]) => a.index === r.index && a.html === r.html && a.styles === styles);
      if (same) kept.add(same[0]);
      else todo.push(r);
    }
    const free = spareFrames.filter((f) => !kept.has(f));
    for (const f of free) {
      ahead.delete(f);
      canvasView.forget(f);
    }
    for (const r of todo) {
      const f = free.shift();
      if (!f) break;
      const shown = withDeckStylesForPreview(await inlinedCopy(paneContentOf(r.html), r.index));
      if (run !== state.aheadRun || !aheadOn()) return;
      ahead.set(f, { index: r.index, html: r.html, styles, shown });
      // It may have been the canvas while the deck's scripts were off.
      f.setAttribute('sandbox', 'allow-scripts');
      canvasView.prepare(f, shown, r.index);
    }
    // A frame left over holds no slide, and runs none.
    const frames = piece('SlideFrame');
    for (const f of free) if (frames && frames.shownIn(f) !== '') showInFrame(f, '');
  }

  // A selection the editor put aside for its own edit's reload less than this long ago is put aside again,
  // so the debounced redraw that follows the edit keeps it too.
  const KEPT_AGAIN_MS = 900;

  function updatePreviewDebounced() {
    if (previewTimer) clearTimeout(previewTimer);
    previewTimer = setTimeout(() => {
      previewTimer = null;
      // The end of an inline edit redraws the slide itself.
      if (canvasView && canvasView.isEditing()) return;
      if (canvasView && canvasView.keptRecently(KEPT_AGAIN_MS)) canvasView.keepSelection();
      updatePreview();
    }, PREVIEW_DEBOUNCE_MS);
  }

  const MODES = { visual: 'Visual', code: 'HTML', split: 'Split' };

  function setEditMode(mode) {
    const m = Object.prototype.hasOwnProperty.call(MODES, mode) ? mode : 'visual';
    state.currentEditMode = m;
    const content = $('editor-content');
    if (content) content.classList.remove('split-mode');
    const code = $('structured-editor');
    const stack = $('canvas-stack');
    if (code) code.hidden = m === 'visual';
    if (stack) stack.hidden = m === 'code';
    const divider = $('split-divider');
    if (divider) divider.hidden = m !== 'split';
    if (m === 'split' && content) content.classList.add('split-mode');
    const status = $('status-mode');
    if (status) status.textContent = MODES[m];
    for (const [id, on] of [['view-design', m === 'visual'], ['view-split', m === 'split']]) {
      const b = $(id);
      if (b) b.setAttribute('aria-pressed', String(on));
    }
    if (m !== 'code') updatePreview();
    if (m !== 'visual') refreshPaneSoon();
  }

  function initPreviewScaling() {
    const box = document.querySelector('.preview-container');
    const frame = $('slide-preview');
    if (!box || !frame || typeof ResizeObserver === 'undefined') return;
    const scale = () => {
      frame.style.transform = 'scale(' + box.clientWidth / PREVIEW_DESIGN_WIDTH + ')';
    };
    new ResizeObserver(scale).observe(box);
    scale();
  }

  const SPLIT_MIN = 15;
  const SPLIT_MAX = 85;

  function initSplitDivider() {
    const divider = $('split-divider');
    const content = $('editor-content');
    if (!divider || !content) return;
    divider.addEventListener('pointerdown', (down) => {
      down.preventDefault();
      divider.classList.add('dragging');
      content.classList.add('resizing');
      const move = (e) => {
        const box = content.getBoundingClientRect();
        const pct = Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, ((e.clientX - box.left) / Math.max(1, box.width)) * 100));
        content.style.setProperty('--split-code-width', pct + '%');
        refreshPaneSoon();
      };
      const up = () => {
        divider.classList.remove('dragging');
        content.classList.remove('resizing');
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
        refreshPaneSoon();
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    });
  }

  // ---- the window: title, opening a deck, PowerPoint import ----

  function restoreTitle() {
    const title = state.presentationInfo && state.presentationInfo.title ? String(state.presentationInfo.title) : '';
    try {
      const win = io ? io.getCurrentWindow() : shell() && shell().window && shell().window.getCurrentWindow();
      const done = win && typeof win.setTitle === 'function' ? win.setTitle(title ? 'Vine — ' + title : 'Vine') : null;
      if (done && typeof done.catch === 'function') done.catch(() => {});
    } catch (_) {
      // A window that cannot take a title still shows the deck.
    }
    const caption = piece('QuorTitlebar');
    if (caption && typeof caption.setTitle === 'function') caption.setTitle(title || 'Vine');
    const name = $('deck-name');
    if (name) name.textContent = title;
  }

  function forgetDeck() {
    // Closed on purpose: nothing of it is to be offered back.
    if (state.presentationInfo) forgetUnsaved();
    state.presentationInfo = null;
    setStoppedSlides([]);
    // The File page's audio tile follows the deck, and there is none now.
    if (piece('DeckNarration')) piece('DeckNarration').refresh();
  }

  // Resolved once the start-up steps have run: a deck opened before that waits for its panes.
  let markReady;
  const ready = new Promise((r) => {
    markReady = r;
  });

  // `options.scriptsOff`: the deck's slides run no script in the editor's frames (a conversion's hidden
  // window, which nobody sees; its exports run every slide in render views of their own).
  // The editor comes on screen, and the File page goes, once the first slide and the slide list are in,
  // with the deck's title: never an empty editor waiting for them. `options.show` is how whoever opened
  // the deck shows the editor (the boot page's mode switch when not given).
  async function openEditor(info, options) {
    // For measurements from outside: the moment a deck starts opening in the editor.
    if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark('quorvine:deck-opening');
    await ready;
    if (piece('StreamUI')) piece('StreamUI').deckOpening();
    // Another deck, or this one opened again, runs its scripts.
    if (!state.recovering) {
      state.scriptsOff = !!(options && options.scriptsOff);
      setStoppedSlides([]);
    }
    state.presentationInfo = info || null;
    state.totalSlides = info && Number.isInteger(info.total_slides) ? info.total_slides : 0;
    state.currentSlideIndex = 0;
    state.panesHold = null;
    state.isDirty = false;
    state.everChanged = false;
    // From now on a page loaded in place of this one comes back to this deck.
    keepUnsavedNow();
    state.frameHtml = null;
    state.sideHtml = null;
    state.panesBehind = null;
    dropAhead();
    // Read before anything is drawn, so slide 1 never shows the previous deck's colours.
    await refreshDeckCss();
    if (design()) design().deckOpened(info);
    await Promise.all([panelDo('refreshSlidePanel'), state.totalSlides > 0 ? loadSlide(0) : null]);
    const show = options && typeof options.show === 'function' ? options.show : windowFn('showEditor');
    if (show) show();
    const backstage = piece('Backstage');
    if (backstage && typeof backstage.dismiss === 'function' && backstage.isOpen()) backstage.dismiss();
    showSlideStatus();
    restoreTitle();
    markClean();
    refreshDeckFile();
    setEditMode('visual');
    deckOpenedInRibbon();
    if (piece('StreamUI')) piece('StreamUI').deckOpened();
  }

  const COULD_NOT_CHECK = 'What the file contained could not be checked, so what a save over it leaves out is not known.';
  const SCAN_FAILED = 'What else the file contains could not be checked.';

  // The page's own audit of the imported package, where this build has one: the lines for the report and
  // the sentences a save over the file would leave out. Never rejects; the held bytes are let go either way.
  async function auditImport() {
    const scanner = piece('PptxScan');
    try {
      if (!scanner || typeof scanner.scan !== 'function' || typeof scanner.lines !== 'function') {
        return { lines: [], losses: [COULD_NOT_CHECK] };
      }
      const bytes = await invoke('import_source_bytes');
      const scan = await scanner.scan(bytes, piece('JSZip') || undefined);
      let kept = false;
      try {
        kept = (await invoke('keeps_pptx_source')) === true;
      } catch (_) {
        kept = false;
      }
      const lines = scanner.lines(scan, { design: false, kept });
      const losses = scanner.lines(scan, { design: true, kept }).map((l) => String(l.text));
      return { lines, losses };
    } catch (e) {
      // A package the reading limits refuse is said in the limits' own words; anything else only failed.
      const refused = e && e.refusal && typeof e.message === 'string' && e.message !== '';
      console.error('[quorvine] the package audit failed:', e);
      return refused
        ? { lines: [{ text: e.message }], losses: [e.message] }
        : { lines: [{ text: SCAN_FAILED }], losses: [COULD_NOT_CHECK] };
    } finally {
      invoke('clear_import_source').catch((e) => console.error('[quorvine] clear_import_source failed:', e));
    }
  }

  // Opens no dialog when there is nothing to say; the import does not wait for it to be closed.
  function showImportReport(report, lines, skipped) {
    const dialog = piece('ImportReport');
    if (!dialog || typeof dialog.show !== 'function') return;
    const backLines = typeof dialog.skippedLines === 'function' ? dialog.skippedLines(skipped) : skipped;
    if (lines.length === 0 && backLines.length === 0) return;
    dialog.show(document, { slides: report.slides, images: report.images, lines, skipped: backLines })
      .catch((e) => console.error('[quorvine] the import report failed:', e));
  }

  async function importPptx(path, options) {
    const convert = !!(options && options.convert);
    try {
      // An import the boot page started while this module was loading, or one of its own.
      const report = await (options && options.importing
        ? options.importing
        : invoke('import_pptx', typeof path === 'string' && path !== '' ? { path } : {}));
      if (!report) return undefined;
      await openEditor(report.info, { scriptsOff: convert, show: options && options.show });
      let origin = null;
      try {
        origin = await invoke('deck_origin');
      } catch (_) {
        origin = null;
      }
      const losses = [];
      const skipped = Array.isArray(report.skipped) ? report.skipped.filter((s) => typeof s === 'string' && s !== '') : [];
      if (skipped.length) losses.push('Not read from the file, so not written back into it: ' + skipped.join(', ') + '.');
      state.pptxFile = typeof origin === 'string' && origin !== '' ? origin : null;
      state.pptxLosses = losses;
      state.pptxLossesAnswered = false;
      state.pptxReported = false;
      const audit = auditImport().then((found) => {
        losses.push(...found.losses);
        return found;
      });
      const ready = audit.then(() => undefined);
      state.pptxLossesReady = ready;
      ready.then(() => {
        if (state.pptxLossesReady === ready) state.pptxLossesReady = null;
      });
      if (convert) {
        await ready;
        if (Array.isArray(options.collect)) for (const what of losses) options.collect.push({ kind: 'lost', what });
      } else {
        audit.then((found) => showImportReport(report, found.lines, skipped));
      }
      if (!state.isDirty) showSaveStatus();
      return { slides: report.slides, images: report.images };
    } catch (e) {
      if (convert) throw e;
      // A file named at launch or picked elsewhere is named as given: through a link, the link's own name.
      const named = typeof path === 'string' && path !== '' ? path.split('/').filter(Boolean).pop() : '';
      toast('Could not import ' + (named || 'that file') + ': ' + errText(e), 'error');
      return undefined;
    }
  }

  function convertExportPdf(options) {
    if (!exporter || typeof exporter.exportToPdf !== 'function') return Promise.reject(new Error('This build cannot write PDF files.'));
    return exporter.exportToPdf({ ...(options || {}), convert: true });
  }

  function convertExportPptx(options) {
    if (!exporter || typeof exporter.exportToPptx !== 'function') return Promise.reject(new Error('This build cannot write PowerPoint files.'));
    return exporter.exportToPptx({ ...(options || {}), convert: true });
  }

  // Without the template library a new presentation is the blank deck.
  function showNewPresentationModal() {
    if (design()) return design().showNewPresentationModal();
    const blank = windowFn('createBlankPresentation');
    if (blank) return blank();
    notAvailable('Making a presentation');
    return undefined;
  }

  // ---- keys ----

  const isModKey = (e) => (isMac ? e.metaKey : e.ctrlKey);
  const editorShown = () => {
    const el = $('editor');
    return !!el && !el.hidden;
  };
  const inCodeMirror = (t) => !!(t && t.closest && t.closest('.CodeMirror'));
  const inCodePane = (t) => inCodeMirror(t) || !!(t && t.closest && t.closest('#structured-editor textarea'));
  const inTextField = (t) => !!(t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName)));
  // The editor's own dialogs, and the shell's (the import report, the close guard, the loss notice), which
  // are dialog elements.
  const dialogOpen = () => [...document.querySelectorAll('.modal')].some(modalOpen) || !!document.querySelector('dialog[open]');
  const filePageOpen = () => {
    const b = piece('Backstage');
    return !!(b && typeof b.isOpen === 'function' && b.isOpen());
  };

  // One press starts one save: the code pane's own binding and the window's both see the same press.
  let lastSaveEvent = null;
  function saveKeyPressed(delayMs, event) {
    if (event) {
      if (lastSaveEvent === event) return;
      lastSaveEvent = event;
    }
    if (delayMs > 0) setTimeout(saveDeck, delayMs);
    else saveDeck();
  }

  function notAvailable(what) {
    toast(what + ' is not available in this build.', 'error');
  }

  // A show is what the audience sees: nothing starts under an open dialog, which would stay over every
  // slide. The person closes it first, as for a new slide.
  function present(fromCurrent) {
    if (dialogOpen()) return;
    const enter = windowFn('enterViewerFromEditor');
    if (!enter) {
      notAvailable('The slide show');
      return;
    }
    (async () => {
      if (state.isDirty && !(await saveCurrentSlide())) return;
      enter(fromCurrent ? state.currentSlideIndex : 0);
    })();
  }

  function presenterView() {
    if (dialogOpen()) return;
    const enter = windowFn('enterPresenterMode');
    if (!enter) {
      notAvailable('The presenter view');
      return;
    }
    (async () => {
      if (state.isDirty && !(await saveCurrentSlide())) return;
      enter(state.currentSlideIndex);
    })();
  }

  function undoBody(redo) {
    const cm = cmInstances.body;
    if (!cm) return;
    if (redo) cm.redo();
    else cm.undo();
  }

  function undoRedo(redo) {
    undoBody(redo);
    markDirty();
    updatePreview();
  }

  function escapePressed() {
    const painter = windowFn('formatPainterOff');
    if (painter && painter()) return;
    let closed = false;
    for (const m of document.querySelectorAll('.modal')) {
      if (!modalOpen(m)) continue;
      // As its Cancel or close button would.
      const cancel = m.querySelector('[data-dismiss], .modal-cancel, .modal-close');
      if (cancel) cancel.click();
      else hideModal(m);
      closed = true;
    }
    if (closed) return;
    const b = piece('Backstage');
    if (b && typeof b.isOpen === 'function' && b.isOpen() && typeof b.close === 'function') b.close();
  }

  function onKeyDown(e) {
    if (!editorShown()) return;
    const t = e.target;
    const mod = isModKey(e);
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (mod && !e.altKey && !e.shiftKey && key === 's') {
      e.preventDefault();
      // In a code editor the pane's own binding has started the save.
      if (!inCodeMirror(t)) saveKeyPressed(0, e);
      return;
    }
    if (mod && !e.altKey && (key === 'z' || key === 'y')) {
      if (inTextField(t) || inCodePane(t)) return;
      e.preventDefault();
      undoRedo(key === 'y' || e.shiftKey);
      return;
    }
    if (e.key === 'Escape') {
      if (!e.defaultPrevented) escapePressed();
      return;
    }
    // The keys below act on the open deck: with none there is nothing for them to do.
    if (!state.presentationInfo) return;
    const typing = inTextField(t) || inCodePane(t);
    if (mod && !e.altKey && !e.shiftKey && key === 'm') {
      e.preventDefault();
      if (typing || dialogOpen() || filePageOpen()) return;
      addSlideAfter(state.currentSlideIndex);
      return;
    }
    if (mod && !e.altKey && !e.shiftKey && key === 'n') {
      e.preventDefault();
      if (dialogOpen() || filePageOpen()) return;
      if (design()) design().showNewSlideModal();
      else notAvailable('Adding a slide from a template');
      return;
    }
    const tools = piece('EditingTools');
    if (tools && tools.key(e, typing || dialogOpen() || filePageOpen())) return;
    if (mod && !e.altKey && !e.shiftKey && key === 'd') {
      if (typing) return;
      e.preventDefault();
      duplicateSlide(state.currentSlideIndex);
      return;
    }
    if (mod && !e.altKey && !e.shiftKey && (key === 'f' || key === 'h')) {
      if (!state.presentationInfo || filePageOpen()) return;
      e.preventDefault();
      notAvailable('Find and Replace');
      return;
    }
    if (e.key === 'Delete' && !mod && !e.altKey && !typing && !dialogOpen()) {
      e.preventDefault();
      deleteSlide(state.currentSlideIndex);
      return;
    }
    if (e.key === 'F5') {
      e.preventDefault();
      present(e.shiftKey);
      return;
    }
    if (e.key === 'F6') {
      e.preventDefault();
      presenterView();
      return;
    }
  }

  function initKeyboardShortcuts() {
    window.addEventListener('keydown', onKeyDown);
  }

  // ---- the ribbon's commands, dialogs, pickers and show controls ----

  // What the ribbon's pieces may ask of the editor.
  const ribbonContext = {
    invoke,
    toast,
    notAvailable,
    currentIndex: () => state.currentSlideIndex,
    totalSlides: () => state.totalSlides,
    saveCurrentSlide,
    saveIfDirty: async () => !state.isDirty || saveCurrentSlide(),
    reloadSlide: () => loadSlide(state.currentSlideIndex),
    refreshDeckCss,
    redrawPreview: () => {
      state.frameHtml = null;
      state.sideHtml = null;
      return updatePreview();
    },
    insertElement: (html) => insertElement(html),
    undo: () => undoRedo(false),
    presenterView,
    enterShow: (index) => {
      const enter = windowFn('enterViewerFromEditor');
      if (!enter) notAvailable('The slide show');
      else enter(index);
    },
    addSlideAfter,
    duplicateSlide,
    deleteSlide,
    // The canvas controller and its source edits, where the editor has them.
    canvasView: () => api.canvas || null,
    canvasEdits: () => api.canvasEdits || null,
    bodyHtml: () => getCMValue('body'),
    frames: () => [$('visual-preview'), $('slide-preview')],
    transition: {
      importedSource: () => state.importedTransitionSource,
      importedValue: () => state.importedTransitionValue,
      setEdited: (v) => {
        state.transitionEdited = v !== false;
      },
      forgetImported: () => {
        state.importedTransitionSource = null;
        state.importedTransitionValue = null;
      },
      markChanged: () => markDirty(),
    },
    get refreshThumbnails() {
      return windowFn('refreshThumbnails');
    },
  };

  // A ribbon step whose piece this build lacks does nothing.
  const ribbonStep = (part, keep) => () => {
    const commands = piece('RibbonCommands');
    if (!commands) return;
    const made = commands[part](ribbonContext, document);
    if (keep) keep(made);
  };

  // After the slide's imported transition is known, which the Transitions tab's note reads.
  function slideLoadedInRibbon() {
    const ribbon = piece('Ribbon');
    if (ribbon) ribbon.selectionChanged(null);
    if (ribbonParts.transitions) ribbonParts.transitions.refresh();
    if (ribbonParts.show) ribbonParts.show.slideLoaded();
  }

  // A broadcast follows the editor: the room sees the slide the person has open.
  function streamFollows(index) {
    const follow = globalThis.__qvStreamShow;
    if (typeof follow !== 'function') return;
    try {
      follow(index);
    } catch (_) {
      // a broken stream never stops the editor
    }
  }

  function deckOpenedInRibbon() {
    if (ribbonParts.show) ribbonParts.show.load();
    if (piece('DeckNarration')) piece('DeckNarration').refresh();
    if (ribbonParts.size) ribbonParts.size.load();
  }

  // ---- ribbon, buttons and fields ----

  // The ribbon tab that was open when the File page opened, given back when it closes.
  let rememberedTab = null;

  function activateTab(name) {
    const ribbon = piece('Ribbon');
    if (ribbon) {
      ribbon.activateTab(name);
      return;
    }
    for (const t of document.querySelectorAll('.ribbon-tab')) t.classList.toggle('active', t.dataset.tab === name);
    for (const p of document.querySelectorAll('.ribbon-panel')) p.classList.toggle('active', p.dataset.tab === name);
  }

  function initRibbon() {
    const ribbon = piece('Ribbon');
    if (ribbon) {
      ribbon.init({
        backstage: () => piece('Backstage'),
        // Forgotten first, so that closing the File page does not bring the old tab back over this one.
        forgetTab: () => {
          rememberedTab = null;
        },
        notAvailable,
      });
      return;
    }
    for (const tab of document.querySelectorAll('.ribbon-tab')) {
      tab.addEventListener('click', () => {
        const b = piece('Backstage');
        if (tab.dataset.tab === 'file') {
          if (b && typeof b.open === 'function') b.open('start');
          return;
        }
        // Forgotten first, so that closing the File page does not bring the old tab back over this one.
        rememberedTab = null;
        if (b && typeof b.isOpen === 'function' && b.isOpen() && typeof b.close === 'function') b.close();
        activateTab(tab.dataset.tab);
      });
    }
    const collapse = piece('QuorRibbonCollapse');
    if (collapse && typeof collapse.init === 'function') collapse.init({ storageKey: 'quorvine.ribbonCollapsed' });
  }

  const bootFn = (name) => {
    const fn = windowFn(name);
    return fn ? () => fn() : () => notAvailable('Opening presentations');
  };

  function initRibbonButtons() {
    const on = (id, fn) => {
      const el = $(id);
      if (el) el.addEventListener('click', fn);
    };
    on('btn-file-new', () => confirmSaveBeforeAction(showNewPresentationModal));
    on('btn-file-open-qvlg', () => confirmSaveBeforeAction(bootFn('editFile')));
    on('btn-file-open-folder', () => confirmSaveBeforeAction(bootFn('editFolder')));
    on('btn-file-import-pptx', () => confirmSaveBeforeAction(() => importPptx()));
    on('btn-file-save', () => saveDeck());
    on('btn-file-save-qvlg', () => saveAs());
    // The exports come with the exporter; without it their tiles would lead nowhere.
    for (const id of ['btn-file-export-folder', 'btn-file-export-pdf', 'btn-file-export-pptx']) {
      const tile = $(id);
      if (tile && !exporter) tile.hidden = true;
    }
    if (exporter) {
      on('btn-file-export-folder', exportToFolder);
      on('btn-file-export-pdf', () => {
        try {
          exporter.showPdfExportModal();
        } catch (e) {
          toast('Could not open the export dialog: ' + errText(e), 'error');
        }
      });
      on('btn-file-export-pptx', () => exporter.exportToPptx({}));
    }
    on('view-design', () => setEditMode('visual'));
    on('view-split', () => setEditMode('split'));
    // Presenting needs the show; without it the button would lead nowhere.
    const presentButton = $('btn-present-always');
    if (presentButton) presentButton.hidden = !windowFn('enterViewerFromEditor');
    on('btn-present-always', () => present(true));
    for (const part of ['home', 'file', 'insert', 'followCanvas']) ribbonStep(part)();
  }

  async function exportToFolder() {
    try {
      if (state.isDirty && !(await saveCurrentSlide())) return;
      await invoke('save_presentation');
      const destination = await invoke('choose_export_folder');
      if (!destination) return;
      await invoke('export_to_folder', { destination });
      toast('Exported to folder', 'success');
    } catch (e) {
      toast('Failed to export: ' + errText(e), 'error');
    }
  }

  function initProperties() {
    const title = $('slide-title');
    if (title) title.addEventListener('input', markDirty);
    const notes = $('slide-notes');
    if (notes) notes.addEventListener('input', markDirty);
    const select = transitionField();
    if (select) {
      const transitions = piece('Transitions');
      // The Transitions tab's picker has filled the list with what it offers.
      const names = !ribbonParts.transitions && transitions && Array.isArray(transitions.NAMES) ? transitions.NAMES : [];
      for (const n of names) {
        if ([...select.options].some((o) => o.value === n)) continue;
        const option = document.createElement('option');
        option.value = n;
        option.textContent = n;
        select.appendChild(option);
      }
      select.addEventListener('change', () => {
        state.transitionEdited = true;
        markDirty();
      });
    }
  }

  function initExporter() {
    const factory = piece('Exporter');
    if (!factory || typeof factory.createExporter !== 'function') return;
    exporter = factory.createExporter({
      invoke,
      el: $,
      log,
      toast,
      markClean,
      showSaveStatus,
      saveCurrentSlide,
      isDirty: () => state.isDirty,
      getPresentation: () => state.presentationInfo,
      pdfSizes: PDF_SIZES,
    });
  }

  const PDF_SIZES = Object.freeze([
    ['1440p (2560 × 1440)', 2560, 1440, 677.333, 381],
    ['1080p (1920 × 1080)', 1920, 1080, 508, 285.75],
    ['720p (1280 × 720)', 1280, 720, 338.667, 190.5],
    ['A4 Landscape', 1122, 794, 297, 210],
    ['A4 Portrait', 794, 1122, 210, 297],
    ['Letter Landscape', 1056, 816, 279.4, 215.9],
    ['Letter Portrait', 816, 1056, 215.9, 279.4],
  ].map(([label, width, height, mmWidth, mmHeight]) => Object.freeze({ label, width, height, mmWidth, mmHeight })));

  // ---- the canvas ----

  let canvasView = null;
  let canvasEdits = null;
  // A delay that lets the key press that asked for it finish in the frame first.
  const CANVAS_KEY_DELAY_MS = 60;
  // A save or a show asked for from inside the frame is honoured only while the person has just pressed a
  // key or clicked there: the message alone, which slide script cannot sign but might provoke, is not enough.
  const personActed = () => {
    const ua = typeof navigator !== 'undefined' ? navigator.userActivation : null;
    return !ua || ua.isActive === true;
  };

  // The body pane's text written with the smallest change, so the cursor stays and one undo step holds it.
  function setBodyText(text) {
    const before = getCMValue('body');
    if (before === text) return;
    const cm = cmInstances.body;
    const changes = piece('CanvasSource');
    if (!cm || !changes) {
      setCMValue('body', text);
      if (!cm) markDirty();
      return;
    }
    const r = changes.changedRange(before, text);
    cm.replaceRange(r.text, cm.posFromIndex(r.start), cm.posFromIndex(r.end), '+canvas');
  }

  function canvasMenu(at) {
    const menu = piece('ContextMenu');
    if (!menu || typeof menu.open !== 'function' || !canvasView) return;
    const c = canvasView;
    const items = at.editable
      ? [
        { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', disabled: !at.selected, action: () => c.editCommand('cut') },
        { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', disabled: !at.selected, action: () => c.editCommand('copy') },
        { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', action: () => c.editCommand('paste') },
        { label: 'Select All', icon: 'selectAll', shortcut: 'Mod+A', action: () => c.editCommand('selectAll') },
      ]
      : [
        { label: 'Edit Text', disabled: !c.selection, action: () => c.setEditable(true) },
        { label: 'Select Parent', disabled: !c.selection, action: () => c.selectParent() },
      ];
    menu.open(items, { x: at.x, y: at.y, label: 'Slide' });
  }

  function initCanvas() {
    const canvas = piece('Canvas');
    const changes = piece('CanvasSource');
    const frame = $('visual-preview');
    const overlay = $('canvas-overlay');
    if (!canvas || typeof canvas.createCanvas !== 'function' || !frame || !overlay) return;
    if (changes) {
      canvasEdits = changes.create({
        getBody: () => {
          // Canvas edits go through the body pane: one left in the raw pane is taken back into it first.
          if (activePane === 'raw') switchPane('body');
          return getCMValue('body');
        },
        setBody: setBodyText,
        markDirty,
        updatePreview,
        toast,
        canvas: () => canvasView,
        slideIndex: () => state.currentSlideIndex,
        editorContent: getEditorContent,
        paneHasFocus,
        insertAtCursor,
        undoBody,
      });
      globalThis.DeckDiagramHost = canvasEdits.DeckDiagramHost;
      globalThis.DeckInsertPicture = canvasEdits.insertPicture;
    }
    makeSpareFrames();
    canvasView = canvas.createCanvas(frame, overlay, {
      onTyping: () => markDirty(),
      onTextChanged: (p) => {
        if (canvasEdits) canvasEdits.applyEditedText(p);
      },
      onEscape: () => {
        const painter = windowFn('formatPainterOff');
        if (painter) painter();
      },
      onSave: () => {
        if (personActed()) setTimeout(saveDeck, CANVAS_KEY_DELAY_MS);
      },
      onUndo: (p) => {
        if (canvasEdits) canvasEdits.undoRedo(p.redo);
        else undoRedo(p.redo);
      },
      onChartEdit: () => {
        const d = dialogs();
        if (d) d.openChart();
      },
      onDiagramEdit: () => {
        const d = globalThis.DeckSmartDiagram;
        if (d && typeof d.open === 'function') d.open();
      },
      onFind: (p) => {
        if (!personActed() || !state.presentationInfo || filePageOpen()) return;
        const tools = piece('EditingTools');
        const opened = tools && typeof tools.openFind === 'function' && tools.openFind(p.replace ? 'replace' : 'find');
        if (!opened) notAvailable('Find and Replace');
      },
      onPresent: (p) => {
        if (!personActed()) return;
        setTimeout(() => {
          if (p.key === 'F6') presenterView();
          else present(p.shift);
        }, CANVAS_KEY_DELAY_MS);
      },
      onContextMenu: canvasMenu,
      onEditResult: (p) => {
        if (p.command === 'paste' && !p.ok) toast('Paste with Ctrl+V. The clipboard is only readable from a keystroke.', 'info');
      },
    });
  }

  // The Insert tab's table picker and the Table tab's row and column tiles, on the body pane's text.
  function initTableControls() {
    const tables = piece('DeckTablePicker');
    if (!tables) return;
    const host = {
      selection: () => (canvasView ? canvasView.selection : null),
      source: {
        getBody: () => {
          if (activePane === 'raw') switchPane('body');
          return getCMValue('body');
        },
        setBody(text) {
          setBodyText(text);
          if (canvasView && typeof canvasView.keepSelection === 'function') canvasView.keepSelection();
          markDirty();
          updatePreview();
        },
      },
      toast,
    };
    tables.initTableControls(host);
    tables.initTablePicker({ insert: (html) => (canvasEdits ? canvasEdits.insertIntoSlide(html) : insertElement(html)), toast });
  }

  // The File page: the boot page has given it the recent list, the blank deck, the reveal item and the
  // Account pane; the editor adds the unsaved-changes question and the ribbon tab it hands back.
  function initBackstage() {
    const b = piece('Backstage');
    if (!b || typeof b.init !== 'function') return;
    b.init({
      onOpen: () => {
        const open = document.querySelector('.ribbon-tab.active');
        rememberedTab = open ? open.dataset.tab : null;
        for (const t of document.querySelectorAll('.ribbon-tab')) t.classList.remove('active');
      },
      onClose: () => {
        if (rememberedTab) activateTab(rememberedTab);
        rememberedTab = null;
      },
      hasDeck: () => state.presentationInfo !== null,
      openDeck: (path) => confirmSaveBeforeAction(async () => {
        try {
          await invoke('open_recent', { path });
        } catch (e) {
          toast('Could not open that presentation: ' + errText(e), 'error');
          return;
        }
        // A PowerPoint file among them is imported again, as when it is chosen in the open dialog.
        const load = windowFn('openChosenFile') || windowFn('loadPresentationForEditing');
        if (load) await load(path);
      }),
      log,
    });
  }

  // The slide panel, its sections and the slide operations beside them, given the editor's side.
  function initSections() {
    const panel = piece('SlidePanel');
    const ops = piece('SlideOps');
    const host = {
      invoke,
      toast,
      currentSlideIndex: () => state.currentSlideIndex,
      totalSlides: () => state.totalSlides,
      scriptsOff,
      slidesMoved: restandStopped,
      setTotalSlides: (n) => {
        state.totalSlides = n;
      },
      isDirty: () => state.isDirty,
      thumbnailsEnabled: () => state.thumbnailsEnabled,
      pointAt,
      // The open slide now stands at `index`; the panes keep holding it when they held it.
      followOpenSlide: (index) => {
        if (!Number.isInteger(index) || index < 0) return;
        if (state.panesHold === state.currentSlideIndex) state.panesHold = index;
        state.currentSlideIndex = index;
        showSlideStatus();
      },
      canvasController: () => null,
      showSlideStatus,
      saveCurrentSlide,
      loadSlide,
      addSlideAfter,
      addNewSlide,
      duplicateSlide,
      deleteSlide,
      confirmDialog,
      reorderSlide: (from, to) => (ops ? ops.reorderSlide(from, to) : Promise.resolve(false)),
      showContextMenu: (x, y, index) => (ops ? ops.showContextMenu(x, y, index) : undefined),
      showSlideListMenu: (x, y) => (ops ? ops.showSlideListMenu(x, y) : undefined),
    };
    if (ops) ops.init(host);
    if (panel) panel.initSections(host);
  }

  // ---- the Design tab and the templates (design-tab.js) ----

  let designTab;
  function design() {
    if (designTab !== undefined) return designTab;
    const D = piece('DesignTab');
    designTab = D ? D.create({
      invoke,
      toast,
      log: (...a) => console.error('[quorvine]', ...a),
      theme: () => (state.presentationInfo ? state.presentationInfo.theme : null),
      setTheme: (theme) => {
        if (state.presentationInfo) state.presentationInfo.theme = theme;
      },
      title: () => (state.presentationInfo ? state.presentationInfo.title : ''),
      saveIfDirty: async () => !state.isDirty || saveCurrentSlide(),
      refreshDeckCss,
      reloadSlide: () => (state.presentationInfo && state.totalSlides > 0 ? loadSlide(state.currentSlideIndex) : null),
      redrawPreview: () => updatePreview(),
      openEditor: (info) => openEditor(info),
      addSlide: (html, name) => addNewSlide(html, name, state.currentSlideIndex),
      slideHtml: () => getEditorContent(),
      refreshThumbnails: () => panelDo('refreshSlidePanel'),
      prompt: (label, options) => (piece('SlideOps') ? piece('SlideOps').promptDialog(label, options) : Promise.resolve(null)),
      themeCss: io ? io.themeCss : null,
    }) : null;
    return designTab;
  }
  const designStep = (name) => () => {
    if (design()) design()[name]();
  };

  // ---- start-up ----

  // A step of the editing tools, run by their piece when this build has it.
  const tool = (name) => () => {
    const t = piece('EditingTools');
    if (t) t.run(name, api);
  };

  // The Equation, 3D model and Chart dialogs, made at the first of their start-up steps.
  let contentDialogs = null;
  function dialogs() {
    if (contentDialogs || !piece('ContentDialogs')) return contentDialogs;
    contentDialogs = piece('ContentDialogs').create({
      invoke, toast, canvas: () => canvasView, edits: () => canvasEdits, themeCss: () => state.themeCss,
    });
    return contentDialogs;
  }
  const dialogStep = (name, buttons) => () => {
    const d = dialogs();
    if (!d) return;
    const started = d[name]();
    const ribbon = piece('Ribbon');
    if (ribbon) for (const [id, fn] of Object.entries(buttons || {})) ribbon.handle(id, () => fn(d));
    if (started && typeof started.catch === 'function') started.catch((e) => toast(name + ' could not start: ' + errText(e), 'error'));
  };
  const DIALOG_STEPS = {
    initChartModal: dialogStep('initChartModal', { 'btn-insert-chart': (d) => d.openChart(), 'chart-edit': (d) => d.openChart() }),
    initContextualPanels: dialogStep('initContextualPanels'),
    initEquations: dialogStep('initEquations', { 'btn-insert-equation': (d) => d.openEquation(), 'eq-edit': (d) => d.openEquation() }),
    initModelPicker: dialogStep('initModelPicker', { 'btn-insert-model': (d) => d.openModelPicker() }),
    initModelLibrary: dialogStep('initModelLibrary'),
  };

  // The ribbon's pieces, at their places in the start-up table (editor-loader.js).
  const RIBBON_STEPS = {
    initFields: ribbonStep('fields', (d) => { ribbonParts.dialogs.fields = d; }),
    initActions: ribbonStep('actions', (d) => { ribbonParts.dialogs.action = d; }),
    initSlideSize: ribbonStep('slideSize', (c) => { ribbonParts.size = c; }),
    initSlideShow: ribbonStep('slideShow', (c) => { ribbonParts.show = c; }),
    initReview: ribbonStep('comments', (d) => { ribbonParts.dialogs.comments = d; }),
    initTransitions: ribbonStep('transitions', (p) => { ribbonParts.transitions = p; }),
    initAnimations: ribbonStep('animations', (p) => { ribbonParts.animations = p; }),
    initGlobalCSSModal: ribbonStep('globalCss', (d) => { ribbonParts.dialogs.globalCss = d; }),
  };

  // Who starts each step of the start-up table: the editor's own functions, and the pieces that run a
  // step by its name (the dock tabs, the element library, the Shapes and Elements galleries, the icon
  // picker and canvas drops come with the insert library).
  const STARTERS = {
    editor: {
      initCodeMirror, initExporter, initCanvas, initTableControls, initBackstage, initStructuredTabs, initRibbon,
      initRibbonButtons, initSections, initNarration, initTimingEditor, initFacilitator, initProperties,
      initKeyboardShortcuts, initTextareaShortcuts, initPreviewScaling, initSplitDivider,
    },
    tool,
    design: designStep,
    ribbon: (name) => RIBBON_STEPS[name] || null,
    dialog: (name) => DIALOG_STEPS[name] || null,
    library: (name) => () => {
      if (piece('InsertLibrary')) piece('InsertLibrary').run(name, api);
    },
  };

  let initialised = false;
  function init() {
    if (initialised) return;
    initialised = true;
    EditorLoader.start(STARTERS, (message) => toast(message, 'error'));
    state.started = true;
    showSaveStatus();
    showSlideStatus();
    setEditMode('visual');
    markReady();
  }

  const api = {
    invoke,
    confirmDialog,
    // The slides that a move would show at once: their prepared frames are loaded and ready.
    get preparedSlides() {
      if (!canvasView) return [];
      return [...ahead].filter(([f, a]) => canvasView.preparedIn(f) === a.shown).map(([, a]) => a.index).sort((x, y) => x - y);
    },
    markClean,
    presenterView,
    // The Design tab's parts (template picker, theme controls), made on first use; null without them.
    get design() {
      return design() || null;
    },
    get editMode() {
      return state.currentEditMode;
    },
    openEditor,
    recoverAfterStop,
    scriptsOff,
    keepUnsavedNow,
    restoreTitle,
    forgetDeck,
    showNewPresentationModal,
    importPptx,
    convertExportPdf,
    convertExportPptx,
    get convertDeck() {
      return state.presentationInfo;
    },
    sameFilePath,
    saveCurrentSlide,
    // Reads the deck's theme and global CSS again, for the slides drawn from now on.
    refreshDeckCss,
    saveDeck,
    saveAs,
    loadSlide,
    openFacilitator,
    backToAudience,
    get editingFacilitator() {
      return state.editingFacilitator;
    },
    addSlideAfter,
    addNewSlide,
    duplicateSlide,
    deleteSlide,
    confirmDialog,
    reorderSlide: (from, to) => (piece('SlideOps') ? piece('SlideOps').reorderSlide(from, to) : Promise.resolve(false)),
    moveSlide: (index, direction) => (piece('SlideOps') ? piece('SlideOps').moveSlide(index, direction) : Promise.resolve(false)),
    promptDialog: (label, options) => (piece('SlideOps') ? piece('SlideOps').promptDialog(label, options) : Promise.resolve(null)),
    templateForNewSlide: (index) => (piece('SlideOps') ? piece('SlideOps').templateForNewSlide(index) : Promise.resolve(null)),
    saveBeforeUpdate,
    confirmSaveBeforeAction,
    installCloseGuard,
    installFileWatch,
    markDirty,
    markUnsavedFile,
    toast,
    getCMValue,
    setCMValue,
    getEditorContent,
    setEditorContent,
    getActiveCM,
    insertAtCursor,
    wrapSelection,
    insertElement,
    updatePreview,
    setEditMode,
    // The canvas controller (selection, events) and its edits through the source; null without them.
    get canvas() {
      return canvasView;
    },
    get canvasEdits() {
      return canvasEdits;
    },
    get currentSlideIndex() {
      return state.currentSlideIndex;
    },
    get totalSlides() {
      return state.totalSlides;
    },
    get isDirty() {
      return state.isDirty;
    },
    get everChanged() {
      return state.everChanged;
    },
    get activePane() {
      return activePane;
    },
  };

  installCloseGuard();
  installFileWatch();
  // Once every script of the page is in: the pieces that come after this file start with the rest.
  EditorLoader.whenLoaded(init);

  return Object.freeze(api);
})();

// The boot script reaches the editor as a property of the window.
globalThis.Editor = Editor;
