// Snapshot: makes the text a slide frame sent of its document harmless and draws it in a plain frame of the
// program's own origin, where the rasteriser may read it. Three layers, each enough if the others fail: the
// text is parsed (which runs nothing) and the tree cleaned by what each element and attribute can do; the
// clean tree is moved in node by node, never turned back into text; the frame's own policy refuses script.
// The text comes from a frame whose scripts are the slide's: it is an attacker's data, whatever it says.
'use strict';

const Snapshot = (() => {
  const POLICY = "default-src 'none'; script-src 'none'; connect-src 'none'; frame-src 'none'; object-src 'none'; "
    + "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:";

  // Elements that run script, bring in another document or media, or change how addresses resolve.
  const REMOVE = new Set(['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'noscript', 'template',
    'base', 'audio', 'video', 'source', 'track', 'dialog', 'portal', 'fencedframe', 'title']);
  // SVG elements that run script or can set an address after the tree was cleaned.
  const SVG_REMOVE = new Set(['script', 'set', 'animate', 'animatetransform', 'handler', 'listener']);
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const URL_ATTRS = new Set(['href', 'src', 'srcset', 'action', 'formaction', 'data', 'poster', 'background',
    'xlink:href', 'ping', 'cite', 'codebase']);
  const DROP_ATTRS = new Set(['srcdoc', 'is', 'csp', 'sandbox', 'nonce']);
  const REFUSED_EQUIV = new Set(['refresh', 'set-cookie', 'content-security-policy']);
  const KEPT_LINKS = new Set(['stylesheet', 'icon']);
  const BAD_STYLE = /expression\s*\(|javascript\s*:|-moz-binding|behavior\s*:/i;
  // Characters an address parser skips, so "java\tscript:" is still a script address.
  const IGNORED = /[\u0000-\u0020\u00a0\u1680\u180e\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]/g;
  const SCRIPT_SCHEMES = /^(?:javascript|vbscript|livescript|mocha):/;
  const DOCUMENT_TYPES = ['text/html', 'application/xhtml', 'text/xml', 'application/xml'];

  // The one frame the frame guard lets keep the origin, taken as this file loads so nothing later can.
  const allowPlain = typeof FrameGuard !== 'undefined' && FrameGuard && typeof FrameGuard.takeAllowPlain === 'function'
    ? FrameGuard.takeAllowPlain() : null;

  function unsafeUrl(value) {
    const v = String(value == null ? '' : value).replace(IGNORED, '').toLowerCase();
    if (SCRIPT_SCHEMES.test(v)) return true;
    if (!v.startsWith('data:')) return false;
    const comma = v.indexOf(',');
    const head = v.slice(5, comma < 0 ? v.length : comma);
    const [type, ...params] = head.split(';');
    if (DOCUMENT_TYPES.some((t) => type.startsWith(t))) return true;
    return type === 'image/svg+xml' && params.some((p) => p.includes('script'));
  }

  function cleanAttributes(el) {
    for (const a of Array.from(el.attributes)) {
      const name = a.name.toLowerCase();
      const local = String(a.localName || name).toLowerCase();
      let drop = name.startsWith('on') || local.startsWith('on') || DROP_ATTRS.has(name);
      if (!drop && (URL_ATTRS.has(name) || URL_ATTRS.has(local)) && unsafeUrl(a.value)) drop = true;
      if (!drop && name === 'style' && BAD_STYLE.test(a.value)) drop = true;
      if (drop) el.removeAttributeNode(a);
    }
  }

  function refused(el) {
    const local = String(el.localName || '').toLowerCase();
    if (REMOVE.has(local)) return true;
    if (el.namespaceURI === SVG_NS && SVG_REMOVE.has(local)) return true;
    if (local === 'meta') {
      const equiv = el.getAttribute('http-equiv');
      return equiv !== null && REFUSED_EQUIV.has(equiv.trim().toLowerCase());
    }
    if (local === 'link') return !KEPT_LINKS.has(String(el.getAttribute('rel') || '').trim().toLowerCase());
    return false;
  }

  // Walks with its own stack: a snapshot nested deeper than the script stack must not stop the cleaning.
  function cleanTree(node) {
    let removed = 0;
    if (node && node.nodeType === 1) cleanAttributes(node);
    const stack = node ? [node] : [];
    while (stack.length) {
      const parent = stack.pop();
      for (const child of Array.from(parent.children || [])) {
        if (refused(child)) {
          child.remove();
          removed += 1;
          continue;
        }
        cleanAttributes(child);
        stack.push(child);
      }
    }
    return removed;
  }

  function parseClean(html) {
    const doc = new DOMParser().parseFromString(String(html == null ? '' : html), 'text/html');
    const removed = cleanTree(doc);
    return { doc, removed };
  }

  function openPlainFrame(html, size) {
    const w = Math.max(1, Math.round((size && size.w) || 960));
    const h = Math.max(1, Math.round((size && size.h) || 540));
    const frame = document.createElement('iframe');
    if (allowPlain) allowPlain(frame);
    else frame.setAttribute('sandbox', 'allow-same-origin');
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    frame.style.cssText = 'position:fixed;left:-9999px;top:0;width:' + w + 'px;height:' + h + 'px;border:0;';
    document.body.appendChild(frame);
    const doc = frame.contentDocument;
    doc.open();
    doc.write('<!DOCTYPE html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="'
      + POLICY.replace(/"/g, '&quot;') + '"></head><body></body></html>');
    doc.close();
    const clean = parseClean(html);
    const root = clean.doc.documentElement;
    if (root) {
      for (const name of ['lang', 'class', 'style']) {
        if (root.hasAttribute(name)) doc.documentElement.setAttribute(name, root.getAttribute(name));
      }
    }
    if (clean.doc.body) {
      for (const a of Array.from(clean.doc.body.attributes)) doc.body.setAttribute(a.name, a.value);
    }
    if (clean.doc.head) {
      for (const el of Array.from(clean.doc.head.children)) {
        if (String(el.localName).toLowerCase() === 'meta') continue;
        doc.head.appendChild(doc.adoptNode(el));
      }
    }
    if (clean.doc.body) {
      for (const n of Array.from(clean.doc.body.childNodes)) doc.body.appendChild(doc.adoptNode(n));
    }
    return { frame, doc, removed: clean.removed };
  }

  // A render session's cleaned snapshot: asked of the slide's frame once (`ask` answers the snapshot's text),
  // opened as a plain frame of this document at the session's size, and kept for the session's end, when
  // `close` removes it (one that comes after the end is removed as it comes).
  function readable(ask, size) {
    let asked = null;
    let closed = false;
    const frames = [];
    function open() {
      if (!asked) {
        asked = new Promise((resolve) => resolve(ask())).then((text) => {
          if (typeof text !== 'string') throw new Error('the slide frame sent no snapshot');
          const opened = openPlainFrame(text, size);
          frames.push(opened.frame);
          if (closed) opened.frame.remove();
          return opened.doc;
        });
      }
      return asked;
    }
    function close() {
      closed = true;
      for (const f of frames.splice(0)) f.remove();
    }
    return Object.freeze({ document: open, close });
  }

  return Object.freeze({ POLICY, REMOVE, URL_ATTRS, unsafeUrl, cleanTree, parseClean, openPlainFrame, readable,
    hasPlainFrames: () => !!allowPlain });
})();
