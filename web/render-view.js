// RenderView: the describe pass's renderer on the shell's render views, hidden web views made only for
// exports, each with a web process of its own. A slide is handed to the back end as any slide frame's
// document is (under the slide frames' policy, which also takes its origin away) and shown in a view;
// its render steps run there in a script world the slide's scripts cannot reach; its picture is the
// engine's own drawing, held by the shell until the exporter writes it out. A slide that stops answering
// has its view's process ended by the shell: the window's own thread never runs a slide's script. Every
// answer is an attacker's data. The shape of a session is RenderFrame's, with `picture` added.
'use strict';

const RenderView = (() => {
  // The waits the shell holds each step to; past one the slide's process is ended.
  const WAITS = Object.freeze({ open: 15000, settle: 30000, models: 20000, describe: 30000, scan: 20000, animations: 20000,
    snapshot: 30000, picture: 20000, read: 30000 });
  // What the shell adds to the wait of a view's first slide (its web process starting).
  const START_MS = 30000;
  // The page's own guard over a call, past the shell's wait: only a shell that lost its way misses it.
  const GUARD_MS = 10000;
  // As in a render frame: an export is a wait the person chose.
  const EXPORT_LOOP_MS = 2500;
  // Pictures are drawn at twice the layout size, as the whole-slide pictures always were.
  const SCALE = 2;

  const shell = () => (typeof window !== 'undefined' && window.QuorShell && window.QuorShell.render ? window.QuorShell.render : null);
  // The shell's render views exist in the program only (not in a plain browser).
  const available = () => {
    const r = shell();
    return !!(r && typeof r.open === 'function' && typeof r.picture === 'function');
  };
  const errText = (e) => String((e && e.message) || e);

  function guarded(promise, ms, what) {
    let timer = null;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error('the slide frame did not answer: ' + what)), ms + GUARD_MS);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }
  // The shell's words for a slide that held its view's thread: it would hold it again.
  const STUCK = /^(the slide did not load$|the slide frame did not answer: )/;
  const call = async (fn) => {
    try {
      return await fn();
    } catch (e) {
      const err = new Error(errText(e));
      if (STUCK.test(err.message)) err.stuck = true;
      throw err;
    }
  };

  function renderer(options) {
    const o = options || {};
    let stale = [];
    // Hands the prepared document over; the documents a view has shown are dropped on the way.
    async function handOver(prepared) {
      const sources = await SlideFrame.scriptSources(prepared.scripts);
      const drop = stale.splice(0);
      const url = SlideFrame.DOC_PATH + (drop.length ? '?drop=' + drop.map(encodeURIComponent).join(',') : '');
      const r = await fetch(url, { method: 'POST', body: sources + '\n' + prepared.html,
        headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
      const answer = await r.text();
      if (!r.ok) throw new Error(answer || 'the slide was not taken (' + r.status + ')');
      return answer;
    }

    // The engine's answer for a picture: {picture, width, height, plain}, the JPEG held by the shell.
    function heldPicture(got) {
      if (!got || typeof got !== 'object' || !Number.isInteger(got.picture)) throw new Error('the slide was not drawn');
      const plainColour = Array.isArray(got.plain) && got.plain.length === 4 && got.plain.every(Number.isInteger) ? got.plain : null;
      return { picture: got.picture, width: Number(got.width) || 0, height: Number(got.height) || 0, plain: plainColour };
    }

    // `ahead` asks the shell, in the same call as the load, for the read step ({read: its arguments}) and
    // the picture ({picture: true}): the session then answers those from what came.
    // A slide handed over ahead of its turn (while others draw): `open` takes it in place of its HTML.
    function ready(html) {
      const prepared = SlideFrame.prepare(html, { runtime: LoopGuard.runtimeFor(EXPORT_LOOP_MS), scriptsOff: false });
      const doc = handOver(prepared);
      doc.catch(() => null);
      return Object.freeze({ handedOver: doc, noScripts: noScripts(prepared), offWindow: offWindow(prepared, html) });
    }
    // A slide whose document allows no script but the loop guard's runtime: the shell may show it in place of
    // the one before, without a load.
    const noScripts = (prepared) => Array.isArray(prepared.scripts) && prepared.scripts.length === 1;
    // Such a slide is also read and drawn with its view off the window (the engine then paints it only for
    // its picture), unless it holds what the engine brings up to date only on a page that is shown: a part
    // skipped until it is on screen, media, a frame, an SVG animation, a marquee, a picture loaded late.
    const LIVE_MARKUP = /content-visibility|<(?:video|audio|iframe|frame|object|embed|marquee|animate\w*|set)\b|\bloading\s*=/i;
    const offWindow = (prepared, html) => noScripts(prepared) && !LIVE_MARKUP.test(String(html));

    async function show(html, size, scriptsOff, slot, ahead) {
      const r = shell();
      const box = { w: Math.max(1, Math.round(size.w)), h: Math.max(1, Math.round(size.h)) };
      const early = !scriptsOff && html && typeof html === 'object' && html.handedOver ? html : null;
      let reuse = false;
      let quiet = false;
      let doc;
      if (early) {
        doc = await early.handedOver;
        reuse = early.noScripts;
        quiet = early.offWindow;
      } else {
        const prepared = SlideFrame.prepare(String(html), { runtime: LoopGuard.runtimeFor(EXPORT_LOOP_MS), scriptsOff });
        doc = await handOver(prepared);
        reuse = noScripts(prepared);
        quiet = !scriptsOff && offWindow(prepared, html);
      }
      const then = ahead && ahead.read ? { op: 'read', args: ahead.read, waitMs: WAITS.read } : null;
      const withPicture = !!(ahead && ahead.picture);
      // The shell gives a view's first slide longer, while its process starts.
      const waits = START_MS + WAITS.open + (then ? WAITS.read : 0) + (withPicture ? WAITS.picture : 0);
      let came = null;
      try {
        came = await guarded(call(() => r.open({ slot, doc, width: box.w, height: box.h, scale: SCALE, waitMs: WAITS.open,
          then, picture: withPicture, pictureWaitMs: WAITS.picture, reuse: !!(then && reuse), offWindow: !!(then && quiet) })),
          waits, 'open');
      } finally {
        // Loaded (or never to be): the back end may forget it at the next hand-over.
        stale.push(doc);
      }
      let closed = false;
      const step = (op, args) => {
        if (closed) return Promise.reject(new Error('the slide frame is closed'));
        return guarded(call(() => r.step({ slot, op, args: args || {}, waitMs: WAITS[op] })), WAITS[op], op);
      };
      const snapshot = Snapshot.readable(() => step('snapshot'), box);
      // What came with the load, each answered once.
      let aheadStep = then && came && typeof came === 'object' ? came.step : undefined;
      let aheadPicture = withPicture && came && typeof came === 'object' ? came.picture : undefined;
      const read = (args) => {
        if (aheadStep !== undefined) {
          const got = aheadStep;
          aheadStep = undefined;
          return Promise.resolve(got);
        }
        return step('read', args);
      };
      // The engine's drawing: {picture, width, height, plain}, the JPEG held by the shell under `picture`.
      async function picture() {
        if (closed) throw new Error('the slide frame is closed');
        if (aheadPicture !== undefined) {
          const got = aheadPicture;
          aheadPicture = undefined;
          return heldPicture(got);
        }
        return heldPicture(await guarded(call(() => r.picture({ slot, waitMs: WAITS.picture })), WAITS.picture, 'picture'));
      }
      function close() {
        if (closed) return;
        closed = true;
        snapshot.close();
        // A picture that came and was not asked for is let go of at once.
        if (aheadPicture && Number.isInteger(aheadPicture.picture)) r.take(aheadPicture.picture).catch(() => null);
        aheadPicture = undefined;
      }
      return { box, step, read, readable: snapshot.document, picture, close };
    }

    async function open(html, size, lane, ahead) {
      const s = await show(html, size, false, lane | 0, ahead);
      return Object.freeze({
        isolated: true,
        settle: () => s.step('settle'),
        models: () => s.step('models'),
        describe: (args) => s.step('describe', args),
        scan: () => s.step('scan'),
        inspect: () => s.step('animations'),
        // settle, models, describe, scan and inspect in one call: {described, scan, animations}.
        read: s.read,
        document: s.readable,
        picture: s.picture,
        abandon: s.close,
        close: s.close,
      });
    }

    // A slide that would not describe, drawn with none of its scripts running.
    async function openStatic(html, size, lane) {
      const s = await show(html, size, true, lane | 0);
      return Object.freeze({
        isolated: true,
        settle: () => s.step('settle'),
        document: s.readable,
        picture: s.picture,
        abandon: s.close,
        close: s.close,
      });
    }

    // The JPEG bytes of a picture, let go of by the shell.
    async function take(picture) {
      return call(() => shell().take(picture));
    }

    // A picture let go of into a PDF page: the shell hands it to the page writer's command `pdf_pages_add`
    // beside `args` (the session, the deck index and the page), and the command's answer comes back.
    async function page(picture, args) {
      return call(() => shell().page(picture, args));
    }

    // The views go, and their processes with them.
    async function end() {
      const r = shell();
      if (r && typeof r.end === 'function') await call(() => r.end()).catch(() => null);
      stale = [];
    }

    return Object.freeze({ isolated: true, engine: true, ready, open, openStatic, take, page, end, lanes: o.lanes || 1 });
  }

  // Views drawing at once: each is a web process of its own, and half the processors keep the window's own
  // work and the encoding going beside them.
  const MAX_LANES = 3;
  const lanes = () => {
    const cores = typeof navigator !== 'undefined' && Number(navigator.hardwareConcurrency) > 0 ? Number(navigator.hardwareConcurrency) : 2;
    return Math.max(1, Math.min(MAX_LANES, Math.floor(cores / 2)));
  };

  return Object.freeze({ available, renderer, lanes, WAITS, SCALE, EXPORT_LOOP_MS });
})();
