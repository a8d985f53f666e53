// RibbonCommands: what the ribbon's controls do in the editor. The Home, Insert, Design and Review commands,
// the deck-setting dialogs, the Transitions and Animate pickers and the Slide Show tab, each wired to the
// editor through the few calls it hands in. A piece this build lacks says so when its control is used.
// Needs Ribbon; uses ActionDialog, FieldsDialog, SlideSizeControls, GlobalCssDialog, CommentsDialog,
// EffectPickers, ShowControls and the later insert pieces where the page has them.
'use strict';

const RibbonCommands = (() => {
  const TEXT_BOX = '<p data-qv-role="body">Your text here</p>';
  const LIST = '\n<ul>\n  <li>Item one</li>\n  <li>Item two</li>\n  <li>Item three</li>\n</ul>\n';
  const LINK = '<a href="#" style="color: var(--qv-accent);">Link text</a>';
  // The dialogs and pickers come in files of their own, loaded before this one; later pieces by name.
  const OWN = {
    ActionDialog: () => (typeof ActionDialog !== 'undefined' ? ActionDialog : null),
    FieldsDialog: () => (typeof FieldsDialog !== 'undefined' ? FieldsDialog : null),
    GlobalCssDialog: () => (typeof GlobalCssDialog !== 'undefined' ? GlobalCssDialog : null),
    CommentsDialog: () => (typeof CommentsDialog !== 'undefined' ? CommentsDialog : null),
    SlideSizeControls: () => (typeof SlideSizeControls !== 'undefined' ? SlideSizeControls : null),
    EffectPickers: () => (typeof EffectPickers !== 'undefined' ? EffectPickers : null),
    ShowControls: () => (typeof ShowControls !== 'undefined' ? ShowControls : null),
  };
  const has = (name) => (Object.prototype.hasOwnProperty.call(OWN, name) ? OWN[name]() : Ribbon.module(name));

  // ctx (from the editor): {invoke, toast, notAvailable(what), currentIndex(), totalSlides(), saveIfDirty(),
  // saveCurrentSlide(), reloadSlide(), refreshDeckCss(), redrawPreview(), insertElement(html), undo(),
  // presenterView(), enterShow(index), addSlideAfter(i), duplicateSlide(i), deleteSlide(i), canvasView() and
  // canvasEdits() (the canvas controller and its source edits, or null),
  // bodyHtml(), frames() → the preview frames, transition: {importedSource(), importedValue(), setEdited(v),
  // forgetImported(), markChanged()}, refreshThumbnails (optional), applyFrameShape (optional)}.
  // Each part is started by its own step of the editor, so that one failing leaves the others working;
  // each answers what the editor keeps (a dialog, a picker) or null where the page lacks the piece.
  const page = (doc) => doc || document;
  const byId = (doc) => (id) => page(doc).getElementById(id);

  function home(ctx) {
    Ribbon.handle('btn-new-slide', () => ctx.addSlideAfter(ctx.currentIndex()));
    Ribbon.handle('btn-duplicate', () => ctx.duplicateSlide(ctx.currentIndex()));
    Ribbon.handle('btn-delete-slide', () => ctx.deleteSlide(ctx.currentIndex()));
    Ribbon.handle('btn-undo', () => ctx.undo());
    Ribbon.handle('home-select-all', () => {
      const canvas = typeof ctx.canvasView === 'function' ? ctx.canvasView() : null;
      if (!canvas || typeof canvas.editCommand !== 'function') {
        ctx.toast('Open a slide first', 'info');
        return undefined;
      }
      return canvas.editCommand('selectAll');
    });
    Ribbon.handle('home-btn-arrange', () => Ribbon.activateTab('arrange'));
    // As Ctrl+F and Ctrl+H do, until the dialog's piece takes these over with handlers of its own.
    for (const [id, mode] of [['home-find', 'find'], ['home-replace', 'replace']]) {
      Ribbon.handle(id, () => {
        const p = has('FindReplace');
        if (p && typeof p.open === 'function') return p.open(mode);
        return ctx.notAvailable('Find and Replace');
      });
    }
  }

  // The File page's audio export: the narration track alone, where the deck has one.
  function file(ctx) {
    Ribbon.handle('btn-file-export-audio', async () => {
      try {
        const saved = await ctx.invoke('export_narration');
        if (typeof saved === 'string' && saved !== '') ctx.toast('Audio exported.', 'success');
      } catch (e) {
        ctx.toast(e && typeof e.message === 'string' ? e.message : String(e), 'error');
      }
    });
  }

  function insert(ctx) {
    Ribbon.handle('btn-insert-textbox', () => ctx.insertElement(TEXT_BOX));
    Ribbon.handle('btn-insert-list', () => ctx.insertElement(LIST));
    Ribbon.handle('btn-insert-link', () => ctx.insertElement(LINK));
    Ribbon.handle('btn-insert-screenshot', () => {
      const p = has('DeckScreenshot');
      if (p && typeof p.open === 'function') return p.open();
      ctx.toast('Screenshots are not available in this build', 'error');
      return undefined;
    });
    Ribbon.handle('btn-insert-diagram', () => {
      const p = has('DeckSmartDiagram');
      if (p && typeof p.open === 'function') return p.open();
      ctx.toast('Smart Diagram is not available in this build', 'error');
      return undefined;
    });
  }

  const selected = () => Ribbon.selection;

  function actions(ctx, doc) {
    if (!has('ActionDialog') || !byId(doc)('action-modal')) return null;
    return ActionDialog.install({
        invoke: ctx.invoke, toast: ctx.toast, currentIndex: ctx.currentIndex,
        selection: () => {
          const s = selected();
          return s ? { action: s.action === undefined ? null : s.action, actionTip: s.actionTip === undefined ? null : s.actionTip } : null;
        },
        setAction: async (change) => {
          const s = selected();
          if (!s || typeof s.setAction !== 'function') throw new Error('Select an element on the slide first');
          return s.setAction(change);
        },
      }, page(doc));
  }

  function fields(ctx, doc) {
    if (!has('FieldsDialog') || !byId(doc)('fields-modal')) return null;
    return FieldsDialog.install({
      invoke: ctx.invoke, toast: ctx.toast, currentIndex: ctx.currentIndex, saveIfDirty: ctx.saveIfDirty,
      reloadSlide: ctx.reloadSlide, refreshThumbnails: ctx.refreshThumbnails,
    }, page(doc));
  }

  function globalCss(ctx, doc) {
    if (!has('GlobalCssDialog') || !byId(doc)('global-css-modal')) return null;
    return GlobalCssDialog.install({
      invoke: ctx.invoke, toast: ctx.toast, refreshPreviewStyles: ctx.refreshDeckCss, redrawPreview: ctx.redrawPreview,
    }, page(doc));
  }

  function comments(ctx, doc) {
    if (!has('CommentsDialog') || !byId(doc)('comments-modal')) return null;
    return CommentsDialog.install({ invoke: ctx.invoke, toast: ctx.toast, currentIndex: ctx.currentIndex }, page(doc));
  }

  function slideSize(ctx, doc) {
    const root = byId(doc)('slide-size-group');
    if (!has('SlideSizeControls') || !root) return null;
    return SlideSizeControls.create({
      invoke: ctx.invoke, toast: ctx.toast, saveIfDirty: ctx.saveIfDirty, reloadSlide: ctx.reloadSlide,
      refreshThumbnails: ctx.refreshThumbnails, applyFrameShape: ctx.applyFrameShape,
    }, root);
  }

  // A CSS animation only runs when its document loads: the preview frames are cleared and drawn again.
  const replayer = (ctx) => () => {
    if (has('EffectPickers')) EffectPickers.replay({ frames: ctx.frames(), redraw: ctx.redrawPreview });
  };

  function transitions(ctx, doc) {
    if (!has('EffectPickers')) return null;
    const $ = byId(doc);
    return EffectPickers.transitions({
        el: {
          strip: $('transition-strip'), expander: $('transition-more'), panel: $('transition-panel'),
          select: $('slide-transition'), direction: $('transition-direction'), note: $('transition-note'),
          applyAll: $('transition-apply-all'), preview: $('transition-preview'),
        },
        invoke: ctx.invoke, toast: ctx.toast,
        editor: { ...ctx.transition, bodyHtml: ctx.bodyHtml, replay: replayer(ctx) },
      });
  }

  function animations(ctx, doc) {
    if (!has('EffectPickers')) return null;
    const $ = byId(doc);
    const picker = EffectPickers.animations({
        el: {
          strip: $('animation-strip'), expander: $('animation-more'), panel: $('animation-panel'),
          duration: $('anim-duration'), delay: $('anim-delay'), clear: $('anim-clear'), preview: $('anim-preview'),
        },
        toast: ctx.toast,
        selection: {
          startTag: () => {
            const s = selected();
            return s && typeof s.startTag === 'string' ? s.startTag : null;
          },
          mutate: async (change) => {
            const s = selected();
            if (!s || typeof s.mutate !== 'function') throw new Error('Select an element on the slide first');
            return s.mutate(change);
          },
        },
        replay: replayer(ctx),
      });
    Ribbon.onSelection(() => picker.refresh());
    return picker;
  }

  function slideShow(ctx, doc) {
    const show = has('ShowControls') ? ShowControls.create({
      invoke: ctx.invoke, toast: ctx.toast, enter: ctx.enterShow, doc: page(doc),
      editor: { currentIndex: ctx.currentIndex, totalSlides: ctx.totalSlides, saveCurrentSlide: ctx.saveCurrentSlide },
      hiddenChanged: (index, hidden) => (has('DeckNarration') ? DeckNarration.hiddenChanged(index, hidden) : undefined),
    }) : null;
    Ribbon.handle('show-from-start', () => (show ? show.fromBeginning() : ctx.notAvailable('The slide show')));
    Ribbon.handle('show-from-here', () => (show ? show.fromCurrent() : ctx.notAvailable('The slide show')));
    Ribbon.handle('show-presenter', () => ctx.presenterView());
    return show;

  }

  // ---- the canvas's selection ----

  // A canvas selection as the ribbon reads it. d: the canvas's description of the selected element ({tag,
  // role, path, action, actionTip}); edits: the canvas's source edits ({mutateSelection(fn)}); body(): the
  // body pane's text, in which the element's start tag is found by its path.
  const START_TAG = /^<[^\s/>]+(?:\s+[^\s"'=/>]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*\s*\/?>/;
  function selectionInfo(d, edits, body) {
    if (!d || typeof d !== 'object') return null;
    const startTag = () => {
      const text = typeof body === 'function' ? body() : '';
      const range = Array.isArray(d.path) && typeof SlideDoc !== 'undefined' ? SlideDoc.findElementRange(text, d.path) : null;
      const m = range ? START_TAG.exec(text.slice(range.start, range.end)) : null;
      return m ? m[0] : null;
    };
    const mutate = (change) => {
      if (!edits || typeof edits.mutateSelection !== 'function') throw new Error('Select an element on the slide first');
      return Promise.resolve(edits.mutateSelection((el) => change(el)));
    };
    const setOrDrop = (el, name, value) => {
      if (value === null || value === undefined || value === '') el.removeAttribute(name);
      else el.setAttribute(name, value);
    };
    return {
      role: typeof d.role === 'string' ? d.role : null,
      tagName: typeof d.tag === 'string' ? d.tag : '',
      chartType: typeof d.chartType === 'string' ? d.chartType : null,
      path: Array.isArray(d.path) ? d.path.slice() : null,
      action: typeof d.action === 'string' ? d.action : null,
      actionTip: typeof d.actionTip === 'string' ? d.actionTip : null,
      get startTag() {
        return startTag();
      },
      mutate,
      setAction: ({ action, actionTip }) => mutate((el) => {
        setOrDrop(el, 'data-qv-action', action);
        setOrDrop(el, 'data-qv-action-tip', action === null ? null : actionTip);
      }),
    };
  }

  // Follows the canvas's selection where the canvas offers its events (on('select', fn)).
  function followCanvas(ctx) {
    const canvas = typeof ctx.canvasView === 'function' ? ctx.canvasView() : null;
    if (!canvas || typeof canvas.on !== 'function') return null;
    return canvas.on('select', (d) => {
      const edits = typeof ctx.canvasEdits === 'function' ? ctx.canvasEdits() : null;
      Ribbon.selectionChanged(selectionInfo(d, edits, ctx.bodyHtml));
    });
  }

  return Object.freeze({
    TEXT_BOX, LIST, LINK, home, file, insert, actions, fields, globalCss, comments, slideSize, transitions, animations, slideShow, selectionInfo,
    followCanvas,
  });
})();
