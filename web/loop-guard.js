// LoopGuard: rewrites a slide script for the editor's canvas so that every `while` and three-part `for`
// loop asks `__qvLoop()` before each turn. On the canvas a half-typed loop is run by the live preview,
// and a frame that loops for ever would freeze the editor's window with it; the bridge's guard ends such a
// run with an error instead. Only the displayed copy is rewritten, never the stored slide. Pure text: a
// tokenizer (comments, strings, template literals, regular expressions), no parser.
'use strict';

const LoopGuard = (() => {
  const GUARD = '__qvLoop()';
  // After these words an expression starts, so "/" opens a regular expression.
  const EXPRESSION_WORDS = new Set(['return', 'typeof', 'instanceof', 'in', 'of', 'new', 'delete', 'void',
    'throw', 'case', 'do', 'else', 'yield', 'await']);
  const isIdStart = (c) => /[A-Za-z_$\u0080-\uffff]/.test(c);
  const isIdPart = (c) => /[A-Za-z0-9_$\u0080-\uffff]/.test(c);
  const isDigit = (c) => c >= '0' && c <= '9';

  // Tokens of the code that matter here: words, punctuators (one character each; "?." as one), and the
  // opaque runs (strings, templates, regular expressions, numbers) as "value". Comments and white space
  // are dropped.
  function tokens(code) {
    const out = [];
    const n = code.length;
    let i = 0;
    // Open template literals: the brace depth at which each `${` began.
    const templates = [];
    let braces = 0;
    const regexAllowed = () => {
      const last = out[out.length - 1];
      if (!last) return true;
      if (last.kind === 'value') return false;
      if (last.kind === 'word') return EXPRESSION_WORDS.has(last.text);
      return last.text !== ')' && last.text !== ']';
    };
    // Reads a template's text from i (just after "`" or "}") to its end or to "${".
    const templateText = (start) => {
      let j = start;
      while (j < n) {
        const c = code[j];
        if (c === '\\') {
          j += 2;
          continue;
        }
        if (c === '`') return { end: j + 1, open: false };
        if (c === '$' && code[j + 1] === '{') return { end: j + 2, open: true };
        j += 1;
      }
      return { end: n, open: false };
    };
    while (i < n) {
      const c = code[i];
      if (c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f' || c === '\v' || c === '\u00a0' || c === '\u2028' || c === '\u2029' || c === '\ufeff') {
        i += 1;
        continue;
      }
      if (c === '/' && code[i + 1] === '/') {
        const e = code.indexOf('\n', i);
        i = e < 0 ? n : e;
        continue;
      }
      if (c === '/' && code[i + 1] === '*') {
        const e = code.indexOf('*/', i + 2);
        i = e < 0 ? n : e + 2;
        continue;
      }
      if (c === '"' || c === "'") {
        let j = i + 1;
        while (j < n && code[j] !== c && code[j] !== '\n') j += code[j] === '\\' ? 2 : 1;
        out.push({ kind: 'value', text: '', start: i, end: Math.min(n, j + 1) });
        i = j + 1;
        continue;
      }
      if (c === '`') {
        const t = templateText(i + 1);
        if (t.open) templates.push(braces);
        out.push({ kind: 'value', text: '', start: i, end: t.end });
        i = t.end;
        continue;
      }
      if (c === '}' && templates.length && templates[templates.length - 1] === braces) {
        templates.pop();
        const t = templateText(i + 1);
        if (t.open) templates.push(braces);
        out.push({ kind: 'value', text: '', start: i, end: t.end });
        i = t.end;
        continue;
      }
      if (c === '/' && regexAllowed()) {
        let j = i + 1;
        let inClass = false;
        while (j < n && code[j] !== '\n') {
          const d = code[j];
          if (d === '\\') {
            j += 2;
            continue;
          }
          if (d === '[') inClass = true;
          else if (d === ']') inClass = false;
          else if (d === '/' && !inClass) break;
          j += 1;
        }
        j += 1;
        while (j < n && isIdPart(code[j])) j += 1;
        out.push({ kind: 'value', text: '', start: i, end: j });
        i = j;
        continue;
      }
      if (isIdStart(c) || c === '\\') {
        let j = i + 1;
        while (j < n && (isIdPart(code[j]) || code[j] === '\\')) j += 1;
        out.push({ kind: 'word', text: code.slice(i, j), start: i, end: j });
        i = j;
        continue;
      }
      if (isDigit(c) || (c === '.' && isDigit(code[i + 1]))) {
        let j = i + 1;
        while (j < n && (isIdPart(code[j]) || code[j] === '.' || ((code[j] === '+' || code[j] === '-') && /[eE]/.test(code[j - 1]) && !/^0[xX]/.test(code.slice(i, j))))) j += 1;
        out.push({ kind: 'value', text: '', start: i, end: j });
        i = j;
        continue;
      }
      if (c === '?' && code[i + 1] === '.' && !isDigit(code[i + 2])) {
        out.push({ kind: 'punct', text: '?.', start: i, end: i + 2 });
        i += 2;
        continue;
      }
      if (c === '{') braces += 1;
      else if (c === '}') braces -= 1;
      out.push({ kind: 'punct', text: c, start: i, end: i + 1 });
      i += 1;
    }
    return out;
  }

  // For every "(" of the code, in one pass: the token index of its ")" and the semicolons directly inside
  // it, so a script with many loops is still read in time proportional to its length.
  function brackets(toks) {
    const close = new Map();
    const semis = new Map();
    const stack = [];
    for (let k = 0; k < toks.length; k += 1) {
      const t = toks[k];
      if (t.kind !== 'punct') continue;
      if (t.text === '(' || t.text === '[' || t.text === '{') {
        stack.push({ k, text: t.text, semis: [] });
      } else if (t.text === ')' || t.text === ']' || t.text === '}') {
        const top = stack.pop();
        if (top && top.text === '(' && t.text === ')') {
          close.set(top.k, k);
          semis.set(top.k, top.semis);
        }
      } else if (t.text === ';' && stack.length) {
        stack[stack.length - 1].semis.push(k);
      }
    }
    return { close, semis };
  }

  function guard(source) {
    const code = typeof source === 'string' ? source : '';
    if (!/\b(?:while|for)\b/.test(code)) return code;
    const toks = tokens(code);
    const pairs = brackets(toks);
    const inserts = [];
    for (let k = 0; k < toks.length; k += 1) {
      const t = toks[k];
      if (t.kind !== 'word' || (t.text !== 'while' && t.text !== 'for')) continue;
      const prev = toks[k - 1];
      if (prev && prev.kind === 'punct' && (prev.text === '.' || prev.text === '?.')) continue;
      let open = k + 1;
      if (t.text === 'for' && toks[open] && toks[open].kind === 'word' && toks[open].text === 'await') open += 1;
      if (!toks[open] || toks[open].kind !== 'punct' || toks[open].text !== '(') continue;
      const close = pairs.close.has(open) ? pairs.close.get(open) : -1;
      if (close < 0 || close === open + 1) continue;
      if (t.text === 'while') {
        inserts.push({ at: toks[open].end, text: GUARD + ' && (' }, { at: toks[close].start, text: ')' });
        continue;
      }
      // A three-part header has two semicolons of its own; for-in and for-of have none.
      const semis = pairs.semis.get(open);
      if (semis.length !== 2) continue;
      const [a, b] = semis;
      if (b === a + 1) inserts.push({ at: toks[a].end, text: ' ' + GUARD });
      else inserts.push({ at: toks[a].end, text: ' ' + GUARD + ' && (' }, { at: toks[b].start, text: ')' });
    }
    if (!inserts.length) return code;
    // Stable by position: an insertion at one offset keeps the order it was found in.
    inserts.forEach((x, i) => { x.i = i; });
    inserts.sort((x, y) => x.at - y.at || x.i - y.i);
    let out = '';
    let from = 0;
    for (const x of inserts) {
      out += code.slice(from, x.at) + x.text;
      from = x.at;
    }
    return out + code.slice(from);
  }

  return Object.freeze({ GUARD, guard });
})();
