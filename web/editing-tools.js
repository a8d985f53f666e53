// EditingTools: puts the editing tools (View tab, arrangement, formatting, painter and element clipboard,
// Find and Replace, Layout and Reset) on the editor: it makes their collaborators from the editor's panes,
// the canvas selection and the back end, and runs the editor's start-up steps that belong to them.
'use strict';

const EditingTools = (() => {
  const tools = {};
  let ctx = null;
  // Top-level constants of other scripts are not properties of the window: each is looked up by name.
  const LOOKUP = {
    DeckNames: () => (typeof DeckNames !== 'undefined' ? DeckNames : null),
    Ribbon: () => (typeof Ribbon !== 'undefined' ? Ribbon : null),
    RibbonGallery: () => (typeof RibbonGallery !== 'undefined' ? RibbonGallery : null),
    ArrangeCommands: () => (typeof ArrangeCommands !== 'undefined' ? ArrangeCommands : null),
    ClipboardImages: () => (typeof ClipboardImages !== 'undefined' ? ClipboardImages : null),
    ElementCommands: () => (typeof ElementCommands !== 'undefined' ? ElementCommands : null),
    FindDialog: () => (typeof FindDialog !== 'undefined' ? FindDialog : null),
    FindReplace: () => (typeof FindReplace !== 'undefined' ? FindReplace : null),
    FormatCommands: () => (typeof FormatCommands !== 'undefined' ? FormatCommands : null),
    Icons: () => (typeof Icons !== 'undefined' ? Icons : null),
    LayoutDialog: () => (typeof LayoutDialog !== 'undefined' ? LayoutDialog : null),
    Manipulate: () => (typeof Manipulate !== 'undefined' ? Manipulate : null),
    Panes: () => (typeof Panes !== 'undefined' ? Panes : null),
    QuorWheelZoom: () => (typeof QuorWheelZoom !== 'undefined' ? QuorWheelZoom : null),
    SlideEffects: () => (typeof SlideEffects !== 'undefined' ? SlideEffects : null),
    SlideFrame: () => (typeof SlideFrame !== 'undefined' ? SlideFrame : null),
    SlideLayout: () => (typeof SlideLayout !== 'undefined' ? SlideLayout : null),
    SlidePanel: () => (typeof SlidePanel !== 'undefined' ? SlidePanel : null),
    SlideTemplates: () => (typeof SlideTemplates !== 'undefined' ? SlideTemplates : null),
    SlideSize: () => (typeof SlideSize !== 'undefined' ? SlideSize : null),
    SlideOps: () => (typeof SlideOps !== 'undefined' ? SlideOps : null),
    SlideSorter: () => (typeof SlideSorter !== 'undefined' ? SlideSorter : null),
    UiTheme: () => (typeof UiTheme !== 'undefined' ? UiTheme : null),
    ViewControls: () => (typeof ViewControls !== 'undefined' ? ViewControls : null),
  };
  const has = (name) => !!LOOKUP[name] && LOOKUP[name]() !== null;
  const $ = (id) => document.getElementById(id);
  const DESIGN_WIDTH = 1920;
  const PICTURE_STYLE = 'max-width: 40vmin; height: auto;';

  // The canvas gives the selection as descriptions: {path, rect, slide, transform, vmin, group, role, tag,
  // computed, text, attrs, ...}. Without a canvas nothing is selected.
  function canvasOf(editor) {
    const c = editor.canvas;
    return c && typeof c === 'object' ? c : null;
  }

  // A canvas description in the tools' terms: the transform as computed, the size before any turn, the
  // class list and the picture's alt text.
  function described(d) {
    const computed = d.computed || {};
    return {
      ...d,
      transform: typeof d.transform === 'string' ? d.transform : computed.transform || 'none',
      size: d.box ? { width: d.box.w, height: d.box.h } : undefined,
      classes: typeof d.className === 'string' ? d.className.split(/\s+/).filter(Boolean) : [],
      name: has('DeckNames') && typeof DeckNames.friendly === 'function' ? DeckNames.friendly(d.tag, d.role) : d.role || d.tag,
      attrs: { ...(d.attrs || {}), ...(typeof d.alt === 'string' ? { alt: d.alt } : {}) },
    };
  }

  function context(editor) {
    if (ctx) return ctx;
    const canvas = () => canvasOf(editor);
    const list = () => {
      const c = canvas();
      const sels = c ? (typeof c.selections === 'function' ? c.selections() : c.selections) : [];
      return Array.isArray(sels) ? sels.filter((d) => d && Array.isArray(d.path)).map(described) : [];
    };
    const selection = {
      list,
      primary: () => (list().length === 1 ? list()[0] : null),
      select: (paths) => {
        const c = canvas();
        if (c && typeof c.selectPaths === 'function') c.selectPaths(paths);
      },
      clear: () => {
        const c = canvas();
        const clear = c && (typeof c.clear === 'function' ? c.clear : c.clearSelection);
        if (typeof clear === 'function') clear.call(c);
      },
    };
    const source = {
      getBody: () => editor.getCMValue('body'),
      // One edit of the body pane; the canvas keeps the named objects selected across the frame's reload.
      setBody(text, opts) {
        if (text === editor.getCMValue('body')) return;
        const c = canvas();
        editor.setCMValue('body', text);
        if (c && opts && Array.isArray(opts.select) && typeof c.keepPaths === 'function') c.keepPaths(opts.select);
        editor.markDirty();
        editor.updatePreview();
      },
      // Near the selection, as the canvas's own inserts go.
      insertNear(markup) {
        const edits = editor.canvasEdits;
        if (edits && typeof edits.insertIntoSlide === 'function') return edits.insertIntoSlide(markup);
        return editor.insertElement(markup);
      },
    };
    const structured = () => editor.editMode !== 'visual' && editor.activePane !== 'raw';
    const codeRange = () => {
      const cm = editor.getActiveCM();
      if (!cm || !structured() || !cm.somethingSelected()) return null;
      const done = () => {
        editor.markDirty();
        editor.updatePreview();
      };
      return {
        text: cm.getSelection(),
        replace: (t) => {
          cm.replaceSelection(t);
          done();
        },
        cut: () => {
          cm.replaceSelection('');
          done();
        },
      };
    };
    const pxPerVmin = () => {
      const f = $('visual-preview');
      return f && f.clientWidth && f.clientHeight ? Math.min(f.clientWidth, f.clientHeight) / 100 : 0;
    };
    const afterWrite = async () => {
      if (typeof editor.markClean === 'function') editor.markClean();
      await editor.loadSlide(editor.currentSlideIndex);
      rebuildPanel();
    };
    const commitPanes = async () => (editor.isDirty ? editor.saveCurrentSlide() : true);
    const effectsCss = (s) => (has('SlideEffects')
      ? SlideEffects.effectsCssFor(s.transition || null, SlideEffects.bodyOf(s.html), s.transition_source) : '');
    const confirm = (question, o) => editor.confirmDialog((o && o.message) || question, { title: question, ok: o && o.ok });
    ctx = { editor, canvas, selection, source, codeRange, pxPerVmin, afterWrite, commitPanes, effectsCss, confirm };
    return ctx;
  }

  // The ribbon keeps one handler per control; without it a plain click listener does.
  // Registered again once the start-up steps are through: the ribbon's own steps, which run later, set
  // stand-ins for some of these controls until their piece takes them over.
  const handle = () => (has('Ribbon') && typeof Ribbon.handle === 'function' ? (id, fn) => {
    Ribbon.handle(id, fn);
    Promise.resolve().then(() => Ribbon.handle(id, fn));
  } : null);
  function click(id, fn) {
    const h = handle();
    if (h) return h(id, fn);
    const el = $(id);
    if (el) el.addEventListener('click', fn);
    return undefined;
  }

  // The deck's page shape, read again whenever the canvas loads a slide (the slide size controls change it).
  let size = null;
  const slideSize = () => size;
  // The editor whose deck's size is read: the one the tools started with.
  let sizeOf = null;
  async function readSize(editor) {
    sizeOf = editor;
    try {
      const stored = await editor.invoke('get_slide_size', {});
      size = has('SlideSize') ? SlideSize.normalise(stored) : stored;
    } catch {
      size = null;
    }
    pageShape(size);
    if (tools.view) tools.view.layoutCanvas();
  }

  // The open deck's slide size read again, before a deck that is opening is drawn: its first picture is
  // laid out for the deck's own page, not the one the editor had before.
  const readDeckSize = () => (sizeOf ? readSize(sizeOf) : Promise.resolve());

  // The page's shape for the thumbnails and the side preview (editor.css): a fixed page's own, else 16:9.
  function pageShape(s) {
    const root = document.documentElement;
    if (s && s.mode === 'fixed' && s.width > 0 && s.height > 0) {
      const r = has('SlideSize') ? SlideSize.ratio(s.width, s.height) : { w: s.width, h: s.height };
      root.style.setProperty('--qv-page-aspect', r.w + ' / ' + r.h);
      root.style.setProperty('--qv-page-ratio', String(s.width / s.height));
    } else {
      root.style.removeProperty('--qv-page-aspect');
      root.style.removeProperty('--qv-page-ratio');
    }
  }

  const rebuildPanel = () => (has('SlidePanel') && typeof SlidePanel.refreshSlidePanel === 'function' ? SlidePanel.refreshSlidePanel() : null);

  const designWidth = () => {
    const s = slideSize();
    return s && s.mode === 'fixed' && s.width > 0 ? s.width : DESIGN_WIDTH;
  };

  // A slide dragged in the sorter: the whole new order in one change, then the moved slide is the open one.
  async function moveSlide(editor, from, to) {
    if (has('SlideOps') && typeof SlideOps.reorderSlide === 'function') {
      const moved = await SlideOps.reorderSlide(from, to);
      if (moved && tools.sorter) await tools.sorter.render();
      return moved;
    }
    const c = context(editor);
    try {
      if (!(await c.commitPanes())) return undefined;
      const total = await editor.invoke('get_total_slides');
      const order = [...Array(total).keys()];
      order.splice(to, 0, order.splice(from, 1)[0]);
      await editor.invoke('reorder_slides', { newOrder: order });
      if (typeof editor.markClean === 'function') editor.markClean();
      await editor.loadSlide(to);
      rebuildPanel();
      if (tools.sorter) await tools.sorter.render();
    } catch (e) {
      editor.toast('Could not move the slide: ' + (e && e.message ? e.message : String(e)), 'error');
    }
    return undefined;
  }

  const STEPS = {
    initView(editor) {
      if (!has('ViewControls')) return;
      const c = context(editor);
      if ($('slide-sorter') && has('SlideSorter')) {
        tools.sorter = SlideSorter.create({
          container: $('slide-sorter'), invoke: editor.invoke, current: () => editor.currentSlideIndex,
          loadSlide: (i) => editor.loadSlide(i), toDesign: () => tools.view.setWorkspace('design'),
          moveSlide: (from, to) => moveSlide(editor, from, to),
          pageSize: () => {
            const s = slideSize();
            return s && s.mode === 'fixed' ? { width: s.width, height: s.height } : { width: 1920, height: 1080 };
          },
          showFrame: (frame, html, slide) => (has('SlideFrame') ? SlideFrame.show(frame, html, { slide }) : undefined),
        });
      }
      tools.view = ViewControls.create({
        el: $, handle: handle(), invoke: editor.invoke, setEditMode: editor.setEditMode, editMode: () => editor.editMode,
        size: () => slideSize(),
        canvas: {
          setSelectMode: (on) => {
            const cv = c.canvas();
            if (cv && typeof cv.setSelectMode === 'function') cv.setSelectMode(on);
          },
          clearSelection: () => c.selection.clear(),
        },
        redrawSlideList: rebuildPanel,
        manipulator: () => tools.manipulator || null, sorter: tools.sorter,
        uiTheme: has('UiTheme') ? UiTheme : null, wheelZoom: has('QuorWheelZoom') ? QuorWheelZoom : null,
        panes: has('Panes') ? Panes : null, dialogOpen: () => [...document.querySelectorAll('.modal')].some((m) => !m.hidden && !m.classList.contains('hidden')),
        log: (...a) => console.log('[quorvine]', ...a),
      });
      tools.view.loadPrefs();
      readSize(editor);
      attachCanvas(editor);
      follow(editor);
      fillTileIcons(document);
      const presenter = $('view-presenter-mode');
      if (presenter && typeof editor.presenterView === 'function') click('view-presenter-mode', () => editor.presenterView());
    },
    initFontAndParagraph(editor) {
      if (!has('FormatCommands')) return;
      const c = context(editor);
      tools.format = FormatCommands.create({
        el: $, handle: handle(), selection: c.selection, source: c.source, codeRange: c.codeRange, toast: editor.toast, invoke: editor.invoke,
        prompt: (q, o) => (has('SlideOps') && typeof SlideOps.promptDialog === 'function' ? SlideOps.promptDialog(q, o)
          : Promise.resolve(globalThis.prompt(q, o.value))),
        pxPerVmin: c.pxPerVmin,
      });
    },
    initFormatPainter(editor) {
      if (!has('ElementCommands')) return;
      const c = context(editor);
      tools.elements = ElementCommands.create({
        el: $, handle: handle(), selection: c.selection, source: c.source,
        code: {
          range: c.codeRange,
          focused: () => {
            const cm = editor.getActiveCM();
            return !!cm && cm.hasFocus();
          },
          insertAtCursor: (t) => editor.insertAtCursor(t),
        },
        systemClipboard: navigator.clipboard || { writeText: async () => {}, readText: async () => null },
        images: has('ClipboardImages') ? ClipboardImages : null,
        toast: editor.toast, invoke: editor.invoke, pictureStyle: PICTURE_STYLE,
        setCopyCursor: (on) => {
          const cv = c.canvas();
          if (cv && typeof cv.setPainting === 'function') cv.setPainting(on);
        },
      });
      // The editor's Escape asks this first.
      globalThis.formatPainterOff = () => tools.elements.stopPainter();
      document.addEventListener('paste', (e) => {
        if (!$('editor') || $('editor').hidden) return;
        tools.elements.pasteImage(e);
      });
    },
    initFindReplace(editor) {
      if (!has('FindDialog') || !has('FindReplace') || !$('find-modal')) return;
      const c = context(editor);
      tools.find = FindDialog.create({
        modal: $('find-modal'), invoke: editor.invoke, model: FindReplace, commitPanes: c.commitPanes,
        currentSlide: () => editor.currentSlideIndex, openSlide: (i) => editor.loadSlide(i), afterWrite: c.afterWrite,
        toast: editor.toast, confirm: c.confirm, effectsCss: c.effectsCss,
        selectionText: () => {
          const s = c.selection.primary();
          return s && typeof s.text === 'string' ? s.text.trim() : null;
        },
      });
      for (const [id, focus] of [['home-find', 'find'], ['home-replace', 'replace']]) click(id, () => tools.find.open(focus));
    },
    initLayout(editor) {
      if (!has('LayoutDialog') || !has('SlideLayout') || !$('layout-modal')) return;
      const c = context(editor);
      // The whole template list (built-in, site, saved) from the Design tab's template picker when there is one.
      const picker = () => {
        const d = editor.design;
        return d && d.picker && typeof d.picker.allTemplates === 'function' ? d.picker : null;
      };
      const list = () => {
        if (picker()) return picker().allTemplates();
        return has('SlideTemplates') ? SlideTemplates.combine([], []) : [];
      };
      const builtins = () => (has('SlideTemplates') ? SlideTemplates.SLIDE_TEMPLATES : []);
      tools.layout = LayoutDialog.create({
        modal: $('layout-modal'), invoke: editor.invoke, model: SlideLayout, slideDoc: SlideDoc,
        parser: (markup) => new DOMParser().parseFromString('<!DOCTYPE html><html><body>' + markup + '</body></html>', 'text/html'),
        templates: list,
        resolveTheme: (html) => {
          const d = editor.design;
          if (d && typeof d.resolve === 'function') return d.resolve({ html });
          return has('SlideTemplates') ? SlideTemplates.resolveTemplate(html, null) : html;
        },
        // The picker's own grid, a click on a template applying it.
        drawGrid: (grid, templates, pick) => {
          const p = picker();
          if (p && typeof p.populateTemplateGrid === 'function' && grid.id) {
            return p.populateTemplateGrid(grid.id, (i) => pick(p.allTemplates()[i]));
          }
          grid.textContent = '';
          for (const t of templates) {
            const b = document.createElement('button');
            b.type = 'button';
            b.className = 'layout-template';
            b.textContent = t.name;
            b.addEventListener('click', () => pick(t));
            grid.appendChild(b);
          }
          return undefined;
        },
        builtinCss: () => builtins().map((t) => SlideDoc.parseSlideDocument(t.html).css),
        builtinBodies: () => builtins().map((t) => SlideDoc.parseSlideDocument(t.html).body),
        commitPanes: c.commitPanes,
        picked: () => (has('SlidePanel') && Array.isArray(SlidePanel.slideSelection) ? SlidePanel.slideSelection : []),
        current: () => editor.currentSlideIndex, afterWrite: c.afterWrite, toast: editor.toast, effectsCss: c.effectsCss,
      });
      click('btn-layout', () => tools.layout.open());
      click('btn-reset-slide', () => tools.layout.reset());
    },
    initArrangeAndAnimate(editor) {
      if (!has('ArrangeCommands')) return;
      const c = context(editor);
      tools.arrange = ArrangeCommands.create({
        el: $, handle: handle(), selection: c.selection, source: c.source, toast: editor.toast, designWidth: () => designWidth(editor),
        parseBody: (t) => new DOMParser().parseFromString('<!DOCTYPE html><html><body>' + t + '</body></html>', 'text/html').body,
      });
      tools.arrange.sync();
      attachCanvas(editor);
      follow(editor);
      // The Home tab's Arrange menu runs the same commands as the Arrange tab.
      if (has('RibbonGallery') && $('home-btn-arrange') && $('home-arrange-gallery')) {
        const icon = (name) => (has('Icons') && Icons.ICONS && typeof Icons.ICONS[name] === 'string' ? Icons.ICONS[name] : '');
        const items = [
          ['front', 'Bring to front', 'front', () => tools.arrange.order('front')],
          ['back', 'Send to back', 'back', () => tools.arrange.order('back')],
          ['down', 'Bring forward', 'bringForward', () => tools.arrange.order('down')],
          ['up', 'Send backward', 'sendBackward', () => tools.arrange.order('up')],
          ['left', 'Align left', 'objLeft', () => tools.arrange.align('left')],
          ['centre', 'Align centre', 'objCentre', () => tools.arrange.align('center')],
          ['right', 'Align right', 'objRight', () => tools.arrange.align('right')],
        ].map(([id, name, drawing, run]) => ({ id, name, icon: icon(drawing), run }));
        tools.arrangeMenu = RibbonGallery.create({
          expander: $('home-btn-arrange'), panel: $('home-arrange-gallery'), items, idPrefix: 'arrange-', onPick: (item) => item.run(),
        });
      }
    },
  };

  // The resize handles live on the canvas overlay: made once with the canvas. The editor gives the primary
  // selection only while exactly one object is selected (several are moved, aligned and grouped, not
  // resized). A resize holds the opposite edges: the drift is measured at the next selection report.
  function attachCanvas(editor) {
    const c = context(editor);
    const overlay = $('canvas-overlay');
    if (!overlay || !has('Manipulate') || tools.manipulator) return;
    const styleSelection = (styles) => {
      const s = c.selection.primary();
      if (!s) return;
      const next = SourceEdits.stylesAt(c.source.getBody(), [{ path: s.path, styles }]);
      if (next === null) editor.toast('Selection is out of date, click the element again', 'error');
      else c.source.setBody(next, { select: [s.path] });
    };
    tools.manipulator = Manipulate.createManipulator(overlay, {
      getSelection: () => c.selection.primary(),
      getViewport: () => {
        const f = $('visual-preview');
        return f ? { width: f.clientWidth, height: f.clientHeight } : null;
      },
      onBegin: () => {},
      onResize: (styles, anchor) => {
        const s = c.selection.primary();
        tools.anchor = s ? { path: s.path.join('.'), anchor } : null;
        styleSelection(styles);
      },
      onMove: (styles) => styleSelection(styles),
      onCommit: () => {},
      onCancel: () => {},
      snap: (kind, dir, rect, dx, dy) => (tools.view ? tools.view.snap(kind, dir, rect, dx, dy) : null),
    });
  }

  // The canvas's reports reach the tools: selections, drags finished in the frame, the slide's console,
  // and Ctrl-wheels inside the frame (Escape there reaches the painter through the editor).
  let followed = false;
  function follow(editor) {
    const c = context(editor);
    const cv = c.canvas();
    if (followed || !cv || typeof cv.on !== 'function') return;
    followed = true;
    cv.on('select', (p) => selectionChanged(p && Array.isArray(p.path) ? described(p) : null));
    cv.on('moved', (p) => {
      if (!p || !(Number.isFinite(p.dx) && Number.isFinite(p.dy))) return;
      if (c.selection.list().length > 1 && tools.arrange) tools.arrange.moveAll(p.dx, p.dy);
      else if (tools.manipulator) tools.manipulator.moveBy(p.dx, p.dy);
    });
    cv.on('console', (p) => tools.view && tools.view.addConsoleLine(p || {}));
    cv.on('ready', () => readSize(editor));
    cv.on('wheel', (p) => {
      if (!tools.view || !has('QuorWheelZoom') || !p) return;
      const factor = QuorWheelZoom.factorFor({ deltaY: p.deltaY, deltaMode: p.deltaMode });
      if (factor !== 1) tools.view.zoomTo(tools.view.currentPct() * factor);
    });
    // Each new frame starts an empty console.
    if (typeof cv.show === 'function' && Object.isExtensible(cv)) {
      const show = cv.show;
      cv.show = (html) => {
        if (tools.view) tools.view.resetConsole();
        return show(html);
      };
    }
  }

  function correctAnchor(sel) {
    const held = tools.anchor;
    tools.anchor = null;
    if (!held || !sel || !sel.rect || sel.path.join('.') !== held.path || !tools.manipulator) return;
    const d = Manipulate.anchorCorrection(held.anchor, sel.rect);
    if (d.dx !== 0 || d.dy !== 0) tools.manipulator.moveBy(d.dx, d.dy);
  }

  // Tiles and lines that carry their own label name their drawing in data-icon.
  function fillTileIcons(root) {
    const set = has('Icons') && Icons.ICONS ? Icons.ICONS : null;
    if (!set) return;
    for (const el of (root || document).querySelectorAll('.ribbon-tile[data-icon], .ribbon-line[data-icon]')) {
      const slot = el.querySelector('.tile-icon, .line-icon');
      const drawing = set[el.dataset.icon];
      if (slot && typeof drawing === 'string') slot.innerHTML = drawing;
    }
  }

  function run(name, editor) {
    const fn = STEPS[name];
    if (fn) fn(editor);
  }

  // The canvas reports a new selection: the boxes, font boxes, Selection box and painter follow it.
  function selectionChanged(sel) {
    correctAnchor(sel);
    if (tools.manipulator) tools.manipulator.refresh();
    if (tools.elements && tools.elements.selectionReported(sel)) return;
    if (tools.arrange) tools.arrange.sync();
    if (tools.format) tools.format.sync();
  }

  // Find and Replace with the Find ("find") or the Replace ("replace") field focused; false without it.
  function openFind(focus) {
    if (!tools.find) return false;
    tools.find.open(focus);
    return true;
  }

  // Keys of these tools; answers true when the key was used.
  function key(e, typing) {
    const mod = e.ctrlKey || e.metaKey;
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (mod && !e.altKey && !e.shiftKey && (k === 'f' || k === 'h') && tools.find) {
      e.preventDefault();
      openFind(k === 'h' ? 'replace' : 'find');
      return true;
    }
    if (mod && !e.altKey && !e.shiftKey && k === 'd' && !typing && tools.elements && ctx && ctx.selection.list().length) {
      e.preventDefault();
      tools.elements.duplicateElement();
      return true;
    }
    return false;
  }

  return Object.freeze({ run, attachCanvas, selectionChanged, fillTileIcons, key, openFind, readDeckSize, tools, STEPS: Object.freeze(Object.keys(STEPS)) });
})();
