// Manipulate: resize handles on the canvas overlay and the gestures they run. The overlay sits in the
// slide frame's own coordinates, so no gesture reaches into the sandboxed frame; a gesture shows on the
// overlay while it runs and is written once, when it ends. Lengths are written in vmin. The box arithmetic is
// pure; createManipulator wires it to an overlay element.
'use strict';

const Manipulate = (() => {
  const HANDLES = Object.freeze({
    nw: [0, 0], n: [0.5, 0], ne: [1, 0], w: [0, 0.5], e: [1, 0.5], sw: [0, 1], s: [0.5, 1], se: [1, 1],
  });
  // No side is made smaller than this: a smaller box could not be caught again by its handles.
  const MIN_PX = 12;

  const vminOf = (viewport) => {
    const w = viewport && viewport.width;
    const h = viewport && viewport.height;
    return w > 0 && h > 0 ? Math.min(w, h) / 100 : 1;
  };
  const vminLength = (px, vmin) => Math.round((px / (vmin > 0 ? vmin : 1)) * 100) / 100 + 'vmin';

  // The box a handle drag would make: a west or north drag moves that edge; sides never under MIN_PX.
  function resizedBox(box, dir, dx, dy) {
    let { x, y, width, height } = box;
    if (dir.includes('e')) width = Math.max(MIN_PX, width + dx);
    if (dir.includes('w')) {
      const right = x + width;
      width = Math.max(MIN_PX, width - dx);
      x = right - width;
    }
    if (dir.includes('s')) height = Math.max(MIN_PX, height + dy);
    if (dir.includes('n')) {
      const bottom = y + height;
      height = Math.max(MIN_PX, height - dy);
      y = bottom - height;
    }
    return { x, y, width, height };
  }

  function resizeStyles(box, dir, dx, dy, vmin) {
    const next = resizedBox(box, dir, dx, dy);
    const styles = {};
    if (dir.includes('e') || dir.includes('w')) styles.width = vminLength(next.width, vmin);
    if (dir.includes('n') || dir.includes('s')) styles.height = vminLength(next.height, vmin);
    return styles;
  }

  // The edges opposite the handle, to hold: how far an element drifts when its size changes depends on its
  // layout (a centred picture moves by half the change), so the drift is measured afterwards and corrected.
  function anchorOf(box, dir) {
    const anchor = {};
    if (dir.includes('w')) anchor.x = { edge: 'right', at: box.x + box.width };
    else if (dir.includes('e')) anchor.x = { edge: 'left', at: box.x };
    if (dir.includes('n')) anchor.y = { edge: 'bottom', at: box.y + box.height };
    else if (dir.includes('s')) anchor.y = { edge: 'top', at: box.y };
    return anchor;
  }

  // The move that puts the held edges back; an axis off by less than a pixel is left alone.
  function anchorCorrection(anchor, rect) {
    let dx = 0;
    let dy = 0;
    if (anchor.x) dx = anchor.x.at - (anchor.x.edge === 'right' ? rect.x + rect.width : rect.x);
    if (anchor.y) dy = anchor.y.at - (anchor.y.edge === 'bottom' ? rect.y + rect.height : rect.y);
    return { dx: Math.abs(dx) >= 1 ? dx : 0, dy: Math.abs(dy) >= 1 ? dy : 0 };
  }

  function moveStyle(transform, dx, dy, vmin) {
    if (typeof Arrange !== 'undefined') return Arrange.change(transform || 'none', { move: [dx, dy] }, vmin);
    const old = transform && transform !== 'none' ? transform + ' ' : '';
    return old + `translate(${vminLength(dx, vmin)}, ${vminLength(dy, vmin)})`;
  }

  // Boxes come as {x, y, w, h} from the canvas or as {left, top, width, height} from the engine.
  const boxOf = (r) => ({ x: r.x ?? r.left, y: r.y ?? r.top, width: r.width ?? r.w, height: r.height ?? r.h });

  // options: getSelection() → {rect, transform} or null; getViewport() → {width, height}; onResize(styles,
  // anchor); onMove(styles); onBegin(kind); onCommit(); onCancel(); snap(kind, dir, rect, dx, dy) → {dx, dy}.
  function createManipulator(overlay, options) {
    const doc = overlay.ownerDocument;
    const layer = doc.createElement('div');
    layer.className = 'manip-layer';
    overlay.appendChild(layer);
    const handles = {};
    for (const dir of Object.keys(HANDLES)) {
      const h = doc.createElement('div');
      h.className = `manip-handle manip-${dir}`;
      h.dataset.dir = dir;
      h.style.position = 'absolute';
      layer.appendChild(h);
      handles[dir] = h;
    }
    let enabled = true;
    let gesture = null;

    const place = (box) => {
      layer.hidden = !box;
      if (!box) return;
      for (const [dir, [fx, fy]] of Object.entries(HANDLES)) {
        handles[dir].style.left = box.x + box.width * fx + 'px';
        handles[dir].style.top = box.y + box.height * fy + 'px';
      }
    };
    const selection = () => (enabled ? options.getSelection() : null);
    function refresh() {
      if (gesture) return;
      const sel = selection();
      place(sel && sel.rect ? boxOf(sel.rect) : null);
    }
    const vmin = () => vminOf(options.getViewport ? options.getViewport() : null);
    const offsets = (e) => {
      let dx = e.clientX - gesture.startX;
      let dy = e.clientY - gesture.startY;
      if (options.snap) {
        const s = options.snap(gesture.kind, gesture.dir, gesture.box, dx, dy);
        if (s) ({ dx, dy } = s);
      }
      return { dx, dy };
    };

    function onDown(e) {
      const dir = e.currentTarget.dataset.dir;
      const sel = selection();
      if (!sel || !sel.rect || gesture) return;
      e.preventDefault();
      e.stopPropagation();
      if (options.onBegin) options.onBegin('resize');
      gesture = { kind: 'resize', dir, box: boxOf(sel.rect), startX: e.clientX, startY: e.clientY, moved: false, dx: 0, dy: 0 };
      doc.body.classList.add('manip-active');
      doc.addEventListener('pointermove', onMoveEvent, true);
      doc.addEventListener('pointerup', onUp, true);
    }
    function onMoveEvent(e) {
      if (!gesture) return;
      const { dx, dy } = offsets(e);
      gesture.dx = dx;
      gesture.dy = dy;
      if (dx !== 0 || dy !== 0) gesture.moved = true;
      place(gesture.kind === 'resize' ? resizedBox(gesture.box, gesture.dir, dx, dy)
        : { ...gesture.box, x: gesture.box.x + dx, y: gesture.box.y + dy });
    }
    function onUp(e) {
      if (!gesture) return;
      onMoveEvent(e);
      const g = gesture;
      gesture = null;
      doc.body.classList.remove('manip-active');
      doc.removeEventListener('pointermove', onMoveEvent, true);
      doc.removeEventListener('pointerup', onUp, true);
      if (!g.moved) {
        refresh();
        if (options.onCancel) options.onCancel();
        return;
      }
      if (g.kind === 'resize') {
        options.onResize(resizeStyles(g.box, g.dir, g.dx, g.dy, vmin()), anchorOf(g.box, g.dir));
        if (options.onCommit) options.onCommit();
      } else moveBy(g.dx, g.dy);
    }
    for (const h of Object.values(handles)) h.addEventListener('pointerdown', onDown);

    // A move dragged on the overlay (the frame reports its own drags when they end).
    function beginMove(e) {
      const sel = selection();
      if (!sel || !sel.rect || gesture) return false;
      if (options.onBegin) options.onBegin('move');
      gesture = { kind: 'move', dir: '', box: boxOf(sel.rect), startX: e.clientX, startY: e.clientY, moved: false, dx: 0, dy: 0 };
      doc.body.classList.add('manip-active');
      doc.addEventListener('pointermove', onMoveEvent, true);
      doc.addEventListener('pointerup', onUp, true);
      return true;
    }

    function moveBy(dx, dy) {
      if (dx === 0 && dy === 0) return;
      const sel = options.getSelection();
      if (!sel) return;
      options.onMove({ transform: moveStyle(sel.transform, dx, dy, vmin()) });
      if (options.onCommit) options.onCommit();
    }

    return Object.freeze({
      refresh,
      beginMove,
      moveBy,
      dragging: () => gesture !== null,
      setEnabled(on) {
        enabled = !!on;
        refresh();
      },
      destroy() {
        layer.remove();
        doc.removeEventListener('pointermove', onMoveEvent, true);
        doc.removeEventListener('pointerup', onUp, true);
      },
    });
  }

  return Object.freeze({
    HANDLES, MIN_PX, vminOf, vminLength, resizedBox, resizeStyles, anchorOf, anchorCorrection, moveStyle, createManipulator,
  });
})();
