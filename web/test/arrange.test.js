// Arrange and Manipulate: transforms read whole and written in one form, alignment, spreading, group
// names, order changes, readouts, and the handles' box arithmetic.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['arrange.js', 'manipulate.js']);
const A = ctx.get('Arrange');
const M = ctx.get('Manipulate');
const plain = (v) => JSON.parse(JSON.stringify(v));
const VMIN = 10; // a 1000 × 1000 frame

test('changing a transform writes one translate, rotate and scale at most', () => {
  const cases = [
    // base, op, written
    ['', { move: [10, 0] }, 'translate(1vmin, 0vmin)'],
    ['none', { move: [0, -25] }, 'translate(0vmin, -2.5vmin)'],
    // A rotated object dragged 10 px right moves 10 px right on the slide: the translate runs along the slide.
    ['rotate(30deg)', { move: [10, 0] }, 'translate(1vmin, 0vmin) rotate(30deg)'],
    ['translate(1vmin, 2vmin) rotate(30deg)', { move: [10, 10] }, 'translate(2vmin, 3vmin) rotate(30deg)'],
    // Four quarter turns written as four calls, moved, come out as one translate.
    ['rotate(90deg) rotate(90deg) rotate(90deg) rotate(90deg)', { move: [5, 5] }, 'translate(0.5vmin, 0.5vmin)'],
    // Pixels and vmin mixed, and the other functions, read as one matrix.
    ['translateX(20px) translateY(1vmin) scale(2)', { move: [0, 0] }, 'translate(2vmin, 1vmin) scale(2, 2)'],
    ['matrix(1, 0, 0, 1, 30, 40)', { turn: 45 }, 'translate(3vmin, 4vmin) rotate(45deg)'],
    ['rotate(0.5turn)', { turn: 0 }, 'rotate(180deg)'],
    ['rotate(170deg)', { turn: 20 }, 'rotate(-170deg)'],
    ['rotate(-90deg)', { turn: -90 }, 'rotate(180deg)'],
    ['rotate(1.5708rad) scale(1.5, 1)', { turnTo: 10 }, 'rotate(10deg) scale(1.5, 1)'],
    ['', { flip: 'x' }, 'scale(-1, 1)'],
    ['', { flip: 'y' }, 'rotate(180deg) scale(-1, 1)'],
    ['scale(-1, 1)', { flip: 'x' }, ''],
    ['translate(1vmin, 0vmin) scale(-1, 1)', { flip: 'x' }, 'translate(1vmin, 0vmin)'],
    // An unreadable transform keeps its text and gets the change appended.
    ['translate(50%, 0)', { move: [10, 0] }, 'translate(50%, 0) translate(1vmin, 0vmin)'],
    ['skew(10deg)', { turn: 90 }, 'skew(10deg) rotate(90deg)'],
    ['rotate(10deg) junk', { flip: 'x' }, 'rotate(10deg) junk scaleX(-1)'],
    ['perspective(10px)', { flip: 'y' }, 'perspective(10px) scaleY(-1)'],
    ['translate(1em, 0)', { move: [0, 10] }, 'translate(1em, 0) translate(0vmin, 1vmin)'],
  ];
  for (const [base, op, want] of cases) assert.strictEqual(A.change(base, op, VMIN), want, `${base} ${JSON.stringify(op)}`);
});

test('flipping twice leaves no transform, and repeated drags do not grow the value', () => {
  let t = 'rotate(20deg)';
  t = A.change(t, { flip: 'x' }, VMIN);
  t = A.change(t, { flip: 'x' }, VMIN);
  assert.strictEqual(t, 'rotate(20deg)');
  assert.strictEqual(A.change(A.change('', { flip: 'y' }, VMIN), { flip: 'y' }, VMIN), '');
  let d = '';
  for (let i = 0; i < 50; i += 1) d = A.change(d, { move: [1, 0] }, VMIN);
  assert.strictEqual(d, 'translate(5vmin, 0vmin)');
});

test('reading transforms: unknown texts and the rotation shown', () => {
  for (const t of ['translate(10%)', 'foo(1)', 'rotate(10)', 'scale(a)', 'matrix(1,2,3)', 'rotate(1deg)x', 'hello']) {
    assert.strictEqual(A.parse(t, VMIN), null, t);
  }
  assert.deepStrictEqual(plain(A.parse('none', VMIN)), [1, 0, 0, 1, 0, 0]);
  assert.deepStrictEqual([A.rotationOf('rotate(-180deg)', VMIN), A.rotationOf('rotate(370deg)', VMIN), A.rotationOf('bad(1)', VMIN)], [180, 10, 0]);
  // multiply(m, n) applies n first.
  assert.deepStrictEqual(plain(A.multiply([2, 0, 0, 2, 0, 0], [1, 0, 0, 1, 5, 0])), [2, 0, 0, 2, 10, 0]);
});

