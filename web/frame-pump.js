// FramePump: what brings a slide's live document to the state an audience would see before anything
// measures or draws it: its pictures and web fonts waited for, its animations finished and frozen, and its
// clock driven instead of waited on. Loaded into every render frame ahead of the slide's own scripts, and
// by the page for the slides it draws itself. Touches nothing but the window and document it is given.
'use strict';

const FramePump = (() => {
  const PUMP_FRAMES = 600;
  const PUMP_STEP_MS = 33;
  const PUMP_MAX_CALLBACKS = 20000;
  // A slide is drawn once what it still loads has come, not after a guessed time; this ends the wait for a
  // picture that never loads.
  const CONTENT_WAIT_MS = 2000;

  // Its web fonts, and its pictures decoded: both land after the document's load event.
  function contentLoaded(doc, timer) {
    if (!doc) return Promise.resolve();
    const waits = [];
    try {
      if (doc.fonts && doc.fonts.ready) waits.push(Promise.resolve(doc.fonts.ready).catch(() => null));
    } catch (_) { /* no font interface: nothing to wait for */ }
    for (const img of Array.from(doc.images || [])) {
      if (typeof img.decode === 'function' && img.getAttribute('src')) waits.push(img.decode().catch(() => null));
    }
    if (!waits.length) return Promise.resolve();
    return Promise.race([Promise.all(waits), new Promise((r) => { (timer || setTimeout)(r, CONTENT_WAIT_MS); })])
      .then(() => undefined);
  }

  // The tasks already queued for the document (load and decode events among them) run before it is read.
  // Not its frames: the browser gives a frame that is not shown one every few seconds at best.
  const queuedTasks = (timer) => new Promise((r) => { (timer || setTimeout)(r, 0); });

  // Entrance animations start at opacity 0, and what is invisible is never described: the slide is brought
  // to its end state. finish() alone returns a fill-less animation to its start; the sheet alone does
  // nothing for animations driven from script.
  const FREEZE_CSS = '*,*::before,*::after{animation-delay:0s !important;animation-duration:0s !important;'
    + 'animation-fill-mode:both !important;transition-duration:0s !important;transition-delay:0s !important}';
  function settleDocument(doc) {
    if (!doc) return;
    try {
      const anims = typeof doc.getAnimations === 'function' ? doc.getAnimations({ subtree: true }) : [];
      for (const a of anims) {
        try { a.finish(); } catch (_) { /* an endless animation cannot finish; the sheet still holds it */ }
      }
    } catch (_) { /* no animation interface: the sheet alone */ }
    const style = doc.createElement('style');
    style.setAttribute('data-qv-agent', '');
    style.textContent = FREEZE_CSS;
    (doc.head || doc.documentElement).appendChild(style);
    // The end state is computed now, not at a later frame.
    try { void doc.documentElement.getBoundingClientRect(); } catch (_) { /* no layout: nothing to compute */ }
  }

  // Drives the slide's clock instead of waiting on it: a slide that draws itself over time would otherwise
  // be measured part-way, and an off-screen frame may get no animation frames at all. `used()` tells
  // whether the slide asked for a frame or a timer at all.
  function installFramePump(win) {
    const noop = { run() {}, restore() {}, used: () => false };
    if (!win || typeof win.requestAnimationFrame !== 'function') return noop;
    const real = {
      raf: win.requestAnimationFrame, caf: win.cancelAnimationFrame, setTimeout: win.setTimeout,
      setInterval: win.setInterval, clearTimeout: win.clearTimeout, clearInterval: win.clearInterval,
      now: Date.now, perfNow: win.performance && win.performance.now ? win.performance.now.bind(win.performance) : null,
    };
    let queue = [];
    let offset = 0;
    let clock = 0;
    let nextId = 1;
    let asked = false;
    const timers = new Map();
    const hasTimers = typeof win.setTimeout === 'function';
    win.requestAnimationFrame = (cb) => { asked = true; queue.push(cb); return queue.length; };
    win.cancelAnimationFrame = () => {};
    if (hasTimers) {
      const add = (cb, ms, repeat) => {
        asked = true;
        const id = nextId++;
        if (typeof cb !== 'function') return id;
        const delay = Math.max(0, Number(ms) || 0);
        timers.set(id, { cb, due: clock + delay, period: repeat ? Math.max(1, delay) : 0, order: id });
        return id;
      };
      win.setTimeout = (cb, ms) => add(cb, ms, false);
      win.setInterval = (cb, ms) => add(cb, ms, true);
      win.clearTimeout = (id) => { timers.delete(id); };
      win.clearInterval = (id) => { timers.delete(id); };
    }
    const realNow = real.now;
    Date.now = () => realNow.call(Date) + offset;
    if (real.perfNow) win.performance.now = () => real.perfNow() + offset;
    let calls = 0;
    const call = (fn, arg) => {
      calls++;
      try { fn(arg); } catch (_) { /* the slide's own error is its own */ }
    };
    function run() {
      for (let round = 0; round < PUMP_FRAMES; round++) {
        const frame = queue;
        queue = [];
        if (!frame.length && !timers.size) return;
        clock += PUMP_STEP_MS;
        offset += PUMP_STEP_MS;
        const due = [...timers.entries()].filter(([, t]) => t.due <= clock).sort((a, b) => a[1].due - b[1].due || a[1].order - b[1].order);
        for (const [id, t] of due) {
          if (!timers.has(id)) continue;
          if (t.period) t.due += t.period;
          else timers.delete(id);
          call(t.cb);
          if (calls >= PUMP_MAX_CALLBACKS) return;
        }
        for (const cb of frame) {
          if (typeof cb === 'function') call(cb, clock);
          if (calls >= PUMP_MAX_CALLBACKS) return;
        }
      }
    }
    function restore() {
      win.requestAnimationFrame = real.raf;
      win.cancelAnimationFrame = real.caf;
      if (hasTimers) {
        win.setTimeout = real.setTimeout;
        win.setInterval = real.setInterval;
        win.clearTimeout = real.clearTimeout;
        win.clearInterval = real.clearInterval;
      }
      Date.now = realNow;
      if (real.perfNow) win.performance.now = real.perfNow;
      timers.clear();
      queue = [];
    }
    return { run, restore, used: () => asked };
  }

  return Object.freeze({ installFramePump, settleDocument, contentLoaded, queuedTasks, FREEZE_CSS, PUMP_FRAMES,
    PUMP_STEP_MS, PUMP_MAX_CALLBACKS, CONTENT_WAIT_MS });
})();
