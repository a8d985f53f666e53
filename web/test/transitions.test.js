// Transitions and Animations against the library's tables: names, CSS text byte for byte, the exporters'
// mappings, imported PowerPoint durations and notes, and the effects scan of slide text.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const page = loadScripts(['transitions.js', 'animations.js']);
const T = page.get('Transitions');
const A = page.get('Animations');
const plain = (v) => JSON.parse(JSON.stringify(v));

test('resolve: canonical names, earlier builds\' names, PowerPoint records, and nothing for the unknown', () => {
  const rows = [
    ['slide-left', 'push-left'], ['slide-right', 'push-right'], ['zoom', 'zoom-in'], ['split-in', 'split-h'],
    ['blinds', 'blinds-h'], ['  Fade ', 'fade'], ['NONE', 'none'], ['cover-top', 'cover-top'], ['uncover', null],
    ['', null], ['   ', null], [null, null], [42, null], ['pptx:vortex|fade', 'fade'], ['pptx:vortex|slide-left', 'push-left'],
    ['pptx:vortex', null], ['pptx:vortex|', null], ['pptx:a|b|fade', null], ['pptx:vortex|FADE', 'fade'],
    ['pptx:vortex|fade2', null], ['pptx:vortex|uncover', null],
  ];
  for (const [name, want] of rows) assert.strictEqual(T.resolve(name), want, JSON.stringify(name));
});

test('the table: 23 names in order, 19 in the gallery, ten effects with their directions', () => {
  assert.deepStrictEqual(plain(T.NAMES), ['none', 'fade', 'dissolve', 'push-left', 'push-right', 'push-top', 'push-bottom',
    'wipe-left', 'wipe-right', 'wipe-top', 'wipe-bottom', 'split-h', 'split-v', 'blinds-h', 'blinds-v', 'box', 'zoom-in',
    'zoom-out', 'flip', 'cover-left', 'cover-right', 'cover-top', 'cover-bottom']);
  assert.strictEqual(T.galleryNames().length, 19);
  assert.ok(!T.galleryNames().some((n) => n.startsWith('cover')));
  assert.deepStrictEqual(plain(T.baseNames()), ['none', 'fade', 'dissolve', 'push', 'wipe', 'split', 'blinds', 'box', 'zoom', 'flip']);
  const dirs = [['push', ['left', 'right', 'top', 'bottom']], ['wipe', ['left', 'right', 'top', 'bottom']],
    ['split', ['h', 'v']], ['blinds', ['h', 'v']], ['zoom', ['in', 'out']], ['fade', []], ['none', []], ['box', []]];
  for (const [base, want] of dirs) assert.deepStrictEqual(plain(T.directionsFor(base)), want, base);
});

test('parts and compose', () => {
  const parts = [['blinds-v', 'blinds', 'v'], ['push-left', 'push', 'left'], ['zoom-out', 'zoom', 'out'],
    ['fade', 'fade', null], ['none', 'none', null], ['bogus', 'none', null], ['slide-left', 'push', 'left'],
    ['box', 'box', null]];
  for (const [name, effect, direction] of parts) assert.deepStrictEqual(plain(T.parts(name)), { effect, direction }, name);
  const compose = [['push', 'h', 'push'], ['split', 'left', 'split'], ['push', 'bottom', 'push-bottom'],
    ['wipe', 'bottom', 'wipe-bottom'], ['fade', null, 'fade'], ['fade', 'left', 'fade'], ['none', 'left', 'none'],
    [null, 'left', 'none'], ['bogus', 'left', 'none'], ['zoom', 'out', 'zoom-out'], ['blinds', 'v', 'blinds-v']];
  for (const [base, dir, want] of compose) assert.strictEqual(T.compose(base, dir), want, `${base} ${dir}`);
});

