// New tables: the markup a slide gets, and how a size given is read (whole part, clamped, unreadable as 1).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const T = loadScripts(['tables.js']).get('DeckTablePicker');
const HEAD = 'text-align:left;padding:1.4vmin;border-bottom:1px solid var(--qv-border);color:var(--qv-accent);';
const CELL = 'padding:1.4vmin;border-bottom:1px solid var(--qv-border);';

test('makeTable writes a header row and rows − 1 body rows', () => {
  assert.strictEqual(T.makeTable(2, 2),
    '<table data-qv-role="table" style="width:100%;border-collapse:collapse;font-size:2vmin;">\n'
    + `  <thead><tr><th style="${HEAD}">Column 1</th><th style="${HEAD}">Column 2</th></tr></thead>\n`
    + `  <tbody><tr><td style="${CELL}">&nbsp;</td><td style="${CELL}">&nbsp;</td></tr></tbody>\n`
    + '</table>');
  assert.strictEqual(T.make, T.makeTable);
});

test('a size is its whole part, clamped to 1–30 rows and 1–12 columns', () => {
  const shape = (html) => [(html.match(/<tr>/g) || []).length, (html.match(/<th /g) || []).length];
  const rows = [
    [[0, 0], [1, 1]], [['x', undefined], [1, 1]], [[NaN, null], [1, 1]], [[50, 20], [30, 12]],
    [[3.9, '4.7'], [3, 4]], [[-5, -1], [1, 1]], [[Infinity, 12], [30, 12]], [['3', ' 4 '], [3, 4]],
  ];
  for (const [[r, c], want] of rows) assert.deepStrictEqual(shape(T.makeTable(r, c)), want, `${r} × ${c}`);
  assert.match(T.makeTable(0, 0), /<th [^>]*>Column 1<\/th><\/tr><\/thead>\n {2}<tbody><\/tbody>/);
});
