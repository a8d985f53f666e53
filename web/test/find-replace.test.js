// FindReplace: what is searched in slide markup and what never is, whole words, encoded characters, the rows
// of a deck search with their context, single and deck-wide replacements, and a scan whose work grows with
// the markup's length only.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const F = loadScripts(['find-replace.js']).get('FindReplace');
const plain = (v) => JSON.parse(JSON.stringify(v));
const texts = (html, query, options) => F.hitsInHtml(html, query, options).map((h) => html.slice(h.index, h.index + h.length));

test('only the text between tags is found', () => {
  const rows = [
    // markup, query, options, texts found
    ['<p title="cat">cat</p>', 'cat', {}, ['cat']],
    ['<!-- cat --><p>dog</p>', 'cat', {}, []],
    ['<script>var cat = 1;</script><p>cat</p>', 'cat', {}, ['cat']],
    ['<style>.cat { color: red }</style>cat', 'cat', {}, ['cat']],
    ['<SCRIPT type="x">cat</SCRIPT >cat', 'cat', {}, ['cat']],
    ['<html><head><title>cat</title></head><body class="x"><p>Cat</p></body></html>', 'cat', {}, ['Cat']],
    ['<title>cat</title><p>cat</p>', 'cat', {}, ['cat', 'cat']],
    ['<p data-x="a>cat">cat</p>', 'cat', {}, ['cat']],
    ["<p data-x='a>cat'>x</p>", 'cat', {}, []],
    ['<p>ca<b>t</b> cat</p>', 'cat', {}, ['cat']],
    ['<p>1 < 2 cat</p>', 'cat', {}, ['cat']],
    ['<p>a &amp; b</p>', '&', {}, ['&amp;']],
    ['<p>a &lt;b&gt;</p>', '<b>', {}, ['&lt;b&gt;']],
    // A character reference is never cut.
    ['<p>amp &amp; &#38; &#x26;</p>', 'amp', {}, ['amp']],
    ['<p>&lt;lt</p>', 'lt', {}, ['lt']],
    ['<p>Cat cat</p>', 'cat', { matchCase: true }, ['cat']],
    ['<p>concat cat, (cat) cat_x</p>', 'cat', { wholeWord: true }, ['cat', 'cat']],
    ['<p>cat</p><p>écat cat1 cat</p>', 'cat', { wholeWord: true }, ['cat', 'cat']],
    ['<p>ÉTÉ été</p>', 'été', {}, ['ÉTÉ', 'été']],
    ['<p>cat</p>', '', {}, []],
    ['<!-- unclosed <p>cat</p>', 'cat', {}, []],
    ['<bodyx>cat</bodyx><body>cat', 'cat', {}, ['cat']],
  ];
  for (const [html, query, options, want] of rows) assert.deepStrictEqual(plain(texts(html, query, options)), want, html);
});

test('replacements go over the text only, encoded in markup and as given in plain fields', () => {
  const html = '<p class="a">a &amp; b</p><!-- a --><p>b a</p>';
  assert.deepStrictEqual(plain(F.replaceHtml(html, 'a', '<x>', {})),
    { text: '<p class="a">&lt;x&gt; &amp; b</p><!-- a --><p>b &lt;x&gt;</p>', count: 2 });
  assert.deepStrictEqual(plain(F.replaceHtml(html, 'a', 'z', {}, 1)), { text: '<p class="a">a &amp; b</p><!-- a --><p>b z</p>', count: 1 });
  assert.deepStrictEqual(plain(F.replaceHtml(html, '&', 'and', {})), { text: '<p class="a">a and b</p><!-- a --><p>b a</p>', count: 1 });
  assert.deepStrictEqual(plain(F.replacePlain('a <a> a', 'a', '<b>', { wholeWord: true })), { text: '<b> <<b>> <b>', count: 3 });
  assert.deepStrictEqual(plain(F.replacePlain('abc', '', 'x', {})), { text: 'abc', count: 0 });
  assert.deepStrictEqual(plain(F.replaceHtml('<p>abc</p>', 'q', 'x', {}, 3)), { text: '<p>abc</p>', count: 0 });
});

test('encoding and decoding', () => {
  assert.strictEqual(F.encodeText('a & <b> "c"'), 'a &amp; &lt;b&gt; "c"');
  assert.strictEqual(F.decodeText('&lt;b&gt; &quot;&#39;&nbsp;&amp;lt;'), '<b> "\' &lt;');
});

