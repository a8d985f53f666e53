// SlideDoc: the three regions of a slide found by scanning tags and edits spliced back by offset. Every
// slide of the test decks comes back byte for byte; an edit of one region leaves every other byte alone.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['slide-doc.js']);
const SlideDoc = ctx.get('SlideDoc');
const plain = (v) => JSON.parse(JSON.stringify(v));

const FIXTURES = path.resolve(__dirname, '../../tests/fixtures');
const handWritten = fs.readdirSync(path.join(FIXTURES, 'slide_doc')).filter((f) => f.endsWith('.html'))
  .map((f) => ({ name: f, text: fs.readFileSync(path.join(FIXTURES, 'slide_doc', f), 'utf8') }));
// The slides of the generated-block fixtures, before and after their blocks, are slides of test decks too.
const blockSlides = fs.readdirSync(path.join(FIXTURES, 'slide_blocks')).filter((f) => f.endsWith('.json'))
  .flatMap((f) => JSON.parse(fs.readFileSync(path.join(FIXTURES, 'slide_blocks', f), 'utf8')).cases
    .flatMap((c, i) => ['html', 'expected'].filter((k) => Array.isArray(c[k]))
      .map((k) => ({ name: `${f}#${i}.${k}`, text: c[k].join('\n') }))));
const decks = [...handWritten, ...blockSlides];

// An edit of [start, end) of `before` must leave every byte outside that range as it was.
function onlyInside(before, after, start, end, what) {
  assert.strictEqual(after.slice(0, start), before.slice(0, start), what + ': bytes ahead of the region');
  assert.strictEqual(after.slice(after.length - (before.length - end)), before.slice(end), what + ': bytes after the region');
}

test('every slide of the test decks comes back byte for byte when nothing changed', () => {
  assert.ok(handWritten.length >= 8 && blockSlides.length > 20);
  for (const { name, text } of decks) {
    const parts = SlideDoc.parseSlideDocument(text);
    assert.strictEqual(SlideDoc.assembleSlideDocument(parts), text, name);
  }
});

test('an edit of one region changes bytes only inside that region', () => {
  for (const { name, text } of handWritten) {
    const parts = SlideDoc.parseSlideDocument(text);
    const env = parts.envelope;
    if (env.kind !== 'document') continue;
    const cssEdit = SlideDoc.assembleSlideDocument({ ...parts, css: parts.css + '\n.added { top: 0 }' });
    if (env.style) onlyInside(text, cssEdit, env.style.start, env.style.end, name + ' css');
    else {
      // A new style element is one insertion: the source around it is kept whole.
      let k = 0;
      while (k < text.length && text[k] === cssEdit[k]) k += 1;
      assert.ok(cssEdit.endsWith(text.slice(k)), name + ' new style');
    }
    const bodyEdit = SlideDoc.assembleSlideDocument({ ...parts, body: parts.body + '\n<p>added</p>' });
    onlyInside(text, bodyEdit, env.body.start, env.body.end, name + ' body');
    // Reading the edited slide again finds the edit, and the regions that were not edited as they were
    // (a second script of the body would come first once the managed one is appended after the body).
    if (/<script/i.test(parts.body)) continue;
    const again = SlideDoc.parseSlideDocument(bodyEdit);
    assert.deepStrictEqual([again.css, again.js, again.body], [parts.css, parts.js, parts.body + '\n<p>added</p>'], name);
  }
});

test('the regions of a slide', () => {
  const rows = [
    ['a body tag with attributes and a style tag with attributes are found',
      '<html><head><style media="screen">a{}</style></head><body class="x" id=y><p>1</p></body></html>',
      { css: 'a{}', js: '', body: '<p>1</p>', kind: 'document' }],
    ['a body start tag inside a comment is not the body',
      '<!-- <body> --><html><body><p>real</p></body></html>', { css: '', js: '', body: '<p>real</p>', kind: 'document' }],
    ['a ">" inside a quoted attribute does not end the body tag',
      '<body onload="if (a > b) go()"><p>x</p></body>', { css: '', js: '', body: '<p>x</p>', kind: 'document' }],
    ['a longer name that begins with body is not the body',
      '<bodyx><p>x</p></bodyx>', { css: '', js: '', body: '<bodyx><p>x</p></bodyx>', kind: 'fragment' }],
    ['a second script stays in the body pane',
      '<body><p>x</p><script>one()</script><script>two()</script></body>',
      { css: '', js: 'one()', body: '<p>x</p><script>two()</script>', kind: 'document' }],
    ['a second style stays in the envelope',
      '<head><style>a{}</style><style>b{}</style></head><body></body>', { css: 'a{}', js: '', body: '', kind: 'document' }],
    ['a style element inside the body belongs to the body',
      '<body><style>p{}</style><p>x</p></body>', { css: '', js: '', body: '<style>p{}</style><p>x</p>', kind: 'document' }],
    ['an opening body with no closing one runs to the end',
      '<html><body>\n<p>open</p>\n', { css: '', js: '', body: '<p>open</p>', kind: 'document' }],
    ['"</body>" inside a script is script text',
      '<body><p>x</p><script>s = "</body>";</script></body>',
      { css: '', js: 's = "</body>";', body: '<p>x</p>', kind: 'document' }],
    ['"<!--" inside a script does not hide the rest of the slide',
      '<head><script>var c = "<!--";</script></head><body><p>x</p></body>', { css: '', js: '', body: '<p>x</p>', kind: 'document' }],
    ['an upper-case document', '<HTML><HEAD><STYLE>A{}</STYLE></HEAD><BODY><P>X</P><SCRIPT>go()</SCRIPT></BODY></HTML>',
      { css: 'A{}', js: 'go()', body: '<P>X</P>', kind: 'document' }],
    ['a fragment', '  <div>only</div>\n', { css: '', js: '', body: '<div>only</div>', kind: 'fragment' }],
  ];
  for (const [what, text, want] of rows) {
    const p = SlideDoc.parseSlideDocument(text);
    assert.deepStrictEqual({ css: p.css, js: p.js, body: p.body, kind: p.envelope.kind }, want, what);
    assert.strictEqual(SlideDoc.assembleSlideDocument(p), text, what + ' (round trip)');
  }
});

