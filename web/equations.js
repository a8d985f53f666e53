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
  const isSpace = (ch, c) => c === 32 || (c >= 9 && c <= 13) || (c > 127 && SPACE.test(ch));

  // Token kinds. Tokens live in three typed arrays (kind, start, end into the source) rather than as
  // objects: a long source makes millions of them, and objects that all stay alive until the end make
  // every garbage collection walk them, so the parse would slow down faster than the source grows.
  const CMD = 1, OPEN = 2, CLOSE = 3, SUP = 4, SUB = 5, NUM = 6, IDENT = 7, OP = 8, FRAC = 9, SQRT = 10, TEXT = 11;
  const TYPE_NAMES = ['', 'cmd', '{', '}', '^', '_', 'num', 'ident', 'op', 'cmd', 'cmd', 'cmd'];
  const isNamed = (s, i, j, name) => j - i === name.length && s.startsWith(name, i);

  // Typed arrays are dear to make and the page converts many small equations: one set is kept from call
  // to call, and let go once a long source has made it large. The markup of each distinct token is made
  // once and shared the same way. Calls never overlap: they run to the end without giving way.
  const KEEP = 1 << 16;
  const scratchArrays = () => ({
    kind: new Uint8Array(1024), start: new Int32Array(1024), end: new Int32Array(1024),
    fKind: new Uint8Array(64), fMark: new Int32Array(64), fCount: new Int32Array(64), fSlot: new Int32Array(64),
    fAtoms: new Int32Array(64), atomSlot: new Int32Array(64), atomKind: new Uint8Array(64),
  });
  let scratch = scratchArrays();
  const leafMarkup = [null, new Map(), null, null, null, null, new Map(), new Map(), new Map()];
  const asciiMarkup = new Array(9 * 128).fill(undefined);
  function release() {
    if (scratch.kind.length > KEEP || scratch.fKind.length > KEEP || scratch.atomSlot.length > KEEP) scratch = scratchArrays();
    for (const m of leafMarkup) if (m && m.size > 4096) m.clear();
  }
  const grown = (a, size) => {
    const b = new a.constructor(size);
    b.set(a);
    return b;
  };

  function scan(source) {
    const s = String(source == null ? '' : source);
    const sc = scratch;
    let { kind, start, end } = sc;
    let cap = kind.length;
    let n = 0;
    const put = (k, a, b) => {
      if (n === cap) {
        cap *= 2;
        kind = sc.kind = grown(kind, cap);
        start = sc.start = grown(start, cap);
        end = sc.end = grown(end, cap);
      }
      kind[n] = k; start[n] = a; end[n] = b; n++;
    };
    let i = 0;
    while (i < s.length) {
      const ch = s[i];
      const c = s.charCodeAt(i);
      if (c === 92) { // "\"
        let j = i + 1;
        while (j < s.length && isLetter(s.charCodeAt(j))) j++;
        if (j > i + 1) {
          const a = i + 1;
          put(isNamed(s, a, j, 'frac') ? FRAC : isNamed(s, a, j, 'sqrt') ? SQRT : isNamed(s, a, j, 'text') ? TEXT : CMD, a, j);
        }
        // A backslash before anything but a letter is dropped, and the character after it stays.
        i = j > i + 1 ? j : i + 1;
      } else if (c === 123) {
        put(OPEN, i, ++i);
      } else if (c === 125) {
        put(CLOSE, i, ++i);
      } else if (c === 94) {
        put(SUP, i, ++i);
      } else if (c === 95) {
        put(SUB, i, ++i);
      } else if (isSpace(ch, c)) {
        i++;
      } else if (isDigit(c)) {
        let j = i;
        while (j < s.length && isDigit(s.charCodeAt(j))) j++;
        if (s.charCodeAt(j) === 46 && j + 1 < s.length && isDigit(s.charCodeAt(j + 1))) {
          j++;
          while (j < s.length && isDigit(s.charCodeAt(j))) j++;
        }
        put(NUM, i, j);
        i = j;
      } else if (isLetter(c)) {
        let j = i;
        while (j < s.length && isLetter(s.charCodeAt(j))) j++;
        put(IDENT, i, j);
        i = j;
      } else {
        // One character, a whole surrogate pair included.
        const j = i + (s.codePointAt(i) > 0xFFFF ? 2 : 1);
        put(OP, i, j);
        i = j;
      }
    }
    return { s, kind, start, end, n };
  }

  // Token kinds: cmd (a backslash command), brace ("{" "}" "^" "_"), num, ident, op.
  function tokenize(source) {
    const { s, kind, start, end, n } = scan(source);
    const out = new Array(n);
    for (let t = 0; t < n; t++) out[t] = { type: TYPE_NAMES[kind[t]], value: s.slice(start[t], end[t]) };
    release();
    return out;
  }

  const unescapeText = (markup) => markup.replace(/<[^>]*>/g, '')
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

  // The output is one list of strings, joined once at the end, and the stack of open constructs lives in
  // typed arrays: a long source then makes no objects that stay alive (each would be walked again by every
  // garbage collection, and the parse would slow down faster than the source grows), and wrapping a
  // piece in its tags costs the same however large the piece is. A construct whose tags come before its
  // content keeps a slot for them. Scripts may be typed in any order and repeated ("x^2_1", "x_1_2"),
  // while MathML wants the base, the last subscript and the last superscript: each script starts with a
  // spare slot, and when they need another order those slots become jumps (numbers) in the list.
  const F_SEQ = 0, F_GROUP = 1, F_SCRIPT = 2, F_FRAC = 3, F_SQRT = 4, F_TEXT = 5;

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

  function parse(tokens) {
    const { kind, n } = tokens;
    const leaf = leafReader(tokens);
    const out = [];
    let jumped = false;
    // Per open construct: its kind, where its current atom's output began, a count (arguments or scripts
    // so far), the slot of its opening tag and, for scripts, where its scripts' records begin.
    const sc = scratch;
    let { fKind, fMark, fCount, fSlot, fAtoms, atomSlot, atomKind } = sc;
    let cap = fKind.length;
    // Per script of an open script construct: its spare slot and whether it is "_" or "^".
    let atomCap = atomSlot.length, atomTop = 0;
    let depth = 0;
    const open = (k, mark) => {
      if (depth === cap) {
        cap *= 2;
        fKind = sc.fKind = grown(fKind, cap); fMark = sc.fMark = grown(fMark, cap);
        fCount = sc.fCount = grown(fCount, cap); fSlot = sc.fSlot = grown(fSlot, cap);
        fAtoms = sc.fAtoms = grown(fAtoms, cap);
      }
      fKind[depth] = k; fMark[depth] = mark; fCount[depth] = 0; fSlot[depth] = 0; fAtoms[depth] = atomTop;
      depth++;
    };
    const finishScript = (f) => {
      const first = fAtoms[f], count = fCount[f];
      // A group or a fraction with no script after it is only its base.
      if (count === 0) return;
      let sub = -1, sup = -1;
      for (let a = first; a < first + count; a++) {
        if (atomKind[a] === SUB) sub = a;
        else sup = a;
      }
      out[fSlot[f]] = sub >= 0 && sup >= 0 ? '<msubsup>' : sub >= 0 ? '<msub>' : '<msup>';
      const close = sub >= 0 && sup >= 0 ? '</msubsup>' : sub >= 0 ? '</msub>' : '</msup>';
      if (count > 1 && !(count === 2 && atomKind[first] === SUB && atomKind[first + 1] === SUP)) {
        // Segment s (0 the base, a + 1 the script a) ends where the next script's slot is, the last at
        // a slot made here; the close tag follows that.
        const last = out.length;
        out.push('');
        const exit = (segment) => (segment < count ? atomSlot[first + segment] : last);
        let prev = 0;
        for (const a of [sub, sup]) {
          if (a < 0) continue;
          out[exit(prev)] = atomSlot[a] + 1;
          prev = a - first + 1;
        }
        out[exit(prev)] = last + 1;
        jumped = true;
      }
      out.push(close);
      atomTop = first;
    };
    let pos = 0;
    let wantAtom = false;
    let delivering = false;
    open(F_SEQ, 0);
    for (;;) {
      const f = depth - 1;
      const fk = fKind[f];
      if (delivering) {
        // An atom of the innermost open construct has ended; a missing one left no output.
        delivering = false;
        if (fk === F_SCRIPT) {
          if (fCount[f] > 0 && out.length === fMark[f]) out.push(EMPTY);
          if (pos < n && (kind[pos] === SUB || kind[pos] === SUP)) {
            if (atomTop === atomCap) {
              atomCap *= 2;
              atomSlot = sc.atomSlot = grown(atomSlot, atomCap);
              atomKind = sc.atomKind = grown(atomKind, atomCap);
            }
            atomSlot[atomTop] = out.length; atomKind[atomTop] = kind[pos]; atomTop++;
            out.push('');
            fMark[f] = out.length;
            fCount[f]++;
            pos++;
            wantAtom = true;
          } else {
            finishScript(f);
            depth--;
            delivering = true;
          }
        } else if (fk === F_FRAC) {
          if (out.length === fMark[f]) out.push(EMPTY);
          if (fCount[f] === 0) {
            fCount[f] = 1;
            fMark[f] = out.length;
            wantAtom = true;
          } else {
            out.push('</mfrac>');
            depth--;
            delivering = true;
          }
        } else if (fk === F_SQRT) {
          if (out.length === fMark[f]) out.push(EMPTY);
          out.push('</msqrt>');
          depth--;
          delivering = true;
        } else if (fk === F_TEXT) {
          const from = fMark[f];
          const inner = joinRange(out, from, out.length);
          out.length = from;
          out.push(`<mtext>${escape(unescapeText(inner))}</mtext>`);
          depth--;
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
        if (k === OPEN) {
          out.push('<mrow>');
          open(F_GROUP, out.length);
        } else if (k === FRAC) {
          out.push('<mfrac>');
          open(F_FRAC, out.length);
          wantAtom = true;
        } else if (k === SQRT) {
          out.push('<msqrt>');
          open(F_SQRT, out.length);
          wantAtom = true;
        } else if (k === TEXT) {
          open(F_TEXT, out.length);
          wantAtom = true;
        } else {
          const v = leaf(pos - 1);
          if (v !== null) out.push(v);
          delivering = true;
        }
        continue;
      }
      // A sequence: its end, its closing brace, or the next scripted atom.
      if (pos >= n || (fk === F_GROUP && kind[pos] === CLOSE)) {
        if (depth === 1) break;
        if (pos < n) pos++;
        out.push('</mrow>');
        depth--;
        delivering = true;
        continue;
      }
      // Most atoms are single tokens with no script after them: they go straight into the sequence.
      const k = kind[pos];
      const next = pos + 1 < n ? kind[pos + 1] : 0;
      if (next !== SUP && next !== SUB && k !== OPEN && k !== FRAC && k !== SQRT && k !== TEXT) {
        const v = leaf(pos);
        if (v !== null) out.push(v);
        pos++;
        continue;
      }
      const slot = out.length;
      out.push('');
      open(F_SCRIPT, out.length);
      fSlot[depth - 1] = slot;
      wantAtom = true;
    }
    return jumped ? joinRange(out, 0, out.length) : out.join('');
  }

  // The markup of one token, null for a stray "}", "^" or "_".
  function leafReader({ s, kind, start, end }) {
    return (t) => {
      const k = kind[t];
      const cache = leafMarkup[k];
      if (!cache) return null;
      // Most tokens are one ASCII character: those are found by their code, without a string to hash.
      const a = start[t];
      if (end[t] === a + 1 && k !== CMD) {
        const c = s.charCodeAt(a);
        if (c < 128) {
          const slot = k * 128 + c;
          let m = asciiMarkup[slot];
          if (m === undefined) m = asciiMarkup[slot] = markupOf(k, s[a]);
          return m;
        }
      }
      const v = s.slice(a, end[t]);
      let m = cache.get(v);
      if (m === undefined) {
        m = markupOf(k, v);
        cache.set(v, m);
      }
      return m;
    };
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
    const body = parse(scan(source));
    release();
    return `<math xmlns="${MATHML_NS}" display="${display}">${body || EMPTY}</math>`;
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