test('the CSS of a transition, byte for byte', () => {
  assert.strictEqual(T.cssFor('fade'), '@keyframes qv-t-fade {\n  from { opacity: 0 }\n  to { opacity: 1 }\n}\n'
    + 'body { animation: qv-t-fade 0.4s both }');
  assert.strictEqual(T.ruleFor('dissolve'), 'body { animation: qv-t-dissolve 0.4s steps(12, end) both }');
  assert.ok(T.cssFor('dissolve').endsWith('steps(12, end) both }'));
  assert.strictEqual(T.ruleFor('slide-left', '0.7s'), 'body { animation: qv-t-push-left 0.7s both }');
  // A duration is a CSS time or the default: it lands in a style sheet.
  assert.strictEqual(T.ruleFor('fade', '1s } body { color: red'), 'body { animation: qv-t-fade 0.4s both }');
  for (const n of ['none', 'uncover', '', null]) assert.strictEqual(T.cssFor(n), '', String(n));
  assert.strictEqual(T.keyframeName('fade'), 'qv-t-fade');
  const blinds = T.keyframesFor('blinds-h').split('\n');
  assert.ok(blinds[1].startsWith('  from { clip-path: polygon(0 0.000%, 100% 0.000%, 100% 0.000%, 0 0.000%, 0 12.500%, '), blinds[1]);
  assert.ok(blinds[2].includes('0 87.500%, 100% 87.500%, 100% 100.000%, 0 100.000%) }'), blinds[2]);
  assert.ok(T.keyframesFor('blinds-v').split('\n')[2].startsWith('  to { clip-path: polygon(0.000% 0, 12.500% 0, 12.500% 100%, 0.000% 100%, '));
  // Every drawn name has keyframes that a style sheet can hold.
  for (const n of T.NAMES.slice(1)) assert.match(T.cssFor(n), new RegExp(`^@keyframes qv-t-${n} \\{\\n  from \\{ [^{}]+ \\}\\n  to \\{ [^{}]+ \\}\\n\\}\\nbody \\{ animation: qv-t-${n} 0\\.4s (steps\\(12, end\\) )?both \\}$`), n);
});

test('what the exporters write', () => {
  const rows = [
    ['none', null, null], ['fade', { style: 'Fade' }, 'fade'], ['push-left', { style: 'Push', di: 0 }, 'push'],
    ['push-bottom', { style: 'Push', di: 90 }, 'push'], ['wipe-top', { style: 'Wipe', di: 270 }, 'wipe'],
    ['split-v', { style: 'Split', dm: 'V', m: 'O' }, 'split'], ['blinds-h', { style: 'Blinds', dm: 'H' }, 'blinds'],
    ['box', { style: 'Box', m: 'O' }, 'box'], ['zoom-out', { style: 'Fly', approximate: true }, 'zoom'],
    ['flip', { style: 'Fade', approximate: true }, 'flip'], ['cover-right', { style: 'Cover', di: 180 }, 'cover'],
    ['slide-right', { style: 'Push', di: 180 }, 'push'], ['uncover', null, null],
  ];
  for (const [name, pdf, pptx] of rows) {
    assert.deepStrictEqual(plain(T.pdfFor(name)), pdf, name);
    assert.strictEqual(T.pptxFor(name), pptx, name);
  }
  assert.deepStrictEqual(plain(T.NAMES.filter(T.isApproximate)), ['zoom-in', 'zoom-out', 'flip']);
});

test('importDuration and importNote of an imported PowerPoint transition', () => {
  const kept = { retained: true, settingsChanged: false };
  const rows = [
    [{ ...kept, durationMs: 0 }, '0.01s'], [{ ...kept, durationMs: 1500 }, '1.5s'], [{ ...kept, durationMs: 700 }, '0.7s'],
    [{ ...kept, durationMs: -1 }, null], [{ ...kept, durationMs: 1.5 }, null], [{ ...kept, durationMs: 4294967296 }, null],
    [{ ...kept, durationMs: 4294967295 }, '4294967.295s'], [{ ...kept, durationMs: '700' }, null],
    [{ retained: false, durationMs: 700 }, null], [{ settingsChanged: true, durationMs: 700 }, null],
    [{ speed: 'fast' }, '0.5s'], [{ speed: 'med' }, '0.75s'], [{ speed: 'slow' }, '1s'], [{ speed: 'warp' }, null],
    [null, null], ['x', null], [[], null],
  ];
  for (const [source, want] of rows) assert.strictEqual(T.importDuration(source), want, JSON.stringify(source));

  assert.strictEqual(T.importNote('fade', null), '');
  assert.strictEqual(T.importNote('pptx:vortex|fade', { effect: 'vortex', unsupported: true, retained: true, durationMs: 1500 }),
    "PowerPoint vortex is not played here. The file's Fade fallback is shown. Original transition timing is retained for "
    + "PowerPoint export while these settings are unchanged. Preview uses the imported duration (1.5s) and Quorvine's navigation.");
  assert.strictEqual(T.importNote('pptx:vortex', { unsupported: true, settingsChanged: true }),
    'PowerPoint transition is not played here. No preview effect is substituted. Transition or timing settings changed, so '
    + "the original transition will not be restored on PowerPoint export. Preview uses Quorvine's default duration and navigation.");
  assert.strictEqual(T.importNote('fade', { retained: false, durationMs: 900 }),
    "The PowerPoint original could not be retained in this deck. Preview uses Quorvine's default duration and navigation.");
});

