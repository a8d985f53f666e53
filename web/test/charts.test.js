// Charts: CSV reading and writing, strict numbers and dates, series building, and what the renderer
// draws (through a minimal stand-in for the SVG nodes it makes).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const C = loadScripts(['shell/charts.js']).get('Charts');
const plain = (v) => JSON.parse(JSON.stringify(v));

test('parseCsv and toCsv', () => {
  const rows = [
    ['a,b,\n1,2\n\n\n', [['a', 'b', ''], ['1', '2']]],
    ['a,\n', [['a', '']]],
    ['"x\ny ""q""",2\r\n3,4\r5', [['x\ny "q"', '2'], ['3', '4'], ['5']]],
    ['a"b,c"d\n', [['ab,cd']]],
    ['"open,\nrest', [['open,\nrest']]],
    ['1,2\n ,\n3,4\n , \n', [['1', '2'], [' ', ''], ['3', '4']]],
    ['""\n', []],
    ['', []],
  ];
  for (const [text, want] of rows) assert.deepStrictEqual(plain(C.parseCsv(text)), want, JSON.stringify(text));
  assert.deepStrictEqual(plain(C.parseCsv('a;b\n1,5;2', ';')), [['a', 'b'], ['1,5', '2']]);
  assert.strictEqual(C.toCsv([['x\ny "q"', 'a,b', null], ['\r', 'plain']]), '"x\ny ""q""","a,b",\n"\r",plain\n');
  const cell = [['x\ny "q"', '2']];
  assert.deepStrictEqual(plain(C.parseCsv(C.toCsv(cell))), cell);
});

test('toNumber reads only clean numbers', () => {
  const rows = [[' +7 ', 7], ['-3.5e2', -350], ['0', 0], ['1E+3', 1000], ['1,5', null], ['1,000', null], ['12%', null],
    ['$5', null], ['1.', null], ['.5', null], ['0x10', null], ['', null], [null, null], [undefined, null], ['1e999', null],
    ['++1', null], ['Infinity', null]];
  for (const [input, want] of rows) assert.strictEqual(C.toNumber(input), want, String(input));
});

test('records, series and numbers across', () => {
  const recs = C.toRecords(C.parseCsv('Month, Rain\nJan,1\nFeb,\nMar,x\nApr,4'));
  assert.deepStrictEqual(plain(recs.columns), ['Month', 'Rain']);
  const line = C.buildSeries(recs, { type: 'line', x: 'Month', y: 'Rain' });
  assert.deepStrictEqual(plain(line), { labels: ['Jan', 'Apr'], series: [{ name: 'Rain', values: [1, 4] }], skipped: 2 });

  const two = C.toRecords([['L', 'A', 'B'], ['p', '1', ''], ['q', '', '']]);
  assert.deepStrictEqual(plain(C.buildSeries(two, { type: 'column', x: 'L', y: ['A', 'B'] })),
    { labels: ['p'], series: [{ name: 'A', values: [1] }, { name: 'B', values: [0] }], skipped: 1 });
  assert.deepStrictEqual(plain(C.buildSeries(two, { type: 'column', x: '', y: ['A'] }).labels), ['1']);

  const dates = C.toRecords([['D', 'V'], ['2013-01-31', '1'], ['2013-02-28', '2'], ['2013-06-30', '3']]);
  const sc = C.buildSeries(dates, { type: 'scatter', x: 'D', y: ['V'] });
  assert.deepStrictEqual(plain(sc.x), [41305, 41333, 41455]);
  assert.strictEqual(sc.xDates, true);
  assert.strictEqual(C.buildSeries(dates, { type: 'line', x: 'D', y: ['V'] }).x, undefined);
  const nums = C.toRecords([['X', 'V'], ['2', '1'], ['10', '2']]);
  assert.deepStrictEqual(plain(C.buildSeries(nums, { type: 'scatter', x: 'X', y: ['V'] }).x), [2, 10]);
  const words = C.toRecords([['X', 'V'], ['Jan', '1']]);
  assert.strictEqual(C.buildSeries(words, { type: 'scatter', x: 'X', y: ['V'] }).x, undefined);
});

