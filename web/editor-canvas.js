// EditorCanvas: the canvas controller made on the visual preview, its edits through the body pane, its
// context menu and the table controls. Part of the editor (editor.js).
'use strict';

const EditorCanvas = (() => {
  const { $, piece, state, toast, windowFn } = EditorCore;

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
          if (EditorPanes.activePane === 'raw') EditorPanes.switchPane('body');
          return EditorPanes.getCMValue('body');
        },
        setBody: EditorPanes.setBodyText,
        markDirty: EditorUnsaved.markDirty,
        updatePreview: EditorPreview.updatePreview,
        toast,
        canvas: () => canvasView,
        slideIndex: () => state.currentSlideIndex,
        editorContent: EditorPanes.getEditorContent,
        paneHasFocus: EditorPanes.paneHasFocus,
        insertAtCursor: EditorPanes.insertAtCursor,
        undoBody: EditorPanes.undoBody,
      });
      globalThis.DeckDiagramHost = canvasEdits.DeckDiagramHost;
      globalThis.DeckInsertPicture = canvasEdits.insertPicture;
    }
    EditorPreview.makeSpareFrames();
    canvasView = canvas.createCanvas(frame, overlay, {
      onTyping: () => EditorUnsaved.markDirty(),
      onTextChanged: (p) => {
        if (canvasEdits) canvasEdits.applyEditedText(p);
      },
      onEscape: () => {
        const painter = windowFn('formatPainterOff');
        if (painter) painter();
      },
      onSave: () => {
        if (personActed()) setTimeout(EditorSave.saveDeck, CANVAS_KEY_DELAY_MS);
      },
      onUndo: (p) => {
        if (canvasEdits) canvasEdits.undoRedo(p.redo);
        else EditorKeys.undoRedo(p.redo);
      },
      onChartEdit: () => {
        const d = EditorRibbon.dialogs();
        if (d) d.openChart();
      },
      onDiagramEdit: () => {
        const d = globalThis.DeckSmartDiagram;
        if (d && typeof d.open === 'function') d.open();
      },
      onFind: (p) => {
        if (!personActed() || !state.presentationInfo || EditorKeys.filePageOpen()) return;
        const tools = piece('EditingTools');
        const opened = tools && typeof tools.openFind === 'function' && tools.openFind(p.replace ? 'replace' : 'find');
        if (!opened) EditorKeys.notAvailable('Find and Replace');
      },
      onPresent: (p) => {
        if (!personActed()) return;
        setTimeout(() => {
          if (p.key === 'F6') EditorKeys.presenterView();
          else EditorKeys.present(p.shift);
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
          if (EditorPanes.activePane === 'raw') EditorPanes.switchPane('body');
          return EditorPanes.getCMValue('body');
        },
        setBody(text) {
          EditorPanes.setBodyText(text);
          if (canvasView && typeof canvasView.keepSelection === 'function') canvasView.keepSelection();
          EditorUnsaved.markDirty();
          EditorPreview.updatePreview();
        },
      },
      toast,
    };
    tables.initTableControls(host);
    tables.initTablePicker({ insert: (html) => (canvasEdits ? canvasEdits.insertIntoSlide(html) : EditorPanes.insertElement(html)), toast });
  }

  // Resolves once the canvas's slide has loaded and been painted, or after `boundMs` (a slide slow to load
  // is drawn when it comes, as ever); at once, after a paint, without a canvas or with the code pane in its
  // place.
  function slideDrawn(boundMs) {
    const view = canvasView;
    const stack = $('canvas-stack');
    const loaded = !view || view.ready || !stack || stack.hidden ? Promise.resolve() : new Promise((resolve) => {
      const off = view.on('ready', () => done());
      const timer = setTimeout(() => done(), boundMs);
      function done() {
        off();
        clearTimeout(timer);
        resolve();
      }
    });
    return loaded.then(() => EditorPreview.afterPaint());
  }

  return Object.freeze({
    initCanvas, initTableControls, slideDrawn,
    // The canvas controller (selection, events) and its edits through the source; null without them.
    get view() {
      return canvasView;
    },
    get edits() {
      return canvasEdits;
    },
  });
})();
