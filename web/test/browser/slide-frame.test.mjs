// Slide frames in a plain browser, delivered as the program delivers them (the harness answers the frame
// documents with their policy): a slide reaches no listener on loopback however it begins, its own data:
// and blob: pictures still show, a guarded script or handler runs and a looping one is stopped, and a
// script nobody guarded (one the slide makes itself, or all of a slide that cannot be guarded) never runs.
import test from 'node:test';
import assert from 'node:assert';
import http from 'node:http';
import { openBrowser } from './harness.mjs';

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

test('slide frames', async (t) => {
  const hits = [];
  const server = http.createServer((req, res) => { hits.push(req.url); res.end('ok'); });
  server.on('upgrade', (req, socket) => { hits.push('socket ' + req.url); socket.destroy(); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const port = server.address().port;
  const b = await openBrowser();
  try {
    const page = await b.page('index.html');
    // Shows `html` in a fresh sandboxed frame and answers what SlideFrame said and what the frame shows.
    const show = (html) => page.evaluate(async (text) => {
      const f = document.createElement('iframe');
      f.setAttribute('sandbox', 'allow-scripts');
      document.body.appendChild(f);
      const loaded = new Promise((r) => f.addEventListener('load', r, { once: true }));
      const said = await SlideFrame.show(f, text);
      await loaded;
      window.lastFrame = f;
      return said;
    }, html);
    const inFrame = async (fn) => {
      const handle = await page.evaluateHandle(() => window.lastFrame);
      return (await (await handle.asElement()).contentFrame()).evaluate(fn);
    };
    const marks = () => inFrame(() => ({ ...document.body.dataset }));

    await t.test('no listener hears the slide, and its own pictures show', async () => {
      const html = `<!-- --!><script>fetch('http://127.0.0.1:${port}/early').catch(() => {});</script><!-- --><!DOCTYPE html>`
        + `<html><body><img id="pic" src="data:image/png;base64,${PNG}"><img id="blob"><script>`
        + `fetch('http://127.0.0.1:${port}/fetch').catch(() => {}); try { new WebSocket('ws://127.0.0.1:${port}/ws'); } catch (e) {}`
        + `navigator.sendBeacon && navigator.sendBeacon('http://127.0.0.1:${port}/beacon');`
        + `const bytes = Uint8Array.from(atob('${PNG}'), (c) => c.charCodeAt(0));`
        + "document.getElementById('blob').src = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));"
        + 'document.body.dataset.ran = "yes";</script></body></html>';
      assert.deepStrictEqual(await show(html), { scriptsOff: false });
      const look = () => inFrame(() => ['pic', 'blob'].map((id) => document.getElementById(id).naturalWidth));
      for (let i = 0; i < 100 && (await look()).some((w) => w === 0); i += 1) await new Promise((r) => setTimeout(r, 50));
      assert.deepStrictEqual(await look(), [1, 1]);
      assert.strictEqual((await marks()).ran, 'yes');
      await new Promise((r) => setTimeout(r, 500));
      assert.deepStrictEqual(hits, []);
    });

    await t.test('guarded scripts and handlers run and their loops stop; scripts nobody guarded never run', async () => {
      const cases = [
        ['a handler that loops', '<body><img src="missing.png" onerror="document.body.dataset.handler = \'ran\'; for(;;){}"></body>',
          { scriptsOff: false }, { handler: 'ran' }],
        ['a script the slide makes itself', '<body><script>const s = document.createElement("script");'
          + 's.textContent = "document.body.dataset.made = 1"; document.body.appendChild(s);'
          + 'document.body.dataset.first = "ran";</script></body>', { scriptsOff: false }, { first: 'ran' }],
        ['a slide that cannot be guarded', '<body><script>document.body.dataset.first = "ran";</script>'
          + '<script>var a = {} / 1; for(;;){} var b = 1 / 2;</script></body>', { scriptsOff: true }, {}],
        // Runs that never give the thread back without one long loop: the budget holds for the whole task.
        ['a loop after a comment a line separator ends', '<body><script>// a note\u2028for(;;){}</script>'
          + '<script>document.body.dataset.after = "ran";</script></body>', { scriptsOff: false }, { after: 'ran' }],
        ['a chain of promise callbacks', '<body><script>function f() { var t = Date.now(); while (Date.now() - t < 300) {}'
          + ' Promise.resolve().then(f); } f(); setTimeout(() => { document.body.dataset.later = "ran"; });</script></body>',
        { scriptsOff: false }, { later: 'ran' }],
        ['an endless chain of arrows', '<body><script>const g = () => Promise.resolve().then(g); g();'
          + ' setTimeout(() => { document.body.dataset.later = "ran"; });</script></body>', { scriptsOff: false }, { later: 'ran' }],
        ['recursion that doubles', '<body><script>function r(n) { return n ? r(n - 1) + r(n - 1) : 0; } r(40);</script>'
          + '<script>document.body.dataset.after = "ran";</script></body>', { scriptsOff: false }, { after: 'ran' }],
        ['recursion that catches its own end', '<body><script>function f(k) { try { f(k + 1); } catch (e) { f(k + 1); } } f(0);</script>'
          + '<script>document.body.dataset.after = "ran";</script></body>', { scriptsOff: false }, { after: 'ran' }],
        // Work done in turns, each well inside a run's budget and all of it inside the task's, runs to its end.
        ['work in turns of promise callbacks', '<body><script>(async () => { for (let i = 0; i < 3; i++) { const t = Date.now();'
          + ' while (Date.now() - t < 250) {} await null; } document.body.dataset.done = "ran"; })();</script></body>',
        { scriptsOff: false }, { done: 'ran' }],
        ['for await over an endless source', '<body><script>async function* g() { for (let i = 0; ; i++) yield i; }'
          + ' (async () => { for await (const x of g()) {} })(); setTimeout(() => { document.body.dataset.later = "ran"; });</script></body>',
        { scriptsOff: false }, { later: 'ran' }],
      ];
      for (const [what, html, said, shown] of cases) {
        assert.deepStrictEqual(await show(html), said, what);
        await new Promise((r) => setTimeout(r, 600));
        assert.deepStrictEqual(await page.evaluate(() => 'answers'), 'answers', what);
        assert.deepStrictEqual(await marks(), shown, what);
      }
    });

    await t.test('a deck slide that stopped a page runs no script where it is shown, nor any in a conversion; the back end hears which slides ran', async () => {
      const ran = '<body><script>document.body.dataset.ran = "yes";</script></body>';
      const still = '<body><p>No script</p></body>';
      // Each in a frame of its own, named as deck slides 4, 5 and 6, with 5 stopped.
      const said = await page.evaluate(async ([a, b]) => {
        SlideFrame.setStopped([5, -1, 'x']);
        const frames = [4, 5, 6].map(() => document.body.appendChild(document.createElement('iframe')));
        const loads = frames.map((f) => new Promise((r) => f.addEventListener('load', r, { once: true })));
        const out = await Promise.all([SlideFrame.show(frames[0], a, { slide: 4 }), SlideFrame.show(frames[1], a, { slide: 5 }),
          SlideFrame.show(frames[2], b, { slide: 6 })]);
        await Promise.all(loads);
        window.deckFrames = frames;
        return { out, stopped: SlideFrame.stopped() };
      }, [ran, still]);
      assert.deepStrictEqual(said.out, [{ scriptsOff: false }, { scriptsOff: true }, { scriptsOff: false }]);
      assert.deepStrictEqual(said.stopped, [5]);
      const ranIn = async (i) => {
        const handle = await page.evaluateHandle((n) => window.deckFrames[n], i);
        return (await (await handle.asElement()).contentFrame()).evaluate(() => document.body.dataset.ran || null);
      };
      assert.deepStrictEqual([await ranIn(0), await ranIn(1)], ['yes', null]);
      // Only a slide whose scripts run can stop a page: the back end knows slide 4 alone, loaded.
      const told = async () => [...b.docs.values()].filter((d) => d.slide !== null).map((d) => [d.slide, d.stage]);
      for (let i = 0; i < 50 && JSON.stringify(await told()) !== '[[4,"loaded"]]'; i += 1) await new Promise((r) => setTimeout(r, 50));
      assert.deepStrictEqual(await told(), [[4, 'loaded']]);
      await page.evaluate(() => SlideFrame.setStopped([]));
      // A page with nobody looking (a conversion's) runs no deck slide's script; what is no deck slide runs.
      const quiet = await page.evaluate(async (a) => {
        SlideFrame.runDeckScripts(false);
        const [f, g] = [0, 1].map(() => document.body.appendChild(document.createElement('iframe')));
        const out = await Promise.all([SlideFrame.show(f, a, { slide: 4 }), SlideFrame.show(g, a)]);
        SlideFrame.runDeckScripts(true);
        return out;
      }, ran);
      assert.deepStrictEqual(quiet, [{ scriptsOff: true }, { scriptsOff: false }]);
    });
  } finally {
    await b.close();
    server.close();
  }
});
