// CanvasBridge: what the window takes from a frame's message (nothing without this load's token, known
// fields only).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['canvas-bridge.js'], { crypto: globalThis.crypto });
const CanvasBridge = ctx.get('CanvasBridge');
const plain = (v) => JSON.parse(JSON.stringify(v));

const DESCRIPTION = {
  id: 'qv3', path: [0, 1], tag: 'h1', computed: { color: 'rgb(1, 2, 3)', fontSize: '40px', bogus: 'x' }, vmin: 5.4,
  role: 'title', group: null, alt: null, action: null, actionTip: null, className: 'big', text: 'Hello',
  rect: { x: 10, y: 20, w: 300, h: 50 }, box: { w: 300, h: 50 }, slide: { x: 0, y: 0, w: 960, h: 540 },
  ancestors: [{ id: 'qv1', tag: 'body', role: null }, { id: 'qv2', tag: 'div', role: null }], childCount: 0,
};

test('only a message of this load\'s bridge, of a known type and shape, gets through', () => {
  const msg = (over) => ({ source: 'quorvine-canvas', token: 'T', type: 'save', payload: {}, ...over });
  const cases = [
    // [data, expected result]
    [msg({}), { type: 'save', payload: {} }],
    [msg({ token: 'other' }), null],
    [msg({ token: undefined }), null],
    [msg({ source: 'quorvine-editor' }), null],
    [msg({ type: 'run-command' }), null],
    [msg({ type: 'toString' }), null],
    [msg({ type: '__proto__' }), null],
    [msg({ payload: 'x' }), null],
    ['quorvine-canvas', null],
    [null, null],
    [msg({ type: 'present', payload: { key: 'F7' } }), null],
    [msg({ type: 'present', payload: { key: 'F5', shift: 'yes' } }), { type: 'present', payload: { key: 'F5', shift: false } }],
    [msg({ type: 'moved', payload: { dx: '5', dy: Infinity } }), { type: 'moved', payload: { dx: 0, dy: 0 } }],
    [msg({ type: 'wheel', payload: { dy: -3, mode: 0, x: 1, y: NaN } }), { type: 'wheel', payload: { dy: -3, mode: 0, x: 1, y: 0 } }],
    [msg({ type: 'console', payload: { level: 'exec', text: 'x' } }), null],
    [msg({ type: 'console', payload: { level: 'warn', text: 'y'.repeat(3000) } }), { type: 'console', payload: { level: 'warn', text: 'y'.repeat(2000) } }],
    [msg({ type: 'text-changed', payload: { path: [0, -1], html: '<b>x</b>', next: [2, 0], addRow: 1 } }),
      { type: 'text-changed', payload: { path: null, html: '<b>x</b>', next: [2, 0] } }],
    [msg({ type: 'text-changed', payload: { path: [0], html: 7 } }), null],
    [msg({ type: 'edit-result', payload: { command: 'delete', ok: true } }), null],
    [msg({ type: 'select', payload: null }), { type: 'select', payload: null }],
    [msg({ type: 'select', payload: { id: 'qv1"><img>', tag: 'p' } }), null],
    [msg({ type: 'select', payload: { id: 'qv1', tag: '<script>' } }), null],
  ];
  for (const [data, expected] of cases) assert.deepStrictEqual(plain(CanvasBridge.readMessage(data, 'T')), expected, JSON.stringify(data));
  assert.strictEqual(CanvasBridge.readMessage(msg({ token: '' }), ''), null, 'no token, no message');
});

test('a description is rebuilt from its known fields', () => {
  const got = plain(CanvasBridge.readMessage({ source: 'quorvine-canvas', token: 'T', type: 'select',
    payload: { ...DESCRIPTION, extra: 1, path: [0, 1.5], text: 'z'.repeat(99),
      also: [{ ...DESCRIPTION, id: 'qv4', also: [DESCRIPTION] }, { id: 'bad' }],
      ancestors: [...DESCRIPTION.ancestors, { id: 'x', tag: 'div' }] } }, 'T').payload);
  assert.strictEqual(got.extra, undefined);
  assert.strictEqual(got.path, null);
  assert.strictEqual(got.text.length, 60);
  assert.deepStrictEqual(Object.keys(got.computed).length, 14);
  assert.strictEqual(got.computed.bogus, undefined);
  assert.strictEqual(got.computed.color, 'rgb(1, 2, 3)');
  assert.deepStrictEqual(got.also.map((d) => d.id), ['qv4']);
  assert.strictEqual(got.also[0].also, undefined, 'descriptions of the others carry no others');
  assert.deepStrictEqual(got.ancestors.map((a) => a.id), ['qv1', 'qv2']);
});
