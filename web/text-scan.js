// DeckTextScan: what a few regular expressions over slide markup and CSS gave, read in linear time. Each
// search for a closing mark starts after the previous one, and a failed search ends the scan: where one
// start finds no end, no later start can find one either.
'use strict';

const DeckTextScan = (() => {
  // A sticky-free global copy, so the caller's pattern and its lastIndex are never touched.
  const globalCopy = (re) => new RegExp(re.source, re.flags.includes('g') ? re.flags : re.flags + 'g');
  const firstCopy = (re) => new RegExp(re.source, re.flags.replace(/[gy]/g, ''));
  const isSpace = (c) => /\s/.test(c);
  const escapeLiteral = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

  // Only the first match is tried: a later start ends its tag no earlier than this one's would.
  function startTag(text, pattern) {
    const m = firstCopy(pattern).exec(text);
    if (!m) return null;
    const gt = text.indexOf('>', m.index + m[0].length);
    return gt < 0 ? null : [m.index, gt + 1];
  }

  function withoutTags(text, pattern) {
    const re = globalCopy(pattern);
    let out = '';
    let pos = 0;
    let gt = -1;
    for (;;) {
      re.lastIndex = pos;
      const m = re.exec(text);
      if (!m) break;
      const from = m.index + m[0].length;
      if (gt < from) gt = text.indexOf('>', from);
      if (gt < 0) break;
      out += text.slice(pos, m.index);
      pos = gt + 1;
    }
    return out + text.slice(pos);
  }

  function withoutAttribute(text, literal, options = {}) {
    const { all = false, optionalSpace = false, ignoreCase = false } = options;
    const re = new RegExp(escapeLiteral(literal), ignoreCase ? 'gi' : 'g');
    let out = '';
    let copied = 0;
    let quote = -1;
    let from = 0;
    for (;;) {
      re.lastIndex = from;
      const m = re.exec(text);
      if (!m) break;
      const valueFrom = m.index + m[0].length;
      if (quote < valueFrom) quote = text.indexOf('"', valueFrom);
      if (quote < 0) break;
      let cut = m.index;
      while (cut > copied && isSpace(text[cut - 1])) cut -= 1;
      if (!optionalSpace && cut === m.index) {
        from = m.index + 1;
        continue;
      }
      out += text.slice(copied, cut);
      copied = quote + 1;
      from = copied;
      if (!all) break;
    }
    return out + text.slice(copied);
  }

  // The text from each opening mark to the next closing mark after it, replaced by `keep`.
  function betweenMarks(text, open, close, keep) {
    let out = '';
    let pos = 0;
    for (;;) {
      const a = text.indexOf(open, pos);
      if (a < 0) break;
      const b = text.indexOf(close, a + open.length);
      if (b < 0) break;
      out += text.slice(pos, a) + keep;
      pos = b + close.length;
    }
    return out + text.slice(pos);
  }

  const withoutComments = (text) => betweenMarks(text, '/*', '*/', '');
  const emptyParens = (text) => betweenMarks(text, '(', ')', '()');

  const isLetter = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');

  function calls(text) {
    const found = [];
    let i = 0;
    let close = -1;
    while (i < text.length) {
      if (!isLetter(text[i])) {
        i += 1;
        continue;
      }
      let j = i;
      while (j < text.length && isLetter(text[j])) j += 1;
      // A run not directly followed by "(" is skipped whole: no shorter name inside it is tried.
      if (text[j] !== '(') {
        i = j;
        continue;
      }
      if (close <= j) close = text.indexOf(')', j + 1);
      if (close < 0) break;
      found.push({ index: i, end: close + 1, name: text.slice(i, j), args: text.slice(j + 1, close) });
      i = close + 1;
    }
    return found;
  }

  return Object.freeze({ startTag, withoutTags, withoutAttribute, withoutComments, emptyParens, calls });
})();
