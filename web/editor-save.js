// EditorSave: the deck's file and its saving: the close guard and the file watch, writes held while the file
// changed on disk, Save, Save As, the save into an imported PowerPoint file, the question before leaving a
// deck with edits, and the exporter the File page's tiles use. Part of the editor (editor.js).
'use strict';

const EditorSave = (() => {
  const { $, errText, hideModal, invoke, lastComponent, log, piece, shell, showModal, state, toast, windowFn } = EditorCore;

  let exporter = null;
  let closeGuardInstalled = false;
  let fileWatchInstalled = false;
  let stopHeldListener = null;

  // ---- held writes and the file-changed bar ----

  function writeHeld() {
    EditorUnsaved.markUnsavedFile();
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
        await EditorSlides.finishRecording();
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
          markDirty: EditorUnsaved.markUnsavedFile,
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
    if (!state.isDirty) EditorUnsaved.showSaveStatus();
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
      EditorUnsaved.showSaveStatus();
      toast('Saved ' + name + ', but not what you changed while it was saving. Save again to include it.', 'info');
      return false;
    }
    state.everChanged = false;
    EditorUnsaved.markClean();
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
      if (state.isDirty && !(await EditorSlides.saveCurrentSlide())) return false;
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
      EditorUnsaved.showSaveStatus();
      return false;
    }
    state.pptxReported = true;
    if (!fileWritten(revision, name)) return false;
    toast('Saved ' + name, 'success');
    return true;
  }

  async function saveAs() {
    try {
      if (state.isDirty && !(await EditorSlides.saveCurrentSlide())) return false;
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
    if (state.isDirty && !(await EditorSlides.saveCurrentSlide())) throw new Error('the open slide could not be saved');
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
        if (!(await EditorSlides.saveCurrentSlide())) return undefined;
        try {
          await invoke('save_presentation');
        } catch (e) {
          toast('Could not save the presentation: ' + errText(e), 'error');
          return undefined;
        }
        return callback();
      }
      if (answer === 'discard') {
        EditorUnsaved.markClean();
        return callback();
      }
      return undefined;
    });
  }

  function convertExportPdf(options) {
    if (!exporter || typeof exporter.exportToPdf !== 'function') return Promise.reject(new Error('This build cannot write PDF files.'));
    return exporter.exportToPdf({ ...(options || {}), convert: true });
  }

  function convertExportPptx(options) {
    if (!exporter || typeof exporter.exportToPptx !== 'function') return Promise.reject(new Error('This build cannot write PowerPoint files.'));
    return exporter.exportToPptx({ ...(options || {}), convert: true });
  }

  async function exportToFolder() {
    try {
      if (state.isDirty && !(await EditorSlides.saveCurrentSlide())) return;
      await invoke('save_presentation');
      const destination = await invoke('choose_export_folder');
      if (!destination) return;
      await invoke('export_to_folder', { destination });
      toast('Exported to folder', 'success');
    } catch (e) {
      toast('Failed to export: ' + errText(e), 'error');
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
      markClean: EditorUnsaved.markClean,
      showSaveStatus: EditorUnsaved.showSaveStatus,
      saveCurrentSlide: EditorSlides.saveCurrentSlide,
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

  return Object.freeze({
    writeHeld, fileWritesHeld, installCloseGuard, installFileWatch, refreshDeckFile, sameFilePath, saveDeck, saveAs,
    saveBeforeUpdate, confirmSaveBeforeAction, convertExportPdf, convertExportPptx, exportToFolder, initExporter,
    // The exporter of this build, once the start-up has made it; null without one.
    get exporter() {
      return exporter;
    },
  });
})();
