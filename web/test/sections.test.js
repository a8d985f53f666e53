// DeckSections: runs, pass-on, the moved opener, section moves and PowerPoint names.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const S = loadScripts(['sections.js']).get('DeckSections');
// Values of this realm, for deepStrictEqual.
const plain = (v) => JSON.parse(JSON.stringify(v));
const slides = (names) => names.map((section) => ({ section }));

test('ranges, rangeOf and any', () => {
  assert.deepStrictEqual(plain(S.ranges([null, 'A', null, 'B'])), [
    { name: null, start: 0, end: 1, lead: true },
    { name: 'A', start: 1, end: 3, lead: false },
    { name: 'B', start: 3, end: 4, lead: false },
  ]);
  assert.deepStrictEqual(plain(S.ranges(['A', null])), [{ name: 'A', start: 0, end: 2, lead: false }]);
  assert.deepStrictEqual(plain(S.ranges([])), []);
  // Blank names are no section; the name kept is untrimmed.
  assert.deepStrictEqual(plain(S.ranges(['   ', ' X '])), [
    { name: null, start: 0, end: 1, lead: true }, { name: ' X ', start: 1, end: 2, lead: false }]);
  assert.strictEqual(S.any([null, '  ', 7]), false);
  assert.strictEqual(S.rangeOf([null, 'A', null], 2).name, 'A');
  assert.strictEqual(S.rangeOf([null, 'A'], 5), null);
  assert.deepStrictEqual(plain(S.slidesOf({ start: 2, end: 5 })), [2, 3, 4]);
  for (const [slide, want] of [[{ section: 'A' }, 'A'], [{ section: ' ' }, null], [{ section: 3 }, null], [{}, null], [null, null]]) {
    assert.strictEqual(S.nameOf(slide), want);
  }
});

test('passOn moves a leaving opener\'s name to a next slide that opens none', () => {
  const cases = [
    // names before, index, names after
    [['A', null, null], 0, [null, 'A', null]],
    [['A', 'B'], 0, [null, 'B']],
    [[null, 'A'], 1, [null, null]],
    [[null, null], 0, [null, null]],
    [['A', '  '], 0, [null, 'A']],
  ];
  for (const [before, index, after] of cases) {
    const list = slides(before);
    S.passOn(list, index);
    assert.deepStrictEqual(list.map((s) => s.section), after, JSON.stringify([before, index]));
  }
});

test('movedOpener finds the slide that moved alone and opens a section', () => {
  const cases = [
    [[1, 0, 2], ['A', null, null], 0],
    [[0, 1, 2], ['A', null, null], null],
    [[1, 0, 2], [null, 'B', null], 1],
    [[1, 2, 0], ['A', null, 'C'], 0],
    [[2, 0, 1], ['A', null, 'C'], 2],
    [[1, 0, 2], [null, null, null], null],
    // A whole section moved is not one move: nobody's name is handed on.
    [[2, 3, 0, 1], ['A', null, 'B', null], null],
  ];
  for (const [order, names, want] of cases) assert.strictEqual(S.movedOpener(order, slides(names)), want, JSON.stringify(order));
});

test('moveOrder swaps neighbouring sections but never the lead run', () => {
  const names = [null, 'A', null, 'B', null];
  assert.deepStrictEqual(plain(S.moveOrder(names, 1, 1)), [0, 3, 4, 1, 2]);
  assert.deepStrictEqual(plain(S.moveOrder(names, 2, -1)), [0, 3, 4, 1, 2]);
  assert.strictEqual(S.moveOrder(names, 1, -1), null);
  assert.strictEqual(S.moveOrder(names, 2, 1), null);
});

test('pptxNames', () => {
  assert.deepStrictEqual(plain(S.pptxNames([null, 'A', null])), ['Default Section', 'A', 'A']);
  assert.deepStrictEqual(plain(S.pptxNames([null, ' '])), []);
  assert.deepStrictEqual(plain(S.pptxNames(['A', 'B', null])), ['A', 'B', 'B']);
});
