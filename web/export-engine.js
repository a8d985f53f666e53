// Export engine: builds PowerPoint bytes from mapped slides with the PowerPoint writer library, marking what
// the library has no option for, then runs the package passes (PptxPasses) that write it. Its API also names
// the passes and the package helpers its callers and tests use.
'use strict';

const ExportEngine = (() => {
  const {
    counter, OpenPackage, openPackage, packageBytes, hasStoredParts, deflate
  } = PptxPackage;
  const {
    M, EMU_PER_PT, ANIM_DEFAULT_MS, ANIM_OUT, cleanOmml, gradFillXml, recolourXml, cropXml, hlinkFor, animOf,
    scatterAxes, onePprEach, paragraphsBack, equationsInSlide, equationsBack, fitInShape, looksInSlide,
    looksBack, groupsInSlide, groupsBack, picturesInSlide, picturesBack, backgroundsInSlide, backgroundsBack,
    animsInSlide, animsBack, actionsInSlide, actionsBack, unescapeMarks, privateBack, notesInSlide, notesBack,
    typesBack
  } = PptxPasses;

  // ---- building ----
  const WIDE = { w: 13.333, h: 7.5 };
  const copy = (o) => (o == null ? o : JSON.parse(JSON.stringify(o)));
  const PRIVATE_USE = /[\uE000-\uF8FF]/g;
  // The origin mark of a shape a PowerPoint master or layout drew; no origin key has this form.
  const INHERITED_MARK = 'inherited';

  function emitSlide(pptx, slide, mapped, lists, keepPptx) {
    const failures = [];
    if (mapped.background) slide.background = { color: mapped.background };
    for (const shape of mapped.shapes || []) {
      try {
        emitShape(pptx, slide, shape, lists, keepPptx);
      } catch (e) {
        failures.push({ id: shape.id, type: shape.type, reason: (e && e.reason) || shape.reason || null,
          error: String((e && e.message) || e) });
      }
    }
    return failures;
  }
  function nameMarks(shape, lists, keepPptx) {
    const opts = shape.type === 'fallbackImage' ? shape.box : shape.opts;
    let name = (opts && opts.objectName) || '';
    const look = shape.look || null;
    if (look && (look.columns || look.fit)) {
      const count = look.columns ? look.columns.count : 1;
      const gap = Math.round(Math.max(0, look.columns ? look.columns.gapPt : 0) * EMU_PER_PT);
      const f = look.fit;
      const fit = f && f.scale >= 5000 && f.scale <= 100000 && f.less >= 0 && f.less <= 90000 ? f : null;
      if (((count >= 2 && count <= 16) || (count === 1 && fit)) && Number.isFinite(gap)) {
        name += M.COL_OPEN + count + ',' + gap + (fit ? ',' + fit.scale + ',' + fit.less : '') + M.COL_CLOSE;
      }
    }
    if (keepPptx && shape.pptx) name += M.PPX_OPEN + String(shape.pptx).replace(PRIVATE_USE, '') + M.PPX_CLOSE;
    // What the original's master or layout draws: the keep writer leaves it to them on a slide it rebuilds.
    if (keepPptx && shape.inherited) name += M.PPX_OPEN + INHERITED_MARK + M.PPX_CLOSE;
    if (shape.anim && animOf(shape.anim)) name += M.ANIM_OPEN + (lists.anims.push(shape.anim) - 1) + M.ANIM_CLOSE;
    if (shape.type === 'image' && (shape.recolour || shape.crop)) {
      const effects = recolourXml(shape.recolour);
      const crop = cropXml(shape.crop);
      if (effects || crop) name += M.PIC_OPEN + (lists.pictures.push({ effects, crop }) - 1) + M.PIC_CLOSE;
    }
    if ((shape.type === 'shape' || shape.type === 'text' || shape.type === 'bullets') && shape.gradient) {
      const gradFill = gradFillXml(shape.gradient);
      if (gradFill) name += M.PIC_OPEN + (lists.pictures.push({ gradFill }) - 1) + M.PIC_CLOSE;
    }
    if (shape.group != null) {
      let n = lists.groups.indexOf(shape.group);
      if (n < 0) n = lists.groups.push(shape.group) - 1;
      name += M.GRP_OPEN + n + M.GRP_CLOSE;
    }
    if (shape.action) name += M.ACT_OPEN + (lists.actions.push({ action: shape.action, tip: shape.actionTip || null }) - 1) + M.ACT_CLOSE;
    return name;
  }
  function emitShape(pptx, slide, shape, lists, keepPptx) {
    const name = nameMarks(shape, lists, keepPptx);
    const opts = copy(shape.type === 'fallbackImage' ? shape.box : shape.opts) || {};
    if (name) opts.objectName = name;
    const smallCaps = !!(shape.look && shape.look.smallCaps);
    switch (shape.type) {
      case 'text': {
        if (shape.runs) {
          const runs = shape.runs.map((r) => {
            const o = copy(r.options) || {};
            let text = r.text;
            if (r.omml != null) {
              if (cleanOmml(r.omml) != null) {
                text = M.EQ_OPEN + (lists.equations.push({ omml: r.omml, text: r.text }) - 1) + M.EQ_CLOSE;
                return { text, options: o };
              }
              lists.degraded['equation-source'] = (lists.degraded['equation-source'] || 0) + 1;
            }
            if (r.link && r.omml == null) text = M.ACT_OPEN + (lists.actions.push({ action: r.link.action, tip: r.link.tip || null }) - 1) + M.ACT_CLOSE + text;
            if ((smallCaps || r.smallCaps) && r.omml == null) text = M.SC_MARK + text;
            if (r.bulletLook) text = M.BU_OPEN + (lists.bulletLooks.push(r.bulletLook) - 1) + M.BU_CLOSE + text;
            return { text, options: o };
          });
          slide.addText(runs, opts);
        } else {
          const text = smallCaps ? shape.text.split('\n').map((l) => (l ? M.SC_MARK + l : l)).join('\n') : shape.text;
          slide.addText(text, opts);
        }
        return;
      }
      case 'bullets': {
        const items = shape.items.map((item, i) => {
          const look = shape.itemLooks && shape.itemLooks[i];
          const mark = look ? M.BU_OPEN + (lists.bulletLooks.push(look) - 1) + M.BU_CLOSE : '';
          const o = { bullet: true };
          if (i < shape.items.length - 1) o.breakLine = true;
          return { text: mark + (smallCaps ? M.SC_MARK : '') + item, options: o };
        });
        slide.addText(items, opts);
        return;
      }
      case 'shape': {
        if (!Object.prototype.hasOwnProperty.call(pptx.ShapeType, shape.shapeType)) {
          throw new Error('no PowerPoint shape named ' + shape.shapeType);
        }
        slide.addShape(pptx.ShapeType[shape.shapeType], opts);
        return;
      }
      case 'table':
        slide.addTable(copy(shape.rows), opts);
        return;
      case 'chart': {
        if (!Object.prototype.hasOwnProperty.call(pptx.ChartType, shape.chartType)) {
          throw new Error('no PowerPoint chart type named ' + shape.chartType);
        }
        slide.addChart(pptx.ChartType[shape.chartType], copy(shape.data), opts);
        return;
      }
      case 'image':
        if (shape.data) slide.addImage({ data: shape.data, ...opts });
        return;
      case 'fallbackImage':
        if (!shape.data) throw Object.assign(new Error('no picture could be made'), { reason: shape.reason || 'role-unmapped' });
        slide.addImage({ data: shape.data, ...opts });
        return;
      default:
        throw new Error('no PowerPoint object for ' + shape.type);
    }
  }

  function layoutFor(inches) {
    const w = inches && inches.w > 0 ? inches.w : WIDE.w;
    const h = inches && inches.h > 0 ? inches.h : WIDE.h;
    const name = w === WIDE.w && h === WIDE.h ? 'WIDE16x9' : 'DECK_' + Math.round(w * 1000) + 'x' + Math.round(h * 1000);
    return { name, width: w, height: h };
  }
  const sumInto = (into, from) => { for (const [k, v] of Object.entries(from || {})) into[k] = (into[k] || 0) + v; };

  async function buildOnce(mappedSlides, meta = {}) {
    // The writer library comes in with the first PowerPoint export.
    await (typeof EditorLoader !== 'undefined' && typeof EditorLoader.writers === 'function' ? EditorLoader.writers() : null);
    const Writer = typeof PptxGenJS !== 'undefined' ? PptxGenJS : null;
    if (!Writer) throw new Error('The PowerPoint writer is not loaded');
    const pptx = new Writer();
    const layout = layoutFor(meta.slideInches);
    pptx.defineLayout(layout);
    pptx.layout = layout.name;
    if (meta.title) pptx.title = meta.title;
    if (meta.author) pptx.author = meta.author;
    const sections = [];
    for (const m of mappedSlides) if (m.section && !sections.includes(m.section)) sections.push(m.section);
    for (const title of sections) pptx.addSection({ title });
    const lists = { equations: [], actions: [], groups: [], anims: [], bulletLooks: [], pictures: [], backgrounds: [], degraded: {} };
    const scanLib = typeof SlideScan !== 'undefined' ? SlideScan : null;
    const stats = { native: 0, rasterised: 0, notes: 0, slides: 0, failed: [], byReason: {}, degraded: {}, droppedBy: {},
      dropped: 0, slideScan: scanLib ? scanLib.emptyTotal() : null };
    mappedSlides.forEach((m, i) => {
      const slide = pptx.addSlide(m.section ? { sectionTitle: m.section } : undefined);
      lists.backgrounds.push(m.backgroundGradient ? gradFillXml(m.backgroundGradient) : '');
      if (m.hidden) slide.hidden = true;
      const st = m.stats || {};
      stats.native += st.native || 0;
      stats.rasterised += st.rasterised || 0;
      stats.dropped += st.dropped || 0;
      sumInto(stats.byReason, st.byReason);
      sumInto(stats.degraded, st.degraded);
      sumInto(stats.droppedBy, st.droppedBy);
      if (scanLib && m.slideScan) scanLib.add(stats.slideScan, (Number.isInteger(m.index) ? m.index : i) + 1, m.slideScan);
      for (const f of emitSlide(pptx, slide, m, lists, !!meta.keepPptx)) stats.failed.push({ slide: m.index, ...f });
      if (m.notes) {
        try { slide.addNotes(String(m.notes)); stats.notes++; } catch (_) { /* notes are not worth an export */ }
      }
      stats.slides++;
    });
    sumInto(stats.degraded, lists.degraded);
    const written = await pptx.write({ outputType: 'arraybuffer' });
    // The passes share one open package, written once at the end: deflated, or stored where the caller
    // hands it to the back end, which deflates what it is given stored.
    let data = (await openPackage(written)) || written;
    data = await scatterAxes(data);
    data = await paragraphsBack(data);
    data = await equationsBack(data, lists.equations);
    data = await looksBack(data, lists.bulletLooks);
    data = await groupsBack(data, lists.groups);
    data = await picturesBack(data, lists.pictures);
    data = await backgroundsBack(data, lists.backgrounds);
    data = await animsBack(data, lists.anims);
    data = await actionsBack(data, lists.actions, meta.slideIds);
    data = await privateBack(data);
    data = await notesBack(data);
    data = await typesBack(data);
    if (data instanceof OpenPackage) data = await packageBytes(data, meta.stored ? 'STORE' : 'DEFLATE');
    return { data, stats };
  }

  function pictureSlide(data, index, layout) {
    return { background: 'FFFFFF', dropped: [], index, pictured: true,
      shapes: [{ type: 'fallbackImage', id: 'slide-' + index, reason: 'slide-picture', data,
        box: { x: 0, y: 0, w: layout.width, h: layout.height } }],
      stats: { total: 1, native: 0, rasterised: 1, byReason: { 'slide-picture': 1 }, degraded: {}, dropped: 0, droppedBy: {} } };
  }
  const LIST_PROPS = ['gaveUp', 'stopped', 'notReached', 'retried', 'pictured'];
  async function buildPptx(mappedSlides, meta = {}) {
    const first = await buildOnce(mappedSlides, meta);
    for (const k of LIST_PROPS) first.stats[k] = Array.isArray(mappedSlides[k]) ? [...mappedSlides[k]] : [];
    first.stats.rescued = [];
    const bad = [...new Set(first.stats.failed.map((f) => f.slide))];
    if (!bad.length || typeof mappedSlides.pictureOf !== 'function') return first;
    const layout = layoutFor(meta.slideInches);
    const rescued = [];
    const next = mappedSlides.slice();
    for (let i = 0; i < next.length; i++) {
      const m = next[i];
      if (!bad.includes(m.index)) continue;
      let pic = null;
      try { pic = await mappedSlides.pictureOf(m.index); } catch (_) { pic = null; }
      if (typeof pic === 'string') pic = pictureSlide(pic, m.index, layout);
      if (!pic || typeof pic !== 'object' || !Array.isArray(pic.shapes)) continue;
      // The picture takes the slide's place and keeps what belongs to that place in the deck.
      next[i] = { ...pic, index: m.index, transition: m.transition, hidden: m.hidden, section: m.section, notes: m.notes,
        slideScan: m.slideScan };
      rescued.push(m.index);
    }
    if (!rescued.length) return first;
    for (const k of [...LIST_PROPS, 'pictureOf']) if (mappedSlides[k] !== undefined) next[k] = mappedSlides[k];
    next.pictured = [...(Array.isArray(mappedSlides.pictured) ? mappedSlides.pictured : [])];
    for (const r of rescued) if (!next.pictured.includes(r)) next.pictured.push(r);
    const second = await buildOnce(next, meta);
    for (const k of LIST_PROPS) second.stats[k] = Array.isArray(next[k]) ? [...next[k]] : [];
    second.stats.rescued = rescued;
    second.stats.rescuedFrom = first.stats.failed;
    return second;
  }

  return Object.freeze({
    buildPptx, buildOnce, emitSlide, deflate, hasStoredParts, MARKS: M, ANIM_OUT, ANIM_DEFAULT_MS, counter,
    scatterAxes, paragraphsBack, equationsBack, looksBack, groupsBack, picturesBack, backgroundsBack, animsBack,
    actionsBack, privateBack, notesBack, typesBack,
    looksInSlide, onePprEach, groupsInSlide, picturesInSlide, backgroundsInSlide, animsInSlide, actionsInSlide,
    notesInSlide, equationsInSlide, fitInShape, unescapeMarks, gradFillXml, recolourXml, cropXml, hlinkFor, animOf,
    cleanOmml, layoutFor, pictureSlide,
  });
})();
