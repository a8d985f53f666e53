// Themes: the preset and option tables, the five variants, the palette tile, and matching a stored theme.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['slide-blocks.js', 'themes.js']);
const Themes = ctx.get('Themes');
const SlideBlocks = ctx.get('SlideBlocks');
const plain = (v) => JSON.parse(JSON.stringify(v));
const preset = (id) => Themes.THEMES.find((t) => t.id === id);

test('the presets in their order, light before dark, and Paper is the default theme', () => {
  const rows = [
    ['paper', 'Paper', 'Light', '#ffffff', '#16181d', '#c23049', '#5b3fa8'],
    ['sand', 'Sand', 'Light', '#faf6ef', '#2a2320', '#b45309', '#7c5e3b'],
    ['mist', 'Mist', 'Light', '#f4f7fa', '#152030', '#0f6f8c', '#3b5a7a'],
    ['sage', 'Sage', 'Light', '#f3f7f2', '#1b2a1e', '#2f7d4f', '#4a6b52'],
    ['blush', 'Blush', 'Light', '#fdf5f6', '#2b1b20', '#b03060', '#7a4a63'],
    ['midnight', 'Midnight', 'Dark', '#0f0c29', '#ffffff', '#e94560', '#533483'],
    ['slate', 'Slate', 'Dark', '#12161c', '#eef2f6', '#4aa8ff', '#7c8ea0'],
    ['forest', 'Forest', 'Dark', '#0e1a14', '#eaf4ee', '#4ade80', '#2f6b4a'],
    ['ember', 'Ember', 'Dark', '#1a1210', '#f8efe9', '#ff7a45', '#a3542f'],
    ['ink', 'Ink', 'Dark', '#000000', '#f5f5f5', '#ffd166', '#8d99ae'],
  ];
  assert.deepStrictEqual(plain(Themes.THEMES.map((t) => [t.id, t.name, t.group, t.background, t.foreground, t.accent,
    t.secondary])), rows);
  assert.deepStrictEqual(plain(Themes.GROUPS), ['Light', 'Dark']);
  assert.deepStrictEqual(plain(Themes.palette(preset('paper'))), plain(SlideBlocks.defaultTheme()));
  assert.deepStrictEqual(plain(Object.keys(Themes.palette({ ...preset('ink'), radius: 'soft' }))),
    ['background', 'foreground', 'accent', 'secondary']);
});

test('the option tables name exactly what the theme CSS knows, with the labels shown', () => {
  assert.deepStrictEqual(plain(Themes.FONTS.map((o) => [o.id, o.name])), [['', 'Template default'], ['system', 'Segoe UI'],
    ['inter', 'Inter'], ['georgia', 'Georgia'], ['times', 'Times'], ['arial', 'Arial'], ['courier', 'Courier'],
    ['mono', 'Monospace']]);
  assert.deepStrictEqual(plain(Themes.RADII.map((o) => [o.id, o.name])), [['square', 'Square'], ['soft', 'Soft'], ['round', 'Round']]);
  assert.deepStrictEqual(plain(Themes.SHADOWS.map((o) => [o.id, o.name])), [['none', 'None'], ['soft', 'Soft'], ['lift', 'Lifted']]);
  assert.deepStrictEqual(plain(Themes.FONTS.slice(1).map((o) => o.id)), plain(Object.keys(SlideBlocks.FONT_STACKS)));
  assert.deepStrictEqual(plain(Themes.RADII.map((o) => o.id)), plain(Object.keys(SlideBlocks.RADIUS_SCALES)));
  assert.deepStrictEqual(plain(Themes.SHADOWS.map((o) => o.id)), plain(Object.keys(SlideBlocks.SHADOWS)));
  assert.deepStrictEqual(plain(Themes.EFFECTS.map((e) => [e.id, e.name, e.radius, e.shadow])), [
    ['flat', 'Flat', 'square', 'none'], ['soft', 'Soft', 'soft', 'soft'], ['rounded', 'Rounded', 'round', 'none'],
    ['lifted', 'Lifted', 'soft', 'lift']]);
});

