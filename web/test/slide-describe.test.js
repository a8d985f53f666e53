// The paint and picture readers and the scan's report lines, on computed values as the browser gives them.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const page = loadScripts(['animations.js', 'slide-describe.js', 'slide-scan.js']);
const D = page.get('SlideDescribe');
const S = page.get('SlideScan');
const plain = (v) => JSON.parse(JSON.stringify(v));
const R = 'rgb(255, 0, 0)';
const B = 'rgb(0, 0, 255)';
const G = 'rgb(0, 128, 0)';

test('readable gradients', () => {
  const cases = [
    [`linear-gradient(to right, ${R}, ${B} 40%, ${G})`, { type: 'linear', angle: 90, stops: [[R, 0], [B, 0.4], [G, 1]] }],
    [`linear-gradient(${R}, ${B})`, { type: 'linear', angle: 180, stops: [[R, 0], [B, 1]] }],
    [`linear-gradient(0.25turn, ${R}, ${B})`, { type: 'linear', angle: 90, stops: [[R, 0], [B, 1]] }],
    [`linear-gradient(-90deg, ${R}, ${B})`, { type: 'linear', angle: 270, stops: [[R, 0], [B, 1]] }],
    [`linear-gradient(to left top, ${R}, ${B})`, { type: 'linear', angle: 315, stops: [[R, 0], [B, 1]] }],
    [`linear-gradient(${R} 50%, ${B} 20%, ${G})`, { type: 'linear', angle: 180, stops: [[R, 0.5], [B, 0.5], [G, 1]] }],
    [`linear-gradient(${R}, ${B}, ${G}, ${R} 90%)`, { type: 'linear', angle: 180, stops: [[R, 0], [B, 0.3], [G, 0.6], [R, 0.9]] }],
    [`radial-gradient(circle at 25% top, ${R}, ${B})`, { type: 'radial', circle: true, cx: 0.25, cy: 0, stops: [[R, 0], [B, 1]] }],
    [`radial-gradient(${R}, ${B})`, { type: 'radial', circle: false, cx: 0.5, cy: 0.5, stops: [[R, 0], [B, 1]] }],
    [`repeating-linear-gradient(${R}, ${B} 10%)`, null],
    [`linear-gradient(${R}, ${B}), linear-gradient(${G}, ${R})`, null],
    [`conic-gradient(${R}, ${B})`, null],
    [`linear-gradient(${R})`, null],
    [`linear-gradient(sideways, ${R}, ${B})`, null],
    [`radial-gradient(circle at left, ${R}, ${B})`, null],
    [`linear-gradient(${R},, ${B})`, null],
    [`url(x.png)`, null],
    ['none', null],
    [`linear-gradient(${'rgb(1, 2, 3), '.repeat(400)}${R})`, null],
  ];
  for (const [css, want] of cases) {
    const got = D.gradientOf(css);
    const w = want && { ...want, stops: want.stops.map(([color, pos]) => ({ color, pos })) };
    if (!w) { assert.strictEqual(got, null, css); continue; }
    const g = plain(got);
    g.stops = g.stops.map((s) => ({ ...s, pos: Math.round(s.pos * 1e9) / 1e9 }));
    assert.deepStrictEqual(g, w, css);
  }
});

const style = (over) => ({ backgroundColor: 'rgba(0, 0, 0, 0)', backgroundImage: 'none', boxShadow: 'none',
  borderTopLeftRadius: '0px', ...Object.fromEntries(['Top', 'Right', 'Bottom', 'Left'].flatMap((s) => [
    ['border' + s + 'Width', '0px'], ['border' + s + 'Style', 'none'], ['border' + s + 'Color', 'rgb(0, 0, 0)']])), ...over });
const side = (s, w = '2px', st = 'solid', c = R) => ({ ['border' + s + 'Width']: w, ['border' + s + 'Style']: st, ['border' + s + 'Color']: c });

test('what a box paints', () => {
  const cases = [
    ['nothing', style({}), null],
    ['a fill', style({ backgroundColor: B, borderTopLeftRadius: '8px' }), { fill: B, stroke: null, edges: null, radius: 8, shadow: null }],
    ['only a bottom rule', style(side('Bottom')), { fill: null, stroke: null, edges: [{ side: 'bottom', color: R, width: 2 }], radius: 0, shadow: null }],
    ['four borders', style({ ...side('Top', '3px', 'dashed'), ...side('Right'), ...side('Bottom'), ...side('Left') }),
      { fill: null, stroke: { color: R, width: 3, style: 'dashed' }, edges: null, radius: 0, shadow: null }],
    ['a transparent border is none', style(side('Top', '2px', 'solid', 'rgba(0, 0, 0, 0)')), null],
    ['an image colour', style({ backgroundImage: 'url(x.png), linear-gradient(rgb(1, 2, 3), rgba(0, 0, 0, 0))' }),
      { fill: 'rgb(1, 2, 3)', stroke: null, edges: null, radius: 0, shadow: null }],
    ['a gradient', style({ backgroundImage: `linear-gradient(${R}, ${B})` }), { fill: R, stroke: null, edges: null, radius: 0, shadow: null,
      gradient: { type: 'linear', angle: 180, stops: [{ color: R, pos: 0 }, { color: B, pos: 1 }] } }],
  ];
  for (const [name, cs, want] of cases) assert.deepStrictEqual(plain(D.panelPaint(cs)), want, name);
  const shadows = [
    ['rgba(0, 0, 0, 0.5) 2px 4px 6px 0px', { offsetX: 2, offsetY: 4, blur: 6, color: 'rgba(0, 0, 0, 0.5)' }],
    ['3px 3px', { offsetX: 3, offsetY: 3, blur: 0, color: 'rgba(0, 0, 0, 0.3)' }],
    ['rgb(0, 0, 0) 2px 2px 2px 0px inset', null],
    ['rgb(0, 0, 0) 0px 0px 0px 4px', null],
    ['none', null],
  ];
  for (const [v, want] of shadows) assert.deepStrictEqual(plain(D.shadowOf({ boxShadow: v })), want, v);
  assert.deepStrictEqual(plain(D.dropShadowOf({ filter: 'drop-shadow(rgb(0, 0, 0) 1px 2px 3px)' })),
    { offsetX: 1, offsetY: 2, blur: 3, color: 'rgb(0, 0, 0)' });
  const dashes = [[['8 4', 2], [4, 2]], [['8, 4', 2], [4, 2]], [['none', 2], null], [['4 4', 0], null], [['0 0', 1], null], [['-1 2', 1], null]];
  for (const [[d, w], want] of dashes) assert.deepStrictEqual(plain(D.dashRatio(d, w)), want, d);
});

