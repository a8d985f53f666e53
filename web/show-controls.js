// ShowControls: the Slide Show tab. The deck's show setup (loop, advance on click or on timings, the time
// each slide is held by default), the open slide's own timing and Hidden switch, clearing rehearsed times,
// and the buttons that start a show: From Beginning, From Current and Rehearse Timings. Every slide is
// timed through SlideTiming, so what the tab says is what the show does.
// Needs SlideTiming; calls the viewer's enterViewerFromEditor through the function it is given.
'use strict';

const ShowControls = (() => {
  const TRY_AGAIN = 'Try 8s, 90, or 1:30';
  const REHEARSING = "Rehearsing. Each slide's time is saved as you move on.";
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // options: {invoke, toast, enter (start index), doc,
  //           editor: {currentIndex(), totalSlides(), saveCurrentSlide() → promise of true when saved},
  //           hiddenChanged(index, hidden) (the narration's announcement, where the build has it)}
  function create(options) {
    const o = options || {};
    const doc = o.doc || document;
    const $ = (id) => doc.getElementById(id);
    const el = {
      loop: $('show-loop'), advance: $('show-advance'), seconds: $('show-advance-seconds'),
      mode: $('slide-advance-mode'), value: $('slide-advance-value'), note: $('slide-advance-note'),
      clear: $('show-clear-timings'), hidden: $('show-hide-slide'), hiddenLabel: $('show-hide-slide-label'),
      fromBeginning: $('show-from-beginning'), fromCurrent: $('show-from-current'), rehearse: $('show-rehearse'),
    };
    const toast = (message, kind) => {
      if (typeof o.toast === 'function') o.toast(message, kind);
    };
    const editor = o.editor || {};
    const index = () => (typeof editor.currentIndex === 'function' ? editor.currentIndex() : 0);
    let setup = { loop_show: false, advance: 'manual', default_seconds: null, hidden: [], durations: [], advances: [] };

    const timed = () => setup.advance === 'timed';
    const context = () => ({ advances: setup.advances, durations: setup.durations, defaultSeconds: setup.default_seconds, hidden: setup.hidden });

    function reject(box, rejected) {
      if (box) box.classList.toggle('rejected', rejected);
    }

    async function readSetup() {
      try {
        const s = await o.invoke('get_show_setup');
        if (s && typeof s === 'object') {
          setup = {
            loop_show: s.loop_show === true, advance: s.advance === 'timed' ? 'timed' : 'manual',
            default_seconds: typeof s.default_seconds === 'number' ? s.default_seconds : null,
            hidden: Array.isArray(s.hidden) ? s.hidden : [], durations: Array.isArray(s.durations) ? s.durations : [],
            advances: Array.isArray(s.advances) ? s.advances : [],
          };
        }
      } catch (e) {
        console.error('[quorvine] show setup not read:', e);
      }
    }

    // ---- the deck's setup ----

    function drawSetup() {
      if (el.loop) el.loop.checked = setup.loop_show;
      if (el.advance) el.advance.value = setup.advance;
      if (el.seconds) {
        el.seconds.value = setup.default_seconds === null ? '' : SlideTiming.format(setup.default_seconds);
        reject(el.seconds, false);
      }
    }

    async function writeSetup() {
      try {
        await o.invoke('set_show_setup', { loopShow: setup.loop_show, advance: setup.advance || 'manual', advanceSeconds: setup.default_seconds });
      } catch (e) {
        toast('Could not save the show setup: ' + errText(e), 'error');
      }
    }

    // ---- the open slide ----

    function drawSlide() {
      const i = index();
      const own = SlideTiming.normalise(setup.advances[i]);
      if (el.mode) el.mode.value = own ? own.mode : 'manual';
      if (el.value) {
        el.value.hidden = !own;
        el.value.value = own ? SlideTiming.format(own.seconds) : '';
        reject(el.value, false);
      }
      const hidden = setup.hidden.includes(i);
      if (el.hidden) el.hidden.checked = hidden;
      if (el.hiddenLabel) el.hiddenLabel.textContent = hidden ? 'Hidden' : 'Shown';
      drawNote();
      for (const c of [el.seconds, el.mode, el.value]) if (c) c.disabled = !timed();
    }

    // Said only when the slide leaves by a time it did not set itself: a slide on click may still leave.
    function drawNote() {
      if (!el.note) return;
      const t = timed() ? SlideTiming.resolve(index(), context()) : null;
      el.note.textContent = t && (t.source === 'rehearsed' || t.source === 'deck') ? SlideTiming.describe(t) : '';
    }

    async function load() {
      await readSetup();
      drawSetup();
      drawSlide();
    }

    async function slideLoaded() {
      await readSetup();
      drawSlide();
    }

    async function secondsChanged() {
      const text = el.seconds.value;
      if (text.trim() === '') {
        setup.default_seconds = null;
      } else {
        const s = SlideTiming.parse(text);
        if (s === null || s <= 0) {
          reject(el.seconds, true);
          toast(TRY_AGAIN, 'error');
          return;
        }
        setup.default_seconds = s;
        el.seconds.value = SlideTiming.format(s);
      }
      reject(el.seconds, false);
      await writeSetup();
      drawNote();
    }

    async function slideTimingChanged() {
      const i = index();
      const mode = el.mode ? el.mode.value : 'manual';
      if (el.value) el.value.hidden = mode === 'manual';
      if (mode === 'manual') {
        try {
          await o.invoke('set_slide_advance', { index: i, mode: null, seconds: null });
          setup.advances[i] = null;
          if (el.value) el.value.value = '';
        } catch (e) {
          toast('Could not clear the timing: ' + errText(e), 'error');
        }
        drawNote();
        return;
      }
      const text = el.value ? el.value.value : '';
      if (text.trim() === '') return;
      const seconds = SlideTiming.parse(text);
      if (seconds === null) {
        reject(el.value, true);
        toast(TRY_AGAIN, 'error');
        return;
      }
      try {
        await o.invoke('set_slide_advance', { index: i, mode, seconds });
        setup.advances[i] = { mode, seconds };
        el.value.value = SlideTiming.format(seconds);
        reject(el.value, false);
      } catch (e) {
        toast(errText(e), 'error');
      }
      drawNote();
    }

    async function clearTimings() {
      try {
        const total = typeof editor.totalSlides === 'function' ? editor.totalSlides() : await o.invoke('get_total_slides');
        for (let i = 0; i < total; i += 1) await o.invoke('set_slide_duration', { index: i, seconds: 0 });
        setup.durations = [];
        toast('Rehearsed timings cleared', 'success');
      } catch (e) {
        toast('Could not clear timings: ' + errText(e), 'error');
      }
      drawNote();
    }

    async function hiddenChanged() {
      const i = index();
      const want = el.hidden.checked;
      try {
        const now = await o.invoke('set_slide_hidden', { index: i, hidden: want });
        setup.hidden = setup.hidden.filter((h) => h !== i);
        if (now === true) setup.hidden.push(i);
        if (typeof o.hiddenChanged === 'function') o.hiddenChanged(i, now === true);
      } catch (e) {
        toast(errText(e), 'error');
      }
      drawSlide();
    }

    // ---- starting a show ----

    // The open slide's pending edits and the deck are saved first; nothing starts when a save fails.
    async function present(start, rehearse) {
      if (typeof editor.saveCurrentSlide === 'function' && !(await editor.saveCurrentSlide())) return false;
      try {
        await o.invoke('save_presentation');
      } catch (e) {
        toast('Could not save the presentation: ' + errText(e), 'error');
        return false;
      }
      if (rehearse) {
        globalThis.__qvRehearse = true;
        toast(REHEARSING, 'info');
      }
      if (typeof o.enter === 'function') await o.enter(start);
      return true;
    }

    const on = (control, kind, fn) => {
      if (control) control.addEventListener(kind, () => { fn(); });
    };
    on(el.loop, 'change', () => {
      setup.loop_show = el.loop.checked;
      return writeSetup();
    });
    on(el.advance, 'change', () => {
      setup.advance = el.advance.value === 'timed' ? 'timed' : 'manual';
      drawSlide();
      return writeSetup();
    });
    on(el.seconds, 'change', secondsChanged);
    on(el.mode, 'change', slideTimingChanged);
    on(el.value, 'change', slideTimingChanged);
    on(el.clear, 'click', clearTimings);
    on(el.hidden, 'change', hiddenChanged);
    on(el.fromBeginning, 'click', () => present(0, false));
    on(el.fromCurrent, 'click', () => present(index(), false));
    on(el.rehearse, 'click', () => present(0, true));

    return Object.freeze({
      load, slideLoaded, present,
      fromBeginning: () => present(0, false),
      fromCurrent: () => present(index(), false),
      rehearse: () => present(0, true),
      get setup() { return setup; },
    });
  }

  return Object.freeze({ TRY_AGAIN, REHEARSING, create });
})();
