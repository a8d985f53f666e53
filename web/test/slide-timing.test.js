// SlideTiming, ShowKeys and ShowOrder: when a slide leaves by itself, what a key means in a show, and the
// running order with hidden slides and looping.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const page = loadScripts(['slide-timing.js', 'show-keys.js', 'show-order.js']);
const S = page.get('SlideTiming');
const K = page.get('ShowKeys');
const O = page.get('ShowOrder');
const plain = (v) => (v === null || v === undefined ? v : JSON.parse(JSON.stringify(v)));

test('normalise reads what decks store and drops what cannot be a timing', () => {
  const rows = [
    [8, { mode: 'after', seconds: 8 }], ['8', { mode: 'after', seconds: 8 }], [0, null], [-3, null], [Infinity, null],
    ['soon', null], [null, null], [undefined, null], [true, null], [[5], null],
    [{ mode: 'after', seconds: 0 }, null], [{ mode: 'at', seconds: 0 }, { mode: 'at', seconds: 0 }],
    [{ mode: 'sideways', seconds: 5 }, { mode: 'after', seconds: 5 }], [{ mode: 'at', seconds: -1 }, null],
    [{ mode: 'at', seconds: '12' }, { mode: 'at', seconds: 12 }], [{ mode: 'at' }, null], [{ seconds: NaN }, null],
  ];
  for (const [raw, want] of rows) assert.deepStrictEqual(plain(S.normalise(raw)), want, JSON.stringify(raw));
});

test('resolve: the slide\'s own timing, then the rehearsed time, then the deck default', () => {
  const ctx = { advances: [{ mode: 'at', seconds: 30 }, null, null, { mode: 'after', seconds: -1 }],
    durations: [4, 6, null, 7], defaultSeconds: 10, hidden: [] };
  const rows = [[0, { mode: 'at', seconds: 30, source: 'slide' }], [1, { mode: 'after', seconds: 6, source: 'rehearsed' }],
    [2, { mode: 'after', seconds: 10, source: 'deck' }], [3, { mode: 'after', seconds: 7, source: 'rehearsed' }],
    [9, { mode: 'after', seconds: 10, source: 'deck' }]];
  for (const [i, want] of rows) assert.deepStrictEqual(plain(S.resolve(i, ctx)), want, String(i));
  assert.strictEqual(S.resolve(2, { ...ctx, defaultSeconds: null }), null);
  assert.strictEqual(S.hasAnyTiming(4, { advances: [], durations: [], defaultSeconds: null }), false);
  assert.strictEqual(S.hasAnyTiming(4, { advances: [null, null, { mode: 'at', seconds: 0 }], durations: [] }), true);
});

test('startOffset walks the shown slides before it', () => {
  const advances = [{ mode: 'after', seconds: 5 }, { mode: 'at', seconds: 30 }, { mode: 'after', seconds: 5 }];
  assert.strictEqual(S.startOffset(3, { advances, durations: [], hidden: [] }), 35);
  assert.strictEqual(S.startOffset(3, { advances, durations: [], hidden: [1] }), 10);
  assert.strictEqual(S.startOffset(3, { advances: [advances[0], null, advances[2]], durations: [], hidden: [] }), 5);
  // A cue already behind the running value does not pull it back.
  assert.strictEqual(S.startOffset(2, { advances: [{ mode: 'after', seconds: 40 }, { mode: 'at', seconds: 30 }] }), 40);
  assert.strictEqual(S.rebasedElapsedMs(3, { advances, durations: [], hidden: [] }), 35000);
  assert.strictEqual(S.startOffset(0, { advances }), 0);
});

test('delayMs never schedules sooner than 250 ms', () => {
  const ctx = { advances: [{ mode: 'at', seconds: 10 }, { mode: 'after', seconds: 0.1 }, { mode: 'after', seconds: 8 }, null] };
  const rows = [[0, 12000, 250], [0, 4000, 6000], [0, undefined, 10000], [0, 'x', 10000], [1, 0, 250], [2, 99999, 8000], [3, 0, null]];
  for (const [i, elapsed, want] of rows) assert.strictEqual(S.delayMs(i, ctx, elapsed), want, `${i} ${elapsed}`);
});

test('parse reads what people type; format writes it back', () => {
  const parsed = [['8', 8], ['8s', 8], [' 90 ', 90], ['1.5 min', 90], ['1:30', 90], ['1:02:03', 3723], ['2 min', 120],
    ['2MIN', 120], ['0:05', 5], ['10 seconds', 10], ['1:5', 65], ['.5s', 0.5],
    ['1:75', null], ['5 hours', null], ['-3', null], ['', null], ['  ', null], ['1:30:75', null], ['abc', null],
    ['1:2:3:4', null], ['8 s s', null], [null, null]];
  for (const [text, want] of parsed) assert.strictEqual(S.parse(text), want, JSON.stringify(text));
  const formatted = [[8, '8s'], [8.5, '8.5s'], [8.04, '8s'], [59.96, '60s'], [60, '1:00'], [90, '1:30'], [3723, '1:02:03'],
    [0, '0s'], [-1, ''], [NaN, ''], ['8', '']];
  for (const [secs, want] of formatted) assert.strictEqual(S.format(secs), want, String(secs));
  for (const text of ['8s', '90', '1:30', '1:02:03', '1.5 min']) assert.strictEqual(S.parse(S.format(S.parse(text))), S.parse(text), text);
});

