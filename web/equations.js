// Equations: a compact LaTeX-like syntax turned into MathML, which the webview draws natively, and the
// equation element that keeps its source in data-qv-tex. Every input gives MathML; the parser keeps its
// own stack, so nesting as deep as the source is long cannot overflow the script's call stack. Pure.
'use strict';

const Equations = (() => {
  const MATHML_NS = 'http://www.w3.org/1998/Math/MathML';
  const STYLE = 'font-size: 3vmin; color: var(--qv-foreground); text-align: center;';

  const GREEK = Object.freeze({
    alpha: 'α', beta: 'β', gamma: 'γ', delta: 'δ', epsilon: 'ε', zeta: 'ζ', eta: 'η', theta: 'θ', iota: 'ι',
    kappa: 'κ', lambda: 'λ', mu: 'μ', nu: 'ν', xi: 'ξ', pi: 'π', rho: 'ρ', sigma: 'σ', tau: 'τ', upsilon: 'υ',
    phi: 'φ', chi: 'χ', psi: 'ψ', omega: 'ω',
    Gamma: 'Γ', Delta: 'Δ', Theta: 'Θ', Lambda: 'Λ', Xi: 'Ξ', Pi: 'Π', Sigma: 'Σ', Phi: 'Φ', Psi: 'Ψ', Omega: 'Ω',
  });

  const OPERATORS = Object.freeze({
    times: '\u00D7', div: '\u00F7', pm: '\u00B1', mp: '\u2213', cdot: '\u22C5', leq: '\u2264', geq: '\u2265',
    neq: '\u2260', approx: '\u2248', equiv: '\u2261', propto: '\u221D', infty: '\u221E', angle: '\u2220',
    partial: '\u2202', nabla: '\u2207', sum: '\u2211', prod: '\u220F', int: '\u222B', iint: '\u222C',
    rightarrow: '\u2192', leftarrow: '\u2190', Rightarrow: '\u21D2', in: '\u2208', forall: '\u2200',
    sqrt: '\u221A', degree: '\u00B0',
  });
  // Their limits stay above and below in any display mode.
  const LARGE = new Set(['sum', 'prod', 'int', 'iint']);

  const PRESETS = Object.freeze([
    ['Fraction', '\\frac{a}{b}'],
    ['Power', 'x^{2}'],
    ['Subscript', 'Q_{peak}'],
    ['Root', '\\sqrt{x}'],
    ['Sum', '\\sum_{i=1}^{n} x_{i}'],
    ['Integral', '\\int_{0}^{T} Q dt'],
    ['Rational method', 'Q = C i A'],
    ['Manning', 'v = \\frac{1}{n} R^{2/3} S^{1/2}'],
    ['Water balance', '\\Delta S = P - Q - ET'],
    ['Mean', '\\bar{x} = \\frac{1}{n} \\sum x_{i}'],
  ].map(([name, source]) => Object.freeze({ name, source })));

  const EMPTY = '<mi></mi>';
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const escape = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const isLetter = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  const isDigit = (c) => c >= 48 && c <= 57;
  const SPACE = /\s/;
  const isSpace = (s, i, c) => c === 32 || (c >= 9 && c <= 13) || (c > 127 && SPACE.test(s[i]));

  // Token kinds. Tokens are read a batch at a time into three small typed arrays (kind, start, end into the
  // source) rather than all at once or as objects: the parser looks at most one token ahead, so a long
  // source needs no memory for its tokens, and no token stays alive for the garbage collector to walk.
  const CMD = 1, OPEN = 2, CLOSE = 3, SUP = 4, SUB = 5, NUM = 6, IDENT = 7, OP = 8, FRAC = 9, SQRT = 10, TEXT = 11;
  const TYPE_NAMES = ['', 'cmd', '{', '}', '^', '_', 'num', 'ident', 'op', 'cmd', 'cmd', 'cmd'];
  const isNamed = (s, i, j, name) => j - i === name.length && s.startsWith(name, i);
  const BATCH = 4096;

  // Typed arrays are dear to make and the page converts many small equations: one set is kept from call
  // to call, and let go once a deeply nested source has made it large. The markup of each distinct token
  // is made once and shared the same way. Calls never overlap: they run to the end without giving way.
  const KEEP = 1 << 16;
  const scratchArrays = () => ({
    kind: new Uint8Array(BATCH), start: new Int32Array(BATCH), end: new Int32Array(BATCH),
    fKind: new Uint8Array(64), fMark: new Int32Array(64), fCount: new Int32Array(64), fSlot: new Int32Array(64),
    fAtoms: new Int32Array(64), atomSlot: new Int32Array(64), atomKind: new Uint8Array(64),
  });
  let scratch = scratchArrays();
  const leafMarkup = [null, new Map(), null, null, null, null, new Map(), new Map(), new Map()];
  const asciiMarkup = new Array(9 * 128).fill(undefined);
  function release() {
    if (scratch.fKind.length > KEEP || scratch.atomSlot.length > KEEP) scratch = scratchArrays();
    for (const m of leafMarkup) if (m && m.size > 4096) m.clear();
  }
  const grown = (a, size) => {
    const b = new a.constructor(size);
    b.set(a);
    return b;
  };

  // Reads tokens of `lx.s` from `lx.at` into the arrays after the first `n`, until they are full or the
  // source ends; answers the new count and leaves `lx.at` after the last token read.
  function scanBatch(lx, kind, start, end, n) {
    const s = lx.s;
    const len = s.length;
    const cap = kind.length;
    let i = lx.at;
    while (i < len && n < cap) {
      const c = s.charCodeAt(i);
      if (c === 92) { // "\"
        let j = i + 1;
        while (j < len && isLetter(s.charCodeAt(j))) j++;
        if (j > i + 1) {
          const a = i + 1;
          kind[n] = isNamed(s, a, j, 'frac') ? FRAC : isNamed(s, a, j, 'sqrt') ? SQRT : isNamed(s, a, j, 'text') ? TEXT : CMD;
          start[n] = a; end[n] = j; n++;
          i = j;
        } else {
          // A backslash before anything but a letter is dropped, and the character after it stays.
          i++;
        }
      } else if (c === 123 || c === 125 || c === 94 || c === 95) {
        kind[n] = c === 123 ? OPEN : c === 125 ? CLOSE : c === 94 ? SUP : SUB;
        start[n] = i; end[n] = ++i; n++;
      } else if (isSpace(s, i, c)) {
        i++;
      } else if (isDigit(c)) {
        let j = i;
        while (j < len && isDigit(s.charCodeAt(j))) j++;
        if (s.charCodeAt(j) === 46 && j + 1 < len && isDigit(s.charCodeAt(j + 1))) {
          j++;
          while (j < len && isDigit(s.charCodeAt(j))) j++;
        }
        kind[n] = NUM; start[n] = i; end[n] = j; n++;
        i = j;
      } else if (isLetter(c)) {
        let j = i;
        while (j < len && isLetter(s.charCodeAt(j))) j++;
        kind[n] = IDENT; start[n] = i; end[n] = j; n++;
        i = j;
      } else {
        // One character, a whole surrogate pair included.
        const j = i + (s.codePointAt(i) > 0xFFFF ? 2 : 1);
        kind[n] = OP; start[n] = i; end[n] = j; n++;
        i = j;
      }
    }
    lx.at = i;
    return n;
  }

  const textOf = (source) => String(source == null ? '' : source);

  // Token kinds: cmd (a backslash command), brace ("{" "}" "^" "_"), num, ident, op.
  function tokenize(source) {
    const lx = { s: textOf(source), at: 0 };
    const { kind, start, end } = scratch;
    const out = [];
    while (lx.at < lx.s.length) {
      const n = scanBatch(lx, kind, start, end, 0);
      for (let t = 0; t < n; t++) out.push({ type: TYPE_NAMES[kind[t]], value: lx.s.slice(start[t], end[t]) });
    }
    release();
    return out;
  }

  const unescapeText = (markup) => markup.replace(/<[^>]*>/g, '')
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

  // The output is a list of strings, and the stack of open constructs lives in typed arrays: a long source
  // then makes no objects that stay alive (each would be walked again by every garbage collection, and
  // the parse would slow down faster than the source grows), and wrapping a piece in its tags costs the
  // same however large the piece is. A construct whose tags come before its content keeps a slot for
  // them. Scripts may be typed in any order and repeated ("x^2_1", "x_1_2"), while MathML wants the base,
  // the last subscript and the last superscript: each script starts with a spare slot, and when they need
  // another order those slots become jumps (numbers) in the list.
  // Whenever nothing open holds a slot or a mark in the list, a long list is joined into one finished
  // piece and filled again from its start, so the list stays short and in the fastest memory. A group is
  // the one construct that may turn out to need a slot only after it closes, when a script follows it:
  // its opening "<mrow>" is that slot, taking the script's tag in front. Should it have been joined
  // already, the parse is made again without joining early.
  // F_BASES is a run of groups opened one inside the next, each the base of a scripted atom, with the
  // slot of the outermost and how many are open: nesting as deep as the source is long costs one frame.
  const F_SEQ = 0, F_GROUP = 1, F_SCRIPT = 2, F_FRAC = 3, F_SQRT = 4, F_TEXT = 5, F_BASES = 6;
  // Long enough that joining costs little per piece, short enough that the list stays in the cache.
  const FLUSH_AT = 8192;
  // Every few joined pieces are joined again into one: a piece left young would be copied by each
  // collection of young objects it lives through, while one that large is placed with the old ones at
  // once. Doing it from the first few keeps the cost per character the same for every length of source.
  const MERGE_AT = 4;

  function joinRange(out, from, to) {
    const parts = [];
    let i = from;
    while (i < to) {
      const v = out[i];
      if (typeof v === 'number') i = v;
      else {
        parts.push(v);
        i++;
      }
    }
    return parts.join('');
  }

  // The first `length` pieces of the list, joined.
  function joinList(out, length, jumped) {
    if (jumped) return joinRange(out, 0, length);
    out.length = length;
    return out.join('');
  }

  // Frames of the stack, made larger: the arrays are swapped in `sc`.
  function growFrames(sc) {
    const cap = sc.fKind.length * 2;
    sc.fKind = grown(sc.fKind, cap); sc.fMark = grown(sc.fMark, cap); sc.fCount = grown(sc.fCount, cap);
    sc.fSlot = grown(sc.fSlot, cap); sc.fAtoms = grown(sc.fAtoms, cap);
  }
  function growAtoms(sc) {
    const cap = sc.atomSlot.length * 2;
    sc.atomSlot = grown(sc.atomSlot, cap); sc.atomKind = grown(sc.atomKind, cap);
  }

  // The markup of `head`, the source's and `tail`, or null when joining early met a group whose slot it
  // had joined already. One function without closures of its own, so that the engine's compiled form
  // of it stays good from one call to the next.
  function parse(s, early, head, tail) {
    const sc = scratch;
    const { kind, start, end } = sc;
    const lx = { s, at: 0 };
    let n = scanBatch(lx, kind, start, end, 0);
    let pos = 0;
    // The list and its length: pieces past the length are left over from before it was joined.
    const out = [head];
    let ol = 1;
    // Finished text: joined lists, the latest few apart until they are joined together.
    const done = [];
    const recent = [];
    // Pieces joined so far: a group's slot counts from the start of the whole output.
    let joined = 0;
    let jumped = false;
    // Open constructs that hold a slot or a mark in the list.
    let pins = 0;
    // Per open construct: its kind, where its current atom's output began, a count (arguments or scripts
    // so far, or groups in a run), the slot of its opening tag (for a script whose base is a group, the
    // group's slot as -1 - slot) and, for scripts, where its scripts' records begin.
    let { fKind, fMark, fCount, fSlot, fAtoms, atomSlot, atomKind } = sc;
    // Per script of an open script construct: its spare slot and whether it is "_" or "^".
    let atomTop = 0;
    let depth = 0;
    // A construct to open at the start of the next step: its kind (-1 none), mark, slot and count.
    let opening = F_SEQ, openMark = 0, openSlot = 0, openCount = 0;
    let wantAtom = false;
    let delivering = false;
    for (;;) {
      if (opening >= 0) {
        if (depth === fKind.length) {
          growFrames(sc);
          ({ fKind, fMark, fCount, fSlot, fAtoms } = sc);
        }
        fKind[depth] = opening; fMark[depth] = openMark; fCount[depth] = openCount; fSlot[depth] = openSlot;
        fAtoms[depth] = atomTop;
        depth++;
        if (opening >= F_SCRIPT && opening <= F_TEXT) pins++;
        opening = -1;
      }
      // Every step reads at most the token after the next one.
      if (n - pos < 2 && lx.at < s.length) {
        kind.copyWithin(0, pos, n); start.copyWithin(0, pos, n); end.copyWithin(0, pos, n);
        n = scanBatch(lx, kind, start, end, n - pos);
        pos = 0;
      }
      const f = depth - 1;
      const fk = fKind[f];
      if (delivering) {
        // An atom of the innermost open construct has ended; a missing one left no output.
        delivering = false;
        if (fk === F_SCRIPT) {
          if (fCount[f] > 0 && ol === fMark[f]) out[ol++] = EMPTY;
          if (pos < n && (kind[pos] === SUB || kind[pos] === SUP)) {
            if (atomTop === atomSlot.length) {
              growAtoms(sc);
              ({ atomSlot, atomKind } = sc);
            }
            atomSlot[atomTop] = ol; atomKind[atomTop] = kind[pos]; atomTop++;
            out[ol++] = '';
            fMark[f] = ol;
            fCount[f]++;
            pos++;
            wantAtom = true;
            continue;
          }
          // The scripts are over: the tags, and the order MathML wants.
          const first = fAtoms[f], count = fCount[f];
          if (count > 0) {
            let sub = -1, sup = -1;
            for (let a = first; a < first + count; a++) {
              if (atomKind[a] === SUB) sub = a;
              else sup = a;
            }
            const tag = sub >= 0 && sup >= 0 ? '<msubsup>' : sub >= 0 ? '<msub>' : '<msup>';
            const slot = fSlot[f];
            if (slot >= 0) out[slot] = tag;
            else out[-1 - slot] = tag + '<mrow>';
            if (count > 1 && !(count === 2 && atomKind[first] === SUB && atomKind[first + 1] === SUP)) {
              // Segment g (0 the base, a + 1 the script a) ends where the next script's slot is, the last
              // at a slot made here; the close tag follows that.
              const last = ol;
              out[ol++] = '';
              let prev = 0;
              for (let w = 0; w < 2; w++) {
                const a = w === 0 ? sub : sup;
                if (a < 0) continue;
                out[prev < count ? atomSlot[first + prev] : last] = atomSlot[a] + 1;
                prev = a - first + 1;
              }
              out[prev < count ? atomSlot[first + prev] : last] = last + 1;
              jumped = true;
            }
            out[ol++] = sub >= 0 && sup >= 0 ? '</msubsup>' : sub >= 0 ? '</msub>' : '</msup>';
            atomTop = first;
          }
          depth--; pins--;
          delivering = true;
        } else if (fk === F_FRAC) {
          if (ol === fMark[f]) out[ol++] = EMPTY;
          if (fCount[f] === 0) {
            fCount[f] = 1;
            fMark[f] = ol;
            wantAtom = true;
          } else {
            out[ol++] = '</mfrac>';
            depth--; pins--;
            delivering = true;
          }
        } else if (fk === F_SQRT) {
          if (ol === fMark[f]) out[ol++] = EMPTY;
          out[ol++] = '</msqrt>';
          depth--; pins--;
          delivering = true;
        } else if (fk === F_TEXT) {
          const from = fMark[f];
          const inner = joinRange(out, from, ol);
          ol = from;
          out[ol++] = `<mtext>${escape(unescapeText(inner))}</mtext>`;
          depth--; pins--;
          delivering = true;
        }
        continue;
      }
      if (wantAtom) {
        wantAtom = false;
        if (pos >= n) {
          delivering = true;
          continue;
        }
        const k = kind[pos++];
        openSlot = 0; openCount = 0;
        if (k === OPEN) {
          out[ol++] = '<mrow>';
          opening = F_GROUP; openMark = ol;
        } else if (k === FRAC) {
          out[ol++] = '<mfrac>';
          opening = F_FRAC; openMark = ol;
          wantAtom = true;
        } else if (k === SQRT) {
          out[ol++] = '<msqrt>';
          opening = F_SQRT; openMark = ol;
          wantAtom = true;
        } else if (k === TEXT) {
          opening = F_TEXT; openMark = ol;
          wantAtom = true;
        } else {
          const v = leafOf(s, k, start[pos - 1], end[pos - 1]);
          if (v !== null) out[ol++] = v;
          delivering = true;
        }
        continue;
      }
      // A sequence: its end, its closing brace, or the next scripted atom.
      // The end, or a long list with nothing open that holds a place in it: the list is joined. Both go
      // through the same steps, so that the engine's compiled form of them is made for the short sources it
      // meets first and still fits the long ones.
      const atEnd = pos >= n && depth === 1;
      if (atEnd || (early && pins === 0 && ol >= FLUSH_AT)) {
        if (atEnd) out[ol++] = tail;
        recent.push(joinList(out, ol, jumped));
        joined += ol;
        ol = 0;
        jumped = false;
        if (atEnd || recent.length === MERGE_AT) {
          done.push(recent.join(''));
          recent.length = 0;
        }
        if (atEnd) break;
      }
      if (pos >= n || ((fk === F_GROUP || fk === F_BASES) && kind[pos] === CLOSE)) {
        if (pos < n) pos++;
        out[ol++] = '</mrow>';
        if (fk !== F_BASES) {
          depth--;
          delivering = true;
          continue;
        }
        // The innermost group of the run has ended; a script after it makes it the base of a scripted atom.
        const slot = fSlot[f] + --fCount[f];
        if (fCount[f] === 0) depth--;
        if (pos < n && (kind[pos] === SUB || kind[pos] === SUP)) {
          if (slot < joined) return null;
          opening = F_SCRIPT; openMark = ol; openSlot = -1 - (slot - joined); openCount = 0;
          delivering = true;
        }
        continue;
      }
      // Most atoms are single tokens with no script after them: they go straight into the sequence.
      const k = kind[pos];
      if (k === OPEN) {
        // A group's "<mrow>" is also the slot for a script's tag, should one follow the group.
        const slot = joined + ol;
        out[ol++] = '<mrow>';
        pos++;
        if (fk === F_BASES && fSlot[f] + fCount[f] === slot) {
          fCount[f]++;
        } else {
          opening = F_BASES; openMark = 0; openSlot = slot; openCount = 1;
        }
        continue;
      }
      const next = pos + 1 < n ? kind[pos + 1] : 0;
      if (next !== SUP && next !== SUB && k !== FRAC && k !== SQRT && k !== TEXT) {
        const v = leafOf(s, k, start[pos], end[pos]);
        if (v !== null) out[ol++] = v;
        pos++;
        continue;
      }
      out[ol++] = '';
      opening = F_SCRIPT; openMark = ol; openSlot = ol - 1; openCount = 0;
      wantAtom = true;
    }
    return done.join('');
  }

  // The markup of one token (kind k, from a to b in s), null for a stray "}", "^" or "_".
  function leafOf(s, k, a, b) {
    const cache = leafMarkup[k];
    if (!cache) return null;
    // Most tokens are one ASCII character: those are found by their code, without a string to hash.
    if (b === a + 1 && k !== CMD) {
      const c = s.charCodeAt(a);
      if (c < 128) {
        const slot = k * 128 + c;
        let m = asciiMarkup[slot];
        if (m === undefined) m = asciiMarkup[slot] = markupOf(k, s[a]);
        return m;
      }
    }
    const v = s.slice(a, b);
    let m = cache.get(v);
    if (m === undefined) {
      m = markupOf(k, v);
      cache.set(v, m);
    }
    return m;
  }

  function markupOf(k, v) {
    switch (k) {
      case CMD:
        if (has(GREEK, v)) return `<mi>${GREEK[v]}</mi>`;
        if (has(OPERATORS, v)) {
          return LARGE.has(v) ? `<mo movablelimits="false">${OPERATORS[v]}</mo>` : `<mo>${OPERATORS[v]}</mo>`;
        }
        return `<mi>${escape(v)}</mi>`;
      case NUM: return `<mn>${v}</mn>`;
      case IDENT: return v.length === 1 ? `<mi>${v}</mi>` : `<mi mathvariant="normal">${v}</mi>`;
      default: return `<mo>${escape(v)}</mo>`;
    }
  }

  function toMathML(source, options = {}) {
    const inline = !!options && (options.display === false || options.display === 'inline');
    const display = inline ? 'inline' : 'block';
    const s = textOf(source);
    // The tags around the markup are its list's first and last pieces, so a long result is joined once.
    const head = `<math xmlns="${MATHML_NS}" display="${display}">`;
    const tail = '</math>';
    let text = parse(s, true, head, tail);
    if (text === null) text = parse(s, false, head, tail);
    release();
    return text.length === head.length + tail.length ? head + EMPTY + tail : text;
  }

  const texAttr = (source) => String(source).replace(/&/g, '&amp;').replace(/"/g, '&quot;');

  function markup(source, options = {}) {
    return `<div data-qv-role="equation" data-qv-tex="${texAttr(source)}" style="${STYLE}">${toMathML(source, options)}</div>`;
  }

  // An attribute value as the HTML parser reads it: the editor may have re-serialised the element, writing
  // "<" as "&lt;" or a quote as a numeric reference, and the dialog must reopen what was typed.
  const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00A0' };
  function decodeAttribute(raw) {
    return String(raw).replace(/&(?:#[xX]([0-9a-fA-F]{1,6})|#([0-9]{1,7})|(amp|lt|gt|quot|apos|nbsp));?/g,
      (whole, hex, dec, name) => {
        if (name) return whole.endsWith(';') || name !== 'apos' ? NAMED[name] : whole;
        const cp = hex !== undefined ? parseInt(hex, 16) : parseInt(dec, 10);
        if (cp === 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return '\uFFFD';
        return String.fromCodePoint(cp);
      });
  }

  // The data-qv-tex value of an element's opening tag in slide source, decoded; null when it has none.
  function texOf(elementSource) {
    const tag = String(elementSource).slice(0, tagEnd(String(elementSource)));
    const m = /\sdata-qv-tex\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/i.exec(tag);
    if (!m) return null;
    return decodeAttribute(m[1] !== undefined ? m[1] : m[2] !== undefined ? m[2] : m[3]);
  }

  // The end of the first tag, stepping over quoted attribute values (which may hold ">").
  function tagEnd(s) {
    let quote = '';
    for (let i = 0; i < s.length; i++) {
      const ch = s[i];
      if (quote) { if (ch === quote) quote = ''; } else if (ch === '"' || ch === "'") quote = ch;
      else if (ch === '>') return i + 1;
    }
    return s.length;
  }

  return Object.freeze({ toMathML, markup, tokenize, texOf, decodeAttribute, PRESETS, GREEK, OPERATORS });
})();

if (typeof window !== 'undefined') window.Equations = Equations;
