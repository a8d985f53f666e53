// LoopGuard: every loop of a canvas copy's script asks the guard before each turn, and the script means
// what it meant before wherever the guard lets it run.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const LoopGuard = loadScripts(['loop-guard.js']).get('LoopGuard');

test('loop conditions ask the guard; everything else is left as written', () => {
  const cases = [
    ['while (x < 3) x++;', 'while (__qvLoop() && (x < 3)) x++;'],
    ['do { a(); } while (b)', 'do { a(); } while (__qvLoop() && (b))'],
    ['for (;;) {}', 'for (; __qvLoop();) {}'],
    ['for (let i = 0; i < n; i++) f(i);', 'for (let i = 0; __qvLoop() && ( i < n); i++) f(i);'],
    ['for (const k in o) {}', 'for (const k in o) {}'],
    ['for (const [a, b] of pairs()) {}', 'for (const [a, b] of __qvEach( pairs())) {}'],
    ['for await (const x of xs) {}', 'for await (const x of xs) {}'],
    ['for (let i = (0, 1); g(a, b); i++) {}', 'for (let i = (0, 1); __qvLoop() && ( g(a, b)); i++) {}'],
    ['while(f(a)(b)) {}', 'while(__qvLoop() && (f(a)(b))) {}'],
    // Words in strings, comments, templates and regular expressions, and properties, are not loops.
    ['s = "while (1) {}"; // for (;;)', 's = "while (1) {}"; // for (;;)'],
    ['/* while (1) */ t = `for (;;) ${ u }`;', '/* while (1) */ t = `for (;;) ${ u }`;'],
    ['r = /while (1)/g; o.while(1); o?.for(2)', 'r = /while (1)/g; o.while(1); o?.for(2)'],
    ['t = `a ${ `b ${c}` } while (d)`; while (e) {}', 't = `a ${ `b ${c}` } while (d)`; while (__qvLoop() && (e)) {}'],
    ['x = a / b; while (c / d > 1) {}', 'x = a / b; while (__qvLoop() && (c / d > 1)) {}'],
    ['while (true) { for (;;) {} }', 'while (__qvLoop() && (true)) { for (; __qvLoop();) {} }'],
    ['const o = { while: 1, for: 2 };', 'const o = { while: 1, for: 2 };'],
    // A "/" read as the engine reads it: after a statement head, a postfix ++, a property, an HTML comment.
    ["if (x) /'/; for(;;){} //'", "if (x) /'/; for(; __qvLoop();){} //'"],
    ['a++ / 2; for(;;){} / 3', 'a++ / 2; for(; __qvLoop();){} / 3'],
    ['x.return / 1; while(y){} /1/', 'x.return / 1; while(__qvLoop() && (y)){} /1/'],
    ['x = (w) / (h) / 2; while(1){}', 'x = (w) / (h) / 2; while(__qvLoop() && (1)){}'],
    ['const get = 4; x = get / (a + b) / 2; while(1){}', 'const get = 4; x = get / (a + b) / 2; while(__qvLoop() && (1)){}'],
    ['<!-- `\nfor(;;){}', '<!-- `\nfor(; __qvLoop();){}'],
    ['a = 1\n--> `\nwhile(1){}', 'a = 1\n--> `\nwhile(__qvLoop() && (1)){}'],
    ['if (a) {} /re/.test(s); while(x){}', 'if (a) {} /re/.test(s); while(__qvLoop() && (x)){}'],
    ['', ''],
  ];
  for (const [code, expected] of cases) assert.strictEqual(LoopGuard.guard(code), expected, code);
});

test('a guarded script computes what the original computed', () => {
  const scripts = [
    'let s = 0; for (let i = 0; i < 10; i++) { s += i; } let j = 0; while (j < 5) j++; do { j--; } while (j > 2); result = s * 100 + j;',
    'let a = [1, 2, 3], t = 0; for (const v of a) t += v; for (let i = 0, n = a.length; i < n; i += 1) t += a[i] / 2; result = t;',
    'let out = ""; for (let i = 0; ; i++) { if (i > 3) break; out += `${i}/`; } result = out.replace(/\\//g, "-");',
  ];
  const vm = require('node:vm');
  for (const code of scripts) {
    const plain = { result: null };
    const guarded = { result: null, __qvLoop: () => true, __qvEach: (it) => it };
    vm.runInNewContext(code, plain);
    vm.runInNewContext(LoopGuard.guard(code), guarded);
    assert.deepStrictEqual(guarded.result, plain.result, code);
  }
});

test('a script the tokenizer cannot read for certain is not guarded at all', () => {
  const cases = [
    'var a = {} / 1; for(;;){} var b = 1 / 2;',
    'let of = 4; of / 2; for(;;){} / 1',
    'x = function () {} / (1) / 2; while (1) {}',
    'while (',
    'for (a; b) {}',
    '/* never closed while (1) {}',
  ];
  for (const code of cases) assert.strictEqual(LoopGuard.guard(code), null, code);
  // A module has no HTML comments: what follows "<!--" is code there.
  assert.strictEqual(LoopGuard.guard('x <!--y; while(1){}', { module: true }), 'x <!--y; while(__qvLoop() && (1)){}');
});

test('a guard that says stop ends an endless loop', () => {
  const vm = require('node:vm');
  let turns = 0;
  const ctx = { __qvLoop: () => { turns += 1; if (turns > 1000) throw new RangeError('stopped'); return true; } };
  assert.throws(() => vm.runInNewContext(LoopGuard.guard('while (true) {}'), ctx), /stopped/);
  turns = 0;
  assert.throws(() => vm.runInNewContext(LoopGuard.guard('for (;;) {}'), ctx), /stopped/);
});

// Unclosed headers each read to the end would take minutes; the test's limit only catches that.
test('a script of many loops is read in one pass', { timeout: 10000 }, () => {
  const code = 'while ('.repeat(20000) + 'for ( ; ; '.repeat(20000);
  assert.strictEqual(LoopGuard.guard(code), null);
});
