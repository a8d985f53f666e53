// EditorUnsaved: the unsaved state of the open deck and the status bar that shows it, the hand-over of
// unsaved edits to the back end, and the way back to the deck after the page stopped (the slides whose
// scripts are kept off). Part of the editor (editor.js).
'use strict';

const EditorUnsaved = (() => {
  const { $, confirmDialog, invoke, piece, state, toast } = EditorCore;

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
      edits: pending ? { html: EditorPanes.getEditorContent(), title: field('slide-title'), notes: field('slide-notes') } : null,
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
    await EditorDeck.openEditor(recovery.info);
    await EditorSave.refreshDeckFile();
    if (slide !== state.currentSlideIndex) await EditorSlides.loadSlide(slide);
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
    EditorPanes.setEditorContent(edits.html);
    state.panesHold = slide;
    if ($('slide-title') && typeof edits.title === 'string') $('slide-title').value = edits.title;
    if ($('slide-notes') && typeof edits.notes === 'string') $('slide-notes').value = edits.notes;
    markDirty();
    EditorPreview.updatePreview();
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

  return Object.freeze({
    showSaveStatus, markDirty, markUnsavedFile, markClean, showSlideStatus, keepUnsavedNow, forgetUnsaved,
    setStoppedSlides, scriptsOff, restandStopped, sandboxFor, recoverAfterStop,
  });
})();
