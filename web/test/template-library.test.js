// TemplateLibrary: reading a catalogue, where one may come from, and the cache-first, site-behind order in
// which the list is answered. The back end and the site are stand-ins that record what they were asked.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const plain = (v) => JSON.parse(JSON.stringify(v));
const catalogue = (...names) => JSON.stringify({ version: '3', templates: names.map((name) => ({ name, html: `<p>${name}</p>` })) });
const LOGIN_PAGE = '<!DOCTYPE html><html><body><form action="/login">Sign in to the network</form></body></html>';

// A fresh module per test, with a back end holding `cache` and a site answering `site(url)`.
function library({ cache = null, site, base = 'https://templates.example', now } = {}) {
  const ctx = loadScripts(['slide-templates.js', 'template-library.js'], { URL });
  const lib = ctx.get('TemplateLibrary');
  const seen = { calls: [], fetched: [], logs: [], cache };
  const answer = (status, body, url) => ({ ok: status >= 200 && status < 300, status, url, text: async () => body });
  lib.init({
    invoke: async (cmd, args) => {
      seen.calls.push([cmd, plain(args)]);
      if (cmd === 'cached_platform_templates') return seen.cache;
      if (cmd === 'cache_platform_templates') {
        seen.cache = args.payload;
        return null;
      }
      throw new Error('unexpected ' + cmd);
    },
    site: base === null ? undefined : async () => base,
    log: (...a) => seen.logs.push(a.join(' ')),
    fetch: async (url, init) => {
      seen.fetched.push([url, init.method, init.credentials]);
      if (!site) throw new TypeError('Failed to fetch');
      return site(url, answer);
    },
    now,
  });
  return { lib, seen, ctx };
}
const names = (list) => plain(list).map((t) => t.name);

test('readCatalogue keeps what can be used and files it with defaults', () => {
  const { lib } = library();
  const raw = JSON.stringify({ templates: [
    { name: 'A', html: '<p>a</p>' },
    { slug: 's', name: 'B', category: 'Data', description: 'Bee', html: '<p>b</p>', extra: 1 },
    { name: '', html: '<p>x</p>' }, { name: 'No html' }, { name: 'Empty', html: '' }, 'text', [1], null,
    { name: 7, html: '<p>n</p>' },
  ] });
  assert.deepStrictEqual(plain(lib.readCatalogue(raw)), { version: null, templates: [
    { slug: '', name: 'A', category: 'Content', description: '', html: '<p>a</p>', source: 'platform' },
    { slug: 's', name: 'B', category: 'Data', description: 'Bee', html: '<p>b</p>', source: 'platform' },
  ] });
  for (const bad of [LOGIN_PAGE, '[]', '{"templates": {}}', '{"version": "1"}', 'null', '', null, 7]) {
    assert.strictEqual(lib.readCatalogue(bad), null, String(bad));
  }
  assert.strictEqual(lib.readCatalogue(catalogue('X')).version, '3');
});

test('a catalogue is asked for only over HTTPS, or plain HTTP from the loopback address (localhost is asked there)', () => {
  const { lib } = library();
  const rows = [
    ['https://quorstudio.com', 'https://quorstudio.com/api/templates/'],
    [' https://site.example/base// ', 'https://site.example/base/api/templates/'],
    ['http://127.0.0.1:8000', 'http://127.0.0.1:8000/api/templates/'],
    ['http://[::1]:9', 'http://[::1]:9/api/templates/'],
    ['http://localhost:8000/', 'http://127.0.0.1:8000/api/templates/'],
    ['http://localhost.example:8000', null], ['http://localhost@site.example', null],
    ['http://example.com', null], ['http://127.0.0.1.example.com', null],
    ['https://user:pw@site.example', null], ['ftp://site.example', null], ['file:///etc', null],
    ['javascript:alert(1)', null], ['', null], ['   ', null], [null, null],
  ];
  for (const [base, address] of rows) assert.strictEqual(lib.catalogueAddress(base), address, String(base));
});

test('offline on a first run: no templates, nothing shown, the built-in 37 alone', async () => {
  const { lib, seen, ctx } = library();
  assert.deepStrictEqual(names(await lib.templates()), []);
  assert.deepStrictEqual(names(await lib.templates({ force: true })), []);
  assert.strictEqual(ctx.get('SlideTemplates').combine(lib.current(), []).length, 37);
  assert.strictEqual(seen.fetched.length, 2);
  assert.ok(seen.logs.length >= 2 && seen.logs.every((l) => /could not be fetched/.test(l)));
  assert.ok(!seen.calls.some(([cmd]) => cmd === 'cache_platform_templates'));
});

test('a login page, an error status or a redirect to plain HTTP is refused and the cache kept', async () => {
  const good = catalogue('Cached one', 'Cached two');
  const rows = [
    (url, answer) => answer(200, LOGIN_PAGE, url),
    (url, answer) => answer(200, '{"templates": "none"}', url),
    (url, answer) => answer(503, catalogue('Down'), url),
    (url, answer) => answer(200, catalogue('Moved'), 'http://elsewhere.example/api/templates/'),
  ];
  for (const site of rows) {
    const { lib, seen } = library({ cache: good, site });
    assert.deepStrictEqual(names(await lib.templates({ force: true })), ['Cached one', 'Cached two']);
    assert.strictEqual(seen.cache, good);
    assert.ok(!seen.calls.some(([cmd]) => cmd === 'cache_platform_templates'));
    assert.strictEqual(seen.logs.length, 1);
  }
});

