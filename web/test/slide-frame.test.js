// SlideFrame's displayed copy: the policy is the first thing the parser meets after the doctype, whatever
// the slide begins with, and nothing of the slide is lost or reordered.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const F = loadScripts(['slide-frame.js']).get('SlideFrame');
const META = `<meta http-equiv="Content-Security-Policy" content="${F.POLICY}">`;

test('the policy cuts the slide off from every network', () => {
  assert.strictEqual(F.POLICY, "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    + "img-src data: blob:; font-src data: blob:; media-src data: blob:; object-src 'none'; base-uri 'none'; "
    + "form-action 'none'");
});

test('the policy goes ahead of everything but the doctype', () => {
  const cases = [
    ['a whole document', '<!DOCTYPE html><html><head><script>fetch("x")</script></head><body></body></html>',
      '<!DOCTYPE html>', '<html><head><script>fetch("x")</script></head><body></body></html>'],
    ['a doctype in lower case with a system id', '<!doctype html SYSTEM "about:legacy-compat">\n<p>x',
      '<!doctype html SYSTEM "about:legacy-compat">', '\n<p>x'],
    ['a byte order mark, white space and comments first', '\uFEFF \n<!-- made by hand --><!----><!DOCTYPE html><p>',
      '\uFEFF \n<!-- made by hand --><!----><!DOCTYPE html>', '<p>'],
    ['the short comments', '<!--><!---><!DOCTYPE html><b>', '<!--><!---><!DOCTYPE html>', '<b>'],
    ['no doctype', '<html><head><link rel="stylesheet" href="http://127.0.0.1/x.css"></head></html>', '',
      '<html><head><link rel="stylesheet" href="http://127.0.0.1/x.css"></head></html>'],
    ['a script before any tag', '<script>new WebSocket("ws://127.0.0.1:1")</script><!DOCTYPE html>', '',
      '<script>new WebSocket("ws://127.0.0.1:1")</script><!DOCTYPE html>'],
    ['text before the doctype', 'x<!DOCTYPE html>', '', 'x<!DOCTYPE html>'],
    ['a comment that never closes', '<!-- open <!DOCTYPE html><p>', '', '<!-- open <!DOCTYPE html><p>'],
    ['a fragment', '<p>Hello</p>', '', '<p>Hello</p>'],
    ['nothing', '', '', ''],
  ];
  for (const [what, html, before, after] of cases) {
    assert.strictEqual(F.displayCopy(html), before + META + after, what);
  }
  // Outside input: long runs of comments and white space with no doctype after them (a pattern that
  // backtracks would never finish this).
  const runs = '<!-- a -->'.repeat(20000) + ' '.repeat(20000) + '<p>';
  assert.strictEqual(F.displayCopy(runs), META + runs);
  assert.strictEqual(F.displayCopy(null), META);
  assert.strictEqual(F.displayCopy(undefined), META);
});

test('show puts the displayed copy into the frame and keeps a stricter sandbox', () => {
  const frame = (sandbox) => {
    const attrs = new Map(sandbox === undefined ? [] : [['sandbox', sandbox]]);
    return {
      srcdoc: '',
      hasAttribute: (n) => attrs.has(n),
      getAttribute: (n) => attrs.get(n),
      setAttribute: (n, v) => attrs.set(n, v),
    };
  };
  const bare = F.show(frame(), '<p>1</p>');
  assert.strictEqual(bare.getAttribute('sandbox'), 'allow-scripts');
  assert.strictEqual(bare.srcdoc, META + '<p>1</p>');
  assert.strictEqual(F.show(frame(''), '<p>2</p>').getAttribute('sandbox'), '');
});

test('a slide shown with its scripts off runs none of them, or only the one carrying the nonce', () => {
  const policyOf = (copy) => /content="([^"]*)"/.exec(copy)[1];
  const nonce = 'a'.repeat(32);
  const cases = [
    ['scripts off', { scriptsOff: true }, "script-src 'none'"],
    ['only the nonce', { scriptNonce: nonce }, `script-src 'nonce-${nonce}'`],
    // A nonce that could close the attribute or add a source is no nonce: the slide's scripts stay off.
    ['a nonce with a quote', { scriptNonce: "x' 'unsafe-inline" + 'a'.repeat(16), scriptsOff: true }, "script-src 'none'"],
    ['scripts on', undefined, "script-src 'unsafe-inline'"],
  ];
  for (const [name, options, want] of cases) {
    const policy = policyOf(F.displayCopy('<p>x</p><script>alert(1)</script>', options));
    assert.ok(policy.includes(want), `${name}: ${policy}`);
    assert.ok(policy.startsWith("default-src 'none'"), name);
  }
});
