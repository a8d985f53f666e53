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

  // Token kinds: cmd (a backslash command), brace ("{" "}" "^" "_"), num, ident, op.
  function tokenize(source) {
    const s = String(source == null ? '' : source);
    const out = [];
    let i = 0;
    while (i < s.length) {
      const ch = s[i];
      const c = s.charCodeAt(i);
      if (ch === '\\') {
        let j = i + 1;
        while (j < s.length && isLetter(s.charCodeAt(j))) j++;
        if (j > i + 1) out.push({ type: 'cmd', value: s.slice(i + 1, j) });
        // A backslash before anything but a letter is dropped, and the character after it stays.
        i = j > i + 1 ? j : i + 1;
      } else if (ch === '{' || ch === '}' || ch === '^' || ch === '_') {
        out.push({ type: ch, value: ch });
        i++;
      } else if (isSpace(ch, c)) {
        i++;
      } else if (isDigit(c)) {
        let j = i;
        while (j < s.length && isDigit(s.charCodeAt(j))) j++;
        if (s[j] === '.' && j + 1 < s.length && isDigit(s.charCodeAt(j + 1))) {
          j++;
          while (j < s.length && isDigit(s.charCodeAt(j))) j++;
        }
        out.push({ type: 'num', value: s.slice(i, j) });
        i = j;
      } else if (isLetter(c)) {
        let j = i;
        while (j < s.length && isLetter(s.charCodeAt(j))) j++;
        out.push({ type: 'ident', value: s.slice(i, j) });
        i = j;
      } else {
        // One character, a whole surrogate pair included.
        const cp = s.codePointAt(i);
        const one = String.fromCodePoint(cp);
        out.push({ type: 'op', value: one });
        i += one.length;
      }
    }
    return out;
  }

  const unescapeText = (markup) => markup.replace(/<[^>]*>/g, '')
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

  function scripted(f) {
    if (f.sub !== null && f.sup !== null) return `<msubsup>${f.base}${f.sub}${f.sup}</msubsup>`;
    if (f.sub !== null) return `<msub>${f.base}${f.sub}</msub>`;
    if (f.sup !== null) return `<msup>${f.base}${f.sup}</msup>`;
    return f.base;
  }

  // The whole walk over the tokens with an explicit stack of open constructs. A frame either waits for its
  // next atom or, for a sequence, for its next scripted atom. `value` carries a finished piece down to the
  // frame that asked for it; null means the input ended where an atom was expected.
  function parse(tokens) {
    const n = tokens.length;
    let pos = 0;
    const stack = [{ kind: 'seq', group: false, out: '' }];
    let wantAtom = false;
    let delivering = false;
    let value = null;
    for (;;) {
      const top = stack[stack.length - 1];
      if (delivering) {
        delivering = false;
        if (top.kind === 'seq') {
          top.out += value;
        } else if (top.kind === 'script') {
          if (top.which === null) top.base = value === null ? '' : value;
          else if (top.which === '_') top.sub = value || EMPTY;
          else top.sup = value || EMPTY;
          if (pos < n && (tokens[pos].type === '_' || tokens[pos].type === '^')) {
            top.which = tokens[pos].type;
            pos++;
            wantAtom = true;
          } else {
            stack.pop();
            value = scripted(top);
            delivering = true;
          }
        } else if (top.kind === 'frac') {
          top.args.push(value || EMPTY);
          if (top.args.length === 2) {
            stack.pop();
            value = `<mfrac>${top.args[0]}${top.args[1]}</mfrac>`;
            delivering = true;
          } else {
            wantAtom = true;
          }
        } else if (top.kind === 'sqrt') {
          stack.pop();
          value = `<msqrt>${value || EMPTY}</msqrt>`;
          delivering = true;
        } else {
          stack.pop();
          value = `<mtext>${escape(unescapeText(value || ''))}</mtext>`;
          delivering = true;
        }
        continue;
      }
      if (wantAtom) {
        wantAtom = false;
        if (pos >= n) {
          value = null;
          delivering = true;
          continue;
        }
        const t = tokens[pos++];
        if (t.type === '{') {
          stack.push({ kind: 'seq', group: true, out: '' });
        } else if (t.type === 'cmd' && t.value === 'frac') {
          stack.push({ kind: 'frac', args: [] });
          wantAtom = true;
        } else if (t.type === 'cmd' && t.value === 'sqrt') {
          stack.push({ kind: 'sqrt' });
          wantAtom = true;
        } else if (t.type === 'cmd' && t.value === 'text') {
          stack.push({ kind: 'text' });
          wantAtom = true;
        } else {
          value = leaf(t);
          delivering = true;
        }
        continue;
      }
      // A sequence: its end, its closing brace, or the next scripted atom.
      if (pos >= n || (top.group && tokens[pos].type === '}')) {
        if (stack.length === 1) return top.out;
        if (pos < n) pos++;
        stack.pop();
        value = `<mrow>${top.out}</mrow>`;
        delivering = true;
        continue;
      }
      // Most atoms are single tokens with no script after them: they go straight into the sequence.
      const t = tokens[pos];
      const next = pos + 1 < n ? tokens[pos + 1].type : '';
      if (next !== '^' && next !== '_' && t.type !== '{'
        && !(t.type === 'cmd' && (t.value === 'frac' || t.value === 'sqrt' || t.value === 'text'))) {
        top.out += leaf(t);
        pos++;
        continue;
      }
      stack.push({ kind: 'script', base: null, sub: null, sup: null, which: null });
      wantAtom = true;
    }
  }

  function leaf(t) {
    switch (t.type) {
      case 'cmd':
        if (has(GREEK, t.value)) return `<mi>${GREEK[t.value]}</mi>`;
        if (has(OPERATORS, t.value)) {
          return LARGE.has(t.value) ? `<mo movablelimits="false">${OPERATORS[t.value]}</mo>` : `<mo>${OPERATORS[t.value]}</mo>`;
        }
        return `<mi>${escape(t.value)}</mi>`;
      case 'num': return `<mn>${t.value}</mn>`;
      case 'ident': return t.value.length === 1 ? `<mi>${t.value}</mi>` : `<mi mathvariant="normal">${t.value}</mi>`;
      case 'op': return `<mo>${escape(t.value)}</mo>`;
      default: return ''; // a stray "}", "^" or "_"
    }
  }

  function toMathML(source, options = {}) {
    const inline = !!options && (options.display === false || options.display === 'inline');
    const display = inline ? 'inline' : 'block';
    const body = parse(tokenize(source));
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
