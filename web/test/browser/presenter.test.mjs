// The presenter window's page against a stand-in shell: a slow answer for an old slide never lands over a
// newer one nor reaches the room; failed reads fall back as they should; the room display may move the show
// but never end it; Escape leaves full screen before it ends the view; the theme follows the setting.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

// A stand-in for the shell's page global over a small deck; calls, emitted events and window operations
// are recorded in window.calls, and window.hear(name, payload) delivers an event from the other window.
// The room display answers each move with its report unless `quietRoom`.
function installShell(deck) {
  window.calls = [];
  const record = (entry) => window.calls.push(entry);
  const later = (ms, v) => (ms ? new Promise((r) => setTimeout(() => {
    record(['answered late', v]);
    r(v);
  }, ms)) : v);
  const doc = (text) => `<!DOCTYPE html><html><head><title>x</title></head><body><h1>${text}</h1></body></html>`;
  const fails = new Set(deck.fails || []);
  const answers = {
    get_setting: () => deck.theme,
    get_total_slides: () => deck.slides.length,
    get_show_setup: () => ({ loop_show: !!deck.loop, advance: 'manual', hidden: deck.hidden || [], durations: [], advances: [],
      default_seconds: null }),
    get_slide: (a) => later(deck.slides[a.index].delay || 0, deck.slides[a.index].html || doc(deck.slides[a.index].title)),
    get_slide_info: (a) => ({ title: deck.slides[a.index].title, notes: deck.slides[a.index].notes || null,
      has_facilitator: !!deck.slides[a.index].companion }),
    get_facilitator_slide: (a) => (deck.slides[a.index].companion ? doc(deck.slides[a.index].companion) : null),
    get_slide_size: () => deck.size || null,
  };
  const handlers = new Map();
  window.hear = (name, payload) => (handlers.get(name) || []).forEach((h) => h({ event: name, payload }));
  window.fullscreen = !!deck.fullscreen;
  window.QuorShell = {
    core: {
      invoke(cmd, args) {
        record([cmd, args]);
        if (fails.has(cmd)) return Promise.reject(cmd + ' failed here');
        try {
          return Promise.resolve(answers[cmd] ? answers[cmd](args || {}) : null);
        } catch (e) {
          return Promise.reject(e);
        }
      },
    },
    event: {
      listen: async (name, h) => {
        handlers.set(name, [...(handlers.get(name) || []), h]);
        return () => {};
      },
      emit: async (name, payload) => {
        record(['emit', name, payload]);
        // The room display reports each move painted, unless the test plays a room that keeps quiet.
        if (name === 'presenter-cmd' && payload.cmd === 'slide' && !deck.quietRoom) {
          Promise.resolve().then(() => window.hear('room-shown', { index: payload.index }));
        }
      },
    },
    window: {
      getCurrentWindow: () => ({
        label: 'presenter',
        setFullscreen: async (on) => { window.fullscreen = on; record(['setFullscreen', on]); },
        isFullscreen: async () => window.fullscreen,
        close: async () => record(['close']),
      }),
    },
  };
}

const slides = (n, extra = {}) => Array.from({ length: n }, (_, i) => ({ title: `Slide ${i + 1}`, ...(extra[i] || {}) }));

