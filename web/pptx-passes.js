// PowerPoint passes: what the PowerPoint writer library has no option for, written into the finished
// package. The library carries those things as marks (private-use characters in shape names and run texts);
// each pass finds its marks in the package, turns them into the right XML and takes them out; the XML makers
// the building shares with them, and Office Math kept from an import, parsed and written again.
'use strict';

const PptxPasses = (() => {
  const {
    escXml, escAttr, makeScanner, NAME_END, elementsOf, topLevelOf, rewrite, startTag, setAttr, attrOf,
    partNumber, onPackage, withParts
  } = PptxPackage;

  const M = Object.freeze({
    EQ_OPEN: '\uE000', EQ_CLOSE: '\uE001', ACT_OPEN: '\uE002', ACT_CLOSE: '\uE003', GRP_OPEN: '\uE004',
    GRP_CLOSE: '\uE005', PPX_OPEN: '\uE006', PPX_CLOSE: '\uE007', SC_MARK: '\uE008', BU_OPEN: '\uE009',
    BU_CLOSE: '\uE00A', COL_OPEN: '\uE00B', COL_CLOSE: '\uE00C', ANIM_OPEN: '\uE00D', ANIM_CLOSE: '\uE00E',
    MARK_ESCAPE: '\uE00F', PIC_OPEN: '\uE010', PIC_CLOSE: '\uE011',
  });
  const NS = Object.freeze({
    mc: 'http://schemas.openxmlformats.org/markup-compatibility/2006',
    a14: 'http://schemas.microsoft.com/office/drawing/2010/main',
    r: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
    math: 'http://schemas.openxmlformats.org/officeDocument/2006/math',
    relSlide: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide',
    relLink: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink',
  });
  const SLIDE_PART = /^ppt\/slides\/slide\d+\.xml$/;
  const CHART_PART = /^ppt\/charts\/chart\d+\.xml$/;
  const NOTES_PART = /^ppt\/notesSlides\/notesSlide\d+\.xml$/;
  const EMU_PER_PT = 12700;
  const MAX_COL_GAP = 51206400;
  const ANIM_DEFAULT_MS = 600;
  const MAX_MS = 3600000;

  const ANIM_OUT = Object.freeze({
    'fade-in': [10, 0, 'fade'], rise: [42, 0, 'rise'], sink: [47, 0, 'sink'],
    'fly-in-down': [2, 1, 'fly'], 'fly-in-right': [2, 2, 'fly'], 'fly-in-up': [2, 4, 'fly'], 'fly-in-left': [2, 8, 'fly'],
    'wipe-in-down': [22, 1, 'wipe(down)'], 'wipe-in-left': [22, 2, 'wipe(left)'], 'wipe-in-up': [22, 4, 'wipe(up)'],
    'wipe-in-right': [22, 8, 'wipe(right)'], 'split-in-h': [16, 42, 'barn(outHorizontal)'],
    'split-in-v': [16, 37, 'barn(outVertical)'], 'zoom-in': [23, 16, 'zoom'], stretch: [17, 10, 'stretch'],
    'grow-turn': [10, 0, 'fade'], swivel: [10, 0, 'fade'], 'bounce-in': [10, 0, 'fade'],
  });

  // ---- Office Math kept from an import: slide content, so parsed and written again, never spliced ----
  const XML_NAME = /^[A-Za-z_][\w.-]*(?::[A-Za-z_][\w.-]*)?$/;
  const ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };
  const BAD_CHARS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;
  const MAX_OMML = 1 << 20;
  const MAX_DEPTH = 200;
  function decodeEntities(s) {
    let ok = true;
    const out = s.replace(/&([^;&]*);?/g, (all, body) => {
      if (!all.endsWith(';')) { ok = false; return ''; }
      if (Object.prototype.hasOwnProperty.call(ENTITIES, body)) return ENTITIES[body];
      const m = /^#(?:x([0-9a-fA-F]{1,6})|([0-9]{1,7}))$/.exec(body);
      if (!m) { ok = false; return ''; }
      const cp = m[1] ? parseInt(m[1], 16) : parseInt(m[2], 10);
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ok = false; return ''; }
      return String.fromCodePoint(cp);
    });
    return ok && !BAD_CHARS.test(out) ? out : null;
  }
  // Drops repeated attributes of the first start tag (an older import could declare a namespace twice).
  function dedupeFirstTag(text) {
    const s = text.indexOf('<');
    if (s < 0) return text;
    const g = text.indexOf('>', s);
    if (g < 0) return text;
    const tag = text.slice(s, g + 1);
    const seen = new Set();
    const fixed = tag.replace(/\s+([^\s=/>]+)\s*=\s*("[^"]*"|'[^']*')/g, (all, name) => {
      if (seen.has(name)) return '';
      seen.add(name);
      return all;
    });
    return text.slice(0, s) + fixed + text.slice(g + 1);
  }
  // A strict little XML reader: elements, attributes, text, comments and CDATA; no declarations, no
  // processing instructions, no entities beyond the five and character references. Null when not well formed.
  function parseXml(text) {
    let i = 0;
    const n = text.length;
    const root = { children: [] };
    const stack = [root];
    let seenRoot = false;
    while (i < n) {
      const lt = text.indexOf('<', i);
      const chunk = text.slice(i, lt < 0 ? n : lt);
      if (chunk) {
        if (stack.length === 1) { if (/\S/.test(chunk)) return null; } else {
          if (chunk.includes('>') && chunk.includes(']]>')) return null;
          const t = decodeEntities(chunk);
          if (t == null) return null;
          stack[stack.length - 1].children.push(t);
        }
      }
      if (lt < 0) break;
      if (text.startsWith('<!--', lt)) {
        const e = text.indexOf('-->', lt + 4);
        if (e < 0) return null;
        i = e + 3;
        continue;
      }
      if (text.startsWith('<![CDATA[', lt)) {
        if (stack.length === 1) return null;
        const e = text.indexOf(']]>', lt + 9);
        if (e < 0) return null;
        const t = text.slice(lt + 9, e);
        if (BAD_CHARS.test(t)) return null;
        stack[stack.length - 1].children.push(t);
        i = e + 3;
        continue;
      }
      if (text.startsWith('<!', lt) || text.startsWith('<?', lt)) return null;
      const gt = text.indexOf('>', lt);
      if (gt < 0) return null;
      const tag = text.slice(lt + 1, gt);
      i = gt + 1;
      if (tag.startsWith('/')) {
        const name = tag.slice(1).trim();
        const top = stack.pop();
        if (!top.name || top.name !== name) return null;
        continue;
      }
      const self = tag.endsWith('/');
      const body = self ? tag.slice(0, -1) : tag;
      const m = /^([^\s/>]+)([\s\S]*)$/.exec(body);
      if (!m || !XML_NAME.test(m[1])) return null;
      const el = { name: m[1], attrs: [], children: [] };
      let rest = m[2];
      const attrRe = /^\s+([^\s=]+)\s*=\s*("([^"<]*)"|'([^'<]*)')/;
      for (;;) {
        const a = attrRe.exec(rest);
        if (!a) break;
        if (!XML_NAME.test(a[1]) || el.attrs.some((x) => x.name === a[1])) return null;
        const v = decodeEntities(a[3] != null ? a[3] : a[4]);
        if (v == null) return null;
        el.attrs.push({ name: a[1], value: v });
        rest = rest.slice(a[0].length);
      }
      if (/\S/.test(rest)) return null;
      if (stack.length === 1) { if (seenRoot) return null; seenRoot = true; }
      if (stack.length > MAX_DEPTH) return null;
      stack[stack.length - 1].children.push(el);
      if (!self) stack.push(el);
    }
    if (stack.length !== 1 || !seenRoot) return null;
    return root.children.find((c) => typeof c === 'object');
  }
  function namespacesOk(el, scope) {
    const mine = new Map(scope);
    for (const a of el.attrs) {
      if (a.name === 'xmlns') mine.set('', a.value);
      else if (a.name.startsWith('xmlns:')) mine.set(a.name.slice(6), a.value);
    }
    const prefixOk = (name) => !name.includes(':') || name.startsWith('xmlns:') || name.startsWith('xml:')
      || mine.has(name.split(':')[0]);
    if (!prefixOk(el.name) || !el.attrs.every((a) => prefixOk(a.name))) return null;
    for (const c of el.children) if (typeof c === 'object' && !namespacesOk(c, mine)) return null;
    return mine;
  }
  function serialise(el) {
    let s = '<' + el.name + el.attrs.map((a) => ' ' + a.name + '="' + escAttr(a.value) + '"').join('');
    if (!el.children.length) return s + '/>';
    s += '>';
    for (const c of el.children) s += typeof c === 'string' ? escXml(c) : serialise(c);
    return s + '</' + el.name + '>';
  }
  // The kept equation written again, or null when it is not exactly one Office Math element.
  function cleanOmml(omml) {
    if (typeof omml !== 'string' || omml.length > MAX_OMML) return null;
    const root = parseXml(dedupeFirstTag(omml).trim());
    if (!root) return null;
    const scope = namespacesOk(root, new Map());
    if (!scope) return null;
    const [prefix, local] = root.name.includes(':') ? root.name.split(':') : ['', root.name];
    if (local !== 'oMath' && local !== 'oMathPara') return null;
    if (scope.get(prefix) !== NS.math) return null;
    return serialise(root);
  }

  // ---- XML makers ----
  const HEX6 = /^[0-9A-F]{6}$/;
  const fin = (v, lo, hi) => typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi;
  function gradFillXml(g) {
    if (!g || !Array.isArray(g.stops) || g.stops.length < 2 || g.stops.length > 32) return '';
    if (!g.stops.every((s) => s && HEX6.test(s.color) && fin(s.pos, 0, 1))) return '';
    const stops = g.stops.map((s) => {
      const t = s.transparency;
      const alpha = typeof t === 'number' && t > 0 && t <= 100 ? '<a:alpha val="' + Math.round((100 - t) * 1000) + '"/>' : '';
      return '<a:gs pos="' + Math.round(s.pos * 100000) + '"><a:srgbClr val="' + s.color + '">' + alpha + '</a:srgbClr></a:gs>';
    }).join('');
    let dir;
    if (g.type === 'linear' && typeof g.angle === 'number' && Number.isFinite(g.angle)) {
      const ang = Math.round((((g.angle - 90) % 360 + 360) % 360) * 60000) % 21600000;
      dir = '<a:lin ang="' + ang + '" scaled="0"/>';
    } else if (g.type === 'radial' && fin(g.cx, 0, 1) && fin(g.cy, 0, 1)) {
      const l = Math.round(g.cx * 100000);
      const t = Math.round(g.cy * 100000);
      dir = '<a:path path="' + (g.circle ? 'circle' : 'rect') + '"><a:fillToRect l="' + l + '" t="' + t + '" r="'
        + (100000 - l) + '" b="' + (100000 - t) + '"/></a:path>';
    } else return '';
    return '<a:gradFill rotWithShape="1"><a:gsLst>' + stops + '</a:gsLst>' + dir + '</a:gradFill>';
  }
  function recolourXml(rc) {
    if (!rc) return '';
    let x = '';
    if (Array.isArray(rc.clr) && HEX6.test(rc.clr[0]) && HEX6.test(rc.clr[1]) && fin(rc.clr[2], 0, 1)) {
      const a = Math.round(rc.clr[2] * 100000);
      x += '<a:clrChange><a:clrFrom><a:srgbClr val="' + rc.clr[0] + '"/></a:clrFrom><a:clrTo><a:srgbClr val="' + rc.clr[1]
        + '"' + (a < 100000 ? '><a:alpha val="' + a + '"/></a:srgbClr>' : '/>') + '</a:clrTo></a:clrChange>';
    }
    if (fin(rc.bilevel, 0, 1)) x += '<a:biLevel thresh="' + Math.round(rc.bilevel * 100000) + '"/>';
    if (Array.isArray(rc.duotone) && HEX6.test(rc.duotone[0]) && HEX6.test(rc.duotone[1])) {
      x += '<a:duotone><a:srgbClr val="' + rc.duotone[0] + '"/><a:srgbClr val="' + rc.duotone[1] + '"/></a:duotone>';
    }
    if (rc.grey === true) x += '<a:grayscl/>';
    if (Array.isArray(rc.lum) && fin(rc.lum[0], -1, 1) && fin(rc.lum[1], -1, 1)) {
      x += '<a:lum bright="' + Math.round(rc.lum[0] * 100000) + '" contrast="' + Math.round(rc.lum[1] * 100000) + '"/>';
    }
    return x;
  }
  function cropXml(c) {
    if (!c) return '';
    const v = {};
    for (const k of ['l', 't', 'r', 'b']) {
      if (typeof c[k] !== 'number' || !Number.isFinite(c[k]) || c[k] <= -10 || c[k] >= 1) return '';
      v[k] = Math.round(c[k] * 100000);
    }
    if (v.l + v.r >= 99000 || v.t + v.b >= 99000) return '';
    return '<a:srcRect' + ['l', 't', 'r', 'b'].filter((k) => v[k] !== 0).map((k) => ' ' + k + '="' + v[k] + '"').join('') + '/>';
  }
  const JUMPS = { next: 'nextslide', previous: 'previousslide', first: 'firstslide', last: 'lastslide' };
  function hlinkFor(action, slideIds) {
    if (typeof action !== 'string') return null;
    if (Object.prototype.hasOwnProperty.call(JUMPS, action)) return { action: 'ppaction://hlinkshowjump?jump=' + JUMPS[action] };
    const known = Array.isArray(slideIds);
    let n = null;
    const byNumber = /^slide:#(\d+)$/.exec(action);
    if (byNumber) n = Number(byNumber[1]);
    else if (action.startsWith('slide:')) {
      if (!known) return null;
      const at = slideIds.indexOf(action.slice(6));
      if (at < 0) return null;
      n = at + 1;
    }
    if (n != null) {
      if (n < 1 || (known && n > slideIds.length)) return null;
      return { action: 'ppaction://hlinksldjump', rel: { type: NS.relSlide, target: 'slide' + n + '.xml', external: false } };
    }
    if (action.startsWith('url:')) {
      const url = action.slice(4).trim();
      if (!/^(https?:|mailto:)/i.test(url)) return null;
      return { rel: { type: NS.relLink, target: url, external: true } };
    }
    return null;
  }
  function animOf(effect) {
    if (!effect || typeof effect.name !== 'string') return null;
    const lib = typeof Animations !== 'undefined' && Animations.resolve ? Animations : null;
    const name = (lib && lib.resolve(effect.name)) || effect.name.trim().toLowerCase();
    if (!Object.prototype.hasOwnProperty.call(ANIM_OUT, name)) return null;
    const ms = (v) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(MAX_MS, Math.max(0, Math.round(v))) : null);
    const [preset, subtype, kind] = ANIM_OUT[name];
    return { name, preset, subtype, kind, delayMs: ms(effect.delayMs), durMs: ms(effect.durMs) };
  }

  // ---- passes ----
  async function scatterAxes(bytes) {
    return withParts(bytes, CHART_PART, (xml) => {
      if (!xml.includes('<c:scatterChart>')) return null;
      const axes = elementsOf(xml, 'c:valAx').map((e) => ({ ...e, text: xml.slice(e.start, e.end) }));
      const pos = (a) => (/<c:axPos val="([a-z])"/.exec(a.text) || [])[1];
      const x = axes.find((a) => pos(a) === 'b' || pos(a) === 't');
      const v = axes.find((a) => pos(a) === 'l' || pos(a) === 'r');
      if (!x) return null;
      const fmt = /formatCode="([^"]*)"/.exec(x.text);
      if (!fmt || fmt[1] === 'General') return null;
      const edits = [[x, x.text.replace('sourceLinked="1"', 'sourceLinked="0"')]];
      if (v) edits.push([v, v.text.replace(/formatCode="[^"]*"/, 'formatCode="General"')]);
      let out = '';
      let last = 0;
      for (const [a, t] of edits.sort((p, q) => p[0].start - q[0].start)) { out += xml.slice(last, a.start) + t; last = a.end; }
      out += xml.slice(last);
      return rewrite(out, 'c:xVal', (t) => t.replace('<c:formatCode>General</c:formatCode>', '<c:formatCode>' + fmt[1] + '</c:formatCode>'));
    });
  }

  function onePprEach(xml) {
    return rewrite(xml, 'a:p', (p) => {
      const pprs = elementsOf(p, 'a:pPr');
      if (pprs.length < 2) return null;
      let out = p.slice(0, pprs[1].start);
      let last = pprs[1].start;
      for (const e of pprs.slice(1)) { out += p.slice(last, e.start); last = e.end; }
      return out + p.slice(last);
    });
  }
  const paragraphsBack = (bytes) => withParts(bytes, SLIDE_PART, (xml) => onePprEach(xml));

  const EQ_RE = new RegExp('^' + M.EQ_OPEN + '(\\d+)' + M.EQ_CLOSE + '$');
  function equationsInSlide(xml, equations) {
    return rewrite(xml, 'p:sp', (sp) => {
      if (!sp.includes(M.EQ_OPEN)) return null;
      const runs = elementsOf(sp, 'a:r').map((r) => {
        const text = sp.slice(r.start, r.end);
        if (/<a:r[\s>]/.test(text.slice(4))) return null;
        const t = /<a:t>([^<]*)<\/a:t>/.exec(text);
        const m = t && EQ_RE.exec(t[1]);
        if (!m) return null;
        const eq = equations[Number(m[1])] || null;
        return { ...r, text, eq, clean: eq ? cleanOmml(eq.omml) : null };
      }).filter(Boolean);
      if (!runs.length) return null;
      const letters = (r) => escXml(r.eq ? r.eq.text || '' : '');
      const build = (choice) => {
        let out = '';
        let last = 0;
        for (const r of runs) {
          out += sp.slice(last, r.start);
          out += choice && r.clean ? '<a14:m>' + r.clean + '</a14:m>'
            : choice && !r.eq ? '' : r.text.replace(/<a:t>[^<]*<\/a:t>/, '<a:t>' + letters(r) + '</a:t>');
          last = r.end;
        }
        return out + sp.slice(last);
      };
      if (!runs.some((r) => r.clean)) return build(false);
      return '<mc:AlternateContent xmlns:mc="' + NS.mc + '"><mc:Choice xmlns:a14="' + NS.a14 + '" Requires="a14">'
        + build(true) + '</mc:Choice><mc:Fallback>' + build(false) + '</mc:Fallback></mc:AlternateContent>';
    });
  }
  function equationsBack(bytes, equations) {
    if (!equations || !equations.length) return bytes;
    return withParts(bytes, SLIDE_PART, (xml) => (xml.includes(M.EQ_OPEN) ? equationsInSlide(xml, equations) : null));
  }

  function fitInShape(sp, scale, less) {
    if (!(scale >= 5000 && scale <= 100000 && less >= 0 && less <= 90000)) return sp;
    let out = sp;
    if (scale < 100000) {
      for (const name of ['a:rPr', 'a:endParaRPr', 'a:defRPr']) {
        out = rewrite(out, name, (el) => {
          const tag = startTag(el);
          const sz = attrOf(tag, 'sz');
          if (sz == null || !/^\d+$/.test(sz)) return null;
          const next = Math.min(400000, Math.max(100, Math.round(Number(sz) * 100000 / scale)));
          return tag.replace(/(\ssz=")\d+(")/, '$1' + next + '$2') + el.slice(tag.length);
        });
      }
    }
    const attrs = (scale < 100000 ? ' fontScale="' + scale + '"' : '')
      + (less > 0 && !out.includes('<a:lnSpc') ? ' lnSpcReduction="' + less + '"' : '');
    const fit = '<a:normAutofit' + attrs + '></a:normAutofit>';
    const body = elementsOf(out, 'a:bodyPr')[0];
    if (!body) return out;
    let text = out.slice(body.start, body.end);
    let tag = startTag(text);
    let inner = body.self ? '' : text.slice(tag.length, text.length - '</a:bodyPr>'.length);
    if (body.self) tag = tag.slice(0, -2).replace(/\s+$/, '') + '>';
    for (const n of ['a:noAutofit', 'a:spAutoFit', 'a:normAutofit']) {
      inner = rewrite(inner, n, () => '');
    }
    const warp = elementsOf(inner, 'a:prstTxWarp')[0];
    if (warp && !/\S/.test(inner.slice(0, warp.start))) inner = inner.slice(0, warp.end) + fit + inner.slice(warp.end);
    else inner = fit + inner;
    text = tag + inner + '</a:bodyPr>';
    return out.slice(0, body.start) + text + out.slice(body.end);
  }
  const COL_RE = new RegExp(M.COL_OPEN + '(\\d+),(\\d+)(?:,(\\d+),(\\d+))?' + M.COL_CLOSE);
  const BU_RE = new RegExp('<a:t>' + M.BU_OPEN + '(\\d+)' + M.BU_CLOSE);
  const BU_ORDER = ['a:buSzTx', 'a:buSzPct', 'a:buSzPts', 'a:buFontTx', 'a:buFont', 'a:buNone', 'a:buAutoNum', 'a:buChar', 'a:buBlip'];
  const STRAY_LOOKS = new RegExp(M.BU_OPEN + '\\d*|' + M.COL_OPEN + '[\\d,]*|[' + M.SC_MARK + M.BU_CLOSE + M.COL_CLOSE + ']', 'g');
  function looksInSlide(xml, bulletLooks) {
    let out = xml;
    if (out.includes(M.COL_OPEN)) {
      out = rewrite(out, 'p:sp', (sp) => {
        const m = COL_RE.exec(sp);
        if (!m) return null;
        let s = sp.split(m[0]).join('');
        const count = Number(m[1]);
        const gap = Number(m[2]);
        if (count >= 2 && count <= 16 && gap <= MAX_COL_GAP) {
          const body = elementsOf(s, 'a:bodyPr')[0];
          if (body) {
            let tag = startTag(s.slice(body.start));
            const rest = s.slice(body.start + tag.length);
            tag = tag.replace(/\s(numCol|spcCol)="[^"]*"/g, '');
            tag = setAttr(setAttr(tag, 'numCol', String(count)), 'spcCol', String(gap));
            s = s.slice(0, body.start) + tag + rest;
          }
        }
        if (m[3] != null) s = fitInShape(s, Number(m[3]), Number(m[4]));
        return s;
      });
    }
    if (out.includes(M.BU_OPEN)) {
      out = rewrite(out, 'a:p', (p) => {
        const m = BU_RE.exec(p);
        if (!m) return null;
        let s = p.replace(m[0], '<a:t>');
        const look = (bulletLooks || [])[Number(m[1])];
        if (!look) return s;
        let add = '';
        if (typeof look.color === 'string' && /^[0-9A-Fa-f]{6}$/.test(look.color)) {
          add += '<a:buClr><a:srgbClr val="' + look.color.toUpperCase() + '"/></a:buClr>';
        }
        const size = fin(look.sizePct, 25, 400) ? look.sizePct : null;
        if (size != null) add += '<a:buSzPct val="' + Math.round(size) * 1000 + '"/>';
        if (!add) return s;
        const ppr = elementsOf(s, 'a:pPr').find((e) => !e.self);
        if (!ppr) return s;
        const tag = startTag(s.slice(ppr.start));
        let inner = s.slice(ppr.start + tag.length, ppr.end - '</a:pPr>'.length);
        const dropFirst = (text, name) => {
          const e = elementsOf(text, name)[0];
          return e ? text.slice(0, e.start) + text.slice(e.end) : text;
        };
        inner = dropFirst(inner, 'a:buClr');
        if (size != null) inner = dropFirst(inner, 'a:buSzPct');
        let at = -1;
        for (const name of BU_ORDER) {
          const e = elementsOf(inner, name)[0];
          if (e && (at < 0 || e.start < at)) at = e.start;
        }
        if (at < 0) return s;
        inner = inner.slice(0, at) + add + inner.slice(at);
        return s.slice(0, ppr.start) + tag + inner + '</a:pPr>' + s.slice(ppr.end);
      });
    }
    if (out.includes(M.SC_MARK)) {
      const sc = makeScanner(out);
      let res = '';
      let last = 0;
      let pos = 0;
      for (;;) {
        const s = sc.find('<a:rPr', pos);
        if (s < 0) break;
        const g = sc.gt(s);
        if (g < 0) break;
        pos = g + 1;
        if (!NAME_END.has(out.charAt(s + 6))) continue;
        const t = sc.find('<a:t>' + M.SC_MARK, g);
        const endRun = sc.find('</a:r>', g);
        if (t < 0 || (endRun >= 0 && endRun < t)) continue;
        const tag = out.slice(s, g + 1);
        res += out.slice(last, s) + setAttr(tag, 'cap', 'small');
        last = g + 1;
      }
      out = res + out.slice(last);
    }
    return out.replace(STRAY_LOOKS, '');
  }
  function looksBack(bytes, bulletLooks) {
    return withParts(bytes, SLIDE_PART, (xml) => (/[\uE008\uE009\uE00B]/.test(xml) ? looksInSlide(xml, bulletLooks) : null));
  }

  const SHAPE_NAMES = ['p:sp', 'p:pic', 'p:graphicFrame', 'p:cxnSp', 'mc:AlternateContent'];
  const GRP_RE = new RegExp(M.GRP_OPEN + '(\\d+)' + M.GRP_CLOSE);
  const GRP_ALL = new RegExp(M.GRP_OPEN + '\\d*' + M.GRP_CLOSE + '?', 'g');
  function boxOf(text) {
    const off = /<a:off x="(-?\d+)" y="(-?\d+)"/.exec(text);
    const ext = /<a:ext cx="(\d+)" cy="(\d+)"/.exec(text);
    if (!off || !ext) return null;
    return { x: Number(off[1]), y: Number(off[2]), r: Number(off[1]) + Number(ext[1]), b: Number(off[2]) + Number(ext[2]) };
  }
  function groupsInSlide(xml, groups) {
    const shapes = topLevelOf(xml, SHAPE_NAMES);
    if (!shapes.length) return xml;
    let nextId = 0;
    for (const e of elementsOf(xml, 'p:cNvPr')) {
      const id = attrOf(startTag(xml.slice(e.start, e.tagEnd)), 'id');
      if (id != null && /^\d+$/.test(id)) nextId = Math.max(nextId, Number(id));
    }
    const items = shapes.map((s) => {
      const text = xml.slice(s.start, s.end);
      const g = GRP_RE.exec(text);
      // An equation's shape is written twice (choice and fallback): both copies carry the mark.
      return { ...s, text: text.replace(GRP_ALL, ''), group: g ? Number(g[1]) : null };
    });
    let out = '';
    let last = 0;
    let i = 0;
    while (i < items.length) {
      const first = items[i];
      let j = i + 1;
      if (first.group != null) {
        while (j < items.length && items[j].group === first.group && !/\S/.test(xml.slice(items[j - 1].end, items[j].start))) j++;
      }
      const run = items.slice(i, j);
      out += xml.slice(last, first.start);
      const boxes = run.map((r) => boxOf(r.text)).filter(Boolean);
      if (run.length >= 2 && boxes.length) {
        const x = Math.min(...boxes.map((b) => b.x));
        const y = Math.min(...boxes.map((b) => b.y));
        const cx = Math.max(...boxes.map((b) => b.r)) - x;
        const cy = Math.max(...boxes.map((b) => b.b)) - y;
        const key = String(groups[first.group] || '');
        const name = (key.startsWith('group:') ? 'Group ' : 'Diagram ') + (first.group + 1);
        nextId++;
        out += '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="' + nextId + '" name="' + name + '"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
          + '<p:grpSpPr><a:xfrm><a:off x="' + x + '" y="' + y + '"/><a:ext cx="' + cx + '" cy="' + cy + '"/><a:chOff x="' + x
          + '" y="' + y + '"/><a:chExt cx="' + cx + '" cy="' + cy + '"/></a:xfrm></p:grpSpPr>'
          + run.map((r) => r.text).join('') + '</p:grpSp>';
      } else {
        out += run.map((r, k) => (k ? xml.slice(run[k - 1].end, r.start) : '') + r.text).join('');
      }
      last = run[run.length - 1].end;
      i = j;
    }
    return (out + xml.slice(last)).replace(GRP_ALL, '');
  }
  function groupsBack(bytes, groups) {
    if (!groups || !groups.length) return bytes;
    return withParts(bytes, SLIDE_PART, (xml) => (xml.includes(M.GRP_OPEN) ? groupsInSlide(xml, groups) : null));
  }

  const PIC_RE = new RegExp(M.PIC_OPEN + '(\\d+)' + M.PIC_CLOSE);
  const PIC_ALL = new RegExp(M.PIC_OPEN + '\\d*' + M.PIC_CLOSE + '?', 'g');
  function picturesInSlide(xml, pictures) {
    const one = (kind) => (sp) => {
      if (!sp.includes(M.PIC_OPEN)) return null;
      const cnv = elementsOf(sp, 'p:cNvPr')[0];
      const m = cnv ? PIC_RE.exec(startTag(sp.slice(cnv.start))) : null;
      let s = sp.replace(PIC_ALL, '');
      const look = m ? pictures[Number(m[1])] : null;
      if (!look) return s;
      if (kind === 'p:sp' && look.gradFill) {
        const pr = elementsOf(s, 'p:spPr')[0];
        if (!pr || pr.self) return s;
        const seg = s.slice(pr.tagEnd, pr.end);
        const stop = [seg.indexOf('<a:ln'), seg.indexOf('</p:spPr>')].filter((v) => v >= 0);
        const limit = stop.length ? Math.min(...stop) : seg.length;
        const head = seg.slice(0, limit);
        const solid = elementsOf(head, 'a:solidFill')[0];
        const none = head.indexOf('<a:noFill/>');
        let a = -1;
        let b = -1;
        if (solid && !solid.self && (none < 0 || solid.start < none)) { a = solid.start; b = solid.end; } else if (none >= 0) { a = none; b = none + 11; }
        if (a < 0) return s;
        return s.slice(0, pr.tagEnd) + head.slice(0, a) + look.gradFill + head.slice(b) + seg.slice(limit) + s.slice(pr.end);
      }
      if (kind === 'p:pic') {
        const blip = elementsOf(s, 'a:blip')[0];
        if (!blip) return s;
        let blipText = s.slice(blip.start, blip.end);
        if (look.effects) {
          if (blip.self) blipText = blipText.slice(0, -2).replace(/\s+$/, '') + '>' + look.effects + '</a:blip>';
          else {
            const tag = startTag(blipText);
            let inner = blipText.slice(tag.length, blipText.length - '</a:blip>'.length);
            let at = 0;
            for (const e of elementsOf(inner, 'a:alphaModFix')) if (!/\S/.test(inner.slice(at, e.start))) at = e.end;
            inner = inner.slice(0, at) + look.effects + inner.slice(at);
            blipText = tag + inner + '</a:blip>';
          }
        }
        let rest = s.slice(blip.end);
        if (look.crop) {
          const src = rest.indexOf('<a:srcRect/>');
          if (src >= 0) rest = rest.slice(0, src) + look.crop + rest.slice(src + 12);
          else rest = look.crop + rest;
        }
        return s.slice(0, blip.start) + blipText + rest;
      }
      return s;
    };
    return rewrite(rewrite(xml, 'p:sp', one('p:sp')), 'p:pic', one('p:pic')).replace(PIC_ALL, '');
  }
  function picturesBack(bytes, pictures) {
    if (!pictures || !pictures.length) return bytes;
    return withParts(bytes, SLIDE_PART, (xml) => (xml.includes(M.PIC_OPEN) ? picturesInSlide(xml, pictures) : null));
  }

  function backgroundsInSlide(xml, fill) {
    if (!fill) return xml;
    const bg = xml.indexOf('<p:bg>');
    if (bg < 0) return xml;
    const head = /<p:bg>\s*<p:bgPr\b[^>]*>\s*/y;
    head.lastIndex = bg;
    if (!head.exec(xml)) return xml;
    const at = head.lastIndex;
    let end = -1;
    if (xml.startsWith('<a:noFill/>', at)) end = at + 11;
    else if (xml.startsWith('<a:solidFill>', at)) {
      const e = xml.indexOf('</a:solidFill>', at);
      if (e >= 0) end = e + '</a:solidFill>'.length;
    }
    return end < 0 ? xml : xml.slice(0, at) + fill + xml.slice(end);
  }
  function backgroundsBack(bytes, backgrounds) {
    if (!backgrounds || !backgrounds.some(Boolean)) return bytes;
    return withParts(bytes, SLIDE_PART, (xml, name) => backgroundsInSlide(xml, backgrounds[partNumber(name) - 1] || ''));
  }

  const ANIM_RE = new RegExp(M.ANIM_OPEN + '(\\d+)' + M.ANIM_CLOSE);
  const ANIM_ALL = new RegExp(M.ANIM_OPEN + '\\d*' + M.ANIM_CLOSE + '?', 'g');
  function behaviours(e, ids) {
    const tgt = '<p:tgtEl><p:spTgt spid="' + e.spid + '"/></p:tgtEl>';
    const dur = e.dur;
    let x = '<p:set><p:cBhvr><p:cTn id="' + ids() + '" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn>'
      + tgt + '<p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr><p:to><p:strVal val="visible"/></p:to></p:set>';
    if (dur === 0) return x;
    const anim = (attr, from, to) => '<p:anim calcmode="lin" valueType="num"><p:cBhvr additive="base"><p:cTn id="' + ids()
      + '" dur="' + dur + '" fill="hold"/>' + tgt + '<p:attrNameLst><p:attrName>' + attr + '</p:attrName></p:attrNameLst></p:cBhvr>'
      + '<p:tavLst><p:tav tm="0"><p:val><p:strVal val="' + from + '"/></p:val></p:tav><p:tav tm="100000"><p:val><p:strVal val="'
      + to + '"/></p:val></p:tav></p:tavLst></p:anim>';
    const effect = (filter) => '<p:animEffect transition="in" filter="' + filter + '"><p:cBhvr><p:cTn id="' + ids() + '" dur="'
      + dur + '"/>' + tgt + '</p:cBhvr></p:animEffect>';
    const k = e.anim.kind;
    if (k === 'fly') {
      const from = { 1: ['#ppt_x', '0-#ppt_h/2'], 2: ['1+#ppt_w/2', '#ppt_y'], 4: ['#ppt_x', '1+#ppt_h/2'], 8: ['0-#ppt_w/2', '#ppt_y'] }[e.anim.subtype];
      x += anim('ppt_x', from[0], '#ppt_x') + anim('ppt_y', from[1], '#ppt_y');
    } else if (k === 'rise') x += effect('fade') + anim('ppt_y', '#ppt_y+.1', '#ppt_y');
    else if (k === 'sink') x += effect('fade') + anim('ppt_y', '#ppt_y-.1', '#ppt_y');
    else if (k === 'zoom') x += anim('ppt_w', '0', '#ppt_w') + anim('ppt_h', '0', '#ppt_h');
    else if (k === 'stretch') x += anim('ppt_w', '0', '#ppt_w');
    else x += effect(k);
    return x;
  }
  function timingFor(effects) {
    let id = 4;
    const ids = () => ++id;
    const ordered = effects.map((e, i) => ({ e, i })).sort((a, b) => ((a.e.anim.delayMs || 0) - (b.e.anim.delayMs || 0)) || a.i - b.i);
    let pars = '';
    for (const { e } of ordered) {
      let dur = e.anim.durMs == null ? ANIM_DEFAULT_MS : e.anim.durMs;
      let preset = e.anim.preset;
      let subtype = e.anim.subtype;
      // A fade that takes no time is what PowerPoint calls Appear.
      if (dur === 0 && e.anim.kind === 'fade') { preset = 1; subtype = 0; }
      const own = ids();
      const inner = behaviours({ ...e, dur }, ids);
      pars += '<p:par><p:cTn id="' + own + '" presetID="' + preset + '" presetClass="entr" presetSubtype="' + subtype
        + '" fill="hold" grpId="0" nodeType="withEffect"><p:stCondLst><p:cond delay="' + (e.anim.delayMs || 0)
        + '"/></p:stCondLst><p:childTnLst>' + inner + '</p:childTnLst></p:cTn></p:par>';
    }
    const slideTgt = '<p:tgtEl><p:sldTgt/></p:tgtEl>';
    const texts = [...new Set(effects.filter((e) => e.text).map((e) => e.spid))];
    return '<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot"><p:childTnLst>'
      + '<p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq"><p:childTnLst>'
      + '<p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/><p:cond evt="onBegin" delay="0"><p:tn val="2"/></p:cond></p:stCondLst><p:childTnLst>'
      + '<p:par><p:cTn id="4" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>' + pars
      + '</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>'
      + '</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt="onPrev" delay="0">' + slideTgt + '</p:cond></p:prevCondLst>'
      + '<p:nextCondLst><p:cond evt="onNext" delay="0">' + slideTgt + '</p:cond></p:nextCondLst></p:seq>'
      + '</p:childTnLst></p:cTn></p:par></p:tnLst>'
      + (texts.length ? '<p:bldLst>' + texts.map((s) => '<p:bldP spid="' + s + '" grpId="0" animBg="1"/>').join('') + '</p:bldLst>' : '')
      + '</p:timing>';
  }
  function animsInSlide(xml, anims) {
    const effects = [];
    let out = xml;
    for (const name of ['p:sp', 'p:pic', 'p:graphicFrame', 'p:cxnSp']) {
      out = rewrite(out, name, (sp) => {
        if (!sp.includes(M.ANIM_OPEN)) return null;
        const cnv = elementsOf(sp, 'p:cNvPr')[0];
        const tag = cnv ? startTag(sp.slice(cnv.start)) : '';
        const m = ANIM_RE.exec(tag);
        const ids = [...tag.matchAll(/\sid="([^"]*)"/g)];
        const spid = ids.length ? ids[ids.length - 1][1] : '';
        const anim = m ? animOf(anims[Number(m[1])]) : null;
        const seen = effects.some((e) => e.spid === spid && e.n === (m && m[1]));
        if (anim && /^\d+$/.test(spid) && !seen) effects.push({ spid, n: m[1], anim, text: name === 'p:sp' && sp.includes('<p:txBody') });
        return sp.replace(ANIM_ALL, '');
      });
    }
    out = out.replace(ANIM_ALL, '');
    if (!effects.length || out.includes('<p:timing')) return out;
    const timing = timingFor(effects);
    const cs = out.indexOf('</p:cSld>');
    const ext = cs >= 0 ? out.indexOf('<p:extLst', cs) : -1;
    const at = ext >= 0 ? ext : out.lastIndexOf('</p:sld>');
    if (at < 0) return out;
    return out.slice(0, at) + timing + out.slice(at);
  }
  function animsBack(bytes, anims) {
    if (!anims || !anims.length) return bytes;
    return withParts(bytes, SLIDE_PART, (xml) => (xml.includes(M.ANIM_OPEN) ? animsInSlide(xml, anims) : null));
  }

  const ACT_END = new RegExp(M.ACT_OPEN + '(\\d+)' + M.ACT_CLOSE + '$');
  const ACT_ALL = new RegExp(M.ACT_OPEN + '\\d*' + M.ACT_CLOSE + '?', 'g');
  const ACT_START = new RegExp('^<a:t>' + M.ACT_OPEN + '(\\d+)' + M.ACT_CLOSE);
  function actionsInSlide(xml, rels, actions, slideIds) {
    const added = [];
    const relIds = new Set();
    const relFor = (id, link) => {
      if (!link.rel) return '';
      if (!relIds.has(id)) {
        relIds.add(id);
        added.push('<Relationship Id="' + id + '" Type="' + link.rel.type + '" Target="' + escAttr(link.rel.target) + '"'
          + (link.rel.external ? ' TargetMode="External"' : '') + '/>');
      }
      return id;
    };
    const hlink = (rid, link, tip) => '<a:hlinkClick xmlns:r="' + NS.r + '" r:id="' + rid + '"'
      + (link.action ? ' action="' + escAttr(link.action) + '"' : '') + (tip ? ' tooltip="' + escAttr(tip) + '"' : '') + '/>';
    const usable = (link) => link && (!link.rel || rels != null);
    let out = rewrite(xml, 'p:cNvPr', (el, info) => {
      const tag = startTag(el);
      const name = attrOf(tag, 'name');
      const m = name != null ? ACT_END.exec(name) : null;
      if (!m) return null;
      const n = Number(m[1]);
      const base = name.slice(0, name.length - m[0].length) || 'Link ' + (n + 1);
      const act = actions[n];
      const link = act ? hlinkFor(act.action, slideIds) : null;
      const named = setAttr(tag, 'name', base);
      if (!usable(link)) return named + el.slice(tag.length);
      const rid = relFor('rIdAct' + (n + 1), link);
      const open = named.endsWith('/>') ? named.slice(0, -2).replace(/\s+$/, '') + '>' : named;
      const children = info.self ? '' : el.slice(tag.length, el.length - '</p:cNvPr>'.length);
      return open + hlink(rid, link, act.tip) + children + '</p:cNvPr>';
    });
    if (out.includes(M.ACT_OPEN)) {
      out = rewrite(out, 'a:r', (run) => {
        if (!run.includes(M.ACT_OPEN)) return null;
        const rpr = elementsOf(run, 'a:rPr')[0];
        if (!rpr) return null;
        const after = run.slice(rpr.end);
        const m = ACT_START.exec(after);
        if (!m) return null;
        const n = Number(m[1]);
        const act = actions[n];
        const link = act ? hlinkFor(act.action, slideIds) : null;
        const tag = startTag(run.slice(rpr.start));
        let body = rpr.self ? '' : run.slice(rpr.tagEnd, rpr.end - '</a:rPr>'.length);
        for (const h of elementsOf(body, 'a:hlinkClick').reverse()) body = body.slice(0, h.start) + body.slice(h.end);
        if (usable(link)) {
          const h = hlink(relFor('rIdLink' + (n + 1), link), link, act.tip);
          const before = body.search(/<a:hlinkMouseOver\b|<a:rtl\b|<a:extLst\b/);
          body = before >= 0 ? body.slice(0, before) + h + body.slice(before) : body + h;
        }
        const head = rpr.self ? tag.slice(0, -2).replace(/\s+$/, '') : tag.slice(0, -1);
        const props = body ? head + '>' + body + '</a:rPr>' : head + '/>';
        return run.slice(0, rpr.start) + props + '<a:t>' + after.slice(m[0].length);
      });
    }
    out = out.replace(ACT_ALL, '');
    const newRels = added.length && rels != null ? rels.replace('</Relationships>', added.join('') + '</Relationships>') : rels;
    return { xml: out, rels: newRels };
  }
  function actionsBack(bytes, actions, slideIds) {
    if (!actions || !actions.length) return bytes;
    return withParts(bytes, SLIDE_PART, async (xml, name, io) => {
      if (!xml.includes(M.ACT_OPEN)) return null;
      const relName = name.replace(/^ppt\/slides\//, 'ppt/slides/_rels/') + '.rels';
      const rels = await io.get(relName);
      const r = actionsInSlide(xml, rels, actions, slideIds);
      if (r.rels != null && r.rels !== rels) io.put(relName, r.rels);
      return r.xml;
    });
  }

  function unescapeMarks(text) {
    return String(text).replace(/\uE00F([A-R])/g, (all, l) => String.fromCharCode(0xE000 + l.charCodeAt(0) - 65));
  }
  const privateBack = (bytes) => withParts(bytes, SLIDE_PART, (xml) => (xml.includes(M.MARK_ESCAPE) ? unescapeMarks(xml) : null));

  const LINE_BREAKS = /&#10;|&#x[aA];|\r\n|\r|\n/;
  function notesInSlide(xml) {
    return rewrite(xml, 'p:sp', (sp) => {
      if (!/<p:ph\b[^>]*\stype="body"/.test(sp)) return null;
      return rewrite(sp, 'a:p', (p) => {
        const m = /^<a:p>(<a:pPr\b[^>]*\/>)?<a:r>(<a:rPr\b[^>]*\/>)<a:t>([^<]*)<\/a:t><\/a:r>(<a:endParaRPr\b[^>]*\/>)?<\/a:p>$/.exec(p);
        if (!m || !LINE_BREAKS.test(m[3])) return null;
        const ppr = m[1] || '';
        const rpr = m[2];
        const end = '<a:endParaRPr' + rpr.slice('<a:rPr'.length);
        return m[3].split(/&#10;|&#x[aA];|\r\n|\r|\n/).map((line) => '<a:p>' + ppr
          + (line === '' ? end : '<a:r>' + rpr + '<a:t>' + line + '</a:t></a:r>') + '</a:p>').join('');
      });
    });
  }
  const notesBack = (bytes) => withParts(bytes, NOTES_PART, (xml) => notesInSlide(xml));

  // ---- declared parts ----
  // The writer library declares a slide master for every slide though it writes one; PowerPoint then asks
  // to repair the file. An Override whose part is not in the package goes (part names compare without
  // regard to case, percent-escapes read, as the packaging rules say).
  const CONTENT_TYPES = '[Content_Types].xml';
  function partNameOf(tag) {
    const v = attrOf(tag, 'PartName');
    if (v === null) return null;
    try { return decodeURIComponent(v).replace(/^\//, '').toLowerCase(); } catch (_) { return null; }
  }
  function typesInPackage(xml, names) {
    const have = new Set([...names].map((n) => n.toLowerCase()));
    let out = '';
    let last = 0;
    let changed = false;
    for (const el of elementsOf(xml, 'Override')) {
      const name = partNameOf(startTag(xml.slice(el.start, el.end)));
      if (name === null || have.has(name)) continue;
      out += xml.slice(last, el.start);
      last = el.end;
      changed = true;
    }
    return changed ? out + xml.slice(last) : xml;
  }
  function typesBack(bytes) {
    return onPackage(bytes, async (pkg) => {
      if (!pkg.has(CONTENT_TYPES)) return;
      const xml = await pkg.text(CONTENT_TYPES);
      const next = typesInPackage(xml, Object.keys(pkg.zip.files).filter((n) => !pkg.zip.files[n].dir));
      if (next === xml) return;
      pkg.put(CONTENT_TYPES, next);
    });
  }


  return Object.freeze({
    M, EMU_PER_PT, ANIM_DEFAULT_MS, ANIM_OUT, cleanOmml, gradFillXml, recolourXml, cropXml, hlinkFor, animOf,
    scatterAxes, onePprEach, paragraphsBack, equationsInSlide, equationsBack, fitInShape, looksInSlide,
    looksBack, groupsInSlide, groupsBack, picturesInSlide, picturesBack, backgroundsInSlide, backgroundsBack,
    animsInSlide, animsBack, actionsInSlide, actionsBack, unescapeMarks, privateBack, notesInSlide, notesBack,
    typesBack
  });
})();
