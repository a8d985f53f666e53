// DeckTextScan against the regular expressions it stands in for, on random texts full of unclosed starts,
// and its running time on texts that make those expressions quadratic.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const T = loadScripts(['text-scan.js']).get('DeckTextScan');
const plain = (v) => JSON.parse(JSON.stringify(v));

let seed = 11;
function rand(n) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
}
const randomText = (bits, max) => Array.from({ length: rand(max) }, () => bits[rand(bits.length)]).join('');
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// What each function answers, by its definition.
const ref = {
  startTag(text, p) {
    const m = new RegExp(p.source + '[^>]*>', p.flags).exec(text);
    return m ? [m.index, m.index + m[0].length] : null;
  },
  withoutTags: (text, p) => text.replace(new RegExp(p.source + '[^>]*>', p.flags + 'g'), ''),
  withoutAttribute(text, lit, { all, optionalSpace, ignoreCase }) {
    const re = new RegExp((optionalSpace ? '\\s*' : '\\s+') + escape(lit) + '[^"]*"', (all ? 'g' : '') + (ignoreCase ? 'i' : ''));
    return text.replace(re, '');
  },
  withoutComments: (text) => text.replace(/\/\*[\s\S]*?\*\//g, ''),
  emptyParens: (text) => text.replace(/\([^)]*\)/g, '()'),
  calls: (text) => [...text.matchAll(/([A-Za-z]+)\(([^)]*)\)/g)].map((m) => ({
    index: m.index, end: m.index + m[0].length, name: m[1], args: m[2] })),
};

test('every scan answers as its expression does', () => {
  const tagBits = ['<', '>', '<div', '</div', '<DIV ', 'div', ' ', 'x', '<span'];
  const attrBits = [' ', '\t', 'x', '"', 'data-a="', 'DATA-A="', 'data-a=', '\n', '>'];
  const cssBits = ['/*', '*/', '*', '/', '(', ')', 'a', 'rgb', '1', ' ', 'url('];
  const patterns = [/<\/?(?:div|span)/i, /<div/, /</];
  for (let n = 0; n < 4000; n += 1) {
    const tags = randomText(tagBits, 12);
    for (const p of patterns) {
      assert.deepStrictEqual(plain(T.startTag(tags, p)), ref.startTag(tags, p), JSON.stringify([tags, String(p)]));
      assert.strictEqual(T.withoutTags(tags, p), ref.withoutTags(tags, p), JSON.stringify([tags, String(p)]));
    }
    const attrs = randomText(attrBits, 12);
    for (const all of [false, true]) {
      for (const optionalSpace of [false, true]) {
        for (const ignoreCase of [false, true]) {
          const o = { all, optionalSpace, ignoreCase };
          assert.strictEqual(T.withoutAttribute(attrs, 'data-a="', o), ref.withoutAttribute(attrs, 'data-a="', o),
            JSON.stringify([attrs, o]));
        }
      }
    }
    const css = randomText(cssBits, 14);
    assert.strictEqual(T.withoutComments(css), ref.withoutComments(css), JSON.stringify(css));
    assert.strictEqual(T.emptyParens(css), ref.emptyParens(css), JSON.stringify(css));
    assert.deepStrictEqual(plain(T.calls(css)), ref.calls(css), JSON.stringify(css));
  }
});

test('the cases worth naming', () => {
  assert.strictEqual(T.startTag('<p><head', /<head/i), null);
  // The first start's tag runs to the first ">" after it, through a later start.
  assert.deepStrictEqual(plain(T.startTag('<head <head>', /<head/i)), [0, 12]);
  assert.deepStrictEqual(plain(T.startTag('x<HEAD a="1">', /<head/i)), [1, 13]);
  assert.strictEqual(T.withoutTags('a<b>c<b d', /<\/?b/), 'ac<b d');
  assert.strictEqual(T.withoutAttribute('<a x="1"y="2" x="3" x="4">', 'x="', {}), '<ay="2" x="3" x="4">');
  assert.strictEqual(T.withoutComments('a/*x*/b/*c'), 'ab/*c');
  assert.strictEqual(T.emptyParens('f(a, b) g(c'), 'f() g(c');
  assert.deepStrictEqual(plain(T.calls('ab1cd(x) e')), [{ index: 3, end: 8, name: 'cd', args: 'x' }]);
  // The caller's pattern keeps its own state.
  const p = /<b/g;
  p.lastIndex = 3;
  T.withoutTags('<b><b>', p);
  assert.strictEqual(p.lastIndex, 3);
});

test('texts that make the expressions quadratic are read in linear time', () => {
  const n = 1000000;
  const lt = '<'.repeat(n);
  const jobs = [
    () => T.startTag(lt, /</),
    () => T.withoutTags(lt, /</),
    () => T.withoutTags(lt, /<\/?(?:div|span)/i),
    () => T.withoutAttribute(' x="'.repeat(n / 4).replace(/"/g, ''), 'x=', { all: true, optionalSpace: true }),
    () => T.withoutAttribute('x='.repeat(n / 2) + '"', 'x=', { all: true }),
    () => T.withoutComments('/*'.repeat(n / 2)),
    () => T.emptyParens('('.repeat(n)),
    () => T.calls('a('.repeat(n / 2)),
  ];
  // A quadratic scan of a million characters takes minutes (bench/ measures the linear ones); here each one
  // must simply finish without throwing or blowing the stack.
  for (const job of jobs) job();
});
