// The Transitions and Animate tabs' pickers and the Slide Show tab's controls on a page of their own, with
// the shared ribbon gallery and a stand-in for the editor and the back end.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

// The editor's side of the pickers, and a back end that records what it is asked.
function setUp(setup) {
  window.log = [];
  const ed = { source: null, value: null, edited: false, changed: 0, replays: 0, body: '<h1 data-qv-anim="rise">x</h1>', index: 0 };
  window.ed = ed;
  window.answers = { get_show_setup: setup, get_total_slides: 3, save_presentation: null };
  window.refusals = {};
  const invoke = async (cmd, args) => {
    window.log.push([cmd, args === undefined ? null : args]);
    if (window.refusals[cmd]) throw window.refusals[cmd];
    if (cmd === 'set_slide_hidden') return args.hidden;
    if (cmd === 'get_slide_raw') return { html: '<html><body><p data-qv-anim="pulse">p</p></body></html>', title: 'T' + args.index, notes: null };
    return Object.prototype.hasOwnProperty.call(window.answers, cmd) ? window.answers[cmd] : null;
  };
  const toast = (message, kind) => window.log.push(['toast', kind, message]);
  const $ = (id) => document.getElementById(id);
  window.tp = EffectPickers.transitions({
    el: { strip: $('transition-strip'), expander: $('transition-more'), panel: $('transition-panel'), select: $('slide-transition'),
      direction: $('transition-direction'), note: $('transition-note'), applyAll: $('transition-apply-all'), preview: $('transition-preview') },
    invoke, toast,
    editor: {
      importedSource: () => ed.source, importedValue: () => ed.value, setEdited: (v) => { ed.edited = v; },
      forgetImported: () => { ed.source = null; ed.value = null; }, markChanged: () => { ed.changed += 1; },
      bodyHtml: () => ed.body, replay: () => { ed.replays += 1; },
    },
  });
  const selected = () => document.getElementById('selected');
  window.selection = { none: false };
  window.ap = EffectPickers.animations({
    el: { strip: $('animation-strip'), expander: $('animation-more'), panel: $('animation-panel'), duration: $('anim-duration'),
      delay: $('anim-delay'), clear: $('anim-clear'), preview: $('anim-preview') },
    toast,
    selection: {
      startTag: () => (window.selection.none ? null : /^<[^>]*>/.exec(selected().outerHTML)[0]),
      mutate: async (change) => change(selected()),
    },
    replay: () => { ed.replays += 1; },
  });
  window.sc = ShowControls.create({
    invoke, toast, enter: async (i) => window.log.push(['enter', i]),
    editor: { currentIndex: () => ed.index, totalSlides: () => 3, saveCurrentSlide: async () => ed.saves !== false },
  });
}

const SETUP = { loop_show: true, advance: 'timed', default_seconds: 90, hidden: [1], durations: [null, null, 6],
  advances: [{ mode: 'after', seconds: 8 }, null, null] };

