// QuorWheelZoom: which wheels are zooms, the factor of one event, and a controller driven by plain events.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const Z = loadScripts(['shell/wheel-zoom.js']).get('QuorWheelZoom');

function wheel(fields) {
  return {
    ctrlKey: false, metaKey: false, deltaY: 0, deltaMode: 0, clientX: 0, clientY: 0, ...fields,
    prevented: false, stopped: false,
    preventDefault() { this.prevented = true; },
    stopPropagation() { this.stopped = true; },
  };
}

// A target that keeps its listeners, so a test can fire at it.
function target() {
  const listeners = [];
  return {
    listeners,
    addEventListener(type, fn, opts) { listeners.push({ type, fn, opts }); },
    removeEventListener(type, fn) { const i = listeners.findIndex((l) => l.type === type && l.fn === fn); if (i >= 0) listeners.splice(i, 1); },
    fire(e) { for (const l of listeners.slice()) l.fn(e); return e; },
  };
}

const plain = (v) => JSON.parse(JSON.stringify(v));
const close = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) < eps, `${a} vs ${b}`);

test('factorFor: notches for a mouse, a smooth scale for a pinch', () => {
  close(Z.factorFor(wheel({ deltaY: -100 })), 1.1);
  close(Z.factorFor(wheel({ deltaY: 100 }), 1.2), 1 / 1.2);
  close(Z.factorFor(wheel({ deltaY: -4000 })), 1.331);
  close(Z.factorFor(wheel({ deltaY: -3, deltaMode: 1 })), Math.pow(1.1, 0.48));
  close(Z.factorFor(wheel({ deltaY: -1, deltaMode: 2 })), 1.331);
  close(Z.factorFor(wheel({ deltaY: -50 })), Math.pow(1.1, 0.5)); // half a notch is a mouse wheel
  const f2 = Z.factorFor(wheel({ deltaY: -2 }));
  const f8 = Z.factorFor(wheel({ deltaY: -8 }));
  assert.ok(f2 > 1 && f2 < 1.05, String(f2));
  assert.ok(f8 > f2 && f8 < 1.1, String(f8));
  close(Z.factorFor(wheel({ deltaY: 8 })) * f8, 1);
  assert.strictEqual(Z.factorFor(wheel({ deltaY: 0 })), 1);
  assert.strictEqual(Z.factorFor(wheel({ deltaY: undefined })), 1);
  close(Z.factorFor(wheel({ deltaY: -100 }), 1), 1.1); // a notch not above 1 counts as absent
});

test('wants: Ctrl always, Cmd only on macOS', () => {
  assert.strictEqual(Z.wants(wheel({ ctrlKey: true }), false), true);
  assert.strictEqual(Z.wants(wheel({ metaKey: true }), true), true);
  assert.strictEqual(Z.wants(wheel({ metaKey: true }), false), false);
  assert.strictEqual(Z.wants(wheel({}), true), false);
});

function app(start, options) {
  let zoom = start;
  const sets = [];
  const t = target();
  const c = Z.attach({ target: t, get: () => zoom, set: (z, at) => { sets.push([z, at]); zoom = z; }, ...options });
  return { t, c, sets, zoom: () => zoom };
}

test('a zoom wheel is cancelled and stopped; any other wheel is left alone', () => {
  const a = app(1, {});
  const plainWheel = a.t.fire(wheel({ deltaY: -100 }));
  assert.deepStrictEqual([plainWheel.prevented, plainWheel.stopped, a.sets.length], [false, false, 0]);
  const e = a.t.fire(wheel({ ctrlKey: true, deltaY: -100, clientX: 5, clientY: 6 }));
  assert.deepStrictEqual([e.prevented, e.stopped], [true, true]);
  close(a.zoom(), 1.1);
  assert.deepStrictEqual(plain(a.sets[0][1]), { clientX: 5, clientY: 6 });
  assert.strictEqual(a.t.listeners[0].opts.capture, true);
  assert.strictEqual(a.t.listeners[0].opts.passive, false);
});