test('variants of Paper and Ink, in their order, with the colours worked out', () => {
  const rows = [
    ['paper', [
      ['original', 'As chosen', ['#ffffff', '#16181d', '#c23049', '#5b3fa8']],
      // The secondary is lifted until it reads at 3:1 on the new dark background.
      ['inverted', 'Dark', ['#0e1013', '#ffffff', '#c23049', '#6b52b1']],
      ['swapped', 'Accents swapped', ['#ffffff', '#16181d', '#5b3fa8', '#c23049']],
      ['tinted', 'Tinted', ['#fbf1f2', '#16181d', '#c23049', '#5b3fa8']],
      ['bold', 'Bold', ['#741d2c', '#ffffff', '#b5a9d8', '#edc1c8']],
    ]],
    ['ink', [
      ['original', 'As chosen', ['#000000', '#f5f5f5', '#ffd166', '#8d99ae']],
      ['inverted', 'Light', ['#fefefe', '#000000', '#a68842', '#8691a5']],
      ['swapped', 'Accents swapped', ['#000000', '#f5f5f5', '#8d99ae', '#ffd166']],
      ['tinted', 'Tinted', ['#241d0e', '#f5f5f5', '#ffd166', '#8d99ae']],
      ['bold', 'Bold', ['#735e2e', '#ffffff', '#ccd1db', '#fff1d1']],
    ]],
  ];
  for (const [id, expected] of rows) {
    const got = Themes.variants(preset(id)).map((v) => [v.id, v.name,
      [v.theme.background, v.theme.foreground, v.theme.accent, v.theme.secondary]]);
    assert.deepStrictEqual(plain(got), expected, id);
  }
});

test('every variant of every preset reads: text at 4.5:1, accents at 3:1', () => {
  for (const p of Themes.THEMES) {
    for (const v of Themes.variants(p)) {
      const t = v.theme;
      assert.ok(Themes.contrast(t.foreground, t.background) >= 4.5, `${p.id} ${v.id} text`);
      assert.ok(Themes.contrast(t.accent, t.background) >= 3, `${p.id} ${v.id} accent`);
      assert.ok(Themes.contrast(t.secondary, t.background) >= 3, `${p.id} ${v.id} secondary`);
    }
  }
});

test('a colour that is not hex, or one with two hash signs, gives no variants; three digits do', () => {
  const rows = [
    [{ ...preset('paper'), accent: 'red' }, 0],
    [{ ...preset('paper'), background: '##ffffff' }, 0],
    [{ ...preset('paper'), secondary: undefined }, 0],
    [{ ...preset('paper'), background: '#fff', accent: 'c23049' }, 5],
    [null, 0],
  ];
  for (const [theme, n] of rows) assert.strictEqual(Themes.variants(theme).length, n, JSON.stringify(theme));
  // Text the same grey as a mid-grey background is mixed toward black, in twentieths, until it reads.
  const grey = Themes.variants({ background: '#777777', foreground: '#787878', accent: '#777777', secondary: '#777777' })[0];
  assert.deepStrictEqual([grey.theme.foreground, grey.theme.accent], ['#060606', '#2a2a2a']);
});

test('match compares background and accent without regard to case; effectOf reads the pair', () => {
  assert.strictEqual(Themes.match({ background: '#FFFFFF', accent: '#C23049' }).name, 'Paper');
  assert.strictEqual(Themes.match({ background: '#0f0c29', foreground: '#000000', accent: '#E94560' }).id, 'midnight');
  for (const stored of [null, undefined, {}, { background: '#ffffff', accent: '#c2304a' }]) {
    assert.strictEqual(Themes.match(stored), null, JSON.stringify(stored));
  }
  const rows = [
    [undefined, ''], [{}, ''], [{ radius: 'square', shadow: 'none' }, 'flat'], [{ radius: 'round' }, 'rounded'],
    [{ shadow: 'soft' }, 'soft'], [{ shadow: 'lift' }, 'lifted'], [{ radius: 'round', shadow: 'lift' }, ''],
    [{ radius: '', shadow: '' }, ''],
  ];
  for (const [theme, id] of rows) assert.strictEqual(Themes.effectOf(theme), id, JSON.stringify(theme));
});

test('the tile pictures the palette with its inline styles, and a colour cannot leave its attribute', () => {
  assert.strictEqual(Themes.swatch(preset('paper')),
    '<span style="display:block;width:100%;height:100%;border-radius:3px;background:#ffffff;position:relative;overflow:hidden;">'
    + '<span style="position:absolute;left:2px;right:2px;top:3px;height:3px;border-radius:2px;background:#16181d;opacity:0.75;"></span>'
    + '<span style="position:absolute;left:2px;bottom:3px;width:8px;height:8px;border-radius:2px;background:#c23049;"></span>'
    + '<span style="position:absolute;left:12px;bottom:3px;width:6px;height:8px;border-radius:2px;background:#5b3fa8;"></span>'
    + '</span>');
  const tile = Themes.swatch({ ...preset('paper'), accent: 'red"><img src=x onerror=alert(1)>' });
  assert.ok(!tile.includes('<img') && tile.includes('red&quot;&gt;&lt;img'));
});
