// CanvasSource's text helpers: a style change touches one declaration, an attribute change one attribute
// of one start tag, and an inline edit's markup loses what the browser added for editing.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const CanvasSource = loadScripts(['slide-doc.js', 'canvas-source.js']).get('CanvasSource');

test('a style property is set, replaced or removed; the others stay as written', () => {
  const cases = [
    // [style text, property, value, expected]
    ['', 'color', '#FF0000', 'color: #FF0000;'],
    ['font-size:4vmin', 'color', 'red', 'font-size:4vmin; color: red;'],
    ['color:blue;  font-size : 4vmin;', 'color', 'red', 'color: red;  font-size : 4vmin;'],
    ['COLOR: blue; margin:0 auto', 'color', 'red', 'color: red; margin:0 auto'],
    ['background: url("a;b.png") no-repeat; color: blue', 'color', null, 'background: url("a;b.png") no-repeat'],
    ['font-weight: 700', 'font-weight', '400', ''],
    ['font-weight: 700; color: red;', 'font-weight', 'normal', 'color: red;'],
    ['text-align: center', 'text-align', 'left', ''],
    ['padding: 2vmin', 'padding', '0px', ''],
    ['transform: rotate(3deg)', 'transform', '', ''],
    ['color: red', 'font-weight', '400', 'color: red'],
  ];
  for (const [style, prop, value, expected] of cases) {
    assert.strictEqual(CanvasSource.setStyleText(style, prop, value), expected, `${style} / ${prop}=${value}`);
  }
});

test('a start tag keeps every byte but the attributes that changed', () => {
  const cases = [
    // [tag, changes, expected]
    ['<p class=lead id="a">', { style: 'color: red;' }, '<p class=lead id="a" style="color: red;">'],
    ['<p style="color:blue" class=lead>', { style: 'color: red;' }, '<p style="color: red;" class=lead>'],
    ["<img src='x.png' alt=pic/>", { style: 'width: 5vmin;' }, "<img src='x.png' alt=pic style=\"width: 5vmin;\"/>"],
    ['<div  data-x="1"   style="a:b"  >', { style: null }, '<div  data-x="1"  >'],
    ['<h1 title="a > b" STYLE=\'x:y\'>', { style: 'color: "q" & r;' }, '<h1 title="a > b" style="color: &quot;q&quot; &amp; r;">'],
    ['<span>', { 'data-qv-role': 'title' }, '<span data-qv-role="title">'],
  ];
  for (const [tag, changes, expected] of cases) assert.strictEqual(CanvasSource.rewriteStartTag(tag, changes), expected, tag);
});

test('an inline edit comes back without the trailing line break', () => {
  const cases = [
    ['Hello <b>world</b><br>', 'Hello <b>world</b>'],
    ['<span>a</span> b<BR />\n', '<span>a</span> b'],
    ['a<br>b<br>', 'a<br>b'],
    ['x &lt;script&gt;', 'x &lt;script&gt;'],
    ['make it contenteditable', 'make it contenteditable'],
    ['<hr>', '<hr>'],
  ];
  for (const [html, expected] of cases) assert.strictEqual(CanvasSource.editedMarkup(html), expected, html);
});

test('the changed range of two texts is the smallest one', () => {
  const cases = [
    ['<p>a</p><p>b</p>', '<p style="x">a</p><p>b</p>', { start: 2, end: 2, text: ' style="x"' }],
    ['abc', 'abc', { start: 3, end: 3, text: '' }],
    ['aXc', 'aYYc', { start: 1, end: 2, text: 'YY' }],
    ['abc', '', { start: 0, end: 3, text: '' }],
  ];
  for (const [a, b, expected] of cases) assert.deepStrictEqual({ ...CanvasSource.changedRange(a, b) }, expected, a + ' → ' + b);
});

// A reading that backtracks would take minutes on these; the test's limit only catches that.
test('markup the frame sends is read in time proportional to its length', { timeout: 10000 }, () => {
  const long = ' '.repeat(200000) + 'x';
  CanvasSource.editedMarkup(long);
  CanvasSource.setStyleText(';'.repeat(100000), 'color', 'red');
  assert.ok(CanvasSource.rewriteStartTag('<p' + ' a'.repeat(50000) + '>', { style: 'x' }).endsWith(' style="x">'));
});
