// ViewLayout: the frame box at each fit and device, zoom steps, ruler ticks and snapping.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const V = loadScripts(['view-layout.js']).get('ViewLayout');
const plain = (v) => JSON.parse(JSON.stringify(v));
const RESPONSIVE = { mode: 'responsive', width: 1920, height: 1080 };
const FOUR_THREE = { mode: 'fixed', width: 1024, height: 768 };

test('frame box: fills, fits, percentages and letterboxing on a device', () => {
  const pane = { width: 1000, height: 700 };
  const cases = [
    // A responsive deck at fit slide on the desktop fills the pane and reports pane width / 1920.
    [RESPONSIVE, 'desktop', { fit: 'slide' }, { screen: null, frame: { width: 1000, height: 700 }, pct: 52, fills: true }],
    // Fit width of a responsive deck: the room is the pane less 16 px a side.
    [RESPONSIVE, 'desktop', { fit: 'width' }, { screen: null, frame: { width: 968, height: 545 }, pct: 50, fills: false }],
    // A fixed 4:3 page at fit slide: the height limits (668 / 768).
    [FOUR_THREE, 'desktop', { fit: 'slide' }, { screen: null, frame: { width: 891, height: 668 }, pct: 87, fills: false }],
    [FOUR_THREE, 'desktop', { pct: 50 }, { screen: null, frame: { width: 512, height: 384 }, pct: 50, fills: false }],
    // Not a number is 100 %; a tiny percentage stops at 5 %.
    [FOUR_THREE, 'desktop', { pct: 'x' }, { screen: null, frame: { width: 1024, height: 768 }, pct: 100, fills: false }],
    [FOUR_THREE, 'desktop', { pct: 1 }, { screen: null, frame: { width: 51, height: 38 }, pct: 5, fills: false }],
    // A responsive deck on the tablet takes the whole screen (820 × 1180 scaled to the room's height).
    [RESPONSIVE, 'tablet', { fit: 'slide' }, { screen: { width: 464, height: 668 }, frame: { width: 464, height: 668 }, pct: 57, fills: true }],
    // A fixed 4:3 deck on the tablet is letterboxed inside the portrait screen: the width is kept.
    [FOUR_THREE, 'tablet', { pct: 100 }, { screen: { width: 820, height: 1180 }, frame: { width: 820, height: 615 }, pct: 100, fills: false }],
    // A 4:3 deck on a screen wider than the page keeps the height.
    [FOUR_THREE, 'mobile', { pct: 100 }, { screen: { width: 390, height: 844 }, frame: { width: 390, height: 293 }, pct: 100, fills: false }],
  ];
  for (const [size, device, zoom, want] of cases) {
    assert.deepStrictEqual(plain(V.frameBox(pane, size, device, zoom)), want, JSON.stringify([size.mode, device, zoom]));
  }
  // A pane of no size counts as 1 px, never a division by zero.
  assert.deepStrictEqual(plain(V.frameBox({ width: 0, height: 0 }, RESPONSIVE, 'desktop', { fit: 'slide' }).frame), { width: 1, height: 1 });
});

test('zoom steps and the zoom list', () => {
  const cases = [[26, -1, 25], [400, 1, 400], [99.6, 1, 125], [100, 1, 125], [100, -1, 75], [25, -1, 25], [10, 1, 25], [500, -1, 400], [33.2, 1, 50]];
  for (const [pct, dir, want] of cases) assert.strictEqual(V.stepZoom(pct, dir), want, `${pct} ${dir}`);
  assert.deepStrictEqual(plain(V.zoomOptions(52)).map((o) => o.label).slice(0, 4), ['25%', '33%', '50%', '52%']);
  assert.strictEqual(V.zoomOptions(100).length, V.ZOOM_STEPS.length);
});

test('ruler ticks: major spacing, minors, labels and pixel places', () => {
  const r = V.rulerTicks(1200, 1920);
  assert.strictEqual(r.major, 100);
  assert.strictEqual(r.minor, 20);
  const majors = r.ticks.filter((t) => t.major);
  assert.deepStrictEqual(plain(majors.slice(0, 3)), [{ at: 0, major: true, label: '0' }, { at: 62.5, major: true, label: '100' }, { at: 125, major: true, label: '200' }]);
  assert.strictEqual(r.ticks.length, 1920 / 20 + 1);
  assert.deepStrictEqual(plain(r.ticks[1]), { at: 12.5, major: false });
  const rows = [
    // px, units, major, minor: when no spacing spans 60 px, 2000 with minors every half.
    [100, 1000, 1000, 200],
    [60, 60, 100, 20],
    [10, 100000, 2000, 1000],
    [600, 1080, 200, 40],
  ];
  for (const [px, units, major, minor] of rows) {
    const t = V.rulerTicks(px, units);
    assert.deepStrictEqual([t.major, t.minor], [major, minor], `${px} for ${units}`);
  }
  assert.deepStrictEqual(plain(V.rulerUnits(FOUR_THREE, 'desktop', { width: 512, height: 384 })), { across: 1024, down: 768 });
  assert.deepStrictEqual(plain(V.rulerUnits(RESPONSIVE, 'mobile', { width: 390, height: 844 })), { across: 390, down: 844 });
  assert.deepStrictEqual(plain(V.rulerUnits(RESPONSIVE, 'desktop', { width: 1000, height: 700 })), { across: 1920, down: 1344 });
});

test('grid step and snapping of moves and resizes', () => {
  assert.strictEqual(V.gridStep(960), 30);
  assert.strictEqual(V.gridStep(64), 4);
  const step = 30;
  const rect = { x: 100, y: 100, width: 200, height: 100 };
  // A move lands the top-left corner on the grid.
  assert.deepStrictEqual(plain(V.snapDelta('move', '', rect, 17, 4, step, null)), { dx: 20, dy: -10 });
  // With the centre guides a centre within half a step of the frame's centre lands centred (frame 960 × 540).
  const frame = { width: 960, height: 540 };
  const d = V.snapDelta('move', '', rect, 285, 0, step, frame);
  assert.strictEqual(rect.x + d.dx + rect.width / 2, 480);
  // Beyond half a step the grid wins.
  assert.deepStrictEqual(plain(V.snapDelta('move', '', rect, 250, 0, step, frame)), { dx: 260, dy: -10 });
  // A resize lands the dragged edges only: east and south from the se handle, west from w.
  assert.deepStrictEqual(plain(V.snapDelta('resize', 'se', rect, 12, 12, step, null)), { dx: 0, dy: 10 });
  assert.deepStrictEqual(plain(V.snapDelta('resize', 'w', rect, -14, 7, step, null)), { dx: -10, dy: 7 });
});

test('preferences: stored switches over the defaults, anything else ignored', () => {
  assert.deepStrictEqual(plain(V.readPrefs(null)), plain(V.PREF_DEFAULTS));
  assert.deepStrictEqual(plain(V.readPrefs('{oops')), plain(V.PREF_DEFAULTS));
  const p = V.readPrefs(JSON.stringify({ ruler: true, notes: false, grid: 'yes', extra: true }));
  assert.deepStrictEqual([p.ruler, p.notes, p.grid, 'extra' in p], [true, false, false, false]);
  assert.deepStrictEqual([V.consoleCount([]), V.consoleCount([{ level: 'error' }, { level: 'log' }]), V.consoleCount([{ level: 'error' }, { level: 'error' }])], ['', '1 error', '2 errors']);
});
