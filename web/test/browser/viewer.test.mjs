// The slide show on the main page against a stand-in shell: the running order with hidden slides and
// looping, the show keys and the keys a slide hands back, click actions (an address opens only behind a
// gesture made on the slide), the transition lock, failed and stuck slides, timed advance, rehearsal, and
// every way out.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

// A stand-in for the shell's page global over a small deck; every call is recorded in window.calls.
function installShell(deck) {
  window.calls = [];
  window.deck = deck;
  const record = (entry) => window.calls.push(entry);
  const slideAt = (i) => {
    if (!Number.isInteger(i) || i < 0 || i >= deck.slides.length) throw 'Slide index ' + i + ' out of range';
    return deck.slides[i];
  };
  const answers = {
    get_total_slides: () => deck.slides.length,
    get_show_setup: () => ({
      loop_show: !!deck.loop, advance: deck.advance || 'manual',
      hidden: deck.slides.map((s, i) => (s.hidden ? i : -1)).filter((i) => i >= 0),
      durations: deck.slides.map((s) => (s.duration == null ? null : s.duration)),
      advances: deck.slides.map((s) => s.advance || null), default_seconds: deck.defaultSeconds == null ? null : deck.defaultSeconds,
    }),
    get_slide: (a) => {
      const s = slideAt(a.index);
      if (s.fail) throw 'Failed to read slide: gone';
      if (s.failOnce) {
        s.failOnce = false;
        throw 'Failed to read slide: busy';
      }
      if (s.hang) return new Promise(() => {});
      return s.html || `<!DOCTYPE html><html><head><title>x</title></head><body><h1>${s.title}</h1></body></html>`;
    },
    get_slide_info: (a) => {
      const s = slideAt(a.index);
      return { title: s.title, notes: null, transition: s.transition || null, has_facilitator: false, section: null,
        ...(s.source ? { transition_source: s.source } : {}) };
    },
    get_slide_ids: () => deck.slides.map((s) => s.id || null),
    set_slide_duration: (a) => {
      slideAt(a.index).duration = a.seconds;
      return null;
    },
    open_external: () => null,
    set_stay_awake: (a) => a.on,
    get_slide_size: () => deck.size || null,
  };
  window.QuorShell = {
    core: {
      invoke(cmd, args) {
        record([cmd, args]);
        try {
          return Promise.resolve(answers[cmd] ? answers[cmd](args || {}) : null);
        } catch (e) {
          return Promise.reject(e);
        }
      },
    },
    window: {
      getCurrentWindow: () => ({
        label: 'main',
        setTitle: async (t) => record(['setTitle', t]),
        setFullscreen: async (on) => { window.fullscreen = on; record(['setFullscreen', on]); },
        isFullscreen: async () => window.fullscreen === true,
        onCloseRequested: async () => () => {},
      }),
    },
    event: { listen: async () => () => {} },
  };
  window.Editor = {
    loadSlide: async (i) => record(['Editor.loadSlide', i]),
    restoreTitle: () => record(['Editor.restoreTitle']),
    currentSlideIndex: 0,
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const slides = (n, extra = {}) => Array.from({ length: n }, (_, i) => ({ title: `Slide ${i + 1}`, ...(extra[i] || {}) }));

test('slide show viewer', async (t) => {
  const b = await openBrowser();
  const open = async (deck) => {
    const page = await b.page();
    // The show's calls into the editor are checked against the stand-in editor: the page's own is kept out.
    await page.route('**/editor.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
    await page.addInitScript(installShell, deck);
    await page.goto(b.base + 'index.html');
    await page.waitForFunction(() => currentMode === 'start');
    return page;
  };
  // What is on screen: the shown index, the counter and the heading inside the active frame.
  const screen = async (page) => {
    const got = await page.evaluate(() => ({
      index: Viewer.shownIndex, on: Viewer.on, counter: document.getElementById('counter').textContent,
      mode: currentMode, active: document.querySelector('#viewport > iframe.active').id,
    }));
    const frame = await (await page.$('#' + got.active)).contentFrame();
    got.heading = await frame.evaluate(() => (document.querySelector('h1') ? document.querySelector('h1').textContent : null)).catch(() => null);
    return got;
  };
  const start = async (page, at = 0) => {
    await page.evaluate((i) => enterViewerFromEditor(i), at);
    await page.waitForFunction(() => Viewer.shownIndex >= 0);
  };
  // Waits until the slide is on screen and the move has settled.
  const onSlide = async (page, index) => {
    await page.waitForFunction((i) => Viewer.shownIndex === i && Viewer.settled, index, { timeout: 30000 });
  };
  const calls = (page, name) => page.evaluate((n) => window.calls.filter((c) => c[0] === n), name);
  const activeFrame = async (page) => (await page.$('#viewport > iframe.active')).contentFrame();
  const post = async (page, message) => (await activeFrame(page)).evaluate((m) => parent.postMessage(m, '*'), message);

  try {
    await t.test('a show skips hidden slides, counts, titles the window, holds the machine awake and shows the bridge', async () => {
      const page = await open({ slides: slides(4, { 1: { hidden: true }, 2: { hidden: true } }) });
      await start(page, 1);
      // Presenting from a hidden slide opens on the next shown one.
      assert.deepStrictEqual(await screen(page), { index: 3, on: true, counter: '4 / 4', mode: 'viewer', active: 'frame-b', heading: 'Slide 4' });
      assert.deepStrictEqual((await calls(page, 'setTitle')).pop(), ['setTitle', 'Vine \u2014 Slide 4 (4/4)']);
      assert.deepStrictEqual((await calls(page, 'set_stay_awake')).pop(), ['set_stay_awake', { on: true }]);
      assert.strictEqual(await page.evaluate(() => document.activeElement === document.body), true);
      const frame = await activeFrame(page);
      const inside = await frame.evaluate(() => ({
        policy: location.pathname.startsWith('/slide-doc/'),
        bridge: [...document.querySelectorAll('style')].some((s) => s.textContent.includes('[data-qv-action]')),
        cursor: getComputedStyle(document.body).cursor,
      }));
      assert.deepStrictEqual([inside.policy, inside.bridge], [true, true]);
      await page.waitForFunction(() => Viewer.settled);
      await page.keyboard.press('ArrowLeft');
      await onSlide(page, 0);
      // Without a loop, Next at the end and Previous at the start do nothing.
      await page.keyboard.press('ArrowLeft');
      await sleep(100);
      assert.strictEqual((await screen(page)).index, 0);
      await page.keyboard.press('ArrowRight');
      await onSlide(page, 3);
      await page.keyboard.press('Space');
      await sleep(200);
      assert.strictEqual((await screen(page)).index, 3);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a deck of a fixed size is shown at its shape in the middle of the window; a responsive one fills it', async () => {
      const rows = [
        [{ mode: 'fixed', width: 1024, height: 768, preset: '4-3' }, 4 / 3],
        [{ mode: 'fixed', width: 200, height: 900, preset: 'custom' }, 200 / 900],
        [{ mode: 'responsive', width: 1024, height: 768, preset: '4-3' }, null],
        [null, null],
      ];
      for (const [size, ratio] of rows) {
        const page = await open({ slides: slides(2), size });
        await start(page, 0);
        const r = await page.evaluate(() => {
          const f = document.querySelector('#viewport > iframe.active').getBoundingClientRect();
          return { x: f.x, y: f.y, w: f.width, h: f.height, vw: innerWidth, vh: innerHeight };
        });
        if (ratio === null) {
          assert.deepStrictEqual([r.x, r.y, r.w, r.h], [0, 0, r.vw, r.vh], JSON.stringify(size));
        } else {
          assert.ok(Math.abs(r.w / r.h - ratio) < 0.01, JSON.stringify({ size, r }));
          assert.ok(Math.abs(r.w - r.vw) < 1 || Math.abs(r.h - r.vh) < 1, JSON.stringify(r));
          // Centred: the bands on either side are equal.
          assert.ok(Math.abs(r.x * 2 + r.w - r.vw) < 1.5 && Math.abs(r.y * 2 + r.h - r.vh) < 1.5, JSON.stringify(r));
        }
        await page.close();
      }
    });

    await t.test('the show keys, a looping deck, Home on a hidden first slide, and two quick presses moving once', async () => {
      const page = await open({ loop: true, slides: slides(4, { 0: { hidden: true } }) });
      await start(page, 0);
      assert.strictEqual((await screen(page)).index, 1);
      await page.waitForFunction(() => Viewer.settled);
      const rows = [['PageDown', 2], ['Space', 3], ['ArrowRight', 1], ['Backspace', 3], ['Shift+Space', 2], ['Home', 1],
        ['End', 3], ['ArrowUp', 2]];
      for (const [key, want] of rows) {
        await page.keyboard.press(key);
        await onSlide(page, want);
      }
      // Ctrl with an arrow is not a show key.
      await page.keyboard.press('Control+ArrowRight');
      await sleep(200);
      assert.strictEqual((await screen(page)).index, 2);
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await onSlide(page, 3);
      assert.strictEqual((await screen(page)).index, 3);
    });

    await t.test('keys pressed in a slide: navigation moves, shortcuts and modifiers never travel, posted keys are ignored', async () => {
      const page = await open({ slides: slides(4) });
      await start(page, 0);
      await page.waitForFunction(() => Viewer.settled);
      const keydown = (key, extra = {}) => ({ type: 'quorvine-keydown', key, code: '', keyCode: 0, ctrlKey: false, shiftKey: false,
        altKey: false, metaKey: false, editable: false, ...extra });
      // A key pressed with the focus in the shown slide, as a person presses it there.
      const pressInSlide = async (key) => {
        await (await activeFrame(page)).click('h1');
        await page.keyboard.press(key);
      };
      // Delete and F6 are editor keys, not show keys: nothing happens in the show or behind it.
      await page.evaluate(() => window.addEventListener('keydown', (e) => window.calls.push(['page-key', e.key, e.ctrlKey]), false));
      for (const key of ['Delete', 'F6', 'Control+s']) await pressInSlide(key);
      await sleep(200);
      assert.strictEqual((await screen(page)).index, 0);
      assert.deepStrictEqual(await calls(page, 'page-key'), []);
      await pressInSlide('PageDown');
      await onSlide(page, 1);
      await page.waitForFunction(() => Viewer.settled);
      await pressInSlide('Control+Meta+ArrowRight');
      await onSlide(page, 2);
      await page.waitForFunction(() => Viewer.settled);
      // The slide's own script, the page itself, or a frame that is not a viewer frame cannot press a key.
      await post(page, keydown('ArrowRight'));
      await post(page, keydown('Escape'));
      await page.evaluate(() => window.postMessage({ type: 'quorvine-action', action: 'next' }, '*'));
      await page.evaluate(() => {
        const f = document.createElement('iframe');
        f.sandbox = 'allow-scripts';
        f.srcdoc = '<script>parent.postMessage({type: "quorvine-keydown", key: "ArrowRight"}, "*")<\/script>';
        document.body.appendChild(f);
      });
      await sleep(300);
      assert.deepStrictEqual([(await screen(page)).index, (await screen(page)).on], [2, true]);
      // Malformed messages are dropped.
      for (const m of [null, 'next', 7, { type: 'quorvine-keydown', key: { toString: 1 } }, { type: 'quorvine-action', action: 5 }]) await post(page, m);
      await sleep(200);
      assert.strictEqual((await screen(page)).index, 2);
      // Escape in the slide only ends the show; the editor behind it does not see the key.
      await pressInSlide('Escape');
      await page.waitForFunction(() => currentMode === 'editor');
      assert.deepStrictEqual(await calls(page, 'page-key'), []);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('click actions: slide links, hidden targets, unknown ids, and addresses only behind a gesture on this slide', async () => {
      // The slide's own script posts an address as soon as it is shown: nobody clicked.
      const auto = (url) => '<script>window.addEventListener("message", (e) => { if (e.data && e.data.type === "quorvine-visible") '
        + `setTimeout(() => parent.postMessage({ type: "quorvine-action", action: "url:${url}" }, "*"), 50); });<\/script>`;
      const link = '<!DOCTYPE html><html><body><h1>Links</h1><a id="go" href="https://example.org/" data-qv-action="url:https://example.org/">x</a>'
        + '<p id="far" data-qv-action="slide:hid00000"><span id="inner">to the hidden slide</span></p>'
        + '<p id="none" data-qv-action="slide:nobody00">nowhere</p>' + auto('https://example.org/auto') + '</body></html>';
      const again = '<!DOCTYPE html><html><body><h1>Again</h1>' + auto('https://example.org/again') + '</body></html>';
      const page = await open({ slides: slides(4, { 0: { html: link }, 1: { html: again }, 2: { hidden: true, id: 'hid00000' } }) });
      await start(page, 0);
      await page.waitForFunction(() => Viewer.settled);
      const opened = async () => (await calls(page, 'open_external')).length;
      assert.strictEqual(await opened(), 0);
      const frame = await activeFrame(page);
      assert.strictEqual(await frame.evaluate(() => getComputedStyle(document.getElementById('go')).cursor), 'pointer');
      await frame.click('#none');
      await sleep(300);
      assert.strictEqual((await screen(page)).index, 0);
      // A real click on the link: opened once, and the link's own navigation is prevented.
      await frame.click('#go');
      await page.waitForFunction(() => window.calls.some((c) => c[0] === 'open_external'));
      await sleep(200);
      assert.deepStrictEqual(await calls(page, 'open_external'), [['open_external', { url: 'https://example.org/' }]]);
      assert.strictEqual((await screen(page)).heading, 'Links');
      // A link reaches a hidden slide; a click inside the element carrying the action counts.
      await frame.click('#inner');
      await onSlide(page, 2);
      // The key press that brought the next slide is no gesture made on it.
      await page.keyboard.press('ArrowLeft');
      await onSlide(page, 1);
      assert.strictEqual((await screen(page)).heading, 'Again');
      await sleep(200);
      assert.strictEqual(await opened(), 1);
      // Actions the slide's own script posts move nothing.
      for (const action of ['last', 'first', 'next', 'previous', 'url:https://example.org/posted']) {
        await post(page, { type: 'quorvine-action', action });
        await sleep(50);
      }
      await page.waitForFunction(() => Viewer.settled);
      assert.strictEqual((await screen(page)).index, 1);
      assert.strictEqual(await opened(), 1);
    });

    await t.test('the transition lock: a stuck slide blocks for at most 2500 ms, a failed one leaves the last on screen', async () => {
      const page = await open({ slides: slides(5, { 1: { fail: true }, 3: { hang: true } }) });
      await start(page, 0);
      await page.waitForFunction(() => Viewer.settled);
      await page.keyboard.press('ArrowRight');
      await sleep(300);
      // Failed: slide 1 of the running order stays where it was.
      assert.deepStrictEqual([(await screen(page)).index, await page.evaluate(() => Viewer.currentIndex)], [0, 0]);
      await page.evaluate(() => Viewer.showSlide(2));
      await onSlide(page, 2);
      await page.keyboard.press('ArrowRight');
      await sleep(200);
      await page.keyboard.press('ArrowRight');
      await sleep(200);
      assert.strictEqual(await page.evaluate(() => Viewer.currentIndex), 3);
      await sleep(2300);
      await page.keyboard.press('ArrowRight');
      await onSlide(page, 4);
    });

    await t.test('slides made ahead: each move shows the slide it names, and one whose read failed ahead is read again', async () => {
      const page = await open({ slides: slides(5, { 2: { failOnce: true }, 3: { hidden: true } }) });
      await start(page, 0);
      await onSlide(page, 0);
      // Slide 3 is read while slide 2 is on screen, and fails; the move reads it again.
      for (const [key, index, heading] of [['ArrowRight', 1, 'Slide 2'], ['ArrowRight', 2, 'Slide 3'], ['ArrowRight', 4, 'Slide 5'],
        ['ArrowLeft', 2, 'Slide 3'], ['ArrowLeft', 1, 'Slide 2'], ['End', 4, 'Slide 5'], ['Home', 0, 'Slide 1']]) {
        await page.keyboard.press(key);
        await onSlide(page, index);
        const got = await screen(page);
        assert.deepStrictEqual([got.index, got.heading, got.counter], [index, heading, (index + 1) + ' / 5'], key);
      }
      // The slide on screen speaks with its own load's token: a key pressed there still moves the show.
      await (await activeFrame(page)).click('h1');
      await page.keyboard.press('PageDown');
      await onSlide(page, 1);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a timed deck advances by itself, a cue keeps its place, and the timer dies with the show', async () => {
      const page = await open({ advance: 'timed', defaultSeconds: 0.4, slides: slides(4, { 1: { hidden: true }, 3: { advance: { mode: 'after', seconds: 0.3 } } }) });
      const t0 = Date.now();
      await start(page, 0);
      await page.waitForFunction(() => Viewer.shownIndex === 2, null, { timeout: 30000 });
      await page.waitForFunction(() => Viewer.shownIndex === 3, null, { timeout: 30000 });
      assert.ok(Date.now() - t0 >= 800, 'two dwells of 0.4 s');
      await sleep(700);
      // The end of a deck that does not loop.
      assert.strictEqual((await screen(page)).index, 3);

      const looping = await open({ advance: 'timed', loop: true, slides: slides(2, { 0: { advance: { mode: 'after', seconds: 0.3 } },
        1: { advance: { mode: 'after', seconds: 0.3 } } }) });
      await start(looping, 0);
      await looping.waitForFunction(() => Viewer.shownIndex === 1, null, { timeout: 30000 });
      await looping.waitForFunction(() => Viewer.shownIndex === 0, null, { timeout: 30000 });
      await looping.keyboard.press('Escape');
      await looping.waitForFunction(() => currentMode === 'editor');
      const shown = await looping.evaluate(() => window.calls.filter((c) => c[0] === 'get_slide').length);
      await sleep(1000);
      assert.strictEqual(await looping.evaluate(() => window.calls.filter((c) => c[0] === 'get_slide').length), shown);

      // A rehearsed time outranks the deck default.
      const rehearsed = await open({ advance: 'timed', defaultSeconds: 30, slides: slides(2, { 0: { duration: 0.3 } }) });
      await start(rehearsed, 0);
      await rehearsed.waitForFunction(() => Viewer.shownIndex === 1, null, { timeout: 30000 });
    });

    await t.test('rehearsal records each slide\'s time and drops one flicked past; Escape ends it', async () => {
      const page = await open({ slides: slides(3) });
      await page.evaluate(() => { window.__qvRehearse = true; });
      await start(page, 0);
      await sleep(900);
      await page.keyboard.press('ArrowRight');
      await onSlide(page, 1);
      await sleep(600);
      // Slide 2 is left at once: flicked past, it gets no time.
      await page.evaluate(() => {
        for (const key of ['ArrowRight', 'Escape']) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      });
      await page.waitForFunction(() => currentMode === 'editor');
      const set = await calls(page, 'set_slide_duration');
      assert.deepStrictEqual(set.map((c) => c[1].index), [0, 1]);
      assert.ok(set[0][1].seconds >= 0.9 && set[0][1].seconds < 5, String(set[0][1].seconds));
      assert.ok(set[1][1].seconds >= 1 && set[1][1].seconds < 5, String(set[1][1].seconds));
      assert.strictEqual(await page.evaluate(() => window.__qvRehearse), false);
    });

    await t.test('ways out: Escape to the editor on the slide shown last, full screen first, the pen icon, the start page', async () => {
      const page = await open({ slides: slides(3) });
      await start(page, 0);
      await page.waitForFunction(() => Viewer.settled);
      await page.keyboard.press('ArrowRight');
      await onSlide(page, 1);
      await page.keyboard.press('f');
      await sleep(100);
      assert.deepStrictEqual((await calls(page, 'setFullscreen')).pop(), ['setFullscreen', true]);
      await page.keyboard.press('Escape');
      await sleep(100);
      assert.deepStrictEqual((await calls(page, 'setFullscreen')).pop(), ['setFullscreen', false]);
      assert.strictEqual((await screen(page)).mode, 'viewer');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => currentMode === 'editor');
      assert.deepStrictEqual((await calls(page, 'Editor.loadSlide')).pop(), ['Editor.loadSlide', 1]);
      assert.deepStrictEqual((await calls(page, 'set_stay_awake')).pop(), ['set_stay_awake', { on: false }]);
      const after = await page.evaluate(() => ({
        viewport: document.getElementById('viewport').hidden, editor: document.getElementById('editor').hidden,
        frames: [...document.querySelectorAll('#viewport > iframe')].map((f) => SlideFrame.shownIn(f).includes('Slide')),
      }));
      assert.deepStrictEqual(after, { viewport: true, editor: false, frames: [false, false] });
      // Headless Chromium, asked to navigate a frame again while its blank page is still on the way, now and
      // then leaves the frame taking no pointer input at all: the show starts again once both are blank.
      const blankLoaded = async () => {
        const srcs = await page.evaluate(() => [...document.querySelectorAll('#viewport > iframe')].map((f) => f.src));
        for (const src of srcs) {
          const f = page.frames().find((x) => x.url() === src);
          if (!f || !(await f.evaluate(() => document.readyState === 'complete' && document.body !== null
            && document.body.childElementCount === 0).catch(() => false))) return false;
        }
        return true;
      };
      for (let i = 0; i < 300 && !(await blankLoaded()); i += 1) await sleep(100);

      // The pen icon shows on pointer movement and takes the show back to the editor.
      await start(page, 2);
      // It hides again a moment after the pointer stops: keep moving until it is seen, however slow the page.
      for (let i = 0; i < 600 && !(await page.$('#pen-icon.visible')); i += 1) {
        await page.mouse.move(200 + (i % 20) * 7, 200 + (i % 20) * 3);
        await sleep(100);
      }
      assert.ok(await page.$('#pen-icon.visible'), 'the pen icon shows while the pointer moves');
      assert.strictEqual(await page.getAttribute('#pen-icon', 'title'), 'Edit this presentation');
      // A pointer that goes to it shows it again; on a slow page the press is made again until it has landed
      // on the shown icon and the editor is back.
      const at = await page.locator('#pen-icon').boundingBox();
      for (let i = 0; i < 60 && (await page.evaluate(() => currentMode)) !== 'editor'; i += 1) {
        await page.mouse.move(at.x + at.width / 2 + (i % 2), at.y + at.height / 2);
        if (await page.$('#pen-icon.visible')) await page.mouse.click(at.x + at.width / 2, at.y + at.height / 2);
        await sleep(500);
      }
      await page.waitForFunction(() => currentMode === 'editor');
      assert.deepStrictEqual((await calls(page, 'Editor.loadSlide')).pop(), ['Editor.loadSlide', 2]);

      // Leaving for the start page stops the show as well.
      await start(page, 0);
      await page.evaluate(() => showStartPage());
      assert.deepStrictEqual(await page.evaluate(() => [Viewer.on, currentMode]), [false, 'start']);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('an imported slide that was never saved plays its transition; a slide script hears it became visible', async () => {
      const html = '<!DOCTYPE html><html><head><title>x</title></head><body><h1>Imported</h1>'
        + '<script>window.addEventListener("message", (e) => { if (e.data && e.data.type === "quorvine-visible") document.title = "visible"; });</script></body></html>';
      const page = await open({ slides: slides(1, { 0: { html, transition: 'pptx:vortex|fade', source: { retained: true, durationMs: 700 } } }) });
      await start(page, 0);
      const frame = await activeFrame(page);
      const got = await frame.evaluate(() => ({ animation: getComputedStyle(document.body).animationName,
        duration: getComputedStyle(document.body).animationDuration, title: document.title }));
      assert.deepStrictEqual(got, { animation: 'qv-t-fade', duration: '0.7s', title: 'visible' });
    });

    await t.test('presenter view: the room display takes the newest request at once, past a burst, a settling move and a read that never answers', async () => {
      const page = await open({ slides: slides(8, { 5: { hang: true } }) });
      await page.evaluate(() => Viewer.setPresenterView(true, { key() {}, exit() {} }));
      await start(page, 0);
      await onSlide(page, 0);
      const titles = async () => (await calls(page, 'setTitle')).map((c) => c[1]);
      const before = (await titles()).length;
      // Each request replaces the one before it: only the last is ever swapped in.
      await page.evaluate(() => [1, 2, 3].forEach((i) => Viewer.followPresenter(i)));
      await onSlide(page, 3);
      assert.deepStrictEqual((await titles()).slice(before), ['Vine \u2014 Slide 4 (4/8)']);
      // A request that comes while the slide just swapped in still settles starts its move there and then;
      // its read never answers, and the next request replaces it.
      const during = await page.evaluate(() => new Promise((resolve) => {
        const seen = new MutationObserver(() => {
          if (Viewer.shownIndex !== 4) return;
          seen.disconnect();
          const settled = Viewer.settled;
          Viewer.followPresenter(5);
          resolve({ settled, current: Viewer.currentIndex });
        });
        for (const f of document.querySelectorAll('#viewport > iframe')) seen.observe(f, { attributes: true, attributeFilter: ['class'] });
        Viewer.followPresenter(4);
      }));
      assert.deepStrictEqual(during, { settled: false, current: 5 });
      await page.evaluate(() => Viewer.followPresenter(6));
      await onSlide(page, 6);
      const got = await screen(page);
      assert.deepStrictEqual([got.index, got.heading, got.counter], [6, 'Slide 7', '7 / 8']);
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
