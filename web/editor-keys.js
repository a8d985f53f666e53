// EditorKeys: the editing window's keys (save, undo, slides, show, Escape) and the show and presenter view
// they start. Part of the editor (editor.js).
'use strict';

const EditorKeys = (() => {
  const { $, hideModal, isModKey, modalOpen, piece, state, toast, windowFn } = EditorCore;

  // ---- keys ----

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
    if (delayMs > 0) setTimeout(EditorSave.saveDeck, delayMs);
    else EditorSave.saveDeck();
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
      if (state.isDirty && !(await EditorSlides.saveCurrentSlide())) return;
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
      if (state.isDirty && !(await EditorSlides.saveCurrentSlide())) return;
      enter(state.currentSlideIndex);
    })();
  }

  function undoRedo(redo) {
    EditorPanes.undoBody(redo);
    EditorUnsaved.markDirty();
    EditorPreview.updatePreview();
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
      EditorSlides.addSlideAfter(state.currentSlideIndex);
      return;
    }
    if (mod && !e.altKey && !e.shiftKey && key === 'n') {
      e.preventDefault();
      if (dialogOpen() || filePageOpen()) return;
      if (EditorRibbon.design()) EditorRibbon.design().showNewSlideModal();
      else notAvailable('Adding a slide from a template');
      return;
    }
    const tools = piece('EditingTools');
    if (tools && tools.key(e, typing || dialogOpen() || filePageOpen())) return;
    if (mod && !e.altKey && !e.shiftKey && key === 'd') {
      if (typing) return;
      e.preventDefault();
      EditorSlides.duplicateSlide(state.currentSlideIndex);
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
      EditorSlides.deleteSlide(state.currentSlideIndex);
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

  return Object.freeze({
    filePageOpen, saveKeyPressed, notAvailable, present, presenterView, undoRedo, initKeyboardShortcuts,
  });
})();
