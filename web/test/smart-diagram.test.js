// Smart diagrams: the indenting read into a tree, the four layouts' numbers, the markup a slide gets and
// reading a container back (its style as the HTML parser reads it, escaped again on the way out).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const D = loadScripts(['smart-diagram.js']).get('DeckSmartDiagram');
const plain = (v) => JSON.parse(JSON.stringify(v));
const near = (a, b) => Math.abs(a - b) < 1e-9;
const boxes = (pieces) => pieces.filter((p) => 'x' in p);
const lines = (pieces) => pieces.filter((p) => 'x1' in p);

test('parse: depth from tabs and pairs of spaces, bullet prefixes dropped', () => {
  const rows = [
    ['A\n B', [{ text: 'A', children: [] }, { text: 'B', children: [] }]],
    ['A\n  B\n\t  C\nD', [{ text: 'A', children: [{ text: 'B', children: [{ text: 'C', children: [] }] }] }, { text: 'D', children: [] }]],
    ['- one\r\n* two\n• three\n-four', ['one', 'two', 'three', '-four'].map((text) => ({ text, children: [] }))],
    ['\n   \n', []],
    // Deeper than the line above: still the child of the nearest shallower line.
    ['A\n\t\t\tB\n  C', [{ text: 'A', children: [{ text: 'B', children: [] }, { text: 'C', children: [] }] }]],
  ];
  for (const [text, want] of rows) assert.deepStrictEqual(plain(D.parse(text)), want, JSON.stringify(text));
});

test('layout numbers of each kind', () => {
  const process = D.layout({ kind: 'process', text: D.SAMPLES.process });
  const pb = boxes(process);
  assert.deepStrictEqual(plain(pb.map((b) => [b.x, b.y, b.w, b.h].map((v) => Math.round(v * 100) / 100))),
    [0, 21.4, 42.8, 64.2, 85.6].map((x) => [x, 30, 14.4, 40]));
  assert.strictEqual(lines(process).length, 4);
  assert.ok(lines(process).every((l) => l.arrow && near(l.y1, 50) && near(l.y2, 50) && l.x2 > l.x1));
  // The first arrow leaves box 0 at its right edge and enters box 1 at its left, each end pulled in by 1.5.
  assert.ok(near(lines(process)[0].x1, 14.4 + 1.5) && near(lines(process)[0].x2, 21.4 - 1.5));

  const cycle = D.layout({ kind: 'cycle', text: D.SAMPLES.cycle });
  const cb = boxes(cycle);
  assert.ok(near(cb[0].x + cb[0].w / 2, 50) && near(cb[0].y, 0), 'the first box is centred at the top');
  assert.ok(cb[1].x > cb[3].x, 'the ring goes clockwise');
  assert.strictEqual(lines(cycle).length, 4);
  const last = lines(cycle)[3];
  assert.ok(last.x1 < 50 && last.y2 < 50 && last.x2 < 50, 'the last arrow closes the ring at the first box');
  assert.deepStrictEqual(plain(D.layout({ kind: 'cycle', text: 'Only' })), [{ x: 30, y: 35, w: 40, h: 30, text: 'Only', points: [], level: 0 }]);

  const tree = D.layout({ kind: 'hierarchy', text: 'Director\n  A\n    A1\n    A2\n  B\n    B1\n    B2' });
  const tb = boxes(tree);
  assert.deepStrictEqual(plain(tb.map((b) => [b.text, b.level])), [['Director', 0], ['A', 1], ['B', 1], ['A1', 2], ['A2', 2], ['B1', 2], ['B2', 2]]);
  assert.ok(near(tb[0].x + tb[0].w / 2, 1.5 * 25 + 12.5), 'the director over column 1.5 of four');
  assert.strictEqual(lines(tree).length, 12);
  assert.ok(lines(tree).every((l) => !l.arrow && (near(l.x1, l.x2) || near(l.y1, l.y2))));

  const list = D.layout({ kind: 'list', text: D.SAMPLES.list });
  assert.deepStrictEqual(plain(boxes(list).map((b) => [Math.round(b.y * 100) / 100, b.points])),
    [[0, ['Weather, soils, land use']], [34.67, ['Watersheds and HRUs']], [69.33, ['Against measured flow']]]);
  // An unknown kind is laid out as a list; no items, no pieces.
  assert.deepStrictEqual(plain(D.layout({ kind: 'spiral', text: 'a\nb' })), plain(D.layout({ kind: 'list', text: 'a\nb' })));
  assert.deepStrictEqual(plain(D.layout({ kind: 'process', text: ' \n' })), []);
});

