// EditorSlides: the open slide: loading it into the panes, saving it, its presenter-only companion and its
// narration, and adding, duplicating and deleting slides. Part of the editor (editor.js).
'use strict';

const EditorSlides = (() => {
  const { $, confirmDialog, errText, invoke, io, lastComponent, panelDo, piece, state, toast } = EditorCore;

  // ---- slides: opening, saving, adding, duplicating, deleting ----

  function transitionField() {
    return $('slide-transition');
  }

  function showTransition(name) {
    if (EditorRibbon.parts.transitions) {
      EditorRibbon.parts.transitions.showValue(name);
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

  // A press on a row reads its slide at once, so that the click that follows (a press held longer is a drag)
  // finds the answer that says whether the copy prepared beside the canvas is still the slide. The read
  // serves only the click that follows it with no other command of the page sent in between (a save, a
  // move or any other change could make what it read out of date) and nothing unsaved at either end.
  const PRESS_READ_MS = 1000;
  let pressRead = null;
  const sentSoFar = () => (io && typeof io.sent === 'number' ? io.sent : null);

  function slidePressed(index) {
    pressRead = null;
    if (!Number.isInteger(index) || index === state.currentSlideIndex || state.isDirty || !state.presentationInfo) return;
    if (sentSoFar() === null) return;
    const read = invoke('get_slide_raw', { index });
    // Taken by the click, or let go: a press that opens nothing leaves no failure behind.
    read.catch(() => undefined);
    pressRead = { index, read, at: Date.now(), loadRun: state.loadRun, sent: sentSoFar() };
  }

  function takePressRead(index) {
    const p = pressRead;
    pressRead = null;
    if (!p || p.index !== index || state.isDirty || p.loadRun !== state.loadRun || p.sent !== sentSoFar()
      || Date.now() - p.at > PRESS_READ_MS) return null;
    return p.read;
  }

  async function loadSlide(index) {
    const early = takePressRead(index);
    const run = ++state.loadRun;
    panelDo('keepPicksFor', index);
    // The first answer comes before any call: the row is marked at once, or, where the slide waits prepared
    // beside the canvas, with that frame becoming the canvas, so that both reach the screen in one frame;
    // the panes follow once it has been painted.
    const marked = !state.isDirty && index !== state.currentSlideIndex;
    if (marked && !EditorPreview.isPrepared(index)) panelDo('highlightActiveSlide', { scroll: false, index });
    if (state.isDirty && !(await saveCurrentSlide())) return false;
    try {
      const raw = await (early || invoke('get_slide_raw', { index }));
      if (run !== state.loadRun) return false;
      if (EditorPreview.showPrepared(index, raw)) {
        // The slide is on screen: the panes follow once it has been painted. Until then they hold no slide
        // that may be saved, and no redraw takes their text for this slide.
        state.currentSlideIndex = index;
        state.panesHold = null;
        state.panesBehind = index;
        EditorPreview.cancelDebounced();
        panelDo('highlightActiveSlide', { scroll: false });
        await EditorPreview.afterPaint();
        if (run !== state.loadRun) return false;
      }
      state.currentSlideIndex = index;
      state.editingFacilitator = false;
      state.hasFacilitator = raw.has_facilitator === true;
      drawFacilitator();
      EditorPanes.setEditorContent(raw.html);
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
      EditorUnsaved.markClean();
      // The slide the person is on, should a slide of it stop the page now.
      EditorUnsaved.keepUnsavedNow();
      EditorPreview.updatePreview();
      panelDo('highlightActiveSlide');
      EditorUnsaved.showSlideStatus();
      EditorRibbon.slideLoadedInRibbon();
      EditorRibbon.streamFollows(index);
      // For measurements from outside: the moment this slide's panes can be edited.
      if (typeof performance !== 'undefined' && typeof performance.mark === 'function') {
        performance.mark('quorvine:slide-editable', { detail: { index } });
      }
      EditorPreview.prepareAhead();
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
          html: EditorPanes.getEditorContent(),
          title: title && title.value !== '' ? title.value : 'Slide ' + (index + 1),
          notes: notes && notes.value !== '' ? notes.value : null,
          transition: select && select.value !== '' ? select.value : null,
          transitionEdited: state.transitionEdited,
          // The slide's transition and animations as CSS, derived from the records the pickers write.
          ...(EditorRibbon.parts.transitions ? { effectsCss: EditorRibbon.parts.transitions.effectsCss() } : {}),
        });
        written = state.editRevision === revision;
      }
      if (!written) {
        toast('The slide kept changing while it was being saved, so it is still unsaved. Save again.', 'error');
        return false;
      }
      state.transitionEdited = false;
      EditorUnsaved.markClean();
      if (EditorSave.fileWritesHeld()) EditorSave.writeHeld();
      else if (state.deckFile) toast('Slide saved', 'success');
      else if (state.pptxFile) toast('Slide saved in the deck. Use File > Save to write it into ' + lastComponent(state.pptxFile) + '.', 'info');
      else toast('Not saved yet: this deck has no file. Use File > Save As.', 'info');
      EditorPreview.updatePreview();
      panelDo('refreshSlidePanelLazy');
      EditorPreview.prepareAhead();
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
        await invoke('save_facilitator_slide', { index, html: EditorPanes.getEditorContent() });
        written = state.editRevision === revision;
      }
      if (!written) {
        toast('The slide kept changing while it was being saved, so it is still unsaved. Save again.', 'error');
        return false;
      }
      EditorUnsaved.markClean();
      toast('Facilitator slide saved', 'success');
      EditorPreview.updatePreview();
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
      EditorPanes.setEditorContent(raw.html);
      state.panesHold = index;
      EditorUnsaved.markClean();
      drawFacilitator();
      EditorPreview.updatePreview();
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
    if (state.editingFacilitator) EditorUnsaved.markClean();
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
    const d = EditorRibbon.design();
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

  return Object.freeze({
    transitionField, slidePressed, loadSlide, saveCurrentSlide, openFacilitator, backToAudience, initFacilitator, initNarration,
    initTimingEditor, finishRecording, addNewSlide, addSlideAfter, duplicateSlide, deleteSlide,
  });
})();
