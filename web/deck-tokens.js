// DeckTokens: the deck's design tokens (the --qv-* properties the theme writes into every slide) listed for
// the Design Tokens dialog, written as a design-tokens JSON file or a CSS file, and read back from either.
// Values are always read out of the theme CSS text, never kept here; what a file brings in is reduced to the
// short names the theme stores, so no text from a file reaches a slide's CSS. Needs Themes.
'use strict';

const DeckTokens = (() => {
  // The longest file text read, in characters: a token file is a few kilobytes.
  const MAX = 200000;

  const CHOSEN = 'Colours you choose';
  const DERIVED = 'Colours worked out from those';
  const row = (token, label, group, kind, editable, key, extra) =>
    Object.freeze({ token, label, group, kind, editable, key, ...extra });

  const TOKENS = Object.freeze([
    row('--qv-background', 'Background', CHOSEN, 'colour', true, 'background'),
    row('--qv-foreground', 'Text', CHOSEN, 'colour', true, 'foreground'),
    row('--qv-accent', 'Accent', CHOSEN, 'colour', true, 'accent'),
    row('--qv-secondary', 'Secondary', CHOSEN, 'colour', true, 'secondary'),
    row('--qv-muted', 'Muted', DERIVED, 'colour', false, null, {
      note: 'The text colour softened until it still reads at 4.5:1 on the background.', json: 'muted' }),
    row('--qv-on-accent', 'On accent', DERIVED, 'colour', false, null, {
      note: 'Black or white, whichever reads better on the accent.', json: 'on-accent' }),
    row('--qv-surface', 'Surface', DERIVED, 'colour', false, null, {
      note: 'The background nudged toward the text colour, for cards and panels.', json: 'surface' }),
    row('--qv-border', 'Border', DERIVED, 'colour', false, null, {
      note: 'The surface nudged a little further, for lines.', json: 'border' }),
    row('--qv-font-heading', 'Heading font', 'Type', 'font', true, 'font_heading', { place: ['font', 'heading'] }),
    row('--qv-font-body', 'Body font', 'Type', 'font', true, 'font_body', { place: ['font', 'body'] }),
    row('--qv-radius-scale', 'Corner scale', 'Shape', 'radius', true, 'radius', { place: ['radius', 'scale'] }),
    row('--qv-shadow', 'Shadow', 'Shape', 'shadow', true, 'shadow', { place: ['shadow', 'default'] }),
  ]);
  const COLOURS = Object.freeze(TOKENS.filter((t) => t.kind === 'colour' && t.editable));
  const DERIVED_COLOURS = TOKENS.filter((t) => t.kind === 'colour' && !t.editable);
  const CHOICES = TOKENS.filter((t) => t.kind !== 'colour');

  const JSON_TYPES = { font: 'fontFamily', radius: 'number', shadow: 'shadow' };
  const DESCRIPTION = 'Quorvine design tokens. Colours are hex. Fonts, corner scale and shadow carry the CSS value '
    + 'and, in $extensions.quorstudio.choice, the name Quorvine stores.';
  const NOT_HEX = ': not a hex colour';
  const NOT_OFFERED = ': not one Quorvine offers';
  const NOT_SET = 'Not set: each template uses its own.';

  const own = (obj, key) => obj != null && typeof obj === 'object' && Object.prototype.hasOwnProperty.call(obj, key);
  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const nameOf = (token) => token.slice('--qv-'.length);

  // The named entries of a choice's table, without the fonts' empty "template default".
  function tableOf(kind) {
    const list = kind === 'font' ? Themes.FONTS : kind === 'radius' ? Themes.RADII : Themes.SHADOWS;
    return list.filter((o) => o.id !== '').map((o) => o.id);
  }
  const isTableName = (kind, v) => typeof v === 'string' && tableOf(kind).includes(v);

  // ---- reading CSS ----

  const isWhite = (c) => /\s/.test(c);
  const isNameChar = (c) => (c >= 'a' && c <= 'z') || c === '-';

  // A hand scan, one pass: every declaration "--qv-name: value;" whose value ends in ";" before any "}".
  // The end of a value is found through one forward-only pointer, so a file of starts that never end
  // costs no more than one that ends them all.
  function parseProps(css) {
    const text = typeof css === 'string' ? css : '';
    const out = {};
    let stop = -1;
    const stopFrom = (i) => {
      if (stop >= i) return stop;
      stop = i;
      while (stop < text.length && text[stop] !== ';' && text[stop] !== '}') stop += 1;
      return stop;
    };
    let from = 0;
    for (;;) {
      const at = text.indexOf('--qv-', from);
      if (at < 0) return out;
      let j = at + 5;
      while (j < text.length && isNameChar(text[j])) j += 1;
      from = j;
      if (j === at + 5) continue;
      let k = j;
      while (k < text.length && isWhite(text[k])) k += 1;
      if (text[k] !== ':') continue;
      const start = k + 1;
      const end = stopFrom(start);
      if (end === start || text[end] !== ';') continue;
      out[text.slice(at + 5, j)] = text.slice(start, end).trim();
      from = end + 1;
    }
  }

  function hex(value) {
    if (typeof value !== 'string') return null;
    const v = value.trim().toLowerCase();
    if (/^#[0-9a-f]{6}$/.test(v)) return v;
    if (/^#[0-9a-f]{3}$/.test(v)) return '#' + v[1] + v[1] + v[2] + v[2] + v[3] + v[3];
    return null;
  }

  const squeeze = (v) => String(v).replace(/\s+/g, ' ').trim().toLowerCase();

  // The table name whose CSS value equals this one, white space and case aside.
  function nameForValue(token, value, deps) {
    const wanted = squeeze(value);
    for (const name of tableOf(token.kind)) {
      const written = parseProps(deps.themeCss({ [token.key]: name }))[nameOf(token.token)];
      if (written !== undefined && squeeze(written) === wanted) return name;
    }
    return null;
  }

  // ---- listing and writing ----

  function rows(theme, deps) {
    const t = theme || {};
    const props = parseProps(deps.themeCss(t));
    return TOKENS.map((token) => {
      const value = props[nameOf(token.token)];
      let name = '';
      let note = token.note || '';
      if (token.kind !== 'colour') {
        name = isTableName(token.kind, t[token.key]) ? t[token.key] : '';
        if (name === '') note = NOT_SET;
      }
      return {
        token: token.token, label: token.label, group: token.group, kind: token.kind, editable: token.editable,
        key: token.key, name, value: value === undefined ? '' : value, note,
      };
    });
  }

  function toJson(theme, deps) {
    const t = theme || {};
    const props = parseProps(deps.themeCss(t));
    const color = {};
    for (const c of COLOURS) color[c.key] = { $type: 'color', $value: props[nameOf(c.token)] };
    for (const c of DERIVED_COLOURS) {
      color[c.json] = { $type: 'color', $value: props[nameOf(c.token)], $extensions: { quorstudio: { derived: true } } };
    }
    const file = { $description: DESCRIPTION, color };
    for (const c of CHOICES) {
      const choice = t[c.key];
      const value = props[nameOf(c.token)];
      if (!isTableName(c.kind, choice) || value === undefined) continue;
      const [group, entry] = c.place;
      if (!file[group]) file[group] = {};
      file[group][entry] = {
        $type: JSON_TYPES[c.kind],
        $value: c.kind === 'radius' ? Number(value) : value,
        $extensions: { quorstudio: { choice } },
      };
    }
    return JSON.stringify(file, null, 2) + '\n';
  }

  const toCss = (theme, deps) => deps.themeCss(theme || {}) + '\n';

  // ---- reading files ----

  const TOO_LARGE = 'That file is too large to be a set of design tokens.';
  const NONE_JSON = 'No Quorvine design tokens found in that file.';
  const NONE_CSS = 'No --qv- properties found in that file.';

  function fromJson(text, deps) {
    if (typeof text !== 'string') return { error: NONE_JSON };
    if (text.length > MAX) return { error: TOO_LARGE };
    let file;
    try {
      file = JSON.parse(text);
    } catch (_) {
      return { error: 'That file is not valid JSON.' };
    }
    if (!isRecord(file)) return { error: NONE_JSON };
    const theme = {};
    const ignored = [];
    if (isRecord(file.color)) {
      for (const c of COLOURS) {
        if (!own(file.color, c.key)) continue;
        const entry = file.color[c.key];
        const v = hex(isRecord(entry) ? entry.$value : undefined);
        if (v) theme[c.key] = v;
        else ignored.push(c.label + NOT_HEX);
      }
    }
    for (const c of CHOICES) {
      const [group, key] = c.place;
      if (!isRecord(file[group]) || !own(file[group], key)) continue;
      const entry = file[group][key];
      let name = null;
      if (isRecord(entry)) {
        const ext = isRecord(entry.$extensions) && isRecord(entry.$extensions.quorstudio)
          ? entry.$extensions.quorstudio.choice : undefined;
        if (isTableName(c.kind, ext)) name = ext;
        else if (entry.$value !== undefined && entry.$value !== null && typeof entry.$value !== 'object') {
          name = nameForValue(c, entry.$value, deps);
        }
      }
      if (name) theme[c.key] = name;
      else ignored.push(c.label + NOT_OFFERED);
    }
    const applied = Object.keys(theme).length;
    if (applied === 0 && ignored.length === 0) return { error: NONE_JSON };
    return { theme, applied, ignored };
  }

  function fromCss(text, deps) {
    if (typeof text !== 'string') return { error: NONE_CSS };
    if (text.length > MAX) return { error: TOO_LARGE };
    const props = parseProps(text);
    const theme = {};
    const ignored = [];
    let present = 0;
    for (const c of COLOURS) {
      const value = props[nameOf(c.token)];
      if (value === undefined) continue;
      present += 1;
      const v = hex(value);
      if (v) theme[c.key] = v;
      else ignored.push(c.label + NOT_HEX);
    }
    for (const c of CHOICES) {
      const value = props[nameOf(c.token)];
      if (value === undefined) continue;
      present += 1;
      const name = nameForValue(c, value, deps);
      if (name) theme[c.key] = name;
      else ignored.push(c.label + NOT_OFFERED);
    }
    if (present === 0) return { error: NONE_CSS };
    return { theme, applied: Object.keys(theme).length, ignored };
  }

  const fromText = (text, deps) => (/^\s*\{/.test(typeof text === 'string' ? text : '')
    ? fromJson(text, deps) : fromCss(text, deps));

  return Object.freeze({ rows, toJson, toCss, fromJson, fromCss, fromText, parseProps, hex, COLOURS, MAX });
})();
