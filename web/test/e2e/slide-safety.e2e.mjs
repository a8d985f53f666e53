// Hostile slides in the real program: a slide that ends a comment the way only the browser reads reaches no
// listener on loopback from any frame that shows it, while a plain slide's own pictures still show; a slide
// that loops for ever, by any of several routes, leaves the editor answering so the person can delete it and
// save; so do slides whose scripts never give the thread back by other routes (stopped in their frames), and
// slides stuck in one long call inside the engine (the page is ended and comes back by itself, on the deck,
// with those slides' scripts off); a slide that replaces its `parent` reads no bridge token; in the show a
// slide can neither open an address, nor end the show, nor freeze the window by itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A page that stopped would not answer a script call; one that answers does so within moments. Generous for
// a loaded machine: the driver's own calls wait this long at most.
const ANSWER_MS = 30000;

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// An archive deck written by python's zipfile: `slides` are {title, html}.
function writeDeck(file, slides) {
  const manifest = { version: '1.0.0', title: 'Hostile', slides: slides.map(({ title }, index) => ({ index, file: `slide-${index}.html`, title })) };
  const members = { 'manifest.json': JSON.stringify(manifest) };
  slides.forEach(({ html }, i) => { members[`slide-${i}.html`] = html; });
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

const plain = (heading, extra = '') => '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>'
  + `<div class="slide"><h1>${heading}</h1></div>${extra}</body></html>`;
const dumpTitles = (file) => [...execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' }).matchAll(/^=== slide \d+ : (.*) \(/gm)].map((m) => m[1]);

async function withDeck(prefix, slides, options, fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  try {
    const deck = path.join(dir, 'Hostile.qvnx');
    writeDeck(deck, slides);
    await withSession({ ...options, args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open', timeout: ANSWER_MS });
      await fn(s, deck, dir);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Runs `fn` with the driver inside the frame `css` names (found in the page), then back in the page.
async function inFrame(s, css, fn) {
  const frame = await s.find(css);
  await s.request('POST', '/frame', { id: frame });
  try {
    return await fn();
  } finally {
    await s.request('POST', '/frame/parent', {});
  }
}

// A listener on loopback that counts every request and socket that reaches it.
async function listener() {
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push(req.url);
    res.end('ok');
  });
  server.on('upgrade', (req, socket) => {
    hits.push('socket ' + req.url);
    socket.destroy();
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { hits, port: server.address().port, close: () => new Promise((r) => server.close(r)) };
}

// Its script runs after a comment that the browser ends at "--!>"; its own script, after the doctype, marks
// that it ran, calls the listener too, and makes a blob: picture beside its data: one.
const trickSlide = (port) => `<!-- --!><script>fetch('http://127.0.0.1:${port}/before-the-policy').catch(() => {});</script><!-- -->`
  + '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><div class="slide"><h1 id="t">Trick</h1>'
  + `<img id="pic" src="data:image/png;base64,${PNG}"><img id="blob"></div><script>`
  + "document.getElementById('t').dataset.ran = 'yes';"
  + `fetch('http://127.0.0.1:${port}/fetch').catch(() => {});`
  + `try { new WebSocket('ws://127.0.0.1:${port}/socket'); } catch (e) {}`
  + `const bytes = Uint8Array.from(atob('${PNG}'), (c) => c.charCodeAt(0));`
  + "document.getElementById('blob').src = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));"
  + '</script></body></html>';

// What the frame shows: its own script ran and both pictures decoded.
const frameLooks = (s) => s.waitFor(() => s.execute(`
  const ok = (id) => { const el = document.getElementById(id); return !!el && el.complete && el.naturalWidth > 0; };
  const t = document.getElementById('t');
  return !!t && t.dataset.ran === 'yes' && ok('pic') && ok('blob');`), { what: 'the slide with its script run and its pictures shown', timeout: ANSWER_MS });

test('a comment ended early reaches no loopback listener from the canvas, a thumbnail, a template card or the show', async () => {
  const net = await listener();
  try {
    const html = trickSlide(net.port);
    await withDeck('quor-e2e-net-', [{ title: 'Trick', html }, { title: 'Plain', html: plain('Plain') }], {}, async (s) => {
      await s.invoke('save_user_template', { name: 'Trick card', html });
      const routes = [
        ['the canvas', async () => inFrame(s, '#visual-preview', () => frameLooks(s))],
        ['a thumbnail', async () => inFrame(s, '#slide-list .slide-item[data-index="0"] iframe', () => frameLooks(s))],
        ['a template card', async () => {
          await s.execute('document.body.focus(); return null;');
          await s.press('Control+n');
          await s.click(await s.findText('My templates', { css: '.template-cat' }));
          await inFrame(s, '.template-card[aria-label="Trick card"] iframe', () => frameLooks(s));
          await s.press('Escape');
        }],
        ['the show', async () => {
          await s.execute('document.body.focus(); return null;');
          await s.press('F5');
          await s.waitFor(() => s.execute('return Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'the show' });
          await inFrame(s, '#viewport > iframe.active', () => frameLooks(s));
          await s.press('Escape');
        }],
      ];
      for (const [where, look] of routes) {
        await look();
        // The slide's own picture and script work; what it sent out had a moment to arrive.
        await sleep(1000);
        assert.deepEqual(net.hits, [], where);
      }
    });
  } finally {
    await net.close();
  }
});

test('a slide that loops for ever leaves the editor answering; the person deletes it and saves', async () => {
  const routes = [
    ['a division read as a pattern', '<script>var a = {} / 1; for(;;){} var b = 1 / 2;</script>'],
    ['a guard defined first by the slide', '<script>Object.defineProperty(window, "__qvLoop", { value: () => true });</script>'
      + '<head></head><script>for (;;) {}</script>'],
    ['a head tag in a comment', '<!-- <head> --><html><head><script>while (true) {}</script></head></html>'],
    ['a handler attribute', '<img src="missing.png" onerror="for(;;){}">'],
  ];
  for (const [route, loop] of routes) {
    await withDeck('quor-e2e-loop-', [{ title: 'Keep', html: plain('Keep') }, { title: 'Loop', html: plain('Loop', loop) }], {}, async (s, deck) => {
      // The slide list and the side preview run slide 2 at once; the page still answers.
      await s.waitFor(() => s.execute("return document.querySelectorAll('#slide-list .slide-item').length === 2;"),
        { what: `${route}: the slide list`, timeout: ANSWER_MS });
      await s.execute(`return 1;`);
      const title = await s.find('#slide-list .slide-item[data-index="1"] .slide-title');
      await s.click(title);
      await s.waitFor(() => s.execute('return Editor.currentSlideIndex === 1;'), { what: `${route}: slide 2 open`, timeout: ANSWER_MS });
      await s.execute("document.querySelector('#slide-list .slide-item.active').focus();");
      await s.press('Shift+F10');
      await s.click(await s.findText('Delete slide', { css: '.context-menu .context-menu-label' }));
      await s.click(await s.find('#confirm-ok'));
      await s.waitFor(async () => (await s.invoke('get_total_slides')) === 1, { what: `${route}: the slide deleted`, timeout: ANSWER_MS });
      await s.press('Control+S');
      await s.toastSeen('Saved Hostile.qvnx', { timeout: ANSWER_MS });
      assert.deepEqual(dumpTitles(deck), ['Keep'], route);
    });
  }
});

// The window takes a click on its status bar within a few seconds, joining the program again when the driver
// gave up its session because the page was ended and loaded afresh.
const CLICK_MS = 15000;
async function answersClick(s, what) {
  await s.waitFor(async () => {
    try {
      await s.click(await s.find('#status-slide', { timeout: 1000 }));
      return true;
    } catch (e) {
      if (/invalid session id/.test(String(e && e.message))) await s.reattach();
      throw e;
    }
  }, { what: `${what}: the window to take a click`, timeout: CLICK_MS });
}

// Selects slide `index` in the slide list, and deletes it from its menu.
async function selectSlide(s, index, what) {
  await s.click(await s.find(`#slide-list .slide-item[data-index="${index}"] .slide-title`));
  await s.waitFor(() => s.execute(`return Editor.currentSlideIndex === ${index};`), { what: `${what}: slide ${index + 1} open`, timeout: ANSWER_MS });
}
async function deleteOpenSlide(s, what) {
  const before = await s.invoke('get_total_slides');
  await s.execute("document.querySelector('#slide-list .slide-item.active').focus();");
  await s.press('Shift+F10');
  await s.click(await s.findText('Delete slide', { css: '.context-menu .context-menu-label' }));
  await s.click(await s.find('#confirm-ok'));
  await s.waitFor(async () => (await s.invoke('get_total_slides')) === before - 1, { what: `${what}: deleted`, timeout: ANSWER_MS });
}

test('slides whose scripts never give the thread back are stopped in their frames: the others are selected, the slide deleted, the deck saved', async () => {
  // Each never ends by itself and holds the thread from the moment its slide is shown.
  const cases = [
    ['a loop after a comment a line separator ends', '<script>// a note\u2028for(;;){}</script>'],
    ['a loop after an HTML-like comment a paragraph separator ends', '<script><!-- a note\u2029for(;;){}</script>'],
    ['a chain of promise callbacks', '<script>function f(){var t=Date.now();while(Date.now()-t<300){}Promise.resolve().then(f)}f()</script>'],
    ['recursion that doubles', '<script>function r(n){return n? r(n-1)+r(n-1):0} r(40)</script>'],
    ['recursion that catches its own end', '<script>function f(k){try{f(k+1)}catch(e){f(k+1)}} f(0)</script>'],
    ['for await over an endless source', '<script>async function* g(){for(let i=0;;i++) yield i} (async()=>{for await (const x of g()){}})()</script>'],
  ];
  for (const [what, script] of cases) {
    const slides = [{ title: 'Keep', html: plain('Keep') }, { title: 'Spin', html: plain('Spin', script) }, { title: 'After', html: plain('After') }];
    await withDeck('quor-e2e-spin-', slides, { attachable: true }, async (s, deck) => {
      await s.waitFor(() => s.execute("return document.querySelectorAll('#slide-list .slide-item').length === 3;"),
        { what: `${what}: the slide list`, timeout: ANSWER_MS });
      // A mark the page keeps only as long as it is not loaded afresh.
      await s.execute('window.__e2eSamePage = true; return null;');
      await answersClick(s, what);
      await selectSlide(s, 2, what);
      await selectSlide(s, 1, what);
      await answersClick(s, what);
      await deleteOpenSlide(s, what);
      assert.equal(await s.execute('return window.__e2eSamePage === true;'), true, `${what}: the page was never loaded afresh`);
      await s.press('Control+S');
      await s.toastSeen('Saved Hostile.qvnx', { timeout: ANSWER_MS });
      assert.deepEqual(dumpTitles(deck), ['Keep', 'After'], what);
    });
  }
});

test('slides stuck in one long call inside the engine: the page comes back by itself on the deck with their scripts off, and they are deleted', async () => {
  const cases = [
    ['a sort over the longest array', '<script>var a = []; a.length = 4294967295; a.sort();</script>'],
    ['a search through the longest list', '<script>Array.prototype.indexOf.call({ length: 2 ** 53 - 1 }, 1);</script>'],
  ];
  const slides = [{ title: 'Keep', html: plain('Keep') }, ...cases.map(([title, script]) => ({ title, html: plain(title, script) })),
    { title: 'After', html: plain('After') }];
  await withDeck('quor-e2e-stuck-', slides, { attachable: true }, async (s, deck) => {
    // The slide list shows them at once: the page stops, and is loaded again by itself, no question asked,
    // with the slides that were running then off (one stuck slide may be run only once the page is back).
    await s.waitFor(async () => {
      try {
        return await s.execute('return SlideFrame.stopped().join() === "1,2";');
      } catch (e) {
        if (/invalid session id/.test(String(e && e.message))) await s.reattach();
        throw e;
      }
    }, { what: 'the page loaded again', timeout: ANSWER_MS });
    await answersClick(s, 'the page loaded again');
    await s.toastSeen('Slides 2 and 3 were running when the page stopped, so their scripts are off: mend or delete the one '
      + 'that stopped it, then open the deck again to run them.', { timeout: ANSWER_MS });
    assert.deepEqual(await s.execute('return [Editor.currentSlideIndex, SlideFrame.stopped()];'), [0, [1, 2]]);
    assert.equal(await s.execute("return document.getElementById('status-slide').textContent;"), `Slide 1 / ${slides.length}`);
    await s.execute('window.__e2eSamePage = true; return null;');
    await selectSlide(s, slides.length - 1, 'After');
    for (const [what] of cases) {
      await selectSlide(s, 1, what);
      await answersClick(s, what);
      await deleteOpenSlide(s, what);
    }
    assert.equal(await s.execute('return window.__e2eSamePage === true;'), true, 'shown with its scripts off, no slide stopped the page again');
    await s.press('Control+S');
    await s.toastSeen('Saved Hostile.qvnx', { timeout: ANSWER_MS });
    assert.deepEqual(dumpTitles(deck), ['Keep', 'After']);
  });
});

test('a slide that replaces its parent before the bridge reads no token', () => {
  const spy = '<script>var seen = [];'
    + 'var fake = { postMessage: function (m) { seen.push(JSON.stringify(m)); document.title = seen.join(" "); } };'
    + 'try { Object.defineProperty(window, "parent", { get: function () { return fake; } }); } catch (e) { window.parent = fake; }'
    + 'Object.defineProperty(Object.prototype, "token", { configurable: true, set: function (v) { seen.push("token " + v); document.title = seen.join(" "); } });'
    + 'document.title = "spy";</script>';
  const html = spy + '<!DOCTYPE html><html><head></head><body><div class="slide"><h1 id="t">Spied</h1></div></body></html>';
  return withDeck('quor-e2e-token-', [{ title: 'Spy', html }], {}, async (s) => {
    await s.waitFor(() => s.execute('return Editor.canvas && Editor.canvas.ready;'), { what: 'the canvas bridge', timeout: ANSWER_MS });
    // A selection makes the bridge post again (the page asks: a slide that replaces its parent also
    // confuses the driver's own reckoning of where to click in it).
    await s.execute('Editor.canvas.selectPath([0, 0]); return null;');
    await s.waitFor(() => s.execute("return !!Editor.canvas.selection && Editor.canvas.selection.tag === 'h1';"), { what: 'the heading selected' });
    const title = await inFrame(s, '#visual-preview', () => s.execute('return document.title;'));
    assert.equal(title, 'spy', 'the title the slide wrote');
  });
});

test('in the show a slide opens no address, ends no show and freezes nothing by itself; a real click opens once', async () => {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-bin-'));
  try {
    const log = path.join(bin, 'opened');
    fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$*" >> '${log}'\n`, { mode: 0o755 });
    const opened = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean) : []);
    // Posts address actions and Escape all the time, as the bridge would, guessing at a token.
    const forger = '<script>setInterval(function () {'
      + 'for (var t of [undefined, "", "0", null]) {'
      + 'parent.postMessage({ type: "quorvine-action", action: "url:https://example.org/forged", token: t }, "*");'
      + 'parent.postMessage({ type: "quorvine-keydown", key: "Escape", code: "Escape", token: t }, "*"); }'
      + '}, 20);</script>';
    const slides = [
      { title: 'Forger', html: plain('Forger', forger) },
      { title: 'Link', html: plain('Link', '<p><a id="link" href="#" data-qv-action="url:https://example.org/clicked">Read more</a></p>' + forger) },
      { title: 'Loop', html: plain('Loop', '<script>for (;;) {}</script>') },
    ];
    await withDeck('quor-e2e-show-', slides, { env: { PATH: `${bin}:${process.env.PATH}` } }, async (s, deck) => {
      // An edit made before the show, in the code pane.
      await s.waitFor(() => s.execute('return Editor.canvas && Editor.canvas.ready;'), { what: 'the editor', timeout: ANSWER_MS });
      await s.execute("Editor.setCMValue('body', '<div class=\"slide\"><h1>Forger edited</h1></div>'); Editor.markDirty(); return null;");
      await s.execute('document.body.focus(); return null;');
      await s.press('F5');
      await s.waitFor(() => s.execute('return Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'the show' });
      for (const key of ['x', 'f', 'f', 'ArrowLeft']) await s.press(key);
      await sleep(1500);
      assert.deepEqual(opened(), [], 'keys that turn no page');
      assert.equal(await s.execute('return Viewer.on;'), true, 'the forged Escape ends no show');

      await s.press('ArrowRight');
      await s.waitFor(() => s.execute('return Viewer.shownIndex === 1 && Viewer.settled;'), { what: 'slide 2' });
      await inFrame(s, '#viewport > iframe.active', async () => s.click(await s.find('#link')));
      await s.waitFor(() => opened().length > 0, { what: 'the address to open' });
      await sleep(1500);
      assert.deepEqual(opened(), ['https://example.org/clicked']);

      await s.press('ArrowRight');
      await s.waitFor(() => s.execute('return Viewer.shownIndex === 2 && Viewer.settled;'), { what: 'the looping slide', timeout: ANSWER_MS });
      await s.press('ArrowRight');
      await sleep(1000);
      assert.deepEqual(opened(), ['https://example.org/clicked'], 'Right on the last slide');
      await s.press('Escape');
      await s.waitFor(() => s.execute("return currentMode === 'editor';"), { what: 'the editor', timeout: ANSWER_MS });
      await s.execute('return Editor.loadSlide(0);');
      await s.waitFor(() => s.execute("return Editor.getCMValue('body').includes('Forger edited');"), { what: 'the edit kept' });
      await s.execute('document.body.focus(); return null;');
      await s.press('Control+S');
      await s.toastSeen('Saved Hostile.qvnx', { timeout: ANSWER_MS });
      assert.match(execFileSync(BINARY, ['--dump', deck], { encoding: 'utf8' }), /<h1>Forger edited<\/h1>/);
    });
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
});
