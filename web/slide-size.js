// SlideSize: the deck's page shape in the page: the presets, the default, normalising a stored record,
// the aspect for CSS, and the PowerPoint page in inches. Fixed sizing shapes the frame a slide is shown in,
// never the slide itself, so the size stylesheet is always empty. Pure functions.
'use strict';

const SlideSize = (() => {
  const PRESETS = Object.freeze([
    { id: '16-9', label: 'Widescreen 16:9', short: '16:9', w: 1920, h: 1080 },
    { id: '16-10', label: 'Widescreen 16:10', short: '16:10', w: 1920, h: 1200 },
    { id: '4-3', label: 'Standard 4:3', short: '4:3', w: 1024, h: 768 },
    { id: 'a4-landscape', label: 'A4 landscape', short: 'A4 wide', w: 1122, h: 794 },
    { id: 'a4-portrait', label: 'A4 portrait', short: 'A4 tall', w: 794, h: 1122 },
    { id: 'letter-landscape', label: 'Letter landscape', short: 'Letter', w: 1056, h: 816 },
    { id: 'custom', label: 'Custom', short: 'Custom', w: 0, h: 0 },
  ].map((p) => Object.freeze(p)));

  const DEFAULT = Object.freeze({ mode: 'responsive', preset: '16-9', width: 1920, height: 1080 });

  const PAGE_INCHES = Object.freeze({
    '16-9': Object.freeze({ w: 13.333, h: 7.5 }),
    '16-10': Object.freeze({ w: 12, h: 7.5 }),
    '4-3': Object.freeze({ w: 10, h: 7.5 }),
    'a4-landscape': Object.freeze({ w: 11.693, h: 8.268 }),
    'a4-portrait': Object.freeze({ w: 8.268, h: 11.693 }),
    'letter-landscape': Object.freeze({ w: 11, h: 8.5 }),
  });

  const preset = (id) => PRESETS.find((p) => p.id === id) || null;

  function gcd(a, b) {
    while (b) [a, b] = [b, a % b];
    return a;
  }

  function ratio(width, height) {
    const w = Math.max(1, Math.round(Number(width)) || 0);
    const h = Math.max(1, Math.round(Number(height)) || 0);
    const g = gcd(w, h);
    return { w: w / g, h: h / g };
  }

  // A side as stored: its number value, the default when that is no number or 0, then at least 1.
  function side(value, fallback) {
    const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
    return Math.max(1, Number.isFinite(n) && n !== 0 ? n : fallback);
  }

  function normalise(size) {
    const s = { ...DEFAULT, ...(size && typeof size === 'object' ? size : {}) };
    if (s.mode !== 'fixed' && s.mode !== 'responsive') s.mode = 'responsive';
    const p = preset(s.preset);
    if (p && p.id !== 'custom') {
      s.width = p.w;
      s.height = p.h;
    }
    s.width = side(s.width, DEFAULT.width);
    s.height = side(s.height, DEFAULT.height);
    return s;
  }

  const css = () => '';

  function aspect(size) {
    const n = normalise(size);
    const r = ratio(n.width, n.height);
    return r.w + ' / ' + r.h;
  }

  function aspectNumber(size) {
    const n = normalise(size);
    return n.width / n.height;
  }

  const round3 = (x) => Math.round(x * 1000) / 1000;

  function pptxInches(size) {
    const n = normalise(size);
    if (Object.prototype.hasOwnProperty.call(PAGE_INCHES, n.preset)) return { ...PAGE_INCHES[n.preset] };
    const r = n.width / n.height;
    return r >= 1 ? { w: round3(7.5 * r), h: 7.5 } : { w: 7.5, h: round3(7.5 / r) };
  }

  return Object.freeze({ PRESETS, DEFAULT, PAGE_INCHES, preset, ratio, css, aspect, aspectNumber, normalise, pptxInches });
})();
