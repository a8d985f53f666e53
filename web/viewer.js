// Viewer: the slide show of the main window. It fills the window with the current slide, moves through the
// running order by keys, clicks inside the slide and timers, skips hidden slides, loops when the deck says
// so, rehearses, and leaves each slide's own transition and animations to its document. Slides are
// untrusted: each is shown in a sandboxed frame and speaks only through the bridge's messages, which are
// checked here for their sender and read as data.
// Needs SlideFrame, Transitions, SlideTiming, ShowKeys, ShowOrder and ShowBridge; calls the boot script's
// showViewer and showEditor, which call back initPenIcon, hidePenIcon, stopNarration and viewerLeft.
'use strict';

const Viewer = (() => {
  // A move that never reported its frame load stops blocking navigation after this long.
  const STUCK_TRANSITION_MS = 2500;
  // A move settles this long after its swap: presses during it are dropped, not queued.
  const LOCK_RELEASE_MS = 450;
  const PEN_HIDE_MS = 5000;
  // While a timed move waits for the previous one to settle.
  const TIMER_RETRY_MS = 50;
  // While the room display waits for its show to start before following the presenter.
  const FOLLOW_POLL_MS = 40;
  // How often a gesture left over from before a slide arrived is checked for having run out.
  const ACTIVATION_POLL_MS = 200;
  // The keys a slide may hand back to the show: navigation and Escape, never an editor shortcut.
  const RELAYABLE_KEYS = Object.freeze(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown',
    'Home', 'End', ' ', 'Spacebar', 'Enter', 'Escape', 'Backspace']);
  const EMPTY_SETUP = Object.freeze({
    hidden: [], loop_show: false, advance: 'manual', default_seconds: null, durations: [], advances: [],
  });

  // ---- back end and window ----

  const io = typeof DeckIO !== 'undefined' ? DeckIO : null;

  function invoke(cmd, args) {
    if (io) return io.invoke(cmd, args);
    const s = globalThis.QuorShell;
    if (!s || !s.core || typeof s.core.invoke !== 'function') return Promise.reject(new Error('Vine cannot reach its back end from this page.'));
    try {
      return Promise.resolve(s.core.invoke(cmd, args === undefined ? {} : args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function currentWindow() {
    try {
      if (io) return io.getCurrentWindow();
      const s = globalThis.QuorShell;
      return s && s.window && typeof s.window.getCurrentWindow === 'function' ? s.window.getCurrentWindow() : null;
    } catch (_) {
      return null;
    }
  }

  const windowFn = (name) => (typeof globalThis[name] === 'function' ? globalThis[name] : null);
  const $ = (id) => document.getElementById(id);
  const now = () => performance.now();
  const warn = (...a) => console.warn('[quorvine]', ...a);
  const fail = (...a) => console.error('[quorvine]', ...a);

  // ---- state ----

  const state = {
    on: false,
    // Where the show was started from: "editor", or null.
    from: null,
    current: -1,
    // The slide whose frame is on screen; it differs from current while a move loads.
    shown: -1,
    total: 0,
    active: null,
    buffer: null,
    lockAt: null,
    // Counts moves, so that a load or a lock release of an earlier move is recognised as stale.
    move: 0,
    setup: EMPTY_SETUP,
    presenterView: false,
    // In presenter view: where the room display's keys go ({key(action), exit()}), the index the
    // presenter asked for last and not shown yet, and whether the one loop that follows it is running.
    relay: null,
    followWanted: null,
    following: false,
    // The hidden frame's load under way: { at, done }, until its load event.
    loading: null,
    // The show has started but its first slide has not been asked for: the count is not known yet.
    starting: false,
    joined: null,
    effectsDismissed: false,
    timer: null,
    clockStart: 0,
    rehearsalAt: null,
    fullscreen: false,
    penTimer: null,
    // Whether a gesture the window has now was made after the slide on screen arrived.
    gestureFresh: false,
    activationPoll: null,
    // Per slide frame: the token its current load's bridge signs with.
    tokens: new WeakMap(),
    // Slides made ahead for the next move, by index: { promise of what `readSlide` answers, done }.
    ahead: new Map(),
  };

  function randomToken() {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  // Narration playback (a later part of the program) plugs in here; without it a deck has no sound.
  let narration = { load() {}, seek() {}, stop() {}, drives: () => false };

  function frames() {
    if (!state.active || !state.buffer) {
      const a = $('frame-a');
      const b = $('frame-b');
      if (!a || !b) return false;
      state.active = b.classList.contains('active') ? b : a;
      state.buffer = state.active === a ? b : a;
    }
    return true;
  }

  const order = () => ({ total: state.total, hidden: state.setup.hidden, loop: state.setup.loop_show === true });
  const timingContext = () => ({
    advances: state.setup.advances, durations: state.setup.durations, defaultSeconds: state.setup.default_seconds,
    hidden: state.setup.hidden,
  });

  const list = (v) => (Array.isArray(v) ? v : []);
  async function readSetup() {
    try {
      const s = await invoke('get_show_setup');
      if (!s || typeof s !== 'object') return EMPTY_SETUP;
      return {
        hidden: list(s.hidden).filter((i) => Number.isInteger(i)),
        loop_show: s.loop_show === true,
        advance: s.advance === 'timed' ? 'timed' : 'manual',
        default_seconds: typeof s.default_seconds === 'number' ? s.default_seconds : null,
        durations: list(s.durations),
        advances: list(s.advances),
      };
    } catch (e) {
      fail('show setup not read:', e);
      return EMPTY_SETUP;
    }
  }

  // The deck's page in the show: a fixed size is letterboxed at its own shape in the window (black bands
  // where the window is wider or taller), as PowerPoint shows a 4:3 deck on a 16:9 screen; a responsive
  // deck fills the window.
  function shapeViewport(size) {
    const viewport = $('viewport');
    if (!viewport) return;
    const n = size && typeof SlideSize !== 'undefined' ? SlideSize.normalise(size) : size;
    const w = n ? Number(n.width) : 0;
    const h = n ? Number(n.height) : 0;
    if (n && n.mode === 'fixed' && w > 0 && h > 0 && Number.isFinite(w / h)) {
      viewport.style.setProperty('--qv-page-ratio', String(w / h));
      viewport.classList.add('fixed-page');
    } else {
      viewport.style.removeProperty('--qv-page-ratio');
      viewport.classList.remove('fixed-page');
    }
  }

  async function readPageSize() {
    try {
      return await invoke('get_slide_size');
    } catch (e) {
      fail('slide size not read:', e);
      return null;
    }
  }

  // ---- starting and leaving ----

  async function enterViewerFromEditor(start) {
    if (state.on || !frames()) return false;
    state.on = true;
    state.starting = true;
    state.from = 'editor';
    const showViewer = windowFn('showViewer');
    if (showViewer) showViewer();
    else $('viewport').hidden = false;
    state.current = -1;
    state.shown = -1;
    state.lockAt = null;
    state.loading = null;
    for (const pending of state.ahead.values()) releaseAhead(pending);
    state.ahead.clear();
    state.clockStart = now();
    state.gestureFresh = false;
    let total;
    try {
      total = await invoke('get_total_slides');
    } catch (e) {
      fail('the show could not start:', e);
      state.starting = false;
      leaveToEditor();
      return false;
    }
    const [setup, size] = await Promise.all([readSetup(), readPageSize()]);
    if (!state.on) {
      state.starting = false;
      return false;
    }
    shapeViewport(size);
    state.total = Number.isInteger(total) && total > 0 ? total : 0;
    state.setup = setup;
    narration.load({ presenterView: state.presenterView });
    const preferred = Number.isInteger(start) && start >= 0 && start < state.total ? start : 0;
    // The show clock starts with the show.
    state.clockStart = now();
    const opening = showSlide(ShowOrder.firstVisible(preferred, order()));
    state.starting = false;
    await opening;
    armTimer();
    return true;
  }

  // Every way out of the show: the sound stops, no timer is left to fire, and no slide keeps running.
  function stop() {
    dropJoined();
    if (!state.on) return;
    endRehearsal();
    state.on = false;
    state.starting = false;
    state.followWanted = null;
    state.move += 1;
    state.lockAt = null;
    state.loading = null;
    cancelTimer();
    stopActivationPoll();
    try {
      narration.stop();
    } catch (e) {
      fail('narration did not stop:', e);
    }
    hideEffectsNotice();
    hidePenIcon();
    for (const pending of state.ahead.values()) releaseAhead(pending);
    state.ahead.clear();
    if (frames()) {
      for (const f of [state.active, state.buffer]) {
        f.onload = null;
        state.tokens.delete(f);
        SlideFrame.show(f, '');
      }
    }
  }

  function leaveToEditor() {
    const last = state.shown >= 0 ? state.shown : state.current;
    stop();
    const showEditor = windowFn('showEditor');
    if (showEditor) showEditor();
    else $('viewport').hidden = true;
    const editor = globalThis.Editor;
    if (last >= 0 && editor && typeof editor.loadSlide === 'function' && editor.currentSlideIndex !== last) {
      Promise.resolve(editor.loadSlide(last)).catch((e) => fail('the editor did not open slide', last + 1, e));
    }
  }

  // ---- moving ----

  const locked = () => state.lockAt !== null && now() - state.lockAt < STUCK_TRANSITION_MS;

  async function showSlide(index, options) {
    const o = options || {};
    // A joined talk shows the relay's slides only, never the open deck's.
    if (state.joined) return false;
    if (!state.on || !Number.isInteger(index) || index < 0 || index >= state.total) return false;
    const t = now();
    // A move the presenter window asked for replaces whatever move is under way.
    if (state.lockAt !== null && !o.follow) {
      if (t - state.lockAt < STUCK_TRANSITION_MS) return false;
      warn('slide transition never reported a load; unlocking navigation');
    }
    state.lockAt = t;
    const move = ++state.move;
    creditRehearsal();
    if (!o.auto) state.clockStart = t - SlideTiming.rebasedElapsedMs(index, timingContext());
    if (!o.fromTrack) narration.seek(index);
    state.current = index;
    if (rehearsing() && state.rehearsalAt === null) state.rehearsalAt = t;
    armTimer();
    const streamShow = windowFn('__qvStreamShow');
    if (streamShow) {
      try {
        streamShow(index);
      } catch (_) {
        // a broken stream never stops the talk
      }
    }
    try {
      const ahead = state.ahead.get(index);
      state.ahead.delete(index);
      // What could not be made ahead is tried again now: the read may have failed only then.
      let ready = ahead ? await ahead.promise : null;
      if (!ready && move === state.move) ready = await readSlide(index);
      if (move !== state.move) {
        if (ready) SlideFrame.release(ready.handle);
        return false;
      }
      if (!ready) throw new Error('slide ' + (index + 1) + ' could not be prepared');
      // An earlier move's document still loading into the hidden frame (presenter view replaces moves
      // under way) is let finish first: pointing the frame elsewhere mid-load could let that load's end
      // be taken for this one's. It is not swapped in: its move is no longer the latest.
      if (state.loading) {
        await loadEnded(state.loading);
        if (move !== state.move) {
          SlideFrame.release(ready.handle);
          return false;
        }
      }
      const frame = state.buffer;
      let ended;
      const loading = { at: now(), done: new Promise((r) => { ended = r; }) };
      // The handler before the document: a frame that loads first would never report.
      frame.onload = () => {
        frame.onload = null;
        if (state.loading === loading) state.loading = null;
        ended();
        if (move === state.move && state.on) swap(frame, index, ready.record, move);
      };
      state.loading = loading;
      state.tokens.set(frame, ready.token);
      SlideFrame.showStaged(frame, ready.handle);
      return true;
    } catch (e) {
      fail('showSlide failed:', e);
      if (move === state.move) {
        // The slide on screen stays, and so does the place in the running order.
        state.lockAt = null;
        state.current = state.shown;
        armTimer();
      }
      return false;
    }
  }

  // The end of a frame load, or the point past which it is taken never to report.
  async function loadEnded(loading) {
    const left = loading.at + STUCK_TRANSITION_MS - now();
    let timer = null;
    if (left > 0) await Promise.race([loading.done, new Promise((r) => { timer = setTimeout(r, left); })]);
    if (timer !== null) clearTimeout(timer);
    if (state.loading === loading) state.loading = null;
  }

  // A slide's document made and handed over, ready for a frame: with its record and the token its bridge
  // signs with (each load's bridge has a token of its own, so a slide cannot stand in for it, nor can the
  // document a frame held before). Null when it could not be handed over; a failed read throws.
  async function readSlide(index) {
    const [html, info] = await Promise.all([invoke('get_slide', { index }), invoke('get_slide_info', { index })]);
    const record = info && typeof info === 'object' ? info : {};
    const shown = Transitions.withImportedEffect(String(html), record.transition, record.transition_source);
    const token = randomToken();
    const handle = await SlideFrame.stage(shown, { bridge: ShowBridge.script(token), slide: index });
    return handle ? { handle, record, token } : null;
  }

  // The slides a press can move to next, made ahead while the current one is on screen, so that a move
  // only loads its frame. The deck does not change while it is presented, so what was read stays true.
  function prepareAround(index) {
    if (!state.on || globalThis.__qvPrepareAhead === false) return;
    const want = new Set([1, -1].map((d) => ShowOrder.nextVisible(index, d, order())).filter((i) => i >= 0 && i !== index));
    for (const [i, pending] of state.ahead) {
      if (want.has(i)) continue;
      state.ahead.delete(i);
      releaseAhead(pending);
    }
    for (const i of want) {
      if (state.ahead.has(i)) continue;
      const entry = { promise: null, done: false };
      entry.promise = readSlide(i).then((ready) => {
        entry.done = !!ready;
        return ready;
      }, (e) => {
        warn('slide', i + 1, 'not prepared ahead:', e);
        return null;
      });
      state.ahead.set(i, entry);
    }
  }

  function releaseAhead(entry) {
    entry.promise.then((ready) => {
      if (ready) SlideFrame.release(ready.handle);
    });
  }

  function swap(frame, index, info, move) {
    const other = frame === state.active ? state.buffer : state.active;
    frame.classList.add('active');
    other.classList.remove('active');
    state.active = frame;
    state.buffer = other;
    state.shown = index;
    try {
      frame.contentWindow.postMessage({ type: 'quorvine-visible' }, '*');
    } catch (_) {
      // a frame between documents misses the notice
    }
    const title = typeof info.title === 'string' ? info.title : '';
    const position = (index + 1) + '/' + state.total;
    const win = currentWindow();
    try {
      const done = win && typeof win.setTitle === 'function' ? win.setTitle('Vine \u2014 ' + title + ' (' + position + ')') : null;
      if (done && typeof done.catch === 'function') done.catch((e) => fail('window title not set:', e));
    } catch (e) {
      fail('window title not set:', e);
    }
    const counter = $('counter');
    if (counter) counter.textContent = (index + 1) + ' / ' + state.total;
    document.body.focus({ preventScroll: true });
    slideArrived();
    prepareAround(index);
    // The presenter window holds its own panes back until the room has drawn the slide: told after the
    // first frame painted with it, so they never compete with that frame.
    const relay = state.presenterView ? state.relay : null;
    if (relay && typeof relay.shown === 'function') {
      requestAnimationFrame(() => setTimeout(() => {
        if (move === state.move && state.presenterView) relay.shown(index);
      }, 0));
    }
    setTimeout(() => {
      if (move === state.move) state.lockAt = null;
    }, LOCK_RELEASE_MS);
  }

  function step(direction) {
    const target = ShowOrder.nextVisible(state.current, direction, order());
    if (target >= 0) showSlide(target);
  }

  // The room display of presenter view follows the presenter window at once: the presenter window owns the
  // show's place and has already taken the press, so a request is never dropped or held back by the move
  // before it. The newest request starts its move even while an earlier one is read, loads or plays its
  // transition: the earlier one is never swapped in (a burst of presses shows the last slide only), and the
  // newest goes into the hidden frame as soon as a load there has ended. Only a show still starting (its
  // count unknown) holds requests, and then keeps just the newest.
  async function followPresenter(index) {
    if (!Number.isInteger(index)) return;
    state.followWanted = index;
    if (state.following) return;
    if (state.starting) {
      state.following = true;
      try {
        while (state.on && state.starting) await new Promise((r) => setTimeout(r, FOLLOW_POLL_MS));
      } finally {
        state.following = false;
      }
    }
    const want = state.followWanted;
    state.followWanted = null;
    if (want !== null && state.on && state.presenterView && want !== state.current) showSlide(want, { follow: true });
  }

  function navigate(action) {
    if (action === 'next') step(1);
    else if (action === 'prev') step(-1);
    else if (action === 'first') showSlide(ShowOrder.first(order()));
    else if (action === 'last') showSlide(ShowOrder.last(order()));
  }

  // ---- timed advance ----

  function cancelTimer() {
    if (state.timer !== null) clearTimeout(state.timer);
    state.timer = null;
  }

  function armTimer() {
    cancelTimer();
    if (!state.on || state.joined || state.setup.advance !== 'timed' || state.current < 0 || state.presenterView) return;
    if (narration.drives()) return;
    const delay = SlideTiming.delayMs(state.current, timingContext(), now() - state.clockStart);
    if (delay === null) return;
    const from = state.current;
    state.timer = setTimeout(() => advanceFrom(from), delay);
  }

  function advanceFrom(from) {
    state.timer = null;
    if (!state.on || state.current !== from) return;
    // A timed move is never dropped: it waits for the previous move to settle, or a fast deck would stop.
    if (locked()) {
      state.timer = setTimeout(() => advanceFrom(from), TIMER_RETRY_MS);
      return;
    }
    const target = ShowOrder.nextVisible(from, 1, order());
    if (target < 0) return;
    // The deck came round: each pass is timed like the first.
    if (target <= from) state.clockStart = now();
    showSlide(target, { auto: true });
  }

  // ---- rehearsal ----

  const rehearsing = () => globalThis.__qvRehearse === true;
  // A slide flicked past is not a rehearsed time.
  const MIN_REHEARSED_SECONDS = 0.2;

  function creditRehearsal() {
    if (!rehearsing() || state.rehearsalAt === null || state.current < 0) return;
    const t = now();
    const seconds = Math.round(t - state.rehearsalAt) / 1000;
    state.rehearsalAt = t;
    if (seconds < MIN_REHEARSED_SECONDS) return;
    invoke('set_slide_duration', { index: state.current, seconds })
      .catch((e) => fail('set_slide_duration failed:', e));
  }

  function endRehearsal() {
    if (!rehearsing()) return;
    creditRehearsal();
    globalThis.__qvRehearse = false;
    state.rehearsalAt = null;
    cancelTimer();
  }

  // ---- gestures: what lets a click action open an address ----

  // A gesture the window already had when the slide arrived (the key that brought it) is not one made on
  // this slide: it counts only once it has run out, or once the person has pressed, clicked or moved into
  // the slide since.
  function slideArrived() {
    stopActivationPoll();
    const ua = navigator.userActivation;
    state.gestureFresh = !(ua && ua.isActive);
    if (state.gestureFresh) return;
    state.activationPoll = setInterval(() => {
      const u = navigator.userActivation;
      if (!u || !u.isActive) {
        state.gestureFresh = true;
        stopActivationPoll();
      }
    }, ACTIVATION_POLL_MS);
  }

  function stopActivationPoll() {
    if (state.activationPoll !== null) clearInterval(state.activationPoll);
    state.activationPoll = null;
  }

  function gestureNow() {
    const ua = navigator.userActivation;
    return !!(ua && ua.isActive) && state.gestureFresh;
  }

  function ownGesture(e) {
    if (state.on && e.isTrusted) state.gestureFresh = true;
  }

  // A click inside the slide takes the focus from the page into its frame, and the page loses it. A slide's
  // script cannot do that by itself: focusing its own fields leaves the page's focus where it was.
  function focusLeftPage(e) {
    if (state.on && e.isTrusted) state.gestureFresh = true;
  }

  // ---- click actions ----

  async function runAction(action) {
    // A joined talk is somebody else's deck: its slide links name slides of no deck here, and its
    // addresses are never opened, whatever the person clicked.
    if (typeof action !== 'string' || state.joined) return;
    if (action === 'next') navigate('next');
    else if (action === 'previous') navigate('prev');
    else if (action === 'first' || action === 'last') navigate(action);
    else if (action.startsWith('slide:')) {
      const id = action.slice(6);
      let ids;
      try {
        ids = await invoke('get_slide_ids');
      } catch (e) {
        fail('action: slide ids not read:', e);
        return;
      }
      const at = Array.isArray(ids) && id !== '' ? ids.indexOf(id) : -1;
      // A link is the one way to reach a hidden slide.
      if (at >= 0) showSlide(at);
    } else if (action.startsWith('url:')) {
      // A deck cannot open addresses by itself: only a gesture the person just made lets it.
      if (!gestureNow()) return;
      invoke('open_external', { url: action.slice(4) }).catch((e) => fail('action: address not opened:', e));
    }
  }

  // ---- keys ----

  function toggleFullscreen() {
    const win = currentWindow();
    if (!win || typeof win.setFullscreen !== 'function') return;
    state.fullscreen = !state.fullscreen;
    Promise.resolve(win.setFullscreen(state.fullscreen)).catch((e) => fail('full screen not changed:', e));
  }

  async function inFullscreen() {
    const win = currentWindow();
    if (!win || typeof win.isFullscreen !== 'function') return state.fullscreen;
    try {
      return (await win.isFullscreen()) === true;
    } catch (_) {
      return state.fullscreen;
    }
  }

  async function escapePressed() {
    if (state.joined) {
      if (await inFullscreen()) {
        state.fullscreen = true;
        toggleFullscreen();
      }
      leaveAudienceMode();
      return;
    }
    if (await inFullscreen()) {
      state.fullscreen = true;
      toggleFullscreen();
      return;
    }
    if (state.on) leaveToEditor();
  }

  function onKeyDown(e) {
    if (!state.on) return;
    ownGesture(e);
    // The presenter window owns the room display's keys: they go there, and only Escape ends the view here.
    if (state.presenterView) {
      const relay = state.relay;
      const taken = ShowKeys.handle(e, (action) => {
        if (!relay) return;
        if (action === 'exit') relay.exit();
        else relay.key(action);
      });
      if (taken) e.stopImmediatePropagation();
      return;
    }
    const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
    if ((e.key === 'f' || e.key === 'F') && plain && !ShowKeys.isEditable(e.target)) {
      e.preventDefault();
      e.stopImmediatePropagation();
      toggleFullscreen();
      return;
    }
    const taken = ShowKeys.handle(e, (action) => {
      if (action === 'exit') escapePressed();
      // The presenter drives a joined talk: the navigation keys are taken and do nothing.
      else if (!state.joined) navigate(action);
    });
    // Nothing behind the show sees a key the show took.
    if (taken) e.stopImmediatePropagation();
  }

  // A key pressed inside the slide comes back as a new key press on the page with only key, code, key code
  // and Shift: Ctrl, Alt and Meta never travel, so a slide reaches navigation and nothing else.
  function relayKey(m) {
    if (typeof m.key !== 'string' || !RELAYABLE_KEYS.includes(m.key)) return;
    if (state.presenterView && m.editable === true) return;
    const init = {
      key: m.key, code: typeof m.code === 'string' ? m.code : '', shiftKey: m.shiftKey === true,
      bubbles: true, cancelable: true,
    };
    if (Number.isInteger(m.keyCode)) init.keyCode = m.keyCode;
    document.dispatchEvent(new KeyboardEvent('keydown', init));
  }

  // ---- messages from the slide frames ----

  // The slide frame whose window sent a message, or null.
  function viewerFrameOf(source) {
    if (!source || !frames()) return null;
    if (source === state.active.contentWindow) return state.active;
    return source === state.buffer.contentWindow ? state.buffer : null;
  }

  function onMessage(e) {
    const frame = state.on ? viewerFrameOf(e.source) : null;
    if (!frame) return;
    const m = e.data;
    if (!m || typeof m !== 'object' || typeof m.type !== 'string') return;
    // Only what this load's bridge posts: the slide's own script cannot sign.
    const token = state.tokens.get(frame);
    if (typeof token !== 'string' || m.token !== token) return;
    if (m.type === 'quorvine-keydown') relayKey(m);
    else if (m.type === 'quorvine-mousemove') showPenIcon();
    else if (m.type === 'quorvine-action') runAction(m.action);
    else if (m.type === 'quorvine-effects') {
      if (!state.joined) showEffectsNotice(m.found);
    } else if (m.type === 'quorvine-interact') {
      // The room display's own clicks are not the presenter's, and a joined talk's are nobody's: they
      // never reach the person's own broadcast.
      const relay = windowFn('__qvStreamInteract');
      if (state.presenterView || state.joined || !relay) return;
      try {
        relay({ kind: m.kind, path: m.path, key: m.key, code: m.code, value: m.value, checked: m.checked });
      } catch (_) {
        // a broken stream never stops the talk
      }
    }
  }

  // ---- pen icon ----

  const PEN_SVG = '<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true"><path fill="currentColor" '
    + 'd="M3 17.25V21h3.75L17.8 9.94l-3.75-3.75L3 17.25zm17.7-10.2a1 1 0 0 0 0-1.42l-2.34-2.34a1 1 0 0 0-1.42 0'
    + 'l-1.83 1.83 3.75 3.75 1.84-1.82z"/></svg>';

  function penIcon() {
    let pen = $('pen-icon');
    const viewport = $('viewport');
    if (!pen && viewport) {
      pen = document.createElement('button');
      pen.type = 'button';
      pen.id = 'pen-icon';
      pen.title = 'Edit this presentation';
      pen.setAttribute('aria-label', 'Edit this presentation');
      pen.innerHTML = PEN_SVG;
      pen.addEventListener('click', penClicked);
      viewport.appendChild(pen);
    }
    return pen;
  }

  function penClicked() {
    if (!state.on) return;
    // Presenter view ends as a whole: its other window is not left behind.
    if (state.presenterView && state.relay) {
      state.relay.exit();
      return;
    }
    // A show started from the editor goes back to it as it stands: loading the deck again from its file
    // would drop the edits it holds that are not saved to the file yet.
    if (state.from === 'editor') {
      leaveToEditor();
      return;
    }
    const path = typeof loadedPath !== 'undefined' ? loadedPath : null;
    const load = windowFn('loadPresentationForEditing');
    if (path && load) {
      stop();
      load(path);
    }
  }

  function initPenIcon() {
    penIcon();
    const viewport = $('viewport');
    if (viewport && !viewport.dataset.penArmed) {
      viewport.dataset.penArmed = '1';
      viewport.addEventListener('mousemove', showPenIcon);
    }
  }

  function showPenIcon() {
    const pen = penIcon();
    if (!pen || !state.on || state.joined) return;
    pen.classList.add('visible');
    if (state.penTimer !== null) clearTimeout(state.penTimer);
    state.penTimer = setTimeout(hidePenIcon, PEN_HIDE_MS);
  }

  function hidePenIcon() {
    if (state.penTimer !== null) clearTimeout(state.penTimer);
    state.penTimer = null;
    const pen = $('pen-icon');
    if (pen) pen.classList.remove('visible');
  }

  // ---- streaming seams ----

  function effectsNotice() {
    let box = $('effects-notice');
    const viewport = $('viewport');
    if (!box && viewport) {
      box = document.createElement('div');
      box.id = 'effects-notice';
      box.hidden = true;
      const text = document.createElement('span');
      text.className = 'effects-notice-text';
      const ok = document.createElement('button');
      ok.type = 'button';
      ok.textContent = 'Got it';
      ok.addEventListener('click', () => {
        state.effectsDismissed = true;
        hideEffectsNotice();
      });
      box.append(text, ok);
      viewport.appendChild(box);
    }
    return box;
  }

  function showEffectsNotice(found) {
    const effects = globalThis.StreamEffects;
    const broadcasting = typeof globalThis.__qvStreamInteract === 'function';
    if (!broadcasting || state.effectsDismissed || !effects || typeof effects.describe !== 'function') {
      hideEffectsNotice();
      return;
    }
    let sentence = '';
    try {
      sentence = String(effects.describe(found && typeof found === 'object' ? found : {}) || '');
    } catch (_) {
      sentence = '';
    }
    const box = effectsNotice();
    if (!box) return;
    box.querySelector('.effects-notice-text').textContent = sentence;
    box.hidden = sentence === '';
  }

  function hideEffectsNotice() {
    const box = $('effects-notice');
    if (box) box.hidden = true;
  }

  function resetEffectsNotice() {
    state.effectsDismissed = false;
    hideEffectsNotice();
  }

  function applyJoinedInteract(event) {
    if (!frames()) return;
    const target = state.active.contentWindow;
    if (!target) return;
    try {
      target.postMessage({ type: 'quorvine-replay', event }, '*');
    } catch (_) {
      // a frame between documents is ignored
    }
  }

  // ---- a joined talk: somebody else's slides, driven from the relay ----

  const JOIN_WAITING = 'Waiting for the presenter...';

  function joinNotice() {
    let box = $('join-notice');
    if (box) return box;
    box = document.createElement('div');
    box.id = 'join-notice';
    // Shown and hidden through its display: an explicit display would override the hidden attribute.
    Object.assign(box.style, {
      position: 'fixed', inset: '0', zIndex: '50', background: '#0f0c29', color: '#fff',
      font: '16px system-ui, sans-serif', display: 'none', flexDirection: 'column', alignItems: 'center',
      justifyContent: 'center', gap: '22px', padding: '40px', boxSizing: 'border-box', textAlign: 'center',
    });
    const text = document.createElement('p');
    text.id = 'join-notice-text';
    text.style.maxWidth = '30em';
    text.style.margin = '0';
    const leave = document.createElement('button');
    leave.type = 'button';
    leave.id = 'join-notice-leave';
    leave.textContent = 'Leave';
    leave.addEventListener('click', () => leaveAudienceMode());
    box.append(text, leave);
    document.body.appendChild(box);
    return box;
  }

  function setJoinNotice(text) {
    if (!state.joined) return;
    const box = joinNotice();
    box.querySelector('#join-notice-text').textContent = String(text);
    box.style.display = 'flex';
  }

  function hideJoinNotice() {
    const box = $('join-notice');
    if (box) box.style.display = 'none';
  }

  function enterAudienceMode() {
    if (!frames()) return false;
    const from = typeof currentMode !== 'undefined' && currentMode === 'editor' ? 'editor' : 'start';
    if (state.on) stop();
    const showViewer = windowFn('showViewer');
    if (showViewer) showViewer();
    else $('viewport').hidden = false;
    state.on = true;
    state.from = from;
    state.joined = { slides: [], session: null, from };
    state.current = -1;
    state.shown = -1;
    state.total = 0;
    state.lockAt = null;
    state.setup = EMPTY_SETUP;
    shapeViewport(null);
    // The audience never drives the deck.
    cancelTimer();
    hideEffectsNotice();
    const counter = $('counter');
    if (counter) counter.textContent = '';
    setJoinNotice(JOIN_WAITING);
    return true;
  }

  function setJoinedSession(session) {
    if (state.joined) state.joined.session = session || null;
    else if (session && typeof session.leave === 'function') session.leave();
  }

  // `shape`: the presenter's page ({mode, width, height}), when the relay sent it.
  function setJoinedDeck(slides, index, shape) {
    if (!state.joined) return;
    shapeViewport(shape || null);
    state.joined.slides = Array.isArray(slides) ? slides.filter((x) => typeof x === 'string') : [];
    state.total = state.joined.slides.length;
    showJoinedSlide(Number.isInteger(index) ? index : 0);
  }

  function showJoinedSlide(index) {
    const joined = state.joined;
    if (!joined || !state.on || joined.slides.length === 0 || !frames()) return false;
    const n = Number.isInteger(index) ? index : 0;
    const at = Math.max(0, Math.min(n, joined.slides.length - 1));
    state.current = at;
    const move = ++state.move;
    const token = randomToken();
    const frame = state.buffer;
    // The handler before the document: a frame that loads first would never report.
    frame.onload = () => {
      frame.onload = null;
      if (move !== state.move || state.joined !== joined) return;
      const other = frame === state.active ? state.buffer : state.active;
      frame.classList.add('active');
      other.classList.remove('active');
      state.active = frame;
      state.buffer = other;
      state.shown = at;
      try {
        frame.contentWindow.postMessage({ type: 'quorvine-visible' }, '*');
      } catch (_) {
        // a frame between documents misses the notice
      }
      document.body.focus({ preventScroll: true });
    };
    state.tokens.set(frame, token);
    // Relay slides are untrusted text, shown like any slide: in the sandboxed frame, through SlideFrame.
    SlideFrame.show(frame, joined.slides[at], { bridge: ShowBridge.script(token) })
      .catch((e) => fail('joined slide not shown:', e && e.message ? e.message : e));
    const counter = $('counter');
    if (counter) counter.textContent = (at + 1) + ' / ' + joined.slides.length;
    hideJoinNotice();
    return true;
  }

  // The talk's stream and notice go; the frames are cleared by stop().
  function dropJoined() {
    const joined = state.joined;
    if (!joined) return;
    state.joined = null;
    if (joined.session && typeof joined.session.leave === 'function') {
      try {
        joined.session.leave();
      } catch (e) {
        fail('leaving the talk failed:', e);
      }
    }
    const box = $('join-notice');
    if (box) box.remove();
  }

  function leaveAudienceMode() {
    const joined = state.joined;
    if (!joined) return;
    dropJoined();
    stop();
    const hasDeck = typeof bootHasDeck !== 'undefined' ? bootHasDeck === true : !!globalThis.Editor;
    const back = windowFn(joined.from === 'editor' && hasDeck ? 'showEditor' : 'showStartPage');
    if (back) back();
    else $('viewport').hidden = true;
  }

  // ---- wiring ----

  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('pointerdown', ownGesture, true);
  // Capture: the body's own blur tells it as well as the window's.
  window.addEventListener('blur', focusLeftPage, true);
  window.addEventListener('message', onMessage);

  return Object.freeze({
    STUCK_TRANSITION_MS, LOCK_RELEASE_MS, PEN_HIDE_MS, RELAYABLE_KEYS,
    enterViewerFromEditor, showSlide, runAction, stop, leaveToEditor, initPenIcon, hidePenIcon,
    stopNarration() {
      try {
        narration.stop();
      } catch (e) {
        fail('narration did not stop:', e);
      }
    },
    applyJoinedInteract, resetEffectsNotice,
    enterAudienceMode, setJoinedDeck, showJoinedSlide, setJoinNotice, setJoinedSession, leaveAudienceMode,
    get joined() { return state.joined !== null; },
    setNarration(impl) {
      narration = { ...narration, ...(impl || {}) };
    },
    // relay: where the room display's keys go while presenter view is on, {key(action), exit()}, and
    // optionally shown(index), told once the room has painted a slide it moved to.
    setPresenterView(on, relay) {
      state.presenterView = on === true;
      state.relay = state.presenterView && relay ? relay : null;
      if (!state.presenterView) state.followWanted = null;
    },
    followPresenter,
    get on() { return state.on; },
    get currentIndex() { return state.current; },
    get shownIndex() { return state.shown; },
    // No move is loading or settling: the next press will be taken.
    get settled() { return state.lockAt === null; },
    // A move asked for now would be taken rather than dropped for the one still settling.
    get takesMoves() { return state.on && !state.joined && !locked(); },
    // The slides a move would only have to load: handed over ahead and ready.
    get preparedSlides() { return [...state.ahead].filter(([, e]) => e.done).map(([i]) => i).sort((a, b) => a - b); },
    get total() { return state.total; },
  });
})();

// The window functions the editor and the boot script call.
function enterViewerFromEditor(start) {
  return Viewer.enterViewerFromEditor(start);
}
function applyJoinedInteract(event) {
  Viewer.applyJoinedInteract(event);
}
function resetEffectsNotice() {
  Viewer.resetEffectsNotice();
}
function enterAudienceMode() {
  return Viewer.enterAudienceMode();
}
function setJoinedDeck(slides, index, shape) {
  Viewer.setJoinedDeck(slides, index, shape);
}
function showJoinedSlide(index) {
  return Viewer.showJoinedSlide(index);
}
function setJoinNotice(text) {
  Viewer.setJoinNotice(text);
}
function setJoinedSession(session) {
  Viewer.setJoinedSession(session);
}
function leaveAudienceMode() {
  Viewer.leaveAudienceMode();
}
function initPenIcon() {
  Viewer.initPenIcon();
}
function hidePenIcon() {
  Viewer.hidePenIcon();
}
function stopNarration() {
  Viewer.stopNarration();
}
// Any way out of the show that did not go through the viewer's own exits (the start page, a deck opened).
function viewerLeft() {
  Viewer.stop();
}