test('withImportedEffect adds the block after the head start tag, once', () => {
  const source = { retained: true, durationMs: 700 };
  const block = '<style>/* === QUORVINE EFFECTS === */\n' + T.cssFor('fade', '0.7s') + '\n/* === END EFFECTS === */</style>';
  const rows = [
    ['<html><head data-x="a>b"><title>t</title></head><body></body></html>',
      '<html><head data-x="a>b">' + block + '<title>t</title></head><body></body></html>'],
    ['<p>no head</p>', block + '<p>no head</p>'],
    ['<header>not a head</header>', block + '<header>not a head</header>'],
  ];
  for (const [html, want] of rows) assert.strictEqual(T.withImportedEffect(html, 'fade', source), want, html);
  const once = T.withImportedEffect(rows[0][0], 'fade', source);
  assert.strictEqual(T.withImportedEffect(once, 'push-left', source), once);
  assert.strictEqual(T.withImportedEffect('<p>x</p>', 'fade', null), '<p>x</p>');
  assert.strictEqual(T.withImportedEffect('<p>x</p>', 'none', source), '<p>x</p>');
  assert.strictEqual(T.withImportedEffect(null, 'fade', source), null);
});

test('animations: names, groups, CSS text and the fill modes', () => {
  assert.strictEqual(A.ENTRANCE.length, 18);
  assert.strictEqual(A.EMPHASIS.length, 6);
  assert.deepStrictEqual(plain(A.names().slice(0, 3)), ['fade-in', 'rise', 'sink']);
  assert.deepStrictEqual(plain(A.names().slice(-2)), ['teeter', 'shake']);
  const groups = [['rise', 'entrance'], ['pulse', 'emphasis'], ['slide-in', null], ['RISE', null], ['bogus', null]];
  for (const [n, g] of groups) assert.strictEqual(A.groupOf(n), g, n);
  const resolved = [['slide-in', 'fly-in-left'], [' Rise ', 'rise'], ['exit-left', null], [null, null]];
  for (const [n, want] of resolved) assert.strictEqual(A.resolve(n), want, String(n));

  assert.strictEqual(A.keyframesFor('rise'),
    '@keyframes qv-a-rise {\n  from { opacity: 0; transform: translateY(3vmin) }\n  to { opacity: 1; transform: none }\n}');
  assert.strictEqual(A.ruleFor('rise'), '[data-qv-anim="rise"] { animation: qv-a-rise 0.6s both }');
  assert.strictEqual(A.ruleFor('pulse'), '[data-qv-anim="pulse"] { animation: qv-a-pulse 0.6s forwards }');
  assert.strictEqual(A.ruleFor('stretch'), '[data-qv-anim="stretch"] { animation: qv-a-stretch 0.6s both; transform-origin: left center }');
  assert.strictEqual(A.keyframesFor('bounce-in').split('\n')[2], '  60% { opacity: 1; transform: translateY(1.2vmin) }');
  assert.strictEqual(A.keyframesFor('nope'), '');
  assert.strictEqual(A.ruleFor('nope'), '');
});

test('namesInHtml scans the text; cssForNames writes library order', () => {
  const html = '<div data-qv-anim="rise">a</div><p DATA-QV-ANIM = \'RISE\'>b</p><span data-qv-anim=rise>c</span>'
    + '<i data-qv-anim="pulse"></i><b data-qv-anim="slide-in"></b><u data-qv-anim="exit"></u><s data-qv-anim=`x`></s>';
  assert.deepStrictEqual(plain(A.namesInHtml(html)), ['rise', 'pulse', 'fly-in-left']);
  assert.deepStrictEqual(plain(A.namesInHtml('<div data-qv-anim="rise"></div><div data-qv-anim="rise"></div><div data-qv-anim="RISE"></div>')), ['rise']);
  assert.deepStrictEqual(plain(A.namesInHtml(null)), []);
  const css = A.cssForNames(['pulse', 'rise', 'rise', 'bogus']);
  assert.strictEqual(css, [A.keyframesFor('rise'), A.ruleFor('rise'), A.keyframesFor('pulse'), A.ruleFor('pulse')].join('\n'));
  assert.strictEqual(A.cssForNames(['rise', 'pulse']), css, 'the same bytes whatever the order asked');
  assert.strictEqual(A.cssForNames([]), '');
  assert.strictEqual(A.cssForHtml('<p data-qv-anim="pulse"></p><p data-qv-anim="rise"></p>'), css);
});
