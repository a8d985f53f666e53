// SlideBlocks: the generated blocks of a stored slide and the theme CSS, as the back end writes them: the
// same text for the same input. Pure text functions; the page's stand-in deck uses them.
'use strict';

const SlideBlocks = (() => {
  const kind = (begin, end) => Object.freeze({ begin, end });
  // Inside the first style element (CSS comments), and before the last </body> (HTML comments).
  const MARKERS = Object.freeze({
    GLOBAL_CSS: kind('/* === QUORVINE GLOBAL CSS === */', '/* === END GLOBAL CSS === */'),
    THEME: kind('/* === QUORVINE THEME === */', '/* === END THEME === */'),
    EFFECTS: kind('/* === QUORVINE EFFECTS === */', '/* === END EFFECTS === */'),
    SIZE: kind('/* === QUORVINE SIZE === */', '/* === END SIZE === */'),
    MODEL_VIEWER: kind('<!-- === QUORVINE MODEL VIEWER === -->', '<!-- === END MODEL VIEWER === -->'),
    FIELDS: kind('<!-- === QUORVINE FIELDS === -->', '<!-- === END FIELDS === -->'),
  });
  const ALL_KINDS = Object.values(MARKERS);
  const CLEANING_ORDER = Object.freeze([MARKERS.GLOBAL_CSS, MARKERS.THEME, MARKERS.EFFECTS,
    MARKERS.MODEL_VIEWER, MARKERS.SIZE, MARKERS.FIELDS]);

  // The white space of HTML tags; every trim here removes exactly these, as the back end does.
  const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
  // A loop rather than a regular expression: /\s+$/ backtracks on long runs of inner white space.
  function trim(text) {
    let a = 0;
    let b = text.length;
    while (a < b && isSpace(text[a])) a += 1;
    while (b > a && isSpace(text[b - 1])) b -= 1;
    return text.slice(a, b);
  }
  const isBlank = (text) => trim(text) === '';
  const asText = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));

  // A marker text inside generated content would end its block early or open a block of another kind;
  // a space after the comment opener keeps the comment a comment and the text no marker.
  function defused(content) {
    let out = content;
    for (const k of ALL_KINDS) {
      for (const m of [k.begin, k.end]) {
        if (!out.includes(m)) continue;
        const opener = m[0] === '/' ? 2 : 4;
        out = out.split(m).join(m.slice(0, opener) + ' ' + m.slice(opener));
      }
    }
    return out;
  }

  const blockText = (content, begin, end) => begin + '\n' + defused(content) + '\n' + end + '\n';
  const splice = (html, at, text) => html.slice(0, at) + text + html.slice(at);

  // Just after the first style start tag, or -1; "<styles" is no style tag, a tag that never closes none.
  function afterFirstStyleTag(html) {
    let from = 0;
    for (;;) {
      const at = html.indexOf('<style', from);
      if (at < 0) return -1;
      const next = at + 6;
      if (next < html.length) {
        if (html[next] === '>') return next + 1;
        if (isSpace(html[next])) {
          const close = html.indexOf('>', next);
          return close < 0 ? -1 : close + 1;
        }
      }
      from = next;
    }
  }

  function withNewStyleElement(html, block) {
    const head = html.indexOf('</head>');
    if (head >= 0) return splice(html, head, '<style>\n' + block + '</style>\n');
    const body = html.indexOf('<body');
    if (body >= 0) return splice(html, body, '<head><style>\n' + block + '</style></head>\n');
    return '<style>\n' + block + '</style>\n' + html;
  }

  function injectMarkedBlock(html, content, begin, end) {
    html = asText(html);
    const block = blockText(asText(content), begin, end);
    const at = afterFirstStyleTag(html);
    return at >= 0 ? splice(html, at, '\n' + block) : withNewStyleElement(html, block);
  }

  function appendMarkedBlock(html, content) {
    html = asText(html);
    const at = html.indexOf('</style>');
    if (at < 0) return injectMarkedBlock(html, content, MARKERS.SIZE.begin, MARKERS.SIZE.end);
    return splice(html, at, '\n' + blockText(asText(content), MARKERS.SIZE.begin, MARKERS.SIZE.end));
  }

  // Stripping the first block and searching again from the top would rescan the text once per block.
  // The text is read once instead: what lies before a cut is final, except its last begin.length
  // characters, handed back to the text still to read because a begin marker may now straddle the join.
  // The text still to read is `head` followed by html from `pos`.
  function stripMarkedBlock(html, begin, end) {
    html = asText(html);
    if (!begin || !end) return html;
    const kept = [];
    let keptLength = 0;
    let head = '';
    let pos = 0;
    const length = () => head.length + html.length - pos;
    const charAt = (i) => (i < head.length ? head[i] : html[pos + i - head.length]);
    const slice = (a, b) => {
      if (b <= head.length) return head.slice(a, b);
      if (a >= head.length) return html.slice(pos + a - head.length, pos + b - head.length);
      return head.slice(a) + html.slice(pos, pos + b - head.length);
    };
    const indexOf = (m, from) => {
      if (from < head.length) {
        const i = (head + html.slice(pos, pos + m.length - 1)).indexOf(m, from);
        if (i >= 0 && i < head.length) return i;
      }
      const j = html.indexOf(m, pos + Math.max(0, from - head.length));
      return j < 0 ? -1 : j - pos + head.length;
    };
    // The last n characters of what is kept, taken off it.
    const takeBack = (n) => {
      let taken = '';
      while (taken.length < n) {
        const last = kept.pop();
        const take = Math.min(n - taken.length, last.length);
        taken = last.slice(last.length - take) + taken;
        if (take < last.length) kept.push(last.slice(0, last.length - take));
      }
      keptLength -= n;
      return taken;
    };

    for (;;) {
      const b = indexOf(begin, 0);
      if (b < 0) break;
      const e = indexOf(end, b);
      if (e < 0) break;
      // With something kept, `head` starts with begin.length handed-back characters that cannot start a
      // marker, so b > 0 and the character before the marker is in the text still to read.
      const cutStart = b > 0 && charAt(b - 1) === '\n' ? b - 1 : b;
      let cutEnd = e + end.length;
      if (cutEnd < length() && charAt(cutEnd) === '\n') cutEnd += 1;
      let before = slice(0, cutStart);
      const restHead = cutEnd < head.length ? head.slice(cutEnd) : '';
      pos = cutEnd < head.length ? pos : pos + cutEnd - head.length;
      const back = Math.min(begin.length, keptLength + before.length);
      let handed;
      if (before.length >= back) {
        handed = before.slice(before.length - back);
        before = before.slice(0, before.length - back);
      } else {
        handed = takeBack(back - before.length) + before;
        before = '';
      }
      if (before) {
        kept.push(before);
        keptLength += before.length;
      }
      head = handed + restHead;
    }
    kept.push(slice(0, length()));
    return kept.join('');
  }

  function applySlideCss(html, globalCss, theme, effectsCss, sizeCss) {
    let out = asText(html);
    const global = asText(globalCss);
    // null or undefined: the caller does not speak for that block.
    if (effectsCss != null) {
      const effects = asText(effectsCss);
      out = stripMarkedBlock(out, MARKERS.EFFECTS.begin, MARKERS.EFFECTS.end);
      if (!isBlank(effects)) out = injectMarkedBlock(out, effects, MARKERS.EFFECTS.begin, MARKERS.EFFECTS.end);
    }
    let size = '';
    if (sizeCss != null) {
      size = trim(asText(sizeCss));
    } else {
      const b = out.indexOf(MARKERS.SIZE.begin);
      if (b >= 0) {
        const from = b + MARKERS.SIZE.begin.length;
        const e = out.indexOf(MARKERS.SIZE.end, from);
        if (e >= 0) size = trim(out.slice(from, e));
      }
    }
    out = stripMarkedBlock(out, MARKERS.GLOBAL_CSS.begin, MARKERS.GLOBAL_CSS.end);
    out = stripMarkedBlock(out, MARKERS.THEME.begin, MARKERS.THEME.end);
    out = stripMarkedBlock(out, MARKERS.SIZE.begin, MARKERS.SIZE.end);
    // Each injection lands at the top, so THEME, injected last, comes first and loses to the rest.
    if (!isBlank(global)) out = injectMarkedBlock(out, global, MARKERS.GLOBAL_CSS.begin, MARKERS.GLOBAL_CSS.end);
    if (theme != null) out = injectMarkedBlock(out, themeCss(theme), MARKERS.THEME.begin, MARKERS.THEME.end);
    // Last of all: templates size html and body, and a page shape above that rule would lose to it.
    if (size) out = appendMarkedBlock(out, size);
    return out;
  }

  function stripGeneratedBlocks(html) {
    let out = asText(html);
    for (const k of CLEANING_ORDER) out = stripMarkedBlock(out, k.begin, k.end);
    return out;
  }

  const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
  const escapeHtml = (text) => asText(text).replace(/[&<>"]/g, (c) => ENTITIES[c]);

  // ---- theme ----

  const DEFAULT_THEME = Object.freeze({
    background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8',
  });
  const defaultTheme = () => ({ ...DEFAULT_THEME });

  const table = (entries) => Object.freeze(Object.assign(Object.create(null), entries));
  // Names are matched case-sensitively; only the value ever reaches a slide's CSS.
  const FONT_STACKS = table({
    system: "'Segoe UI', system-ui, sans-serif",
    inter: 'Inter, system-ui, sans-serif',
    georgia: "Georgia, 'Times New Roman', serif",
    times: "'Times New Roman', Times, serif",
    arial: 'Arial, Helvetica, sans-serif',
    courier: "'Courier New', ui-monospace, monospace",
    mono: "ui-monospace, 'JetBrains Mono', monospace",
  });
  const RADIUS_SCALES = table({ square: '0', soft: '1', round: '1.8' });
  const SHADOWS = table({
    none: 'none',
    soft: '0 0.4vmin 1.2vmin rgba(0, 0, 0, 0.14)',
    lift: '0 1vmin 3vmin rgba(0, 0, 0, 0.24)',
  });
  const CHOICES = [
    ['font_heading', FONT_STACKS, '--qv-font-heading'],
    ['font_body', FONT_STACKS, '--qv-font-body'],
    ['radius', RADIUS_SCALES, '--qv-radius-scale'],
    ['shadow', SHADOWS, '--qv-shadow'],
  ];

  const SOFT_BLACK = [0.086, 0.094, 0.114];
  const WHITE = [1, 1, 1];
  const BLACK = [0, 0, 0];
  const FALLBACK_BACKGROUND = WHITE;
  const FALLBACK_ACCENT = [0.76, 0.19, 0.29];
  // WCAG AA for body text, and a hairline that still shows against the surface.
  const TEXT_CONTRAST = 4.5;
  const BORDER_CONTRAST = 1.3;

  const HEX = /^[0-9a-fA-F]+$/;
  function parseHex(text) {
    if (typeof text !== 'string') return null;
    let s = trim(text);
    let i = 0;
    while (i < s.length && s[i] === '#') i += 1;
    s = s.slice(i);
    if (s.length === 3) s = s[0] + s[0] + s[1] + s[1] + s[2] + s[2];
    if (s.length !== 6 || !HEX.test(s)) return null;
    return [0, 2, 4].map((at) => parseInt(s.slice(at, at + 2), 16) / 255);
  }

  const linear = (c) => (c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4));
  const luminance = (c) => 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
  function contrast(a, b) {
    const la = luminance(a);
    const lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }
  const mix = (a, b, t) => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const formatHex = (c) => '#' + c.map((v) => clamp(Math.round(clamp(v, 0, 1) * 255), 0, 255)
    .toString(16).padStart(2, '0')).join('');

  // What a stored colour may put into a slide's CSS: itself as "#" with 3 or 6 hex digits, the colour as
  // "#rrggbb" when the reader takes another form of it, else the fallback: stored text never ends the
  // declaration or the style element.
  const CSS_HEX = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;
  function colourText(stored, fallback) {
    if (typeof stored === 'string' && CSS_HEX.test(stored)) return stored;
    const rgb = parseHex(stored);
    return rgb ? formatHex(rgb) : fallback;
  }

  const own = (obj, key) => (obj != null && Object.prototype.hasOwnProperty.call(obj, key) ? obj[key] : undefined);

  function readColour(theme, key, fallbackRgb) {
    const v = own(theme, key);
    const text = v == null ? DEFAULT_THEME[key] : v;
    const rgb = parseHex(text);
    return { text: colourText(text, DEFAULT_THEME[key]), rgb: rgb || fallbackRgb };
  }

  function themeCss(theme) {
    const bg = readColour(theme, 'background', FALLBACK_BACKGROUND);
    const fg = readColour(theme, 'foreground', SOFT_BLACK);
    const accent = readColour(theme, 'accent', FALLBACK_ACCENT);
    const storedSecondary = own(theme, 'secondary');
    const secondary = colourText(storedSecondary == null ? DEFAULT_THEME.secondary : storedSecondary,
      DEFAULT_THEME.secondary);

    // Soften the text toward the background while it still reads; text that already fails stays.
    let muted = fg.rgb;
    for (let t = 0; t <= 0.75; t += 0.05) {
      const candidate = mix(fg.rgb, bg.rgb, t);
      if (contrast(candidate, bg.rgb) < TEXT_CONTRAST) break;
      muted = candidate;
    }

    const picked = contrast(accent.rgb, SOFT_BLACK) >= contrast(accent.rgb, WHITE) ? SOFT_BLACK : WHITE;
    let onAccent;
    if (contrast(accent.rgb, picked) >= TEXT_CONTRAST) onAccent = formatHex(picked);
    else onAccent = contrast(accent.rgb, BLACK) >= contrast(accent.rgb, WHITE) ? '#000000' : '#ffffff';

    const surface = mix(bg.rgb, fg.rgb, 0.06);
    let t = 0.16;
    let border = mix(bg.rgb, fg.rgb, t);
    while (contrast(border, surface) < BORDER_CONTRAST && t <= 0.6) {
      t += 0.04;
      border = mix(bg.rgb, fg.rgb, t);
    }

    const lines = [
      ':root {',
      '  --qv-background: ' + bg.text + ';',
      '  --qv-foreground: ' + fg.text + ';',
      '  --qv-accent: ' + accent.text + ';',
      '  --qv-secondary: ' + secondary + ';',
      '  --qv-muted: ' + formatHex(muted) + ';',
      '  --qv-on-accent: ' + onAccent + ';',
      '  --qv-surface: ' + formatHex(surface) + ';',
      '  --qv-border: ' + formatHex(border) + ';',
    ];
    for (const [key, names, property] of CHOICES) {
      const name = own(theme, key);
      if (typeof name === 'string' && Object.prototype.hasOwnProperty.call(names, name)) {
        lines.push('  ' + property + ': ' + names[name] + ';');
      }
    }
    lines.push('}');
    return lines.join('\n');
  }

  return Object.freeze({
    MARKERS, CLEANING_ORDER, FONT_STACKS, RADIUS_SCALES, SHADOWS,
    injectMarkedBlock, stripMarkedBlock, appendMarkedBlock, applySlideCss, stripGeneratedBlocks, escapeHtml,
    themeCss, defaultTheme, parseHex, contrast, formatHex, colourText,
  });
})();