test('presenter window', async (t) => {
  const b = await openBrowser();
  const open = async (deck, query = '', clock = false) => {
    const page = await b.page();
    if (clock) await page.clock.install();
    await page.addInitScript(installShell, deck);
    await page.goto(b.base + 'presenter.html' + query);
    await page.waitForFunction(() => Presenter.currentIndex >= 0 && document.getElementById('counter').textContent !== '0 / 0');
    return page;
  };
  // Waits until the panes, the label and the notes show the slide of `want`.
  const shows = async (page, want) => {
    await page.waitForFunction((w) => document.getElementById('counter').textContent === w.counter
      && document.getElementById('current-label').textContent === w.label, want);
    for (const [id, text] of [['current-frame', want.current], ['next-frame', want.next]]) {
      await page.waitForFunction(([i, x]) => SlideFrame.shownIn(document.getElementById(i)).includes(x), [id, text]);
    }
    assert.strictEqual(await page.evaluate(() => document.getElementById('notes-text').textContent), want.notes);
  };
  const emitted = (page) => page.evaluate(() => window.calls.filter((c) => c[0] === 'emit').map((c) => c[2]));

  try {
    await t.test('a deck of a fixed size keeps its shape in both panes', async () => {
      for (const [size, ratio] of [[{ mode: 'fixed', width: 1024, height: 768, preset: '4-3' }, 4 / 3], [null, null]]) {
        const page = await open({ slides: slides(2), size });
        const boxes = await page.evaluate(() => ['current-frame', 'next-frame'].map((id) => {
          const f = document.getElementById(id).getBoundingClientRect();
          const p = document.getElementById(id).parentElement.getBoundingClientRect();
          return { w: f.width, h: f.height, pw: p.width, ph: p.height };
        }));
        for (const b of boxes) {
          if (ratio === null) {
            // The pane's border aside, the frame fills it.
            assert.ok(Math.abs(b.w - b.pw) <= 4.5 && Math.abs(b.h - b.ph) <= 4.5, JSON.stringify(b));
          } else {
            assert.ok(Math.abs(b.w / b.h - ratio) < 0.01, JSON.stringify(b));
            assert.ok(b.w <= b.pw + 0.5 && b.h <= b.ph + 0.5, JSON.stringify(b));
          }
        }
        await page.close();
      }
    });

    await t.test('a slow answer for an old slide is never drawn over a newer one, nor sent to the room last', async () => {
      // Slide 2's reads take a second; slide 3's come at once.
      const page = await open({ slides: slides(4, { 1: { delay: 1000 }, 2: { notes: 'Third notes' } }) });
      await shows(page, { counter: '1 / 4', label: 'Current Slide', current: 'Slide 1', next: 'Slide 2', notes: 'No notes for this slide.' });
      // The second press comes while slide 2's reads are on their way.
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction(() => window.calls.filter((c) => c[0] === 'get_slide' && c[1].index === 1).length === 2);
      await page.keyboard.press('ArrowRight');
      await shows(page, { counter: '3 / 4', label: 'Current Slide', current: 'Slide 3', next: 'Slide 4', notes: 'Third notes' });
      // Once slide 2's slow answers are in (and a little after), the panes still show slide 3.
      await page.waitForFunction(() => window.calls.filter((c) => c[0] === 'answered late').length === 2);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
      await shows(page, { counter: '3 / 4', label: 'Current Slide', current: 'Slide 3', next: 'Slide 4', notes: 'Third notes' });
      const sent = await emitted(page);
      assert.deepStrictEqual(sent.at(-1), { cmd: 'slide', index: 2 });
      assert.deepStrictEqual(sent.map((p) => p.index), [0, 1, 2]);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('the panes show a slide as it stands once its animations and transitions have played', async () => {
      // Each element would still be far from its end for a minute: an entrance, one that waits first, one
      // played backwards, a transition the slide starts itself, and the slide's own fade.
      const moving = (title) => `<!DOCTYPE html><html><head><style>
        @keyframes in { from { opacity: 0; transform: translateX(50px) } to { opacity: 1; transform: none } }
        body { animation: in 60s both }
        #entrance { animation: in 60s both }
        #waits { animation: in 1s 60s both }
        #backwards { animation: in 60s reverse both }
        #moved { opacity: 0; transition: opacity 60s 1s }
        #moved.on { opacity: 0.5 }
      </style></head><body><h1 id="entrance">${title}</h1><p id="waits">w</p><p id="backwards">b</p><p id="moved">m</p>
      <script>requestAnimationFrame(() => requestAnimationFrame(() => document.getElementById('moved').classList.add('on')));</script>
      </body></html>`;
      const page = await open({ slides: [{ title: 'One', html: moving('One') }, { title: 'Two', html: moving('Two') }] });
      await shows(page, { counter: '1 / 2', label: 'Current Slide', current: 'One', next: 'Two', notes: 'No notes for this slide.' });
      const at = (x) => `matrix(1, 0, 0, 1, ${x}, 0)`;
      const want = [['body', '1', at(0)], ['#entrance', '1', at(0)], ['#waits', '1', at(0)], ['#backwards', '0', at(50)],
        ['#moved', '0.5', 'none']];
      for (const id of ['current-frame', 'next-frame']) {
        const frame = await (await page.$('#' + id)).contentFrame();
        await frame.waitForFunction(() => document.getElementById('moved') && document.getElementById('moved').classList.contains('on'));
        const got = await frame.evaluate((rows) => rows.map(([css]) => {
          const style = getComputedStyle(document.querySelector(css));
          return [css, style.opacity, style.transform];
        }), want);
        assert.deepStrictEqual(got, want, id);
      }
    });

    await t.test('the panes are filled once the room display reports the move painted, or a second later without it', async () => {
      // The page's clock stands still unless the test moves it, so only a report can fill the panes early.
      const page = await open({ slides: slides(3), quietRoom: true }, '', true);
      await shows(page, { counter: '1 / 3', label: 'Current Slide', current: 'Slide 1', next: 'Slide 2', notes: 'No notes for this slide.' });
      const infoReads = (i) => page.evaluate((n) => window.calls.filter((c) => c[0] === 'get_slide_info' && c[1].index === n).length, i);
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction(() => window.calls.some((c) => c[0] === 'emit' && c[2].index === 1));
      // Reports of other slides (the one before, one further on) do not count.
      for (const index of [0, 2]) await page.evaluate((i) => window.hear('room-shown', { index: i }), index);
      assert.strictEqual(await infoReads(1), 0);
      assert.strictEqual(await page.evaluate(() => document.getElementById('counter').textContent), '1 / 3');
      await page.evaluate(() => window.hear('room-shown', { index: 1 }));
      await shows(page, { counter: '2 / 3', label: 'Current Slide', current: 'Slide 2', next: 'Slide 3', notes: 'No notes for this slide.' });
      // No report at all: the panes follow once the wait runs out.
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction(() => window.calls.some((c) => c[0] === 'emit' && c[2].index === 2));
      assert.strictEqual(await infoReads(2), 0);
      await page.clock.runFor(1000);
      await shows(page, { counter: '3 / 3', label: 'Current Slide', current: 'Slide 3', next: 'End of presentation', notes: 'No notes for this slide.' });
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('failed reads: a companion lookup shows the audience slide, a show setup read leaves a plain show', async () => {
      const page = await open({ slides: slides(3, { 0: { companion: 'Say this' } }), hidden: [1], fails: ['get_facilitator_slide', 'get_show_setup', 'get_setting'] });
      await shows(page, { counter: '1 / 3', label: 'Current Slide', current: 'Slide 1', next: 'Slide 2', notes: 'No notes for this slide.' });
      // The hidden list was not read, so slide 2 is shown.
      await page.keyboard.press('ArrowRight');
      await shows(page, { counter: '2 / 3', label: 'Current Slide', current: 'Slide 2', next: 'Slide 3', notes: 'No notes for this slide.' });
      assert.ok(['light', 'dark'].includes(await page.evaluate(() => document.documentElement.dataset.theme)));
    });

    await t.test('the room display moves the show but never ends it; Escape leaves full screen first', async () => {
      const page = await open({ slides: slides(4, { 1: { companion: 'Cue' } }), hidden: [2], fullscreen: true, theme: 'dark' }, '?slide=2');
      // Started on the hidden slide 3: the next shown one.
      await shows(page, { counter: '4 / 4', label: 'Current Slide', current: 'Slide 4', next: 'End of presentation', notes: 'No notes for this slide.' });
      assert.strictEqual(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      const rows = [
        [{ action: 'exit' }, 3], [{ action: 'first' }, 0], ['next', 0], [{ action: 'next' }, 1], [{ action: 'nonsense' }, 1],
        [{ action: 'last' }, 3], [{ action: 'prev' }, 1],
      ];
      for (const [payload, want] of rows) {
        await page.evaluate((p) => window.hear('audience-key', p), payload);
        await page.waitForFunction((i) => Presenter.currentIndex === i, want);
      }
      assert.strictEqual(await page.evaluate(() => window.calls.some((c) => c[0] === 'close' || (c[0] === 'emit' && c[2].cmd === 'exit'))), false);
      await shows(page, { counter: '2 / 4', label: 'Facilitator', current: 'Cue', next: 'Slide 4', notes: 'No notes for this slide.' });
      await page.keyboard.press('v');
      await shows(page, { counter: '2 / 4', label: 'On screen', current: 'Slide 2', next: 'Slide 4', notes: 'No notes for this slide.' });
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.fullscreen === false);
      assert.deepStrictEqual(await page.evaluate(() => window.calls.filter((c) => c[0] === 'close')), []);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.calls.some((c) => c[0] === 'close'));
      assert.deepStrictEqual((await emitted(page)).at(-1), { cmd: 'exit' });
    });
  } finally {
    await b.close();
  }
});
