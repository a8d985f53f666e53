// FrameGuard in a real page: script-driven frames refused, frames arriving any other way removed and
// reported, the one exception handed out once and kept script-free.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const CONTENT_ERROR = "A frame may not be given content without a sandbox that withholds the application's origin: ";
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 0)));

test('frame guard', async (t) => {
  const b = await openBrowser();
  const open = async () => {
    const page = await b.page('test/browser/fixtures/frame-guard.html');
    await settle(page);
    return page;
  };
  try {
    await t.test('frames in the parsed markup: the unsandboxed ones are gone, also inside a declared shadow root', async () => {
      const page = await open();
      // The guard takes frames out of declared shadow roots from its observer, which may run after load on a
      // busy machine: give it a moment, then check.
      await page.waitForFunction(() => !document.getElementById('no-sandbox-markup') &&
        !document.getElementById('declared-host').shadowRoot.querySelector('iframe'), null, { timeout: 30000 })
        .catch(() => {});
      const state = await page.evaluate(() => ({
        bad: document.getElementById('no-sandbox-markup'),
        good: !!document.getElementById('parsed-good'),
        declared: document.getElementById('declared-host').shadowRoot.querySelector('iframe'),
        records: FrameGuard.violations(),
      }));
      assert.strictEqual(state.bad, null);
      assert.strictEqual(state.good, true);
      assert.strictEqual(state.declared, null);
      assert.deepStrictEqual(state.records.find((r) => r.id === 'no-sandbox-markup'),
        { where: 'document', why: 'no sandbox attribute', srcdoc: true, id: 'no-sandbox-markup' });
      assert.ok(state.records.some((r) => r.id === 'in-declared-shadow'), JSON.stringify(state.records));
    });

    await t.test('a frame made by script without a sandbox is refused content, and removed once inserted', async () => {
      const page = await open();
      const before = await page.evaluate(() => FrameGuard.violations().length);
      const got = await page.evaluate(() => {
        const out = {};
        const f = document.createElement('iframe');
        f.id = 'scripted';
        for (const [name, set] of [['srcdoc', () => { f.srcdoc = '<p>x</p>'; }],
          ['src', () => { f.src = 'data:text/html,x'; }], ['attr', () => f.setAttribute('SRCDOC', '<p>x</p>')]]) {
          try { set(); out[name] = 'set'; } catch (e) { out[name] = e.message; }
        }
        f.src = 'about:blank';
        f.srcdoc = '';
        out.blankPassed = f.getAttribute('src') === 'about:blank';
        document.body.appendChild(f);
        return out;
      });
      assert.strictEqual(got.srcdoc, CONTENT_ERROR + 'no sandbox attribute.');
      assert.strictEqual(got.src, CONTENT_ERROR + 'no sandbox attribute.');
      assert.strictEqual(got.attr, CONTENT_ERROR + 'no sandbox attribute.');
      assert.strictEqual(got.blankPassed, true);
      await settle(page);
      const after = await page.evaluate(() => ({ gone: !document.getElementById('scripted'), records: FrameGuard.violations() }));
      assert.strictEqual(after.gone, true);
      assert.deepStrictEqual(after.records.slice(before).map((r) => r.where),
        ['iframe.srcdoc', 'iframe.src', 'setAttribute(srcdoc)', 'document']);
    });

    await t.test('a sandbox that allows the origin cannot be set, however the token is written', async () => {
      const page = await open();
      const got = await page.evaluate(() => {
        const f = document.createElement('iframe');
        const tries = ['allow-scripts allow-same-origin', 'ALLOW-SAME-ORIGIN', 'allow-scripts\tallow-same-origin',
          'allow-scripts\nAllow-Same-Origin'].map((v) => {
          try { f.setAttribute('sandbox', v); return 'set'; } catch (e) { return e.message; }
        });
        f.setAttribute('sandbox', 'allow-scripts');
        f.srcdoc = '<p>fine</p>';
        document.body.appendChild(f);
        return { tries, last: FrameGuard.violations().slice(-1)[0], kept: f.isConnected };
      });
      assert.deepStrictEqual(got.tries, Array(4).fill("A frame's sandbox may not allow the application's origin."));
      assert.deepStrictEqual(got.last, { where: 'setAttribute(sandbox)',
        why: "sandbox would allow the application's origin (allow-scripts\nAllow-Same-Origin)", srcdoc: false, id: '' });
      await settle(page);
      assert.strictEqual(await page.evaluate(() => document.querySelector('iframe[srcdoc="<p>fine</p>"]:not(#parsed-good)') !== null), true);
    });

    await t.test('frames that arrive as markup, through the token list or in shadow roots are removed', async () => {
      const page = await open();
      await page.evaluate(() => {
        document.body.insertAdjacentHTML('beforeend', '<div><iframe id="as-text" srcdoc="<b>x</b>"></iframe></div>');
        const f = document.createElement('iframe');
        f.id = 'weakened';
        f.setAttribute('sandbox', 'allow-scripts');
        document.body.appendChild(f);
        window.weakened = f;
        const host = document.createElement('div');
        document.body.appendChild(host);
        const root = host.attachShadow({ mode: 'closed' });
        window.later = () => { root.innerHTML = '<iframe id="in-shadow"></iframe>'; };
        // Built out of the page, then inserted whole.
        const outside = document.createElement('div');
        outside.attachShadow({ mode: 'open' }).innerHTML = '<iframe id="built-outside" srcdoc="x"></iframe>';
        window.outside = outside;
      });
      await settle(page);
      await page.evaluate(() => {
        window.weakened.sandbox.add('allow-same-origin');
        window.later();
        document.body.appendChild(window.outside);
      });
      await settle(page);
      const got = await page.evaluate(() => ({
        asText: !!document.getElementById('as-text'),
        weakened: window.weakened.isConnected,
        outside: window.outside.shadowRoot.querySelector('iframe'),
        records: FrameGuard.violations().map((r) => [r.id, r.where]),
      }));
      assert.strictEqual(got.asText, false);
      assert.strictEqual(got.weakened, false);
      assert.strictEqual(got.outside, null);
      for (const want of [['as-text', 'document'], ['weakened', 'document: attribute changed'], ['in-shadow', 'shadow root'],
        ['built-outside', 'document (shadow root)']]) {
        assert.ok(got.records.some(([id, where]) => id === want[0] && where === want[1]), JSON.stringify([want, got.records]));
      }
    });

    await t.test('takeAllowPlain works once; the excepted frame keeps the origin but never runs script', async () => {
      const page = await open();
      const got = await page.evaluate(async () => {
        const allow = FrameGuard.takeAllowPlain();
        const second = FrameGuard.takeAllowPlain();
        const f = document.createElement('iframe');
        allow(f);
        const sandbox = f.getAttribute('sandbox');
        f.srcdoc = '<p id="p">drawn</p><script>parent.ranInPlain = true;<\/script>';
        document.body.appendChild(f);
        await new Promise((r) => { f.onload = r; });
        const read = f.contentDocument.getElementById('p').textContent;
        let refused;
        try { f.setAttribute('sandbox', 'allow-same-origin allow-scripts'); } catch (e) { refused = e.message; }
        const plain = FrameGuard.plainFrames();
        f.sandbox.add('allow-scripts');
        await new Promise((r) => setTimeout(r, 0));
        return { type: typeof allow, second, sandbox, read, ran: window.ranInPlain === true, refused, plain,
          removed: !f.isConnected, last: FrameGuard.violations().slice(-1)[0].where };
      });
      assert.deepStrictEqual(got, { type: 'function', second: null, sandbox: 'allow-same-origin', read: 'drawn', ran: false,
        refused: "A frame that keeps the application's origin may not be allowed scripts.", plain: 1, removed: true,
        last: 'document: attribute changed' });
    });

    await t.test('nothing can replace the guard or its hooks, and a second copy does nothing', async () => {
      const page = await open();
      const got = await page.evaluate(async () => {
        const guard = FrameGuard;
        const out = {};
        window.FrameGuard = null;
        try { Object.defineProperty(window, 'FrameGuard', { value: 1 }); out.redefine = 'done'; } catch (e) { out.redefine = 'refused'; }
        try { guard.takeAllowPlain = () => 'mine'; } catch (e) { /* frozen */ }
        Element.prototype.setAttribute = function setAttribute() {};
        try {
          Object.defineProperty(HTMLIFrameElement.prototype, 'srcdoc', { set() {} });
          out.setter = 'replaced';
        } catch (e) { out.setter = 'refused'; }
        const s = document.createElement('script');
        s.src = '../../../frame-guard.js';
        await new Promise((r) => { s.onload = r; document.head.appendChild(s); });
        const f = document.createElement('iframe');
        try { f.srcdoc = 'x'; out.srcdoc = 'set'; } catch (e) { out.srcdoc = 'refused'; }
        out.same = window.FrameGuard === guard;
        out.taken = typeof guard.takeAllowPlain();
        out.enumerable = Object.keys(window).includes('FrameGuard');
        return out;
      });
      assert.deepStrictEqual(got, { redefine: 'refused', setter: 'refused', srcdoc: 'refused', same: true, taken: 'function', enumerable: false });
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
