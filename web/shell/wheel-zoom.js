// QuorWheelZoom: Ctrl with the wheel (Cmd on macOS) and a touchpad pinch, which the engine delivers as a
// Ctrl wheel, zoom the application instead of the whole page. A mouse steps by a factor per notch; a pinch,
// a few units an event, scales smoothly with its delta so the zoom follows the fingers.
'use strict';

const QuorWheelZoom = (() => {
  const NOTCH = 100; // pixels of wheel travel in one mouse-wheel notch
  const MAX_NOTCHES = 3; // a fast flick counts at most this many, so it cannot leap
  const PINCH_RATE = 0.01;
  const LINE = 16;
  const PAGE = 800;
  const DEFAULT_NOTCH = 1.1;
  const EPSILON = 1e-9;

  function platformIsMac() {
    const nav = globalThis.navigator;
    if (!nav) return false;
    const text = nav.platform || nav.userAgent || '';
    return /mac|iphone|ipad/i.test(text);
  }

  function wants(event, isMac) {
    if (!event) return false;
    const mac = isMac === undefined || isMac === null ? platformIsMac() : !!isMac;
    return !!event.ctrlKey || (mac && !!event.metaKey);
  }

  function factorFor(event, notch) {
    const raw = Number(event && event.deltaY) || 0;
    const mode = event && event.deltaMode;
    const travel = mode === 1 ? raw * LINE : mode === 2 ? raw * PAGE : raw;
    if (travel === 0) return 1;
    const step = Number(notch) > 1 ? Number(notch) : DEFAULT_NOTCH;
    if (mode === 1 || mode === 2 || Math.abs(travel) >= NOTCH / 2) {
      const notches = Math.max(-MAX_NOTCHES, Math.min(MAX_NOTCHES, travel / NOTCH));
      return Math.pow(step, -notches);
    }
    return Math.exp(-PINCH_RATE * travel);
  }

  function attach(options) {
    const o = options || {};
    const targets = []; // { target, handler }
    const mac = typeof o.isMac === 'boolean' ? o.isMac : undefined;

    function handle(event, map) {
      if (!wants(event, mac)) return;
      // Cancelled first, so the engine's page zoom never runs, even when the application declines.
      if (typeof event.preventDefault === 'function') event.preventDefault();
      if (typeof o.enabled === 'function' && o.enabled(event) === false) return;
      const factor = factorFor(event, o.notch);
      if (factor === 1) return;
      if (typeof event.stopPropagation === 'function') event.stopPropagation();
      const at = typeof map === 'function' ? map(event) : { clientX: event.clientX, clientY: event.clientY };
      const pos = { clientX: Number(at && at.clientX) || 0, clientY: Number(at && at.clientY) || 0 };
      if (typeof o.zoomBy === 'function') {
        o.zoomBy(factor, pos);
        return;
      }
      if (typeof o.get !== 'function' || typeof o.set !== 'function') return;
      const before = Number(o.get());
      if (!(before > 0)) return;
      let next = before * factor;
      if (typeof o.min === 'number') next = Math.max(o.min, next);
      if (typeof o.max === 'number') next = Math.min(o.max, next);
      if (Math.abs(next - before) < EPSILON) return;
      const scroller = typeof o.scroller === 'function' ? o.scroller() : null;
      let anchor = null;
      if (scroller) {
        const box = scroller.getBoundingClientRect();
        anchor = { x: pos.clientX - box.left, y: pos.clientY - box.top, left: scroller.scrollLeft, top: scroller.scrollTop };
      }
      o.set(next, pos);
      if (!scroller) return;
      const ratio = Number(o.get()) / before;
      if (ratio === 1 || !(ratio > 0)) return;
      // From the values noted before the zoom: an application that scrolls while zooming is not moved twice.
      scroller.scrollLeft = (anchor.left + anchor.x) * ratio - anchor.x;
      scroller.scrollTop = (anchor.top + anchor.y) * ratio - anchor.y;
    }

    function add(target, map) {
      if (!target || targets.some((t) => t.target === target)) return;
      const handler = (e) => handle(e, map);
      // Capture phase and not passive: it must cancel the engine's zoom and keep the page's own wheel
      // handlers from seeing a wheel it has used.
      target.addEventListener('wheel', handler, { capture: true, passive: false });
      targets.push({ target, handler });
    }

    function remove(target) {
      const i = targets.findIndex((t) => t.target === target);
      if (i < 0) return;
      targets[i].target.removeEventListener('wheel', targets[i].handler, { capture: true });
      targets.splice(i, 1);
    }

    function detach() {
      while (targets.length) remove(targets[0].target);
    }

    add(o.target || (typeof document === 'undefined' ? null : document));
    return Object.freeze({ add, remove, detach, handle });
  }

  return Object.freeze({ NOTCH, MAX_NOTCHES, PINCH_RATE, LINE, PAGE, attach, factorFor, wants });
})();