test('assembling changed regions', () => {
  const doc = '<!DOCTYPE html>\n<html>\n<head>\n  <style>\n  .a { x: 1 }\n  </style>\n</head>\n<body class="k">\n'
    + '    <div>\n      <p>one</p>\n    </div>\n  <script type="module">\n  run();\n  </script>\n</body>\n</html>\n';
  const p = SlideDoc.parseSlideDocument(doc);
  const rows = [
    ['only the CSS changed: every byte of the body stays', { css: '.a { x: 2 }' },
      doc.replace('\n  .a { x: 1 }\n  ', '\n.a { x: 2 }\n')],
    ['only the body changed: the style element keeps its indentation', { body: '<div>two</div>' },
      doc.replace(/<body class="k">[\s\S]*<\/body>/,
        '<body class="k">\n<div>two</div>\n<script type="module">\nrun();\n</script>\n</body>')],
    ['clearing the script removes the script element', { js: '' },
      doc.replace(/<body class="k">[\s\S]*<\/body>/, '<body class="k">\n<div>\n      <p>one</p>\n    </div>\n</body>')],
  ];
  for (const [what, change, want] of rows) {
    assert.strictEqual(SlideDoc.assembleSlideDocument({ ...p, ...change }), want, what);
  }
  const rows2 = [
    ['CSS added to a slide without a style element goes before </head>, never before the doctype',
      '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><p>x</p></body></html>', { css: 'p{}' },
      '<!DOCTYPE html><html><head><meta charset="utf-8"><style>\np{}\n</style>\n</head><body><p>x</p></body></html>'],
    ['without a head close: after the head start tag',
      '<!DOCTYPE html><html><head><body><p>x</p></body>', { css: 'p{}' },
      '<!DOCTYPE html><html><head>\n<style>\np{}\n</style>\n<body><p>x</p></body>'],
    ['without a head: after the html start tag', '<!DOCTYPE html><html lang="en"><body></body></html>', { css: 'p{}' },
      '<!DOCTYPE html><html lang="en">\n<style>\np{}\n</style>\n<body></body></html>'],
    ['with neither: at the end', '<body><p>x</p></body>', { css: 'p{}' },
      '<body><p>x</p></body>\n<style>\np{}\n</style>\n'],
    ['a new script gets plain script tags', '<body><p>x</p></body>', { js: 'go()' },
      '<body>\n<p>x</p>\n<script>\ngo()\n</script>\n</body>'],
    ['a fragment without CSS or script is its body', '<p>x</p>', { body: '<p>y</p>' }, '<p>y</p>'],
    ['a fragment with CSS becomes a document', '<p>x</p>', { css: 'p{}', js: 'go()' },
      '<!DOCTYPE html>\n<html>\n<head>\n<style>\np{}\n</style>\n</head>\n<body>\n<p>x</p>\n<script>\ngo()\n</script>\n</body>\n</html>'],
  ];
  for (const [what, text, change, want] of rows2) {
    const q = SlideDoc.parseSlideDocument(text);
    assert.strictEqual(SlideDoc.assembleSlideDocument({ ...q, ...change }), want, what);
  }
  // Without an envelope (nothing loaded yet) the parts are a fragment.
  assert.strictEqual(SlideDoc.assembleSlideDocument({ css: '', js: '', body: '<p>x</p>' }), '<p>x</p>');
});

test('overlapping edits leave the source as it was', () => {
  // A "</head" that only appears inside the body region: the new style element would land inside the body
  // that is also being replaced.
  const text = '<html><body><p>x</p></head></body></html>';
  const p = SlideDoc.parseSlideDocument(text);
  assert.strictEqual(SlideDoc.assembleSlideDocument({ ...p, css: 'p{}', body: '<p>y</p>' }), text);
});