test('turns, crops and recolouring', () => {
  const el = (w, h) => ({ offsetWidth: w, offsetHeight: h });
  const rect = { left: 0, top: 0, width: 100, height: 100 };
  const turns = [
    ['matrix(0, 1, -1, 0, 0, 0)', 'none', { angle: 90, flipH: false, w: 200, h: 40, cx: 50, cy: 50 }],
    ['matrix(-1, 0, 0, 1, 0, 0)', 'none', { angle: 0, flipH: true, w: 200, h: 40, cx: 50, cy: 50 }],
    ['matrix(1, 0, 0.5, 1, 0, 0)', 'none', null],
    ['matrix(2, 0, 0, 1, 0, 0)', 'none', null],
    ['matrix(0, 1, -1, 0, 0, 0)', '45deg', null],
    ['none', 'none', null],
  ];
  for (const [transform, rotate, want] of turns) {
    assert.deepStrictEqual(plain(D.turnOf(el(200, 40), { transform, rotate }, rect)), want, transform);
  }
  const turned = [['matrix(0, 1, -1, 0, 0, 0)', 'none', true], ['matrix(1, 0, 0, 1, 5, 5)', 'none', false],
    ['matrix(-1, 0, 0, 1, 0, 0)', 'none', true], ['none', '10deg', true], ['matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)', 'none', true]];
  for (const [transform, rotate, want] of turned) assert.strictEqual(D.isTurned({ transform, rotate }), want, transform);
  const img = (s) => ({ style: { position: 'absolute', ...s } });
  const crops = [
    [{ width: '200%', height: '100%', left: '-50%', top: '0%' }, { l: 0.25, t: 0, r: 0.25, b: 0 }],
    [{ width: '80%', height: '100%', left: '10%', top: '0%' }, { l: -0.125, t: 0, r: -0.125, b: 0 }],
    [{ width: '200px', height: '100%', left: '0%', top: '0%' }, null],
    [{ width: '10001%', height: '100%', left: '0%', top: '0%' }, null],
    [{ width: '200%', height: '100%', left: '-50%', top: '0%', position: 'static' }, null],
  ];
  for (const [s, want] of crops) assert.deepStrictEqual(plain(D.cropOf(img(s))), want, JSON.stringify(s));
  const holder = (text) => ({ getAttribute: (n) => (n === 'data-qv-recolour' ? text : null) });
  const recolours = [
    ['grey; lum 0.2 -0.1', { grey: true, lum: [0.2, -0.1] }],
    ['grey; lum 2 0; nonsense here', { grey: true }],
    ['bilevel 0.5; duotone 000000 FFFFFF', { bilevel: 0.5, duotone: ['000000', 'FFFFFF'] }],
    ['clr FFFFFF 00000080', { clr: ['FFFFFF', '000000', 128 / 255] }],
    ['duotone 000000 ffffff', null],
    ['alpha', {}],
    ['x'.repeat(201), null],
    [null, null],
  ];
  for (const [text, want] of recolours) assert.deepStrictEqual(plain(D.recolourOf(holder(text))), want, String(text));
});

test('scan totals and report lines', () => {
  const total = S.emptyTotal();
  for (let n = 1; n <= 8; n++) S.add(total, n, { rows: { 'text-shadow': 1 }, other: { tags: {}, attrs: {}, roles: {}, inline: {} } });
  S.add(total, 3, { rows: { canvas: 2, 'text-shadow': 1 }, other: { tags: { blink: 1 }, attrs: { 'data-qv-x': 2 }, roles: { hero: 1 }, inline: { zoom: 1 } } });
  const lines = plain(S.lines(total));
  assert.deepStrictEqual(lines, [
    { id: 'text-shadow', fate: 'lost', text: 'Text shadows on slides 1, 2, 3, 4, 5, 6 and 2 more: not written into PowerPoint files yet.' },
    { id: 'canvas', fate: 'degraded', text: 'Canvases drawn by a script (written as a picture of what they show, not editable) on slide 3: kept in a plainer form.' },
    { id: 'other', fate: 'lost', text: 'Other content this program does not recognise, so it is not written: <blink> (1), data-qv-x (2), role hero (1), zoom (1).' },
  ]);
  assert.strictEqual(total.rows['text-shadow'].count, 9);
  assert.deepStrictEqual(plain(total.rows['text-shadow'].slides), [1, 2, 3, 4, 5, 6, 7, 8]);
  const props = [
    ['color: red; background: url(data:image/png;base64,AA==); /* font: x; */ Margin-Top : 1px', ['color', 'background', 'margin-top']],
    ['background-image: url("a:b;c:d")', ['background-image']],
    [';;: x; --mine: 1', ['--mine']],
    ['', []],
  ];
  for (const [text, want] of props) assert.deepStrictEqual(plain(S.inlineProps(text)), want, text);
});
