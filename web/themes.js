// Themes: the Design tab's named palettes, the tile that pictures one, the five variants worked out from any
// palette, and the names of the font, corner and shadow choices with the quick Effects pairs. A preset holds
// only the four colours a deck stores: the back end derives the rest with its contrast rules.
'use strict';

const Themes = (() => {
  const preset = (id, name, group, background, foreground, accent, secondary) =>
    Object.freeze({ id, name, group, background, foreground, accent, secondary });

  // "paper" is the deck's default theme.
  const THEMES = Object.freeze([
    preset('paper', 'Paper', 'Light', '#ffffff', '#16181d', '#c23049', '#5b3fa8'),
    preset('sand', 'Sand', 'Light', '#faf6ef', '#2a2320', '#b45309', '#7c5e3b'),
    preset('mist', 'Mist', 'Light', '#f4f7fa', '#152030', '#0f6f8c', '#3b5a7a'),
    preset('sage', 'Sage', 'Light', '#f3f7f2', '#1b2a1e', '#2f7d4f', '#4a6b52'),
    preset('blush', 'Blush', 'Light', '#fdf5f6', '#2b1b20', '#b03060', '#7a4a63'),
    preset('midnight', 'Midnight', 'Dark', '#0f0c29', '#ffffff', '#e94560', '#533483'),
    preset('slate', 'Slate', 'Dark', '#12161c', '#eef2f6', '#4aa8ff', '#7c8ea0'),
    preset('forest', 'Forest', 'Dark', '#0e1a14', '#eaf4ee', '#4ade80', '#2f6b4a'),
    preset('ember', 'Ember', 'Dark', '#1a1210', '#f8efe9', '#ff7a45', '#a3542f'),
    preset('ink', 'Ink', 'Dark', '#000000', '#f5f5f5', '#ffd166', '#8d99ae'),
  ]);

  const GROUPS = Object.freeze(['Light', 'Dark']);

  const option = (id, name) => Object.freeze({ id, name });
  // The ids are the names the back end's theme CSS tables know; the CSS behind them lives only there.
  const FONTS = Object.freeze([
    option('', 'Template default'), option('system', 'Segoe UI'), option('inter', 'Inter'),
    option('georgia', 'Georgia'), option('times', 'Times'), option('arial', 'Arial'), option('courier', 'Courier'),
    option('mono', 'Monospace'),
  ]);
  const RADII = Object.freeze([option('square', 'Square'), option('soft', 'Soft'), option('round', 'Round')]);
  const SHADOWS = Object.freeze([option('none', 'None'), option('soft', 'Soft'), option('lift', 'Lifted')]);

  const effect = (id, name, radius, shadow) => Object.freeze({ id, name, radius, shadow });
  const EFFECTS = Object.freeze([
    effect('flat', 'Flat', 'square', 'none'),
    effect('soft', 'Soft', 'soft', 'soft'),
    effect('rounded', 'Rounded', 'round', 'none'),
    effect('lifted', 'Lifted', 'soft', 'lift'),
  ]);

  const KEYS = ['background', 'foreground', 'accent', 'secondary'];

  // ---- colour rules, on bytes 0-255 ----

  const HEX6 = /^[0-9a-fA-F]{6}$/;
  function read(text) {
    if (typeof text !== 'string') return null;
    let s = text.startsWith('#') ? text.slice(1) : text;
    if (s.length === 3) s = s[0] + s[0] + s[1] + s[1] + s[2] + s[2];
    if (!HEX6.test(s)) return null;
    return [0, 2, 4].map((at) => parseInt(s.slice(at, at + 2), 16));
  }

  const byte = (v) => Math.min(255, Math.max(0, Math.floor(v + 0.5)));
  const write = (rgb) => '#' + rgb.map((v) => byte(v).toString(16).padStart(2, '0')).join('');

  function mix(a, b, amount) {
    const x = read(a);
    const y = read(b);
    return write(x.map((v, i) => v + (y[i] - v) * amount));
  }

  const linear = (v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  };
  const luminanceOf = (rgb) => 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
  const luminance = (hex) => luminanceOf(read(hex));

  // An unreadable colour has no contrast with anything.
  function contrast(a, b) {
    const x = read(a);
    const y = read(b);
    if (!x || !y) return 1;
    const la = luminanceOf(x);
    const lb = luminanceOf(y);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  const DARK_BELOW = 0.18;
  const isDark = (hex) => luminance(hex) < DARK_BELOW;

  // Twenty steps toward black or white, always mixed from the colour as given.
  const READING_STEPS = 20;
  function readable(colour, against, floor) {
    if (contrast(colour, against) >= floor) return colour;
    const end = luminance(against) > DARK_BELOW ? '#000000' : '#ffffff';
    let out = colour;
    for (let step = 1; step <= READING_STEPS; step += 1) {
      out = mix(colour, end, step / READING_STEPS);
      if (contrast(out, against) >= floor) break;
    }
    return out;
  }

  // ---- the module's answers ----

  const TEXT_FLOOR = 4.5;
  const ACCENT_FLOOR = 3;

  function palette(theme) {
    const t = theme || {};
    return { background: t.background, foreground: t.foreground, accent: t.accent, secondary: t.secondary };
  }

  function match(stored) {
    if (!stored || typeof stored !== 'object') return null;
    const same = (a, b) => typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase();
    return THEMES.find((p) => same(p.background, stored.background) && same(p.accent, stored.accent)) || null;
  }

  function finished(t) {
    return {
      background: t.background,
      foreground: readable(t.foreground, t.background, TEXT_FLOOR),
      accent: readable(t.accent, t.background, ACCENT_FLOOR),
      secondary: readable(t.secondary, t.background, ACCENT_FLOOR),
    };
  }

  function variants(theme) {
    const t = palette(theme);
    if (!KEYS.every((k) => read(t[k]) !== null)) return [];
    const dark = isDark(t.background);
    const list = [
      ['original', 'As chosen', { ...t }],
      ['inverted', dark ? 'Light' : 'Dark', {
        background: dark ? mix(t.foreground, '#ffffff', 0.9) : mix(t.foreground, '#000000', 0.35),
        foreground: dark ? mix(t.background, '#000000', 0.2) : mix(t.background, '#ffffff', 0.9),
        accent: t.accent,
        secondary: t.secondary,
      }],
      ['swapped', 'Accents swapped', { ...t, accent: t.secondary, secondary: t.accent }],
      ['tinted', 'Tinted', { ...t, background: mix(t.background, t.accent, dark ? 0.14 : 0.07) }],
      ['bold', 'Bold', {
        background: mix(t.accent, '#000000', dark ? 0.55 : 0.4),
        foreground: '#ffffff',
        accent: mix(t.secondary, '#ffffff', 0.55),
        secondary: mix(t.accent, '#ffffff', 0.7),
      }],
    ];
    return list.map(([id, name, colours]) => ({ id, name, theme: finished(colours) }));
  }

  // The tile is a picture of the palette, no text. Colours are attribute text: escaped, so a stored value
  // can never end the style attribute (a colour itself never holds these characters).
  const ATTR = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  const attr = (v) => String(v == null ? '' : v).replace(/[&<>"']/g, (c) => ATTR[c]);
  function swatch(theme) {
    const t = theme || {};
    return '<span style="display:block;width:100%;height:100%;border-radius:3px;background:' + attr(t.background)
      + ';position:relative;overflow:hidden;">'
      + '<span style="position:absolute;left:2px;right:2px;top:3px;height:3px;border-radius:2px;background:'
      + attr(t.foreground) + ';opacity:0.75;"></span>'
      + '<span style="position:absolute;left:2px;bottom:3px;width:8px;height:8px;border-radius:2px;background:'
      + attr(t.accent) + ';"></span>'
      + '<span style="position:absolute;left:12px;bottom:3px;width:6px;height:8px;border-radius:2px;background:'
      + attr(t.secondary) + ';"></span>'
      + '</span>';
  }

  function effectOf(theme) {
    const t = theme || {};
    const radius = typeof t.radius === 'string' && t.radius !== '' ? t.radius : 'soft';
    const shadow = typeof t.shadow === 'string' && t.shadow !== '' ? t.shadow : 'none';
    const found = EFFECTS.find((e) => e.radius === radius && e.shadow === shadow);
    return found ? found.id : '';
  }

  return Object.freeze({
    THEMES, GROUPS, swatch, palette, match, variants, contrast, FONTS, RADII, SHADOWS, EFFECTS, effectOf,
  });
})();
