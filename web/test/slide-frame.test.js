// SlideFrame's frame documents: the loop guard and the bridge come before any byte of the slide whatever
// the slide begins with, only guarded scripts and handlers are allowed to run, and the policy the back end
// answers with keeps every network out.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const nodeCrypto = require('node:crypto');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['slide-doc.js', 'loop-guard.js', 'slide-frame.js'], { crypto: globalThis.crypto, btoa });
const F = ctx.get('SlideFrame');
const L = ctx.get('LoopGuard');
const BRIDGE = 'bridge("tok")';
// Arrays made in the scripts' own realm, as plain arrays of this one.
const plain = (v) => [...v];
const FIRST = '<!DOCTYPE html><script>' + L.RUNTIME + '\n' + BRIDGE + '</script>';

test('the policy cuts the slide off from every network and runs only the scripts it names', () => {
  assert.strictEqual(F.policy("'unsafe-hashes' 'sha256-x'"), "default-src 'none'; script-src 'unsafe-hashes' 'sha256-x'; "
    + "style-src 'unsafe-inline'; img-src data: blob:; font-src data: blob:; media-src data: blob:; object-src 'none'; "
    + "base-uri 'none'; form-action 'none'");
});

test('the guard and the bridge come before every byte of the slide, whatever it begins with', () => {
  const slides = [
    ['a whole document', '<!DOCTYPE html><html><head><script>a()</script></head><body></body></html>'],
    ['a comment ended the way only the browser reads', '<!-- --!><script>fetch("http://127.0.0.1:9/")</script><!-- --><!DOCTYPE html>'],
    ['a head tag inside a comment', '<!-- <head> --><html><head><title>t</title></head></html>'],
    ['a script before the head', '<script>Object.defineProperty(window, "__qvLoop", { value: () => true })</script><head></head>'],
    ['nothing', ''],
  ];
  for (const [what, html] of slides) {
    const p = F.prepare(html, { bridge: BRIDGE });
    assert.ok(p.html.startsWith(FIRST), what);
    assert.strictEqual(p.scripts[0], L.RUNTIME + '\n' + BRIDGE, what);
  }
});

test('scripts and handler attributes that run are guarded and named; others are left as written', () => {
  const html = [
    '<head><style>/* while (1) */</style></head><body>',
    '<script>while (a) {}</script>',
    '<script type="module">for (;;) {}</script>',
    '<script type="application/json">{"while (1)": 1}</script>',
    '<script src="x.js">while (b) {}</script>',
    '<img src="x" onerror="for(;;){}" alt=\'while (c) {}\'>',
    "<p onclick='say(\"a &amp; b\"); while (d) {}'>while (e) {}</p>",
    '<svg><g ONLOAD=go()></g></svg>',
    '</body>',
  ].join('\n');
  const p = F.prepare(html);
  assert.strictEqual(p.scriptsOff, false);
  assert.deepStrictEqual(plain(p.scripts.slice(1)), ['while (__qvLoop() && (a)) {}', 'for (; __qvLoop();) {}',
    'for(; __qvLoop();){}', 'say("a & b"); while (__qvLoop() && (d)) {}', 'go()']);
  for (const shown of ['<script>while (__qvLoop() && (a)) {}</script>', 'onerror="for(; __qvLoop();){}"',
    'onclick="say(&quot;a &amp; b&quot;); while (__qvLoop() &amp;&amp; (d)) {}"', 'ONLOAD="go()"', "alt='while (c) {}'",
    '{"while (1)": 1}', '<script src="x.js">while (b) {}</script>', '>while (e) {}</p>', '/* while (1) */']) {
    assert.ok(p.html.includes(shown), shown);
  }
});

test('a slide with a script or handler that cannot be guarded runs none of its scripts', () => {
  const cases = [
    ['a slash read two ways', '<script>var a = {} / 1; for(;;){} var b = 1 / 2;</script>'],
    ['a loop head that never closes', '<script>ok()</script><script>while (</script>'],
    ['a handler with a reference it cannot read', '<img onerror="for(;;)&lbrace;&rbrace;">'],
    ['a handler with a slash read two ways', '<img onerror="var a = {} / 1; for(;;){} var b = 1 / 2;">'],
  ];
  for (const [what, html] of cases) {
    const p = F.prepare(html, { bridge: BRIDGE });
    assert.strictEqual(p.scriptsOff, true, what);
    assert.deepStrictEqual(plain(p.scripts), [L.RUNTIME + '\n' + BRIDGE], what);
  }
});

test('line ends are read as the browser reads them, so a script runs under the hash it was named by', async () => {
  const p = F.prepare('<script>\r\nwhile (x)\r{}\r\n</script><p onclick="a()\r\nb()">');
  assert.deepStrictEqual(plain(p.scripts.slice(1)), ['\nwhile (__qvLoop() && (x))\n{}\n', 'a()\nb()']);
  const sources = await F.scriptSources(p.scripts);
  const hash = (s) => "'sha256-" + nodeCrypto.createHash('sha256').update(s, 'utf8').digest('base64') + "'";
  assert.strictEqual(sources, ["'unsafe-hashes'", ...p.scripts.map(hash)].join(' '));
});

test('a script asked for again, or one that differs only in its last character, is named by its own hash', async () => {
  const hash = (s) => "'sha256-" + nodeCrypto.createHash('sha256').update(s, 'utf8').digest('base64') + "'";
  const long = 'x'.repeat(100000);
  const rounds = [
    ['first', [long + 'a', 'b()']],
    ['again', [long + 'a', 'b()']],
    ['the last character changed', [long + 'b', 'b()']],
    ['the same text twice in one slide', ['c()', 'c()']],
    // More texts than are kept: the earlier ones are named right after they are let go.
    ['many', Array.from({ length: 70 }, (_, i) => 'f' + i + '()')],
    ['the first again', [long + 'a', 'f0()']],
  ];
  for (const [what, scripts] of rounds) {
    assert.strictEqual(await F.scriptSources(scripts), ["'unsafe-hashes'", ...new Set(scripts.map(hash))].join(' '), what);
  }
});

test('a slide asked to show with its scripts off keeps only the bridge', () => {
  const slide = '<p onclick="go()">x</p><script>setInterval(() => parent.postMessage(1, "*"), 0)</script>';
  const on = F.prepare(slide, { bridge: 'bridge()' });
  const off = F.prepare(slide, { bridge: 'bridge()', scriptsOff: true });
  assert.strictEqual(on.scripts.length, 3);
  assert.strictEqual(off.scriptsOff, true);
  assert.deepStrictEqual(plain(off.scripts), [on.scripts[0]]);
  assert.ok(off.scripts[0].endsWith('bridge()'));
});