test('elements by index path', () => {
  const wrapper = '<div class="slide">\n  <img src="a.png"/>\n  <p>first</p>\n  <p>second</p>\n</div>';
  const rows = [
    ['[0, 1]: the wrapper\'s second child, the first paragraph', wrapper, [0, 1], '<p>first</p>'],
    ['[0]: the wrapper itself', wrapper, [0], wrapper],
    ['[0, 0]: a self-closing element ends with its tag', wrapper, [0, 0], '<img src="a.png"/>'],
    ['[0, 3]: no such child', wrapper, [0, 3], null],
    ['nesting of the same name is counted', '<div><div><p>in</p></div><p>out</p></div>', [0, 1], '<p>out</p>'],
    ['a void element has no close tag', '<p>a<br>b<img src=x><span>c</span></p>', [0, 2], '<span>c</span>'],
    // The browser puts what follows an unclosed element inside it, so no range is certain: the caller
    // writes the whole body instead of splicing a start tag alone.
    ['an element without a close tag is no range', '<ul><li>one<li>two</ul>', [0, 1], null],
    ['nor is anything reached through one', '<div><span>x<p>y</p></div>', [0, 0, 0], null],
    ['an element after an unclosed sibling still is', '<ul><li>one<li>two</ul><p>z</p>', [1], '<p>z</p>'],
    ['comments, doctypes and close tags are not children', '<!-- <p>no</p> --></x><!x><p>yes</p>', [0], '<p>yes</p>'],
    ['raw text is not searched for children', '<script>"<p>"</script><p>real</p>', [1], '<p>real</p>'],
    ['a raw-text element without its close ends at the range', '<p>a</p><style>p{} </p>', [1], '<style>p{} </p>'],
    ['CDATA is not markup', '<svg><text><![CDATA[<b>x</b>]]></text><rect/></svg>', [0, 1], '<rect/>'],
    ['upper-case tags', '<DIV><P>a</P><P>b</p></DIV>', [0, 1], '<P>b</p>'],
    ['a quoted ">" does not end a tag', '<p title="a>b">x</p><i>y</i>', [1], '<i>y</i>'],
    ['an empty path is no element', '<p>x</p>', [], null],
    ['a negative index is no element', '<p>x</p>', [-1], null],
  ];
  for (const [what, text, p, want] of rows) {
    const r = SlideDoc.findElementRange(text, p);
    assert.strictEqual(r === null ? null : text.slice(r.start, r.end), want, what);
  }
  const spliced = SlideDoc.spliceElementAt(wrapper, [0, 2], '<p>SECOND</p>');
  assert.strictEqual(spliced, wrapper.replace('<p>second</p>', '<p>SECOND</p>'));
  assert.strictEqual(SlideDoc.spliceElementAt(wrapper, [5], 'x'), null);
});

test('where a new element goes', () => {
  const rows = [
    ['one wrapper with white space around: at its close tag', '\n  <div class="slide"><p>x</p></DIV>\n', '\n  <div class="slide"><p>x</p>'.length],
    ['two top-level elements: the end', '<div></div><p></p>', null],
    ['text around the element: the end', 'x <div></div>', null],
    ['a void element: the end', '<img src="a">', null],
    ['an unclosed element: the end', '<div><p>x</p>', null],
    ['nothing: the end', '   ', null],
  ];
  for (const [what, text, want] of rows) assert.strictEqual(SlideDoc.contentInsertionPoint(text), want, what);
});

// Seeded, so a failure can be replayed: random slides built from the pieces the scanner must cope with.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
const PIECES = ['<', '>', '</', '<!--', '-->', '"', "'", '=', ' ', '\n', '/', '<body', '</body>', '<style>', '</style>',
  '<script>', '</script>', '<div>', '</div>', '<p class="a>b">', '<br/>', '<![CDATA[', ']]>', '<head>', '</head>',
  'text', 'BODY', '<img src=x>', '<textarea>', '</textarea>', '<!DOCTYPE html>', '\u00a0', '\u0130'];

test('random texts: unchanged parts come back byte for byte, a splice touches only its element', () => {
  const rnd = random(20240611);
  for (let round = 0; round < 3000; round += 1) {
    let text = '';
    const n = 1 + Math.floor(rnd() * 40);
    for (let i = 0; i < n; i += 1) text += PIECES[Math.floor(rnd() * PIECES.length)];
    const p = SlideDoc.parseSlideDocument(text);
    assert.strictEqual(SlideDoc.assembleSlideDocument(p), text, JSON.stringify(text));
    assert.deepStrictEqual(plain(SlideDoc.parseSlideDocument(SlideDoc.assembleSlideDocument(p))), plain(p));
    const route = [Math.floor(rnd() * 3), Math.floor(rnd() * 3)].slice(0, 1 + Math.floor(rnd() * 2));
    const r = SlideDoc.findElementRange(text, route);
    if (r) {
      assert.ok(r.start >= 0 && r.start < r.end && r.end <= text.length, JSON.stringify([text, route]));
      const out = SlideDoc.spliceElementAt(text, route, '#');
      assert.strictEqual(out, text.slice(0, r.start) + '#' + text.slice(r.end));
    }
  }
});
