// SlideBlocks against the fixtures the back end's tests read too, so one expected text holds for both,
// plus the page-side checks: the single-pass strip against the plain definition, and its speed.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts } = require('./load.js');

const page = loadScripts(['slide-blocks.js']);
const SB = page.get('SlideBlocks');
const FIXTURES = path.resolve(__dirname, '..', '..', 'tests', 'fixtures', 'slide_blocks');

const KINDS = {
  'GLOBAL CSS': SB.MARKERS.GLOBAL_CSS, THEME: SB.MARKERS.THEME, EFFECTS: SB.MARKERS.EFFECTS,
  SIZE: SB.MARKERS.SIZE, 'MODEL VIEWER': SB.MARKERS.MODEL_VIEWER, FIELDS: SB.MARKERS.FIELDS,
};
// Long texts are stored as lists of lines.
const text = (v) => (Array.isArray(v) ? v.join('\n') : v);

function run(c) {
  const k = KINDS[c.kind];
  switch (c.op) {
    case 'theme_css': return SB.themeCss(c.theme);
    case 'get_theme_css': return SB.themeCss(c.theme == null ? SB.defaultTheme() : c.theme);
    case 'parse_hex': {
      const rgb = SB.parseHex(text(c.text));
      // Array.from: an array of this realm, not of the page scripts' one.
      return rgb && Array.from(rgb, (v) => Math.round(v * 255));
    }
    case 'escape_html': return SB.escapeHtml(text(c.text));
    case 'inject': return SB.injectMarkedBlock(text(c.html), text(c.content), k.begin, k.end);
    case 'strip': return SB.stripMarkedBlock(text(c.html), k.begin, k.end);
    case 'append': return SB.appendMarkedBlock(text(c.html), text(c.content));
    case 'strip_generated': return SB.stripGeneratedBlocks(text(c.html));
    case 'apply':
      return SB.applySlideCss(text(c.html), text(c.global_css), c.theme,
        'effects' in c ? text(c.effects) : undefined, 'size' in c ? text(c.size) : undefined);
    default: throw new Error('unknown op ' + c.op);
  }
}

for (const file of fs.readdirSync(FIXTURES).filter((f) => f.endsWith('.json')).sort()) {
  const { cases } = JSON.parse(fs.readFileSync(path.join(FIXTURES, file), 'utf8'));
  test(file, () => {
    for (const [i, c] of cases.entries()) {
      const expected = c.op === 'parse_hex' ? c.expected : text(c.expected);
      assert.deepStrictEqual(run(c), expected, `${file} #${i} ${c.name || c.text || ''}`);
    }
  });
}

// The definition: strip the first block and start again from the top.
function stripByDefinition(html, begin, end) {
  for (;;) {
    const b = html.indexOf(begin);
    if (b < 0) return html;
    const e = html.indexOf(end, b);
    if (e < 0) return html;
    let cutEnd = e + end.length;
    if (html[cutEnd] === '\n') cutEnd += 1;
    const cutStart = b > 0 && html[b - 1] === '\n' ? b - 1 : b;
    html = html.slice(0, cutStart) + html.slice(cutEnd);
  }
}

test('the single-pass strip answers as the definition does', () => {
  // Short markers over a small alphabet make joins that form new markers, overlaps and nesting common.
  const pairs = [['ab', 'ba'], ['aab', 'b'], ['aba', 'aba'], ['a\nb', 'b\n'], ['abab', 'bb'],
    [SB.MARKERS.THEME.begin, SB.MARKERS.THEME.end]];
  let seed = 7;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  for (const [begin, end] of pairs) {
    const bits = ['a', 'b', '\n', 'x', begin, end, begin.slice(0, 3), begin.slice(2)];
    for (let n = 0; n < 3000; n += 1) {
      let html = '';
      const len = rand(14);
      for (let i = 0; i < len; i += 1) html += bits[rand(bits.length)];
      assert.strictEqual(SB.stripMarkedBlock(html, begin, end), stripByDefinition(html, begin, end),
        JSON.stringify([html, begin, end]));
    }
  }
});

test('stripping a slide with a hundred thousand blocks takes one pass', () => {
  const { begin, end } = SB.MARKERS.EFFECTS;
  const html = '<style>' + ('a{}\n' + begin + '\nx\n' + end + '\n').repeat(100000) + '</style>';
  const out = SB.stripMarkedBlock(html, begin, end);
  assert.strictEqual(out, '<style>' + 'a{}'.repeat(100000) + '</style>');
  // A begin marker with no end, repeated: every search fails fast.
  const open = (begin + ' ').repeat(100000);
  assert.strictEqual(SB.stripMarkedBlock(open, begin, end), open);
});

test('no stored theme text can put anything but its own declarations into the CSS', () => {
  const junk = ['red', ';', '}', '{', '</style>', '<script>', '#', 'fff', '*/', '/*', '"', "'", '\n', ' ',
    'url(', 'c23049'];
  let seed = 11;
  const pick = () => {
    seed = (seed * 48271) % 2147483647;
    return junk[seed % junk.length];
  };
  const word = () => Array.from({ length: 1 + (seed % 5) }, pick).join('');
  const line = /^ {2}--qv-[a-z-]+: (#[0-9a-fA-F]{3}|#[0-9a-fA-F]{6}|[^;{}<>]*);$/;
  for (let n = 0; n < 2000; n += 1) {
    const theme = { background: word(), foreground: word(), accent: word(), secondary: word(),
      font_heading: word(), font_body: word(), radius: word(), shadow: word() };
    const css = SB.themeCss(theme).split('\n');
    assert.strictEqual(css[0], ':root {');
    assert.strictEqual(css[css.length - 1], '}');
    for (const l of css.slice(1, -1)) assert.match(l, line, JSON.stringify(theme));
    assert.strictEqual(css.length, 10, JSON.stringify(theme));
  }
});

test('defaultTheme hands out a fresh record each time', () => {
  const t = SB.defaultTheme();
  t.accent = '#000000';
  assert.strictEqual(SB.defaultTheme().accent, '#c23049');
});
