// SlideTiming: when a slide of a self-running deck leaves by itself. A dwell ("after") counts from the
// slide's arrival; a cue ("at") is a place on the show clock, so a late slide gets what is left of its
// window. The viewer and the presenter window both arm their timers through these rules. Pure.
'use strict';

const SlideTiming = (() => {
  // No advance is ever scheduled sooner: a deck whose timings all lie in the past still steps at a pace a
  // person can watch and interrupt.
  const MIN_DELAY_MS = 250;
  const DEFAULT_DWELL_SECONDS = 10;
  const MODES = Object.freeze(['after', 'at']);

  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const numeric = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);

  function normalise(raw) {
    if (raw === null || raw === undefined) return null;
    // Old decks stored a bare number of seconds.
    if (typeof raw === 'number' || typeof raw === 'string') {
      const s = numeric(raw);
      return Number.isFinite(s) && s > 0 ? { mode: 'after', seconds: s } : null;
    }
    if (!isRecord(raw)) return null;
    const seconds = numeric(raw.seconds);
    if (!Number.isFinite(seconds) || seconds < 0) return null;
    const mode = MODES.includes(raw.mode) ? raw.mode : 'after';
    // A cue at 0 is the start of the show; a dwell of 0 is no dwell.
    if (mode === 'after' && seconds === 0) return null;
    return { mode, seconds };
  }

  const entry = (list, index) => (Array.isArray(list) && index >= 0 && index < list.length ? list[index] : null);

  // The authored timing always outranks a rehearsed one, so rehearsing a deck timed by hand changes nothing.
  function resolve(index, ctx) {
    const c = ctx || {};
    const own = normalise(entry(c.advances, index));
    if (own) return { mode: own.mode, seconds: own.seconds, source: 'slide' };
    const rehearsed = normalise(entry(c.durations, index));
    if (rehearsed) return { mode: 'after', seconds: rehearsed.seconds, source: 'rehearsed' };
    const deck = normalise(c.defaultSeconds);
    if (deck) return { mode: 'after', seconds: deck.seconds, source: 'deck' };
    return null;
  }

  const hiddenSet = (ctx) => new Set(ctx && Array.isArray(ctx.hidden) ? ctx.hidden : []);

  function startOffset(index, ctx) {
    const hidden = hiddenSet(ctx);
    let at = 0;
    for (let i = 0; i < index; i += 1) {
      if (hidden.has(i)) continue;
      const t = resolve(i, ctx);
      if (t === null) return at;
      at = t.mode === 'at' ? Math.max(at, t.seconds) : at + t.seconds;
    }
    return at;
  }

  function delayMs(index, ctx, elapsedMs) {
    const t = resolve(index, ctx);
    if (t === null) return null;
    if (t.mode === 'after') return Math.max(t.seconds * 1000, MIN_DELAY_MS);
    const elapsed = typeof elapsedMs === 'number' && Number.isFinite(elapsedMs) ? elapsedMs : 0;
    return Math.max(t.seconds * 1000 - elapsed, MIN_DELAY_MS);
  }

  const rebasedElapsedMs = (index, ctx) => startOffset(index, ctx) * 1000;

  function hasAnyTiming(count, ctx) {
    for (let i = 0; i < count; i += 1) if (resolve(i, ctx) !== null) return true;
    return false;
  }

  const CLOCK = /^(\d+):([0-5]?\d)(?::([0-5]?\d))?$/;
  const AMOUNT = /^(\d+(?:\.\d+)?|\.\d+)\s*(s|sec|secs|second|seconds|m|min|mins|minute|minutes)?$/;

  function parse(text) {
    if (typeof text !== 'string') return null;
    const t = text.trim().toLowerCase();
    if (t === '') return null;
    const clock = CLOCK.exec(t);
    if (clock) {
      const a = Number(clock[1]);
      const b = Number(clock[2]);
      return clock[3] === undefined ? a * 60 + b : a * 3600 + b * 60 + Number(clock[3]);
    }
    const amount = AMOUNT.exec(t);
    if (!amount) return null;
    const n = Number(amount[1]);
    return amount[2] && amount[2].startsWith('m') ? n * 60 : n;
  }

  const pad = (n) => String(n).padStart(2, '0');

  function format(seconds) {
    if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 0) return '';
    if (seconds < 60) {
      const tenths = Math.round(seconds * 10) / 10;
      return (Number.isInteger(tenths) ? String(tenths) : tenths.toFixed(1)) + 's';
    }
    const whole = Math.round(seconds);
    const h = Math.floor(whole / 3600);
    const m = Math.floor((whole % 3600) / 60);
    const s = whole % 60;
    return h > 0 ? h + ':' + pad(m) + ':' + pad(s) : m + ':' + pad(s);
  }

  function describe(timing) {
    if (!timing) return 'On click';
    if (timing.mode === 'at') return 'At ' + format(timing.seconds);
    const tail = timing.source === 'rehearsed' ? ' (rehearsed)' : timing.source === 'deck' ? ' (deck)' : '';
    return 'After ' + format(timing.seconds) + tail;
  }

  return Object.freeze({
    MIN_DELAY_MS, DEFAULT_DWELL_SECONDS, MODES,
    normalise, resolve, startOffset, delayMs, rebasedElapsedMs, hasAnyTiming, parse, format, describe,
  });
})();
