// ContextMenu's pure operations: placement inside the window, stepping, the first usable entry, shortcuts.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const M = loadScripts(['shell/icons.js', 'shell/context-menu.js']).get('ContextMenu');
const plain = (v) => JSON.parse(JSON.stringify(v));

test('place holds a menu and a submenu inside the window', () => {
  const cases = [
    // x, y, w, h, vw, vh, beside, expected
    [100, 120, 220, 300, 1280, 800, null, { left: 100, top: 120 }],
    [1200, 100, 220, 300, 1280, 800, null, { left: 980, top: 100 }],
    [100, 700, 220, 300, 1280, 800, null, { left: 100, top: 400 }],
    [1270, 790, 220, 300, 1280, 800, null, { left: 1050, top: 490 }],
    [2, 2, 220, 300, 1280, 800, null, { left: 4, top: 4 }],
    [300, 400, 220, 2000, 1280, 800, null, { left: 300, top: 4 }],
    [0, 0, 200, 150, 1280, 800, { left: 400, right: 620, top: 200 }, { left: 618, top: 196 }],
    [0, 0, 200, 150, 1280, 800, { left: 1000, right: 1220, top: 200 }, { left: 802, top: 196 }],
    // Wider than the window: pinned GAP from the left edge. Halves round upwards.
    [50, 50, 2000, 100, 1280, 800, null, { left: 4, top: 50 }],
    [10.5, 20.5, 100, 100, 1280, 800, null, { left: 11, top: 21 }],
  ];
  for (const [x, y, w, h, vw, vh, beside, want] of cases) {
    assert.deepStrictEqual(plain(M.place(x, y, w, h, vw, vh, beside)), want, `${x},${y} ${w}x${h}`);
  }
});

const sep = { separator: true };
const it = (label, disabled) => ({ item: { label, disabled: disabled || false } });

test('step passes over separators, wraps, and stops on disabled items', () => {
  const list = [it('a'), sep, it('b'), it('c')];
  const cases = [
    [0, 1, 2], [3, 1, 0], [0, -1, 3], [2, -1, 0], [-1, 1, 0], [-1, -1, 3],
  ];
  for (const [from, delta, want] of cases) assert.strictEqual(M.step(list, from, delta), want, `${from} ${delta}`);
  assert.strictEqual(M.step([it('a'), it('x', 'Why.'), it('b')], 0, 1), 1);
  assert.strictEqual(M.step([sep, sep], 0, 1), -1);
  assert.strictEqual(M.step([], -1, 1), -1);
});

test('firstUsable prefers an enabled item, then any item', () => {
  const cases = [
    [[it('Cut', 'x'), it('Copy', 'x'), it('Paste')], 2],
    [[sep, it('Cut', 'x'), sep, it('Paste')], 3],
    [[it('a'), it('b')], 0],
    [[it('a', 'x'), it('b', 'x')], 0],
    [[sep, it('Cut', 'x')], 1],
    [[], -1],
    [[sep], -1],
  ];
  for (const [list, want] of cases) assert.strictEqual(M.firstUsable(list), want);
});

test('shortcut renders Mod as Ctrl here and as glyphs on a Mac', () => {
  const cases = [
    ['Mod+C', false, 'Ctrl+C'],
    ['Mod+Shift+Delete', false, 'Ctrl+Shift+Delete'],
    ['Mod+C', true, '⌘C'],
    ['Shift+Delete', true, '⇧⌫'],
    ['Mod+Alt+Ctrl+K', true, '⌘⌥⌃K'],
    ['', false, ''],
    [undefined, true, ''],
  ];
  for (const [keys, mac, want] of cases) assert.strictEqual(M.shortcut(keys, mac), want);
  // Without a navigator the platform is not a Mac.
  assert.strictEqual(M.shortcut('Mod+V'), 'Ctrl+V');
});
