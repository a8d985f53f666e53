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
  function displayCopy(html) {
    const text = typeof html === 'string' ? html : html == null ? '' : String(html);
    const at = policyPlace(text);
    return text.slice(0, at) + META + text.slice(at);
  }

  // Shows the slide in `frame`. A frame without a sandbox gets the slide frames' own (scripts, never the
  // application's origin); a stricter one that the frame has is kept.
  function show(frame, html) {
    if (!frame.hasAttribute('sandbox')) frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = displayCopy(html);
    return frame;
  }

  return Object.freeze({ POLICY, displayCopy, show });
})();
