// SlideSize: normalising stored records, the aspect forms and the PowerPoint page in inches.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const S = loadScripts(['slide-size.js']).get('SlideSize');
const plain = (v) => JSON.parse(JSON.stringify(v));

test('normalise fills what a record lacks without inventing a mode', () => {
  const rows = [
    [undefined, { mode: 'responsive', preset: '16-9', width: 1920, height: 1080 }],
    [{ mode: 'portrait' }, { mode: 'responsive', preset: '16-9', width: 1920, height: 1080 }],
    [{ preset: '4-3', width: 10, height: 10 }, { mode: 'responsive', preset: '4-3', width: 1024, height: 768 }],
    [{ preset: 'custom', width: 0, height: 'abc' }, { mode: 'responsive', preset: 'custom', width: 1920, height: 1080 }],
    [{ mode: 'fixed', preset: 'custom', width: 800.5, height: -3 }, { mode: 'fixed', preset: 'custom', width: 800.5, height: 1 }],
    [{ mode: 'fixed', preset: 'nope', width: '640', height: 480 }, { mode: 'fixed', preset: 'nope', width: 640, height: 480 }],
  ];
  for (const [input, expected] of rows) assert.deepStrictEqual(plain(S.normalise(input)), expected, JSON.stringify(input));
});

test('aspect, aspectNumber, ratio and css', () => {
  assert.strictEqual(S.aspect({ preset: '16-9' }), '16 / 9');
  assert.strictEqual(S.aspect({ preset: 'a4-landscape' }), '561 / 397');
  assert.ok(Math.abs(S.aspectNumber({ preset: '16-9' }) - 1920 / 1080) < 1e-12);
  assert.deepStrictEqual(plain(S.ratio(1366.4, 768)), { w: 683, h: 384 });
  assert.deepStrictEqual(plain(S.ratio(0, -2)), { w: 1, h: 1 });
  assert.strictEqual(S.css({ mode: 'fixed' }), '');
});

test('pptxInches: the preset table, else 7.5 inches on the shorter side', () => {
  const rows = [
    [{ preset: '16-9' }, { w: 13.333, h: 7.5 }], [{ preset: 'a4-portrait' }, { w: 8.268, h: 11.693 }],
    [{ preset: 'custom', width: 1000, height: 1000 }, { w: 7.5, h: 7.5 }],
    [{ preset: 'custom', width: 800, height: 1000 }, { w: 7.5, h: 9.375 }],
    [{ preset: 'custom', width: 1000, height: 300 }, { w: 25, h: 7.5 }],
  ];
  for (const [input, expected] of rows) assert.deepStrictEqual(plain(S.pptxInches(input)), expected, JSON.stringify(input));
});

test('presets in their order, with their labels', () => {
  assert.deepStrictEqual(plain(S.PRESETS.map((p) => p.id)),
    ['16-9', '16-10', '4-3', 'a4-landscape', 'a4-portrait', 'letter-landscape', 'custom']);
  assert.strictEqual(S.preset('4-3').label, 'Standard 4:3');
  assert.strictEqual(S.preset('x'), null);
});
