// DeckTokens: the token list, the design-tokens JSON and CSS files, and reading either back: only hex
// colours and the names the theme tables know come in.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['slide-blocks.js', 'themes.js', 'deck-tokens.js']);
const DeckTokens = ctx.get('DeckTokens');
const SlideBlocks = ctx.get('SlideBlocks');
const deps = { themeCss: SlideBlocks.themeCss };
const plain = (v) => JSON.parse(JSON.stringify(v));
const DEFAULT = plain(SlideBlocks.defaultTheme());

test('rows list every token in order with what the slide CSS holds', () => {
  const rows = plain(DeckTokens.rows({ ...DEFAULT, radius: 'round', font_body: 'Georgia' }, deps));
  assert.deepStrictEqual(rows.map((r) => [r.token, r.label, r.group, r.kind, r.editable, r.key, r.name, r.value]), [
    ['--qv-background', 'Background', 'Colours you choose', 'colour', true, 'background', '', '#ffffff'],
    ['--qv-foreground', 'Text', 'Colours you choose', 'colour', true, 'foreground', '', '#16181d'],
    ['--qv-accent', 'Accent', 'Colours you choose', 'colour', true, 'accent', '', '#c23049'],
    ['--qv-secondary', 'Secondary', 'Colours you choose', 'colour', true, 'secondary', '', '#5b3fa8'],
    ['--qv-muted', 'Muted', 'Colours worked out from those', 'colour', false, null, '', '#737477'],
    ['--qv-on-accent', 'On accent', 'Colours worked out from those', 'colour', false, null, '', '#ffffff'],
    ['--qv-surface', 'Surface', 'Colours worked out from those', 'colour', false, null, '', '#f1f1f1'],
    ['--qv-border', 'Border', 'Colours worked out from those', 'colour', false, null, '', '#d0d1d2'],
    ['--qv-font-heading', 'Heading font', 'Type', 'font', true, 'font_heading', '', ''],
    // A name the table does not know (case counts) is no choice and writes nothing.
    ['--qv-font-body', 'Body font', 'Type', 'font', true, 'font_body', '', ''],
    ['--qv-radius-scale', 'Corner scale', 'Shape', 'radius', true, 'radius', 'round', '1.8'],
    ['--qv-shadow', 'Shadow', 'Shape', 'shadow', true, 'shadow', '', ''],
  ]);
  assert.strictEqual(rows[4].note, 'The text colour softened until it still reads at 4.5:1 on the background.');
  assert.strictEqual(rows[7].note, 'The surface nudged a little further, for lines.');
  assert.deepStrictEqual(rows.slice(8).map((r) => r.note), ['Not set: each template uses its own.',
    'Not set: each template uses its own.', '', 'Not set: each template uses its own.']);
});

test('the CSS file is the theme CSS and a line feed, and reads back as the four colours alone', () => {
  const css = DeckTokens.toCss(DEFAULT, deps);
  assert.strictEqual(css, SlideBlocks.themeCss(DEFAULT) + '\n');
  assert.deepStrictEqual(plain(DeckTokens.fromCss(css, deps)), { theme: DEFAULT, applied: 4, ignored: [] });
  assert.deepStrictEqual(plain(DeckTokens.fromText('\n  ' + css, deps)).applied, 4);
});

test('the JSON file without choices holds only the description and the colours', () => {
  const file = JSON.parse(DeckTokens.toJson(DEFAULT, deps));
  assert.deepStrictEqual(Object.keys(file), ['$description', 'color']);
  assert.deepStrictEqual(Object.keys(file.color), ['background', 'foreground', 'accent', 'secondary', 'muted',
    'on-accent', 'surface', 'border']);
  assert.deepStrictEqual(file.color.accent, { $type: 'color', $value: '#c23049' });
  assert.deepStrictEqual(file.color.muted, { $type: 'color', $value: '#737477', $extensions: { quorstudio: { derived: true } } });
  assert.ok(DeckTokens.toJson(DEFAULT, deps).endsWith('}\n'));
  assert.ok(DeckTokens.toJson(DEFAULT, deps).includes('\n  "color": {\n    "background": {\n      "$type"'));
});

test('a whole theme round-trips through either file', () => {
  const rows = [
    { background: '#0f0c29', foreground: '#ffffff', accent: '#e94560', secondary: '#533483', font_heading: 'georgia',
      font_body: 'mono', radius: 'round', shadow: 'lift' },
    { background: '#faf6ef', foreground: '#2a2320', accent: '#b45309', secondary: '#7c5e3b', radius: 'square', shadow: 'none' },
    { ...DEFAULT, font_heading: 'system' },
  ];
  for (const theme of rows) {
    const json = JSON.parse(DeckTokens.toJson(theme, deps));
    if (theme.radius) assert.strictEqual(typeof json.radius.scale.$value, 'number');
    for (const text of [DeckTokens.toJson(theme, deps), DeckTokens.toCss(theme, deps)]) {
      const back = plain(DeckTokens.fromText(text, deps));
      assert.deepStrictEqual(back.theme, theme, text.slice(0, 30));
      assert.strictEqual(back.applied, Object.keys(theme).length);
      assert.deepStrictEqual(back.ignored, []);
    }
  }
});

