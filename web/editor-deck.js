// EditorDeck: a deck coming into the editor: the window's title, opening a deck (the editor shown with its
// first slide and list), PowerPoint import and its report, and closing the deck. Part of the editor
// (editor.js).
'use strict';

const EditorDeck = (() => {
  const { $, errText, invoke, io, panelDo, piece, shell, state, toast, windowFn } = EditorCore;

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
    if (state.presentationInfo) EditorUnsaved.forgetUnsaved();
    state.presentationInfo = null;
    EditorUnsaved.setStoppedSlides([]);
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
      EditorUnsaved.setStoppedSlides([]);
    }
    state.presentationInfo = info || null;
    state.totalSlides = info && Number.isInteger(info.total_slides) ? info.total_slides : 0;
    state.currentSlideIndex = 0;
    state.panesHold = null;
    state.isDirty = false;
    state.everChanged = false;
    // From now on a page loaded in place of this one comes back to this deck.
    EditorUnsaved.keepUnsavedNow();
    state.frameHtml = null;
    state.sideHtml = null;
    state.panesBehind = null;
    EditorPreview.dropAhead();
    // Read before anything is drawn, so slide 1 never shows the previous deck's colours or page.
    const tools = piece('EditingTools');
    await Promise.all([EditorPreview.refreshDeckCss(), tools && typeof tools.readDeckSize === 'function' ? tools.readDeckSize() : null]);
    if (EditorRibbon.design()) EditorRibbon.design().deckOpened(info);
    await Promise.all([panelDo('refreshSlidePanel'), state.totalSlides > 0 ? EditorSlides.loadSlide(0) : null]);
    const show = options && typeof options.show === 'function' ? options.show : windowFn('showEditor');
    if (show) show();
    const backstage = piece('Backstage');
    if (backstage && typeof backstage.dismiss === 'function' && backstage.isOpen()) backstage.dismiss();
    EditorUnsaved.showSlideStatus();
    restoreTitle();
    EditorUnsaved.markClean();
    EditorSave.refreshDeckFile();
    EditorPreview.setEditMode('visual');
    EditorRibbon.deckOpenedInRibbon();
    if (piece('StreamUI')) piece('StreamUI').deckOpened();
  }

  // How long the package's audit waits for the first slide to be drawn.
  const FIRST_SLIDE_MS = 2000;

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
      // The audit reads the whole package on the page's thread: shown to a person, it waits until the first
      // slide has been drawn, so that the slide and its list come on screen first.
      const audit = (convert ? Promise.resolve() : EditorCanvas.slideDrawn(FIRST_SLIDE_MS)).then(auditImport).then((found) => {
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
      if (!state.isDirty) EditorUnsaved.showSaveStatus();
      return { slides: report.slides, images: report.images };
    } catch (e) {
      if (convert) throw e;
      // A file named at launch or picked elsewhere is named as given: through a link, the link's own name.
      const named = typeof path === 'string' && path !== '' ? path.split('/').filter(Boolean).pop() : '';
      toast('Could not import ' + (named || 'that file') + ': ' + errText(e), 'error');
      return undefined;
    }
  }

  // Without the template library a new presentation is the blank deck.
  function showNewPresentationModal() {
    if (EditorRibbon.design()) return EditorRibbon.design().showNewPresentationModal();
    const blank = windowFn('createBlankPresentation');
    if (blank) return blank();
    EditorKeys.notAvailable('Making a presentation');
    return undefined;
  }

  return Object.freeze({
    restoreTitle, forgetDeck, markReady: () => markReady(), openEditor, importPptx, showNewPresentationModal,
  });
})();
