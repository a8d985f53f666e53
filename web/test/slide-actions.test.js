// SlideActions against the shared table of tests/fixtures/actions (the back end's is_valid reads it too),
// and the parts of a value the Action dialog opens with.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts } = require('./load.js');

const A = loadScripts(['slide-actions.js']).get('SlideActions');
const TABLE = path.resolve(__dirname, '..', '..', 'tests', 'fixtures', 'actions', 'is_valid.json');

test('isValid answers as the back end does', () => {
  const { cases } = JSON.parse(fs.readFileSync(TABLE, 'utf8'));
  assert.ok(cases.length > 40);
  for (const c of cases) assert.strictEqual(A.isValid(c.value), c.valid, `${c.name}: ${JSON.stringify(c.value)}`);
  assert.strictEqual(A.isValid('url:https://example.org/\ud800'), false, 'a lone surrogate');
  assert.strictEqual(A.isValid(null), false);
});

test('addressProblem tells the dialog which rule an address breaks', () => {
  const rows = [
    ['https://example.org', null], ['ftp://example.org', 'scheme'], ['https://exa mple.org', 'character'],
    ['mailto:a@b.org?attach=x', 'mail-field'], ['mailto:a@b.org?subject=x&body=y', null],
  ];
  for (const [address, problem] of rows) assert.strictEqual(A.addressProblem(address), problem, address);
  assert.strictEqual(A.refusedMailField('mailto:a@b.org?subject=x&Attachment=y'), 'Attachment');
});

test('parse splits a value into its kind and target', () => {
  const rows = [
    ['next', 'next', null], ['last', 'last', null], ['slide:ab12cd34', 'slide', 'ab12cd34'],
    ['url:https://example.org', 'url', 'https://example.org'], ['nonsense', 'none', null], [null, 'none', null],
  ];
  for (const [value, kind, target] of rows) assert.deepStrictEqual({ ...A.parse(value) }, { kind, target }, String(value));
});
