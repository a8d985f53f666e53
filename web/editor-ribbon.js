// EditorRibbon: the ribbon's wiring: what its pieces may ask of the editor, its tabs and buttons, the slide's
// properties, the File page, the slide panel's host, the Design tab and the content dialogs, and the ribbon's
// and dialogs' start-up steps. Part of the editor (editor.js).
'use strict';

const EditorRibbon = (() => {
  const { $, confirmDialog, errText, invoke, io, log, panelDo, piece, state, toast, windowFn } = EditorCore;

  // The ribbon's pieces that follow the open slide and deck: pickers, show controls, size controls, dialogs.
  const ribbonParts = { transitions: null, animations: null, show: null, size: null, dialogs: {} };

  // ---- the ribbon's commands, dialogs, pickers and show controls ----

  // What the ribbon's pieces may ask of the editor.
  const ribbonContext = {
    invoke,
    toast,
    notAvailable: EditorKeys.notAvailable,
    currentIndex: () => state.currentSlideIndex,
    totalSlides: () => state.totalSlides,
    saveCurrentSlide: EditorSlides.saveCurrentSlide,
    saveIfDirty: async () => !state.isDirty || EditorSlides.saveCurrentSlide(),
    reloadSlide: () => EditorSlides.loadSlide(state.currentSlideIndex),
    refreshDeckCss: EditorPreview.refreshDeckCss,
    redrawPreview: () => {
      state.frameHtml = null;
      state.sideHtml = null;
      return EditorPreview.updatePreview();
    },
    insertElement: (html) => EditorPanes.insertElement(html),
    undo: () => EditorKeys.undoRedo(false),
    presenterView: EditorKeys.presenterView,
    enterShow: (index) => {
      const enter = windowFn('enterViewerFromEditor');
      if (!enter) EditorKeys.notAvailable('The slide show');
      else enter(index);
    },
    addSlideAfter: EditorSlides.addSlideAfter,
    duplicateSlide: EditorSlides.duplicateSlide,
    deleteSlide: EditorSlides.deleteSlide,
    // The canvas controller and its source edits, where the editor has them.
    canvasView: () => EditorCanvas.view || null,
    canvasEdits: () => EditorCanvas.edits || null,
    bodyHtml: () => EditorPanes.getCMValue('body'),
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
      markChanged: () => EditorUnsaved.markDirty(),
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
        notAvailable: EditorKeys.notAvailable,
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
    return fn ? () => fn() : () => EditorKeys.notAvailable('Opening presentations');
  };

  function initRibbonButtons() {
    const on = (id, fn) => {
      const el = $(id);
      if (el) el.addEventListener('click', fn);
    };
    on('btn-file-new', () => EditorSave.confirmSaveBeforeAction(EditorDeck.showNewPresentationModal));
    on('btn-file-open-qvlg', () => EditorSave.confirmSaveBeforeAction(bootFn('editFile')));
    on('btn-file-open-folder', () => EditorSave.confirmSaveBeforeAction(bootFn('editFolder')));
    on('btn-file-import-pptx', () => EditorSave.confirmSaveBeforeAction(() => EditorDeck.importPptx()));
    on('btn-file-save', () => EditorSave.saveDeck());
    on('btn-file-save-qvlg', () => EditorSave.saveAs());
    // The exports come with the exporter; without it their tiles would lead nowhere.
    for (const id of ['btn-file-export-folder', 'btn-file-export-pdf', 'btn-file-export-pptx']) {
      const tile = $(id);
      if (tile && !EditorSave.exporter) tile.hidden = true;
    }
    if (EditorSave.exporter) {
      on('btn-file-export-folder', EditorSave.exportToFolder);
      on('btn-file-export-pdf', () => {
        try {
          EditorSave.exporter.showPdfExportModal();
        } catch (e) {
          toast('Could not open the export dialog: ' + errText(e), 'error');
        }
      });
      on('btn-file-export-pptx', () => EditorSave.exporter.exportToPptx({}));
    }
    on('view-design', () => EditorPreview.setEditMode('visual'));
    on('view-split', () => EditorPreview.setEditMode('split'));
    // Presenting needs the show; without it the button would lead nowhere.
    const presentButton = $('btn-present-always');
    if (presentButton) presentButton.hidden = !windowFn('enterViewerFromEditor');
    on('btn-present-always', () => EditorKeys.present(true));
    for (const part of ['home', 'file', 'insert', 'followCanvas']) ribbonStep(part)();
  }

  function initProperties() {
    const title = $('slide-title');
    if (title) title.addEventListener('input', EditorUnsaved.markDirty);
    const notes = $('slide-notes');
    if (notes) notes.addEventListener('input', EditorUnsaved.markDirty);
    const select = EditorSlides.transitionField();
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
        EditorUnsaved.markDirty();
      });
    }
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
      openDeck: (path) => EditorSave.confirmSaveBeforeAction(async () => {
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
      scriptsOff: EditorUnsaved.scriptsOff,
      slidesMoved: EditorUnsaved.restandStopped,
      setTotalSlides: (n) => {
        state.totalSlides = n;
      },
      isDirty: () => state.isDirty,
      thumbnailsEnabled: () => state.thumbnailsEnabled,
      pointAt: (index, pressed) => {
        if (pressed) EditorSlides.slidePressed(index);
        EditorPreview.pointAt(index, pressed);
      },
      // The open slide now stands at `index`; the panes keep holding it when they held it.
      followOpenSlide: (index) => {
        if (!Number.isInteger(index) || index < 0) return;
        if (state.panesHold === state.currentSlideIndex) state.panesHold = index;
        state.currentSlideIndex = index;
        EditorUnsaved.showSlideStatus();
      },
      canvasController: () => null,
      showSlideStatus: EditorUnsaved.showSlideStatus,
      saveCurrentSlide: EditorSlides.saveCurrentSlide,
      loadSlide: EditorSlides.loadSlide,
      addSlideAfter: EditorSlides.addSlideAfter,
      addNewSlide: EditorSlides.addNewSlide,
      duplicateSlide: EditorSlides.duplicateSlide,
      deleteSlide: EditorSlides.deleteSlide,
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
      saveIfDirty: async () => !state.isDirty || EditorSlides.saveCurrentSlide(),
      refreshDeckCss: EditorPreview.refreshDeckCss,
      reloadSlide: () => (state.presentationInfo && state.totalSlides > 0 ? EditorSlides.loadSlide(state.currentSlideIndex) : null),
      redrawPreview: () => EditorPreview.updatePreview(),
      openEditor: (info) => EditorDeck.openEditor(info),
      addSlide: (html, name) => EditorSlides.addNewSlide(html, name, state.currentSlideIndex),
      slideHtml: () => EditorPanes.getEditorContent(),
      refreshThumbnails: () => panelDo('refreshSlidePanel'),
      prompt: (label, options) => (piece('SlideOps') ? piece('SlideOps').promptDialog(label, options) : Promise.resolve(null)),
      themeCss: io ? io.themeCss : null,
    }) : null;
    return designTab;
  }
  const designStep = (name) => () => {
    if (design()) design()[name]();
  };

  // The Equation, 3D model and Chart dialogs, made at the first of their start-up steps.
  let contentDialogs = null;
  function dialogs() {
    if (contentDialogs || !piece('ContentDialogs')) return contentDialogs;
    contentDialogs = piece('ContentDialogs').create({
      invoke, toast, canvas: () => EditorCanvas.view, edits: () => EditorCanvas.edits, themeCss: () => state.themeCss,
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

  return Object.freeze({
    parts: ribbonParts, slideLoadedInRibbon, streamFollows, deckOpenedInRibbon, initRibbon, initRibbonButtons,
    initProperties, initBackstage, initSections, design, designStep, dialogs, DIALOG_STEPS, RIBBON_STEPS,
  });
})();
