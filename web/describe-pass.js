// DescribePass: the loop that turns every slide of a deck into a mapped slide for both exports. Each slide
// is rendered in an isolated session of the renderer it is given, brought to the state an audience would
// see, described and mapped; the PDF gets a picture of the whole slide, the PowerPoint file a picture of
// each element that could not become a native object. Knows nothing of where slides come from or where
// the bytes go: its seam is a function that returns a slide's HTML.
'use strict';

const DescribePass = (() => {
  const engine = () => {
    if (typeof ExportEngine === 'undefined') throw new Error('the PowerPoint writer is not loaded');
    return ExportEngine;
  };

  // Every wait on slide content has a deadline: a browser that never finishes with content it did not write
  // is a real outcome, and one stuck slide must not make a deck impossible to export.
  const PICTURE_DEADLINE_MS = 8000;
  const SLIDE_DEADLINE_MS = 45000;
  const IMAGE_EDGE_CAP = 2400;
  const BUDGET_CAP_MS = 30 * 60 * 1000;
  const DEFAULT_RENDER = { w: 960, h: 540 };
  // Slides read at once at most, each on a lane of its own.
  const MAX_LANES = 4;
  const WIDE = { w: 13.333, h: 7.5 };

  const defaultBudget = (count) => Math.min(BUDGET_CAP_MS, 60000 + 15000 * Math.max(0, count || 0));

  function withDeadline(promise, ms, what) {
    let timer = null;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(what + ' took longer than ' + Math.round(ms / 1000) + ' s')), ms);
    });
    return Promise.race([Promise.resolve(promise), late]).finally(() => clearTimeout(timer));
  }

  // html2canvas clones the document into a frame of that document and waits for the frame's and its
  // pictures' load handlers. A snapshot's document runs no script, so those handlers never fire there;
  // the rasteriser's own handlers are called from here once what they wait for has happened.
  async function rasterise(target, options, ms) {
    // The rasteriser comes in with the first picture drawn.
    await (typeof EditorLoader !== 'undefined' && typeof EditorLoader.writers === 'function' ? EditorLoader.writers() : null);
    const lib = typeof html2canvas === 'function' ? html2canvas : null;
    if (!lib) return Promise.reject(new Error('the rasteriser is not loaded'));
    const doc = target && (target.ownerDocument || target);
    const nudge = setInterval(() => {
      try {
        for (const f of doc.querySelectorAll('iframe')) {
          const d = f.contentDocument;
          if (!d) continue;
          if (d.readyState === 'complete' && typeof f.onload === 'function') f.onload();
          for (const img of d.images) if (img.complete && typeof img.onload === 'function') img.onload();
        }
      } catch (_) { /* the snapshot frame went away: the deadline ends the draw */ }
    }, 40);
    return withDeadline(lib(target, options), ms || PICTURE_DEADLINE_MS, 'drawing the slide')
      .finally(() => clearInterval(nudge));
  }

  function readable(canvas) {
    try {
      return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    } catch (_) {
      return null;
    }
  }

  // A picture of one colour all over is either a plain slide (a blank, a section colour, a pause) or a
  // drawing that lost what the slide shows: html2canvas has been seen to drop content and hand back one
  // colour. Only the description can tell them apart (lostContent). A grid of samples, drawn small without
  // smoothing, settles most pictures at once; only one that looks plain there is read whole, since the grid
  // misses small marks (a full stop).
  const SAMPLE_GRID = { w: 84, h: 48 };
  function samplesOf(canvas) {
    try {
      const small = canvas.ownerDocument.createElement('canvas');
      small.width = Math.min(SAMPLE_GRID.w, canvas.width);
      small.height = Math.min(SAMPLE_GRID.h, canvas.height);
      const g = small.getContext('2d');
      g.imageSmoothingEnabled = false;
      g.globalCompositeOperation = 'copy';
      g.drawImage(canvas, 0, 0, small.width, small.height);
      return g.getImageData(0, 0, small.width, small.height).data;
    } catch (_) {
      return null;
    }
  }
  const sameAll = (px) => {
    const words = new Uint32Array(px.buffer, px.byteOffset, px.length >> 2);
    const first = words[0];
    for (let i = 1; i < words.length; i++) if (words[i] !== first) return false;
    return true;
  };
  // The one RGBA colour the picture is made of, or null when it has more than one (or cannot be read).
  function plainColour(canvas) {
    const small = samplesOf(canvas);
    if (!small || !sameAll(small)) return null;
    const whole = readable(canvas);
    if (!whole || !sameAll(whole.data)) return null;
    const p = whole.data;
    return [p[0], p[1], p[2], p[3]];
  }
  function base64(bytes) {
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(bin);
  }

  // Big enough to be the slide's picture.
  const fullSize = (canvas, w, h) => !!canvas && canvas.width >= w && canvas.height >= h;

  // "rgb(1, 2, 3)", "rgba(1 2 3 / 0.5)", "color(srgb 0.1 0.2 0.3 / 1)": [r, g, b (0-255), alpha (0-1)] or null.
  function colourOf(text) {
    const v = String(text || '').trim().toLowerCase();
    if (v === 'transparent') return [0, 0, 0, 0];
    let m = /^rgba?\(([^)]*)\)$/.exec(v);
    const part = (p, scale) => (p.endsWith('%') ? (parseFloat(p) / 100) * scale : parseFloat(p));
    if (m) {
      const p = m[1].split(/[\s,/]+/).filter(Boolean);
      if (p.length < 3) return null;
      const c = [part(p[0], 255), part(p[1], 255), part(p[2], 255), p.length > 3 ? part(p[3], 1) : 1];
      return c.every(Number.isFinite) ? c : null;
    }
    m = /^color\(srgb\s+([^)]*)\)$/.exec(v);
    if (m) {
      const [rgb, alpha] = m[1].split('/');
      const p = rgb.trim().split(/\s+/);
      if (p.length < 3) return null;
      const c = [part(p[0], 1) * 255, part(p[1], 1) * 255, part(p[2], 1) * 255, alpha ? part(alpha.trim(), 1) : 1];
      return c.every(Number.isFinite) ? c : null;
    }
    return null;
  }
  // Colours within this of each other in every channel are one colour once anti-aliased and encoded.
  const SAME_CHANNEL = 8;
  // Whether paint of colour `text` would show on a picture of the one colour `rgba` (alpha 0-255). Paint
  // that cannot be read is taken to show.
  function shows(text, rgba) {
    const c = colourOf(text);
    if (!c) return text != null && String(text).trim() !== '';
    if (!(c[3] > 0)) return false;
    if (rgba[3] === 0) return true;
    return [0, 1, 2].some((k) => Math.abs(c[k] - rgba[k]) > SAME_CHANNEL);
  }
  const MEDIA_ROLES = new Set(['image', 'chart', 'video', 'model', 'icon', 'equation']);
  const MEDIA_TAGS = new Set(['img', 'canvas', 'svg', 'video']);
  const hasWords = (n) => (typeof n.text === 'string' && /\S/.test(n.text))
    || (Array.isArray(n.items) && n.items.some((t) => /\S/.test(String(t || ''))))
    || (Array.isArray(n.rows) && n.rows.some((r) => Array.isArray(r) && r.some((t) => /\S/.test(String(t || '')))));
  // Whether the description found something on the slide that a picture of the one colour `rgba` cannot
  // be showing: words or paint of another colour, or a picture, inside the slide and not faded out.
  function lostContent(described, rgba) {
    const d = described || {};
    const vp = d.viewport || {};
    const vw = vp.w > 0 ? vp.w : Infinity;
    const vh = vp.h > 0 ? vp.h : Infinity;
    for (const n of Array.isArray(d.nodes) ? d.nodes : []) {
      const r = n && n.rect;
      if (!r || !(r.w > 0 && r.h > 0) || r.x >= vw || r.y >= vh || r.x + r.w <= 0 || r.y + r.h <= 0) continue;
      const st = n.style || {};
      if (st.opacity !== undefined && Number(st.opacity) === 0) continue;
      if (MEDIA_ROLES.has(n.role) || MEDIA_TAGS.has(String(n.tag || '').toLowerCase())) return true;
      // Runs of their own look carry their own colours (the element's may be another).
      if (Array.isArray(n.runs) && n.runs.length) {
        if (n.runs.some((r) => r && /\S/.test(String(r.text || '')) && shows(r.color === undefined ? st.color : r.color, rgba))) return true;
      } else if (hasWords(n) && shows(st.color, rgba)) return true;
      const paint = n.paint || {};
      if (paint.fill && shows(paint.fill, rgba)) return true;
      if (paint.stroke && paint.stroke.color && Number(paint.stroke.width) > 0 && shows(paint.stroke.color, rgba)) return true;
      if (n.role === 'panel' || n.role === 'shape') {
        if (shows(st.backgroundColor, rgba)) return true;
      }
    }
    return false;
  }

  // A full-slide gradient is a fraction of its PNG size as JPEG; anything with transparency stays PNG.
  function encodeCanvas(canvas) {
    try {
      const img = readable(canvas);
      if (!img) return canvas.toDataURL('image/png');
      const px = img.data;
      for (let i = 3; i < px.length; i += 4) if (px[i] !== 255) return canvas.toDataURL('image/png');
      return canvas.toDataURL('image/jpeg', 0.86);
    } catch (_) {
      return null;
    }
  }

  function drawImageToPng(src, box) {
    return withDeadline(new Promise((resolve) => {
      const img = new Image();
      img.onload = () => {
        const longer = Math.max(box.w || 0, box.h || 0) || 1;
        const factor = Math.max(1, Math.min(2, IMAGE_EDGE_CAP / (96 * longer)));
        const canvas = document.createElement('canvas');
        canvas.width = Math.max(1, Math.round((box.w || 0) * 96 * factor));
        canvas.height = Math.max(1, Math.round((box.h || 0) * 96 * factor));
        try {
          canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
          resolve(encodeCanvas(canvas));
        } catch (_) {
          resolve(null);
        }
      };
      img.onerror = () => resolve(null);
      img.src = src;
    }), PICTURE_DEADLINE_MS, 'a picture').catch(() => null);
  }

  async function rasteriseElement(el) {
    if (!el) return null;
    if (String(el.localName).toLowerCase() === 'canvas') {
      const own = encodeCanvas(el);
      if (own) return own;
    }
    try {
      // Its own renderer: foreignObject drew CSS-painted boxes blank for single elements.
      const canvas = await rasterise(el, { scale: 2, useCORS: true, backgroundColor: null, logging: false,
        foreignObjectRendering: false }, PICTURE_DEADLINE_MS);
      return encodeCanvas(canvas);
    } catch (_) {
      return null;
    }
  }

  async function decodeImages(doc) {
    const imgs = [...doc.images];
    for (const img of imgs) img.setAttribute('decoding', 'sync');
    await withDeadline(Promise.all(imgs.map((img) => (img.decode ? img.decode().catch(() => null) : null))),
      PICTURE_DEADLINE_MS, 'the pictures').catch(() => null);
  }

  function wholeOptions(w, h) {
    return { width: w, height: h, windowWidth: w, windowHeight: h, scale: 2, useCORS: true, backgroundColor: null,
      logging: false, foreignObjectRendering: true };
  }

  async function wholePicture(doc, w, h, ms) {
    try {
      const canvas = await rasterise(doc.documentElement, wholeOptions(w, h), ms);
      return fullSize(canvas, w, h) ? canvas : null;
    } catch (_) {
      return null;
    }
  }

  function mapOnto(described, o) {
    const lib = typeof PptxMap !== 'undefined' ? PptxMap : null;
    if (!lib) throw new Error('the PowerPoint mapping is not loaded');
    const inches = o.slideInches || WIDE;
    return lib.mapSlide(described, { widthIn: inches.w, heightIn: inches.h });
  }

  // A frame's answer is an attacker's data: only a plain description goes on to the mapping.
  function checkedDescription(d) {
    if (!d || typeof d !== 'object' || !Array.isArray(d.nodes) || !d.viewport || typeof d.viewport !== 'object') {
      throw new Error('the slide frame sent no description');
    }
    return d;
  }

  // The picture of the whole slide: the engine's own drawing where the renderer has one (a handle to a JPEG
  // the shell holds), else html2canvas of the cleaned snapshot. A drawing that lost what the slide shows
  // fails the attempt, so the slide is drawn again in a fresh session; a plain slide is a page, and so is
  // one whose second drawing (`again`) comes out of one colour too: its words covered by a box of that
  // colour, or its pictures of that colour themselves.
  async function slidePicture(session, described, size, index, o, again) {
    if (typeof session.picture === 'function') {
      const pic = await session.picture();
      if (!(pic.width >= size.w && pic.height >= size.h)) throw new Error('the slide was not drawn');
      if (pic.plain && !again && lostContent(described, pic.plain)) throw new Error('the picture lost what the slide shows');
      return pic;
    }
    const doc = await session.document();
    await decodeImages(doc);
    const canvas = await wholePicture(doc, size.w, size.h, PICTURE_DEADLINE_MS);
    if (!canvas) throw new Error('the slide was not drawn');
    const colour = plainColour(canvas);
    if (colour && !again && lostContent(described, colour)) throw new Error('the picture lost what the slide shows');
    // The caller may start on the picture while the next slide is read.
    if (typeof o.onPicture === 'function') {
      try { o.onPicture(canvas, index); } catch (_) { /* the picture is still on the slide */ }
    }
    return canvas;
  }

  // Settled, its models drawn (when asked), described, scanned and its animations counted: in one call where
  // the session can (a render view), step by step otherwise.
  // What the one-call read asks for: the scan only where the caller wants what the writer would drop.
  const readArgs = (size, o) => ({ width: size.w, height: size.h, models: !!o.prepare, animations: !!o.inspect, scan: o.scan !== false });

  async function readSlide(session, size, o) {
    const args = { width: size.w, height: size.h };
    if (typeof session.read === 'function') {
      const got = await session.read(readArgs(size, o));
      if (!got || typeof got !== 'object') throw new Error('the slide frame sent no description');
      return { described: checkedDescription(got.described), scan: got.scan, seen: got.animations };
    }
    await session.settle();
    if (o.prepare) await session.models();
    const described = checkedDescription(await session.describe(args));
    let scan = null;
    if (o.scan !== false) {
      try { scan = await session.scan(); } catch (_) { scan = null; }
    }
    return { described, scan, seen: o.inspect ? await session.inspect() : null };
  }

  // A slide's HTML, made ready for the renderer where it can take it early (handed over while another
  // slide draws).
  function fetchSlide(index, o) {
    return Promise.resolve().then(() => o.getSlide(index))
      .then((html) => (typeof o.renderer.ready === 'function' ? o.renderer.ready(html) : html));
  }

  async function processSlide(index, o, attempt) {
    const size = { w: o.renderW, h: o.renderH };
    const early = attempt.again ? null : o.early && o.early.get(index);
    if (early) o.early.delete(index);
    const html = await (early || fetchSlide(index, o));
    // A renderer that can reads the slide and takes its picture in the same call as it loads it.
    const session = await o.renderer.open(html, size, attempt.lane, { read: readArgs(size, o), picture: !!o.captureImages });
    attempt.session = session;
    try {
      const { described, scan, seen } = await readSlide(session, size, o);
      // A caller that has no use for the PowerPoint objects (a PDF page) is spared the mapping.
      const mapped = o.map === false ? {} : mapOnto(described, o);
      mapped.described = described;
      mapped.index = index;
      mapped.slideScan = scan !== null && typeof scan === 'object' ? scan : null;
      if (seen && typeof seen === 'object') {
        if (Number.isFinite(seen.animations)) mapped.animations = seen.animations;
        if (Number.isFinite(seen.handWrittenAnimations)) mapped.handWrittenAnimations = seen.handWrittenAnimations;
      }
      if (o.captureImages) mapped.image = await slidePicture(session, described, size, index, o, attempt.again);
      // A picture for each element that could not become a native object (the PowerPoint file's; a PDF page
      // is the slide's picture alone).
      const wanting = o.elementPictures === false ? [] : (mapped.shapes || []).filter((sh) => sh.type === 'fallbackImage' && !sh.data);
      let doc = null;
      for (const shape of wanting) {
        let data = null;
        if (shape.src) data = await drawImageToPng(shape.src, shape.box || { w: 1, h: 1 });
        if (!data) {
          if (!doc) doc = await session.document();
          let el = null;
          try { el = doc.querySelector('[data-qv-export-id="' + String(shape.id).replace(/["\\]/g, '') + '"]'); } catch (_) { el = null; }
          data = await rasteriseElement(el);
        }
        if (data) shape.data = data;
      }
      return mapped;
    } finally {
      try { session.close(); } catch (_) { /* closed already */ }
    }
  }

  async function pictureSlideOf(index, o, ms, lane) {
    const size = { w: o.renderW, h: o.renderH };
    const html = await o.getSlide(index);
    const session = await o.renderer.openStatic(html, size, lane || 0);
    try {
      if (typeof session.picture === 'function' && typeof o.renderer.take === 'function') {
        await session.settle();
        const pic = await session.picture();
        const bytes = await o.renderer.take(pic.picture);
        if (!(pic.width >= size.w && pic.height >= size.h) || !bytes || !bytes.length) return null;
        const slide = engine().pictureSlide('data:image/jpeg;base64,' + base64(bytes), index, engine().layoutFor(o.slideInches));
        slide.described = { viewport: { w: size.w, h: size.h }, nodes: [] };
        return slide;
      }
      const doc = await session.document();
      await FramePump.contentLoaded(doc);
      FramePump.settleDocument(doc);
      await FramePump.queuedTasks();
      await decodeImages(doc);
      const canvas = await wholePicture(doc, size.w, size.h, ms);
      const data = canvas ? encodeCanvas(canvas) : null;
      if (!data) return null;
      const slide = engine().pictureSlide(data, index, engine().layoutFor(o.slideInches));
      slide.described = { viewport: { w: size.w, h: size.h }, nodes: [] };
      return slide;
    } finally {
      try { session.close(); } catch (_) { /* closed already */ }
    }
  }

  // One try at a slide: the mapped slide, or null; `stuck` tells of a slide that held its renderer's thread
  // (the renderer had to end it), which it would do again.
  async function attemptSlide(index, o, lane, again) {
    const attempt = { session: null, lane: lane || 0, again: !!again };
    try {
      return { mapped: await withDeadline(processSlide(index, o, attempt), SLIDE_DEADLINE_MS, 'the slide') };
    } catch (e) {
      if (o.log) o.log('slide ' + (index + 1) + ' was not read: ' + String((e && e.message) || e));
      return { mapped: null, stuck: !!(e && e.stuck) };
    } finally {
      if (attempt.session) {
        try { attempt.session.abandon(); } catch (_) { /* closed already */ }
      }
    }
  }

  async function describeSlides(options) {
    const o = { renderW: DEFAULT_RENDER.w, renderH: DEFAULT_RENDER.h, ...options };
    if (!o.renderer || typeof o.renderer.open !== 'function') throw new Error('no renderer to describe slides with');
    const count = Math.max(0, o.count | 0);
    const budget = Number.isFinite(o.budgetMs) ? o.budgetMs : defaultBudget(count);
    const progress = (i, n, note) => {
      if (typeof o.onProgress === 'function') {
        try { o.onProgress(i, n, note); } catch (_) { /* progress is not worth an export */ }
      }
    };
    const cancelled = () => typeof o.shouldCancel === 'function' && !!o.shouldCancel();
    const started = Date.now();
    const spent = () => Date.now() - started > budget;
    const out = [];
    out.gaveUp = [];
    out.retried = [];
    out.pictured = [];
    out.stopped = null;
    out.notReached = [];
    // Each slide, tried again, pictured or given up on, on one lane of the renderer.
    async function oneSlide(index, lane) {
      const began = Date.now();
      const first = await attemptSlide(index, o, lane);
      let mapped = first.mapped;
      // A first attempt past twice the deadline means a script spun and held the thread, as does one the
      // renderer had to end: it would again.
      const blocked = first.stuck || Date.now() - began > 2 * SLIDE_DEADLINE_MS;
      if (!mapped && !blocked && !cancelled() && !spent()) {
        progress(index + 1, count, 'trying this slide again');
        mapped = (await attemptSlide(index, o, lane, true)).mapped;
        if (mapped) out.retried.push(index);
      }
      // A whole-slide picture with the scripts off, unless the caller has no use for one (a PDF prints only
      // slides drawn as they run).
      if (!mapped && !cancelled() && o.wholePictures !== false) {
        progress(index + 1, count, 'writing this slide as a picture');
        try {
          mapped = await withDeadline(pictureSlideOf(index, o, 2 * PICTURE_DEADLINE_MS, lane), SLIDE_DEADLINE_MS, 'the slide picture');
        } catch (_) {
          mapped = null;
        }
        if (mapped) out.pictured.push(index);
      }
      if (!mapped) progress(index + 1, count, 'gave up on this slide');
      return mapped;
    }
    // Slides are read on as many lanes as the renderer has (render views, each a process of its own) and
    // handed on in deck order: the caller may write each out and let go of what it holds (its picture)
    // before the next; at most two slides a lane wait here.
    const lanes = Math.max(1, Math.min(MAX_LANES, Number(o.renderer.lanes) | 0 || 1));
    // The next slides are fetched (and handed to the renderer) while these draw, so a lane does not wait
    // for its next slide's text.
    o.early = new Map();
    const fetchAhead = (index) => {
      if (index >= count || o.early.has(index)) return;
      const p = fetchSlide(index, o);
      p.catch(() => null);
      o.early.set(index, p);
    };
    // The progress names the first slide not yet handed on, which is the one the caller waits for.
    if (count > 0) progress(1, count);
    const done = new Map();
    let taken = 0;
    let handed = 0;
    let handing = Promise.resolve();
    let handError = null;
    const handOn = () => {
      handing = handing.then(async () => {
        while (done.has(handed)) {
          const mapped = done.get(handed);
          done.delete(handed);
          if (mapped) {
            if (typeof o.onSlide === 'function') await o.onSlide(mapped);
            out.push(mapped);
          } else {
            out.gaveUp.push(handed);
          }
          handed++;
          if (handed < count && !out.stopped) progress(handed + 1, count);
        }
      }).catch((e) => {
        // The caller's failure ends the pass: no lane takes another slide.
        if (!handError) handError = e;
      });
      return handing;
    };
    async function lane(number) {
      for (;;) {
        if (out.stopped || taken >= count || handError) return;
        if (cancelled() || spent()) {
          const reason = cancelled() ? 'cancelled' : 'budget';
          out.stopped = { reason, at: taken };
          for (let k = taken; k < count; k++) out.notReached.push(k);
          progress(taken, count, reason === 'cancelled' ? 'cancelled' : 'out of time');
          return;
        }
        const index = taken++;
        fetchAhead(index + lanes);
        done.set(index, await oneSlide(index, number));
        // The lane goes on to its next slide while this one waits for those before it, up to a few
        // slides (each holds its picture until it is handed on).
        const turn = handOn();
        if (done.size >= 2 * lanes) await turn;
      }
    }
    await Promise.all(Array.from({ length: lanes }, (_, k) => lane(k)));
    await handing;
    o.early.clear();
    if (handError) throw handError;
    for (const list of [out.gaveUp, out.retried, out.pictured]) list.sort((x, y) => x - y);
    out.pictureOf = typeof o.renderer.openStatic === 'function'
      ? (index) => withDeadline(pictureSlideOf(index, o, 2 * PICTURE_DEADLINE_MS), SLIDE_DEADLINE_MS, 'the slide picture')
      : null;
    return out;
  }

  return Object.freeze({
    describeSlides, drawImageToPng, rasteriseElement, encodeCanvas, plainColour, lostContent, colourOf, rasterise,
    defaultBudget, withDeadline, PICTURE_DEADLINE_MS, SLIDE_DEADLINE_MS,
  });
})();
