// Transitions: every slide transition the program knows, the CSS that draws it on the arriving slide's own
// body, and what the PDF and PowerPoint exporters write for it. Pure: plain values in, strings out.
'use strict';

const Transitions = (() => {
  const PREFIX = 'qv-t-';
  const DEFAULT_DURATION = '0.4s';
  const BLIND_COUNT = 8;
  const EFFECTS_BEGIN = '/* === QUORVINE EFFECTS === */';
  const EFFECTS_END = '/* === END EFFECTS === */';

  // The blinds clip path at fraction f (0 or 1): BLIND_COUNT bands growing in place. The zero-width
  // connectors between bands never paint.
  function blinds(f, vertical) {
    const band = 100 / BLIND_COUNT;
    const pct = (v) => v.toFixed(3) + '%';
    const points = [];
    for (let i = 0; i < BLIND_COUNT; i += 1) {
      const a = pct(i * band);
      const b = pct(i * band + band * f);
      if (vertical) points.push(a + ' 0', b + ' 0', b + ' 100%', a + ' 100%');
      else points.push('0 ' + a, '100% ' + a, '100% ' + b, '0 ' + b);
    }
    return 'clip-path: polygon(' + points.join(', ') + ')';
  }

  const FULL = 'clip-path: inset(0 0 0 0)';
  const pdf = (style, extra) => Object.freeze({ style, ...(extra || {}) });
  const row = (name, label, from, to, pdfMap, pptx, extra) => Object.freeze({
    name, label, from, to, pdf: pdfMap, pptx, timing: null, hidden: false, ...(extra || {}),
  });

  // In this order: it is also NAMES, the vocabulary the exporters accept.
  const TRANSITIONS = Object.freeze([
    row('none', 'None', null, null, null, null),
    row('fade', 'Fade', 'opacity: 0', 'opacity: 1', pdf('Fade'), 'fade'),
    row('dissolve', 'Dissolve', 'opacity: 0', 'opacity: 1', pdf('Dissolve'), 'dissolve', { timing: 'steps(12, end)' }),
    row('push-left', 'Push from left', 'transform: translateX(-100%)', 'transform: none', pdf('Push', { di: 0 }), 'push'),
    row('push-right', 'Push from right', 'transform: translateX(100%)', 'transform: none', pdf('Push', { di: 180 }), 'push'),
    row('push-top', 'Push from top', 'transform: translateY(-100%)', 'transform: none', pdf('Push', { di: 270 }), 'push'),
    row('push-bottom', 'Push from bottom', 'transform: translateY(100%)', 'transform: none', pdf('Push', { di: 90 }), 'push'),
    row('wipe-left', 'Wipe from left', 'clip-path: inset(0 100% 0 0)', FULL, pdf('Wipe', { di: 0 }), 'wipe'),
    row('wipe-right', 'Wipe from right', 'clip-path: inset(0 0 0 100%)', FULL, pdf('Wipe', { di: 180 }), 'wipe'),
    row('wipe-top', 'Wipe from top', 'clip-path: inset(0 0 100% 0)', FULL, pdf('Wipe', { di: 270 }), 'wipe'),
    row('wipe-bottom', 'Wipe from bottom', 'clip-path: inset(100% 0 0 0)', FULL, pdf('Wipe', { di: 90 }), 'wipe'),
    row('split-h', 'Split horizontal', 'clip-path: inset(50% 0 50% 0)', FULL, pdf('Split', { dm: 'H', m: 'O' }), 'split'),
    row('split-v', 'Split vertical', 'clip-path: inset(0 50% 0 50%)', FULL, pdf('Split', { dm: 'V', m: 'O' }), 'split'),
    row('blinds-h', 'Blinds horizontal', blinds(0, false), blinds(1, false), pdf('Blinds', { dm: 'H' }), 'blinds'),
    row('blinds-v', 'Blinds vertical', blinds(0, true), blinds(1, true), pdf('Blinds', { dm: 'V' }), 'blinds'),
    row('box', 'Box', 'clip-path: inset(50% 50% 50% 50%)', FULL, pdf('Box', { m: 'O' }), 'box'),
    row('zoom-in', 'Zoom in', 'opacity: 0; transform: scale(0.85)', 'opacity: 1; transform: none',
      pdf('Fly', { approximate: true }), 'zoom'),
    row('zoom-out', 'Zoom out', 'opacity: 0; transform: scale(1.15)', 'opacity: 1; transform: none',
      pdf('Fly', { approximate: true }), 'zoom'),
    row('flip', 'Flip', 'opacity: 0; transform: perspective(120vmin) rotateY(90deg)',
      'opacity: 1; transform: perspective(120vmin) rotateY(0)', pdf('Fade', { approximate: true }), 'flip'),
    // Drawn exactly like push (only the arriving half exists), so not offered; kept so that decks naming
    // them still export to the native effect.
    row('cover-left', 'Cover from left (hidden)', 'transform: translateX(-100%)', 'transform: none',
      pdf('Cover', { di: 0 }), 'cover', { hidden: true }),
    row('cover-right', 'Cover from right (hidden)', 'transform: translateX(100%)', 'transform: none',
      pdf('Cover', { di: 180 }), 'cover', { hidden: true }),
    row('cover-top', 'Cover from top (hidden)', 'transform: translateY(-100%)', 'transform: none',
      pdf('Cover', { di: 270 }), 'cover', { hidden: true }),
    row('cover-bottom', 'Cover from bottom (hidden)', 'transform: translateY(100%)', 'transform: none',
      pdf('Cover', { di: 90 }), 'cover', { hidden: true }),
  ]);

  const NAMES = Object.freeze(TRANSITIONS.map((t) => t.name));
  const BY_NAME = new Map(TRANSITIONS.map((t) => [t.name, t]));

  // Names written by earlier builds: accepted for ever, rewritten only when a new transition is picked.
  const LEGACY = Object.freeze({
    'slide-left': 'push-left', 'slide-right': 'push-right', zoom: 'zoom-in', 'split-in': 'split-h', blinds: 'blinds-h',
  });

  const SUFFIXES = ['-left', '-right', '-top', '-bottom', '-h', '-v', '-in', '-out'];
  // An imported PowerPoint transition the library does not draw: "pptx:" + its effect + "|" + a fallback.
  const PPTX_RECORD = /^pptx:[^|]*\|([a-z-]+)$/;

  function resolve(name) {
    if (typeof name !== 'string') return null;
    const n = name.trim().toLowerCase();
    if (n === '') return null;
    if (n.startsWith('pptx:')) {
      const m = PPTX_RECORD.exec(n);
      return m ? resolve(m[1]) : null;
    }
    if (Object.prototype.hasOwnProperty.call(LEGACY, n)) return LEGACY[n];
    return BY_NAME.has(n) ? n : null;
  }

  function parts(name) {
    const n = resolve(name);
    if (n === null || n === 'none') return { effect: 'none', direction: null };
    for (const s of SUFFIXES) {
      if (n.length > s.length && n.endsWith(s)) return { effect: n.slice(0, -s.length), direction: s.slice(1) };
    }
    return { effect: n, direction: null };
  }

  const galleryNames = () => NAMES.filter((n) => !BY_NAME.get(n).hidden);

  function foldedEffects(names) {
    const out = [];
    for (const n of names) {
      const { effect } = parts(n);
      if (!out.includes(effect)) out.push(effect);
    }
    return out;
  }

  const baseNames = () => foldedEffects(galleryNames());
  const KNOWN_EFFECTS = new Set(foldedEffects(NAMES));

  function directionsFor(base) {
    const out = [];
    for (const n of NAMES) {
      const p = parts(n);
      if (p.effect === base && p.direction !== null && !out.includes(p.direction)) out.push(p.direction);
    }
    return out;
  }

  // An effect without the asked direction stays that effect: the caller decides which of its names to use.
  function compose(base, direction) {
    if (typeof base !== 'string' || base === '' || base === 'none') return 'none';
    if (typeof direction === 'string' && direction !== '') {
      const joined = resolve(base + '-' + direction);
      if (joined !== null && parts(joined).effect === base) return joined;
    }
    if (KNOWN_EFFECTS.has(base)) return base;
    const whole = resolve(base);
    return whole === null ? 'none' : whole;
  }

  const keyframeName = (name) => PREFIX + name;

  function keyframesFor(name) {
    const n = resolve(name);
    const t = n === null ? null : BY_NAME.get(n);
    if (!t || t.from === null) return '';
    return '@keyframes ' + keyframeName(n) + ' {\n  from { ' + t.from + ' }\n  to { ' + t.to + ' }\n}';
  }

  // Only a plain CSS time: the duration lands inside a style sheet.
  const TIME = /^(?:\d+(?:\.\d+)?|\.\d+)m?s$/;

  function ruleFor(name, duration) {
    const n = resolve(name);
    const t = n === null ? null : BY_NAME.get(n);
    if (!t || t.from === null) return '';
    const d = typeof duration === 'string' && TIME.test(duration) ? duration : DEFAULT_DURATION;
    // `both` holds the slide at its first frame until the animation starts, so it never flashes drawn.
    return 'body { animation: ' + keyframeName(n) + ' ' + d + (t.timing ? ' ' + t.timing : '') + ' both }';
  }

  function cssFor(name, duration) {
    const k = keyframesFor(name);
    return k === '' ? '' : k + '\n' + ruleFor(name, duration);
  }

  function pdfFor(name) {
    const n = resolve(name);
    const t = n === null ? null : BY_NAME.get(n);
    return t && t.pdf ? { ...t.pdf } : null;
  }

  function pptxFor(name) {
    const n = resolve(name);
    const t = n === null ? null : BY_NAME.get(n);
    return t ? t.pptx : null;
  }

  const isApproximate = (name) => {
    const p = pdfFor(name);
    return !!(p && p.approximate);
  };

  const labelOf = (name) => {
    const n = resolve(name);
    return n === null ? null : BY_NAME.get(n).label;
  };

  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const MAX_U32 = 4294967295;
  const SPEEDS = { fast: '0.5s', med: '0.75s', slow: '1s' };

  function importDuration(source) {
    if (!isRecord(source) || source.settingsChanged === true || source.retained === false) return null;
    if (source.durationMs !== undefined && source.durationMs !== null) {
      const ms = source.durationMs;
      if (typeof ms !== 'number' || !Number.isInteger(ms) || ms < 0 || ms > MAX_U32) return null;
      if (ms === 0) return '0.01s';
      return String(ms / 1000) + 's';
    }
    return Object.prototype.hasOwnProperty.call(SPEEDS, source.speed) ? SPEEDS[source.speed] : null;
  }

  function importNote(name, source) {
    if (!isRecord(source)) return '';
    const resolved = resolve(name);
    let text = '';
    if (source.unsupported === true) {
      const effect = typeof source.effect === 'string' ? source.effect : 'transition';
      text += 'PowerPoint ' + effect + ' is not played here. ';
      text += resolved !== null
        ? "The file's " + BY_NAME.get(resolved).label + ' fallback is shown. '
        : 'No preview effect is substituted. ';
    }
    if (source.settingsChanged === true) {
      text += 'Transition or timing settings changed, so the original transition will not be restored on PowerPoint export. ';
    } else if (source.retained === false) {
      text += 'The PowerPoint original could not be retained in this deck. ';
    } else {
      text += 'Original transition timing is retained for PowerPoint export while these settings are unchanged. ';
    }
    const duration = importDuration(source);
    text += resolved !== null && duration !== null
      ? 'Preview uses the imported duration (' + duration + ") and Quorvine's navigation."
      : "Preview uses Quorvine's default duration and navigation.";
    return text;
  }

  // The end of the document's head start tag, whose attribute values may hold quoted ">" characters; -1
  // when there is none.
  function headTagEnd(html) {
    const m = /<head(?=[\s>/])/i.exec(html);
    if (m === null) return -1;
    let quote = null;
    for (let i = m.index + 5; i < html.length; i += 1) {
      const c = html[i];
      if (quote) {
        if (c === quote) quote = null;
      } else if (c === '"' || c === "'") {
        quote = c;
      } else if (c === '>') {
        return i + 1;
      }
    }
    return -1;
  }

  // An imported slide never saved through the editor still plays its transition in the show.
  function withImportedEffect(html, name, source) {
    if (!isRecord(source) || typeof html !== 'string' || html.includes(EFFECTS_BEGIN)) return html;
    const css = cssFor(name, importDuration(source));
    if (css === '') return html;
    const block = '<style>' + EFFECTS_BEGIN + '\n' + css + '\n' + EFFECTS_END + '</style>';
    const at = headTagEnd(html);
    return at < 0 ? block + html : html.slice(0, at) + block + html.slice(at);
  }

  return Object.freeze({
    PREFIX, DEFAULT_DURATION, BLIND_COUNT, TRANSITIONS, NAMES, LEGACY, EFFECTS_BEGIN, EFFECTS_END,
    resolve, galleryNames, baseNames, parts, compose, directionsFor, keyframeName, keyframesFor, ruleFor, cssFor,
    pdfFor, pptxFor, isApproximate, labelOf, importDuration, importNote, withImportedEffect,
  });
})();
