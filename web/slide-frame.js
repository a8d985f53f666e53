// SlideFrame: every slide shown in a frame (the show, the editor's canvas, previews, thumbnails, template
// cards, the sorter, the export's render frames) is handed to the back end and loaded from the program's
// own address, whose response carries the frame policy: the policy comes with the response, so nothing the
// slide's text says (a comment that ends early, a head tag in the wrong place) can move it. The document
// starts with the loop guard's runtime and the frame's bridge, ahead of every byte of the slide; only the
// scripts and handler attributes whose loops were guarded have their hashes in the policy, so any other
// script is refused by the engine itself. The stored slide is never touched. `prepare` is pure text;
// `show` is the one way to put a slide into a frame (`slide` among its options names the deck slide it is,
// so that the back end can tell which slides were running should the page stop). Needs SlideDoc and
// LoopGuard.
'use strict';

const SlideFrame = (() => {
  // Where the back end (and the browser tests' server) keeps and answers slide documents.
  const DOC_PATH = '/slide-doc';
  // Script only by hash, style inline, pictures, fonts and media from data: and blob: addresses, and
  // nothing else: no fetch, socket, beacon or subresource from anywhere, no plug-in, no <base>, no form.
  const policy = (scriptSources) => [
    "default-src 'none'",
    'script-src ' + scriptSources,
    "style-src 'unsafe-inline'",
    'img-src data: blob:',
    'font-src data: blob:',
    'media-src data: blob:',
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
  const POLICY = policy("'unsafe-hashes' 'sha256-…'");

  // Script elements whose text runs as script: no src, and no type or a script type.
  const SCRIPT_TYPES = /^(?:|text\/javascript|application\/javascript|module|text\/ecmascript|application\/ecmascript)$/i;
  const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';

  // The character references a handler attribute may use; any other leaves the handler as written, and
  // then it has no hash and does not run.
  const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
  function decodeValue(raw) {
    let failed = false;
    const text = raw.replace(/&(#[xX][0-9a-fA-F]+;|#[0-9]+;|[A-Za-z0-9]+;?)?/g, (all, ref) => {
      if (!ref) return all;
      if (ref[0] === '#') {
        const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
        if (code > 0 && code < 0x110000 && !(code >= 0xd800 && code < 0xe000)) return String.fromCodePoint(code);
        failed = true;
        return all;
      }
      if (ref.endsWith(';') && Object.prototype.hasOwnProperty.call(NAMED, ref.slice(0, -1))) return NAMED[ref.slice(0, -1)];
      failed = true;
      return all;
    });
    return failed ? null : text;
  }
  const encodeValue = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');

  // The attributes of a start tag from just after its name to its end, as the browser splits them.
  function attributes(tagText, from) {
    const out = [];
    let i = from;
    const n = tagText.length;
    while (i < n) {
      while (i < n && (isSpace(tagText[i]) || tagText[i] === '/')) i += 1;
      if (i >= n || tagText[i] === '>') break;
      const nameStart = i;
      i += 1;
      while (i < n && !isSpace(tagText[i]) && tagText[i] !== '/' && tagText[i] !== '>' && tagText[i] !== '=') i += 1;
      const name = tagText.slice(nameStart, i);
      let j = i;
      while (j < n && isSpace(tagText[j])) j += 1;
      if (tagText[j] !== '=') {
        out.push({ name, start: nameStart, end: i, value: '' });
        continue;
      }
      j += 1;
      while (j < n && isSpace(tagText[j])) j += 1;
      const q = tagText[j];
      let value;
      let end;
      if (q === '"' || q === "'") {
        const close = tagText.indexOf(q, j + 1);
        end = close < 0 ? n : close + 1;
        value = tagText.slice(j + 1, close < 0 ? n : close);
      } else {
        let k = j;
        while (k < n && !isSpace(tagText[k]) && tagText[k] !== '>') k += 1;
        end = k;
        value = tagText.slice(j, k);
      }
      out.push({ name, start: nameStart, end, value });
      i = end;
    }
    return out;
  }

  // The document a frame loads, and the script texts allowed to run in it: `bridge`, script text run
  // right after the loop guard's runtime. Every slide script and handler that runs is guarded; when one
  // cannot be guarded, no script of the slide runs (`scriptsOff`).
  function prepare(html, options) {
    const o = options || {};
    let text = typeof html === 'string' ? html : html == null ? '' : String(html);
    // As the browser's reader does before anything else, so that a hashed text is the text the engine sees.
    text = text.replace(/\r\n?/g, '\n');
    if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    const allowed = [];
    let off = !!o.scriptsOff;
    let out = '';
    let from = 0;
    for (const tag of SlideDoc.startTags(text)) {
      if (tag.start < from) continue;
      const tagText = text.slice(tag.start, tag.end);
      let rewritten = '';
      let at = 0;
      for (const a of attributes(tagText, 1 + tag.name.length)) {
        const name = a.name.toLowerCase();
        if (name.length <= 2 || !name.startsWith('on')) continue;
        const code = decodeValue(a.value);
        const guarded = code === null ? null : LoopGuard.guard(code);
        if (guarded === null) {
          off = true;
          continue;
        }
        allowed.push(guarded);
        rewritten += tagText.slice(at, a.start) + a.name + '="' + encodeValue(guarded) + '"';
        at = a.end;
      }
      rewritten += tagText.slice(at);
      out += text.slice(from, tag.start) + rewritten;
      from = tag.end;
      if (tag.name !== 'script' || tag.contentEnd < tag.end) continue;
      const type = /\btype\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i.exec(tagText);
      const typeValue = type ? (type[1] || type[2] || type[3] || '').trim() : '';
      const code = text.slice(tag.end, tag.contentEnd);
      if (/\bsrc\s*=/i.test(tagText) || !SCRIPT_TYPES.test(typeValue)) continue;
      const guarded = code.includes('\0') ? null : LoopGuard.guard(code, { module: /^module$/i.test(typeValue) });
      if (guarded === null) {
        off = true;
        continue;
      }
      allowed.push(guarded);
      out += guarded;
      from = tag.contentEnd;
    }
    out += text.slice(from);
    // A render frame for an export gives its loops a longer run than a frame the person is looking at.
    const first = (typeof o.runtime === 'string' ? o.runtime : LoopGuard.RUNTIME) + (o.bridge ? '\n' + o.bridge : '');
    return {
      html: '<!DOCTYPE html><script>' + first + '</script>' + out,
      scripts: off ? [first] : [first, ...allowed],
      scriptsOff: off,
    };
  }

  // Sources by script text, as the same texts come again and again: the loop guard's runtime in every
  // frame, the export's agent scripts (some 150 KB) in every slide it reads. The key is the whole text.
  const DIGESTS_KEPT = 64;
  const digests = new Map();
  async function sourceOf(text) {
    const known = digests.get(text);
    if (known) return known;
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
    let bin = '';
    for (const b of digest) bin += String.fromCharCode(b);
    const source = "'sha256-" + btoa(bin) + "'";
    if (digests.size >= DIGESTS_KEPT) digests.clear();
    digests.set(text, source);
    return source;
  }

  // The policy's script sources for those texts: their SHA-256 hashes.
  async function scriptSources(scripts) {
    const seen = new Set(await Promise.all(scripts.map((s) => sourceOf(String(s)))));
    return ["'unsafe-hashes'", ...seen].join(' ');
  }

  // Per frame: the latest show asked for (an older one finishing late must not replace it) and the
  // document it loaded, which the back end may forget once the frame shows another.
  const shows = new WeakMap();
  // Per frame: the text of the document it was last asked to show, for the page's own checks and its tests.
  const shown = new WeakMap();

  // Messages from one frame (or frames inside it) in one second past which the slide is taken to be
  // flooding the window: each one costs the window's thread a task, and tens of thousands a second leave
  // no time for the person's clicks. The program's own bridges send a few dozen a second at most. Such a
  // slide is shown again with its scripts off (the frame's bridge still runs), and stays so for as long as
  // it is the text shown in that frame.
  const FLOOD_PER_SECOND = 1000;
  const FLOOD_NOTE = "The slide's scripts were stopped: it flooded the editor with messages.";
  // How far up from a message's source a slide frame is looked for (a slide may nest frames of its own).
  const MAX_NESTING = 8;
  const watched = new Map();
  const flooded = new WeakMap();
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
    const s = frame && frame.__qvFlood;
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
    flooded.set(frame, s.html);
    show(frame, s.html, s.options);
    console.error('[quorvine] ' + FLOOD_NOTE);
    if (s.options && typeof s.options.onFlood === 'function') {
      try {
        s.options.onFlood(FLOOD_NOTE);
      } catch (err) {
        fail(err);
      }
    }
  }

  function watch(frame, html, options, off) {
    const win = frame.ownerDocument && frame.ownerDocument.defaultView;
    if (!win || !frame.contentWindow) return;
    if (listening !== win) {
      if (listening) listening.removeEventListener('message', onMessage);
      win.addEventListener('message', onMessage);
      listening = win;
    }
    for (const [w, f] of watched) if (!f.isConnected) watched.delete(w);
    watched.set(frame.contentWindow, frame);
    frame.__qvFlood = { html, options, since: 0, count: 0, stopped: off };
  }

  function fail(e) {
    try {
      console.error('[quorvine] a slide could not be shown:', e);
    } catch (_) {
      // nothing more to tell
    }
  }

  // Documents the back end may forget: a frame's earlier one, a prepared one nobody showed, one whose frame
  // left the page. They go with the next hand-over, a bounded number at a time.
  const forget = [];
  const MAX_DROPS_PER_POST = 32;
  function dropLater(id) {
    if (id && !forget.includes(id)) forget.push(id);
  }
  const dropQuery = () => {
    const drops = forget.splice(0, MAX_DROPS_PER_POST);
    return drops.length ? 'drop=' + drops.map(encodeURIComponent).join(',') : '';
  };

  // The deck slides whose scripts stay off wherever this page shows them: those that were running when a
  // page stopped. A show of such a slide is a show with its scripts off.
  let stoppedSlides = new Set();
  function setStopped(indexes) {
    stoppedSlides = new Set((Array.isArray(indexes) ? indexes : []).filter((i) => Number.isInteger(i) && i >= 0));
  }
  // A page with nobody to look at its frames (a conversion's) runs no deck slide's script in them at all:
  // what it writes is drawn elsewhere.
  let deckScripts = true;
  const slideOf = (options) => (options && Number.isInteger(options.slide) && options.slide >= 0 ? options.slide : null);
  const stoppedHere = (options) => slideOf(options) !== null && (!deckScripts || stoppedSlides.has(slideOf(options)));

  // The back end is told which frames finished loading a deck slide, so that a page that stops later is
  // known to have stopped in none of them; a frame that left the page counts as done too (it runs
  // nothing), and is told again should it come back and load. One report for all of a turn.
  const running = new Set();
  const heard = new WeakSet();
  let doneNow = [];
  const isSlide = (mine) => !!(mine && mine.id && mine.slide !== null && mine.slide !== undefined);
  function reportDone(id) {
    doneNow.push(id);
    if (doneNow.length > 1) return;
    queueMicrotask(() => {
      while (doneNow.length) {
        const ids = doneNow.splice(0, MAX_DROPS_PER_POST);
        fetch(DOC_PATH + '?loaded=' + ids.map(encodeURIComponent).join(','), { method: 'POST', body: '' })
          .catch(() => undefined);
      }
    });
  }
  function watchLoads(frame) {
    running.add(frame);
    if (heard.has(frame)) return;
    heard.add(frame);
    frame.addEventListener('load', () => {
      running.add(frame);
      if (isSlide(shows.get(frame))) reportDone(shows.get(frame).id);
    });
  }
  function leftPage() {
    for (const frame of running) {
      if (frame.isConnected) continue;
      running.delete(frame);
      if (isSlide(shows.get(frame))) reportDone(shows.get(frame).id);
    }
  }

  const prepareFor = (html, options, scriptsOff) => (html === '' || html == null ? null
    : prepare(html, scriptsOff ? { ...(options || {}), scriptsOff: true } : options));
  // Hands a prepared document to the back end; answers the id the frame will load it by and what
  // `prepare` said, or throws. `slide`: the deck slide it shows, or null.
  async function handOver(prepared, asked) {
    const empty = prepared === null;
    // Only a slide that runs scripts can be what stopped a page.
    const slide = empty || prepared.scriptsOff || prepared.scripts.length < 2 ? null : asked;
    const sources = empty ? "'none'" : await scriptSources(prepared.scripts);
    const body = sources + '\n' + (empty ? '<!DOCTYPE html>' : prepared.html);
    leftPage();
    const query = [dropQuery(), slide === null ? '' : 'slide=' + slide].filter(Boolean).join('&');
    const url = DOC_PATH + (query ? '?' + query : '');
    const r = await fetch(url, { method: 'POST', body, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
    const answer = await r.text();
    if (!r.ok) throw new Error(answer || 'the slide was not taken (' + r.status + ')');
    return { id: answer, text: empty ? '' : prepared.html, scriptsOff: !!(prepared && prepared.scriptsOff), slide };
  }

  // Points the frame at a document the back end holds, and watches what its slide sends.
  function load(frame, mine, doc, html, options, stopped) {
    if (mine.id && mine.id !== doc.id) dropLater(mine.id);
    mine.id = doc.id;
    mine.slide = doc.slide;
    shown.set(frame, doc.text);
    watchLoads(frame);
    frame.src = DOC_PATH + '/' + encodeURIComponent(doc.id);
    const empty = html === '' || html == null;
    if (!empty) watch(frame, html, options, doc.scriptsOff);
    if (doc.scriptsOff && !stopped) console.warn('[quorvine] ' + LoopGuard.NOT_GUARDED);
    const said = { scriptsOff: doc.scriptsOff };
    if (stopped) said.flooded = true;
    return said;
  }

  function begin(frame) {
    if (!frame.hasAttribute('sandbox')) frame.setAttribute('sandbox', 'allow-scripts');
    const before = shows.get(frame) || {};
    const mine = { n: (before.n || 0) + 1, id: before.id || null };
    shows.set(frame, mine);
    if (frame.hasAttribute('srcdoc')) frame.removeAttribute('srcdoc');
    return mine;
  }

  // Shows the slide in `frame`, answering what `prepare` said of it, or null when a later show took over
  // or the slide could not be handed over. A frame without a sandbox gets the slide frames' own
  // (scripts, never the application's origin); a stricter one that the frame has is kept.
  async function show(frame, html, options) {
    const mine = begin(frame);
    // Other text gets its scripts back (and is watched afresh); the text that flooded stays stopped.
    if (flooded.has(frame) && flooded.get(frame) !== html) flooded.delete(frame);
    const stopped = !(html === '' || html == null) && flooded.has(frame);
    try {
      const prepared = prepareFor(html, options, stopped || stoppedHere(options));
      shown.set(frame, prepared ? prepared.html : '');
      const doc = await handOver(prepared, slideOf(options));
      if (shows.get(frame) !== mine) {
        dropLater(doc.id);
        return null;
      }
      return load(frame, mine, doc, html, options, stopped);
    } catch (e) {
      fail(e);
      return null;
    }
  }

  // A slide's document handed over ahead of its show, so that the show itself only points a frame at it.
  // Answers a handle for one `showStaged`, or null when the slide could not be handed over; a handle that
  // is not shown is given back with `release`.
  async function stage(html, options) {
    try {
      const doc = await handOver(prepareFor(html, options, stoppedHere(options)), slideOf(options));
      return { html, options, doc, used: false };
    } catch (e) {
      fail(e);
      return null;
    }
  }

  // Shows a staged slide at once. A handle already used, or a slide that flooded this frame (it stays
  // stopped), goes the ordinary way.
  function showStaged(frame, handle) {
    if (!handle || handle.used) return handle ? show(frame, handle.html, handle.options) : Promise.resolve(null);
    handle.used = true;
    if (flooded.has(frame) && flooded.get(frame) !== handle.html) flooded.delete(frame);
    if (flooded.has(frame)) {
      dropLater(handle.doc.id);
      return show(frame, handle.html, handle.options);
    }
    const mine = begin(frame);
    return Promise.resolve(load(frame, mine, handle.doc, handle.html, handle.options, false));
  }

  function release(handle) {
    if (!handle || handle.used) return;
    handle.used = true;
    dropLater(handle.doc.id);
  }

  return Object.freeze({ DOC_PATH, POLICY, FLOOD_PER_SECOND, FLOOD_NOTE, policy, prepare, scriptSources, show,
    stage, showStaged, release, setStopped, stopped: () => [...stoppedSlides].sort((a, b) => a - b),
    runDeckScripts: (on) => { deckScripts = on !== false; },
    shownIn: (frame) => shown.get(frame) || '' });
})();