test('a JSON value is matched against what the tables write; what is not offered is said, not applied', () => {
  const rows = [
    [{ radius: { scale: { $value: 1.8 } } }, { radius: 'round' }, []],
    [{ shadow: { default: { $value: '  0 1VMIN   3vmin RGBA(0, 0, 0, 0.24) ' } } }, { shadow: 'lift' }, []],
    [{ font: { heading: { $value: 'x', $extensions: { quorstudio: { choice: 'inter' } } } } }, { font_heading: 'inter' }, []],
    [{ font: { body: { $value: 'Comic Sans MS' } } }, {}, ['Body font: not one Quorvine offers']],
    [{ font: { body: { $value: { nested: 1 } } } }, {}, ['Body font: not one Quorvine offers']],
    [{ color: { background: { $value: 'red' }, accent: { $value: ' #ABC ' } } }, { accent: '#aabbcc' },
      ['Background: not a hex colour']],
    [{ color: { muted: { $value: '#000000' }, foreground: 'nope' } }, {}, ['Text: not a hex colour']],
  ];
  for (const [file, theme, ignored] of rows) {
    const got = plain(DeckTokens.fromJson(JSON.stringify(file), deps));
    assert.deepStrictEqual(got, { theme, applied: Object.keys(theme).length, ignored }, JSON.stringify(file));
  }
});

test('files that are no token files are refused with their reason', () => {
  const big = '{' + ' '.repeat(DeckTokens.MAX);
  const rows = [
    [DeckTokens.fromJson, big, 'That file is too large to be a set of design tokens.'],
    [DeckTokens.fromText, big, 'That file is too large to be a set of design tokens.'],
    [DeckTokens.fromCss, ':root{' + ' '.repeat(DeckTokens.MAX - 5), 'That file is too large to be a set of design tokens.'],
    [DeckTokens.fromJson, '{"color": ', 'That file is not valid JSON.'],
    [DeckTokens.fromJson, '[1, 2]', 'No Quorvine design tokens found in that file.'],
    [DeckTokens.fromJson, '"text"', 'No Quorvine design tokens found in that file.'],
    [DeckTokens.fromJson, '{"color": {"muted": {"$value": "#000"}}, "other": 1}', 'No Quorvine design tokens found in that file.'],
    [DeckTokens.fromCss, ':root { --qv-muted: #000000; }', 'No --qv- properties found in that file.'],
    [DeckTokens.fromText, 'body { color: red; }', 'No --qv- properties found in that file.'],
  ];
  for (const [fn, text, error] of rows) assert.deepStrictEqual(plain(fn(text, deps)), { error }, text.slice(0, 40));
  assert.strictEqual(big.length, 200001);
  // One character less is read.
  assert.strictEqual(plain(DeckTokens.fromJson('{' + ' '.repeat(DeckTokens.MAX - 2) + '}', deps)).error,
    'No Quorvine design tokens found in that file.');
});

test('CSS values: colours must be hex, choices must be what a table writes', () => {
  const css = ':root { --qv-background: white; --qv-accent: #C23049; --qv-radius-scale: 2; --qv-shadow: none; --qv-on-accent: #000; }';
  assert.deepStrictEqual(plain(DeckTokens.fromCss(css, deps)), {
    theme: { accent: '#c23049', shadow: 'none' }, applied: 2,
    ignored: ['Background: not a hex colour', 'Corner scale: not one Quorvine offers'],
  });
});

test('parseProps and hex', () => {
  const rows = [
    [':root { --qv-accent: #fff; }', { accent: '#fff' }],
    ['--qv-accent:  a b ;--qv-accent:c;', { accent: 'c' }],
    ['.x { --qv-accent: red } --qv-muted: #000;', { muted: '#000' }],
    ['--qv-: x; --qv-Upper: y; --qv-a-b : z ;', { 'a-b': 'z' }],
    ['--qv-x:;--qv-y: ;', { y: '' }],
    ['--qv-x 1; --qv-y: 2', {}],
  ];
  for (const [css, expected] of rows) assert.deepStrictEqual(plain(DeckTokens.parseProps(css)), expected, css);
  const hexes = [['#ABCDEF', '#abcdef'], [' #abc ', '#aabbcc'], ['abc', null], ['#abcd', null], ['##abc', null],
    ['#ggg', null], [7, null]];
  for (const [v, expected] of hexes) assert.strictEqual(DeckTokens.hex(v), expected, String(v));
  assert.deepStrictEqual(plain(DeckTokens.COLOURS.map((c) => c.key)), ['background', 'foreground', 'accent', 'secondary']);
});

test('any text gives an answer or a reason, never an exception', () => {
  // Fragments a token file is made of, shuffled by a fixed-seed generator.
  const parts = ['{', '}', '[', ']', '"color"', '"font"', '"radius"', '"scale"', '"$value"', '"$extensions"', ':', ',', ';',
    '--qv-accent', '--qv-radius-scale', '--qv-', ' ', '\n', '#abc', 'null', '1.8', '"round"', '"quorstudio"', '"choice"'];
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let n = 0; n < 400; n += 1) {
    let text = '';
    for (let k = next() % 40; k > 0; k -= 1) text += parts[next() % parts.length];
    const r = plain(DeckTokens.fromText(text, deps));
    assert.ok(typeof r.error === 'string' || (Number.isInteger(r.applied) && Array.isArray(r.ignored)), text);
  }
});
