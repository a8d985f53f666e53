// FrameGuard's sandbox rule, as the file offers it outside a page.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const G = loadScripts(['frame-guard.js']).get('FrameGuard');

test('a sandbox is safe only when present and without the same-origin token', () => {
  const cases = [
    [null, false], [undefined, false], ['', true], ['allow-scripts', true], ['  allow-scripts\tallow-forms ', true],
    ['allow-scripts allow-same-origin', false], ['ALLOW-SAME-ORIGIN', false], ['allow-scripts\nAllow-Same-Origin', false],
    ['allow-scripts\fallow-same-origin', false], ['allow-same-originx', true], ['allow-same-origin\u00a0', true],
  ];
  for (const [value, safe] of cases) assert.strictEqual(G.isSafeSandbox(value), safe, JSON.stringify(value));
});

test('problemWith names the reason, and an excepted frame may keep the origin but never run script', () => {
  const frame = (sandbox) => ({ getAttribute: (n) => (n === 'sandbox' ? sandbox : null) });
  const none = frame(null);
  const same = frame('allow-same-origin');
  const both = frame('allow-scripts allow-same-origin');
  assert.strictEqual(G.problemWith(none, new Set()), 'no sandbox attribute');
  assert.strictEqual(G.problemWith(both, new Set()), "sandbox allows the application's origin (allow-scripts allow-same-origin)");
  assert.strictEqual(G.problemWith(frame('allow-scripts'), new Set()), null);
  assert.strictEqual(G.problemWith(same, new Set([same])), null);
  assert.strictEqual(G.problemWith(both, new Set([both])),
    "sandbox allows scripts in a frame that keeps the application's origin (allow-scripts allow-same-origin)");
  assert.strictEqual(G.problemWith(none, new Set([none])), 'no sandbox attribute');
});
