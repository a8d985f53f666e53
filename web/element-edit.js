// ElementEdit: changes to one element's source text that touch only its start tag (attributes, inline
// style) or its tag name, so the rest of its markup stays byte for byte. Pure functions.
'use strict';

const ElementEdit = (() => {
  const ATTR = /([^\s"'>\/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/y;

  // The first start tag of the text: its name, where it ends, and its attributes with their ranges.
  function startTag(source) {
    const text = String(source);
    const open = /<([a-zA-Z][^\s\/>]*)/g.exec(text);
    if (!open) return null;
    const attrs = [];
    let at = open.index + open[0].length;
    for (;;) {
      while (at < text.length && /\s/.test(text[at])) at += 1;
      if (at >= text.length) return null;
      if (text[at] === '>') return { start: open.index, end: at + 1, name: open[1].toLowerCase(), nameEnd: open.index + open[0].length, attrs, selfClosed: false };
      if (text.startsWith('/>', at)) return { start: open.index, end: at + 2, name: open[1].toLowerCase(), nameEnd: open.index + open[0].length, attrs, selfClosed: true };
      if (text[at] === '/') {
        at += 1;
        continue;
      }
      ATTR.lastIndex = at;
      const m = ATTR.exec(text);
      if (!m) return null;
      const raw = m[2] ?? m[3] ?? m[4];
      attrs.push({ name: m[1].toLowerCase(), value: raw === undefined ? '' : decode(raw), start: at, end: ATTR.lastIndex });
      at = ATTR.lastIndex;
    }
  }

  const decode = (v) => v.replace(/&(quot|amp|lt|gt|#39|apos);/g, (_, e) => ({ quot: '"', amp: '&', lt: '<', gt: '>', '#39': "'", apos: "'" })[e]);
  const escapeAttr = (v) => String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

  function getAttr(source, name) {
    const tag = startTag(source);
    if (!tag) return null;
    const a = tag.attrs.find((x) => x.name === name.toLowerCase());
    return a ? a.value : null;
  }

  // value null removes the attribute; otherwise it is written in place or added at the end of the tag.
  function setAttr(source, name, value) {
    const text = String(source);
    const tag = startTag(text);
    if (!tag) return null;
    const a = tag.attrs.find((x) => x.name === name.toLowerCase());
    if (value === null || value === undefined) {
      if (!a) return text;
      let from = a.start;
      while (from > tag.nameEnd && /\s/.test(text[from - 1])) from -= 1;
      return text.slice(0, from) + text.slice(a.end);
    }
    const written = `${name}="${escapeAttr(value)}"`;
    if (a) return text.slice(0, a.start) + written + text.slice(a.end);
    const at = tag.selfClosed ? tag.end - 2 : tag.end - 1;
    let before = at;
    while (before > tag.nameEnd && /\s/.test(text[before - 1])) before -= 1;
    return text.slice(0, before) + ' ' + written + (tag.selfClosed ? ' ' : '') + text.slice(at);
  }

  // Declarations split at ";" outside quotes and brackets; names trimmed and lower-cased; declarations
  // without a name or a value dropped.
  function parseStyle(text) {
    const out = [];
    const s = String(text || '');
    let depth = 0;
    let quote = null;
    let from = 0;
    const take = (piece) => {
      const colon = piece.indexOf(':');
      if (colon < 0) return;
      const name = piece.slice(0, colon).trim().toLowerCase();
      const value = piece.slice(colon + 1).trim();
      if (name && value) out.push([name, value]);
    };
    for (let i = 0; i < s.length; i += 1) {
      const c = s[i];
      if (quote) {
        if (c === '\\') i += 1;
        else if (c === quote) quote = null;
      } else if (c === '"' || c === "'") quote = c;
      else if (c === '(' || c === '[') depth += 1;
      else if ((c === ')' || c === ']') && depth > 0) depth -= 1;
      else if (c === ';' && depth === 0) {
        take(s.slice(from, i));
        from = i + 1;
      }
    }
    take(s.slice(from));
    return out;
  }

  const formatStyle = (decls) => decls.map(([n, v]) => `${n}: ${v}`).join('; ');

  // set: property → value (null or '' removes); remove: properties to drop first. An emptied style goes.
  function setStyles(source, set, remove) {
    const current = getAttr(source, 'style');
    let decls = parseStyle(current || '');
    const drop = new Set((remove || []).map((p) => p.toLowerCase()));
    for (const [k, v] of Object.entries(set || {})) if (v === null || v === '') drop.add(k.toLowerCase());
    decls = decls.filter(([n]) => !drop.has(n));
    for (const [k, v] of Object.entries(set || {})) {
      if (v === null || v === '') continue;
      const name = k.toLowerCase();
      const at = decls.findIndex(([n]) => n === name);
      if (at >= 0) decls[at] = [name, String(v)];
      else decls.push([name, String(v)]);
    }
    const text = formatStyle(decls);
    if (text === '' && current === null) return String(source);
    return setAttr(source, 'style', text === '' ? null : text);
  }

  function styleOf(source) {
    return Object.fromEntries(parseStyle(getAttr(source, 'style') || ''));
  }

  // The element's tag renamed at its start and at its own close tag (the last thing in its text).
  function renameTag(source, to) {
    const text = String(source);
    const tag = startTag(text);
    if (!tag) return null;
    let out = text.slice(0, tag.start + 1) + to + text.slice(tag.nameEnd);
    const close = new RegExp('</' + tag.name + '\\s*>\\s*$', 'i').exec(out);
    if (close) out = out.slice(0, close.index) + '</' + to + '>' + out.slice(close.index + close[0].length);
    return out;
  }

  return Object.freeze({ startTag, getAttr, setAttr, parseStyle, formatStyle, setStyles, styleOf, renameTag, escapeAttr });
})();
