// SlideLayout's pure rules: top-level CSS rules, the stylesheet a re-laid slide gets, and which old
// placeholder goes to which new one. Moving elements needs a document parser: that half is tested in
// headless Chromium (browser/slide-panel.test.mjs).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const L = loadScripts(['text-scan.js', 'slide-layouts.js']).get('SlideLayout');
const plain = (v) => JSON.parse(JSON.stringify(v));

test('a stylesheet splits into its top-level rules as written', () => {
  const rows = [
    ['h1 { color: red; } p{margin:0}', ['h1 { color: red; }', 'p{margin:0}']],
    ['@import url("a.css");\n.a { x: 1 }', ['@import url("a.css");', '.a { x: 1 }']],
    ['.q::before { content: "}{;"; } .r {}', ['.q::before { content: "}{;"; }', '.r {}']],
    ["/* a } comment */ @media print { .a { b: c } .d { e: f } } .g { }", ['@media print { .a { b: c } .d { e: f } }', '.g { }']],
    [".s { content: 'it\\'s }'; }", [".s { content: 'it\\'s }'; }"]],
    ['  \n ', []],
    ['.open { a: b', ['.open { a: b']],
  ];
  for (const [css, want] of rows) assert.deepStrictEqual(plain(L.splitRules(css)), want, css);
});

test('a re-laid slide keeps the rules of its own after the layout, whatever their white space', () => {
  const known = L.knownRules(['h1 { font-size: 6vmin; }\n.slide { display: flex; }']);
  const old = 'h1 {\n  font-size:   6vmin;\n}\n.mine { color: var(--qv-accent); }\n.slide{display:flex;}';
  assert.strictEqual(L.mergeCss(old, '  .layout { a: b }  ', known),
    '.layout { a: b }\n\n/* Rules this slide had of its own */\n.mine { color: var(--qv-accent); }\n.slide{display:flex;}');
  // "display:flex;" differs from the known "display: flex;" by more than white space, so it is the slide's.
  assert.ok(!L.mergeCss('h1 { font-size: 6vmin; }', '.l {}', known).includes('own'));
  assert.strictEqual(L.mergeCss('', '.l {}\n', known), '.l {}');
});

test('old placeholders go to the same role in order, then to a compatible one, and the rest have no place', () => {
  const rows = [
    [['title', 'subtitle'], ['title', 'body'], { pairs: [[0, 0], [1, 1]], extras: [] }],
    [['body', 'body'], ['title', 'body'], { pairs: [[0, 1]], extras: [1] }],
    [['body', 'subtitle'], ['subtitle', 'body'], { pairs: [[0, 1], [1, 0]], extras: [] }],
    [['image', 'title', 'title'], ['title', 'title'], { pairs: [[1, 0], [2, 1]], extras: [0] }],
    // A compatible role is taken only after every exact match has had its turn.
    [['subtitle', 'body'], ['body'], { pairs: [[1, 0]], extras: [0] }],
    [[], ['title'], { pairs: [], extras: [] }],
  ];
  for (const [o, n, want] of rows) assert.deepStrictEqual(plain(L.matchRoles(o, n)), want, JSON.stringify([o, n]));
});
