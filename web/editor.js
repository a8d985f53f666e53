// Editor: the controller of the editing window, the one its callers (the boot script, the show, the tests)
// reach. It gathers the editor's parts, each in a file of its own: EditorCore (the back end, the shared state,
// toasts and dialogs), EditorPanes (the code panes), EditorUnsaved (the unsaved state and the way back after a
// stop), EditorSave (the deck's file and saving), EditorSlides (the open slide and slide changes), EditorPreview
// (the canvas's and side preview's drawing, the slides kept ready), EditorCanvas, EditorDeck (a deck coming
// in), EditorKeys and EditorRibbon; and hands its start-up steps to EditorLoader, which starts them in a fixed
// order in which one failing piece cannot stop the rest. Needs SlideDoc, EditorLoader and those parts; uses
// DeckIO and, where this build has them, the pieces named in EditorCore's PIECES.
'use strict';

const Editor = (() => {
  const { confirmDialog, invoke, piece, state, toast } = EditorCore;

  // ---- start-up ----

  // A step of the editing tools, run by their piece when this build has it.
  const tool = (name) => () => {
    const t = piece('EditingTools');
    if (t) t.run(name, api);
  };

  // Who starts each step of the start-up table: the editor's own functions, and the pieces that run a
  // step by its name (the dock tabs, the element library, the Shapes and Elements galleries, the icon
  // picker and canvas drops come with the insert library).
  const STARTERS = {
    editor: {
      initCodeMirror: EditorPanes.initCodeMirror,
      initExporter: EditorSave.initExporter,
      initCanvas: EditorCanvas.initCanvas,
      initTableControls: EditorCanvas.initTableControls,
      initBackstage: EditorRibbon.initBackstage,
      initStructuredTabs: EditorPanes.initStructuredTabs,
      initRibbon: EditorRibbon.initRibbon,
      initRibbonButtons: EditorRibbon.initRibbonButtons,
      initSections: EditorRibbon.initSections,
      initNarration: EditorSlides.initNarration,
      initTimingEditor: EditorSlides.initTimingEditor,
      initFacilitator: EditorSlides.initFacilitator,
      initProperties: EditorRibbon.initProperties,
      initKeyboardShortcuts: EditorKeys.initKeyboardShortcuts,
      initTextareaShortcuts: EditorPanes.initTextareaShortcuts,
      initPreviewScaling: EditorPreview.initPreviewScaling,
      initSplitDivider: EditorPreview.initSplitDivider,
    },
    tool,
    design: EditorRibbon.designStep,
    ribbon: (name) => EditorRibbon.RIBBON_STEPS[name] || null,
    dialog: (name) => EditorRibbon.DIALOG_STEPS[name] || null,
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
    EditorUnsaved.showSaveStatus();
    EditorUnsaved.showSlideStatus();
    EditorPreview.setEditMode('visual');
    EditorDeck.markReady();
  }

  const api = {
    invoke,
    confirmDialog,
    // The slides that a move would show at once: their prepared frames are loaded and ready.
    get preparedSlides() {
      return EditorPreview.preparedSlides();
    },
    markClean: EditorUnsaved.markClean,
    presenterView: EditorKeys.presenterView,
    // The Design tab's parts (template picker, theme controls), made on first use; null without them.
    get design() {
      return EditorRibbon.design() || null;
    },
    get editMode() {
      return state.currentEditMode;
    },
    openEditor: EditorDeck.openEditor,
    recoverAfterStop: EditorUnsaved.recoverAfterStop,
    scriptsOff: EditorUnsaved.scriptsOff,
    keepUnsavedNow: EditorUnsaved.keepUnsavedNow,
    restoreTitle: EditorDeck.restoreTitle,
    forgetDeck: EditorDeck.forgetDeck,
    showNewPresentationModal: EditorDeck.showNewPresentationModal,
    importPptx: EditorDeck.importPptx,
    convertExportPdf: EditorSave.convertExportPdf,
    convertExportPptx: EditorSave.convertExportPptx,
    get convertDeck() {
      return state.presentationInfo;
    },
    sameFilePath: EditorSave.sameFilePath,
    saveCurrentSlide: EditorSlides.saveCurrentSlide,
    // Reads the deck's theme and global CSS again, for the slides drawn from now on.
    refreshDeckCss: EditorPreview.refreshDeckCss,
    saveDeck: EditorSave.saveDeck,
    saveAs: EditorSave.saveAs,
    loadSlide: EditorSlides.loadSlide,
    openFacilitator: EditorSlides.openFacilitator,
    backToAudience: EditorSlides.backToAudience,
    get editingFacilitator() {
      return state.editingFacilitator;
    },
    addSlideAfter: EditorSlides.addSlideAfter,
    addNewSlide: EditorSlides.addNewSlide,
    duplicateSlide: EditorSlides.duplicateSlide,
    deleteSlide: EditorSlides.deleteSlide,
    confirmDialog,
    reorderSlide: (from, to) => (piece('SlideOps') ? piece('SlideOps').reorderSlide(from, to) : Promise.resolve(false)),
    moveSlide: (index, direction) => (piece('SlideOps') ? piece('SlideOps').moveSlide(index, direction) : Promise.resolve(false)),
    promptDialog: (label, options) => (piece('SlideOps') ? piece('SlideOps').promptDialog(label, options) : Promise.resolve(null)),
    templateForNewSlide: (index) => (piece('SlideOps') ? piece('SlideOps').templateForNewSlide(index) : Promise.resolve(null)),
    saveBeforeUpdate: EditorSave.saveBeforeUpdate,
    confirmSaveBeforeAction: EditorSave.confirmSaveBeforeAction,
    installCloseGuard: EditorSave.installCloseGuard,
    installFileWatch: EditorSave.installFileWatch,
    markDirty: EditorUnsaved.markDirty,
    markUnsavedFile: EditorUnsaved.markUnsavedFile,
    toast,
    getCMValue: EditorPanes.getCMValue,
    setCMValue: EditorPanes.setCMValue,
    getEditorContent: EditorPanes.getEditorContent,
    setEditorContent: EditorPanes.setEditorContent,
    getActiveCM: EditorPanes.getActiveCM,
    insertAtCursor: EditorPanes.insertAtCursor,
    wrapSelection: EditorPanes.wrapSelection,
    insertElement: EditorPanes.insertElement,
    updatePreview: EditorPreview.updatePreview,
    setEditMode: EditorPreview.setEditMode,
    // The canvas controller (selection, events) and its edits through the source; null without them.
    get canvas() {
      return EditorCanvas.view;
    },
    get canvasEdits() {
      return EditorCanvas.edits;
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
      return EditorPanes.activePane;
    },
  };

  EditorSave.installCloseGuard();
  EditorSave.installFileWatch();
  // Once every script of the page is in: the pieces that come after this file start with the rest.
  EditorLoader.whenLoaded(init);

  return Object.freeze(api);
})();

// The boot script reaches the editor as a property of the window.
globalThis.Editor = Editor;