test('describe says what a timing does', () => {
  const rows = [[null, 'On click'], [{ mode: 'at', seconds: 90, source: 'slide' }, 'At 1:30'],
    [{ mode: 'after', seconds: 8, source: 'slide' }, 'After 8s'], [{ mode: 'after', seconds: 6, source: 'rehearsed' }, 'After 6s (rehearsed)'],
    [{ mode: 'after', seconds: 10, source: 'deck' }, 'After 10s (deck)']];
  for (const [t, want] of rows) assert.strictEqual(S.describe(t), want);
});

// Enough of an element for the key rules: a tag, attributes, editable content.
function el(tag, attrs = {}, extra = {}) {
  return { tagName: tag, getAttribute: (n) => (n in attrs ? attrs[n] : null), hasAttribute: (n) => n in attrs, ...extra };
}

test('actionFor: the show keys, fields, buttons and modifiers', () => {
  const body = el('BODY');
  const rows = [
    ['ArrowRight', {}, body, 'next'], ['ArrowDown', {}, body, 'next'], ['PageDown', {}, body, 'next'], ['Enter', {}, body, 'next'],
    [' ', {}, body, 'next'], ['Spacebar', {}, body, 'next'], [' ', { shiftKey: true }, body, 'prev'],
    ['ArrowLeft', {}, body, 'prev'], ['ArrowUp', {}, body, 'prev'], ['PageUp', {}, body, 'prev'], ['Backspace', {}, body, 'prev'],
    ['Home', {}, body, 'first'], ['End', {}, body, 'last'], ['Escape', {}, body, 'exit'],
    ['ArrowRight', { ctrlKey: true }, body, null], ['ArrowRight', { altKey: true }, body, null], ['Escape', { metaKey: true }, body, null],
    ['Delete', {}, body, null], ['F6', {}, body, null], ['b', {}, body, null], ['w', {}, body, null],
    // Typing in a field never turns a page; Escape there only blurs it.
    ['ArrowRight', {}, el('TEXTAREA'), null], [' ', {}, el('INPUT'), null], ['Escape', {}, el('INPUT'), 'blur'],
    ['Escape', {}, el('SELECT'), 'blur'], ['Enter', {}, el('DIV', {}, { isContentEditable: true }), null],
    ['PageDown', {}, el('DIV', { role: 'textbox' }), null], ['Escape', {}, el('DIV', { role: 'combobox' }), 'blur'],
    // Enter belongs to what it presses; Space is not excepted.
    ['Enter', {}, el('BUTTON'), null], [' ', {}, el('BUTTON'), 'next'], ['Enter', {}, el('A', { href: '#x' }), null],
    ['Enter', {}, el('A'), 'next'], ['Enter', {}, el('SUMMARY'), null], ['Enter', {}, el('DIV', { role: 'tab' }), null],
    ['Enter', {}, el('DIV', { role: 'menuitem' }), null], ['Enter', {}, null, 'next'],
  ];
  for (const [key, mods, target, want] of rows) {
    assert.strictEqual(K.actionFor({ key, target, ...mods }), want, `${JSON.stringify(key)} ${JSON.stringify(mods)} on ${target && target.tagName}`);
  }
  assert.deepStrictEqual(plain(K.NAVIGATION), ['next', 'prev', 'first', 'last']);
});

test('handle runs the action, blurs a field, and says whether it took the key', () => {
  const ran = [];
  let prevented = 0;
  let blurred = 0;
  const ev = (key, target) => ({ key, target, preventDefault: () => { prevented += 1; } });
  assert.strictEqual(K.handle(ev('PageDown', el('BODY')), (a) => ran.push(a)), true);
  assert.strictEqual(K.handle(ev('Escape', el('INPUT', {}, { blur: () => { blurred += 1; } })), (a) => ran.push(a)), true);
  assert.strictEqual(K.handle(ev('q', el('BODY')), (a) => ran.push(a)), false);
  assert.deepStrictEqual(ran, ['next']);
  assert.strictEqual(prevented, 2);
  assert.strictEqual(blurred, 1);
});

test('the running order: hidden slides skipped, looping at both ends', () => {
  const deck = (hidden, loop, total = 4) => ({ total, hidden, loop });
  const rows = [
    ['next', 0, deck([1, 2], false), 3], ['next', 3, deck([1, 2], true), 0], ['next', 3, deck([1, 2], false), -1],
    ['prev', 0, deck([], false), -1], ['prev', 0, deck([3], true), 2], ['prev', 3, deck([1, 2], false), 0],
    ['next', 1, deck([0, 1, 2, 3], true), -1], ['next', 2, deck([0, 1, 3], true), 2],
    ['firstVisible', 1, deck([1], false), 2], ['firstVisible', 3, deck([3], false), 2], ['firstVisible', 3, deck([3], true), 0],
    ['firstVisible', 2, deck([0, 1, 2, 3], false), 2], ['firstVisible', 0, deck([], false), 0],
    ['first', null, deck([0], false), 1], ['first', null, deck([0, 1, 2, 3], false), 0],
    ['last', null, deck([3, 2], false), 1], ['last', null, deck([0, 1, 2, 3], false), 3],
  ];
  for (const [op, from, order, want] of rows) {
    const got = op === 'next' ? O.nextVisible(from, 1, order) : op === 'prev' ? O.nextVisible(from, -1, order)
      : op === 'firstVisible' ? O.firstVisible(from, order) : O[op](order);
    assert.strictEqual(got, want, `${op} ${from} ${JSON.stringify(order)}`);
  }
});
