// Presenter: the presenter window of presenter view. It owns the slide number, the hidden-slide rules and
// the timed-advance clock; the room display in the main window only follows what this window says with
// `presenter-cmd`, and sends its own show keys here as `audience-key`. It shows the current slide (or its
// presenter-only companion), the slide that comes next, the notes, an elapsed clock and the countdown of a
// timed deck. Slides are untrusted: each is shown in a sandboxed frame through SlideFrame. The page calls
// the shell directly. Needs SlideFrame, SlideTiming, ShowKeys and ShowOrder.
'use strict';

const Presenter = (() => {
  const CLOCK_MS = 1000;
  // The countdown takes the warning colour this close to a timed move.
  const IMMINENT_SECONDS = 5;
  // The presenter's own panes are filled once the room display reports the move painted (see goToSlide),
  // or after this long when no report comes (the room failed to show it, or is gone).
  const PANES_AT_MOST_MS = 1000;
  const EMPTY_SETUP = Object.freeze({
    hidden: [], loop_show: false, advance: 'manual', default_seconds: null, durations: [], advances: [],
  });
  // The panes are previews of where a slide stands: its animations and transitions are shown at their end.
  // A pane is then drawn once per move rather than for every frame of its effects, which would otherwise
  // take the machine from the room display just as the next press makes it draw.
  const STILL_STYLE = '<style>*, *::before, *::after { animation-delay: 0s !important; '
    + 'animation-duration: 0s !important; transition-delay: 0s !important; transition-duration: 0s !important; }</style>';
  // Ahead of the slide's own text, so that it is in force before the slide's first frame.
  const still = (html) => STILL_STYLE + String(html);
  const END_DOC = '<!DOCTYPE html><html><head><meta charset="utf-8"><style>html, body { margin: 0; height: 100%; '
    + 'background: #0a0a1a; color: #6b7488; font-family: system-ui, sans-serif; display: flex; align-items: center; '
    + 'justify-content: center; font-size: 6vmin; }</style></head><body>End of presentation</body></html>';

  const $ = (id) => document.getElementById(id);
  const now = () => performance.now();
  const warn = (...a) => console.warn(...a);
  const fail = (...a) => console.error(...a);

  const state = {
    current: -1,
    total: 0,
    setup: EMPTY_SETUP,
    timer: null,
    dueAt: null,
    clockStart: 0,
    openedAt: now(),
    // Showing the room's slide in place of the companion; cleared on every move.
    audience: false,
    // The latest move, and the latest fill of the large pane (a toggle refills it without a move).
    moveSeq: 0,
    paintSeq: 0,
    // The current slide's record, as read for its move.
    info: null,
    // The move waiting for the room display to report its slide painted: {index, done()}.
    roomWait: null,
  };

  // ---- the shell ----

  function shell() {
    const s = globalThis.QuorShell;
    return s && s.core && typeof s.core.invoke === 'function' ? s : null;
  }

  function invoke(cmd, args) {
    const s = shell();
    if (!s) return Promise.reject(new Error('Vine cannot reach its back end from this page.'));
    try {
      return Promise.resolve(s.core.invoke(cmd, args === undefined ? {} : args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function ownWindow() {
    const s = shell();
    return s && s.window && typeof s.window.getCurrentWindow === 'function' ? s.window.getCurrentWindow() : null;
  }

  function emit(payload) {
    const s = shell();
    if (!s || !s.event) return;
    Promise.resolve()
      .then(() => s.event.emit('presenter-cmd', payload))
      .catch((e) => fail('[presenter] presenter-cmd not sent:', e));
  }

  // ---- theme ----

  async function applyTheme() {
    let setting = null;
    try {
      setting = await invoke('get_setting', { key: 'uiTheme' });
    } catch (e) {
      warn('[presenter] could not read ui theme:', e);
    }
    const root = document.documentElement;
    if (setting === 'light' || setting === 'dark') {
      root.dataset.theme = setting;
      return;
    }
    const media = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
    const follow = () => {
      root.dataset.theme = media && media.matches ? 'dark' : 'light';
    };
    follow();
    if (media && typeof media.addEventListener === 'function') media.addEventListener('change', follow);
  }

  // ---- running order ----

  const list = (v) => (Array.isArray(v) ? v : []);
  function setupFrom(s) {
    if (!s || typeof s !== 'object') return EMPTY_SETUP;
    return {
      hidden: list(s.hidden).filter((i) => Number.isInteger(i)),
      loop_show: s.loop_show === true,
      advance: s.advance === 'timed' ? 'timed' : 'manual',
      default_seconds: typeof s.default_seconds === 'number' ? s.default_seconds : null,
      durations: list(s.durations),
      advances: list(s.advances),
    };
  }

  const order = () => ({ total: state.total, hidden: state.setup.hidden, loop: state.setup.loop_show === true });
  const timingContext = () => ({
    advances: state.setup.advances, durations: state.setup.durations, defaultSeconds: state.setup.default_seconds,
    hidden: state.setup.hidden,
  });

  // ---- moves ----

  async function goToSlide(index, options) {
    const o = options || {};
    if (!Number.isInteger(index) || index < 0 || index >= state.total) return false;
    const seq = ++state.moveSeq;
    const stale = () => seq !== state.moveSeq;
    const before = state.current;
    if (!o.auto) state.clockStart = now() - SlideTiming.rebasedElapsedMs(index, timingContext());
    state.current = index;
    state.audience = false;
    state.info = null;
    armTimer();
    paintCountdown();
    // The room is told at once: what it shows does not wait for this window's panes, and a newer move
    // tells it again, so only the latest move's slide stays there. This window's panes wait until the room
    // has painted it: a run of quick presses fills them once, and their reads, hand-overs and drawing do
    // not compete with the room display while it draws the slide the room sees. The first move does not
    // wait: the room display shows that slide by itself and reports nothing for it; nor does a move to
    // the slide already there, which the room display has no need to make.
    const drawn = o.start || index === before ? null : roomDrawn(index);
    emit({ cmd: 'slide', index });
    if (drawn) await drawn;
    if (stale()) return false;
    try {
      const info = await invoke('get_slide_info', { index }).catch((e) => {
        warn('[presenter] slide record not read:', e);
        return null;
      });
      if (stale()) return false;
      state.info = info && typeof info === 'object' ? info : null;
      // The panes are filled together: each checks for a newer move before it draws. The counter and the
      // notes change once both have loaded, so the window never names one slide while it shows another.
      await Promise.all([renderCurrent(seq), renderNext(seq)]);
      if (stale()) return false;
      showNotes(state.info);
      $('counter').textContent = (index + 1) + ' / ' + state.total;
      document.body.focus({ preventScroll: true });
      return true;
    } catch (e) {
      if (!stale()) fail('[presenter] move failed:', e);
      return false;
    }
  }

  // Settles once the room display reports `index` painted, after PANES_AT_MOST_MS at the latest, or at
  // once when a newer move waits in its place.
  function roomDrawn(index) {
    if (state.roomWait) state.roomWait.done();
    return new Promise((resolve) => {
      const wait = {
        index,
        done() {
          clearTimeout(timer);
          if (state.roomWait === wait) state.roomWait = null;
          resolve();
        },
      };
      const timer = setTimeout(() => wait.done(), PANES_AT_MOST_MS);
      state.roomWait = wait;
    });
  }

  function onRoomShown(e) {
    const p = e && e.payload;
    const wait = state.roomWait;
    if (wait && p && typeof p === 'object' && p.index === wait.index) wait.done();
  }

  async function renderCurrent(seq) {
    const paint = ++state.paintSeq;
    const stale = () => seq !== state.moveSeq || paint !== state.paintSeq;
    const index = state.current;
    const audience = state.audience;
    let companion = null;
    if (!audience) {
      try {
        companion = await invoke('get_facilitator_slide', { index });
      } catch (e) {
        warn('[presenter] facilitator lookup failed:', e);
        companion = null;
      }
      if (stale()) return;
    }
    const pane = $('current-pane');
    const label = $('current-label');
    const frame = $('current-frame');
    const button = $('audience-btn');
    const hasCompanion = !!(state.info && state.info.has_facilitator === true);
    let html = companion;
    if (typeof companion === 'string' && companion !== '') {
      pane.classList.add('is-facilitator');
      label.textContent = 'Facilitator';
    } else {
      html = await invoke('get_slide', { index });
      if (stale()) return;
      pane.classList.remove('is-facilitator');
      label.textContent = audience ? 'On screen' : 'Current Slide';
    }
    button.hidden = !hasCompanion;
    button.textContent = audience ? 'My slide' : 'Audience view';
    await showIn(frame, html, index);
  }

  async function renderNext(seq) {
    const target = ShowOrder.nextVisible(state.current, 1, order());
    const frame = $('next-frame');
    if (target < 0) {
      await showIn(frame, END_DOC);
      return;
    }
    const html = await invoke('get_slide', { index: target });
    if (seq !== state.moveSeq) return;
    await showIn(frame, html, target);
  }

  // Shows a slide in a pane, settling once the pane has loaded it, when a later show took the pane
  // over or failed, or PANES_AT_MOST_MS later at the latest.
  function showIn(frame, html, slide) {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        frame.removeEventListener('load', done);
        resolve();
      };
      const timer = setTimeout(done, PANES_AT_MOST_MS);
      frame.addEventListener('load', done);
      SlideFrame.show(frame, still(html), Number.isInteger(slide) ? { slide } : undefined).then((said) => {
        if (!said) done();
      });
    });
  }

  function showNotes(info) {
    const box = $('notes-text');
    const notes = info && typeof info.notes === 'string' ? info.notes : '';
    const has = notes.trim() !== '';
    box.textContent = has ? notes : 'No notes for this slide.';
    box.classList.toggle('empty', !has);
  }

  function toggleAudience() {
    if (state.current < 0) return;
    state.audience = !state.audience;
    renderCurrent(state.moveSeq).catch((e) => fail('[presenter] slide not shown:', e));
  }

  // ---- show actions and keys ----

  async function fullscreen() {
    const w = ownWindow();
    if (!w || typeof w.isFullscreen !== 'function') return false;
    try {
      return (await w.isFullscreen()) === true;
    } catch (_) {
      return false;
    }
  }

  async function toggleFullscreen() {
    const w = ownWindow();
    if (!w) return;
    const on = await fullscreen();
    try {
      await w.setFullscreen(!on);
    } catch (e) {
      fail('[presenter] full screen not changed:', e);
    }
  }

  function step(direction) {
    const target = ShowOrder.nextVisible(state.current, direction, order());
    if (target >= 0) goToSlide(target);
  }

  async function runShowAction(action) {
    if (action === 'next') step(1);
    else if (action === 'prev') step(-1);
    else if (action === 'first') goToSlide(ShowOrder.first(order()));
    else if (action === 'last') goToSlide(ShowOrder.last(order()));
    else if (action === 'exit') {
      // One stray Escape never ends a talk: in full screen it only leaves full screen.
      if (await fullscreen()) {
        const w = ownWindow();
        Promise.resolve(w.setFullscreen(false)).catch((e) => fail('[presenter] full screen not left:', e));
        return;
      }
      emit({ cmd: 'exit' });
      const w = ownWindow();
      if (w) Promise.resolve(w.close()).catch((e) => fail('[presenter] window not closed:', e));
    }
  }

  function onKeyDown(e) {
    if (ShowKeys.handle(e, runShowAction)) return;
    if (ShowKeys.isEditable(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'v' || e.key === 'V') {
      e.preventDefault();
      toggleAudience();
    } else if (e.key === 'f' || e.key === 'F') {
      e.preventDefault();
      toggleFullscreen();
    }
  }

  // The room display may move the show, never end it: it ends presenter view itself.
  function onAudienceKey(e) {
    const p = e && e.payload;
    if (p && typeof p === 'object' && ShowKeys.NAVIGATION.includes(p.action)) runShowAction(p.action);
  }

  // ---- timed advance and clocks ----

  function cancelTimer() {
    if (state.timer !== null) clearTimeout(state.timer);
    state.timer = null;
    state.dueAt = null;
  }

  function armTimer() {
    cancelTimer();
    if (state.setup.advance !== 'timed' || state.current < 0) return;
    const delay = SlideTiming.delayMs(state.current, timingContext(), now() - state.clockStart);
    if (delay === null) return;
    const from = state.current;
    state.dueAt = now() + delay;
    state.timer = setTimeout(() => {
      state.timer = null;
      state.dueAt = null;
      const target = ShowOrder.nextVisible(from, 1, order());
      if (target < 0) return;
      // The deck came round: each pass is timed like the first.
      if (target <= from) state.clockStart = now();
      goToSlide(target, { auto: true });
    }, delay);
  }

  const two = (n) => String(n).padStart(2, '0');
  function clockText(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    return two(Math.floor(s / 3600)) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60);
  }

  function paintCountdown() {
    const box = $('countdown');
    if (state.dueAt === null) {
      box.hidden = true;
      box.classList.remove('imminent');
      return;
    }
    const left = Math.max(0, Math.round((state.dueAt - now()) / 1000));
    box.textContent = 'Next in ' + SlideTiming.format(left);
    box.classList.toggle('imminent', left <= IMMINENT_SECONDS);
    box.hidden = false;
  }

  function tick() {
    $('elapsed').textContent = clockText(now() - state.openedAt);
    paintCountdown();
  }

  // ---- start ----

  function startSlide() {
    const raw = new URLSearchParams(location.search).get('slide');
    const n = raw !== null && /^\d+$/.test(raw) ? Number(raw) : 0;
    return n < state.total ? n : 0;
  }

  async function start() {
    window.addEventListener('keydown', onKeyDown);
    $('prev-btn').addEventListener('click', () => runShowAction('prev'));
    $('next-btn').addEventListener('click', () => runShowAction('next'));
    $('audience-btn').addEventListener('click', toggleAudience);
    setInterval(tick, CLOCK_MS);
    tick();
    const s = shell();
    if (!s) return;
    if (s.event && typeof s.event.listen === 'function') {
      try {
        await s.event.listen('audience-key', onAudienceKey);
        await s.event.listen('room-shown', onRoomShown);
      } catch (e) {
        fail('[presenter] the room display cannot be heard:', e);
      }
    }
    await applyTheme();
    try {
      const total = await invoke('get_total_slides');
      state.total = Number.isInteger(total) && total > 0 ? total : 0;
    } catch (e) {
      fail('[presenter] get_total_slides failed:', e);
    }
    try {
      state.setup = setupFrom(await invoke('get_show_setup'));
    } catch (e) {
      fail('[presenter] get_show_setup failed:', e);
      state.setup = EMPTY_SETUP;
    }
    try {
      // The slides that stopped a page of the program show here with their scripts off too.
      const back = await invoke('unsaved_recovery');
      if (back && Array.isArray(back.stopped)) SlideFrame.setStopped(back.stopped);
    } catch (e) {
      warn('[presenter] the slides that stopped a page could not be read:', e);
    }
    await shapePanes();
    state.clockStart = now();
    // As the room display does: presenter view never opens on a hidden slide.
    await goToSlide(ShowOrder.firstVisible(startSlide(), order()), { start: true });
  }

  // A deck of a fixed size is shown at its shape in both panes, as the room display shows it.
  async function shapePanes() {
    let stored = null;
    try {
      stored = await invoke('get_slide_size');
    } catch (e) {
      fail('[presenter] get_slide_size failed:', e);
    }
    const size = stored && typeof SlideSize !== 'undefined' ? SlideSize.normalise(stored) : null;
    if (!size || size.mode !== 'fixed') return;
    const root = document.documentElement;
    root.style.setProperty('--qv-page-ratio', String(size.width / size.height));
    root.style.setProperty('--qv-page-aspect', SlideSize.aspect(size));
    root.classList.add('fixed-page');
  }

  start();

  return Object.freeze({
    IMMINENT_SECONDS,
    goToSlide,
    runShowAction,
    get currentIndex() { return state.current; },
    get total() { return state.total; },
    get moveSeq() { return state.moveSeq; },
  });
})();
