// IconLib: the picker's two icon sets, geometry fetched the first time it is needed (the file is large), and
// the inline SVG an icon goes onto a slide as: no icon font or sprite, so a slide draws with nothing else
// present.
'use strict';

const IconLib = (() => {
  const SOURCE = 'vendor/icons/icon-data.json';
  const SETS = Object.freeze([
    Object.freeze({ key: 'bootstrap', label: 'Bootstrap' }),
    Object.freeze({ key: 'material', label: 'Material' }),
  ]);
  const DIGITS = /^[0-9]+$/;

  const state = { data: null, pending: null, order: new Map() };

  function load() {
    if (state.data) return Promise.resolve(state.data);
    if (state.pending) return state.pending;
    const t0 = typeof performance !== 'undefined' ? performance.now() : 0;
    state.pending = (async () => {
      const res = await fetch(SOURCE);
      if (!res.ok) throw new Error('icon data unavailable (' + res.status + ')');
      return res.json();
    })().then((data) => {
      // Read by the benchmarks, against a plain fetch and parse of the same file.
      if (typeof performance !== 'undefined' && performance.measure) performance.measure('quorvine:icon-load', { start: t0 });
      state.data = data;
      state.order.clear();
      state.pending = null;
      return data;
    }, (e) => {
      // Forgotten, so the next opening tries again.
      state.pending = null;
      throw e;
    });
    return state.pending;
  }

  const setOf = (key) => (state.data && Object.prototype.hasOwnProperty.call(state.data, key) ? state.data[key] : null);

  // All-digit names ("123", "360") first in numeric order, the rest as the file lists them; made once a set.
  function ordered(key) {
    if (state.order.has(key)) return state.order.get(key);
    const set = setOf(key);
    const names = set && set.icons ? Object.keys(set.icons) : [];
    const digits = names.filter((n) => DIGITS.test(n)).sort((a, b) => Number(a) - Number(b));
    const rest = names.filter((n) => !DIGITS.test(n));
    const list = Object.freeze(digits.concat(rest));
    state.order.set(key, list);
    return list;
  }

  function search(key, query, limit) {
    if (!setOf(key)) return [];
    const q = String(query === undefined || query === null ? '' : query).trim().toLowerCase();
    const names = ordered(key);
    const cap = Number.isInteger(limit) && limit >= 0 ? limit : Infinity;
    const out = [];
    for (const n of names) {
      if (out.length >= cap) break;
      if (q === '' || n.includes(q)) out.push(n);
    }
    return out;
  }

  function shapes(key, name) {
    const set = setOf(key);
    if (!set || !set.icons || !Object.prototype.hasOwnProperty.call(set.icons, name)) return null;
    return { viewBox: set.viewBox, parts: set.icons[name] };
  }

  // Geometry comes from the program's own icon file; attribute quotes are escaped all the same.
  const attr = (v) => String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

  function partsSvg(parts) {
    let out = '';
    for (const p of parts) {
      if (Array.isArray(p.c)) out += '<circle cx="' + attr(p.c[0]) + '" cy="' + attr(p.c[1]) + '" r="' + attr(p.c[2]) + '"/>';
      else if (p.r) out += '<path fill-rule="' + attr(p.r) + '" d="' + attr(p.d) + '"/>';
      else out += '<path d="' + attr(p.d) + '"/>';
    }
    return out;
  }

  function preview(key, name, size) {
    const s = shapes(key, name);
    if (!s) return '';
    const px = size === undefined ? 22 : size;
    return '<svg viewBox="' + attr(s.viewBox) + '" width="' + attr(px) + '" height="' + attr(px)
      + '" fill="currentColor" aria-hidden="true">' + partsSvg(s.parts) + '</svg>';
  }

  // fill="currentColor" with the colour set on the icon: by default the theme accent, so it follows the theme.
  function markup(key, name, options) {
    const s = shapes(key, name);
    if (!s) return '';
    const o = options || {};
    const size = o.size || '6vmin';
    const color = o.color || 'var(--qv-accent)';
    return '<svg data-qv-role="icon" data-qv-icon="' + attr(key + ':' + name) + '" viewBox="' + attr(s.viewBox)
      + '" style="' + attr('width:' + size + ';height:' + size + ';color:' + color + ';')
      + '" fill="currentColor" role="img" aria-label="' + attr(String(name).replace(/[-_]/g, ' ')) + '">'
      + partsSvg(s.parts) + '</svg>';
  }

  function counts() {
    const out = {};
    if (!state.data) return out;
    for (const s of SETS) {
      const set = setOf(s.key);
      if (set && set.icons) out[s.key] = Object.keys(set.icons).length;
    }
    return out;
  }

  return Object.freeze({ SOURCE, SETS, load, search, shapes, preview, markup, counts });
})();

if (typeof module === 'object' && module && module.exports) module.exports = IconLib;
else globalThis.IconLib = IconLib;
