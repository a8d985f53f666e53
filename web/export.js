// Exporter: the commands that take a deck out of the editor as a PDF or a PowerPoint file. A factory handed
// the few editor facilities it needs, so the dependency runs one way and nothing here reaches into editor
// state. Every slide is rendered in an isolated frame; every pass after the describe pass is optional and
// named when it fails; nothing leaves a file silently.
'use strict';

const Exporter = (() => {
  const JPEG_QUALITY = 0.85;
  const MM_PER_PX = 25.4 / 96;
  const A4_PORTRAIT = [210, 297];
  const EMU_PER_INCH = 914400;
  // CSS pixels are 96 to the inch.
  const EMU_PER_PX = 9525;
  const NO_RENDERER = 'The export cannot run: the isolated render frame did not load.';
  const NOT_SAVED = 'The open slide could not be saved, so nothing was exported.';

  const errText = (e) => String((e && e.message) || e);
  const plural = (n, one, many) => (n === 1 ? one : many);
  const numbers = (indexes) => indexes.map((i) => i + 1).join(', ');
  const capital = (s) => s.charAt(0).toUpperCase() + s.slice(1);
  // The modules are top-level consts of classic scripts: reachable by name, not as window properties, and
  // any of them may be missing from a build.
  const MODULES = {
    RenderFrame: () => (typeof RenderFrame !== 'undefined' ? RenderFrame : null),
    RenderView: () => (typeof RenderView !== 'undefined' ? RenderView : null),
    ExportEngine: () => (typeof ExportEngine !== 'undefined' ? ExportEngine : null),
    DescribePass: () => (typeof DescribePass !== 'undefined' ? DescribePass : null),
    ExportPlan: () => (typeof ExportPlan !== 'undefined' ? ExportPlan : null),
    Transitions: () => (typeof Transitions !== 'undefined' ? Transitions : null),
    SlideSize: () => (typeof SlideSize !== 'undefined' ? SlideSize : null),
    DeckSections: () => (typeof DeckSections !== 'undefined' ? DeckSections : null),
    ImportReport: () => (typeof ImportReport !== 'undefined' ? ImportReport : null),
    PdfPages: () => (typeof PdfPages !== 'undefined' ? PdfPages : null),
  };
  const global = (name) => MODULES[name]();

  // The missing parts of a PowerPoint file, as phrases without a final stop.
  function missingFrom(slides, stats) {
    const out = [];
    const gaveUp = Array.isArray(slides.gaveUp) ? slides.gaveUp : [];
    if (gaveUp.length) {
      const one = gaveUp.length === 1;
      out.push((one ? 'slide ' : 'slides ') + numbers(gaveUp) + ' could not be read and ' + (one ? 'is' : 'are') + ' not in the file');
    }
    if (slides.stopped) {
      const n = Number.isInteger(slides.stopped.at) ? slides.stopped.at : 0;
      const left = Array.isArray(slides.notReached) ? slides.notReached : [];
      out.push('it ran out of time after ' + n + plural(n, ' slide', ' slides')
        + (left.length ? '; slides ' + numbers(left) + ' were not read' : ''));
    }
    const failed = stats && Array.isArray(stats.failed) ? stats.failed : [];
    if (failed.length) {
      const where = [...new Set(failed.map((f) => f && f.slide).filter(Number.isInteger))].sort((a, b) => a - b);
      out.push(failed.length + plural(failed.length, ' object', ' objects') + ' could not be written'
        + (where.length ? ' (' + plural(where.length, 'slide ', 'slides ') + numbers(where) + ')' : ''));
    }
    return out;
  }

  // The invisible text layer drawn into a PDF document of the page's library (`pdf.text`), in its current
  // font; the PDF export itself sends the same runs to the back end's page writer.
  function drawTextLayer(pdf, described, boxW, boxH, offset) {
    const Pages = global('PdfPages');
    const runs = Pages ? Pages.textRuns(described, boxW, boxH, offset) : [];
    const raw = pdf.internal && typeof pdf.internal.write === 'function' ? (op) => pdf.internal.write(op) : null;
    pdf.saveGraphicsState();
    try {
      pdf.setTextColor(0, 0, 0);
      if (raw) raw('3 Tr');
      for (const r of runs) {
        pdf.setFontSize(r.size);
        pdf.text(r.text, r.x, r.y, r.maxWidth > 0 ? { renderingMode: 'invisible', maxWidth: r.maxWidth } : { renderingMode: 'invisible' });
      }
      if (raw) raw('0 Tr');
    } finally {
      pdf.restoreGraphicsState();
    }
    return runs.length;
  }

  // html2canvas draws transparent: a slide without a background of its own would be black as JPEG.
  function jpegOnWhite(canvas) {
    const flat = document.createElement('canvas');
    flat.width = canvas.width;
    flat.height = canvas.height;
    const g = flat.getContext('2d');
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, flat.width, flat.height);
    g.drawImage(canvas, 0, 0);
    return flat.toDataURL('image/jpeg', JPEG_QUALITY);
  }

  // Page pictures are encoded in the JPEG worker while the next slide is drawn. Where the browser has no
  // such worker, or the worker fails or does not answer a picture, that picture is encoded here as before.
  const JPEG_WORKER = 'jpeg-worker.js';
  const WORKER_WAIT_MS = 60000;
  function pageEncoder() {
    let worker = null;
    try {
      if (typeof Worker === 'function' && typeof OffscreenCanvas === 'function' && typeof createImageBitmap === 'function') {
        worker = new Worker(new URL(JPEG_WORKER, document.baseURI).href);
      }
    } catch (_) {
      worker = null;
    }
    const pending = new Map();
    const started = new Map();
    let nextId = 1;
    const stop = () => {
      for (const p of pending.values()) {
        clearTimeout(p.timer);
        p.resolve(null);
      }
      pending.clear();
      if (worker) worker.terminate();
      worker = null;
    };
    if (worker) {
      worker.addEventListener('message', (e) => {
        const m = e.data;
        const p = m && typeof m === 'object' ? pending.get(m.id) : null;
        if (!p) return;
        pending.delete(m.id);
        clearTimeout(p.timer);
        p.resolve(m.bytes instanceof Uint8Array && m.bytes.length ? m.bytes : null);
      });
      // The worker's file did not load or its thread failed: what it holds is encoded here.
      worker.addEventListener('error', stop);
    }
    async function inWorker(canvas) {
      if (!worker) return null;
      let bitmap = null;
      try {
        bitmap = await createImageBitmap(canvas);
      } catch (_) {
        return null;
      }
      if (!worker) {
        bitmap.close();
        return null;
      }
      const id = nextId++;
      return new Promise((resolve) => {
        const timer = setTimeout(() => {
          pending.delete(id);
          resolve(null);
        }, WORKER_WAIT_MS);
        pending.set(id, { resolve, timer });
        try {
          worker.postMessage({ id, bitmap, quality: JPEG_QUALITY }, [bitmap]);
        } catch (_) {
          pending.delete(id);
          clearTimeout(timer);
          resolve(null);
        }
      });
    }
    return {
      start(canvas) {
        if (canvas && !started.has(canvas)) started.set(canvas, inWorker(canvas));
      },
      // The JPEG of a page picture: the worker's bytes, or a data address made here.
      async jpeg(canvas) {
        const bytes = started.has(canvas) ? await started.get(canvas) : null;
        started.delete(canvas);
        return bytes || jpegOnWhite(canvas);
      },
      // A picture no page takes: its encoding is not waited for and the canvas is let go.
      drop(canvas) {
        started.delete(canvas);
      },
      close() {
        stop();
        started.clear();
      },
    };
  }

  function createExporter(ctx) {
    const invoke = ctx.invoke;
    const log = (...a) => {
      try { ctx.log(...a); } catch (_) { /* the log is not worth an export */ }
    };
    const toast = (m, t) => {
      try { ctx.toast(m, t); } catch (_) { /* nor is a notice */ }
    };
    const el = (id) => (typeof ctx.el === 'function' ? ctx.el(id) : null);
    const sizes = Array.isArray(ctx.pdfSizes) ? ctx.pdfSizes : [];
    const title = () => {
      const p = typeof ctx.getPresentation === 'function' ? ctx.getPresentation() : null;
      return p && typeof p.title === 'string' && p.title.trim() ? p.title.trim() : 'presentation';
    };
    const status = (text) => {
      // A count still waiting to be shown is not shown after the end.
      if (!text && progressTimer) {
        clearTimeout(progressTimer);
        progressTimer = null;
        progressNext = null;
      }
      const bar = el('status-export');
      if (!bar) return;
      bar.textContent = text || '';
      bar.hidden = !text;
    };
    // The count changes a few times a second at most: each change repaints the window, which on a machine
    // drawing in software cost as much as a slide.
    const PROGRESS_MS = 250;
    let progressShown = 0;
    let progressNext = null;
    let progressTimer = null;
    const progress = (current, total) => {
      progressNext = 'Exporting ' + current + '/' + total + '...';
      if (progressTimer) return;
      const show = () => {
        progressTimer = null;
        progressShown = Date.now();
        if (progressNext) status(progressNext);
        progressNext = null;
      };
      const wait = progressShown + PROGRESS_MS - Date.now();
      if (wait <= 0) show();
      else progressTimer = setTimeout(show, wait);
    };

    async function describeAllSlides(onProgress, width, height, captureImages, slideInches, limits) {
      const w = width || 1920;
      const h = height || 1080;
      const l = limits || {};
      const Frames = global('RenderFrame');
      const Pass = global('DescribePass');
      if (!Frames || !Pass || typeof Pass.describeSlides !== 'function') throw new Error(NO_RENDERER);
      if (typeof ctx.isDirty === 'function' && ctx.isDirty() && !(await ctx.saveCurrentSlide())) throw new Error(NOT_SAVED);
      await invoke('save_presentation');
      const count = await invoke('get_total_slides');
      const transform = typeof l.transformHtml === 'function' ? l.transformHtml : null;
      const onPicture = typeof l.onPicture === 'function' ? l.onPicture : null;
      const onSlide = typeof l.onSlide === 'function' ? l.onSlide : null;
      // The shell's render views where the program has them (each slide in a web process of its own, drawn
      // by the engine); the isolated frames of this page otherwise.
      const Views = global('RenderView');
      const renderer = Views && Views.available() ? Views.renderer({ lanes: Views.lanes() }) : Frames.renderer();
      if (typeof l.onRenderer === 'function') l.onRenderer(renderer);
      const slides = await Pass.describeSlides({
        count,
        renderW: Math.round(w / 2),
        renderH: Math.round(h / 2),
        captureImages: !!captureImages,
        slideInches: slideInches || null,
        shouldCancel: typeof l.shouldCancel === 'function' ? l.shouldCancel : null,
        onProgress: typeof onProgress === 'function' ? onProgress : null,
        getSlide: async (index) => {
          const html = await invoke('get_slide', { index });
          return transform ? transform(html) : html;
        },
        renderer,
        prepare: true,
        // What the PowerPoint writer reads of a slide beyond its description (its animations, what it would
        // drop), which a PDF page has no use for.
        inspect: !captureImages,
        scan: !captureImages,
        map: !captureImages,
        // A PDF page is the slide's picture: no element pictures, and no picture of a slide whose scripts had
        // to be turned off (such a slide is named as not in the file).
        elementPictures: !captureImages,
        wholePictures: !captureImages,
        onPicture,
        onSlide,
        log,
      });
      slides.total = count;
      slides.renderer = renderer;
      const transitions = global('Transitions');
      // Asked all at once: one answer at a time cost a round trip a slide.
      const infos = await Promise.all(slides.map((m) => new Promise((r) => r(invoke('get_slide_info', { index: m.index })))
        .then((info) => ({ info }), () => null)));
      slides.forEach((m, i) => {
        if (!infos[i]) { m.transition = null; return; }
        const info = infos[i].info;
        m.transition = transitions ? transitions.resolve(info && info.transition) : null;
        if (info && typeof info.notes === 'string' && info.notes.trim()) m.notes = info.notes;
      });
      return slides;
    }

    // ---- PDF ----

    function modal() {
      return el('pdf-export-modal');
    }

    function buildModal(root) {
      root.textContent = '';
      root.className = 'modal';
      const dialog = document.createElement('div');
      dialog.className = 'modal-dialog';
      dialog.setAttribute('role', 'dialog');
      dialog.setAttribute('aria-labelledby', 'pdf-export-title');
      const header = document.createElement('div');
      header.className = 'modal-header';
      const h = document.createElement('h2');
      h.id = 'pdf-export-title';
      h.textContent = 'Export as PDF';
      const close = document.createElement('button');
      close.type = 'button';
      close.className = 'modal-close';
      close.id = 'pdf-export-close';
      close.setAttribute('aria-label', 'Close');
      close.textContent = '\u00d7';
      header.append(h, close);
      const body = document.createElement('div');
      body.className = 'modal-body';
      const warning = document.createElement('p');
      warning.id = 'pdf-export-warning';
      warning.className = 'modal-warning';
      warning.hidden = true;
      warning.textContent = 'A PDF cannot carry audio, so this deck\'s narration and its timings will not be in the file. '
        + 'Export the audio on its own from the File page if you need it.';
      const sizeLabel = document.createElement('label');
      sizeLabel.textContent = 'Slide Size';
      const select = document.createElement('select');
      select.id = 'pdf-export-size';
      sizeLabel.appendChild(select);
      const custom = document.createElement('div');
      custom.id = 'pdf-export-custom';
      custom.hidden = true;
      const field = (id, text, value, min, max) => {
        const label = document.createElement('label');
        label.textContent = text;
        const input = document.createElement('input');
        input.type = 'number';
        input.id = id;
        input.value = String(value);
        input.min = String(min);
        input.max = String(max);
        label.appendChild(input);
        custom.appendChild(label);
      };
      field('pdf-export-width', 'Width (px)', 1920, 100, 7680);
      field('pdf-export-height', 'Height (px)', 1080, 100, 4320);
      body.append(warning, sizeLabel, custom);
      const footer = document.createElement('div');
      footer.className = 'modal-footer';
      const cancel = document.createElement('button');
      cancel.type = 'button';
      cancel.id = 'pdf-export-cancel';
      cancel.className = 'btn-secondary';
      cancel.textContent = 'Cancel';
      const go = document.createElement('button');
      go.type = 'button';
      go.id = 'pdf-export-go';
      go.className = 'btn-primary';
      go.textContent = 'Export';
      footer.append(cancel, go);
      dialog.append(header, body, footer);
      root.appendChild(dialog);
      const hide = () => { root.hidden = true; };
      close.addEventListener('click', hide);
      cancel.addEventListener('click', hide);
      go.addEventListener('click', () => { exportToPdf(); });
      select.addEventListener('change', () => { custom.hidden = select.value !== 'custom'; });
      root.__qvBuilt = true;
    }

    async function showPdfExportModal() {
      const root = modal();
      if (!root) throw new Error('the PDF dialog is missing from the page');
      if (!root.__qvBuilt) buildModal(root);
      const warning = el('pdf-export-warning');
      try {
        const n = await invoke('get_narration');
        warning.hidden = !(n && typeof n.file === 'string' && n.file);
      } catch (_) {
        warning.hidden = true;
      }
      const select = el('pdf-export-size');
      select.textContent = '';
      sizes.forEach((s, i) => {
        const o = document.createElement('option');
        o.value = String(i);
        o.textContent = s.label;
        select.appendChild(o);
      });
      const c = document.createElement('option');
      c.value = 'custom';
      c.textContent = 'Custom';
      select.appendChild(c);
      let deck = null;
      try {
        const stored = await invoke('get_slide_size');
        const lib2 = global('SlideSize');
        if (stored && lib2) {
          const n = lib2.normalise(stored);
          deck = { w: Math.round(n.width), h: Math.round(n.height) };
        }
      } catch (_) {
        deck = null;
      }
      const wField = el('pdf-export-width');
      const hField = el('pdf-export-height');
      const preset = deck ? sizes.findIndex((s) => s.width === deck.w && s.height === deck.h) : -1;
      if (deck && preset < 0) {
        select.value = 'custom';
        wField.value = String(deck.w);
        hField.value = String(deck.h);
      } else {
        const fallback = sizes.findIndex((s) => s.width === 1920 && s.height === 1080);
        select.value = String(preset >= 0 ? preset : Math.max(0, fallback));
        // A later switch to Custom starts from this deck's size, not from the one opened before.
        wField.value = String(deck ? deck.w : 1920);
        hField.value = String(deck ? deck.h : 1080);
      }
      el('pdf-export-custom').hidden = select.value !== 'custom';
      root.hidden = false;
    }

    function getPdfExportSize() {
      const select = el('pdf-export-size');
      const value = select ? select.value : '';
      if (value === 'custom' || !sizes[Number(value)]) {
        const read = (id, fallback) => {
          const n = parseInt(el(id) ? el(id).value : '', 10);
          return Number.isFinite(n) && n > 0 ? n : fallback;
        };
        const pxW = value === 'custom' ? read('pdf-export-width', 1920) : 1920;
        const pxH = value === 'custom' ? read('pdf-export-height', 1080) : 1080;
        return { pxW, pxH, mmW: pxW * MM_PER_PX, mmH: pxH * MM_PER_PX };
      }
      const s = sizes[Number(value)];
      return { pxW: s.width, pxH: s.height, mmW: s.mmWidth, mmH: s.mmHeight };
    }

    async function exportToPdf(options) {
      const conv = options && options.convert === true ? options : null;
      const collect = conv && Array.isArray(conv.collect) ? conv.collect : null;
      const encoder = pageEncoder();
      let session = null;
      let renderer = null;
      const endRenderer = async () => {
        const r = renderer;
        renderer = null;
        if (r && typeof r.end === 'function') await r.end();
      };
      try {
        let size;
        if (conv) {
          let stored = null;
          try { stored = await invoke('get_slide_size'); } catch (_) { stored = null; }
          const SizeLib = global('SlideSize');
          const n = stored && SizeLib ? SizeLib.normalise(stored) : { width: 1920, height: 1080 };
          const pxW = Math.round(n.width);
          const pxH = Math.round(n.height);
          size = { pxW, pxH, mmW: pxW * MM_PER_PX, mmH: pxH * MM_PER_PX };
        } else {
          size = getPdfExportSize();
          const root = modal();
          if (root) root.hidden = true;
          toast('Rendering slides for PDF...', 'info');
        }
        // Pages the deck does not have are refused before any slide is drawn.
        if (conv && Array.isArray(conv.pages) && conv.pages.length) {
          const count = await invoke('get_total_slides');
          if (Number.isInteger(count) && !conv.pages.some((p) => Number.isInteger(p) && p >= 1 && p <= count)) {
            throw new Error('none of the pages asked for is in the deck, which has ' + count + ' slides');
          }
        }
        const Pages = global('PdfPages');
        if (!Pages) throw new Error('the PDF page writer is not loaded');
        const notesPages = !!(conv && conv.notes);
        const [pageW, pageH] = notesPages
          ? (Array.isArray(conv.paperMm) && conv.paperMm.length === 2 ? conv.paperMm : A4_PORTRAIT)
          : [size.mmW, size.mmH];
        const wanted = conv && Array.isArray(conv.pages) && conv.pages.length ? new Set(conv.pages) : null;
        // The back end writes each page as it comes, with the deck's transitions and timings and the text
        // font, so nothing of a page stays here once it is sent. It is begun at the first page: the deck has
        // been saved by then, so the transitions are the ones the person sees.
        let transitions = false;
        let pages = null;
        const begin = async () => {
          const begun = await invoke('pdf_pages_begin', { autoAdvanceSeconds: null });
          session = begun.session;
          if (Number.isFinite(begun.fontBytes)) log('pdf text font: ' + Math.round(begun.fontBytes / 1024) + ' KB');
          else log('pdf text font: none found, using Helvetica');
          transitions = !begun.presentation;
          if (!transitions) log('pdf presentation features failed, exporting plain:', begun.presentation);
          pages = Pages.stream({ invoke, session, encode: (canvas) => encoder.jpeg(canvas), send: heldPicture });
        };
        // The engine's picture of a slide (a render view's) is held by the shell, which hands it to the page
        // writer itself: its bytes never come to the page. A canvas goes the page writer's own way.
        const handle = (picture) => picture && Number.isInteger(picture.picture) && renderer && typeof renderer.page === 'function';
        const heldPicture = async (index, page, picture) => {
          if (handle(picture)) return renderer.page(picture.picture, { session, deckIndex: index, page });
          const jpeg = Pages.bytesOf(await encoder.jpeg(picture));
          if (!jpeg) throw new Error('the picture of slide ' + (index + 1) + ' could not be encoded');
          return invoke('pdf_pages_add', { session, deckIndex: index, page, jpeg });
        };
        let pictured = 0;
        const onSlide = async (s) => {
          const picture = s.image;
          // What the PowerPoint road keeps of a slide is of no use to a page: only the index stays.
          for (const k of ['image', 'shapes', 'slideScan', 'dropped']) delete s[k];
          const described = s.described;
          delete s.described;
          if (!picture) return;
          pictured++;
          if (wanted && !wanted.has(s.index + 1)) {
            if (handle(picture)) await renderer.take(picture.picture).catch(() => null);
            else encoder.drop(picture);
            return;
          }
          let page;
          if (notesPages) {
            let notes = null;
            try {
              const info = await invoke('get_slide_info', { index: s.index });
              if (info && typeof info.notes === 'string' && info.notes.trim()) notes = info.notes;
            } catch (_) {
              notes = null;
            }
            page = Pages.notesPage(pageW, pageH, size.mmH / size.mmW, described, notes);
          } else {
            page = Pages.slidePage(pageW, pageH, described);
          }
          if (!pages) await begin();
          await pages.add(s.index, page, picture);
        };
        let slides;
        try {
          slides = await describeAllSlides(progress, size.pxW, size.pxH, true, null,
            { transformHtml: conv && typeof conv.transformHtml === 'function' ? conv.transformHtml : null,
              onPicture: (canvas) => encoder.start(canvas), onRenderer: (r) => { renderer = r; }, onSlide });
        } finally {
          status('');
        }
        const sent = pages ? await pages.done() : { pages: 0, indexes: [], runs: 0, cut: [] };
        // Every page is with the writer: the render views (and their processes) go before any dialog.
        await endRenderer();
        if (!pictured) {
          if (conv) throw new Error('the deck has no slides to print');
          toast('No slides to export', 'error');
          return undefined;
        }
        const total = Number.isInteger(slides.total) ? slides.total : slides.length;
        if (!sent.pages) throw new Error('none of the pages asked for is in the deck, which has ' + total + ' slides');
        const runs = sent.runs;
        const cutNotes = sent.cut;
        // What the file lacks, so that nothing leaves it silently.
        const written = new Set(sent.indexes);
        const absent = [];
        for (let i = 0; i < total; i++) if (!written.has(i) && (!wanted || wanted.has(i + 1))) absent.push(i);
        const missing = [];
        if (absent.length) {
          const one = absent.length === 1;
          missing.push((one ? 'slide ' : 'slides ') + numbers(absent) + ' could not be drawn and ' + (one ? 'is' : 'are') + ' not in the file');
        }
        for (const c of cutNotes) {
          missing.push('the notes of slide ' + (c.index + 1) + ' do not fit on its page: ' + c.lines
            + plural(c.lines, ' line is', ' lines are') + ' left out');
        }
        if (conv) {
          const ending = session;
          session = null;
          await invoke('pdf_pages_write_granted', { session: ending, path: conv.path });
          if (collect) for (const m of missing) collect.push({ kind: 'lost', what: capital(m) + '.' });
          return { pages: sent.pages };
        }
        const ending = session;
        session = null;
        const path = await invoke('pdf_pages_save', { session: ending, defaultName: title() + '.pdf', filterName: 'PDF Document',
          filterExt: ['pdf'] });
        if (path) {
          const said = [];
          if (transitions) said.push('transitions');
          if (runs > 0) said.push(runs + ' searchable text runs');
          let text = said.length ? 'Exported to PDF with ' + said.join(' and ') : 'Exported to PDF';
          if (missing.length) text += '. Not in the file: ' + missing.join('; ') + '.';
          toast(text, missing.length ? 'error' : 'success');
        }
        if (typeof ctx.markClean === 'function') ctx.markClean();
        return undefined;
      } catch (e) {
        log('PDF export failed:', errText(e));
        if (conv) throw e;
        toast('Failed to export PDF: ' + errText(e), 'error');
        return undefined;
      } finally {
        encoder.close();
        await endRenderer();
        // An export that stopped before its end lets the back end drop what it wrote.
        if (session !== null) invoke('pdf_pages_abort', { session }).catch(() => {});
      }
    }

    // ---- PowerPoint ----

    async function exportToPptx(options) {
      const o = options && typeof options === 'object' && !(typeof Event !== 'undefined' && options instanceof Event) ? options : {};
      const strict = o.strict === true;
      const conv = o.convert === true;
      const collect = Array.isArray(o.collect) ? o.collect : null;
      let cancelled = false;
      let renderer = null;
      const onKey = (e) => {
        if (e.key === 'Escape') cancelled = true;
      };
      window.addEventListener('keydown', onKey, true);
      try {
        if (!conv) toast('Building PowerPoint objects... (Esc cancels)', 'info');
        let stored = null;
        try { stored = await invoke('get_slide_size'); } catch (e) { log('slide size unreadable:', errText(e)); stored = null; }
        const SizeLib = global('SlideSize');
        const Plan = global('ExportPlan');
        const Engine = global('ExportEngine');
        if (!Plan || !Engine) throw new Error(NO_RENDERER);
        const n = stored && SizeLib ? SizeLib.normalise(stored) : { width: 1920, height: 1080 };
        let keepPptx = false;
        try { keepPptx = !!(await invoke('keeps_pptx_source')); } catch (_) { keepPptx = false; }
        // Rebuilt on a kept original, the file keeps the original's page where the deck's is the same
        // shape: the original's slides fit only the page they were drawn on. Every road asks, since a deck
        // opened from its own file knows the original only through the back end.
        let page = Plan.pageFor(stored);
        if (keepPptx) {
          let own = null;
          try { own = await invoke('kept_pptx_slide_size'); } catch (e) { log('kept page unreadable:', errText(e)); }
          const w = own && own.cx / EMU_PER_INCH;
          const h = own && own.cy / EMU_PER_INCH;
          const deckPage = page || { w: 13.333, h: 7.5 };
          // A custom page imported from the original holds its size in whole pixels, which can round
          // its shape by more than the tolerance on a small page.
          const samePixels = own && Math.round(own.cx / EMU_PER_PX) === Math.round(n.width)
            && Math.round(own.cy / EMU_PER_PX) === Math.round(n.height);
          if (w > 0 && h > 0 && (Math.abs(w / h - deckPage.w / deckPage.h) < 0.002 || samePixels)) page = { w, h };
        }
        let slides;
        try {
          slides = await describeAllSlides(progress, Math.round(n.width), Math.round(n.height), false, page,
            { shouldCancel: () => cancelled, onRenderer: (r) => { renderer = r; } });
        } finally {
          status('');
        }
        if (slides.stopped && conv) throw new Error('the export stopped: ' + (slides.stopped.reason || 'unknown'));
        if (slides.stopped && slides.stopped.reason === 'cancelled') {
          const done = slides.stopped.at;
          toast('Export cancelled after ' + done + ' of ' + (done + slides.notReached.length) + ' slides. Nothing was written.', 'info');
          return false;
        }
        if (!slides.length) {
          const why = slides.gaveUp.length ? 'No slide could be read' : 'No slides to export';
          if (conv) throw new Error(why);
          toast(why, 'error');
          return false;
        }
        let hidden = null;
        try {
          const show = await invoke('get_show_setup');
          hidden = Array.isArray(show && show.hidden) ? show.hidden : [];
        } catch (_) {
          hidden = null;
        }
        let lengths = [];
        try {
          const l = await invoke('narration_slide_lengths');
          lengths = Array.isArray(l) ? l : [];
        } catch (_) {
          lengths = [];
        }
        let sections = null;
        try {
          const count = await invoke('get_total_slides');
          const Sections = global('DeckSections');
          const infos = await Promise.all(Array.from({ length: count }, (_, index) => invoke('get_slide_info', { index })));
          const names = infos.map((info) => Sections.nameOf(info));
          sections = Sections.pptxNames(names);
        } catch (_) {
          sections = null;
        }
        const plan = Plan.build({ storedSize: stored, slides, lengths, hidden: hidden || [], sections: sections || [] });
        let positions = [];
        let slideIds = [];
        try {
          const ids = await invoke('get_slide_ids');
          positions = slides.map((s) => s.index);
          slideIds = positions.map((p) => (Array.isArray(ids) ? ids[p] : null) || null);
        } catch (_) {
          positions = [];
          slideIds = [];
        }
        const inFile = slides.map((s) => s.index);
        const presentation = typeof ctx.getPresentation === 'function' ? ctx.getPresentation() || {} : {};
        const built = await Engine.buildPptx(slides, { keepPptx, title: presentation.title, author: presentation.author,
          slideInches: page, slideIds, stored: true });
        const stats = built.stats;
        let data = new Uint8Array(built.data);
        const carriedTransitions = plan.transitions.filter((t) => t && t !== 'none').length;
        const carriedTimings = plan.advanceMs.filter((ms) => ms != null).length;
        let transitionsFailed = false;
        try {
          data = await invoke('add_pptx_transitions', { data, transitions: plan.transitions, advanceMs: plan.advanceMs });
        } catch (e) {
          log('transitions could not be added:', errText(e));
          transitionsFailed = true;
        }
        let commentsFailed = false;
        try {
          const comments = (await Promise.all(inFile.map((index) => invoke('get_comments', { index })))).map((c) => c || []);
          if (comments.some((c) => c.length)) data = await invoke('add_pptx_comments', { data, comments });
        } catch (e) {
          log('comments could not be added:', errText(e));
          commentsFailed = true;
        }
        let keepReport = null;
        let keepError = null;
        // A save back over the file the deck came from asks even when no original is kept, so the
        // report can say why every slide was written from the deck.
        if (keepPptx || strict) {
          try {
            const kept = await invoke('keep_pptx_source', { data, slides: inFile });
            data = kept.data;
            keepReport = kept.report || null;
          } catch (e) {
            keepError = errText(e);
          }
        }
        // The back end's passes deflate the package they are given stored; where none ran, the page does.
        const deflated = await Engine.deflate(data);
        if (deflated !== data) data = new Uint8Array(deflated);
        const missing = missingFrom(slides, stats);
        if (keepError) missing.push('the PowerPoint original could not be used (' + keepError + '), so every slide is written from the deck');
        if (transitionsFailed) missing.push('transitions and timings could not be added');
        if (commentsFailed) missing.push('the review comments could not be added');
        if (hidden === null) missing.push('which slides are hidden could not be read, so any hidden slide is written as visible');
        if (sections === null) missing.push('the sections could not be read, so the file has none');
        if (strict && missing.length) {
          toast('Nothing was written: ' + missing.join('; '), 'error');
          return false;
        }
        let written = false;
        try {
          if (o.path) {
            await invoke('write_granted_export', { path: o.path, data });
            written = true;
          } else {
            const path = await invoke('save_export_file', { data, defaultName: title() + '.pptx',
              filterName: 'PowerPoint Presentation', filterExt: ['pptx'] });
            written = !!path;
          }
          if (written) {
            const lines = missing.map((m) => ({ id: 'missing', text: capital(m) + '.', fate: 'lost' }));
            const covered = new Set(['gave-up', 'stopped', 'failed']);
            lines.push(...Plan.lines(stats).filter((l) => !covered.has(l.id)));
            if (carriedTimings > 0 && !transitionsFailed) {
              lines.push({ id: 'narration', text: carriedTimings + plural(carriedTimings, ' slide timing is', ' slide timings are') + ' carried, but not the audio itself: export it separately.' });
            }
            const shortBy = transitionsFailed ? carriedTransitions : 0;
            if (shortBy > 0) lines.push({ id: 'transitions', text: shortBy + plural(shortBy, ' transition', ' transitions') + ' could not be written.' });
            if (keepReport && keepReport.notKept) {
              lines.push({ id: 'original', text: 'The PowerPoint original was not used (' + keepReport.notKept + '): every slide is written from the deck.' });
            }
            if (keepReport) lines.push(...Plan.keptAnimationLines(keepReport));
            for (const r of (keepReport && Array.isArray(keepReport.refused) ? keepReport.refused : [])) {
              lines.push({ id: 'refused', text: 'From the PowerPoint original: ' + r + '.' });
            }
            if (collect) {
              for (const l of lines) collect.push({ kind: l.id === 'missing' ? 'lost' : 'changed', what: l.text });
            }
            const headline = 'Exported ' + stats.native + plural(stats.native, ' editable object', ' editable objects');
            if (!lines.length) {
              if (!conv) toast(headline, 'success');
            } else if (!conv) {
              const kind = missing.length ? 'error' : 'info';
              const things = lines.length + plural(lines.length, ' thing differs', ' things differ');
              if (o.report === false) {
                toast(headline + '. ' + things + ' from the deck, as at the first save.', kind);
              } else {
                toast(headline + '. ' + things + ' from the deck; see the list.', kind);
                const Report = global('ImportReport');
                if (Report) {
                  await Report.show(document, { slides: slides.length,
                    title: 'Exported ' + slides.length + plural(slides.length, ' slide', ' slides') + '. Some of it is not in the file as it was.',
                    intro: 'The deck is untouched. The PowerPoint file differs from it in these ways:', lines, skipped: [] });
                }
              }
            }
          }
        } finally {
          if (o.path) {
            if (typeof ctx.showSaveStatus === 'function') ctx.showSaveStatus();
          } else if (typeof ctx.markClean === 'function') {
            ctx.markClean();
          }
        }
        return written;
      } catch (e) {
        log('PowerPoint export failed:', errText(e));
        if (conv) throw e;
        toast('Failed to export PowerPoint: ' + errText(e), 'error');
        return false;
      } finally {
        window.removeEventListener('keydown', onKey, true);
        // The build may have drawn slides again as pictures: only now are the render views done with.
        if (renderer && typeof renderer.end === 'function') await renderer.end();
      }
    }

    return Object.freeze({ describeAllSlides, showPdfExportModal, getPdfExportSize, exportToPdf, exportToPptx,
      drawTextLayer, missingFrom });
  }

  return Object.freeze({ createExporter });
})();