test('a deck search lists rows in slide and field order with their context, and stops listing at the limit', () => {
  const slides = [
    { title: 'Intro cat', html: '<html><head><title>cat</title></head><body><h1>The  cat</h1>\n<p>sat &amp; cat</p></body></html>', notes: 'a cat note' },
    { title: 'None', html: '<p>dog</p>', notes: null },
    { title: 'x', html: `<p>${'word '.repeat(10)}cat${' tail'.repeat(10)}</p>`, notes: '' },
  ];
  const got = plain(F.findInDeck(slides, 'cat', {}));
  assert.strictEqual(got.total, 5);
  assert.deepStrictEqual(got.rows.map((r) => [r.slide, r.field, r.occurrence]),
    [[0, 'title', 0], [0, 'text', 0], [0, 'text', 1], [0, 'notes', 0], [2, 'text', 0]]);
  // Runs are joined by one space, white space collapsed, entities decoded.
  assert.deepStrictEqual(got.rows[1], { slide: 0, field: 'text', occurrence: 0, before: 'The ', match: 'cat', after: ' sat & cat' });
  assert.deepStrictEqual(got.rows[2], { slide: 0, field: 'text', occurrence: 1, before: 'The cat sat & ', match: 'cat', after: '' });
  assert.deepStrictEqual([got.rows[4].before, got.rows[4].after], ['\u2026rd word word word word word ', ' tail tail tail tail tail ta\u2026']);

  const many = [{ title: '', html: `<p>${'cat '.repeat(400)}</p>`, notes: 'cat '.repeat(200) }];
  const found = F.findInDeck(many, 'cat', {});
  assert.deepStrictEqual([found.rows.length, found.total], [500, 600]);
  assert.deepStrictEqual([found.rows[499].field, found.rows[499].occurrence], ['notes', 99]);
  assert.deepStrictEqual([F.findInDeck(many, 'cat', {}, 3).rows.length, F.findInDeck(many, '', {}).total], [3, 0]);
});

test('a deck replacement changes only what it names and hands back untouched slides as they were', () => {
  const slides = [
    { title: 'cat', html: '<p>cat</p>', notes: 'cat' },
    { title: 'dog', html: '<p>dog</p>', notes: 'one cat, two cat' },
    { title: 'dog', html: '<p>dog</p>', notes: null },
  ];
  const all = F.replaceInDeck(slides, 'cat', 'lion', {});
  assert.deepStrictEqual(plain([all.count, all.changed]), [5, [0, 1]]);
  assert.strictEqual(all.slides[2], slides[2]);
  assert.deepStrictEqual(plain(all.slides[0]), { title: 'lion', html: '<p>lion</p>', notes: 'lion' });
  const one = F.replaceInDeck(slides, 'cat', 'lion', {}, { slide: 1, field: 'notes', occurrence: 1 });
  assert.deepStrictEqual(plain([one.count, one.changed, one.slides[1].notes]), [1, [1], 'one cat, two lion']);
  assert.strictEqual(one.slides[0], slides[0]);
  assert.strictEqual(slides[1].notes, 'one cat, two cat');
});

test('the scan of slide markup does work in proportion to its length', () => {
  // Steps counted by the scan itself: a timer would measure the machine, not the algorithm.
  const shapes = [(n) => '<'.repeat(n), (n) => '<a'.repeat(n), (n) => '<!--'.repeat(n), (n) => '<script>'.repeat(n),
    (n) => '<p a="'.repeat(n), (n) => '<style></styl'.repeat(n), (n) => '<body'.repeat(n)];
  for (const shape of shapes) {
    const steps = [];
    for (const n of [250000, 1000000]) {
      const text = shape(n);
      const probe = { steps: 0 };
      F.textRanges(text, probe);
      assert.ok(probe.steps <= 2 * text.length + 10, `${shape(1)}: ${probe.steps} steps for ${text.length} characters`);
      steps.push(probe.steps);
    }
    assert.ok(steps[1] <= 4.2 * steps[0] + 10, `${shape(1)}: ${steps}`);
  }
  const million = '<'.repeat(1000000);
  assert.deepStrictEqual(plain(F.textRanges(million)), [[0, 1000000]]);
  assert.strictEqual(F.hitsInHtml(million, '<', {}).length, 0);
  assert.strictEqual(F.hitsInHtml('&lt;'.repeat(1000), '<', {}).length, 1000);
});
