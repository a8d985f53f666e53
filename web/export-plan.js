// ExportPlan: the glue a PowerPoint export needs between what the deck knows (its stored size, each slide's
// transition, narration lengths, hidden slides, sections) and the slides that came through the describe
// pass, as one pure function; and the lines a person reads about what the file does not carry.
'use strict';

const ExportPlan = (() => {
  const PICTURE_REASONS = Object.freeze({
    'svg-picture': ['drawing', 'drawings'],
    'canvas-picture': ['canvas', 'canvases'],
    'video-poster': ['video (first frame only)', 'videos (first frame only)'],
    'image-not-raster': ['picture in a format PowerPoint does not take', 'pictures in a format PowerPoint does not take'],
    'image-no-source': ['picture with no source', 'pictures with no source'],
    'picture-unread': ['picture from PowerPoint placed in a way PowerPoint has no form for',
      'pictures from PowerPoint placed in a way PowerPoint has no form for'],
    'empty-element': ['box with no text', 'boxes with no text'],
    'shape-unnamed': ['shape PowerPoint has no name for', 'shapes PowerPoint has no name for'],
    'table-empty': ['empty table', 'empty tables'],
    'chart-unbound': ['chart with no data', 'charts with no data'],
    'chart-type-unknown': ['chart of a type PowerPoint has no name for', 'charts of a type PowerPoint has no name for'],
    'role-unmapped': ['other element', 'other elements'],
    'slide-picture': ['whole slide', 'whole slides'],
  });
  const DROPPED_REASONS = Object.freeze({
    'embedded-frame': 'embedded frames', 'embedded-object': 'embedded objects', audio: 'audio',
    'image-not-loaded': 'pictures that did not load',
  });
  const DEGRADED = Object.freeze({
    'equation-source': (n) => n + ' ' + plural(n, 'equation', 'equations') + (n === 1 ? ' is' : ' are')
      + ' written as source text, not as maths.',
    'custom-shape-as-box': (n) => n + ' ' + plural(n, 'hand-drawn shape', 'hand-drawn shapes') + (n === 1 ? ' is' : ' are')
      + ' written as a rectangle (the outline could not be read).',
    'rotation-lost': (n) => n + ' ' + plural(n, 'rotated object', 'rotated objects') + (n === 1 ? ' is' : ' are')
      + ' written upright (skewed, mirrored and SVG objects, and anything inside a rotated group, cannot be turned yet).',
  });

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const plural = (n, one, many) => (n === 1 ? one : many);
  const numbers = (indexes) => indexes.map((i) => i + 1).join(', ');
  const isList = (v) => Array.isArray(v);

  function pageFor(storedSize) {
    if (!storedSize || typeof storedSize !== 'object') return null;
    if (typeof SlideSize === 'undefined' || !SlideSize || typeof SlideSize.pptxInches !== 'function') return null;
    return SlideSize.pptxInches(storedSize);
  }

  // One value per deck slide, looked up by each written slide's own deck index: once a slide is given up on
  // the written slides and the deck's lists no longer line up by position.
  function build(input) {
    const i = input || {};
    const slides = isList(i.slides) ? i.slides : [];
    const lengths = isList(i.lengths) ? i.lengths : [];
    const hidden = i.hidden && !isList(i.hidden) && typeof i.hidden.has === 'function' ? i.hidden
      : new Set(isList(i.hidden) ? i.hidden : []);
    const sections = isList(i.sections) ? i.sections : [];
    const transitions = [];
    const advanceMs = [];
    slides.forEach((s, position) => {
      const at = Number.isInteger(s.index) ? s.index : position;
      transitions.push(typeof s.transition === 'string' && s.transition ? s.transition : null);
      const ms = lengths[at];
      advanceMs.push(typeof ms === 'number' && Number.isFinite(ms) ? ms : null);
      s.hidden = hidden.has(at);
      const name = sections[at];
      s.section = typeof name === 'string' && name ? name : null;
    });
    return { slideInches: pageFor(i.storedSize), transitions, advanceMs };
  }

  function counted(entries, words) {
    return entries.map(([reason, n]) => {
      const w = words(reason);
      return n + ' ' + (n === 1 ? w[0] : w[1]);
    }).join(', ');
  }

  function lines(stats) {
    const st = stats || {};
    const out = [];
    const gaveUp = isList(st.gaveUp) ? st.gaveUp : [];
    if (gaveUp.length) {
      const one = gaveUp.length === 1;
      out.push({ id: 'gave-up', text: (one ? 'Slide ' : 'Slides ') + numbers(gaveUp) + ' could not be read and '
        + (one ? 'is' : 'are') + ' not in the file.' });
    }
    if (st.stopped && typeof st.stopped === 'object') {
      const n = Number.isInteger(st.stopped.at) ? st.stopped.at : 0;
      const left = isList(st.notReached) ? st.notReached : [];
      out.push({ id: 'stopped', text: 'The export stopped (' + (st.stopped.reason === 'budget' ? 'out of time' : 'cancelled')
        + ') after ' + n + ' ' + plural(n, 'slide', 'slides') + '; '
        + (left.length ? 'slides ' + numbers(left) + ' were not read.' : 'nothing was left.') });
    }
    const failed = isList(st.failed) ? st.failed : [];
    if (failed.length) {
      const n = failed.length;
      const where = [...new Set(failed.map((f) => f && f.slide).filter(Number.isInteger))].sort((a, b) => a - b);
      out.push({ id: 'failed', text: n + ' ' + plural(n, 'object', 'objects') + ' could not be written'
        + (where.length ? ' (' + plural(where.length, 'slide ', 'slides ') + numbers(where) + ')' : '') + '.' });
    }
    const pictured = isList(st.pictured) ? st.pictured : [];
    if (pictured.length) {
      const one = pictured.length === 1;
      out.push({ id: 'pictured', text: (one ? 'Slide ' : 'Slides ') + numbers(pictured) + ' could not be read as objects and '
        + (one ? 'is' : 'are') + ' written as one picture each.' });
    }
    for (const [code, n] of Object.entries(st.degraded || {})) {
      if (!(n > 0)) continue;
      out.push({ id: 'degraded:' + code, text: own(DEGRADED, code) ? DEGRADED[code](n)
        : n + ' ' + code + (n === 1 ? '' : 's') + ' written in a plainer form.' });
    }
    const scanRows = (st.slideScan && st.slideScan.rows) || {};
    const scanNames = (id) => !!(scanRows[id] && scanRows[id].count > 0);
    const pictures = Object.entries(st.byReason || {}).filter(([reason, n]) => n > 0 && reason !== 'slide-picture'
      && !(reason === 'canvas-picture' && scanNames('canvas')));
    if (pictures.length) {
      out.push({ id: 'pictures', text: 'Kept as pictures, not editable shapes: '
        + counted(pictures, (r) => (own(PICTURE_REASONS, r) ? PICTURE_REASONS[r] : [r, r + 's'])) + '.' });
    }
    const dropped = Object.entries(st.droppedBy || {}).filter(([reason, n]) => n > 0 && !scanNames(reason));
    if (dropped.length) {
      out.push({ id: 'dropped', text: 'Not written at all: '
        + counted(dropped, (r) => { const w = own(DROPPED_REASONS, r) ? DROPPED_REASONS[r] : r; return [w, w]; }) + '.' });
    }
    if (st.slideScan && typeof SlideScan !== 'undefined' && SlideScan && typeof SlideScan.lines === 'function') {
      out.push(...SlideScan.lines(st.slideScan));
    }
    return out;
  }

  function andList(parts) {
    if (parts.length <= 1) return parts.join('');
    return parts.slice(0, -1).join(', ') + ' and ' + parts[parts.length - 1];
  }

  function keptAnimationLines(report) {
    const r = report || {};
    const count = (v) => (isList(v) ? v.length : Number.isFinite(v) ? v : 0);
    const changed = count(r.animationsChanged);
    const dropped = count(r.animationsDropped);
    const out = [];
    if (changed > 0) {
      out.push({ id: 'animations', text: 'On ' + changed + plural(changed, ' slide', ' slides')
        + ' an animation was changed here, so the animations are written from the deck, not as PowerPoint had them.' });
    }
    if (dropped > 0) {
      out.push({ id: 'animations', text: 'On ' + dropped + plural(dropped, ' slide', ' slides')
        + ' a shape PowerPoint animated was changed, so the animations are written from the deck, not as PowerPoint had them.' });
    }
    if (!(changed > 0 || dropped > 0)) return out;
    const lost = r.animationsLost || {};
    const n = (k) => (Number.isFinite(lost[k]) ? lost[k] : 0);
    const losses = [];
    if (n('exits') > 0) losses.push(n('exits') + plural(n('exits'), ' exit', ' exits'));
    if (n('emphasis') > 0) losses.push(n('emphasis') + plural(n('emphasis'), ' emphasis effect', ' emphasis effects'));
    if (n('paths') > 0) losses.push(n('paths') + plural(n('paths'), ' motion path', ' motion paths'));
    if (n('other') > 0) losses.push(n('other') + plural(n('other'), ' other effect', ' other effects'));
    if (losses.length) {
      out.push({ id: 'animations-lost', text: 'Not in the file from those slides, since Vine cannot play them: ' + andList(losses) + '.' });
    }
    const restarted = n('restarted');
    if (restarted > 0) {
      out.push({ id: 'animations-restarted', text: restarted + plural(restarted, ' entrance', ' entrances')
        + ' that waited for a click or came in a paragraph at a time now ' + plural(restarted, 'plays', 'play') + ' on '
        + plural(restarted, 'its', 'their') + ' own when the slide opens.' });
    }
    return out;
  }

  return Object.freeze({ PICTURE_REASONS, DROPPED_REASONS, pageFor, build, lines, keptAnimationLines });
})();
