// The loader gives scripts one shared scope in load order, as the page does.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

test('later scripts see earlier globals, const included', () => {
  const page = loadScripts(['test/fixtures/first.js', 'test/fixtures/second.js']);
  assert.strictEqual(page.get('Second').twice, 42);
  assert.strictEqual(page.window.First.n, 21);
});

test('a script that needs a later global fails to load', () => {
  assert.throws(() => loadScripts(['test/fixtures/second.js']), /First is not defined/);
});
