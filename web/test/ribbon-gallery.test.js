// RibbonGallery.featuredItems: which items the strip shows.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const G = loadScripts(['ribbon-gallery.js']).get('RibbonGallery');
const items = ['none', 'fade', 'push', 'wipe', 'zoom', 'split', 'cover', 'flip'].map((id) => ({ id, name: id.toUpperCase() }));
const ids = (list) => Array.from(list, (i) => i.id);

test('featured ids in their order, skipped when missing, never twice, never capped or filled up', () => {
  const cases = [
    [['none', 'fade', 'push', 'wipe', 'zoom'], undefined, ['none', 'fade', 'push', 'wipe', 'zoom']],
    [['none', 'fade', 'gone', 'wipe'], undefined, ['none', 'fade', 'wipe']],
    [['zoom', 'zoom', 'none'], 1, ['zoom', 'none']],
    [['gone'], undefined, []],
    [[], 4, ['none', 'fade', 'push', 'wipe']],
    [undefined, undefined, ['none', 'fade', 'push', 'wipe', 'zoom', 'split']],
    [undefined, 'four', ['none', 'fade', 'push', 'wipe', 'zoom', 'split']],
  ];
  for (const [featured, inline, want] of cases) assert.deepStrictEqual(ids(G.featuredItems(items, featured, inline)), want, String(featured));
  assert.strictEqual(G.INLINE_COUNT, 6);
});