test('dates and their labels', () => {
  const rows = [[41305, 'mmm\\-yy', 'Jan-13'], [41305, '', '31 Jan 2013'], [41305, 'dd/mm/yyyy', '31/01/2013'],
    [41305.9, 'd m yy', '31 1 13'], [41333, 'm/mm', '2/02'], [41333, '"m"mm', 'Feb'], [25569, 'yyyy-mm-dd', '1970-01-01']];
  for (const [day, format, want] of rows) assert.strictEqual(C.dayText(day, format), want, format);
  assert.strictEqual(C.isoDay('2013-02-30'), 41335);
  assert.strictEqual(C.isoDay('2013-2-3'), null);
  assert.strictEqual(C.isoDay(' 1970-01-01 '), 25569);
});

// ---- the renderer, over a small stand-in for the document ----

class Node {
  constructor(name) { this.name = name; this.attrs = {}; this.children = []; this.text = ''; this.clientWidth = 0; this.clientHeight = 0; }
  setAttribute(k, v) { this.attrs[k] = String(v); }
  getAttribute(k) { return k in this.attrs ? this.attrs[k] : null; }
  appendChild(c) { this.children.push(c); return c; }
  removeChild(c) { this.children.splice(this.children.indexOf(c), 1); }
  get firstChild() { return this.children[0] || null; }
  set textContent(t) { this.children = []; this.text = t; }
  get textContent() { return this.text + this.children.map((c) => c.textContent).join(''); }
  all(name) { return this.children.flatMap((c) => [...(c.name === name ? [c] : []), ...c.all(name)]); }
}
const doc = { createElementNS: (ns, name) => new Node(name) };
function draw(data, config) {
  const host = new Node('div');
  host.ownerDocument = doc;
  C.render(host, data, { width: 640, height: 360, ...config });
  return host;
}
const texts = (host) => host.all('text').map((t) => t.text);

test('lines with gaps, columns below zero and percent stacks', () => {
  const gappy = { labels: ['a', 'b', 'c', 'd', 'e'], series: [{ name: 'S', values: [1, 2, null, 4, 5] }] };
  const line = draw(gappy, { type: 'line' });
  assert.strictEqual(line.all('polyline').length, 2);
  // A dot at every shown point: one path of round-capped points as wide as a dot, or with tooltips one circle
  // each, carrying its tip.
  const dotted = line.all('path').filter((p) => p.attrs['stroke-linecap'] === 'round');
  assert.strictEqual(dotted.length, 1);
  assert.strictEqual(dotted[0].attrs['stroke-width'], '7');
  assert.deepStrictEqual(dotted[0].attrs.d.match(/M[^M]*/g).map((m) => m.endsWith('h0')), [true, true, true, true]);
  assert.strictEqual(line.all('circle').length, 0);
  const tipped = draw(gappy, { type: 'line', tooltips: true });
  assert.deepStrictEqual(tipped.all('circle').map((c) => c.all('title')[0].text), ['S, a: 1', 'S, b: 2', 'S, d: 4', 'S, e: 5']);

  // Thousands of bars, too thin for their corners to show: one path of rectangles per series, the same
  // bars; a few wide ones stay rounded rects.
  const many = Array.from({ length: 3000 }, (_, i) => i % 50);
  for (const type of ['column', 'bar']) {
    const thin = draw({ labels: many.map(String), series: [{ name: 'S', values: many }, { name: 'T', values: many }] }, { type });
    assert.strictEqual(thin.all('rect').length, 0, type);
    const paths = thin.all('path').filter((p) => /z$/.test(p.attrs.d));
    assert.deepStrictEqual(paths.map((p) => (p.attrs.d.match(/M/g) || []).length), [3000, 3000], type);
  }
  const cols = draw({ labels: ['a', 'b', 'c'], series: [{ name: 'S', values: [5, null, -5] }] }, { type: 'column' });
  const bars = cols.all('rect');
  assert.strictEqual(bars.length, 2);
  const [up, down] = bars.map((r) => ({ top: Number(r.attrs.y), bottom: Number(r.attrs.y) + Number(r.attrs.height) }));
  assert.ok(Math.abs(up.bottom - down.top) < 1e-3, 'the positive bar ends where the negative one starts');
  assert.ok(texts(cols).includes('-5'));

  const pct = draw({ labels: ['a', 'b'], series: [{ name: 'S', values: [1, 3] }, { name: 'T', values: [1, 1] }] }, { type: 'column', stacked: 'percent' });
  const heights = pct.all('rect').map((r) => Number(r.attrs.height));
  assert.strictEqual(heights.length, 4);
  assert.ok(Math.abs(heights[2] / heights[3] - 3) < 1e-6 && Math.abs(heights[0] / heights[1] - 1) < 1e-6, JSON.stringify(heights));
  assert.ok(texts(pct).includes('100%'));
});

