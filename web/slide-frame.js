// SlideFrame: every slide shown in a frame (the show, the editor's canvas, previews, thumbnails, the export's
// render frames) carries a policy of its own that cuts it off from every network, loopback included: a
// frame inherits the page's policy, which admits the account site and local services. The policy goes into
// the displayed copy only, never into the stored slide. `displayCopy` is pure text; `show` is the one way
// to put a slide into a frame.
'use strict';

const SlideFrame = (() => {
  // Inline script and style, pictures, fonts and media from data: and blob: addresses, and nothing else:
  // no fetch, socket, beacon or subresource from anywhere, no plug-in, no <base>, no form submission.
  const POLICY = [
    "default-src 'none'",
    "script-src 'unsafe-inline'",
    "style-src 'unsafe-inline'",
    'img-src data: blob:',
    'font-src data: blob:',
    'media-src data: blob:',
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
  const META = '<meta http-equiv="Content-Security-Policy" content="' + POLICY + '">';
  // With the slide's scripts off, only the script that carries the nonce (the editor's bridge) may run:
  // the slide's script elements and event-handler attributes are refused by the policy itself.
  // `scriptsOff` alone: no script at all.
  const NONCE = /^[A-Za-z0-9+/=_-]{16,128}$/;
  const metaFor = (o) => {
    if (o && typeof o.scriptNonce === 'string' && NONCE.test(o.scriptNonce)) {
      return META.replace("script-src 'unsafe-inline'", "script-src 'nonce-" + o.scriptNonce + "'");
    }
    return o && o.scriptsOff ? META.replace("script-src 'unsafe-inline'", "script-src 'none'") : META;
  };

  // Messages from one frame (or frames inside it) in one second past which the slide is taken to be
  // flooding the window: each one costs the window's thread a task, and tens of thousands a second leave
  // no time for the person's clicks. The editor's own bridges send a few dozen a second at most.
  const FLOOD_PER_SECOND = 1000;
  const FLOOD_NOTE = "The slide's scripts were stopped: it flooded the editor with messages.";
  // How far up from a message's source a slide frame is looked for (a slide may nest frames of its own).
  const MAX_NESTING = 8;
  const watched = new Map();
  let listening = null;

  function ownerOf(source) {
    let w = source;
    for (let hops = 0; w && hops < MAX_NESTING; hops += 1) {
      const frame = watched.get(w);
      if (frame) return frame;
      let up;
      try {
        up = w.parent;
      } catch (_) {
        return null;
      }
      if (!up || up === w) return null;
      w = up;
    }
    return null;
  }

  function onMessage(e) {
    if (!e.source || e.source === listening) return;
    const frame = ownerOf(e.source);
    if (!frame) return;
    const s = frame.__qvFlood;
    if (!s || s.stopped) return;
    const now = Date.now();
    if (now - s.since > 1000) {
      s.since = now;
      s.count = 0;
    }
    s.count += 1;
    if (s.count <= FLOOD_PER_SECOND) return;
    // A new document with the slide's scripts off ends the flood at its source; what it had already sent
    // is delivered and dropped as before.
    s.stopped = true;
    if (typeof s.onFlood === 'function') {
      try {
        s.onFlood(FLOOD_NOTE);
        return;
      } catch (err) {
        console.error('[quorvine] stopping a flooding slide failed:', err);
      }
    }
    frame.srcdoc = displayCopy(s.html, { scriptsOff: true });
    console.error('[quorvine] ' + FLOOD_NOTE);
  }

  function watch(frame, html, options) {
    const win = frame.ownerDocument && frame.ownerDocument.defaultView;
    if (!win || !frame.contentWindow) return;
    if (listening !== win) {
      if (listening) listening.removeEventListener('message', onMessage);
      win.addEventListener('message', onMessage);
      listening = win;
    }
    for (const [w, f] of watched) if (!f.isConnected) watched.delete(w);
    watched.set(frame.contentWindow, frame);
    const off = options && (options.scriptsOff || options.scriptNonce);
    frame.__qvFlood = { html, onFlood: options && options.onFlood, since: 0, count: 0, stopped: !!off };
  }

  // Where the policy goes: after what may stand before the doctype (a byte order mark, white space,
  // comments) and the doctype itself, which must stay first for the document to keep its mode; with no
  // doctype, at the very start. A scan, not a regular expression: a slide is outside input, and a pattern
  // over runs of comments backtracks without end on a slide that has no doctype.
  const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
  function policyPlace(text) {
    let i = text.charCodeAt(0) === 0xfeff ? 1 : 0;
    for (;;) {
      if (isSpace(text[i])) {
        i += 1;
      } else if (text.startsWith('<!--', i)) {
        // "<!-->" and "<!--->" are whole comments; any other ends at the first "-->". An unclosed one
        // hides everything after it.
        if (text.startsWith('>', i + 4)) i += 5;
        else if (text.startsWith('->', i + 4)) i += 6;
        else {
          const end = text.indexOf('-->', i + 4);
          if (end < 0) return 0;
          i = end + 3;
        }
      } else if (text.slice(i, i + 9).toLowerCase() === '<!doctype') {
        const end = text.indexOf('>', i + 9);
        return end < 0 ? 0 : end + 1;
      } else {
        return 0;
      }
    }
  }

  // The slide as a frame shows it: its text with the policy as the first element the parser meets, ahead
  // of every script, link, style and picture of the slide, which can only add restrictions of their own.
  // An element that comes before <html> and <head> makes the parser open both: the slide's own <html>
  // tag then lends its attributes and its <head> tag is dropped, which keeps the slide's document as it
  // was, with the policy first in its head.
  function displayCopy(html, options) {
    const text = typeof html === 'string' ? html : html == null ? '' : String(html);
    const at = policyPlace(text);
    return text.slice(0, at) + metaFor(options) + text.slice(at);
  }

  // Shows the slide in `frame`. A frame without a sandbox gets the slide frames' own (scripts, never the
  // application's origin); a stricter one that the frame has is kept. Options: `scriptsOff`, or
  // `scriptNonce` (only the script carrying that nonce runs), and `onFlood(note)`, called once instead of
  // the plain scripts-off reload when the frame floods the window with messages.
  function show(frame, html, options) {
    if (!frame.hasAttribute('sandbox')) frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = displayCopy(html, options);
    watch(frame, html, options);
    return frame;
  }

  return Object.freeze({ POLICY, FLOOD_PER_SECOND, FLOOD_NOTE, displayCopy, show });
})();
