// EditorPreview: the slide drawn from the panes on the canvas and in the side preview, the neighbours kept
// ready in frames behind the canvas, and the edit modes with the split view's divider. Part of the editor
// (editor.js).
'use strict';

const EditorPreview = (() => {
  const { $, errText, invoke, panelDo, piece, state, toast } = EditorCore;

  // ---- preview and edit modes ----

  const PREVIEW_DEBOUNCE_MS = 500;
  const PREVIEW_DESIGN_WIDTH = 960;
  let previewTimer = null;

  function withDeckStylesForPreview(html) {
    const css = [state.themeCss, state.globalCss].filter((t) => t).join('\n');
    if (css === '') return html;
    const block = '<style data-qv-preview-styles>' + css + '</style>';
    const head = /<head(?:[\t\n\f\r ][^>]*)?>/i.exec(html);
    return head ? html.slice(0, head.index + head[0].length) + block + html.slice(head.index + head[0].length) : block + html;
  }

  async function refreshDeckCss() {
    const read = async (cmd) => {
      try {
        const v = await invoke(cmd);
        return typeof v === 'string' ? v : '';
      } catch (e) {
        console.error('[quorvine] ' + cmd + ' failed:', e);
        return '';
      }
    };
    const [theme, global] = await Promise.all([read('get_theme_css'), read('get_global_css')]);
    state.themeCss = theme;
    state.globalCss = global;
  }

  // Every slide in a frame comes with the slide frames' own policy, which keeps it off every network, and
  // the loop guard: a slide being edited runs half-typed script.
  // `index`: the deck slide it is, when it is one.
  function showInFrame(frame, html, index) {
    const policy = piece('SlideFrame');
    if (policy && typeof policy.show === 'function') policy.show(frame, html, Number.isInteger(index) ? { slide: index } : undefined);
  }

  const canvasShown = () => {
    const stack = $('canvas-stack');
    return !!stack && !stack.hidden;
  };

  // The open slide's thumbnail in the slide list follows the edits the panes hold; once they are written the
  // panel's rebuild shows the slide as stored.
  function drawThumbnail(index, shown) {
    if (state.isDirty && state.panesHold === index) panelDo('showSlideThumbnail', index, shown);
  }

  // Never throws: a half-built preview is said, not passed over.
  async function updatePreview() {
    const run = ++state.previewRun;
    try {
      if (!EditorPanes.slideEnvelope || state.panesBehind !== null) return;
      const index = state.currentSlideIndex;
      const edited = EditorPanes.getEditorContent();
      const html = await inlinedCopy(edited, index);
      if (run !== state.previewRun) return;
      const shown = withDeckStylesForPreview(html);
      const frame = $('visual-preview');
      const side = $('slide-preview');
      EditorUnsaved.sandboxFor(frame, index);
      EditorUnsaved.sandboxFor(side, index);
      const drawSide = () => {
        if (run !== state.previewRun || !side || state.sideHtml === shown) return;
        state.sideHtml = shown;
        showInFrame(side, shown, index);
      };
      // After an inline text edit the frame already shows the words typed there.
      const shows = EditorCanvas.edits && EditorCanvas.edits.frameShows;
      if (shows && (shows.index !== index || shows.html !== edited)) EditorCanvas.edits.frameShows = null;
      else if (shows && frame && canvasShown()) state.frameHtml = shown;
      if (frame && canvasShown() && state.frameHtml !== shown) {
        state.frameHtml = shown;
        if (EditorCanvas.edits) EditorCanvas.edits.frameShows = null;
        // The small side preview waits for the canvas, which is the one the person is looking at.
        frame.addEventListener('load', drawSide, { once: true });
        if (EditorCanvas.view) EditorCanvas.view.show(shown, index);
        else showInFrame(frame, shown, index);
      } else {
        drawSide();
      }
      drawThumbnail(index, shown);
      // The outline reads the body pane, so it follows every refresh.
      if (piece('InsertLibrary')) piece('InsertLibrary').refreshOutline();
    } catch (e) {
      console.error('[quorvine] preview failed:', e);
      toast('Preview could not be refreshed: ' + errText(e), 'error');
    }
  }

  // The slide with deck images and models inlined and its header, footer and size blocks applied, or as
  // written when that cannot be done.
  async function inlinedCopy(html, index) {
    try {
      const inlined = await invoke('inline_slide_images', { html, index });
      if (typeof inlined === 'string') return inlined;
    } catch (_) {
      // The slide as written.
    }
    return html;
  }

  // ---- the slides beside the open one, ready on the canvas ----

  // The slides next to the open one are loaded, as the canvas would show them, in frames kept out of
  // sight behind it; moving to one of them makes its frame the canvas at once, and the panes follow. Each
  // prepared copy is taken only when the slide and the deck's styles are still what it was made from.
  const AHEAD = [1, -1];
  // Per spare frame: { index, html (the stored slide), styles, shown (the displayed copy) }.
  const ahead = new Map();
  let spareFrames = [];

  const deckStylesKey = () => state.themeCss + '\n' + state.globalCss;

  // Resolves once the page has painted what was just changed (or soon, where no frame is painted).
  const afterPaint = () => new Promise((resolve) => {
    const late = setTimeout(resolve, 100);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(late);
      resolve();
    }, 0)));
  });

  const aheadOn = () => !!EditorCanvas.view && spareFrames.length > 0 && canvasShown() && globalThis.__qvPrepareAhead !== false;

  function makeSpareFrames() {
    const canvasFrame = $('canvas-frame');
    const overlay = $('canvas-overlay');
    if (!canvasFrame || !overlay) return;
    // One for each neighbour and one for the row pointed at.
    spareFrames = [...AHEAD, 'pointed'].map(() => {
      const f = document.createElement('iframe');
      f.className = 'canvas-spare';
      f.setAttribute('sandbox', 'allow-scripts');
      f.setAttribute('aria-hidden', 'true');
      f.tabIndex = -1;
      f.title = 'Slide';
      canvasFrame.insertBefore(f, overlay);
      return f;
    });
  }

  // Another deck: nothing prepared for the one before is taken.
  function dropAhead() {
    state.aheadRun += 1;
    for (const f of ahead.keys()) if (EditorCanvas.view) EditorCanvas.view.forget(f);
    ahead.clear();
  }

  // Makes the prepared frame holding exactly this slide the canvas; false when none does.
  function showPrepared(index, raw) {
    if (!aheadOn()) return false;
    for (const [f, a] of ahead) {
      if (a.index !== index) continue;
      ahead.delete(f);
      if (a.html !== raw.html || a.styles !== deckStylesKey() || EditorCanvas.view.preparedIn(f) !== a.shown) {
        EditorCanvas.view.forget(f);
        return false;
      }
      const hadFocus = document.activeElement;
      const before = EditorCanvas.view.adopt(f);
      if (!before) return false;
      before.removeAttribute('id');
      before.classList.add('canvas-spare');
      before.setAttribute('aria-hidden', 'true');
      before.tabIndex = -1;
      f.classList.remove('canvas-spare');
      f.removeAttribute('aria-hidden');
      f.removeAttribute('tabindex');
      f.id = 'visual-preview';
      spareFrames = spareFrames.map((x) => (x === f ? before : x));
      if (hadFocus === before) f.focus();
      state.frameHtml = a.shown;
      if (EditorCanvas.edits) EditorCanvas.edits.frameShows = null;
      return true;
    }
    return false;
  }

  // Whether a move to slide `index` would find it prepared and ready (the read that follows still decides).
  function isPrepared(index) {
    const view = EditorCanvas.view;
    return aheadOn() && [...ahead].some(([f, a]) => a.index === index && view.preparedIn(f) === a.shown);
  }

  // The slides that a move would show at once: their prepared frames are loaded and ready.
  function preparedSlides() {
    const view = EditorCanvas.view;
    if (!view) return [];
    return [...ahead].filter(([f, a]) => view.preparedIn(f) === a.shown).map(([, a]) => a.index).sort((x, y) => x - y);
  }

  // The row the pointer rests on, or is pressed on, is prepared too: a person's pointer reaches a row
  // before the click does, so the click shows a slide that is already drawn.
  const POINTER_REST_MS = 40;
  let pointTimer = null;
  function pointAt(index, pressed) {
    if (!Number.isInteger(index) || index < 0 || index >= state.totalSlides) return;
    if (index === state.pointedSlide && !pressed) return;
    state.pointedSlide = index;
    if (pointTimer) clearTimeout(pointTimer);
    pointTimer = null;
    if (index === state.currentSlideIndex || [...ahead.values()].some((a) => a.index === index)) return;
    pointTimer = setTimeout(() => {
      pointTimer = null;
      prepareAhead();
    }, pressed ? 0 : POINTER_REST_MS);
  }

  // Loads the open slide's neighbours into the spare frames, each read afresh: one whose slide changed
  // since it was prepared is prepared again; a spare nobody needs is emptied.
  async function prepareAhead() {
    const run = ++state.aheadRun;
    if (!aheadOn()) return;
    const at = state.currentSlideIndex;
    const want = AHEAD.map((d) => at + d).filter((i) => i >= 0 && i < state.totalSlides);
    const pointed = state.pointedSlide;
    if (Number.isInteger(pointed) && pointed !== at && pointed < state.totalSlides && !want.includes(pointed)) want.push(pointed);
    const read = await Promise.all(want.map(async (index) => {
      try {
        const raw = await invoke('get_slide_raw', { index });
        return { index, html: raw && typeof raw.html === 'string' ? raw.html : null };
      } catch (_) {
        return { index, html: null };
      }
    }));
    if (run !== state.aheadRun || !aheadOn()) return;
    const styles = deckStylesKey();
    const kept = new Set();
    const todo = [];
    for (const r of read) {
      if (r.html === null) continue;
      const same = [...ahead].find(([, a]) => a.index === r.index && a.html === r.html && a.styles === styles);
      if (same) kept.add(same[0]);
      else todo.push(r);
    }
    const free = spareFrames.filter((f) => !kept.has(f));
    for (const f of free) {
      ahead.delete(f);
      EditorCanvas.view.forget(f);
    }
    for (const r of todo) {
      const f = free.shift();
      if (!f) break;
      const shown = withDeckStylesForPreview(await inlinedCopy(EditorPanes.paneContentOf(r.html), r.index));
      if (run !== state.aheadRun || !aheadOn()) return;
      ahead.set(f, { index: r.index, html: r.html, styles, shown });
      // It may have been the canvas while the deck's scripts were off.
      f.setAttribute('sandbox', 'allow-scripts');
      EditorCanvas.view.prepare(f, shown, r.index);
    }
    // A frame left over holds no slide, and runs none.
    const frames = piece('SlideFrame');
    for (const f of free) if (frames && frames.shownIn(f) !== '') showInFrame(f, '');
  }

  // A selection the editor put aside for its own edit's reload less than this long ago is put aside again,
  // so the debounced redraw that follows the edit keeps it too.
  const KEPT_AGAIN_MS = 900;

  // A redraw asked for while typing is dropped: another slide is coming onto the canvas.
  function cancelDebounced() {
    if (previewTimer) clearTimeout(previewTimer);
    previewTimer = null;
  }

  function updatePreviewDebounced() {
    if (previewTimer) clearTimeout(previewTimer);
    previewTimer = setTimeout(() => {
      previewTimer = null;
      // The end of an inline edit redraws the slide itself.
      if (EditorCanvas.view && EditorCanvas.view.isEditing()) return;
      if (EditorCanvas.view && EditorCanvas.view.keptRecently(KEPT_AGAIN_MS)) EditorCanvas.view.keepSelection();
      updatePreview();
    }, PREVIEW_DEBOUNCE_MS);
  }

  const MODES = { visual: 'Visual', code: 'HTML', split: 'Split' };

  function setEditMode(mode) {
    const m = Object.prototype.hasOwnProperty.call(MODES, mode) ? mode : 'visual';
    state.currentEditMode = m;
    const content = $('editor-content');
    if (content) content.classList.remove('split-mode');
    const code = $('structured-editor');
    const stack = $('canvas-stack');
    if (code) code.hidden = m === 'visual';
    if (stack) stack.hidden = m === 'code';
    const divider = $('split-divider');
    if (divider) divider.hidden = m !== 'split';
    if (m === 'split' && content) content.classList.add('split-mode');
    const status = $('status-mode');
    if (status) status.textContent = MODES[m];
    for (const [id, on] of [['view-design', m === 'visual'], ['view-split', m === 'split']]) {
      const b = $(id);
      if (b) b.setAttribute('aria-pressed', String(on));
    }
    if (m !== 'code') updatePreview();
    if (m !== 'visual') EditorPanes.refreshPaneSoon();
  }

  function initPreviewScaling() {
    const box = document.querySelector('.preview-container');
    const frame = $('slide-preview');
    if (!box || !frame || typeof ResizeObserver === 'undefined') return;
    const scale = () => {
      frame.style.transform = 'scale(' + box.clientWidth / PREVIEW_DESIGN_WIDTH + ')';
    };
    new ResizeObserver(scale).observe(box);
    scale();
  }

  const SPLIT_MIN = 15;
  const SPLIT_MAX = 85;

  function initSplitDivider() {
    const divider = $('split-divider');
    const content = $('editor-content');
    if (!divider || !content) return;
    divider.addEventListener('pointerdown', (down) => {
      down.preventDefault();
      divider.classList.add('dragging');
      content.classList.add('resizing');
      const move = (e) => {
        const box = content.getBoundingClientRect();
        const pct = Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, ((e.clientX - box.left) / Math.max(1, box.width)) * 100));
        content.style.setProperty('--split-code-width', pct + '%');
        EditorPanes.refreshPaneSoon();
      };
      const up = () => {
        divider.classList.remove('dragging');
        content.classList.remove('resizing');
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
        EditorPanes.refreshPaneSoon();
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    });
  }

  return Object.freeze({
    refreshDeckCss, updatePreview, updatePreviewDebounced, cancelDebounced, afterPaint, makeSpareFrames, dropAhead,
    showPrepared, isPrepared, pointAt, prepareAhead, preparedSlides, setEditMode, initPreviewScaling, initSplitDivider,
  });
})();
