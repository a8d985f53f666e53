// Render frames and cleaned snapshots in a plain browser, with slide documents answered under the slide
// frames' policy as the program answers them: the agent is in ahead of every slide script, steps answer
// by message and nothing else is believed, a slide reaches no listener on loopback by any route, a slide
// that loops for ever fails its step, and a snapshot is cleaned, moved in as nodes and runs nothing.
import test from 'node:test';
import assert from 'node:assert';
import http from 'node:http';
import { openBrowser } from './harness.mjs';

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const SIZE = { w: 480, h: 270 };

test('render frames and snapshots', async (t) => {
  const hits = [];
  const server = http.createServer((req, res) => { hits.push(req.url); res.end('ok'); });
  server.on('upgrade', (req, socket) => { hits.push('socket ' + req.url); socket.destroy(); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const port = server.address().port;
  const b = await openBrowser();
  try {
    const page = await b.page('index.html');
    await page.waitForFunction(() => typeof RenderFrame === 'object' && typeof Snapshot === 'object');

    await t.test('the agent answers before the slide\'s first script, with or without a head', async () => {
      const cases = [
        ['no head, a script first', '<script>document.documentElement.className = typeof FramePump;</script><h1 data-qv-role="title">A</h1>'],
        ['a doctype and no html element', '<!DOCTYPE html><body><script>document.documentElement.className = typeof FramePump;</script><h1>A</h1></body>'],
        ['a head', '<html><head><script>document.documentElement.className = typeof FramePump;</script></head><body><h1>A</h1></body></html>'],
      ];
      for (const [what, html] of cases) {
        const got = await page.evaluate(async ([text, size]) => {
          const s = await RenderFrame.openIsolated(text, size);
          try {
            await s.settle();
            const d = await s.describe({ width: size.w, height: size.h });
            const doc = await s.document();
            return { saw: doc.documentElement.className, nodes: d.nodes.map((n) => n.text).filter(Boolean) };
          } finally {
            s.close();
          }
        }, [html, SIZE]);
        assert.deepStrictEqual(got, { saw: 'object', nodes: ['A'] }, what);
      }
    });

    await t.test('steps: an unknown one is refused, forged replies are ignored, closing rejects what waits', async () => {
      const got = await page.evaluate(async (size) => {
        const html = '<h1>B</h1><script>setInterval(() => parent.postMessage({ mark: "qv-render", id: 2, ok: true, result: "forged by the slide" }, "*"), 1);</script>';
        const s = await RenderFrame.openIsolated(html, size);
        const out = {};
        const win = s.frame.contentWindow;
        out.unknown = await new Promise((resolve) => {
          const on = (e) => {
            if (e.source === win && e.data && e.data.id === 99) { removeEventListener('message', on); resolve(e.data.error); }
          };
          addEventListener('message', on);
          win.postMessage({ mark: 'qv-render', id: 99, op: 'constructor', args: {} }, '*');
        });
        // The page itself forges an answer to the request it is about to make (id 1).
        const pending = s.settle();
        window.postMessage({ mark: 'qv-render', id: 1, ok: false, error: 'forged by the page' }, '*');
        out.settle = await pending.then((v) => v, (e) => 'rejected: ' + e.message);
        const d = await s.describe({ width: size.w, height: size.h });
        out.described = typeof d === 'object' && Array.isArray(d.nodes);
        const late = s.describe({ width: size.w, height: size.h });
        s.close();
        out.closed = await late.then(() => 'resolved', (e) => e.message);
        out.after = await s.scan().then(() => 'resolved', (e) => e.message);
        out.frameGone = !s.frame.isConnected;
        return out;
      }, SIZE);
      assert.deepStrictEqual(got, { unknown: 'no such step: constructor', settle: true, described: true,
        closed: 'the slide frame was closed', after: 'the slide frame is closed', frameGone: true });
    });

    await t.test('a slide reaches no listener on loopback by any route', async () => {
      const u = `http://127.0.0.1:${port}`;
      const html = `<html><head><link rel="stylesheet" href="${u}/sheet.css"><style>@font-face{font-family:F;src:url(${u}/font.woff)}`
        + `body{font-family:F;background:url(${u}/bg.png)}</style></head><body><img src="${u}/img.png"><h1>C</h1><script>`
        + `fetch('${u}/fetch').catch(() => {}); try { new WebSocket('ws://127.0.0.1:${port}/ws'); } catch (e) {}`
        + `const x = new XMLHttpRequest(); try { x.open('GET', '${u}/xhr'); x.send(); } catch (e) {}`
        + `navigator.sendBeacon && navigator.sendBeacon('${u}/beacon'); new Image().src = '${u}/script-img.png';`
        + `</script></body></html>`;
      const got = await page.evaluate(async ([text, size]) => {
        const s = await RenderFrame.openIsolated(text, size);
        try {
          await s.settle();
          const doc = await s.document();
          await new Promise((r) => setTimeout(r, 800));
          return doc.body.textContent.trim();
        } finally {
          s.close();
        }
      }, [html, SIZE]);
      assert.strictEqual(got, 'C');
      assert.deepStrictEqual(hits, []);
    });

    await t.test('a slide that loops for ever fails its settle step, and the window goes on', async () => {
      const got = await page.evaluate(async (size) => {
        const s = await RenderFrame.openIsolated('<h1>D</h1><script>while (true) {}</script>', size);
        try {
          return await s.settle().then(() => 'settled', (e) => e.message);
        } finally {
          s.close();
        }
      }, SIZE);
      assert.strictEqual(got, "the slide's script looped for too long");
    });

    await t.test('the snapshot has the canvases\' pixels and the described marks, and no script', async () => {
      const got = await page.evaluate(async (size) => {
        const html = '<canvas id="c" width="40" height="20" style="width:80px"></canvas><p>E</p><script>'
          + 'const g = document.getElementById("c").getContext("2d"); g.fillStyle = "#0f0"; g.fillRect(0, 0, 40, 20);</script>';
        const s = await RenderFrame.openIsolated(html, size);
        try {
          await s.settle();
          await s.describe({ width: size.w, height: size.h });
          const doc = await s.document();
          const img = doc.querySelector('img');
          await img.decode();
          return { canvases: doc.querySelectorAll('canvas').length, scripts: doc.querySelectorAll('script').length,
            src: img.getAttribute('src').slice(0, 22), size: [img.getAttribute('width'), img.getAttribute('height'), img.style.width],
            marked: doc.querySelectorAll('[data-qv-export-id]').length > 0, natural: img.naturalWidth, same: doc === await s.document() };
        } finally {
          s.close();
        }
      }, SIZE);
      assert.deepStrictEqual(got, { canvases: 0, scripts: 0, src: 'data:image/png;base64,', size: ['40', '20', '80px'],
        marked: true, natural: 40, same: true });
    });

    await t.test('cleaning keeps what only shows and removes what runs or loads a document', async () => {
      const got = await page.evaluate((png) => {
        const html = `<html><head><meta http-equiv="refresh" content="0;url=https://example.com"><meta name="x" content="y">`
          + `<link rel="stylesheet" href="a.css"><link rel=" icon " href="i.png"><link rel="import" href="x.html"><link rel="preload" href="p.js">`
          + `<base href="https://example.com/"><title>T</title></head><body onload="x()">`
          + `<img id="pic" src="data:image/png;base64,${png}" onerror="window.ran = 1">`
          + `<a id="tab" href="java\tscript:alert(1)">t</a><a id="html" href="data:text/html,<script>x</script>">h</a><a id="ok" href="#top">o</a>`
          + `<iframe src="data:text/html,<script>x</script>"></iframe><object data="x"></object><template><img></template>`
          + `<svg><circle r="1"/><animate attributeName="href" to="javascript:alert(1)"/><set attributeName="href" to="x"/><script>x()</script></svg>`
          + `<div id="st" style="width: expression (alert(1))"></div><div id="fine" style="color: red"></div>`
          + `<math><mi xlink:href="javascript:x" onclick="x()">m</mi></math></body></html>`;
        const { doc, removed } = Snapshot.parseClean(html);
        const attrs = (sel) => { const e = doc.querySelector(sel); return e ? [...e.attributes].map((a) => a.name).sort() : null; };
        return {
          removed,
          head: [...doc.head.children].map((e) => e.localName + (e.getAttribute('rel') ? ':' + e.getAttribute('rel').trim() : '')),
          body: attrs('body'), pic: attrs('#pic'), tab: attrs('#tab'), html: attrs('#html'), ok: attrs('#ok'),
          svg: [...doc.querySelector('svg').children].map((e) => e.localName), st: attrs('#st'), fine: attrs('#fine'),
          mi: attrs('mi'), gone: ['iframe', 'object', 'template', 'base', 'title'].filter((n) => doc.querySelector(n)),
        };
      }, PNG);
      assert.deepStrictEqual(got, {
        removed: 11,
        head: ['meta', 'link:stylesheet', 'link:icon'],
        body: [], pic: ['id', 'src'], tab: ['id'], html: ['id'], ok: ['href', 'id'], svg: ['circle'], st: ['id'],
        fine: ['id', 'style'], mi: [], gone: [],
      });
    });

    await t.test('in the plain frame nothing runs: not markup that would re-parse into a script, not a script put in later', async () => {
      const got = await page.evaluate(async (size) => {
        window.ran = [];
        const html = '<body><p id="left">kept</p><svg></p><style><a id="</style><img src=1 onerror=parent.ran.push(1)>"></style></svg>'
          + '<math><mtext><table><mglyph><style><img src=2 onerror=parent.ran.push(2)></body>';
        const { frame, doc } = Snapshot.openPlainFrame(html, size);
        const s = doc.createElement('script');
        s.textContent = 'parent.ran.push(3)';
        doc.body.appendChild(s);
        await new Promise((r) => setTimeout(r, 500));
        const out = { ran: window.ran, left: doc.getElementById('left') && doc.getElementById('left').textContent,
          handlers: [...doc.querySelectorAll('*')].some((e) => [...e.attributes].some((a) => a.name.startsWith('on'))),
          policy: doc.querySelector('meta[http-equiv]').getAttribute('content'), metas: doc.querySelectorAll('meta').length,
          sandbox: frame.getAttribute('sandbox') };
        frame.remove();
        return out;
      }, SIZE);
      assert.deepStrictEqual(got.ran, []);
      assert.strictEqual(got.left, 'kept');
      assert.strictEqual(got.handlers, false);
      assert.strictEqual(got.metas, 2);
      assert.match(got.policy, /^default-src 'none'; script-src 'none';/);
      assert.ok(!/allow-scripts/.test(got.sandbox || ''));
    });

    await t.test('a picture of one colour is told by its colour, a small mark included; an opaque one is JPEG, a transparent one PNG', async () => {
      const got = await page.evaluate(() => {
        const canvas = (w, h, paint) => {
          const c = document.createElement('canvas');
          c.width = w; c.height = h;
          const g = c.getContext('2d');
          paint(g);
          return c;
        };
        const white = (g) => { g.fillStyle = '#fff'; g.fillRect(0, 0, 2400, 1350); };
        const plain = (c) => DescribePass.plainColour(c);
        return {
          white: plain(canvas(1920, 1080, white)),
          empty: plain(canvas(1920, 1080, () => {})),
          stop: plain(canvas(1920, 1080, (g) => { white(g); g.fillStyle = '#000'; g.fillRect(1001, 601, 3, 3); })),
          drawn: plain(canvas(1920, 1080, (g) => { white(g); g.fillStyle = '#123456'; g.fillRect(700, 400, 200, 100); })),
          opaque: DescribePass.encodeCanvas(canvas(2400, 1350, (g) => { const l = g.createLinearGradient(0, 0, 2400, 0);
            l.addColorStop(0, '#036'); l.addColorStop(1, '#fc0'); g.fillStyle = l; g.fillRect(0, 0, 2400, 1350); })).slice(0, 15),
          logo: DescribePass.encodeCanvas(canvas(200, 100, (g) => { white(g); g.clearRect(199, 99, 1, 1); })).slice(0, 14),
        };
      });
      assert.deepStrictEqual(got, { white: [255, 255, 255, 255], empty: [0, 0, 0, 0], stop: null, drawn: null,
        opaque: 'data:image/jpeg', logo: 'data:image/png' });
    });

    // The one error is the loop guard's, in the looping slide's own frame.
    assert.deepStrictEqual(page.errors.filter((e) => !e.includes('looped for too long')), []);
  } finally {
    await b.close();
    server.close();
  }
});
