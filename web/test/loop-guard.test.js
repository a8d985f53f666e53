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
    ['for await (const x of xs) {}', 'for await (const x of xs) {__qvLoop();}'],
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

test('every function asks the guard as it starts; a concise arrow through a parameter of its own', () => {
  const cases = [
    ['function f(n) { return n; }', 'function f(n) {__qvLoop(); return n; }'],
    ['x = function* () { yield 1; }; async function g() {}', 'x = function* () {__qvLoop(); yield 1; }; async function g() {__qvLoop();}'],
    ['o = { m(a) { return a; }, get v() { return 1; }, [k]() {}, async *n() {} };',
      'o = { m(a) {__qvLoop(); return a; }, get v() {__qvLoop(); return 1; }, [k]() {__qvLoop();}, async *n() {__qvLoop();} };'],
    // A class body holds members, not statements; its methods are entered.
    ['class A extends mix(B) { constructor() { super(); } #p() {} }', 'class A extends mix(B) { constructor() {__qvLoop(); super(); } #p() {__qvLoop();} }'],
    ['f = (a) => { a(); }; g = x => x * 2;', 'f = (a) => {__qvLoop(); a(); }; g = (x, __qvA = __qvLoop()) => x * 2;'],
    ['h = () => 1; k = (a, b,) => a; m = async (p = 1) => p;',
      'h = (__qvA = __qvLoop()) => 1; k = (a, b, __qvA = __qvLoop()) => a; m = async (p = 1, __qvA = __qvLoop()) => p;'],
    // A rest parameter must stay last: that arrow is left as it is.
    ['r = (...all) => all; s = ({ a }, [b]) => a + b;', 'r = (...all) => all; s = ({ a }, [b], __qvA = __qvLoop()) => a + b;'],
    // A directive stays first, or it would stop being one.
    ["function s() { 'use strict'; return this; }", "function s() { 'use strict';__qvLoop(); return this; }"],
    ['if (a) { b(); } switch (c) { case 1: d(); }', 'if (a) { b(); } switch (c) { case 1: d(); }'],
  ];
  for (const [code, expected] of cases) assert.strictEqual(LoopGuard.guard(code), expected, code);
});

test('a line comment ends where JavaScript ends a line, so the loop after it is guarded', () => {
  const cases = [
    ['// a note\u2028for(;;){}', '// a note\u2028for(; __qvLoop();){}'],
    ['// a note\u2029while(1){}', '// a note\u2029while(__qvLoop() && (1)){}'],
    ['// a note\rfor(;;){}', '// a note\rfor(; __qvLoop();){}'],
    ['x = 1 <!-- old browsers\u2029for(;;){}', 'x = 1 <!-- old browsers\u2029for(; __qvLoop();){}'],
    ['x = 1\u2028--> the end\u2028while(1){}', 'x = 1\u2028--> the end\u2028while(__qvLoop() && (1)){}'],
    ['r = /a/; // c\u2028r = /b/; for(;;){}', 'r = /a/; // c\u2028r = /b/; for(; __qvLoop();){}'],
  ];
  for (const [code, expected] of cases) assert.strictEqual(LoopGuard.guard(code), expected, JSON.stringify(code));
});

test('a script that could shadow the guard, or bring names into scope at run time, is not run', () => {
  for (const code of ['function f(__qvLoop) { for (;;) {} }', 'var __qvEach = 1;', 'with (o) { for (;;) {} }']) {
    assert.strictEqual(LoopGuard.guard(code), null, code);
  }
  assert.strictEqual(LoopGuard.guard('o.with(1); s = "__qvLoop"'), 'o.with(1); s = "__qvLoop"');
  assert.strictEqual(LoopGuard.guard('if (window.__qvViewer) return; window.__qvViewer = true; while (a) {}'),
    'if (window.__qvViewer) return; window.__qvViewer = true; while (__qvLoop() && (a)) {}');
});

test('a guarded script computes what the original computed', () => {
  const scripts = [
    'let s = 0; for (let i = 0; i < 10; i++) { s += i; } let j = 0; while (j < 5) j++; do { j--; } while (j > 2); result = s * 100 + j;',
    'let a = [1, 2, 3], t = 0; for (const v of a) t += v; for (let i = 0, n = a.length; i < n; i += 1) t += a[i] / 2; result = t;',
    'let out = ""; for (let i = 0; ; i++) { if (i > 3) break; out += `${i}/`; } result = out.replace(/\\//g, "-");',
    'function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } const sq = (x) => x * x; const inc = x => x + 1;'
      + 'class P { constructor(v) { this.v = v; } get twice() { return this.v * 2; } static of(v) { return new P(v); } }'
      + 'const o = { m(a) { return a + 1; }, [`k${1}`]() { return 7; } }; const len = (a, b) => (a, b).length;'
      + 'function strict() { "use strict"; return this === undefined; }'
      + 'result = JSON.stringify([fib(10), sq(3), inc(1), P.of(4).twice, o.m(1), o.k1(), len(1, [1, 2]), strict(), inc.length, sq.length]);',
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
  // Recursion that never loops, and recursion that catches every error, stop the same way.
  for (const code of ['function r(n) { return n ? r(n - 1) + r(n - 1) : 0; } r(40);',
    'function f(k) { try { f(k + 1); } catch (e) { f(k + 1); } } f(0);']) {
    turns = 0;
    let over = false;
    const sticky = { __qvLoop: () => { turns += 1; if (over || turns > 5000) { over = true; throw new RangeError('stopped'); } return true; } };
    assert.throws(() => vm.runInNewContext(LoopGuard.guard(code), sticky), /stopped|call stack/, code);
  }
});

// Unclosed headers each read to the end would take minutes; the test's limit only catches that.
test('a script of many loops is read in one pass', { timeout: 10000 }, () => {
  const code = 'while ('.repeat(20000) + 'for ( ; ; '.repeat(20000);
  assert.strictEqual(LoopGuard.guard(code), null);
});
