// Shapes, Elements and IconLib: what the galleries, the element library and the icon picker insert, and how the
// icon geometry is fetched and searched.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { loadScripts } = require('./load.js');
const { generatedFile } = require('./generated.js');

const plain = (v) => JSON.parse(JSON.stringify(v));
const parseSvg = (markup) => {
  const open = /^<svg\b([^>]*)>/.exec(markup);
  assert.ok(open, markup);
  return Object.fromEntries([...open[1].matchAll(/([a-zA-Z:-]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
};

test('shapes: presets in gallery order, looked up by name, filled or stroked from the accent token', () => {
  const Shapes = loadScripts(['shapes.js']).get('Shapes');
  assert.deepStrictEqual(plain(Shapes.SHAPES.map((s) => [s.name, s.pptx])), [['Rectangle', 'rect'], ['Rounded', 'roundRect'],
    ['Ellipse', 'ellipse'], ['Triangle', 'triangle'], ['Diamond', 'diamond'], ['Line', 'line'], ['Arrow', 'rightArrow'],
    ['Callout', 'wedgeRectCallout']]);
  assert.strictEqual(Shapes.byName('Arrow').pptx, 'rightArrow');
  for (const missing of ['arrow', 'Star', '', undefined]) assert.strictEqual(Shapes.byName(missing), null, String(missing));
  for (const s of Shapes.SHAPES) {
    for (const onSlide of [false, true]) {
      const a = parseSvg(Shapes.markup(s, { onSlide }));
      assert.strictEqual(a['data-qv-role'], 'shape');
      assert.strictEqual(a['data-qv-shape'], s.pptx);
      assert.strictEqual(a.preserveAspectRatio, 'none');
      assert.strictEqual(a.stroke, 'var(--qv-accent)');
      // The line alone is a visible stroke with nothing filled; every other shape is the accent fill.
      assert.deepStrictEqual([a.fill, a['stroke-width']], s.name === 'Line' ? ['none', '3'] : ['var(--qv-accent)', '0'], s.name);
      assert.strictEqual(a.style.startsWith('position:absolute;'), onSlide, s.name);
      assert.ok(a.style.endsWith('width:28vmin;height:20vmin;overflow:visible;'), a.style);
    }
  }
});

test('elements: every category in order, every colour from a theme token, markup that parses as written', () => {
  const Elements = loadScripts(['elements.js']).get('Elements');
  assert.deepStrictEqual(plain(Elements.CATEGORIES), ['Text', 'Media', 'Layout', 'Components']);
  const cats = plain(Elements.ELEMENTS.map((e) => e.category));
  // Grouped by category in CATEGORIES order, so the library's groups read down the table.
  assert.deepStrictEqual(cats, [...cats].sort((a, b) => Elements.CATEGORIES.indexOf(a) - Elements.CATEGORIES.indexOf(b)));
  assert.strictEqual(new Set(Elements.ELEMENTS.map((e) => e.name)).size, Elements.ELEMENTS.length);
  for (const e of Elements.ELEMENTS) {
    assert.ok(!/#[0-9a-f]{3,8}\b|rgb\(/i.test(e.html), e.name + ' names a colour of its own');
    assert.ok(!/\d(px|em|rem)\b/.test(e.html.replace(/1px solid|9999px/g, '')), e.name + ' has a length outside vmin');
    assert.ok(!/<script|\son\w+=/i.test(e.html), e.name);
  }
  const pick = plain(Elements.ELEMENTS.filter((e) => e.pick).map((e) => [e.name, e.pick]));
  assert.deepStrictEqual(pick, [['Image', 'image']]);
  const byName = (n) => Elements.ELEMENTS.find((e) => e.name === n).html;
  for (const [name, needle] of [['Heading', '<h2 data-qv-role="title">Heading</h2>'], ['Numbered list', '--qv-number-style: decimal'],
    ['Badge', 'color: var(--qv-on-accent)'], ['Code block', 'var(--qv-radius-scale, 1)'], ['Callout', 'var(--qv-shadow, none)'],
    ['Ghost button', 'class="pill ghost"']]) {
    assert.ok(byName(name).includes(needle), name);
  }
});

// A small icon file: enough names to show the order, the cap and the parts.
function fixture() {
  const icons = {};
  for (let i = 0; i < 300; i += 1) icons['arrow-' + i] = [{ d: 'M0 0h' + i }];
  Object.assign(icons, { 360: [{ d: 'M1 1' }], 'alarm': [{ d: 'M2 2', r: 'evenodd' }, { c: [8, 8, 1.5] }], 123: [{ d: 'M3 3' }],
    'arrow-left-circle': [{ d: 'M1 8a7 7 0 1 0 14 0' }], 'x_mark': [{ d: 'M4 4' }] });
  return { bootstrap: { viewBox: '0 0 16 16', icons }, material: { viewBox: '0 -960 960 960', icons: { home: [{ d: 'M220-180h150' }] } } };
}

// fetch answers from the queue, one entry per call; the count shows how many requests went out.
function withFetch(answers) {
  const calls = [];
  const fetch = async (url) => {
    calls.push(url);
    const a = answers.shift();
    if (a instanceof Error) throw a;
    return { ok: a.status === 200, status: a.status, json: async () => a.body };
  };
  const ctx = loadScripts(['icon-lib.js'], { fetch });
  return { IconLib: ctx.get('IconLib'), calls };
}

test('icons: two quick openings fetch once; a failed fetch is forgotten and the next opening tries again', async () => {
  const { IconLib, calls } = withFetch([{ status: 404 }, new Error('offline'), { status: 200, body: fixture() }]);
  assert.deepStrictEqual(plain(IconLib.counts()), {});
  assert.deepStrictEqual(plain(IconLib.search('bootstrap', '')), []);
  const both = await Promise.allSettled([IconLib.load(), IconLib.load()]);
  assert.deepStrictEqual(both.map((r) => r.reason && r.reason.message), ['icon data unavailable (404)', 'icon data unavailable (404)']);
  assert.strictEqual(calls.length, 1);
  await assert.rejects(IconLib.load(), /offline/);
  const [a, b] = await Promise.all([IconLib.load(), IconLib.load()]);
  assert.strictEqual(a, b);
  await IconLib.load();
  assert.deepStrictEqual(calls, [IconLib.SOURCE, IconLib.SOURCE, IconLib.SOURCE]);
  assert.deepStrictEqual(plain(IconLib.counts()), { bootstrap: 305, material: 1 });
});

test('icons: search puts all-digit names first by number, then file order, matching the trimmed lower-cased query', async () => {
  const { IconLib } = withFetch([{ status: 200, body: fixture() }]);
  await IconLib.load();
  const rows = [
    ['bootstrap', '', 5, ['123', '360', 'arrow-0', 'arrow-1', 'arrow-2']],
    ['bootstrap', '  ARROW-LEFT ', undefined, ['arrow-left-circle']],
    ['bootstrap', 'arrow-29', undefined, ['arrow-29', 'arrow-290', 'arrow-291', 'arrow-292', 'arrow-293', 'arrow-294', 'arrow-295',
      'arrow-296', 'arrow-297', 'arrow-298', 'arrow-299']],
    ['bootstrap', '3', 2, ['123', '360']],
    ['bootstrap', 'nothing-like-it', undefined, []],
    ['material', 'HOME', undefined, ['home']],
    ['emoji', '', undefined, []],
  ];
  for (const [set, q, limit, want] of rows) assert.deepStrictEqual(plain(IconLib.search(set, q, limit)), want, set + ' ' + JSON.stringify(q));
  assert.strictEqual(IconLib.search('bootstrap', 'arrow', 240).length, 240);
  assert.strictEqual(IconLib.search('bootstrap', 'arrow').length, 301);
});

test('icons: markup and preview draw the parts in order; an unknown icon gives nothing', async () => {
  const { IconLib } = withFetch([{ status: 200, body: fixture() }]);
  await IconLib.load();
  assert.strictEqual(IconLib.markup('bootstrap', 'arrow-left-circle'), '<svg data-qv-role="icon" data-qv-icon="bootstrap:arrow-left-circle"'
    + ' viewBox="0 0 16 16" style="width:6vmin;height:6vmin;color:var(--qv-accent);" fill="currentColor" role="img"'
    + ' aria-label="arrow left circle"><path d="M1 8a7 7 0 1 0 14 0"/></svg>');
  assert.strictEqual(IconLib.preview('bootstrap', 'alarm'), '<svg viewBox="0 0 16 16" width="22" height="22" fill="currentColor"'
    + ' aria-hidden="true"><path fill-rule="evenodd" d="M2 2"/><circle cx="8" cy="8" r="1.5"/></svg>');
  assert.ok(IconLib.markup('bootstrap', 'x_mark', { size: '10vmin', color: 'red' }).includes('style="width:10vmin;height:10vmin;color:red;"'));
  assert.ok(IconLib.markup('bootstrap', 'x_mark').includes('aria-label="x mark"'));
  assert.deepStrictEqual(plain(IconLib.shapes('material', 'home')), { viewBox: '0 -960 960 960', parts: [{ d: 'M220-180h150' }] });
  for (const [set, name] of [['bootstrap', 'nope'], ['material', 'alarm'], ['emoji', 'home'], ['bootstrap', 'toString']]) {
    assert.strictEqual(IconLib.markup(set, name), '', name);
    assert.strictEqual(IconLib.preview(set, name), '', name);
    assert.strictEqual(IconLib.shapes(set, name), null, name);
  }
});

test('the icon file made from the packages: both sets whole, no "-fill" Material icons, rectangles as paths', () => {
  const data = JSON.parse(fs.readFileSync(generatedFile('vendor/icons/icon-data.json'), 'utf8'));
  assert.deepStrictEqual([data.bootstrap.viewBox, data.material.viewBox], ['0 0 16 16', '0 -960 960 960']);
  assert.deepStrictEqual([Object.keys(data.bootstrap.icons).length, Object.keys(data.material.icons).length], [2078, 3896]);
  assert.ok(!Object.keys(data.material.icons).some((n) => n.endsWith('-fill')));
  assert.ok(Object.keys(data.bootstrap.icons).some((n) => n.endsWith('-fill')));
  const kinds = new Set();
  for (const set of Object.values(data)) {
    for (const parts of Object.values(set.icons)) {
      for (const p of parts) kinds.add(Object.keys(p).sort().join(','));
    }
  }
  assert.deepStrictEqual([...kinds].sort(), ['c', 'd', 'd,r']);
  // The mirrored rectangle of align-top lands where the plain one of align-bottom is mirrored to.
  assert.strictEqual(data.bootstrap.icons['align-bottom'][0].d, 'M7 1h2a1 1 0 0 1 1 1v10a1 1 0 0 1 -1 1h-2a1 1 0 0 1 -1 -1v-10a1 1 0 0 1 1 -1z');
  assert.strictEqual(data.bootstrap.icons['align-top'][0].d, 'M7 3h2a1 1 0 0 1 1 1v10a1 1 0 0 1 -1 1h-2a1 1 0 0 1 -1 -1v-10a1 1 0 0 1 1 -1z');
});
