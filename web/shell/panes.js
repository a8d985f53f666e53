// Panes: makes the boundary between two panes draggable and movable from the keyboard. The width lives in a
// CSS custom property the stylesheet lays out with; it is remembered per machine in local storage, never in
// the document, because a width belongs to one screen.
'use strict';

const Panes = (() => {
  const PREFIX = 'quorstudio.pane.';
  const STEP = 16;
  const BIG_STEP = 48;
  const DEFAULT_MIN = 120;
  const DEFAULT_MAX = 640;

  // Storage that throws (private windows, locked-down profiles) counts as nothing remembered.
  function storage() {
    try {
      return globalThis.localStorage || null;
    } catch (e) {
      return null;
    }
  }

  function remembered(key) {
    try {
      const s = storage();
      const raw = s ? s.getItem(PREFIX + key) : null;
      if (raw === null || raw === undefined) return null;
      const n = parseFloat(raw);
      return Number.isFinite(n) ? n : null;
    } catch (e) {
      return null;
    }
  }

  function remember(key, width) {
    try {
      const s = storage();
      if (s) s.setItem(PREFIX + key, String(Math.round(width)));
    } catch (e) { /* skipped */ }
  }

  function forget(key) {
    try {
      const s = storage();
      if (s) s.removeItem(PREFIX + key);
    } catch (e) { /* skipped */ }
  }

  const num = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

  function resizable(options) {
    const o = options || {};
    const handle = o.handle;
    if (!handle) return null;
    const min = num(o.min, DEFAULT_MIN);
    const max = num(o.max, DEFAULT_MAX);
    // Larger of the value and min, then smaller of that and max: max wins if the two cross.
    const clamp = (w) => Math.min(Math.max(w, min), max);
    const initial = clamp(num(o.initial, min));
    const fromEnd = o.edge === 'end';
    const target = o.target || handle.ownerDocument.documentElement;
    const root = handle.ownerDocument.documentElement;
    let width = initial;
    let drag = null; // { x, width, pointerId }

    function apply(w, keep) {
      width = clamp(w);
      target.style.setProperty(o.variable, width + 'px');
      handle.setAttribute('aria-valuenow', String(Math.round(width)));
      if (typeof o.onChange === 'function') o.onChange(width);
      if (keep) remember(o.key, width);
    }

    const stored = remembered(o.key);
    const start = stored === null ? initial : stored;
    handle.setAttribute('role', 'separator');
    handle.setAttribute('aria-orientation', 'vertical');
    handle.setAttribute('aria-valuemin', String(Math.round(min)));
    handle.setAttribute('aria-valuemax', String(Math.round(max)));
    if (!handle.hasAttribute('tabindex')) handle.setAttribute('tabindex', '0');
    if (!handle.hasAttribute('aria-label')) handle.setAttribute('aria-label', 'Resize panel');
    // Shown clamped; a remembered width wider than today's max stays as it was in storage.
    apply(start, false);

    const onDown = (e) => {
      // Only the primary button: a right press opens a menu, a middle press pastes on some systems.
      if (e.button !== 0) return;
      drag = { x: e.clientX, width, pointerId: e.pointerId };
      if (typeof handle.setPointerCapture === 'function' && e.pointerId !== undefined) {
        try {
          handle.setPointerCapture(e.pointerId);
        } catch (err) { /* refused: the drag goes on */ }
      }
      root.classList.add('pane-resizing');
      e.preventDefault();
    };
    const onMove = (e) => {
      if (!drag) return;
      const travel = e.clientX - drag.x;
      apply(drag.width + (fromEnd ? -travel : travel), false);
      e.preventDefault();
    };
    const onUp = () => {
      if (!drag) return;
      const id = drag.pointerId;
      drag = null;
      if (typeof handle.releasePointerCapture === 'function' && id !== undefined) {
        try {
          handle.releasePointerCapture(id);
        } catch (err) { /* not captured */ }
      }
      root.classList.remove('pane-resizing');
      // Storage is written once a drag, at its end.
      remember(o.key, width);
    };
    const onKey = (e) => {
      const step = e.shiftKey ? BIG_STEP : STEP;
      let next;
      switch (e.key) {
        case 'ArrowLeft': next = width + (fromEnd ? step : -step); break;
        case 'ArrowRight': next = width + (fromEnd ? -step : step); break;
        case 'Home': next = min; break;
        case 'End': next = max; break;
        case 'Enter':
        case ' ':
        case 'Spacebar': next = initial; break;
        default: return;
      }
      apply(next, true);
      e.preventDefault();
    };
    const reset = () => {
      forget(o.key);
      apply(initial, false);
    };

    const listeners = [['pointerdown', onDown], ['pointermove', onMove], ['pointerup', onUp],
      ['pointercancel', onUp], ['keydown', onKey], ['dblclick', reset]];
    for (const [type, fn] of listeners) handle.addEventListener(type, fn);

    return Object.freeze({
      set: (w) => apply(Number(w), true),
      reset,
      width: () => width,
      destroy: () => {
        for (const [type, fn] of listeners) handle.removeEventListener(type, fn);
      },
    });
  }

  return Object.freeze({ resizable, remembered, forget });
})();