test('effect pickers and the Slide Show tab', async (t) => {
  const b = await openBrowser();
  const open = async () => {
    const page = await b.page();
    await page.goto(b.base + 'test/browser/fixtures/effects.html');
    await page.evaluate(setUp, SETUP);
    return page;
  };
  const transition = (page) => page.evaluate(() => ({
    value: document.getElementById('slide-transition').value,
    label: document.getElementById('slide-transition').selectedOptions[0].textContent,
    active: [...document.querySelectorAll('#transition-strip .active, #transition-panel .active')].map((x) => x.dataset.qvFx),
    directions: [...document.getElementById('transition-direction').options].map((o) => o.textContent),
    direction: document.getElementById('transition-direction').value,
    directionOff: document.getElementById('transition-direction').disabled,
    note: document.getElementById('transition-note').textContent,
    applyOff: document.getElementById('transition-apply-all').disabled,
  }));
  const log = (page, name) => page.evaluate((n) => window.log.filter((e) => e[0] === n), name);
  const toasts = (page) => page.evaluate(() => window.log.filter((e) => e[0] === 'toast').map((e) => e.slice(1)));

  try {
    await t.test('transitions: the select, an earlier build\'s name kept as stored, picking effects and directions', async () => {
      const page = await open();
      const options = await page.evaluate(() => [...document.getElementById('slide-transition').options].map((o) => [o.value, o.textContent]));
      assert.strictEqual(options.length, 19);
      assert.deepStrictEqual(options.slice(0, 3), [['', 'None'], ['fade', 'Fade'], ['dissolve', 'Dissolve']]);
      assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#transition-strip [data-qv-fx]')].map((x) => x.dataset.qvFx)),
        ['t:none', 't:fade', 't:push-left', 't:wipe-left', 't:zoom-in']);

      // A slide stored with an earlier build's name shows it, and is not rewritten by opening or saving.
      await page.evaluate(() => tp.showValue('slide-left'));
      let got = await transition(page);
      assert.deepStrictEqual([got.value, got.label, got.active, got.direction], ['slide-left', 'Push from left', ['t:push-left'], 'left']);
      assert.deepStrictEqual(got.directions, ['From left', 'From right', 'From top', 'From bottom']);
      assert.ok((await page.evaluate(() => tp.effectsCss())).startsWith('@keyframes qv-t-push-left {'));
      assert.deepStrictEqual(await page.evaluate(() => [ed.edited, ed.changed]), [false, 0]);

      // Wipe keeps the direction push had; Fade has none.
      await page.evaluate(() => tp.showValue('push-bottom'));
      await page.click('#strip-transition-wipe');
      got = await transition(page);
      assert.deepStrictEqual([got.value, got.active, got.direction], ['wipe-bottom', ['t:wipe-left'], 'bottom']);
      assert.deepStrictEqual(await page.evaluate(() => [ed.edited, ed.changed, ed.replays]), [true, 1, 1]);
      await page.click('#strip-transition-fade');
      got = await transition(page);
      assert.deepStrictEqual([got.value, got.directions, got.directionOff, got.note], ['fade', ['No options'], true, '']);
      // Zoom has no direction in common with fade: its own first name. PDF only approximates it.
      await page.click('#strip-transition-zoom');
      got = await transition(page);
      assert.deepStrictEqual([got.value, got.direction, got.note], ['zoom-in', 'in', 'PDF has no match for this; it exports as Fly.']);
      await page.selectOption('#transition-direction', 'out');
      assert.strictEqual((await transition(page)).value, 'zoom-out');
      // The whole library opens under the expander; None leaves an empty value.
      await page.click('#transition-more');
      assert.strictEqual(await page.locator('#transition-panel [data-qv-fx]').count(), 10);
      assert.strictEqual(await page.textContent('#tile-transition-flip .gallery-note'), 'PDF: Fade');
      await page.click('#tile-transition-none');
      assert.deepStrictEqual([(await transition(page)).value, (await transition(page)).active], ['', ['t:none', 't:none']]);
      assert.strictEqual(await page.evaluate(() => tp.effectsCss()), await page.evaluate(() => Animations.cssForNames(['rise'])));
      // Changed in the select itself: marked changed and replayed, the edited flag left to the save.
      await page.evaluate(() => { ed.edited = false; });
      await page.selectOption('#slide-transition', 'box');
      assert.deepStrictEqual(await page.evaluate(() => [ed.edited, document.getElementById('transition-direction').disabled]), [false, true]);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('transitions: imported PowerPoint values, the note, Apply to All, and tiles that play on hover', async () => {
      const page = await open();
      await page.evaluate(() => {
        ed.source = { effect: 'vortex', unsupported: true, retained: true, durationMs: 1500 };
        ed.value = 'pptx:vortex|fade';
        tp.showValue('pptx:vortex|fade');
      });
      let got = await transition(page);
      assert.deepStrictEqual([got.value, got.label, got.active, got.applyOff], ['pptx:vortex|fade', 'PowerPoint vortex (imported)', ['t:fade'], true]);
      assert.match(got.note, /^PowerPoint vortex is not played here\. The file's Fade fallback is shown\. .*imported duration \(1\.5s\)/);
      assert.ok((await page.evaluate(() => tp.effectsCss())).includes('animation: qv-t-fade 1.5s both'));
      assert.deepStrictEqual(await page.evaluate(() => tp.applyToAll()), false);
      assert.deepStrictEqual((await toasts(page)).pop(), ['error', 'Choose a supported transition before applying it to all slides.']);

      await page.evaluate(() => { ed.source = null; ed.value = 'pptx:ripple'; tp.showValue('pptx:ripple'); });
      got = await transition(page);
      assert.deepStrictEqual([got.active, got.directionOff], [[], true]);
      assert.strictEqual(got.note, 'This PowerPoint effect is not played here; its original is retained for PowerPoint export while transition settings are unchanged.');

      // Picking a transition forgets the imported one: no imported duration from then on.
      await page.evaluate(() => { ed.source = { retained: true, durationMs: 1500 }; ed.value = 'fade'; tp.showValue('fade'); });
      assert.ok((await page.evaluate(() => tp.effectsCss())).includes('1.5s'));
      await page.click('#strip-transition-push');
      assert.deepStrictEqual(await page.evaluate(() => [ed.source, tp.effectsCss().includes('0.4s')]), [null, true]);
      await page.click('#transition-apply-all');
      await page.waitForFunction(() => window.log.some((e) => e[0] === 'toast' && e[2] === 'Transition applied to all slides'));
      const saves = await log(page, 'save_slide');
      assert.deepStrictEqual(saves.map((s) => [s[1].index, s[1].transition, s[1].transitionEdited, s[1].title]),
        [[0, 'push-left', true, 'T0'], [1, 'push-left', true, 'T1'], [2, 'push-left', true, 'T2']]);
      assert.ok(saves.every((s) => s[1].effectsCss.endsWith('[data-qv-anim="pulse"] { animation: qv-a-pulse 0.6s forwards }')));

      assert.ok((await page.textContent('#effects-gallery-css')).includes('[data-qv-fx="t:push-left"]:hover .transition-demo'));
      await page.hover('#strip-transition-wipe');
      assert.strictEqual(await page.evaluate(() => getComputedStyle(document.querySelector('#strip-transition-wipe .transition-demo')).animationName), 'qv-t-wipe-left');
      // Preview replays: both preview frames are cleared before the redraw.
      await page.evaluate(() => {
        for (const f of document.querySelectorAll('iframe')) SlideFrame.show(f, '<p>old</p>');
        EffectPickers.replay({ frames: [...document.querySelectorAll('iframe')], redraw: () => { window.redrawn = [...document.querySelectorAll('iframe')].map((f) => SlideFrame.shownIn(f).includes('old')); } });
      });
      await page.waitForFunction(() => window.redrawn);
      assert.deepStrictEqual(await page.evaluate(() => window.redrawn), [false, false]);
    });

    await t.test('animations: the current effect, applying with timing, retiming, defaults leaving nothing, clearing', async () => {
      const page = await open();
      const element = () => page.evaluate(() => {
        const el = document.getElementById('selected');
        return { anim: el.getAttribute('data-qv-anim'), style: el.getAttribute('style'), cls: el.getAttribute('class') };
      });
      const active = () => page.evaluate(() => [...document.querySelectorAll('#animation-strip .active, #animation-panel .active')].map((x) => x.dataset.qvFx));
      assert.deepStrictEqual(await page.evaluate(() => [...document.getElementById('anim-duration').options].map((o) => [o.value, o.textContent])),
        [['', 'Default 0.6s'], ['0.3s', '0.3s'], ['0.6s', '0.6s'], ['1s', '1s'], ['1.5s', '1.5s']]);
      assert.deepStrictEqual(await page.evaluate(() => [...document.getElementById('anim-delay').options].map((o) => o.textContent)),
        ['No delay', '0.2s', '0.4s', '0.8s']);
      // An earlier build's class names the effect.
      assert.deepStrictEqual(await active(), ['a:rise']);

      await page.selectOption('#anim-delay', '0.4s');
      await page.click('#strip-animation-fly-in-left');
      assert.deepStrictEqual(await element(), { anim: 'fly-in-left', style: 'animation-delay: 0.4s;', cls: 'card qv-anim-rise' });
      assert.deepStrictEqual(await active(), ['a:fly-in-left']);
      assert.deepStrictEqual((await toasts(page)).pop(), ['success', 'Animation applied']);
      await page.selectOption('#anim-duration', '1s');
      assert.deepStrictEqual((await element()).style, 'animation-delay: 0.4s; animation-duration: 1s;');
      await page.selectOption('#anim-duration', '');
      await page.selectOption('#anim-delay', '0s');
      assert.deepStrictEqual(await element(), { anim: 'fly-in-left', style: null, cls: 'card qv-anim-rise' });

      await page.click('#animation-more');
      assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#animation-panel .gallery-group')].map((g) => g.textContent)), ['Entrance', 'Emphasis']);
      await page.click('#tile-animation-pulse');
      assert.strictEqual((await element()).anim, 'pulse');
      await page.click('#anim-clear');
      assert.deepStrictEqual(await element(), { anim: null, style: null, cls: 'card' });
      assert.deepStrictEqual((await toasts(page)).pop(), ['success', 'Animation cleared']);
      assert.deepStrictEqual(await active(), []);
      // With nothing selected nothing is written.
      await page.evaluate(() => { window.selection.none = true; });
      await page.click('#strip-animation-rise');
      assert.strictEqual((await element()).anim, null);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('the Slide Show tab: the setup, the open slide\'s timing and Hidden switch, clearing, and starting', async () => {
      const page = await open();
      await page.evaluate(() => sc.load());
      const view = () => page.evaluate(() => {
        const v = (id) => document.getElementById(id);
        return { loop: v('show-loop').checked, advance: v('show-advance').value, seconds: v('show-advance-seconds').value,
          mode: v('slide-advance-mode').value, value: v('slide-advance-value').value, valueShown: !v('slide-advance-value').hidden,
          note: v('slide-advance-note').textContent, hidden: v('show-hide-slide').checked, label: v('show-hide-slide-label').textContent,
          off: v('slide-advance-mode').disabled };
      });
      assert.deepStrictEqual(await view(), { loop: true, advance: 'timed', seconds: '1:30', mode: 'after', value: '8s', valueShown: true,
        note: '', hidden: false, label: 'Shown', off: false });
      await page.evaluate(async () => { ed.index = 2; await sc.slideLoaded(); });
      assert.deepStrictEqual(await view(), { loop: true, advance: 'timed', seconds: '1:30', mode: 'manual', value: '', valueShown: false,
        note: 'After 6s (rehearsed)', hidden: false, label: 'Shown', off: false });
      await page.evaluate(async () => { ed.index = 1; await sc.slideLoaded(); });
      assert.deepStrictEqual([(await view()).note, (await view()).hidden, (await view()).label], ['After 1:30 (deck)', true, 'Hidden']);

      // Hold each: unreadable text stays, marked; readable text is stored and written back.
      await page.fill('#show-advance-seconds', 'soon');
      await page.press('#show-advance-seconds', 'Enter');
      await page.dispatchEvent('#show-advance-seconds', 'change');
      assert.deepStrictEqual(await page.evaluate(() => document.getElementById('show-advance-seconds').className), 'rejected');
      assert.deepStrictEqual((await toasts(page)).pop(), ['error', 'Try 8s, 90, or 1:30']);
      assert.deepStrictEqual(await log(page, 'set_show_setup'), []);
      await page.fill('#show-advance-seconds', '2 min');
      await page.dispatchEvent('#show-advance-seconds', 'change');
      await page.waitForFunction(() => window.log.some((e) => e[0] === 'set_show_setup'));
      assert.deepStrictEqual((await log(page, 'set_show_setup')).pop()[1], { loopShow: true, advance: 'timed', advanceSeconds: 120 });
      assert.deepStrictEqual([(await view()).seconds, await page.evaluate(() => document.getElementById('show-advance-seconds').className)], ['2:00', '']);

      // The slide's own timing.
      await page.selectOption('#slide-advance-mode', 'at');
      assert.deepStrictEqual(await log(page, 'set_slide_advance'), [], 'an empty box stores nothing');
      await page.fill('#slide-advance-value', '1:02:03');
      await page.dispatchEvent('#slide-advance-value', 'change');
      await page.waitForFunction(() => window.log.some((e) => e[0] === 'set_slide_advance'));
      assert.deepStrictEqual((await log(page, 'set_slide_advance')).pop()[1], { index: 1, mode: 'at', seconds: 3723 });
      assert.strictEqual((await view()).note, '');
      await page.fill('#slide-advance-value', 'later');
      await page.dispatchEvent('#slide-advance-value', 'change');
      assert.deepStrictEqual((await toasts(page)).pop(), ['error', 'Try 8s, 90, or 1:30']);
      await page.evaluate(() => { window.refusals.set_slide_advance = 'A slide has to be held for longer than that'; });
      await page.selectOption('#slide-advance-mode', 'after');
      await page.fill('#slide-advance-value', '0');
      await page.dispatchEvent('#slide-advance-value', 'change');
      await page.waitForFunction(() => window.log.some((e) => e[0] === 'toast' && e[2] === 'A slide has to be held for longer than that'));
      await page.evaluate(() => { delete window.refusals.set_slide_advance; });
      await page.selectOption('#slide-advance-mode', 'manual');
      await page.waitForFunction(() => window.log.filter((e) => e[0] === 'set_slide_advance').length >= 3);
      assert.deepStrictEqual((await log(page, 'set_slide_advance')).pop()[1], { index: 1, mode: null, seconds: null });
      assert.strictEqual((await view()).note, 'After 2:00 (deck)');

      // On click for the whole deck: the timing controls rest.
      await page.selectOption('#show-advance', 'manual');
      assert.deepStrictEqual([(await view()).off, (await view()).note], [true, '']);
      assert.deepStrictEqual((await log(page, 'set_show_setup')).pop()[1], { loopShow: true, advance: 'manual', advanceSeconds: 120 });

      // The last shown slide cannot be hidden: the switch goes back.
      await page.evaluate(() => { window.refusals.set_slide_hidden = 'That is the last slide still showing'; });
      await page.click('#show-hide-slide');
      await page.waitForFunction(() => window.log.some((e) => e[0] === 'toast' && e[2] === 'That is the last slide still showing'));
      assert.deepStrictEqual([(await view()).hidden, (await view()).label], [true, 'Hidden']);

      await page.click('#show-clear-timings');
      await page.waitForFunction(() => window.log.some((e) => e[0] === 'toast' && e[2] === 'Rehearsed timings cleared'));
      assert.deepStrictEqual((await log(page, 'set_slide_duration')).map((e) => e[1]), [0, 1, 2].map((index) => ({ index, seconds: 0 })));

      // Starting: the slide and the deck saved first; Rehearse turns rehearsal on and starts at the top.
      await page.evaluate(() => { window.log.length = 0; });
      await page.click('#show-from-current');
      await page.click('#show-rehearse');
      await page.waitForFunction(() => window.log.filter((e) => e[0] === 'enter').length === 2);
      assert.deepStrictEqual(await page.evaluate(() => window.log.map((e) => e[0] === 'toast' ? e[2] : e[0] === 'enter' ? 'enter ' + e[1] : e[0])),
        ['save_presentation', 'enter 1', 'save_presentation', "Rehearsing. Each slide's time is saved as you move on.", 'enter 0']);
      assert.strictEqual(await page.evaluate(() => window.__qvRehearse), true);
      await page.evaluate(() => { window.log.length = 0; ed.saves = false; });
      await page.click('#show-from-beginning');
      await page.waitForTimeout(100);
      assert.deepStrictEqual(await page.evaluate(() => window.log), []);
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
