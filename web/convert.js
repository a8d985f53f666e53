// DeckConvert: the page's runner of a command-line conversion job. It opens the input the way File > Open
// does, writes the output the way Export and Save As do, and always ends by sending the outcome with
// convert_done, which ends the process. It draws and converts nothing itself.
'use strict';

const DeckConvert = (() => {
  // Notes pages' paper, width and height in millimetres.
  const PAPER_MM = Object.freeze({
    a3: Object.freeze([297, 420]),
    a4: Object.freeze([210, 297]),
    a5: Object.freeze([148, 210]),
    letter: Object.freeze([215.9, 279.4]),
    legal: Object.freeze([215.9, 355.6]),
    tabloid: Object.freeze([279.4, 431.8]),
  });

  // A range as long as this is a typing slip, not a deck: refused before it fills memory with numbers.
  const MAX_RANGE_SPAN = 100000;

  // A failure of one step of the run, with the outcome's code.
  class Step extends Error {
    constructor(code, message) {
      super(message);
      this.code = code;
    }
  }

  function sentence(e) {
    let text;
    if (e && typeof e.message === 'string' && e.message !== '') text = e.message;
    else if (e !== undefined && e !== null && String(e) !== '') text = String(e);
    else text = 'unknown error';
    return text.startsWith('Error: ') ? text.slice('Error: '.length) : text;
  }

  // "1-3,5" → [1, 2, 3, 5]; null for no text; throws on anything malformed.
  function slideNumbers(text) {
    if (text === undefined || text === null || text === '') return null;
    const refuse = () => {
      throw new Error('"' + text + '" is not a page range');
    };
    if (typeof text !== 'string') refuse();
    const out = [];
    const seen = new Set();
    for (const piece of text.split(',')) {
      const m = /^\s*(\d+)\s*(?:-\s*(\d+)\s*)?$/.exec(piece);
      if (!m) refuse();
      const a = Number(m[1]);
      const b = m[2] === undefined ? a : Number(m[2]);
      if (a < 1 || b < a || b - a > MAX_RANGE_SPAN) refuse();
      for (let n = a; n <= b; n += 1) {
        if (seen.has(n)) continue;
        seen.add(n);
        out.push(n);
      }
    }
    return out;
  }

  // Runs inside a slide's frame (plainHtml embeds its source), so it uses nothing from outside itself.
  function plainPage() {
    const run = () => {
      const doc = document;
      const root = doc.documentElement;
      const body = doc.body;
      if (!root || !body) return;
      const important = (el, prop, value) => el.style.setProperty(prop, value, 'important');
      important(root, 'background', '#fff');
      important(body, 'background', '#fff');
      important(body, 'background-image', 'none');

      const rgba = (text) => {
        const m = /rgba?\(([^)]*)\)/.exec(String(text || ''));
        if (!m) return null;
        const parts = m[1].split(/[\s,/]+/).filter((p) => p !== '');
        if (parts.length < 3) return null;
        const num = (p) => (p.endsWith('%') ? (parseFloat(p) / 100) * 255 : parseFloat(p));
        const alpha = parts.length > 3 ? (parts[3].endsWith('%') ? parseFloat(parts[3]) / 100 : parseFloat(parts[3])) : 1;
        const c = [num(parts[0]), num(parts[1]), num(parts[2]), alpha];
        return c.every((v) => Number.isFinite(v)) ? c : null;
      };
      const alphaOf = (text) => {
        const c = rgba(text);
        return c ? c[3] : 0;
      };
      const skipped = (el) => el.localName === 'script' || el.localName === 'style';
      const blank = (text) => String(text || '').trim() === '';

      const vw = root.clientWidth || 1;
      const vh = root.clientHeight || 1;
      for (const el of Array.from(body.querySelectorAll('*'))) {
        if (skipped(el)) continue;
        const box = el.getBoundingClientRect();
        const covers = box.width >= 0.9 * vw && box.height >= 0.9 * vh;
        const style = getComputedStyle(el);
        const picture = ['img', 'canvas', 'video', 'svg'].includes(el.localName)
          || (style.backgroundImage && style.backgroundImage !== 'none')
          || alphaOf(style.backgroundColor) > 0;
        const marked = /\/bg$/.test(el.getAttribute('data-pptx') || '');
        if (marked || (covers && blank(el.textContent) && picture)) important(el, 'display', 'none');
        else if (covers) important(el, 'background', 'none');
      }

      const linear = (v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      };
      const luminance = (c) => 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
      const WHITE = [255, 255, 255, 1];
      // What the text stands on: a colour, or null when a picture may lie under it.
      const backdrop = (el) => {
        for (let n = el; n && n !== root; n = n.parentElement) {
          const s = getComputedStyle(n);
          if (s.display === 'none') return WHITE;
          if (s.backgroundImage && s.backgroundImage !== 'none') return null;
          const c = rgba(s.backgroundColor);
          if (c && c[3] > 0.5) return c;
        }
        return WHITE;
      };
      for (const el of [body, ...Array.from(body.querySelectorAll('*'))]) {
        if (skipped(el)) continue;
        const own = Array.from(el.childNodes).some((n) => n.nodeType === 3 && !blank(n.nodeValue));
        if (!own) continue;
        const text = rgba(getComputedStyle(el).color);
        const under = backdrop(el);
        if (!text || !under) continue;
        const a = luminance(text);
        const b = luminance(under);
        const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        if (b > 0.8 && ratio < 3) important(el, 'color', '#1a1a1a');
      }
    };
    if (document.readyState === 'complete') run();
    else addEventListener('load', run, { once: true });
  }

  const PLAIN_STYLE = '<style>html,body{background:#fff !important;background-image:none !important}</style>';

  // The slide's HTML printed without its backgrounds: the transform goes just before the last </body>.
  function plainHtml(html) {
    const text = String(html);
    const addition = PLAIN_STYLE + '<script>(' + plainPage.toString() + ')();</script>';
    const at = text.toLowerCase().lastIndexOf('</body>');
    return at < 0 ? text + addition : text.slice(0, at) + addition + text.slice(at);
  }

  async function open(job, api, notes) {
    let opened;
    try {
      opened = await api.openFile(job.input, { convert: true, collect: notes });
    } catch (e) {
      throw new Step('unreadable', 'Vine could not open ' + job.input + ': ' + sentence(e));
    }
    if (job.from === 'pptx' && !opened) throw new Step('unreadable', 'Vine read nothing from ' + job.input);
    return opened;
  }

  async function write(job, api, notes, opened) {
    const options = job.options || {};
    const editor = api.Editor || {};
    const slides = opened && typeof opened.slides === 'number' ? opened.slides : null;
    try {
      if (job.to === 'pdf') {
        const paper = typeof options.paper === 'string' ? options.paper.toLowerCase() : '';
        const paperMm = Object.prototype.hasOwnProperty.call(PAPER_MM, paper) ? PAPER_MM[paper] : PAPER_MM.a4;
        const pages = slideNumbers(options.pages);
        if (typeof editor.convertExportPdf !== 'function') throw new Error('This build cannot write PDF files.');
        const done = await editor.convertExportPdf({
          path: job.output,
          pages,
          notes: options.notes === true,
          paperMm: paperMm.slice(),
          transformHtml: options.backgrounds === false ? plainHtml : null,
          collect: notes,
        });
        return done && typeof done.pages === 'number' ? done.pages : null;
      }
      if (job.to === 'pptx') {
        if (typeof editor.convertExportPptx !== 'function') throw new Error('This build cannot write PowerPoint files.');
        const done = await editor.convertExportPptx({ path: job.output, collect: notes });
        if (done !== true) throw new Error('the PowerPoint file was not written');
        return slides;
      }
      const saved = await api.invoke('convert_save_deck');
      if (saved === null || saved === undefined) throw new Error('the deck was not saved');
      return slides;
    } catch (e) {
      throw new Step('export', 'Vine could not write ' + job.output + ': ' + sentence(e));
    }
  }

  async function run(job, api) {
    const notes = [];
    // The editor's own frames are hidden here: the deck's scripts run only where the export draws them.
    if (typeof SlideFrame !== 'undefined' && typeof SlideFrame.runDeckScripts === 'function') SlideFrame.runDeckScripts(false);
    let outcome;
    try {
      const opened = await open(job, api, notes);
      const pages = await write(job, api, notes, opened);
      outcome = { ok: true, pages, notes };
    } catch (e) {
      outcome = { ok: false, error: sentence(e), code: e instanceof Step ? e.code : 'failed', notes };
    }
    await api.invoke('convert_done', { outcome });
  }

  return Object.freeze({ run, plainHtml, plainPage, slideNumbers, PAPER_MM });
})();

globalThis.DeckConvert = DeckConvert;
