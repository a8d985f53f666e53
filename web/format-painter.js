// FormatPainter: what the format painter copies from one object (its looks: text face, size, colour and
// alignment, fill, border, shadow, opacity) and what it writes onto the next, leaving position, size and
// margins with the target. Pure functions; applying a plan uses ElementEdit.
'use strict';

const FormatPainter = (() => {
  // Property → key of the computed style in a selection description.
  const TEXT_PROPS = Object.freeze({
    color: 'color', 'font-family': 'fontFamily', 'font-size': 'fontSize', 'font-weight': 'fontWeight',
    'font-style': 'fontStyle', 'text-decoration': 'textDecoration', 'text-align': 'textAlign',
    'text-transform': 'textTransform', 'letter-spacing': 'letterSpacing', 'line-height': 'lineHeight',
  });
  // Computed lengths are pixels of this window; the slide is authored in vmin.
  const LENGTHS = Object.freeze(['font-size', 'letter-spacing', 'line-height']);
  const BOX_PROPS = Object.freeze(['background', 'background-color', 'background-image', 'border', 'border-color',
    'border-width', 'border-style', 'border-radius', 'box-shadow', 'text-shadow', 'opacity', 'filter']);
  const PAINT_ATTRS = Object.freeze(['fill', 'stroke', 'stroke-width', 'stroke-dasharray', 'fill-opacity', 'stroke-opacity']);
  const EFFECTS = Object.freeze(['box-shadow', 'opacity', 'filter']);

  const parseStyle = (text) => ElementEdit.parseStyle(text);

  function toVmin(value, vmin) {
    const m = /^(-?(?:\d+\.?\d*|\.\d+))px$/.exec(String(value).trim());
    if (!m || !(vmin > 0)) return null;
    return Math.round((Number(m[1]) / vmin) * 100) / 100 + 'vmin';
  }

  function transparent(colour) {
    const c = String(colour || '').trim().toLowerCase();
    if (c === '' || c === 'transparent') return true;
    const m = /^rgba\(([^)]*)\)$/.exec(c);
    if (!m) return false;
    const parts = m[1].split(/[,/\s]+/).filter(Boolean);
    return parts.length === 4 && Number(parts[3]) === 0;
  }

  // source: {role, styleText, attrs (name → value), computed (key → value), vmin}.
  function capture(source) {
    const inline = Object.fromEntries(parseStyle(source.styleText || ''));
    const computed = source.computed || {};
    const kind = source.role === 'shape' ? 'shape' : 'box';
    const painted = { kind, style: {}, attrs: {}, raw: {} };
    for (const p of BOX_PROPS) if (inline[p] !== undefined) painted.style[p] = inline[p];
    if (kind === 'shape') {
      const attrs = source.attrs || {};
      for (const a of PAINT_ATTRS) if (attrs[a] !== undefined && attrs[a] !== null) painted.attrs[a] = String(attrs[a]);
      return painted;
    }
    for (const [p, key] of Object.entries(TEXT_PROPS)) {
      const value = computed[key];
      if (value === undefined || value === null || value === '') continue;
      let written = inline[p];
      if (written === undefined) written = LENGTHS.includes(p) ? toVmin(value, source.vmin) : String(value);
      if (written === null) continue;
      painted.style[p] = written;
      painted.raw[p] = String(value);
    }
    // A fill given by a class still travels.
    if (painted.style['background-color'] === undefined && painted.style.background === undefined
      && !transparent(computed.backgroundColor)) {
      painted.style['background-color'] = String(computed.backgroundColor);
    }
    return painted;
  }

  // target: {role, computed}. Answers {set, remove, attrSet, attrRemove}.
  function plan(painted, target) {
    const onShape = target.role === 'shape';
    const fromShape = painted.kind === 'shape';
    const computed = target.computed || {};
    const set = {};
    const remove = [];
    const attrSet = {};
    const attrRemove = [];
    const setOrRemove = (props) => {
      for (const p of props) {
        if (painted.style[p] !== undefined) set[p] = painted.style[p];
        else if (set[p] === undefined) remove.push(p);
      }
    };
    if (onShape) {
      if (fromShape) {
        for (const a of PAINT_ATTRS) {
          if (painted.attrs[a] !== undefined) attrSet[a] = painted.attrs[a];
          else attrRemove.push(a);
        }
      } else {
        const fill = painted.style['background-color'] ?? painted.style.background;
        if (fill !== undefined) attrSet.fill = fill;
      }
      setOrRemove(EFFECTS);
    } else {
      if (fromShape && painted.attrs.fill !== undefined && painted.attrs.fill !== 'none') {
        set['background-color'] = painted.attrs.fill;
      }
      setOrRemove(BOX_PROPS);
      if (!fromShape) {
        for (const [p, key] of Object.entries(TEXT_PROPS)) {
          if (painted.style[p] === undefined) continue;
          if (painted.raw[p] !== undefined && String(computed[key]) === painted.raw[p]) continue;
          set[p] = painted.style[p];
        }
      }
    }
    return { set, remove, attrSet, attrRemove };
  }

  // Removals first: clearing `background` clears its longhands too. An emptied style attribute goes.
  function applyPlan(source, p) {
    let out = ElementEdit.setStyles(source, {}, p.remove);
    out = ElementEdit.setStyles(out, p.set, []);
    for (const a of p.attrRemove) out = ElementEdit.setAttr(out, a, null);
    for (const [a, v] of Object.entries(p.attrSet)) out = ElementEdit.setAttr(out, a, v);
    return out;
  }

  return Object.freeze({ TEXT_PROPS, LENGTHS, BOX_PROPS, PAINT_ATTRS, parseStyle, toVmin, capture, plan, applyPlan });
})();