test('a site whose address is not secure is never asked', async () => {
  const { lib, seen } = library({ base: 'http://example.com', site: (url, answer) => answer(200, catalogue('X'), url) });
  assert.deepStrictEqual(names(await lib.templates()), []);
  assert.deepStrictEqual(seen.fetched, []);
  assert.match(seen.logs[0], /not a secure address/);
  const none = library({ base: null, site: (url, answer) => answer(200, catalogue('X'), url) });
  assert.deepStrictEqual(names(await none.lib.templates()), []);
  assert.deepStrictEqual(none.seen.fetched, []);
});

test('with a usable cache the first call answers at once and the site refreshes behind it', async () => {
  let release;
  const gate = new Promise((r) => { release = r; });
  const fresh = catalogue('Fresh');
  const { lib, seen } = library({ cache: catalogue('Cached'),
    site: async (url, answer) => { await gate; return answer(200, fresh, url); } });
  assert.deepStrictEqual(names(await lib.templates()), ['Cached']);
  await new Promise((r) => setTimeout(r, 0));
  assert.deepStrictEqual(seen.fetched, [['https://templates.example/api/templates/', 'GET', 'omit']]);
  release();
  await new Promise((r) => setTimeout(r, 10));
  // Stored exactly as received, and picked up by the next call without asking again.
  assert.strictEqual(seen.cache, fresh);
  assert.deepStrictEqual(names(lib.current()), ['Fresh']);
  assert.deepStrictEqual(names(await lib.templates()), ['Fresh']);
  assert.strictEqual(seen.fetched.length, 1);
});

test('with nothing held the first call waits for the site; a day later it asks again', async () => {
  let clock = 1000;
  let n = 0;
  const { lib, seen } = library({ cache: LOGIN_PAGE, now: () => clock,
    site: async (url, answer) => answer(200, catalogue('Site ' + (++n)), url) });
  assert.deepStrictEqual(names(await lib.templates()), ['Site 1']);
  clock += 60 * 1000;
  assert.deepStrictEqual(names(await lib.templates()), ['Site 1']);
  assert.strictEqual(seen.fetched.length, 1);
  clock += lib.REFRESH_AFTER_MS;
  // Stale but held: answered at once, refreshed behind.
  assert.deepStrictEqual(names(await lib.templates()), ['Site 1']);
  await new Promise((r) => setTimeout(r, 10));
  assert.deepStrictEqual(names(lib.current()), ['Site 2']);
  assert.deepStrictEqual(names(await lib.templates({ force: true })), ['Site 3']);
  // The cache is read once a run.
  assert.strictEqual(seen.calls.filter(([cmd]) => cmd === 'cached_platform_templates').length, 1);
});

test('a failing cache read or store is only logged', async () => {
  const ctx = loadScripts(['template-library.js'], { URL });
  const lib = ctx.get('TemplateLibrary');
  const logs = [];
  lib.init({
    invoke: async () => { throw new Error('disk gone'); },
    site: async () => 'https://s.example',
    log: (...a) => logs.push(a.join(' ')),
    fetch: async (url) => ({ ok: true, status: 200, url, text: async () => catalogue('Only') }),
  });
  assert.deepStrictEqual(names(await lib.templates()), ['Only']);
  assert.deepStrictEqual(logs, ['Could not read the cached site templates: disk gone', 'Could not keep the site templates: disk gone']);
});

test('siteFromSettings: the accountSite setting trimmed, else the built-in site', async () => {
  const ctx = loadScripts(['template-library.js'], { URL });
  const lib = ctx.get('TemplateLibrary');
  const rows = [[' http://127.0.0.1:8000// ', 'http://127.0.0.1:8000'], ['   ', lib.DEFAULT_SITE], [null, lib.DEFAULT_SITE],
    [5, lib.DEFAULT_SITE], [new Error('refused'), lib.DEFAULT_SITE]];
  for (const [stored, expected] of rows) {
    const site = lib.siteFromSettings(async (cmd, args) => {
      assert.deepStrictEqual([cmd, plain(args)], ['get_setting', { key: 'accountSite' }]);
      if (stored instanceof Error) throw stored;
      return stored;
    });
    assert.strictEqual(await site(), expected, String(stored));
  }
});

test('a catalogue past the bound is not read on: given up as it arrives, or by its stated length, the cache kept', async () => {
  const big = (n) => new ReadableStream({
    pull(c) {
      if (n <= 0) return c.close();
      n -= 1;
      c.enqueue(new Uint8Array(1024 * 1024));
    },
  });
  let pulled = 0;
  const counted = () => new ReadableStream({
    pull(c) {
      pulled += 1;
      c.enqueue(new Uint8Array(1024 * 1024));
    },
  });
  const answers = [
    ['a body that never ends', () => ({ ok: true, status: 200, body: counted(), headers: new Map() })],
    ['a stated length past the bound', () => ({ ok: true, status: 200, body: big(400), headers: new Map([['content-length', String(400 * 1024 * 1024)]]) })],
  ];
  for (const [what, make] of answers) {
    const { lib, seen } = library({ cache: catalogue('Cached'), site: () => make() });
    assert.deepStrictEqual(names(await lib.templates({ force: true })), ['Cached'], what);
    assert.ok(seen.logs.some((l) => /more than a template catalogue may be \(16 MB\)/.test(l)), what);
    assert.strictEqual(seen.cache, catalogue('Cached'), what);
  }
  // Reading stopped just past the bound (the stream reads a chunk ahead).
  assert.ok(pulled <= 16 + 2, String(pulled));
});