test('Cmd zooms on macOS only', () => {
  for (const [isMac, want] of [[true, 1], [false, 0]]) {
    const a = app(1, { isMac });
    a.t.fire(wheel({ metaKey: true, deltaY: -100 }));
    assert.strictEqual(a.sets.length, want);
  }
});

test('the range holds and a zoom at its end sets nothing', () => {
  const a = app(2.45, { min: 0.25, max: 2.5 });
  a.t.fire(wheel({ ctrlKey: true, deltaY: -300 }));
  assert.strictEqual(a.zoom(), 2.5);
  a.t.fire(wheel({ ctrlKey: true, deltaY: -300 }));
  assert.strictEqual(a.sets.length, 1);
  const b = app(0.26, { min: 0.25, max: 2.5 });
  b.t.fire(wheel({ ctrlKey: true, deltaY: 300 }));
  assert.strictEqual(b.zoom(), 0.25);
  // The editor's canvas: 25 to 400 per cent.
  const c = app(400, { min: 25, max: 400 });
  c.t.fire(wheel({ ctrlKey: true, deltaY: -100 }));
  const d = app(25, { min: 25, max: 400 });
  d.t.fire(wheel({ ctrlKey: true, deltaY: 100 }));
  assert.deepStrictEqual([c.sets.length, d.sets.length], [0, 0]);
});

test('declined by enabled: still cancelled, nothing set', () => {
  const a = app(1, { enabled: () => false });
  const e = a.t.fire(wheel({ ctrlKey: true, deltaY: -100 }));
  assert.deepStrictEqual([e.prevented, e.stopped, a.sets.length], [true, false, 0]);
});

test('zoomBy takes the factor and the position', () => {
  const calls = [];
  const t = target();
  Z.attach({ target: t, notch: 1.2, zoomBy: (f, at) => calls.push([f, at]) });
  t.fire(wheel({ ctrlKey: true, deltaY: -100, clientX: 40, clientY: 60 }));
  assert.strictEqual(calls.length, 1);
  close(calls[0][0], 1.2);
  assert.deepStrictEqual(plain(calls[0][1]), { clientX: 40, clientY: 60 });
});

test('the spot under the pointer stays still, whatever the application scrolled meanwhile', () => {
  const scroller = { scrollLeft: 100, scrollTop: 300, getBoundingClientRect: () => ({ left: 10, top: 20 }) };
  let zoom = 1;
  const t = target();
  Z.attach({ target: t, scroller: () => scroller, get: () => zoom, set: (z) => { zoom = z; scroller.scrollLeft = 0; scroller.scrollTop = 0; } });
  t.fire(wheel({ ctrlKey: true, deltaY: -100, clientX: 110, clientY: 120 }));
  close(scroller.scrollLeft, 120);
  close(scroller.scrollTop, 340);
});

test('add, remove, detach and handle', () => {
  let zoom = 1;
  let at = null;
  const main = target();
  const frame = target();
  const c = Z.attach({ target: main, get: () => zoom, set: (z, pos) => { zoom = z; at = pos; } });
  // A frame's events are in the frame's own coordinates: the mapping puts them in the window's.
  const map = (e) => ({ clientX: e.clientX + 100, clientY: e.clientY + 50 });
  c.add(frame, map);
  c.add(frame, map);
  assert.strictEqual(frame.listeners.length, 1);
  frame.fire(wheel({ ctrlKey: true, deltaY: -100, clientX: 1, clientY: 2 }));
  close(zoom, 1.1);
  assert.deepStrictEqual(plain(at), { clientX: 101, clientY: 52 });
  // An event passed on from a place the page cannot listen is treated as if heard.
  c.handle(wheel({ ctrlKey: true, deltaY: -100, clientX: 1, clientY: 2 }), (e) => ({ clientX: e.clientX + 10, clientY: e.clientY + 20 }));
  close(zoom, 1.21);
  assert.deepStrictEqual(plain(at), { clientX: 11, clientY: 22 });
  c.remove(frame);
  assert.strictEqual(frame.listeners.length, 0);
  c.add(frame);
  c.detach();
  assert.deepStrictEqual([main.listeners.length, frame.listeners.length], [0, 0]);
  main.fire(wheel({ ctrlKey: true, deltaY: -100 }));
  close(zoom, 1.21);
});