test('axis settings, scatter ticks, legends and theme colours', () => {
  const fixed = draw({ labels: ['a'], series: [{ name: 'S', values: [3] }] }, { type: 'column', axes: { y: { min: 0, max: 20, grid: false } } });
  assert.deepStrictEqual(texts(fixed).slice(0, 5), ['0', '5', '10', '15', '20']);
  assert.strictEqual(fixed.all('line').length, 1);
  assert.strictEqual(draw({ labels: ['a'], series: [{ name: 'S', values: [512] }] }, { type: 'column' }).all('text').map((t) => t.text)[4], '600');

  const years = draw({ labels: ['', '', ''], series: [{ name: 'S', values: [1, 2, 3] }], x: [2002, 2010, 2022] }, { type: 'scatter' });
  for (const t of ['2000', '2005', '2025']) assert.ok(texts(years).includes(t), t);
  const small = draw({ labels: ['', '', ''], series: [{ name: 'S', values: [1, 2, 3] }], x: [1, 2, 4] }, { type: 'scatter' });
  assert.ok(texts(small).slice(5).includes('0'));
  const dated = draw({ labels: ['a', 'b'], series: [{ name: 'S', values: [1, 2] }], x: [41305, 41333], xDates: true }, { type: 'scatter', xFormat: 'mmm-yy' });
  assert.deepStrictEqual(plain(dated.__qvChartSeries), [{ name: 'S', labels: ['a', 'b'], values: [1, 2], x: [41305, 41333], xDates: true }]);
  assert.ok(texts(dated).includes('Jan-13'));
  assert.strictEqual(line1().__qvChartSeries[0].x, undefined);

  const one = draw({ labels: ['a'], series: [{ name: 'Only', values: [1] }] }, { type: 'column', legend: 'right' });
  assert.ok(!texts(one).includes('Only'));
  const fills = draw({ labels: ['a'], series: [{ name: 'S', values: [1] }] }, { type: 'column' }).all('rect').map((r) => r.attrs.fill);
  assert.deepStrictEqual(fills, ['var(--qv-accent)']);
  function line1() { return draw({ labels: ['a'], series: [{ name: 'S', values: [1] }] }, { type: 'line' }); }
});

test('a lone pie slice still draws, and labels stay text', () => {
  for (const type of ['pie', 'donut']) {
    const host = draw({ labels: ['<b>x</b>', 'zero'], series: [{ name: 'S', values: [7, 0] }] }, { type, legend: 'right', tooltips: true });
    const paths = host.all('path');
    assert.strictEqual(paths.length, 1, type);
    const m = /^M[^ ]+ L([^ ]+) A[^ ]+ 0 1 1 ([^ ]+)/.exec(paths[0].attrs.d) || /^M([^ ]+) A[^ ]+ 0 1 1 ([^ ]+)/.exec(paths[0].attrs.d);
    assert.ok(m, paths[0].attrs.d);
    assert.notStrictEqual(m[1], m[2], 'the arc must not start and end at one point');
    assert.ok(texts(host).includes('<b>x</b>'), 'a label is kept as text');
  }
  const title = draw({ labels: ['a'], series: [{ name: 'S', values: [1] }] }, { type: 'bar', title: ' A < B & C ' });
  assert.strictEqual(texts(title)[0], 'A < B & C');
});
