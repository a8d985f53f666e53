// LoopGuard: rewrites a slide script for the frames the window shows it in (canvas, previews, thumbnails,
// the show) so that every `while` and three-part `for` loop asks `__qvLoop()` before each turn, every
// for-of loop steps through `__qvEach()`, and every function asks `__qvLoop()` as it starts. Every one of
// those frames runs in the window's process, and a frame that loops or recurses for ever, or chains
// promise callbacks without end, would freeze the window with it; the guard's runtime ends such a run
// with an error instead. Only the displayed copy is rewritten, never the stored slide. Pure text: a
// tokenizer (comments, strings, template literals, regular expressions), no parser. Where the tokenizer
// cannot be sure it reads the script as the engine will, `guard` gives null and the script is not run.
'use strict';

const LoopGuard = (() => {
  const GUARD = '__qvLoop()';
  const EACH = '__qvEach(';
  // The words before "(" whose ")" ends a statement head, after which "/" opens a regular expression.
  const HEAD_WORDS = new Set(['if', 'while', 'for', 'with']);
  // Words that are keywords in one place and names in another: the "/" after them is read both ways.
  const SOMETIMES_WORDS = new Set(['of', 'yield', 'await']);
  // After these words an expression starts, so "/" opens a regular expression.
  const EXPRESSION_WORDS = new Set(['return', 'typeof', 'instanceof', 'in', 'of', 'new', 'delete', 'void',
    'throw', 'case', 'do', 'else', 'yield', 'await']);
  // JavaScript's line terminators: each ends a line comment, an HTML-like comment and a regular expression.
  const isLineEnd = (c) => c === '\n' || c === '\r' || c === '\u2028' || c === '\u2029';
  const lineEnd = (code, from) => {
    let j = from;
    while (j < code.length && !isLineEnd(code[j])) j += 1;
    return j;
  };
  // White space as JavaScript has it, the Unicode space separators included: none of it is part of a name.
  const SPACE = /[\t\v\f \u00a0\ufeff\u1680\u2000-\u200a\u202f\u205f\u3000]/;
  const isSpaceChar = (c) => SPACE.test(c);
  const isIdStart = (c) => /[A-Za-z_$\u0080-\uffff]/.test(c) && !isSpaceChar(c) && !isLineEnd(c);
  const isIdPart = (c) => /[A-Za-z0-9_$\u0080-\uffff]/.test(c) && !isSpaceChar(c) && !isLineEnd(c);
  const isDigit = (c) => c >= '0' && c <= '9';

  // What a "/" after a token is: 'regex', 'divide', or 'either' where the engine's reading depends on
  // more than a tokenizer knows (a "}" ends a block or an object; some words are names or keywords).
  function slashAfter(out, headCloses) {
    const last = out[out.length - 1];
    if (!last) return 'regex';
    if (last.kind === 'value') return 'divide';
    const prev = out[out.length - 2];
    if (last.kind === 'word') {
      if (prev && prev.kind === 'punct' && (prev.text === '.' || prev.text === '?.')) return 'divide';
      if (SOMETIMES_WORDS.has(last.text)) return 'either';
      return EXPRESSION_WORDS.has(last.text) ? 'regex' : 'divide';
    }
    if (last.text === ']') return 'divide';
    if (last.text === ')') return headCloses.has(out.length - 1) ? 'regex' : 'divide';
    if (last.text === '}') return 'either';
    // "a++ / b": after a postfix ++ or -- comes an operator.
    if ((last.text === '+' || last.text === '-') && prev && prev.text === last.text && prev.end === last.start) return 'divide';
    return 'regex';
  }

  // Tokens of the code that matter here: words, punctuators (one character each; "?." as one), and the
  // opaque runs (strings, templates, regular expressions, numbers) as "value". Comments and white space
  // are dropped. Null when the code cannot be read for certain. A classic script also has the comments
  // HTML left in JavaScript: "<!--" to the line's end, and "-->" at a line's start.
  function tokens(code, module) {
    const out = [];
    const n = code.length;
    let i = 0;
    // Open template literals: the brace depth at which each `${` began.
    const templates = [];
    let braces = 0;
    // Open parentheses, each with whether a statement head's word stands before it; the token indexes
    // of the ")" that close such heads.
    const parens = [];
    const headCloses = new Set();
    let lineStart = true;
    if (!module && code.startsWith('#!')) i = lineEnd(code, 0);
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
      if (isLineEnd(c)) {
        lineStart = true;
        i += 1;
        continue;
      }
      if (isSpaceChar(c)) {
        i += 1;
        continue;
      }
      if ((c === '/' && code[i + 1] === '/') || (!module && (code.startsWith('<!--', i) || (lineStart && code.startsWith('-->', i))))) {
        i = lineEnd(code, i);
        continue;
      }
      if (c === '/' && code[i + 1] === '*') {
        const e = code.indexOf('*/', i + 2);
        if (e < 0) return null;
        if (/[\n\r\u2028\u2029]/.test(code.slice(i, e))) lineStart = true;
        i = e + 2;
        continue;
      }
      lineStart = false;
      if (c === '"' || c === "'") {
        // A string ends at its quote; a line break ends it too (the engine then refuses the script), but
        // an escaped one, "\\" before CR LF included, continues it.
        let j = i + 1;
        while (j < n && code[j] !== c && code[j] !== '\n' && code[j] !== '\r') {
          if (code[j] === '\\') j += code[j + 1] === '\r' && code[j + 2] === '\n' ? 3 : 2;
          else j += 1;
        }
        out.push({ kind: 'value', text: '', str: true, start: i, end: Math.min(n, j + 1) });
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
      const slash = c === '/' ? slashAfter(out, headCloses) : null;
      if (slash === 'regex' || slash === 'either') {
        let j = i + 1;
        let inClass = false;
        let closed = false;
        while (j < n && !isLineEnd(code[j])) {
          const d = code[j];
          if (d === '\\') {
            j += 2;
            continue;
          }
          if (d === '[') inClass = true;
          else if (d === ']') inClass = false;
          else if (d === '/' && !inClass) {
            closed = true;
            break;
          }
          j += 1;
        }
        j += 1;
        while (j < n && isIdPart(code[j])) j += 1;
        if (slash === 'either') {
          // Either reading will do when the text between the slashes holds nothing that changes how the
          // rest is read: no quote, bracket or loop word. Otherwise the script is not run.
          const between = code.slice(i + 1, j);
          if (closed && /["'`(){}[\]]|\b(?:for|while)\b/.test(between)) return null;
          if (!closed) {
            out.push({ kind: 'punct', text: c, start: i, end: i + 1 });
            i += 1;
            continue;
          }
        }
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
      else if (c === '(') {
        const before = out[out.length - 1];
        const word = before && before.kind === 'word' ? before.text : '';
        const forAwait = word === 'await' && out[out.length - 2] && out[out.length - 2].text === 'for';
        parens.push(HEAD_WORDS.has(word) || forAwait);
      } else if (c === ')' && parens.pop()) headCloses.add(out.length);
      out.push({ kind: 'punct', text: c, start: i, end: i + 1 });
      i += 1;
    }
    return out;
  }

  // For every bracket of the code, in one pass: the token index of its partner both ways, and the
  // semicolons directly inside each "(", so a script with many loops is still read in time proportional to
  // its length.
  function brackets(toks) {
    const close = new Map();
    const open = new Map();
    const semis = new Map();
    const stack = [];
    for (let k = 0; k < toks.length; k += 1) {
      const t = toks[k];
      if (t.kind !== 'punct') continue;
      if (t.text === '(' || t.text === '[' || t.text === '{') {
        stack.push({ k, text: t.text, semis: [] });
      } else if (t.text === ')' || t.text === ']' || t.text === '}') {
        const top = stack.pop();
        if (top && PARTNER[top.text] === t.text) {
          close.set(top.k, k);
          open.set(k, top.k);
          if (top.text === '(') semis.set(top.k, top.semis);
        }
      } else if (t.text === ';' && stack.length) {
        stack[stack.length - 1].semis.push(k);
      }
    }
    return { close, open, semis };
  }
  const PARTNER = { '(': ')', '[': ']', '{': '}' };

  // The token index of the "of" that heads a for-of loop's iterable (at the head's own depth), or -1.
  function ofAt(toks, open, close) {
    let depth = 0;
    for (let k = open + 1; k < close; k += 1) {
      const t = toks[k];
      if (t.kind === 'punct' && (t.text === '(' || t.text === '[' || t.text === '{')) depth += 1;
      else if (t.kind === 'punct' && (t.text === ')' || t.text === ']' || t.text === '}')) depth -= 1;
      else if (depth === 0 && t.kind === 'word' && t.text === 'of' && k > open + 1) return k;
    }
    return -1;
  }

  const isPunct = (t, text) => !!t && t.kind === 'punct' && t.text === text;
  const isWord = (t, text) => !!t && t.kind === 'word' && (text === undefined || t.text === text);
  const afterDot = (toks, k) => isPunct(toks[k - 1], '.') || isPunct(toks[k - 1], '?.');
  // Words whose "(...) {" is a statement's head and block, not a method's parameters and body; a block of
  // `switch` holds cases, where a call may not stand.
  const STATEMENT_HEADS = new Set(['if', 'while', 'for', 'switch', 'catch', 'with', 'function', 'await']);
  // The parameter a concise arrow gets: its default value is worked out on every call, before the body.
  const ARROW_PARAM = '__qvA = ' + GUARD;
  // Names the runtime owns: a script that binds one could shadow the guard in its own scope.
  const OWN_NAME = /^__qv/;

  // Where a function body that opens at `brace` gets its call: after the directives (a "use strict" that
  // stops being first stops being a directive), right after the brace when there are none.
  function bodyStart(toks, brace) {
    let k = brace + 1;
    while (toks[k] && toks[k].str && isPunct(toks[k + 1], ';')) k += 2;
    return toks[k - 1].end;
  }

  // The "{" that opens a class's body, for the class word at `k`: past its name and the heritage
  // expression, whose brackets are stepped over whole.
  function classBody(toks, pairs, k) {
    for (let j = k + 1; j < toks.length; j += 1) {
      const t = toks[j];
      if (isPunct(t, '{')) return j;
      if (isPunct(t, '(') || isPunct(t, '[')) {
        if (!pairs.close.has(j)) return -1;
        j = pairs.close.get(j);
      } else if (t.kind === 'punct' && (t.text === ';' || t.text === ')' || t.text === ']' || t.text === '}')) {
        return -1;
      }
    }
    return -1;
  }

  // The script with its loops and functions guarded, or null when it cannot be guarded for certain.
  // `module`: the script is a module, which has no HTML comments.
  function guard(source, options) {
    const code = typeof source === 'string' ? source : '';
    if (!/\b(?:while|for|function)\b|=>|[)\]]\s*\{|__qv/.test(code)) return code;
    const toks = tokens(code, !!(options && options.module));
    if (!toks) return null;
    const pairs = brackets(toks);
    const inserts = [];
    const bodies = new Set();
    const classBodies = new Set();
    const enter = (brace) => {
      if (bodies.has(brace) || classBodies.has(brace)) return;
      bodies.add(brace);
      inserts.push({ at: bodyStart(toks, brace), text: GUARD + ';' });
    };
    for (let k = 0; k < toks.length; k += 1) {
      const t = toks[k];
      // A property of that name (the model viewer's `window.__qvModelViewer`) shadows nothing.
      if (t.kind === 'word' && OWN_NAME.test(t.text) && !afterDot(toks, k)) return null;
      if (isWord(t, 'class') && !afterDot(toks, k)) {
        const body = classBody(toks, pairs, k);
        if (body >= 0) classBodies.add(body);
      }
      // A `with` block could put a name of the runtime's in scope from an object built at run time.
      if (isWord(t, 'with') && !afterDot(toks, k) && isPunct(toks[k + 1], '(')) return null;
    }
    for (let k = 0; k < toks.length; k += 1) {
      const t = toks[k];
      // A function's body: after "function" (a generator's star, a name), or after the parameters of a
      // method (a name or a computed name before them).
      if (isPunct(t, '(') && pairs.close.has(k)) {
        const prev = toks[k - 1];
        const closeAt = pairs.close.get(k);
        const method = (isWord(prev) && !STATEMENT_HEADS.has(prev.text)) || isPunct(prev, ']');
        const fn = (isWord(prev, 'function') && !afterDot(toks, k - 1))
          || (isPunct(prev, '*') && isWord(toks[k - 2], 'function'))
          || (isWord(prev) && (isWord(toks[k - 2], 'function') || (isPunct(toks[k - 2], '*') && isWord(toks[k - 3], 'function'))));
        if ((method || fn) && isPunct(toks[closeAt + 1], '{')) enter(closeAt + 1);
      }
      // An arrow: a block body is entered like a function's; a concise one gets a parameter whose default
      // asks the guard (a rest parameter must stay last, so such an arrow is left as it is).
      if (isPunct(t, '=') && isPunct(toks[k + 1], '>') && t.end === toks[k + 1].start) {
        const before = toks[k - 1];
        if (isPunct(toks[k + 2], '{')) {
          enter(k + 2);
        } else if (isPunct(before, ')') && pairs.open.has(k - 1)) {
          const openAt = pairs.open.get(k - 1);
          let rest = false;
          for (let j = openAt + 1; j < k - 1; j += 1) {
            if (isPunct(toks[j], '(') || isPunct(toks[j], '[') || isPunct(toks[j], '{')) j = pairs.close.get(j) || j;
            else if (isPunct(toks[j], '.') && isPunct(toks[j + 1], '.') && isPunct(toks[j + 2], '.')) rest = true;
          }
          if (!rest) {
            const last = toks[k - 2];
            const text = openAt === k - 2 ? ARROW_PARAM : isPunct(last, ',') ? ' ' + ARROW_PARAM : ', ' + ARROW_PARAM;
            inserts.push({ at: before.start, text });
          }
        } else if (isWord(before)) {
          inserts.push({ at: before.start, text: '(' }, { at: before.end, text: ', ' + ARROW_PARAM + ')' });
        }
      }
      if (t.kind !== 'word' || (t.text !== 'while' && t.text !== 'for')) continue;
      if (afterDot(toks, k)) continue;
      let open = k + 1;
      if (t.text === 'for' && isWord(toks[open], 'await')) open += 1;
      if (!isPunct(toks[open], '(')) continue;
      const close = pairs.close.has(open) ? pairs.close.get(open) : -1;
      // A loop head that does not close where the engine would close it was misread.
      if (close < 0 || close === open + 1) return null;
      if (t.text === 'while') {
        inserts.push({ at: toks[open].end, text: GUARD + ' && (' }, { at: toks[close].start, text: ')' });
        continue;
      }
      // A three-part header has two semicolons of its own; for-in and for-of have none.
      const semis = pairs.semis.get(open);
      if (semis.length === 0) {
        // for-of steps through an iterator, which may never end; for-in's keys always do. A for-await's
        // iterator may be the engine's own, out of the guard's sight, so its block asks on every turn.
        const of = ofAt(toks, open, close);
        if (of >= 0 && open === k + 1) inserts.push({ at: toks[of].end, text: ' ' + EACH }, { at: toks[close].start, text: ')' });
        else if (open === k + 2 && isPunct(toks[close + 1], '{')) enter(close + 1);
        continue;
      }
      if (semis.length !== 2) return null;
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

  // How long one run of a slide's script may loop or call before it is stopped: long enough for any
  // drawing a slide does, short enough that the window answers a click well within a second. An
  // animation runs in short turns, one a frame, and never comes near it.
  const LOOP_BUDGET_MS = 400;
  // How long one task of the frame may keep the thread with all the promise callbacks it queues, each
  // of which is a run of its own: a chain of them never gives the window its turn. Well under the time
  // after which the shell takes the page for stopped, and never less than one run's budget.
  const TASK_BUDGET_MS = 1600;
  const LOOP_STOPPED = 'This slide\'s script looped for too long, so Vine stopped it.';
  const NOT_GUARDED = 'This slide\'s scripts are off: Vine could not make sure they stop.';

  // Runs in the frame before any byte of the slide. One run of script that loops or calls past the budget
  // is stopped with an error, and everything guarded stops with it until the run ends; the next run starts
  // afresh. A run ends when the script stack empties, which is when a promise callback queued at its start
  // gets its turn. A task with the promise callbacks it queues ends when a message posted at its start
  // arrives, and it has a budget of its own. Where the guard cannot be put in place, nothing after it may
  // run: the document stops loading and says why.
  /* eslint-disable no-var */
  function runtimeMain(LOOP_MS, TASK_MS, STOPPED, CANNOT) {
    var W = window;
    var me = document.currentScript;
    if (me && me.parentNode) me.parentNode.removeChild(me);
    var now = W.performance && W.performance.now ? W.performance.now.bind(W.performance) : Date.now;
    var iteratorOf = Symbol.iterator;
    var later = W.queueMicrotask ? W.queueMicrotask.bind(W) : function (f) { Promise.resolve().then(f); };
    var runStart = -1;
    var taskStart = -1;
    var runCalls = 0;
    var runOver = false;
    var stops = 0;
    var budget = LOOP_MS;
    var taskBudget = Math.max(LOOP_MS, TASK_MS);
    var STOPS_BEFORE_SHORTER = 3;
    // The clock is read every few calls: often enough that a turn which costs milliseconds is still caught
    // near the budget, rarely enough that a tight loop hardly notices.
    var CALLS_PER_LOOK = 16;
    function endRun() {
      runStart = -1;
      runCalls = 0;
      runOver = false;
    }
    function endTask() {
      taskStart = -1;
      endRun();
    }
    var channel = new W.MessageChannel();
    channel.port1.onmessage = endTask;
    var post = channel.port2.postMessage.bind(channel.port2);
    // Thrown again and again, as often as the stopped run tries to go on, so that a run that catches it (a
    // recursion many thousand calls deep, say) unwinds without making an error each time.
    var stoppedError = new RangeError(STOPPED);
    // Called where the stack may be all but full (a recursion that catches its own end), so it calls
    // nothing before the state that stops the run is set: a call that fails there would let it go on.
    function loop() {
      if (runOver) throw stoppedError;
      var t;
      if (runStart < 0) {
        t = now();
        if (taskStart < 0) {
          post(0);
          taskStart = t;
        }
        later(endRun);
        runStart = t;
      } else if (++runCalls % CALLS_PER_LOOK === 0) {
        t = now();
      } else {
        return true;
      }
      // A task past its budget stops each later callback of its own as it starts.
      if (t - runStart <= budget && t - taskStart <= taskBudget) return true;
      runOver = true;
      // A slide that keeps looping (from a timer, say) would keep its frame busy: after a few stops each
      // run and task gets much less time.
      stops += 1;
      if (stops >= STOPS_BEFORE_SHORTER) {
        budget = LOOP_MS / 8;
        taskBudget = Math.max(LOOP_MS, TASK_MS) / 8;
      }
      stoppedError = new RangeError(STOPPED);
      throw stoppedError;
    }
    function each(iterable) {
      var it = iterable[iteratorOf]();
      var step = {};
      step[iteratorOf] = function () { return step; };
      step.next = function (v) { loop(); return it.next(v); };
      step['return'] = function (v) { return typeof it['return'] === 'function' ? it['return'](v) : { done: true, value: v }; };
      return step;
    }
    try {
      Object.defineProperty(W, '__qvLoop', { value: loop });
      Object.defineProperty(W, '__qvEach', { value: each });
      // How many runs were stopped: the export reads it, since a slide stopped part-way is not finished.
      Object.defineProperty(W, '__qvLoopStops', { get: function () { return stops; } });
    } catch (e) {
      try {
        W.stop();
        document.documentElement.textContent = CANNOT;
      } catch (e2) {
        // the document stops all the same
      }
      throw e;
    }
  }
  /* eslint-enable no-var */

  // The runtime as script text, for the first script of a frame's document, with its budget for one run.
  const runtimeFor = (budgetMs) => '(' + runtimeMain.toString() + ')(' + budgetMs + ',' + TASK_BUDGET_MS + ',' + JSON.stringify(LOOP_STOPPED)
    + ',' + JSON.stringify(NOT_GUARDED) + ');';
  const RUNTIME = runtimeFor(LOOP_BUDGET_MS);

  return Object.freeze({ GUARD, LOOP_BUDGET_MS, TASK_BUDGET_MS, LOOP_STOPPED, NOT_GUARDED, RUNTIME, runtimeFor, guard });
})();
