// Slide scan: counts, per slide and over a deck, what a slide says that the PowerPoint writer does not write,
// read from the browser's computed styles, so each loss can be told in one line. Anything it does not know
// still produces a line.
'use strict';

const SlideScan = (() => {
  const ownText = (el) => [...el.childNodes].some((n) => n.nodeType === 3 && /\S/.test(n.nodeValue));
  const nonZeroLength = (v) => !!v && v !== 'normal' && v !== 'none' && parseFloat(v) !== 0 && Number.isFinite(parseFloat(v));
  const SIDES = ['Top', 'Right', 'Bottom', 'Left'];

  const ANIM_WRITTEN = new Set(['fade-in', 'rise', 'sink', 'fly-in-left', 'fly-in-right', 'fly-in-up', 'fly-in-down',
    'zoom-in', 'grow-turn', 'wipe-in-up', 'wipe-in-down', 'wipe-in-left', 'wipe-in-right', 'split-in-h', 'split-in-v',
    'swivel', 'bounce-in', 'stretch']);
  const ANIM_AS_FADE = new Set(['grow-turn', 'swivel', 'bounce-in']);

  // The effect name as the writer reads it: older names are resolved by the animation library when present.
  function effectOf(el) {
    const raw = el.getAttribute('data-qv-anim');
    if (raw == null) return null;
    const lib = typeof Animations !== 'undefined' ? Animations : null;
    const resolved = lib && lib.resolve ? lib.resolve(raw) : null;
    return resolved || String(raw).trim().toLowerCase();
  }
  function matrixOf(t) {
    const m = /^matrix\(([^)]*)\)$/.exec(String(t || '').trim());
    if (!m) return null;
    const v = m[1].split(',').map(parseFloat);
    return v.length === 6 && v.every(Number.isFinite) ? v : null;
  }
  const gradient = (v) => (typeof SlideDescribe !== 'undefined' ? SlideDescribe.gradientOf(v) : null);
  const recolouredPicture = (el) => el.hasAttribute('data-qv-recolour') && el.children.length === 1
    && el.children[0].localName === 'img';

  // In report order. test(el, cs, ctx) says whether the element counts.
  const CSS_ROWS = Object.freeze([
    ['word-spacing', 'lost', 'word spacing', (el, cs) => ownText(el) && nonZeroLength(cs.wordSpacing)],
    ['text-shadow', 'lost', 'text shadows', (el, cs) => ownText(el) && !!cs.textShadow && cs.textShadow !== 'none'],
    ['text-indent', 'lost', 'first-line indents', (el, cs) => ownText(el) && nonZeroLength(cs.textIndent)],
    ['text-stroke', 'lost', 'text outlines', (el, cs) => ownText(el) && nonZeroLength(cs.webkitTextStrokeWidth)],
    ['font-variant', 'lost', 'font variants other than small capitals',
      (el, cs) => ownText(el) && !!cs.fontVariantCaps && cs.fontVariantCaps !== 'normal' && cs.fontVariantCaps !== 'small-caps'],
    ['vertical-text', 'lost', 'vertical text',
      (el, cs) => ownText(el) && !!cs.writingMode && cs.writingMode !== 'horizontal-tb' && !cs.writingMode.startsWith('vertical')],
    ['columns', 'lost', 'text columns set by width',
      (el, cs) => ownText(el) && cs.columnCount === 'auto' && !!cs.columnWidth && cs.columnWidth !== 'auto'],
    ['box-gradient', 'lost', 'picture backgrounds, layered and repeating gradients on boxes',
      (el, cs, ctx) => el !== ctx.body && /gradient\(|url\(/.test(cs.backgroundImage || '') && !gradient(cs.backgroundImage)],
    ['border-style', 'lost', 'double borders, and dashes on some sides of a box only', (el, cs) => {
      const styles = SIDES.map((s) => cs['border' + s + 'Style']);
      if (styles.some((s) => s === 'double' || s === 'groove' || s === 'ridge')) return true;
      return styles.some((s) => s === 'dashed' || s === 'dotted') && !styles.every((s) => s === styles[0]);
    }],
    ['outline', 'lost', 'outlines', (el, cs) => !!cs.outlineStyle && cs.outlineStyle !== 'none' && nonZeroLength(cs.outlineWidth)],
    ['filter', 'lost', 'filters and blur', (el, cs) => (!!cs.filter && cs.filter !== 'none' && !recolouredPicture(el))
      || (!!cs.backdropFilter && cs.backdropFilter !== 'none')],
    ['blend', 'lost', 'blend modes', (el, cs) => !!cs.mixBlendMode && cs.mixBlendMode !== 'normal'],
    ['clip', 'lost', 'clipping and masks', (el, cs) => (!!cs.clipPath && cs.clipPath !== 'none')
      || [cs.maskImage, cs.webkitMaskImage].some((m) => !!m && m !== 'none')],
    ['shadow-complex', 'lost', 'inset and layered shadows',
      (el, cs) => !!cs.boxShadow && cs.boxShadow !== 'none' && (cs.boxShadow.includes('inset') || /\),/.test(cs.boxShadow))],
    ['transform-other', 'lost', 'scaling and skewing', (el, cs) => {
      const t = String(cs.transform || '');
      if (t.startsWith('matrix3d')) return true;
      const m = matrixOf(t);
      if (!m) return false;
      const [a, b, c, d] = m;
      return Math.abs(Math.hypot(a, b) - 1) > 0.001 || Math.abs(Math.hypot(c, d) - 1) > 0.001 || Math.abs(a * c + b * d) > 0.001;
    }],
    ['object-fit', 'lost', 'cropped and fitted pictures', (el, cs) => {
      if (el.localName !== 'img' || !cs.objectFit || cs.objectFit === 'fill') return false;
      const r = el.getBoundingClientRect();
      if (!(el.naturalWidth > 0 && el.naturalHeight > 0 && r.width > 0 && r.height > 0)) return true;
      const natural = el.naturalWidth / el.naturalHeight;
      return Math.abs(natural / (r.width / r.height) - 1) > 0.03;
    }],
    ['embedded-frame', 'lost', 'embedded frames (nothing inside them is written)', (el) => el.localName === 'iframe'],
    ['embedded-object', 'lost', 'embedded objects', (el) => el.localName === 'object' || el.localName === 'embed'],
    ['audio', 'lost', 'audio', (el) => el.localName === 'audio'],
    ['canvas', 'degraded', 'canvases drawn by a script (written as a picture of what they show, not editable)',
      (el) => el.localName === 'canvas'],
    ['form-control', 'lost', 'form controls and buttons (drawn as static shapes or text; they do nothing in the file)',
      (el) => ['input', 'button', 'select', 'textarea'].includes(el.localName)],
    ['inline-handler', 'lost', 'elements that react to a click or a key (the reaction is not kept)',
      (el) => [...el.attributes].some((a) => /^(onclick|ondblclick|onmouse|onkey|ontouch|onpointer|onchange|oninput)/i.test(a.name))],
    ['script', 'degraded', 'scripts on the slide (what they leave is written, what they do afterwards is not)', () => false],
    ['animation', 'lost', 'animations', (el, cs) => !!cs.animationName && cs.animationName !== 'none'
      && !ANIM_WRITTEN.has(effectOf(el))],
    ['animation-fade', 'degraded', 'entrance effects PowerPoint has no match for (grow and turn, swivel, bounce: written as a fade)',
      (el) => ANIM_AS_FADE.has(effectOf(el))],
    ['numbered-list', 'degraded', 'numbered lists (written as bullets)',
      (el) => el.localName === 'ol' && el.getAttribute('data-qv-role') === 'bullets'],
    ['loose-list', 'degraded', 'lists written as plain HTML (each item is its own text box, with no bullet mark)',
      (el) => (el.localName === 'ul' || el.localName === 'ol') && !el.closest('[data-qv-role="bullets"]')],
    ['loose-table', 'degraded', 'tables written as plain HTML (each cell is its own text box, not a table)',
      (el) => el.localName === 'table' && !el.closest('[data-qv-role="table"]')],
  ].map(([id, fate, noun, test]) => Object.freeze({ id, fate, noun, test })));

  const words = (s) => Object.freeze(new Set(s.trim().split(/\s+/)));
  const CARRIED_PROPS = words(`color font-family font-size font-weight font-style text-align text-transform text-decoration
    text-decoration-line opacity background-color background border border-color border-width border-radius box-shadow
    transform border-top border-right border-bottom border-left border-top-color border-right-color border-bottom-color
    border-left-color border-top-width border-right-width border-bottom-width border-left-width border-top-left-radius
    border-top-right-radius border-bottom-right-radius border-bottom-left-radius fill stroke stroke-width line-height
    letter-spacing`);
  const ROW_PROPS = words(`word-spacing text-shadow text-indent -webkit-text-stroke -webkit-text-stroke-width
    -webkit-text-stroke-color font-variant font-variant-caps font-variant-numeric writing-mode columns column-count
    background-image background-size background-position background-repeat border-style border-top-style
    border-right-style border-bottom-style border-left-style outline outline-style outline-width outline-color filter
    backdrop-filter -webkit-backdrop-filter mix-blend-mode clip-path mask -webkit-mask -webkit-mask-image mask-image
    object-fit object-position text-decoration-style text-decoration-color text-decoration-thickness
    text-underline-offset font-stretch text-overflow hyphens perspective transform-origin transform-style
    backface-visibility`);
  const ROUTINE_PROPS = words(`position top left right bottom inset width height min-width min-height max-width
    max-height margin margin-top margin-right margin-bottom margin-left padding padding-top padding-right padding-bottom
    padding-left display flex flex-direction flex-wrap flex-grow flex-shrink flex-basis gap row-gap column-gap
    align-items align-content align-self justify-content justify-items justify-self place-items grid
    grid-template-columns grid-template-rows grid-column grid-row grid-area grid-gap order float clear box-sizing
    z-index overflow overflow-x overflow-y aspect-ratio vertical-align white-space text-wrap word-break overflow-wrap
    list-style list-style-type list-style-position border-collapse border-spacing table-layout line-clamp
    -webkit-line-clamp -webkit-box-orient cursor pointer-events user-select -webkit-user-select will-change transition
    transition-property transition-duration transition-delay transition-timing-function animation animation-name
    animation-duration animation-delay animation-fill-mode animation-timing-function animation-iteration-count
    visibility content contain isolation touch-action scroll-behavior caret-color accent-color appearance
    -webkit-appearance resize outline-offset tab-size text-rendering -webkit-font-smoothing -moz-osx-font-smoothing
    font-smooth image-rendering print-color-adjust -webkit-print-color-adjust forced-color-adjust`);
  const KNOWN_TAGS = words(`html head body div span p h1 h2 h3 h4 h5 h6 ul ol li a b i em strong u s small sub sup br
    hr blockquote figure figcaption img svg canvas table thead tbody tfoot tr td th caption colgroup col section article
    header footer nav aside main mark code pre kbd cite q abbr time label button input style script meta link title
    noscript video audio source track iframe object embed math mi mo mn mrow msub msup msubsup mfrac msqrt mroot munder
    mover munderover mtext mspace mfenced mtable mtr mtd semantics annotation g path rect circle ellipse line polyline
    polygon text tspan defs use symbol lineargradient radialgradient stop clippath mask pattern filter image marker desc
    foreignobject animate animatetransform fegaussianblur feoffset feblend fecolormatrix femerge femergenode feflood
    fecomposite fedropshadow fecomponenttransfer fefuncr fefuncg fefuncb fefunca`);
  const KNOWN_ATTRS = words(`data-qv-role data-qv-action data-qv-action-tip data-qv-anim data-qv-bullet data-qv-chart
    data-qv-chart-series data-qv-delay data-qv-duration data-qv-diagram data-qv-field data-qv-generated data-qv-fit
    data-qv-flip data-qv-geom data-qv-picture-fill data-qv-group data-qv-head data-qv-tail data-qv-icon data-qv-export-id data-qv-inherited
    data-qv-layout data-qv-level data-qv-num data-qv-model data-qv-model-autorotate data-qv-model-yaw data-qv-model-pitch
    data-qv-model-zoom data-qv-model-error data-qv-model-note data-qv-model-mounted data-qv-model-capture data-qv-omml
    data-qv-tex data-qv-recolour data-qv-shape`);
  const KNOWN_ROLES = words(`title subtitle caption eyebrow body bullets quote attribution metric label button image
    shape panel video chart table equation model icon diagram`);
  const SKIP = words('script style meta link title head br hr noscript');
  // The render frame puts its own scripts in ahead of the slide's: they are known by their file names (or
  // by this mark), so they never count as the slide's scripts.
  const AGENT_MARK = 'data-qv-agent';
  const AGENT_FILES = Object.freeze(['frame-pump.js', 'slide-describe.js', 'text-scan.js', 'animations.js', 'slide-scan.js',
    'render-ops.js', 'model3d.js', 'render-agent.js']);
  function isAgentScript(s) {
    if (s.hasAttribute(AGENT_MARK)) return true;
    const src = s.getAttribute('src');
    if (!src) return false;
    const file = src.split(/[?#]/)[0].split('/').pop();
    return AGENT_FILES.includes(file);
  }

  function inlineProps(text) {
    let t = String(text || '').replace(/\/\*[\s\S]*?\*\//g, '');
    let out = '';
    let depth = 0;
    for (const ch of t) {
      if (ch === '(') { if (depth === 0) out += '('; depth++; continue; }
      if (ch === ')') { if (depth > 0) { depth--; if (depth === 0) out += ')'; } continue; }
      if (depth === 0) out += ch;
    }
    t = out;
    return t.split(';').map((p) => {
      const i = p.indexOf(':');
      return (i < 0 ? '' : p.slice(0, i)).trim().toLowerCase();
    }).filter(Boolean);
  }

  const bump = (o, k) => { o[k] = (o[k] || 0) + 1; };

  function scanDocument(doc) {
    const scan = { rows: {}, other: { tags: {}, attrs: {}, roles: {}, inline: {} } };
    const view = doc && doc.defaultView;
    const body = doc && doc.body;
    if (!body || !view) return scan;
    const ctx = { body };
    const els = [doc.documentElement, ...body.getElementsByTagName('*')];
    const hidden = new Set();
    for (const el of els) {
      const tag = el.localName.toLowerCase();
      if (SKIP.has(tag)) continue;
      if (el.parentElement && el.parentElement.closest('svg')) continue;
      let cs;
      try { cs = view.getComputedStyle(el); } catch (_) { continue; }
      if (el !== doc.documentElement) {
        if (el.parentElement && hidden.has(el.parentElement)) { hidden.add(el); continue; }
        if (cs.display === 'none' || cs.visibility === 'hidden' || cs.opacity === '0') { hidden.add(el); continue; }
      }
      if (!KNOWN_TAGS.has(tag)) bump(scan.other.tags, tag);
      const role = el.getAttribute('data-qv-role');
      if (role != null && !KNOWN_ROLES.has(role)) bump(scan.other.roles, role);
      for (const a of el.attributes) {
        if (a.name.startsWith('data-qv-') && !KNOWN_ATTRS.has(a.name)) bump(scan.other.attrs, a.name);
      }
      for (const p of inlineProps(el.getAttribute('style'))) {
        if (p.startsWith('--') || CARRIED_PROPS.has(p) || ROW_PROPS.has(p) || ROUTINE_PROPS.has(p)) continue;
        bump(scan.other.inline, p);
      }
      for (const row of CSS_ROWS) {
        let holds = false;
        try { holds = row.test(el, cs, ctx); } catch (_) { holds = false; }
        if (holds) bump(scan.rows, row.id);
      }
    }
    const own = [...doc.querySelectorAll('script')].some((s) => !s.hasAttribute('data-qv-generated')
      && !isAgentScript(s) && (s.hasAttribute('src') || /\S/.test(s.textContent)));
    if (own) scan.rows.script = 1;
    return scan;
  }

  const emptyTotal = () => ({ rows: {}, other: { tags: {}, attrs: {}, roles: {}, inline: {} } });
  function addTo(bucket, key, count, slide) {
    const e = bucket[key] || (bucket[key] = { count: 0, slides: [] });
    e.count += count;
    if (!e.slides.includes(slide)) e.slides.push(slide);
  }
  function add(total, slideNumber, scan) {
    if (!scan) return total;
    for (const [k, n] of Object.entries(scan.rows || {})) addTo(total.rows, k, n, slideNumber);
    for (const kind of ['tags', 'attrs', 'roles', 'inline']) {
      const from = (scan.other || {})[kind] || {};
      const into = total.other[kind] || (total.other[kind] = {});
      for (const [k, n] of Object.entries(from)) addTo(into, k, n, slideNumber);
    }
    return total;
  }

  const MAX_LISTED = 6;
  function slidesText(slides) {
    const head = (slides.length === 1 ? 'slide ' : 'slides ') + slides.slice(0, MAX_LISTED).join(', ');
    return slides.length > MAX_LISTED ? head + ' and ' + (slides.length - MAX_LISTED) + ' more' : head;
  }
  function lines(total) {
    const out = [];
    for (const row of CSS_ROWS) {
      const e = total.rows[row.id];
      if (!e || !e.count) continue;
      const noun = row.noun.charAt(0).toUpperCase() + row.noun.slice(1);
      out.push({ id: row.id, fate: row.fate, text: noun + ' on ' + slidesText(e.slides) + ': '
        + (row.fate === 'degraded' ? 'kept in a plainer form.' : 'not written into PowerPoint files yet.') });
    }
    const names = [];
    const o = total.other || {};
    for (const [k, e] of Object.entries(o.tags || {})) names.push('<' + k + '> (' + e.count + ')');
    for (const [k, e] of Object.entries(o.attrs || {})) names.push(k + ' (' + e.count + ')');
    for (const [k, e] of Object.entries(o.roles || {})) names.push('role ' + k + ' (' + e.count + ')');
    for (const [k, e] of Object.entries(o.inline || {})) names.push(k + ' (' + e.count + ')');
    if (names.length) {
      out.push({ id: 'other', fate: 'lost',
        text: 'Other content this program does not recognise, so it is not written: ' + names.join(', ') + '.' });
    }
    return out;
  }

  return Object.freeze({ scanDocument, emptyTotal, add, lines, inlineProps, CSS_ROWS, ANIM_WRITTEN, ANIM_AS_FADE,
    CARRIED_PROPS, ROW_PROPS, ROUTINE_PROPS, KNOWN_TAGS, KNOWN_ATTRS, KNOWN_ROLES, AGENT_MARK, AGENT_FILES });
})();