test('markup: escaped texts, rounded numbers, arrows with their own markers', () => {
  const html = D.markup({ kind: 'process', text: 'Fish & <chips>\nSay "hi"' });
  assert.ok(html.startsWith('<div data-qv-role="diagram" data-qv-diagram="{&quot;kind&quot;:&quot;process&quot;,&quot;text&quot;:&quot;Fish &amp; &lt;chips&gt;\\nSay \\&quot;hi\\&quot;&quot;}" style="'
    + D.DEFAULT_STYLE + '">\n'), html);
  assert.ok(html.endsWith('\n</div>'));
  assert.match(html, /<span style="display: block;">Fish &amp; &lt;chips&gt;<\/span>/);
  assert.match(html, /left: 53\.5%; top: 30%; width: 46\.5%; height: 40%;/);
  // A horizontal arrow has a 1px-high box, and its arrowhead marker.
  const svg = /<svg[^>]*>.*?<\/svg>/.exec(html)[0];
  assert.match(svg, /data-qv-role="shape" data-qv-shape="line" data-qv-tail="triangle"/);
  assert.match(svg, /height: 1px;/);
  assert.doesNotMatch(/<svg[^>]*>/.exec(svg)[0], /viewBox/);
  const id = /marker id="([^"]+)"/.exec(svg)[1];
  assert.match(id, /^qv-sd-[0-9a-z]+-\d+$/);
  assert.match(svg, new RegExp(`marker-end="url\\(#${id}\\)"`));
  const again = D.markup({ kind: 'process', text: 'a\nb' });
  assert.notStrictEqual(/marker id="([^"]+)"/.exec(again)[1], id, 'two diagrams on a slide must not share a marker');
  assert.doesNotMatch(D.markup({ kind: 'hierarchy', text: 'a\n  b' }), /marker/);
});

test('read: the diagram\'s kind and text and the kept style, as the parser reads them, go back out escaped', () => {
  const quoted = "position: absolute; font-family: \"Fira Sans\", serif; left: 2%;";
  const rows = [
    // [container, the diagram's kind and text, style]
    [D.markup({ kind: 'cycle', text: 'a\nb' }, quoted), { kind: 'cycle', text: 'a\nb' }, quoted],
    [`<section><div data-qv-diagram='{"text":"x"}' style='font-family: "A &amp; B"'>`, { kind: 'list', text: 'x' }, 'font-family: "A & B"'],
    [`<DIV DATA-QV-DIAGRAM="{&quot;kind&quot;:&quot;list&quot;,&quot;text&quot;:&quot;y&quot;}" STYLE="top: 1%&#59;">`, { kind: 'list', text: 'y' }, 'top: 1%;'],
    ['<div data-qv-diagram="{&quot;kind&quot;:&quot;list&quot;}">', { kind: 'list', text: '' }, D.DEFAULT_STYLE],
  ];
  for (const [html, spec, style] of rows) assert.deepStrictEqual(plain(D.read(html)), { spec, style }, html);
  for (const html of ['<div data-qv-diagram="{not json">', '<div data-qv-role="diagram">', '', '<p title="data-qv-diagram=1">'])
    assert.strictEqual(D.read(html), null, html);
  // Written back: the quote in the style is escaped, so the container's attributes stay whole.
  const redrawn = D.markup(D.read(rows[0][0]).spec, D.read(rows[0][0]).style);
  assert.match(redrawn, /style="position: absolute; font-family: &quot;Fira Sans&quot;, serif; left: 2%;">/);
  assert.deepStrictEqual(plain(D.read(redrawn)), plain(D.read(rows[0][0])));
});
