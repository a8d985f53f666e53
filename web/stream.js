// Stream: the relay protocol as this program speaks it, for both ends of a streamed talk. The presenter's
// socket sends the deck once and then the slide index at every move; a watcher's socket receives both.
// Addresses pasted by people become socket addresses here, and only here: plain ws:// is allowed for this
// computer and the local network (loopback, "localhost", private-network literals, ".local" names), all else
// must be TLS.
// StreamEffects: what a streamed room cannot see (pseudo-classes only real input sets, pointer handlers).
// The same rule runs inside each shown slide, in the show bridge; the two are tested against one table.
'use strict';

const Stream = (() => {
  const PING_MS = 15000;
  const READS_IN_FLIGHT = 4;
  const MAX_ATTEMPTS = 20;
  const RETRY_STEP_MS = 1000;
  const RETRY_MAX_MS = 8000;
  const OPEN = 1;
  const LOST = 'Lost the connection and could not get it back.';
  // Opening a socket can throw (a policy that does not allow the address); the error text carries the
  // address, and so the key, which must never reach the screen.
  const UNREACHABLE = 'Vine could not open a connection to that relay.';
  const REFUSALS = Object.freeze({
    4001: 'Something else is already presenting there.',
    4002: 'The relay rejected what this app sent.',
    4003: 'That destination has expired.',
    4004: 'That streaming address was not recognised.',
  });
  const AUDIENCE_ENDS = Object.freeze({ 4003: 'expired', 4004: 'unknown', 4005: 'full' });
  // A message from the relay longer than this (in characters) is refused unread: a deck with its pictures
  // stays well below it, and reading more would hold the window. One longer than PARSE_AWAY_CHARS is read
  // in a worker, off the page's thread; the messages after it wait their turn.
  const MAX_MESSAGE_CHARS = 64 * 1024 * 1024;
  const PARSE_AWAY_CHARS = 1024 * 1024;
  const PARSE_WORKER = 'relay-worker.js';

  const KEY = /^[A-Za-z0-9_-]{16,}$/;
  const CODE = /^[A-Za-z0-9]{5,16}$/;

  // ---- addresses ----

  // Strict dotted decimal: four parts of 0 to 255 without leading zeros. "127.1" or "0x7f.1" are not
  // literals here, whatever a resolver would make of them.
  function ipv4(host) {
    const parts = host.split('.');
    if (parts.length !== 4) return null;
    const out = [];
    for (const p of parts) {
      if (!/^(0|[1-9][0-9]{0,2})$/.test(p)) return null;
      const n = Number(p);
      if (n > 255) return null;
      out.push(n);
    }
    return out;
  }

  // "localhost" is this computer by definition, never by a resolver's answer: it is connected to as the
  // loopback literal (which is also the only plain address the window's connection policy admits).
  const LOOPBACK_NAME = /^localhost(:\d+)?$/i;
  // A ".local" name is a device on the local network, found by multicast DNS: not this computer.
  const LOCAL_NAME = /^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+local(:\d+)?$/i;

  // A host that may be reached without TLS: this computer ("localhost", the loopback literals) or the local
  // network (private-network literals and ".local" names). Any other name needs TLS, whatever it resolves
  // to: "10.example.com" is not a private address, and "127.1" is no literal here.
  function isLocalHost(hostWithPort) {
    let host = String(hostWithPort);
    if (/^\[::1\](:\d+)?$/.test(host) || LOOPBACK_NAME.test(host) || LOCAL_NAME.test(host)) return true;
    host = host.replace(/:\d+$/, '');
    const a = ipv4(host);
    if (!a) return false;
    return a[0] === 127 || a[0] === 10 || (a[0] === 172 && a[1] >= 16 && a[1] <= 31) || (a[0] === 192 && a[1] === 168);
  }

  const stripScheme = (origin) => origin.replace(/^[A-Za-z][A-Za-z0-9+.-]*:\/\//, '');
  const hostOf = (origin) => stripScheme(origin).replace(/\/+$/, '');

  // The socket address for an origin, or null when it would be plain text across a non-local network.
  function socketFor(origin, path) {
    const secure = /^https:\/\//i.test(origin);
    let host = hostOf(origin);
    if (host === '' || /\s/.test(host)) return null;
    if (!secure && !isLocalHost(host)) return null;
    if (!secure && LOOPBACK_NAME.test(host)) host = host.replace(/^localhost/i, '127.0.0.1');
    return (secure ? 'wss://' : 'ws://') + host + path;
  }

  const baseText = (base) => (typeof base === 'string' ? base.trim() : '');

  function socketUrlFor(input, base) {
    const text = String(input === undefined || input === null ? '' : input).trim();
    if (text === '') return null;
    const m = /^(.*)\/s\/([^/]*)\/?$/.exec(text);
    let key;
    let origin;
    if (m) {
      key = m[2];
      origin = m[1];
    } else {
      if (/^https?:\/\//i.test(text)) return null;
      key = text;
      origin = baseText(base);
    }
    if (!KEY.test(key)) return null;
    return socketFor(origin, '/ws/present/' + key);
  }

  function watchUrlFor(input, base) {
    let text = String(input === undefined || input === null ? '' : input).trim();
    if (text === '') return null;
    text = text.replace(/[?#][\s\S]*$/, '');
    let origin;
    let code;
    const withScheme = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/]*)(\/[\s\S]*)?$/.exec(text);
    if (withScheme) {
      if (!/^https?$/i.test(withScheme[1])) return null;
      const path = /^\/p\/([A-Za-z0-9]+)\/?$/.exec(withScheme[3] || '');
      if (!path) return null;
      origin = withScheme[1].toLowerCase() + '://' + withScheme[2];
      code = path[1];
    } else {
      const hosted = /^([A-Za-z0-9.-]+(?::\d+)?|\[::1\](?::\d+)?)\/p\/([A-Za-z0-9]+)\/?$/.exec(text);
      const pathOnly = /^\/?p\/([A-Za-z0-9]+)\/?$/.exec(text);
      if (hosted) {
        origin = (isLocalHost(hosted[1]) ? 'http://' : 'https://') + hosted[1];
        code = hosted[2];
      } else if (pathOnly) {
        origin = baseText(base);
        code = pathOnly[1];
      } else if (/^[A-Za-z0-9]+$/.test(text)) {
        origin = baseText(base);
        code = text;
      } else {
        return null;
      }
    }
    if (!CODE.test(code)) return null;
    return socketFor(origin, '/ws/watch/' + code);
  }

  function normaliseShape(size) {
    const s = size && typeof size === 'object' ? size : {};
    const positive = (v, d) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : d);
    return { mode: s.mode === 'fixed' ? 'fixed' : 'responsive', width: positive(s.width, 1920), height: positive(s.height, 1080) };
  }

  // ---- the deck ----

  // Every slide in running order, hidden ones too (the index the presenter sends is what the room shows).
  // get_slide reads main slides only, so companion slides never travel.
  async function gatherDeck(onProgress, invoke) {
    const call = invoke || ((cmd, args) => globalThis.QuorShell.core.invoke(cmd, args || {}));
    const total = await call('get_total_slides', {});
    const count = Number.isInteger(total) && total > 0 ? total : 0;
    const slides = new Array(count);
    let next = 0;
    let done = 0;
    // A few reads in flight, so the back end is never idle waiting for the page to ask for the next slide.
    const reader = async () => {
      while (next < count) {
        const i = next;
        next += 1;
        slides[i] = String(await call('get_slide', { index: i }));
        done += 1;
        if (typeof onProgress === 'function') onProgress(done, count);
      }
    };
    await Promise.all(Array.from({ length: Math.min(READS_IN_FLIGHT, count) }, reader));
    let size = null;
    try {
      size = await call('get_slide_size', {});
    } catch (_) {
      size = null;
    }
    return { slides, shape: normaliseShape(size) };
  }

  // ---- sockets ----

  const retryDelay = (attempts) => Math.min(RETRY_STEP_MS * attempts, RETRY_MAX_MS);

  function socketClass(deps) {
    const C = deps && deps.WebSocket ? deps.WebSocket : globalThis.WebSocket;
    if (typeof C !== 'function') throw new Error('This page cannot open sockets.');
    return C;
  }

  function report(handlers, name, ...args) {
    const fn = handlers && handlers[name];
    if (typeof fn !== 'function') return;
    try {
      fn(...args);
    } catch (e) {
      console.error('[quorvine] stream handler failed:', e && e.message ? e.message : e);
    }
  }

  // A presenter stream. handlers: {state(state, detail)}; deps: {WebSocket} (a class, for tests).
  function Session(socketUrl, handlers, deps) {
    const Sock = socketClass(deps);
    const s = { live: null, ping: null, retry: null, attempts: 0, stopped: false, slides: null, shape: null, index: 0 };

    const isOpen = () => s.live !== null && s.live.readyState === OPEN;
    function put(message) {
      try {
        s.live.send(JSON.stringify(message));
      } catch (_) {
        // a socket that failed to take it closes, and the close reopens
      }
    }
    function stopPing() {
      if (s.ping !== null) clearInterval(s.ping);
      s.ping = null;
    }
    function end(message) {
      s.stopped = true;
      s.live = null;
      report(handlers, 'state', 'refused', message);
    }

    function open() {
      s.retry = null;
      if (s.stopped) return;
      let ws;
      try {
        ws = new Sock(socketUrl);
      } catch (_) {
        end(UNREACHABLE);
        return;
      }
      s.live = ws;
      ws.onopen = () => {
        // Left open, a replaced socket would hold the room against the live one.
        if (s.live !== ws) {
          try { ws.close(); } catch (_) { /* gone already */ }
          return;
        }
        s.attempts = 0;
        report(handlers, 'state', 'live');
        if (s.slides !== null) {
          put({ type: 'deck', slides: s.slides, shape: s.shape });
          put({ type: 'slide', index: s.index });
        }
        stopPing();
        s.ping = setInterval(() => {
          if (s.live === ws && isOpen()) put({ type: 'ping' });
        }, PING_MS);
      };
      ws.onmessage = () => {};
      // A close always follows an error.
      ws.onerror = () => {};
      ws.onclose = (e) => {
        if (s.live !== ws) return;
        stopPing();
        if (s.stopped) return;
        const code = e && Number.isInteger(e.code) ? e.code : 0;
        if (Object.prototype.hasOwnProperty.call(REFUSALS, code)) {
          end(REFUSALS[code]);
          return;
        }
        s.attempts += 1;
        if (s.attempts > MAX_ATTEMPTS) {
          end(LOST);
          return;
        }
        report(handlers, 'state', 'reconnecting');
        s.retry = setTimeout(open, retryDelay(s.attempts));
      };
    }

    const api = {
      send(deck, shape) {
        s.slides = Array.isArray(deck) ? deck.slice() : (deck && Array.isArray(deck.slides) ? deck.slides.slice() : []);
        s.shape = deck && !Array.isArray(deck) && deck.shape ? deck.shape : (shape || null);
        s.index = 0;
        if (isOpen()) put({ type: 'deck', slides: s.slides, shape: s.shape });
      },
      show(index) {
        if (!Number.isInteger(index)) return;
        s.index = index;
        if (isOpen()) put({ type: 'slide', index });
      },
      // Never queued: a stale click is worse than a missed one.
      interact(event) {
        if (isOpen()) put({ type: 'interact', event });
      },
      stop() {
        if (s.stopped && s.live === null) return;
        s.stopped = true;
        stopPing();
        if (s.retry !== null) clearTimeout(s.retry);
        s.retry = null;
        const ws = s.live;
        if (isOpen()) put({ type: 'end' });
        s.live = null;
        if (ws) {
          try { ws.close(); } catch (_) { /* gone already */ }
        }
        report(handlers, 'state', 'stopped');
      },
      get index() { return s.index; },
    };
    open();
    return Object.freeze(api);
  }

  // What a relay message may carry; anything else is dropped.
  const KINDS = ['click', 'keydown', 'input', 'change'];
  function cleanEvent(e) {
    if (!e || typeof e !== 'object' || !KINDS.includes(e.kind)) return null;
    if (!Array.isArray(e.path) || !e.path.every((k) => Number.isInteger(k) && k >= 0)) return null;
    const text = (v) => (typeof v === 'string' ? v : null);
    return {
      kind: e.kind, path: e.path.slice(), key: text(e.key), code: text(e.code), value: text(e.value),
      checked: typeof e.checked === 'boolean' ? e.checked : null,
    };
  }

  // Parses a long message in a worker of its own (one for the page, made when first needed); resolves to
  // the value, or to null when it is no JSON or cannot be read there.
  let parser = null;
  const parsing = new Map();
  let parseId = 0;
  function parseAway(text) {
    if (!parser) {
      parser = new Worker(new URL(PARSE_WORKER, document.baseURI).href);
      parser.onmessage = (e) => {
        const done = parsing.get(e.data && e.data.id);
        if (!done) return;
        parsing.delete(e.data.id);
        done(e.data.ok ? e.data.value : null);
      };
      parser.onerror = () => {
        for (const done of parsing.values()) done(null);
        parsing.clear();
        parser = null;
      };
    }
    parseId += 1;
    const id = parseId;
    return new Promise((resolve) => {
      parsing.set(id, resolve);
      parser.postMessage({ id, text });
    });
  }

  // A watcher's stream. handlers: {deck(slides, index, shape), slide(index), interact(event), state(state)};
  // a message too long to read reports the state "too-large".
  function Audience(socketUrl, handlers, deps) {
    const Sock = socketClass(deps);
    const away = deps && typeof deps.parseAway === 'function' ? deps.parseAway : parseAway;
    const s = { live: null, retry: null, attempts: 0, left: false, ended: false, waiting: [], busy: false };

    const parsed = (text) => {
      try {
        return JSON.parse(text);
      } catch (_) {
        return null;
      }
    };
    // In the order they came, however long each takes to read.
    function message(ws, e) {
      if (s.live !== ws) return;
      const text = typeof e.data === 'string' ? e.data : '';
      if (text.length > MAX_MESSAGE_CHARS) {
        report(handlers, 'state', 'too-large');
        return;
      }
      s.waiting.push({ ws, text });
      take();
    }
    function take() {
      while (!s.busy && s.waiting.length) {
        const { ws, text } = s.waiting.shift();
        if (text.length <= PARSE_AWAY_CHARS) {
          handle(ws, parsed(text));
          continue;
        }
        s.busy = true;
        new Promise((resolve) => resolve(away(text))).catch(() => null).then((m) => {
          s.busy = false;
          handle(ws, m);
          take();
        });
      }
    }
    function handle(ws, m) {
      if (s.live !== ws || s.left) return;
      if (!m || typeof m !== 'object') return;
      if (m.type === 'deck') {
        if (!Array.isArray(m.slides) || !m.slides.every((x) => typeof x === 'string')) return;
        const index = Number.isInteger(m.index) && m.index >= 0 ? m.index : 0;
        report(handlers, 'deck', m.slides.slice(), index, normaliseShape(m.shape));
      } else if (m.type === 'slide') {
        if (Number.isInteger(m.index) && m.index >= 0) report(handlers, 'slide', m.index);
      } else if (m.type === 'interact') {
        const event = cleanEvent(m.event);
        if (event) report(handlers, 'interact', event);
      } else if (m.type === 'waiting') {
        report(handlers, 'state', 'waiting');
      } else if (m.type === 'ended') {
        report(handlers, 'state', 'ended');
      }
    }

    function open() {
      s.retry = null;
      if (s.left || s.ended) return;
      let ws;
      try {
        ws = new Sock(socketUrl);
      } catch (_) {
        s.ended = true;
        report(handlers, 'state', 'lost');
        return;
      }
      s.live = ws;
      ws.onopen = () => {
        if (s.live !== ws) {
          try { ws.close(); } catch (_) { /* gone already */ }
          return;
        }
        s.attempts = 0;
        report(handlers, 'state', 'connected');
      };
      ws.onmessage = (e) => message(ws, e);
      ws.onerror = () => {};
      ws.onclose = (e) => {
        if (s.live !== ws || s.left) return;
        const code = e && Number.isInteger(e.code) ? e.code : 0;
        if (Object.prototype.hasOwnProperty.call(AUDIENCE_ENDS, code)) {
          s.ended = true;
          s.live = null;
          report(handlers, 'state', AUDIENCE_ENDS[code]);
          return;
        }
        s.attempts += 1;
        if (s.attempts > MAX_ATTEMPTS) {
          s.ended = true;
          s.live = null;
          report(handlers, 'state', 'lost');
          return;
        }
        report(handlers, 'state', 'reconnecting');
        s.retry = setTimeout(open, retryDelay(s.attempts));
      };
    }

    const api = {
      leave() {
        if (s.left) return;
        s.left = true;
        if (s.retry !== null) clearTimeout(s.retry);
        s.retry = null;
        const ws = s.live;
        s.live = null;
        s.waiting = [];
        if (ws) {
          try { ws.close(); } catch (_) { /* gone already */ }
        }
        report(handlers, 'state', 'left');
      },
    };
    open();
    return Object.freeze(api);
  }

  return Object.freeze({
    PING_MS, LOST, UNREACHABLE, REFUSALS, MAX_MESSAGE_CHARS, PARSE_AWAY_CHARS, isLocalHost, socketUrlFor, watchUrlFor, normaliseShape, gatherDeck,
    Session, Audience,
  });
})();

const StreamEffects = (() => {
  const UNCROSSABLE = Object.freeze([':hover', ':active', ':focus-visible', ':focus-within', ':focus']);
  const MAX_SELECTORS = 8;

  function pseudosIn(selector) {
    const text = String(selector);
    const found = [];
    for (const p of UNCROSSABLE) {
      if (!text.includes(p)) continue;
      if (found.some((f) => f.startsWith(p))) continue;
      found.push(p);
    }
    return found;
  }

  function withoutPseudo(selector) {
    let s = String(selector);
    for (const p of UNCROSSABLE) s = s.split(p).join('');
    return s.trim();
  }

  function eachStyleRule(rules, visit) {
    for (const r of Array.from(rules || [])) {
      if (r.cssRules && !r.selectorText) eachStyleRule(r.cssRules, visit);
      else if (r.selectorText) visit(r);
    }
  }

  function scan(doc) {
    const found = { hover: 0, active: 0, focus: 0, pointer: 0, selectors: [] };
    for (const sheet of Array.from(doc.styleSheets || [])) {
      let rules;
      try {
        rules = sheet.cssRules;
      } catch (_) {
        continue;
      }
      eachStyleRule(rules, (r) => {
        const pseudos = pseudosIn(r.selectorText);
        if (pseudos.length === 0) return;
        const bare = withoutPseudo(r.selectorText);
        let matches = false;
        try {
          matches = bare !== '' && doc.querySelector(bare) !== null;
        } catch (_) {
          matches = false;
        }
        if (!matches) return;
        for (const p of pseudos) {
          if (p === ':hover') found.hover += 1;
          else if (p === ':active') found.active += 1;
          else found.focus += 1;
        }
        if (found.selectors.length < MAX_SELECTORS) found.selectors.push(r.selectorText);
      });
    }
    found.pointer = scanPointerHandlers(doc);
    return found;
  }

  const HANDLER = /addEventListener\s*\(\s*(["'`])(mouseenter|mouseover|pointerenter|pointerover)\1/g;
  const INLINE = '[onmouseenter], [onmouseover], [onmousemove], [onpointerenter], [onpointerover]';

  function scanPointerHandlers(doc) {
    let n = 0;
    for (const script of Array.from(doc.getElementsByTagName('script'))) {
      const m = String(script.textContent || '').match(HANDLER);
      if (m) n += m.length;
    }
    return n + doc.querySelectorAll(INLINE).length;
  }

  const count = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

  function anything(found) {
    const f = found || {};
    return count(f.hover) + count(f.active) + count(f.focus) + count(f.pointer) > 0;
  }

  function describe(found) {
    if (!anything(found)) return '';
    const kinds = [];
    if (count(found.hover) !== 0) kinds.push('hover');
    if (count(found.active) !== 0) kinds.push('press');
    if (count(found.focus) !== 0) kinds.push('focus');
    if (count(found.pointer) !== 0 && count(found.hover) === 0) kinds.push('pointer');
    if (kinds.length === 0) return '';
    const named = kinds.length === 1 ? kinds[0] : kinds.slice(0, -1).join(', ') + ' and ' + kinds[kinds.length - 1];
    return 'This slide has ' + named + ' effects your audience will not see. '
      + 'They happen on your screen alone. Clicks and typing do reach the room.';
  }

  return Object.freeze({ UNCROSSABLE, pseudosIn, withoutPseudo, scan, scanPointerHandlers, anything, describe });
})();

globalThis.Stream = Stream;
globalThis.StreamEffects = StreamEffects;
