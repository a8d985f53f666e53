// Animations: every element animation the program knows (entrances and emphases, all run on load), the CSS
// that implements each, and the scan that finds which a slide uses. Pure: plain values in, strings out.
'use strict';

const Animations = (() => {
  const ATTR = 'data-qv-anim';
  const PREFIX = 'qv-a-';
  const DEFAULT_DURATION = '0.6s';

  const effect = (name, label, stops, extra) => Object.freeze({
    name, label, stops: Object.freeze(stops.map((s) => Object.freeze(s))), extra: extra || null,
  });
  const fromTo = (from, to) => [['from', from], ['to', to]];
  const arrive = (transform) => fromTo('opacity: 0; transform: ' + transform, 'opacity: 1; transform: none');
  const FULL = 'clip-path: inset(0 0 0 0)';

  // In gallery order. There are no exits: everything runs on load, so an exit would hide content the
  // moment the slide opens.
  const ENTRANCE = Object.freeze([
    effect('fade-in', 'Fade in', fromTo('opacity: 0', 'opacity: 1')),
    effect('rise', 'Rise', arrive('translateY(3vmin)')),
    effect('sink', 'Sink', arrive('translateY(-3vmin)')),
    effect('fly-in-left', 'Fly in from left', arrive('translateX(-60vw)')),
    effect('fly-in-right', 'Fly in from right', arrive('translateX(60vw)')),
    effect('fly-in-up', 'Fly in from bottom', arrive('translateY(60vh)')),
    effect('fly-in-down', 'Fly in from top', arrive('translateY(-60vh)')),
    effect('zoom-in', 'Zoom in', arrive('scale(0.8)')),
    effect('grow-turn', 'Grow and turn', arrive('scale(0.6) rotate(-12deg)')),
    effect('wipe-in-up', 'Wipe up', fromTo('clip-path: inset(100% 0 0 0)', FULL)),
    effect('wipe-in-down', 'Wipe down', fromTo('clip-path: inset(0 0 100% 0)', FULL)),
    effect('wipe-in-left', 'Wipe from right', fromTo('clip-path: inset(0 0 0 100%)', FULL)),
    effect('wipe-in-right', 'Wipe from left', fromTo('clip-path: inset(0 100% 0 0)', FULL)),
    effect('split-in-h', 'Split horizontally', fromTo('clip-path: inset(50% 0 50% 0)', FULL)),
    effect('split-in-v', 'Split vertically', fromTo('clip-path: inset(0 50% 0 50%)', FULL)),
    effect('swivel', 'Swivel', fromTo('opacity: 0; transform: perspective(60vmin) rotateY(90deg)',
      'opacity: 1; transform: perspective(60vmin) rotateY(0)')),
    effect('bounce-in', 'Bounce in', [
      ['0%', 'opacity: 0; transform: translateY(-6vmin)'], ['60%', 'opacity: 1; transform: translateY(1.2vmin)'],
      ['80%', 'transform: translateY(-0.5vmin)'], ['100%', 'opacity: 1; transform: none']]),
    effect('stretch', 'Stretch', arrive('scaleX(0)'), 'transform-origin: left center'),
  ]);

  // The element is already on the slide and ends where it started.
  const EMPHASIS = Object.freeze([
    effect('pulse', 'Pulse', [['0%', 'transform: none'], ['50%', 'transform: scale(1.08)'], ['100%', 'transform: none']]),
    effect('grow', 'Grow', [['0%', 'transform: none'], ['100%', 'transform: scale(1.15)']]),
    effect('shrink', 'Shrink', [['0%', 'transform: none'], ['100%', 'transform: scale(0.85)']]),
    effect('spin', 'Spin', [['0%', 'transform: rotate(0)'], ['100%', 'transform: rotate(360deg)']]),
    effect('teeter', 'Teeter', [['0%', 'transform: rotate(0)'], ['25%', 'transform: rotate(4deg)'],
      ['75%', 'transform: rotate(-4deg)'], ['100%', 'transform: rotate(0)']]),
    effect('shake', 'Shake', [['0%', 'transform: translateX(0)'], ['25%', 'transform: translateX(-1.2vmin)'],
      ['75%', 'transform: translateX(1.2vmin)'], ['100%', 'transform: translateX(0)']]),
  ]);

  const LEGACY = Object.freeze({ 'slide-in': 'fly-in-left' });

  const ALL = [...ENTRANCE, ...EMPHASIS];
  const BY_NAME = new Map(ALL.map((e) => [e.name, e]));
  const GROUP = new Map([...ENTRANCE.map((e) => [e.name, 'entrance']), ...EMPHASIS.map((e) => [e.name, 'emphasis'])]);

  const groupOf = (name) => (GROUP.has(name) ? GROUP.get(name) : null);

  function resolve(name) {
    if (typeof name !== 'string') return null;
    const n = name.trim().toLowerCase();
    if (Object.prototype.hasOwnProperty.call(LEGACY, n)) return LEGACY[n];
    return BY_NAME.has(n) ? n : null;
  }

  const names = () => ALL.map((e) => e.name);
  const labelOf = (name) => {
    const n = resolve(name);
    return n === null ? null : BY_NAME.get(n).label;
  };
  const keyframeName = (name) => PREFIX + name;

  function keyframesFor(name) {
    const n = resolve(name);
    if (n === null) return '';
    const lines = BY_NAME.get(n).stops.map(([stop, decl]) => '  ' + stop + ' { ' + decl + ' }');
    return ['@keyframes ' + keyframeName(n) + ' {', ...lines, '}'].join('\n');
  }

  function ruleFor(name) {
    const n = resolve(name);
    if (n === null) return '';
    const e = BY_NAME.get(n);
    // An emphasis must not change how the element looks before it runs; a delayed entrance stays hidden
    // during its delay.
    const fill = groupOf(n) === 'emphasis' ? 'forwards' : 'both';
    return '[' + ATTR + '="' + n + '"] { animation: ' + keyframeName(n) + ' ' + DEFAULT_DURATION + ' ' + fill
      + (e.extra ? '; ' + e.extra : '') + ' }';
  }

  // A scan of the text, never a parse, so the slide's bytes are never normalised.
  const USE = /data-qv-anim\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>`=]+))/gi;

  function namesInHtml(html) {
    const out = [];
    if (typeof html !== 'string') return out;
    for (const m of html.matchAll(USE)) {
      const raw = m[1] !== undefined ? m[1] : m[2] !== undefined ? m[2] : m[3];
      const n = resolve(raw);
      if (n !== null && !out.includes(n)) out.push(n);
    }
    return out;
  }

  // In library order, not the order asked: two slides using the same effects get the same bytes.
  function cssForNames(wanted) {
    const set = new Set();
    for (const w of Array.isArray(wanted) ? wanted : []) {
      const n = resolve(w);
      if (n !== null) set.add(n);
    }
    const parts = [];
    for (const e of ALL) if (set.has(e.name)) parts.push(keyframesFor(e.name), ruleFor(e.name));
    return parts.join('\n');
  }

  const cssForHtml = (html) => cssForNames(namesInHtml(html));

  return Object.freeze({
    ATTR, PREFIX, DEFAULT_DURATION, ENTRANCE, EMPHASIS, LEGACY,
    groupOf, resolve, names, labelOf, keyframeName, keyframesFor, ruleFor, namesInHtml, cssForNames, cssForHtml,
  });
})();