test('align and distribute units', () => {
  const slide = { x: 0, y: 0, width: 1000, height: 500 };
  const r = { x: 100, y: 50, width: 200, height: 100 };
  const cases = [['left', -100, 0], ['center', 300, 0], ['right', 700, 0], ['top', 0, -50], ['middle', 0, 150], ['bottom', 0, 350]];
  for (const [kind, dx, dy] of cases) assert.deepStrictEqual(plain(A.alignDelta(kind, r, slide)), { dx, dy }, kind);
  // Boxes in the browser's own form work too.
  assert.deepStrictEqual(plain(A.alignDelta('left', { left: 30, top: 0, width: 10, height: 10 }, slide)), { dx: -30, dy: 0 });

  const sels = [
    { path: [0], rect: { x: 0, y: 0, width: 10, height: 10 }, group: 'g1' },
    { path: [1], rect: { x: 500, y: 0, width: 20, height: 10 } },
    { path: [2], rect: { x: 40, y: 20, width: 10, height: 10 }, group: 'g1' },
  ];
  const units = A.units(sels);
  assert.deepStrictEqual(plain(units.map((u) => [u.group, u.members.length, u.rect])),
    [['g1', 2, { x: 0, y: 0, width: 50, height: 30 }], [null, 1, { x: 500, y: 0, width: 20, height: 10 }]]);
  assert.deepStrictEqual(plain(A.alignUnits('left', units, A.unionRect(sels.map((s) => s.rect)))), [{ dx: 0, dy: 0 }, { dx: -500, dy: 0 }]);

  // Distribute to the slide with two units puts one at each edge; without the slide, two are refused.
  const two = [{ rect: { x: 300, y: 0, width: 100, height: 10 } }, { rect: { x: 100, y: 0, width: 100, height: 10 } }];
  assert.deepStrictEqual(plain(A.distributeUnits('h', two, slide)), [{ dx: 600, dy: 0 }, { dx: -100, dy: 0 }]);
  assert.strictEqual(A.distributeUnits('h', two, null), null);
  const three = [{ rect: { x: 0, y: 0, width: 10, height: 10 } }, { rect: { x: 0, y: 15, width: 10, height: 10 } }, { rect: { x: 0, y: 90, width: 10, height: 10 } }];
  assert.deepStrictEqual(plain(A.distributeUnits('v', three, null)), [{ dx: 0, dy: 0 }, { dx: 0, dy: 30 }, { dx: 0, dy: 0 }]);
});

test('group names and the order of children', () => {
  // With g1 and g3 in use, two names give 3, which is taken: g4.
  const names = [[[], 'g1'], [['g1', 'g3'], 'g4'], [['g1', 'g2', 'g3'], 'g4'], [['g2'], 'g3'], [['x', 'x', 'y'], 'g3']];
  for (const [taken, want] of names) assert.strictEqual(A.newGroupId(taken), want, taken.join());
  const orders = [
    ['up', 4, [0], [0, 1, 2, 3]], // Send backward on the first child leaves the order alone.
    ['up', 4, [2], [0, 2, 1, 3]],
    ['up', 4, [1, 2], [1, 2, 0, 3]],
    ['down', 4, [3], [0, 1, 2, 3]],
    ['down', 4, [1, 2], [0, 3, 1, 2]],
    ['front', 4, [0, 2], [1, 3, 0, 2]], // several siblings keep their order among themselves
    ['back', 4, [1, 3], [1, 3, 0, 2]],
  ];
  for (const [kind, n, sel, want] of orders) assert.deepStrictEqual(plain(A.reorder(kind, n, sel)), want, `${kind} ${sel}`);
});

test('readouts in design pixels, typed positions and sizes', () => {
  // The slide drawn 960 px wide stands for 1920 design pixels: f = 2.
  const sel = { rect: { x: 110, y: 60, width: 100, height: 50 }, slide: { x: 10, y: 10, width: 960, height: 540 }, transform: 'rotate(15deg)', vmin: 5.4 };
  assert.deepStrictEqual(plain(A.readout(sel, 1920)), { x: 200, y: 100, width: 200, height: 100, rotation: 15 });
  assert.deepStrictEqual(plain(A.positionDelta(sel, 0, '', 1920)), { dx: -100, dy: 0 });
  assert.deepStrictEqual(plain(A.sizeStyles(sel, 'width', 400, true, 1920)), { width: '37.04vmin', height: '18.52vmin' });
  assert.deepStrictEqual(plain(A.sizeStyles(sel, 'height', 100, false, 1920)), { height: '9.26vmin' });
  assert.strictEqual(A.sizeStyles(sel, 'height', 0, false, 1920), null);
});

test('handles: the box a drag makes, its styles and the anchor that holds the opposite edges', () => {
  const box = { x: 100, y: 100, width: 200, height: 100 };
  const cases = [
    ['se', 40, 20, { x: 100, y: 100, width: 240, height: 120 }, { width: '24vmin', height: '12vmin' }],
    ['e', 40, 99, { x: 100, y: 100, width: 240, height: 100 }, { width: '24vmin' }],
    ['nw', 50, 30, { x: 150, y: 130, width: 150, height: 70 }, { width: '15vmin', height: '7vmin' }],
    // Sides never under 12 px; the held edge stays.
    ['w', 500, 0, { x: 288, y: 100, width: 12, height: 100 }, { width: '1.2vmin' }],
    ['n', 0, -10.333, { x: 100, y: 89.667, width: 200, height: 110.333 }, { height: '11.03vmin' }],
  ];
  for (const [dir, dx, dy, want, styles] of cases) {
    assert.deepStrictEqual(plain(M.resizedBox(box, dir, dx, dy)), want, dir);
    assert.deepStrictEqual(plain(M.resizeStyles(box, dir, dx, dy, VMIN)), styles, dir);
  }
  // A centred picture resized from the top-left handle drifts by half the change: the correction puts its
  // bottom-right corner back.
  const anchor = M.anchorOf(box, 'nw');
  assert.deepStrictEqual(plain(anchor), { x: { edge: 'right', at: 300 }, y: { edge: 'bottom', at: 200 } });
  const drifted = { x: 125, y: 115, width: 150, height: 70 };
  assert.deepStrictEqual(plain(M.anchorCorrection(anchor, drifted)), { dx: 25, dy: 15 });
  assert.deepStrictEqual(plain(M.anchorCorrection(M.anchorOf(box, 'se'), { x: 100.4, y: 99.5, width: 1, height: 1 })), { dx: 0, dy: 0 });
  assert.strictEqual(M.vminOf({ width: 1600, height: 900 }), 9);
  assert.strictEqual(M.vminOf(null), 1);
});
