// PowerPoint package: the plumbing the export's package passes stand on. Forward-only scans over a part's
// XML (every scan reads it forward once, and counts what it read), the few tag helpers the passes share, and
// the package opened once for a run of passes: each part's text read out of the archive once, written once
// at the end, only where a pass changed it.
'use strict';

const PptxPackage = (() => {
  // Characters scanned by the passes' forward searches: a test of how a pass grows may read it.
  const counter = { steps: 0 };

  const escXml = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const escAttr = (s) => escXml(s).replace(/"/g, '&quot;');
  const zipLib = () => (typeof JSZip !== 'undefined' ? JSZip : null);

  // ---- forward-only scanning ----
  // Answers "where is the next X at or after p" once per X while p only grows.
  function makeScanner(xml) {
    const memos = new Map();
    function find(needle, from) {
      let m = memos.get(needle);
      if (!m) { m = { from: -1, at: -2 }; memos.set(needle, m); }
      if (m.at !== -2 && from >= m.from && (m.at === -1 || from <= m.at)) return m.at;
      m.from = from;
      m.at = xml.indexOf(needle, from);
      counter.steps += (m.at < 0 ? xml.length : m.at) - from;
      return m.at;
    }
    return { find, gt: (from) => find('>', from) };
  }
  const NAME_END = new Set(['>', '/', ' ', '\t', '\n', '\r']);
  // Elements named `name` in document order: the first ">" after a start ends its tag and the first end
  // tag after that ends the element. An element that never closes is passed over.
  function elementsOf(xml, name, sc = makeScanner(xml)) {
    const out = [];
    const open = '<' + name;
    const close = '</' + name + '>';
    let pos = 0;
    for (;;) {
      const s = sc.find(open, pos);
      if (s < 0) break;
      if (!NAME_END.has(xml.charAt(s + open.length))) { pos = s + 1; continue; }
      const g = sc.gt(s);
      if (g < 0) break;
      if (xml.charAt(g - 1) === '/') { out.push({ start: s, tagEnd: g + 1, end: g + 1, self: true }); pos = g + 1; continue; }
      const e = sc.find(close, g);
      if (e < 0) { pos = s + 1; continue; }
      out.push({ start: s, tagEnd: g + 1, end: e + close.length, self: false });
      pos = e + close.length;
    }
    return out;
  }
  // Top-level elements of any of the names, whichever starts first.
  function topLevelOf(xml, names) {
    const sc = makeScanner(xml);
    const out = [];
    let pos = 0;
    for (;;) {
      let best = null;
      for (const name of names) {
        let p = pos;
        for (;;) {
          const s = sc.find('<' + name, p);
          if (s < 0) break;
          if (NAME_END.has(xml.charAt(s + name.length + 1))) { if (!best || s < best.s) best = { s, name }; break; }
          p = s + 1;
        }
      }
      if (!best) break;
      const g = sc.gt(best.s);
      if (g < 0) break;
      if (xml.charAt(g - 1) === '/') { out.push({ name: best.name, start: best.s, end: g + 1 }); pos = g + 1; continue; }
      const close = '</' + best.name + '>';
      const e = sc.find(close, g);
      if (e < 0) { pos = best.s + 1; continue; }
      out.push({ name: best.name, start: best.s, end: e + close.length });
      pos = e + close.length;
    }
    return out;
  }
  function rewrite(xml, name, fn) {
    let out = '';
    let last = 0;
    let changed = false;
    for (const el of elementsOf(xml, name)) {
      const text = xml.slice(el.start, el.end);
      const r = fn(text, el);
      if (r != null && r !== text) { out += xml.slice(last, el.start) + r; last = el.end; changed = true; }
    }
    return changed ? out + xml.slice(last) : xml;
  }
  const startTag = (text) => { const g = text.indexOf('>'); return g < 0 ? text : text.slice(0, g + 1); };
  function setAttr(tag, name, value) {
    const re = new RegExp('\\s' + name.replace(':', '\\:') + '="[^"]*"');
    const without = tag.replace(re, '');
    const self = without.endsWith('/>');
    const head = without.slice(0, self ? -2 : -1).replace(/\s+$/, '');
    return head + ' ' + name + '="' + value + '"' + (self ? '/>' : '>');
  }
  const attrOf = (tag, name) => { const m = new RegExp('\\s' + name + '="([^"]*)"').exec(tag); return m ? m[1] : null; };
  const partNumber = (name) => Number((/(\d+)\.xml$/.exec(name) || [0, 0])[1]);

  // A package opened once for a run of passes: each pass reads and writes its parts in it, and it is written
  // again once, at the end, only when some pass changed it. A pass handed bytes opens and writes the
  // package itself.
  // The text of each part is read out of the archive once and kept, so the passes after the first that
  // reads a part find it in hand (each read out of the archive costs a run of the archive library's own
  // scheduling); a part written is kept as written.
  class OpenPackage {
    constructor(zip, bytes) { this.zip = zip; this.bytes = bytes; this.changed = false; this.texts = new Map(); }
    has(name) { return !!this.zip.file(name); }
    async text(name) {
      if (this.texts.has(name)) return this.texts.get(name);
      const file = this.zip.file(name);
      const text = file ? await file.async('string') : null;
      this.texts.set(name, text);
      return text;
    }
    put(name, text) {
      this.zip.file(name, text);
      this.texts.set(name, text);
      this.changed = true;
    }
  }
  async function openPackage(bytes) {
    // The package library comes in with the first package read.
    await (typeof EditorLoader !== 'undefined' && typeof EditorLoader.writers === 'function' ? EditorLoader.writers() : null);
    const Z = zipLib();
    if (!Z) return null;
    try { return new OpenPackage(await Z.loadAsync(bytes), bytes); } catch (_) { return null; }
  }
  const packageBytes = (pkg, compression = 'DEFLATE') => (pkg.changed ? pkg.zip.generateAsync({ type: 'arraybuffer', compression })
    : pkg.bytes);
  // Runs pass(pkg) on bytes or on an open package: the same kind comes back.
  async function onPackage(bytes, pass) {
    if (bytes instanceof OpenPackage) { await pass(bytes); return bytes; }
    const pkg = await openPackage(bytes);
    if (!pkg) return bytes;
    await pass(pkg);
    return packageBytes(pkg);
  }
  // Whether a package holds a part stored uncompressed (read from its central directory; false where that
  // cannot be read).
  function hasStoredParts(bytes) {
    const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const u16 = (at) => b[at] | (b[at + 1] << 8);
    const u32 = (at) => (u16(at) | (u16(at + 2) << 16)) >>> 0;
    let end = -1;
    for (let at = b.length - 22; at >= Math.max(0, b.length - 22 - 0xffff); at--) {
      if (u32(at) === 0x06054b50) { end = at; break; }
    }
    if (end < 0) return false;
    let at = u32(end + 16);
    for (let n = u16(end + 10); n > 0; n--) {
      if (at + 46 > b.length || u32(at) !== 0x02014b50) return false;
      const nameLength = u16(at + 28);
      const dir = b[at + 46 + nameLength - 1] === 0x2f;
      if (!dir && u16(at + 10) === 0 && u32(at + 24) > 0) return true;
      at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return false;
  }
  // A package whose parts were stored uncompressed, deflated.
  async function deflate(bytes) {
    if (!hasStoredParts(bytes)) return bytes;
    const pkg = await openPackage(bytes);
    return pkg ? pkg.zip.generateAsync({ type: 'arraybuffer', compression: 'DEFLATE' }) : bytes;
  }

  // Hands each matching part of the package to fn (which may also write other parts through put).
  function withParts(bytes, test, fn) {
    return onPackage(bytes, async (pkg) => {
      const put = (name, text) => pkg.put(name, text);
      const get = (name) => pkg.text(name);
      const names = Object.keys(pkg.zip.files).filter((n) => test.test(n)).sort((a, b) => partNumber(a) - partNumber(b));
      for (const name of names) {
        const xml = await pkg.text(name);
        const next = await fn(xml, name, { put, get });
        if (next != null && next !== xml) put(name, next);
      }
    });
  }


  return Object.freeze({
    counter, escXml, escAttr, makeScanner, NAME_END, elementsOf, topLevelOf, rewrite, startTag, setAttr,
    attrOf, partNumber, OpenPackage, openPackage, packageBytes, onPackage, hasStoredParts, deflate, withParts
  });
})();
