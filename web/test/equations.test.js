// Equations: the syntax to MathML, the equation element and reading its source back.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const E = loadScripts(['equations.js']).get('Equations');
const NS = 'xmlns="http://www.w3.org/1998/Math/MathML"';
const inner = (src) => {
  const m = E.toMathML(src);
  const open = `<math ${NS} display="block">`;
  assert.ok(m.startsWith(open) && m.endsWith('</math>'), m);
  return m.slice(open.length, -'</math>'.length);
};

test('sources and the MathML they give', () => {
  const rows = [
    ['x^{2}', '<msup><mi>x</mi><mrow><mn>2</mn></mrow></msup>'],
    ['\\sum_{i=1}^{n} x_{i}', '<msubsup><mo movablelimits="false">∑</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow>'
      + '<mrow><mi>n</mi></mrow></msubsup><msub><mi>x</mi><mrow><mi>i</mi></mrow></msub>'],
    ['Q_{peak}', '<msub><mi>Q</mi><mrow><mi mathvariant="normal">peak</mi></mrow></msub>'],
    ['x_1_2', '<msub><mi>x</mi><mn>2</mn></msub>'],
    ['x_1^2_3', '<msubsup><mi>x</mi><mn>3</mn><mn>2</mn></msubsup>'],
    // Scripts in any order and repeated: the last of each kind, subscript first, and what follows stays after.
    ['x^a^b_c_d y', '<msubsup><mi>x</mi><mi>d</mi><mi>b</mi></msubsup><mi>y</mi>'],
    ['{x^{a_1^2}_b}^c_d', '<msubsup><mrow><msubsup><mi>x</mi><mi>b</mi><mrow><msubsup><mi>a</mi><mn>1</mn><mn>2</mn>'
      + '</msubsup></mrow></msubsup></mrow><mi>d</mi><mi>c</mi></msubsup>'],
    ['\\frac{x^2_1}{y_1_2}z', '<mfrac><mrow><msubsup><mi>x</mi><mn>1</mn><mn>2</mn></msubsup></mrow>'
      + '<mrow><msub><mi>y</mi><mn>2</mn></msub></mrow></mfrac><mi>z</mi>'],
    ['\\text{x^2_1}', '<mtext>x12</mtext>'],
    ['\\frac{1}', '<mfrac><mrow><mn>1</mn></mrow><mi></mi></mfrac>'],
    ['\\sqrt', '<msqrt><mi></mi></msqrt>'],
    ['\\bar{x}', '<mi>bar</mi><mrow><mi>x</mi></mrow>'],
    ['\\text{if x}', '<mtext>ifx</mtext>'],
    ['\\text{a<b}', '<mtext>a&lt;b</mtext>'],
    ['\\text{a&b}', '<mtext>a&amp;b</mtext>'],
    ['a < b', '<mi>a</mi><mo>&lt;</mo><mi>b</mi>'],
    ['3. .5 3.14', '<mn>3</mn><mo>.</mo><mo>.</mo><mn>5</mn><mn>3.14</mn>'],
    ['\\alpha\\Omega\\omicron', '<mi>α</mi><mi>Ω</mi><mi>omicron</mi>'],
    ['a \\times \\int', '<mi>a</mi><mo>×</mo><mo movablelimits="false">∫</mo>'],
    ['\\%5', '<mo>%</mo><mn>5</mn>'],
    ['{a', '<mrow><mi>a</mi></mrow>'],
    ['a}b', '<mi>a</mi><mi>b</mi>'],
    ['', '<mi></mi>'],
    ['x^', '<msup><mi>x</mi><mi></mi></msup>'],
  ];
  for (const [src, want] of rows) assert.strictEqual(inner(src), want, src);
});

test('inline display and the preset list', () => {
  assert.match(E.toMathML('x', { display: false }), /display="inline"/);
  assert.deepStrictEqual(JSON.parse(JSON.stringify(E.PRESETS.map((p) => p.name))), ['Fraction', 'Power', 'Subscript', 'Root', 'Sum', 'Integral',
    'Rational method', 'Manning', 'Water balance', 'Mean']);
  assert.strictEqual(Object.keys(E.GREEK).length, 33);
  assert.strictEqual(Object.keys(E.OPERATORS).length, 26);
});

test('deep nesting and long inputs give MathML without exhausting the stack', () => {
  const deep = '{'.repeat(100000) + 'x';
  const m = E.toMathML(deep);
  assert.ok(m.endsWith('<mi>x</mi>' + '</mrow>'.repeat(100000) + '</math>'));
  const fracs = '\\frac'.repeat(50000);
  assert.ok(E.toMathML(fracs).includes('<mfrac><mfrac>'));
  const scripts = 'x' + '^{'.repeat(50000);
  assert.ok(E.toMathML(scripts).endsWith('</msup></math>'));
});

test('long sources give the same markup as short ones, scripts after long groups too', () => {
  // Long enough that the markup is put together in several parts.
  const N = 30000;
  const rows = [
    ['{' + 'a '.repeat(N) + '}^2', '<msup><mrow>' + '<mi>a</mi>'.repeat(N) + '</mrow><mn>2</mn></msup>'],
    ['{'.repeat(N) + 'x' + '}^2'.repeat(N), '<msup><mrow>'.repeat(N) + '<mi>x</mi>' + '</mrow><mn>2</mn></msup>'.repeat(N)],
    ['{'.repeat(N) + 'x' + '}'.repeat(N) + '_1',
      '<msub><mrow>' + '<mrow>'.repeat(N - 1) + '<mi>x</mi>' + '</mrow>'.repeat(N) + '<mn>1</mn></msub>'],
    ['{'.repeat(N) + 'x' + '}'.repeat(N / 2) + '^y' + '}'.repeat(N / 2),
      '<mrow>'.repeat(N / 2) + '<msup><mrow>' + '<mrow>'.repeat(N / 2 - 1) + '<mi>x</mi>' + '</mrow>'.repeat(N / 2)
      + '<mi>y</mi></msup>' + '</mrow>'.repeat(N / 2)],
    ['x^a_b '.repeat(N), '<msubsup><mi>x</mi><mi>b</mi><mi>a</mi></msubsup>'.repeat(N)],
    ['\\text{a<b} '.repeat(N), '<mtext>a&lt;b</mtext>'.repeat(N)],
  ];
  for (const [src, want] of rows) assert.ok(inner(src) === want, src.slice(0, 40));
});

test('the element keeps its source, and a re-serialised element reopens as typed', () => {
  const src = 'a < b & "c" > d';
  const html = E.markup(src);
  assert.ok(html.startsWith('<div data-qv-role="equation" data-qv-tex="a < b &amp; &quot;c&quot; > d" '
    + 'style="font-size: 3vmin; color: var(--qv-foreground); text-align: center;"><math '), html);
  assert.strictEqual(E.texOf(html), src);
  const rows = [
    ['<div data-qv-tex="a &lt; b &amp;amp; &#34;q&#x22;" data-qv-role="equation">', 'a < b &amp; "q"'],
    ["<div data-qv-role='equation' data-qv-tex='x > \"y\"'>", 'x > "y"'],
    ['<div title="data-qv-tex=&quot;no&quot;" data-qv-tex="yes">', 'yes'],
    ['<div data-qv-role="equation">', null],
  ];
  for (const [el, want] of rows) assert.strictEqual(E.texOf(el), want, el);
});
