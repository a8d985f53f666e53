// The slide show in the real program: it starts on slide 1 filling the window, the show keys move through
// it past hidden slides, a looping deck wraps, Escape returns to the editor on the slide shown last, a timed
// deck runs by itself, and a slide's click action opens an address only after a real click on the slide.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';
import { onScreen, writeShowDeck } from './show-helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function withDeck(prefix, deckSpec, options, fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  try {
    const deck = path.join(dir, 'Talk.qvnx');
    writeShowDeck(deck, deckSpec.slides, deckSpec.show);
    await withSession({ ...options, args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open' });
      await fn(s, dir);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// F5 from the editor; in a build without the editor, the window function the editor calls for it. The
// launch deck brings the editor in, and a show started before it is up would be ended by its coming: the
// editor is waited for, as a person sees it come, before the key.
async function startShow(s) {
  if (await s.execute("return typeof EditorLoader !== 'undefined';")) {
    await s.waitFor(() => s.execute("return typeof Editor !== 'undefined' && !!Editor.canvas && Editor.canvas.ready && currentMode === 'editor';"),
      { what: 'the editor' });
    await s.execute('document.body.focus(); return null;');
    await s.press('F5');
  } else {
    await s.execute('enterViewerFromEditor(0); return null;');
  }
  await s.waitFor(() => s.execute('return Viewer.shownIndex >= 0 && Viewer.settled;'), { what: 'the show' });
}

async function pressAndWait(s, key, index) {
  await s.press(key);
  await s.waitFor(() => s.execute('return Viewer.shownIndex === arguments[0] && Viewer.settled;', index),
    { what: `slide ${index + 1} after ${key}` });
}

test('a show: slide 1 fills the window, the keys skip a hidden slide and wrap, Escape returns on the slide shown last', () =>
  withDeck('quor-e2e-show-', {
    show: { loop_show: true },
    slides: [{ title: 'One' }, { title: 'Two' }, { title: 'Three', hidden: true }, { title: 'Four' }, { title: 'Five' }],
  }, {}, async (s) => {
    await startShow(s);
    assert.deepEqual(await onScreen(s), { counter: '1 / 5', heading: 'One' });
    const frame = await s.find('#viewport > iframe.active');
    const size = await s.execute('return [window.innerWidth, window.innerHeight];');
    const rect = await s.rect(frame);
    assert.deepEqual([rect.x, rect.y, rect.width, rect.height], [0, 0, ...size]);
    assert.equal(await s.execute("return document.getElementById('editor').hidden;"), true);
    await s.screenshot('show-slide-1');

    await pressAndWait(s, 'ArrowRight', 1);
    await pressAndWait(s, 'Space', 3);
    assert.deepEqual(await onScreen(s), { counter: '4 / 5', heading: 'Four' });
    await pressAndWait(s, 'PageDown', 4);
    // The deck loops: past the last slide comes the first.
    await pressAndWait(s, 'ArrowRight', 0);
    await pressAndWait(s, 'ArrowLeft', 4);
    assert.deepEqual(await onScreen(s), { counter: '5 / 5', heading: 'Five' });

    await s.press('Escape');
    await s.waitFor(() => s.execute("return currentMode === 'editor';"), { what: 'the editor' });
    assert.equal(await s.execute("return document.getElementById('viewport').hidden;"), true);
    if (await s.execute("return typeof Editor !== 'undefined';")) {
      await s.waitFor(() => s.execute('return Editor.currentSlideIndex === 4;'), { what: 'the editor on slide 5' });
    }
  }));

test('a timed deck advances by itself and comes round again', () =>
  withDeck('quor-e2e-timed-', {
    show: { loop_show: true, advance: 'timed', advance_seconds: 0.6 },
    slides: [{ title: 'One' }, { title: 'Two', hidden: true }, { title: 'Three', advance: { mode: 'after', seconds: 0.4 } }],
  }, {}, async (s) => {
    await startShow(s);
    // On a loaded machine the show may be past its first slide by the time it is first looked at: what
    // holds is that it goes round between the two shown slides and never stops on the hidden one.
    const seen = [];
    const t0 = Date.now();
    while (seen.length < 4 && Date.now() - t0 < 60000) {
      const i = await s.execute('return Viewer.shownIndex;');
      if (seen[seen.length - 1] !== i) seen.push(i);
      await sleep(40);
    }
    assert.ok(seen.length >= 4, `the show went round: ${seen}`);
    assert.ok(seen.every((i) => i === 0 || i === 2), `only the shown slides: ${seen}`);
    await s.press('Escape');
    await s.waitFor(() => s.execute("return currentMode === 'editor';"), { what: 'the editor' });
    // No timer outlives the show.
    const loads = await s.execute('return Viewer.shownIndex;');
    await sleep(1200);
    assert.equal(await s.execute('return Viewer.shownIndex;'), loads);
  }));

test('a slide\'s script cannot open an address by itself; a real click on its link opens it once', async () => {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-bin-'));
  try {
    const log = path.join(bin, 'opened');
    fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$*" >> '${log}'\n`, { mode: 0o755 });
    const opened = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n') : []);
    // Posts its action with nobody touching anything: on arrival, and again a moment later.
    const post = (url) => '<script>const send = () => parent.postMessage({ type: "quorvine-action", action: "url:' + url + '" }, "*");'
      + 'window.addEventListener("message", (e) => { if (e.data && e.data.type === "quorvine-visible") { send(); setTimeout(send, 400); } });</script>';
    await withDeck('quor-e2e-links-', {
      slides: [
        { title: 'Posting', body: post('https://example.org/by-itself') },
        { title: 'Link', body: '<p><a id="link" href="#" data-qv-action="url:https://example.org/clicked">Read more</a></p>'
          + post('https://example.org/after-the-key') },
      ],
    }, { env: { PATH: `${bin}:${process.env.PATH}` } }, async (s) => {
      await startShow(s);
      await sleep(1500);
      assert.deepEqual(opened(), []);
      // The key that brings the next slide is no gesture made on it.
      await pressAndWait(s, 'ArrowRight', 1);
      await sleep(1500);
      assert.deepEqual(opened(), []);

      const frame = await s.find('#viewport > iframe.active');
      await s.request('POST', '/frame', { id: frame });
      await s.click(await s.find('#link'));
      await s.request('POST', '/frame/parent', {});
      await s.waitFor(() => opened().length > 0, { what: 'the address to open' });
      await sleep(1000);
      assert.deepEqual(opened(), ['https://example.org/clicked']);
      // The link's own navigation was prevented: the slide is still there.
      assert.deepEqual(await onScreen(s), { counter: '2 / 2', heading: 'Link' });
    });
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
});
