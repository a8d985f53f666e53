// FindReplace: finding and replacing words in a deck's slides, notes and titles. In slide markup only the
// text between tags is searched and changed; every other byte of the slide stays as it was, so a diff of the
// slide stays readable. Pure functions over texts and plain slide records.
'use strict';

const FindReplace = (() => {
  const FIELDS = Object.freeze(['title', 'text', 'notes']);
  const DEFAULT_LIMIT = 500;
  const CONTEXT = 28;
  const ELLIPSIS = '\u2026';

  function encodeText(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // "&amp;" last, so "&amp;lt;" reads as the text "&lt;" and not as "<".
  function decodeText(text) {
    return String(text).replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
      .replace(/&#39;/g, "'").replace(/&nbsp;/g, ' ').replace(/&amp;/g, '&');
  }

  const escapeLiteral = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const WORD = '[\\p{L}\\p{N}_]';

  function build(query, options, encode) {
    if (typeof query !== 'string' || query === '') return null;
    const o = options || {};
    const literal = escapeLiteral(encode ? encodeText(query) : query);
    const source = o.wholeWord ? '(?<!' + WORD + ')' + literal + '(?!' + WORD + ')' : literal;
    return new RegExp(source, o.matchCase ? 'gu' : 'giu');
  }

  // ---- runs of text in slide markup ----

  // Case folding of ASCII letters only: it keeps every offset where it was, which a full lower-casing does
  // not (some capitals lower-case to two code units).
  const asciiLower = (text) => text.replace(/[A-Z]+/g, (s) => s.toLowerCase());
  const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
  const isLetter = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const isNameChar = (c) => isLetter(c) || (c >= '0' && c <= '9') || c === ':' || c === '-';

  // Where the body starts: just after "<body" and white space or ">", else 0 (the whole markup is body).
  function bodyStart(lower) {
    let from = 0;
    for (;;) {
      const at = lower.indexOf('<body', from);
      if (at < 0) return 0;
      const c = lower[at + 5];
      if (c === '>' || isSpace(c)) return at;
      from = at + 5;
    }
  }

  // Every step of the scan moves forward: each character is looked at a bounded number of times, so the
  // cost is in proportion to the markup's length. `probe.steps`, when given, counts the characters passed.
  function textRanges(html, probe) {
    const text = typeof html === 'string' ? html : '';
    const lower = asciiLower(text);
    const n = text.length;
    const count = probe && typeof probe === 'object' ? (k) => { probe.steps = (probe.steps || 0) + k; } : () => {};
    const runs = [];
    let i = bodyStart(lower);
    count(i);
    let runStart = i;
    const endRun = (at) => {
      if (at > runStart) runs.push([runStart, at]);
    };
    // A missing close-tag of a raw-text element means none comes later either: remember the failure.
    const noClose = new Set();
    while (i < n) {
      const lt = text.indexOf('<', i);
      if (lt < 0) {
        count(n - i);
        i = n;
        break;
      }
      count(lt - i + 1);
      const next = text[lt + 1];
      if (text.startsWith('!--', lt + 1)) {
        endRun(lt);
        const close = text.indexOf('-->', lt + 4);
        const to = close < 0 ? n : close + 3;
        count(to - lt);
        i = to;
        runStart = i;
        continue;
      }
      const closing = next === '/';
      const nameAt = closing ? lt + 2 : lt + 1;
      if (!(isLetter(text[nameAt]) || (!closing && (next === '!' || next === '?')))) {
        // Any other "<" is text.
        i = lt + 1;
        continue;
      }
      endRun(lt);
      let j = nameAt;
      if (isLetter(text[j])) while (j < n && isNameChar(text[j])) j += 1;
      const name = lower.slice(nameAt, j);
      // To the first ">" outside quotes.
      let quote = null;
      while (j < n) {
        const c = text[j];
        if (quote) {
          if (c === quote) quote = null;
        } else if (c === '"' || c === "'") quote = c;
        else if (c === '>') break;
        j += 1;
      }
      count(j - lt);
      i = j < n ? j + 1 : n;
      if (!closing && (name === 'script' || name === 'style') && i < n) {
        const mark = '</' + name;
        let to = n;
        if (!noClose.has(name)) {
          let from = i;
          for (;;) {
            const at = lower.indexOf(mark, from);
            if (at < 0) {
              noClose.add(name);
              break;
            }
            const c = lower[at + mark.length];
            if (c === undefined || c === '>' || c === '/' || isSpace(c)) {
              to = at;
              break;
            }
            from = at + mark.length;
          }
        }
        count(to - i);
        // The close tag itself is skipped by the loop as a tag.
        i = to;
      }
      runStart = i;
    }
    endRun(n);
    return runs;
  }

  // ---- hits ----

  function hitsIn(text, pattern, from, to, out) {
    const part = text.slice(from, to);
    pattern.lastIndex = 0;
    for (const m of part.matchAll(pattern)) {
      if (m[0].length > 0) out.push({ index: from + m.index, length: m[0].length });
    }
  }

  // A character reference is one character of the text: a hit may take it whole or leave it, never cut it
  // (a replaced "a" would otherwise turn "&amp;" into "&" followed by the replacement and "mp;").
  const REFERENCE = /&(?:#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);/g;

  function hitsInRuns(html, pattern, runs, out) {
    for (const [s, e] of runs) {
      const found = [];
      hitsIn(html, pattern, s, e, found);
      if (!found.length) continue;
      const part = html.slice(s, e);
      if (part.indexOf('&') < 0) {
        for (const h of found) out.push(h);
        continue;
      }
      const refs = [];
      REFERENCE.lastIndex = 0;
      for (const m of part.matchAll(REFERENCE)) refs.push([s + m.index, s + m.index + m[0].length]);
      const inside = (at, from) => {
        let k = from;
        while (k < refs.length && refs[k][1] <= at) k += 1;
        return { k, cut: k < refs.length && refs[k][0] < at };
      };
      let k = 0;
      for (const h of found) {
        const a = inside(h.index, k);
        k = a.k;
        if (a.cut || inside(h.index + h.length, k).cut) continue;
        out.push(h);
      }
    }
    return out;
  }

  function hitsInHtml(html, query, options) {
    const pattern = build(query, options, true);
    if (!pattern || typeof html !== 'string') return [];
    return hitsInRuns(html, pattern, textRanges(html), []);
  }

  function hitsInPlain(text, query, options) {
    const pattern = build(query, options, false);
    if (!pattern || typeof text !== 'string') return [];
    const out = [];
    hitsIn(text, pattern, 0, text.length, out);
    return out;
  }

  function spliceHits(source, hits, replacement, only) {
    const chosen = Number.isInteger(only) ? (hits[only] ? [hits[only]] : []) : hits;
    if (!chosen.length) return { text: source, count: 0 };
    let out = '';
    let pos = 0;
    for (const h of chosen) {
      out += source.slice(pos, h.index) + replacement;
      pos = h.index + h.length;
    }
    return { text: out + source.slice(pos), count: chosen.length };
  }

  function replaceHtml(source, query, replacement, options, only) {
    const text = typeof source === 'string' ? source : '';
    return spliceHits(text, hitsInHtml(text, query, options), encodeText(replacement == null ? '' : replacement), only);
  }

  function replacePlain(source, query, replacement, options, only) {
    const text = typeof source === 'string' ? source : '';
    return spliceHits(text, hitsInPlain(text, query, options), String(replacement == null ? '' : replacement), only);
  }

  // ---- rows with their context ----

  const collapse = (s) => s.replace(/\s+/g, ' ');

  function contextOf(plain, at, length) {
    const from = Math.max(0, at - CONTEXT);
    const to = Math.min(plain.length, at + length + CONTEXT);
    const before = (from > 0 ? ELLIPSIS : '') + collapse(plain.slice(from, at)).replace(/^\s+/, '');
    const after = collapse(plain.slice(at + length, to)).replace(/\s+$/, '') + (to < plain.length ? ELLIPSIS : '');
    return { before, match: plain.slice(at, at + length), after };
  }

  // The slide's plain text, and for each hit its place in it: its run's start in the plain text plus the
  // decoded length of the markup from the run's start to the hit. Hits come in order, so each run's markup
  // is decoded once, piece by piece.
  function placesInHtml(html, runs, hits) {
    const texts = [];
    const starts = [];
    let length = 0;
    for (const [s, e] of runs) {
      if (texts.length) length += 1;
      starts.push(length);
      const t = decodeText(html.slice(s, e));
      texts.push(t);
      length += t.length;
    }
    const plain = texts.join(' ');
    const places = [];
    let r = 0;
    let cursor = runs.length ? runs[0][0] : 0;
    let into = 0;
    for (const h of hits) {
      while (r < runs.length && runs[r][1] <= h.index) {
        r += 1;
        if (r < runs.length) {
          cursor = runs[r][0];
          into = 0;
        }
      }
      if (r >= runs.length) break;
      into += decodeText(html.slice(cursor, h.index)).length;
      cursor = h.index;
      places.push({ at: starts[r] + into, length: decodeText(html.slice(h.index, h.index + h.length)).length });
    }
    return { plain, places };
  }

  const fieldText = (slide, field) => {
    const v = field === 'text' ? slide.html : slide[field];
    return typeof v === 'string' ? v : '';
  };

  function findInDeck(slides, query, options, limit) {
    const max = Number.isInteger(limit) && limit >= 0 ? limit : DEFAULT_LIMIT;
    const rows = [];
    let total = 0;
    if (!build(query, options, false)) return { rows, total };
    (slides || []).forEach((slide, position) => {
      if (!slide) return;
      for (const field of FIELDS) {
        const text = fieldText(slide, field);
        if (field === 'text') {
          const runs = textRanges(text);
          const hits = hitsInRuns(text, build(query, options, true), runs, []);
          total += hits.length;
          const room = Math.max(0, max - rows.length);
          if (!room || !hits.length) continue;
          const shown = hits.slice(0, room);
          const { plain, places } = placesInHtml(text, runs, shown);
          places.forEach((p, k) => rows.push({ slide: position, field, occurrence: k, ...contextOf(plain, p.at, p.length) }));
        } else {
          const hits = hitsInPlain(text, query, options);
          hits.forEach((h, k) => {
            total += 1;
            if (rows.length < max) rows.push({ slide: position, field, occurrence: k, ...contextOf(text, h.index, h.length) });
          });
        }
      }
    });
    return { rows, total };
  }

  const KEY_OF = { title: 'title', text: 'html', notes: 'notes' };

  function replaceInDeck(slides, query, replacement, options, where) {
    const out = [];
    const changed = [];
    let count = 0;
    (slides || []).forEach((slide, position) => {
      if (!slide || (where && where.slide !== position)) {
        out.push(slide);
        return;
      }
      let next = slide;
      for (const field of FIELDS) {
        if (where && where.field !== field) continue;
        const only = where ? where.occurrence : undefined;
        const text = fieldText(slide, field);
        const r = field === 'text'
          ? replaceHtml(text, query, replacement, options, only)
          : replacePlain(text, query, replacement, options, only);
        if (!r.count) continue;
        if (next === slide) next = { ...slide };
        next[KEY_OF[field]] = r.text;
        count += r.count;
      }
      out.push(next);
      if (next !== slide) changed.push(position);
    });
    return { slides: out, count, changed };
  }

  return Object.freeze({
    FIELDS, build, textRanges, hitsInHtml, hitsInPlain, replaceHtml, replacePlain, findInDeck, replaceInDeck,
    encodeText, decodeText,
  });
})();
