// DeckIO: the main page's one road to the back end. With the shell present every command goes to it
// unchanged; in a plain browser an in-memory deck answers the same commands with the same results and texts.
// Needs DeckSections, DeckTextScan, SlideBlocks and SlideFields.
'use strict';

const DeckIO = (() => {
  // The shell's page global (injected ahead of the page's scripts) and the part that carries command calls.
  const SHELL_GLOBAL = 'QuorShell';
  const own = (obj, key) => obj != null && Object.prototype.hasOwnProperty.call(obj, key);

  // Remembered once seen, so a page script that later removes the global cannot divert calls here.
  let bridge = null;
  function findBridge() {
    if (bridge) return bridge;
    const g = globalThis[SHELL_GLOBAL];
    if (g && g.core && typeof g.core.invoke === 'function') bridge = g;
    return bridge;
  }

  // ---- small helpers ----

  // Raw byte answers stay bytes, as the shell hands them over.
  const copy = (v) => (v === undefined ? null : v instanceof Uint8Array ? new Uint8Array(v) : JSON.parse(JSON.stringify(v)));
  const refuse = (message) => {
    throw new Error(message);
  };
  const isText = (v) => typeof v === 'string';
  const textOr = (v, fallback) => (isText(v) ? v : fallback);
  const textOrNull = (v) => (isText(v) ? v : null);
  const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);
  const { MARKERS } = SlideBlocks;

  const ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';
  function randomChars(n) {
    const c = globalThis.crypto;
    let out = '';
    for (let i = 0; i < n; i += 1) {
      const r = c && typeof c.getRandomValues === 'function'
        ? c.getRandomValues(new Uint32Array(1))[0] : Math.floor(Math.random() * 2 ** 32);
      out += ALPHABET[r % ALPHABET.length];
    }
    return out;
  }

  // The stamp of generated member names: local date, time and a few random characters.
  function stamp() {
    const d = new Date();
    const p = (v) => String(v).padStart(2, '0');
    return String(d.getFullYear()) + p(d.getMonth() + 1) + p(d.getDate()) + '-' + p(d.getHours())
      + p(d.getMinutes()) + p(d.getSeconds()) + '-' + randomChars(4);
  }

  const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  function fromBase64(text) {
    const out = [];
    let buffer = 0;
    let bits = 0;
    for (let i = 0; i < text.length && text[i] !== '='; i += 1) {
      buffer = (buffer << 6) | B64.indexOf(text[i]);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push((buffer >> bits) & 0xff);
      }
    }
    return out;
  }

  // ---- slides and decks ----

  const SCRATCH_TEMPLATE = [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    '<title>Slide - Title</title>',
    '<style>',
    '  *, *::before, *::after { margin: 0; padding: 0; box-sizing: border-box; }',
    '  html, body { width: 100%; height: 100%; overflow: hidden; background: var(--qv-background); }',
    '  .slide {',
    '    width: 100vw; height: 100vh;',
    "    overflow: hidden; font-family: 'Segoe UI', system-ui, sans-serif;",
    '    color: var(--qv-foreground); display: flex; flex-direction: column;',
    '    align-items: center; justify-content: center; text-align: center;',
    '  }',
    '  h1 { font-size: 5vmin; font-weight: 700; }',
    '  p.subtitle { font-size: 2.4vmin; color: var(--qv-muted); margin-top: 2vmin; }',
    '</style>',
    '</head>',
    '<body>',
    '<div class="slide">',
    '  <h1>__TITLE__</h1>',
    '</div>',
    '</body>',
    '</html>',
  ].join('\n');

  // The title is the deck's text: escaped, never markup.
  const blankSlide = (title) => '<!doctype html><html><head><meta charset="UTF-8">'
    + '<style id="quorvin-generated"></style></head><body><div class="slide"><h1 class="title">'
    + SlideBlocks.escapeHtml(title) + '</h1></div></body></html>';

  function newSlide(title, html, transition) {
    return {
      title, html, notes: null, transition: transition || null, hidden: false, section: null,
      duration_seconds: null, advance: null, facilitator: null, facilitatorFile: null, comments: [],
      narration: null,
    };
  }

  const defaultFields = () => ({
    header: null, footer: null, show_slide_number: false, show_date: false, date_mode: null, fixed_date: null,
    skip_first_slide: false,
  });

  function newDeck() {
    const theme = SlideBlocks.defaultTheme();
    const first = SlideBlocks.applySlideCss(SCRATCH_TEMPLATE.replace('__TITLE__', 'Title'), '', theme);
    return {
      title: 'Untitled Presentation', author: 'Unknown', description: '', aspect_ratio: 'auto', theme,
      globalCss: '', slideSize: null, show: { loop_show: false, advance: 'manual', advance_seconds: null },
      fields: defaultFields(), tags: [], narration: null, slides: [newSlide('Title', first, 'fade')],
      files: {}, data: {},
    };
  }

  // A partial record (as tests and demos give) completed with the fields of a new deck.
  function completeDeck(record) {
    const base = newDeck();
    const given = copy(record) || {};
    const deck = { ...base, ...given };
    const slides = Array.isArray(given.slides) ? given.slides : base.slides;
    deck.slides = slides.map((s) => {
      const title = textOr(s && s.title, 'Slide');
      return { ...newSlide(title, blankSlide(title), null), ...(s || {}) };
    });
    if (!deck.files || typeof deck.files !== 'object') deck.files = {};
    if (!deck.data || typeof deck.data !== 'object') deck.data = {};
    return deck;
  }

  const THEME_KEYS = ['background', 'foreground', 'accent', 'secondary'];
  // A theme in the back end's compact order: the colours present, then the kept keys sorted.
  function compactTheme(theme) {
    if (theme == null) return null;
    const out = {};
    for (const k of THEME_KEYS) if (theme[k] != null) out[k] = theme[k];
    for (const k of Object.keys(theme).filter((k) => !THEME_KEYS.includes(k)).sort()) out[k] = theme[k];
    return out;
  }

  const info = (d) => ({
    title: d.title, author: d.author, description: d.description, total_slides: d.slides.length,
    theme: compactTheme(d.theme),
  });

  const state = {
    deck: null, settings: new Map(), templates: [], catalogue: null, fileName: null, fileImage: null, saveAsTarget: null,
    grantedExport: null, origin: null, originKept: false, importAs: null, importSkipped: [], importBytes: null, rewrite: false,
    scanDelay: 0, changedOnDisk: false, originAsked: 0, revealed: [], watchCalls: [], exports: [], pdf: null, pdfSessions: 0,
  };

  const need = () => state.deck || refuse('No presentation loaded');
  // The narration commands' own words for the same.
  const needOpen = () => state.deck || refuse('No presentation is open');
  function slideOf(d, index) {
    if (!Number.isInteger(index) || index < 0 || index >= d.slides.length) refuse('No such slide: ' + index);
    return d.slides[index];
  }
  const validIndex = (d, i) => Number.isInteger(i) && i >= 0 && i < d.slides.length;
  const imageOf = (d) => JSON.stringify(d.slides.map((s) => s.html));

  // Without a size record the slide keeps whatever SIZE block it has, as the back end passes none.
  const deckSizeCss = (d) => (d.slideSize ? textOr(d.slideSize.css, '') : undefined);
  const withCss = (d, html, effects) => SlideBlocks.applySlideCss(html, d.globalCss, d.theme, effects, deckSizeCss(d));

  function blockContent(html, kind) {
    const b = html.indexOf(kind.begin);
    if (b < 0) return null;
    const from = b + kind.begin.length;
    const e = html.indexOf(kind.end, from);
    if (e < 0) return null;
    let content = html.slice(from, e);
    if (content.startsWith('\n')) content = content.slice(1);
    if (content.endsWith('\n')) content = content.slice(0, -1);
    return content;
  }

  const fieldsOf = (d, s) => (s.hide_fields === true ? null : d.fields);
  const withFields = (d, i, html) => SlideFields.injectFields(html, fieldsOf(d, d.slides[i]), i, d.slides.length);
  function redrawFields(d) {
    const redrawn = SlideFields.refreshAll(d.slides.map((s) => ({ html: s.html, hide_fields: s.hide_fields })), d.fields);
    d.slides.forEach((s, i) => { s.html = redrawn[i]; });
  }

  function restyleAll(d, sizeCss, companions) {
    for (const s of d.slides) {
      s.html = SlideBlocks.applySlideCss(s.html, d.globalCss, d.theme, undefined, sizeCss);
      if (companions && isText(s.facilitator)) {
        s.facilitator = SlideBlocks.applySlideCss(s.facilitator, d.globalCss, d.theme, undefined, sizeCss);
        if (s.facilitatorFile) d.files[s.facilitatorFile] = s.facilitator;
      }
    }
  }

  // Every tag that links to the slide id loses the link and its tip. One pass over the text: the search
  // back for a tag's "<" never goes behind the text already copied.
  function withoutSlideAction(html, id) {
    if (!isText(html) || !isText(id) || !/^[A-Za-z0-9_-]+$/.test(id)) return html;
    const needle = 'data-qv-action="slide:' + id + '"';
    let out = '';
    let pos = 0;
    for (;;) {
      const hit = html.indexOf(needle, pos);
      if (hit < 0) break;
      let lt = hit - 1;
      while (lt >= pos && html[lt] !== '<') lt -= 1;
      const gt = html.indexOf('>', hit + needle.length);
      if (gt < 0) break;
      if (lt < pos) {
        out += html.slice(pos, hit + needle.length);
        pos = hit + needle.length;
        continue;
      }
      let tag = html.slice(lt, gt + 1);
      tag = DeckTextScan.withoutAttribute(tag, 'data-qv-action="slide:' + id, {});
      tag = DeckTextScan.withoutAttribute(tag, 'data-qv-action-tip="', {});
      out += html.slice(pos, lt) + tag;
      pos = gt + 1;
    }
    return out + html.slice(pos);
  }

  const MODELS = [
    ['cube', 'Cube', 'Primitives'], ['sphere', 'Sphere', 'Primitives'], ['cylinder', 'Cylinder', 'Primitives'],
    ['cone', 'Cone', 'Primitives'], ['pyramid', 'Pyramid', 'Primitives'], ['torus', 'Torus', 'Primitives'],
    ['arrow', 'Arrow', 'Diagram'], ['pin', 'Map pin', 'Diagram'], ['person', 'Person', 'Figures'],
    ['car', 'Car', 'Figures'], ['tree', 'Tree', 'Figures'], ['building', 'Building', 'Figures'],
  ].map(([id, name, category]) => ({ id, name, category }));

  const lastComponent = (path) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  const noDeckNeeded = () => null;

  // ---- the commands ----

  const H = Object.create(null);

  // Opening, saving and files.
  H.create_scratch_presentation = () => {
    state.deck = newDeck();
    state.fileName = null;
    state.fileImage = null;
    state.origin = null;
    return info(state.deck);
  };
  H.load_presentation = () => {
    if (!state.deck) state.deck = newDeck();
    state.origin = null;
    return info(state.deck);
  };
  H.save_presentation = () => {
    const d = need();
    if (state.fileName !== null && !state.changedOnDisk) state.fileImage = imageOf(d);
    return null;
  };
  H.save_as_qvlg = () => {
    const target = state.saveAsTarget;
    if (target == null) return null;
    const d = need();
    if (/\.pptx$/i.test(target)) {
      state.grantedExport = target;
      return target;
    }
    state.fileName = target;
    state.fileImage = imageOf(d);
    state.changedOnDisk = false;
    state.origin = null;
    return target;
  };
  H.deck_file = () => state.fileName;
  H.deck_origin = () => {
    state.originAsked += 1;
    return state.origin;
  };
  H.prepare_origin_save = () => {
    if (state.origin === null) throw 'This deck was not opened from a PowerPoint file';
    const kept = state.originKept;
    state.originKept = true;
    state.grantedExport = state.origin;
    return { path: state.origin, copy: kept ? null : lastComponent(state.origin).replace(/\.pptx$/i, '.original.pptx') };
  };
  H.reveal_in_folder = () => {
    if (state.fileName === null) throw 'Save the deck first. It is not a file on disk yet.';
    state.revealed.push(state.fileName);
    return null;
  };
  for (const cmd of ['file_watch', 'file_unwatch', 'file_check', 'file_keep']) {
    H[cmd] = (a) => {
      state.watchCalls.push([cmd, own(a, 'id') ? a.id : null]);
      if (cmd === 'file_keep') state.changedOnDisk = false;
      return null;
    };
  }
  H.write_granted_export = (a) => {
    if (state.grantedExport === null || a.path !== state.grantedExport) refuse('That file was not chosen in a Save As dialog');
    state.grantedExport = null;
    state.exports.push({ path: a.path, bytes: Array.isArray(a.data) || ArrayBuffer.isView(a.data) ? a.data.length : 0 });
    return a.path;
  };
  // A PDF written page by page: the stand-in counts the pages and their pictures' bytes, as a write of
  // the whole file counts its bytes; with no back end to add them, the file has no transitions.
  const pdfOf = (a) => (state.pdf && a.session === state.pdf.session ? state.pdf
    : refuse('that PDF export is not under way (it ended or never began)'));
  H.pdf_pages_begin = () => {
    state.pdf = { session: ++state.pdfSessions, pages: 0, bytes: 0 };
    return { session: state.pdf.session, fontBytes: null, presentation: 'Rewriting a PDF needs the desktop application.' };
  };
  H.pdf_pages_add = (a) => {
    const pdf = pdfOf(a);
    const page = a.page && typeof a.page === 'object' ? a.page : {};
    pdf.pages++;
    pdf.bytes += ArrayBuffer.isView(a.jpeg) || Array.isArray(a.jpeg) ? a.jpeg.length : 0;
    return { runs: (Array.isArray(page.runs) ? page.runs : []).filter((r) => r && isText(r.text) && r.text).length, notesLeftOut: 0 };
  };
  H.pdf_pages_write_granted = (a) => {
    const pdf = pdfOf(a);
    if (state.grantedExport === null || a.path !== state.grantedExport) refuse('That file was not chosen in a Save As dialog');
    state.grantedExport = null;
    state.pdf = null;
    state.exports.push({ path: a.path, bytes: pdf.bytes, pages: pdf.pages });
    return a.path;
  };
  H.pdf_pages_save = (a) => {
    pdfOf(a);
    state.pdf = null;
    return null;
  };
  H.pdf_pages_abort = (a) => {
    if (state.pdf && a.session === state.pdf.session) state.pdf = null;
    return null;
  };
  for (const cmd of ['open_presentation_dialog', 'open_folder_dialog', 'choose_export_folder', 'save_export_file',
    'export_to_folder', 'get_initial_path', 'convert_job', 'convert_save_deck', 'convert_done', 'launch_refusal',
    'open_recent', 'add_recent_file', 'remove_recent_file', 'account_sign_out', 'cancel_sign_in', 'open_in_browser',
    // A page in a plain browser has no back end that outlives it: nothing is kept, nothing comes back.
    'keep_unsaved', 'unsaved_recovery']) {
    H[cmd] = noDeckNeeded;
  }
  H.cleanup_scratch = () => {
    state.origin = null;
    return null;
  };
  H.get_recent_files = () => [];
  H.account_signed_in = () => false;
  H.account_whoami = () => ({ status: 0, body: null });
  H.account_destinations = () => ({ status: 0, body: null });
  H.account_exchange = () => {
    throw 'this needs the desktop app';
  };
  H.begin_sign_in = () => refuse('Signing in needs the desktop application.');
  H.await_sign_in = () => refuse('Signing in needs the desktop application.');

  // Slides.
  H.get_total_slides = () => need().slides.length;
  H.get_slide = (a) => slideOf(need(), a.index).html;
  H.get_slide_raw = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    return {
      html: SlideBlocks.stripGeneratedBlocks(s.html), global_css: d.globalCss, title: s.title,
      notes: s.notes ? s.notes : null, transition: s.transition == null ? null : s.transition,
      has_facilitator: s.facilitator != null,
    };
  };
  H.get_slide_info = (a) => {
    const s = slideOf(need(), a.index);
    return {
      title: s.title, notes: s.notes ? s.notes : null, transition: s.transition == null ? null : s.transition,
      has_facilitator: s.facilitator != null, section: DeckSections.nameOf(s) === null ? null : s.section,
    };
  };
  H.get_slide_list = (a) => need().slides.map((_, index) => (
    a && a.thumbnails === true ? { ...H.get_slide_info({ index }), html: H.get_slide({ index }) } : H.get_slide_info({ index })));
  H.set_slide_section = (a) => {
    const s = slideOf(need(), a.index);
    const name = isText(a.name) ? a.name.trim() : '';
    if ([...name].length > 200) refuse('A section name can be at most 200 characters');
    s.section = name === '' ? null : name;
    return s.section;
  };
  H.save_slide = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    const before = s.html;
    let effects;
    if (a.effects_css != null) {
      effects = String(a.effects_css);
      s.effectsCss = effects;
    } else {
      const existing = blockContent(before, MARKERS.EFFECTS);
      effects = existing === null ? undefined : existing;
    }
    s.title = textOr(a.title, s.title);
    s.notes = textOrNull(a.notes);
    s.transition = textOrNull(a.transition);
    s.html = withFields(d, a.index, withCss(d, textOr(a.html, ''), effects));
    return null;
  };
  H.add_slide = (a) => {
    const d = need();
    const n = d.slides.length;
    const after = isFiniteNumber(a.after_index) ? Math.trunc(a.after_index) : n - 1;
    const at = Math.min(Math.max(after + 1, 0), n);
    const title = isText(a.title) && a.title !== '' ? a.title : 'Slide ' + (n + 1);
    const html = isText(a.html) && a.html !== '' ? a.html : blankSlide(title);
    d.slides.splice(at, 0, newSlide(title, withCss(d, html, undefined), null));
    redrawFields(d);
    return at;
  };
  H.duplicate_slide = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    const twin = copy(s);
    twin.title = s.title + ' (copy)';
    delete twin.id;
    twin.section = null;
    twin.comments = [];
    twin.facilitator = null;
    twin.facilitatorFile = null;
    twin.cue_seconds = null;
    twin.cue_end_seconds = null;
    d.slides.splice(a.index + 1, 0, twin);
    redrawFields(d);
    return a.index + 1;
  };
  H.delete_slide = (a) => {
    const d = need();
    slideOf(d, a.index);
    if (d.slides.length === 1) refuse('A presentation needs at least one slide');
    DeckSections.passOn(d.slides, a.index);
    const [gone] = d.slides.splice(a.index, 1);
    if (gone.facilitatorFile) delete d.files[gone.facilitatorFile];
    if (isText(gone.id)) for (const s of d.slides) s.html = withoutSlideAction(s.html, gone.id);
    redrawFields(d);
    return null;
  };
  H.reorder_slides = (a) => {
    const d = need();
    const order = a.new_order;
    const n = d.slides.length;
    const seen = new Set();
    const whole = Array.isArray(order) && order.length === n
      && order.every((i) => Number.isInteger(i) && i >= 0 && i < n && !seen.has(i) && seen.add(i));
    if (!whole) refuse('reorder_slides wants the whole new order');
    const opener = DeckSections.movedOpener(order, d.slides);
    if (opener !== null) DeckSections.passOn(d.slides, opener);
    d.slides = order.map((i) => d.slides[i]);
    redrawFields(d);
    return null;
  };
  H.set_slide_hidden = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    const hide = a.hidden === true;
    if (hide && !s.hidden && d.slides.filter((x) => !x.hidden).length === 1) refuse('That is the last slide still showing');
    s.hidden = hide;
    return hide;
  };
  H.get_slide_ids = () => need().slides.map((s) => (isText(s.id) ? s.id : null));
  H.ensure_slide_id = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    if (isText(s.id) && s.id !== '') return s.id;
    const taken = new Set(d.slides.map((x) => x.id));
    let id;
    do id = randomChars(8); while (taken.has(id));
    s.id = id;
    return id;
  };
  H.open_external = (a) => {
    const url = textOr(a.url, '');
    if (!/^(?:https?:\/\/|mailto:)/i.test(url) || /[\s"<>]/.test(url)) refuse('That address is not one a link may open');
    return null;
  };
  H.get_slide_hide_fields = (a) => slideOf(need(), a.index).hide_fields === true;
  H.set_slide_hide_fields = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    s.hide_fields = a.hide === true;
    redrawFields(d);
    return s.hide_fields;
  };
  H.set_slide_duration = (a) => {
    const s = slideOf(need(), a.index);
    s.duration_seconds = isFiniteNumber(a.seconds) && a.seconds > 0 ? a.seconds : null;
    return null;
  };
  H.set_slide_advance = (a) => {
    const s = slideOf(need(), a.index);
    const mode = a.mode;
    if (mode == null || mode === '' || mode === 'manual') {
      s.advance = null;
      return null;
    }
    if (mode !== 'after' && mode !== 'at') refuse('Unknown advance mode: ' + mode);
    const seconds = typeof a.seconds === 'number' ? a.seconds : 0;
    if (!Number.isFinite(seconds) || seconds < 0) refuse('A timing must be zero or more seconds');
    if (mode === 'after' && seconds === 0) refuse('A slide has to be held for longer than that');
    s.advance = { mode, seconds };
    return null;
  };
  const position = (v) => isFiniteNumber(v) && v >= 0;
  const narrationSlide = (d, index) => (validIndex(d, index) ? d.slides[index] : refuse('No slide at ' + index));
  H.set_slide_cue = (a) => {
    const d = needOpen();
    if (a.seconds != null && !position(a.seconds)) refuse('A cue is a position in the track, in seconds');
    const s = narrationSlide(d, a.index);
    s.cue_seconds = a.seconds == null ? null : a.seconds + 0;
    return null;
  };
  H.set_slide_cue_end = (a) => {
    const s = narrationSlide(needOpen(), a.index);
    if (a.seconds == null) {
      s.cue_end_seconds = null;
      return null;
    }
    if (!position(a.seconds)) refuse('An end is a position in the track, in seconds');
    if (s.cue_seconds == null) refuse('Give the slide a cue before saying where it ends');
    if (!(a.seconds > s.cue_seconds)) refuse('A section has to end after it starts');
    s.cue_end_seconds = a.seconds;
    return null;
  };

  // Deck settings.
  H.get_theme_css = () => {
    const theme = state.deck && state.deck.theme != null ? state.deck.theme : SlideBlocks.defaultTheme();
    return SlideBlocks.themeCss(theme);
  };
  H.get_global_css = () => need().globalCss;
  H.save_global_css = (a) => {
    const d = need();
    d.globalCss = textOr(a.css, '');
    restyleAll(d, deckSizeCss(d), true);
    return null;
  };
  H.get_slide_size = () => (state.deck ? state.deck.slideSize : null);
  H.set_slide_size = (a) => {
    const d = need();
    let size = a.size;
    if (size == null || typeof size !== 'object' || (size.mode !== 'fixed' && size.preset == null)) size = null;
    d.slideSize = size;
    restyleAll(d, size ? textOr(size.css, '') : '', false);
    return null;
  };
  H.get_deck_fields = () => (state.deck ? state.deck.fields : { ...defaultFields(), number_only: false });
  H.set_deck_fields = (a) => {
    const d = need();
    const f = a.fields && typeof a.fields === 'object' ? a.fields : {};
    d.fields = {
      header: textOrNull(f.header), footer: textOrNull(f.footer), show_slide_number: f.show_slide_number === true,
      show_date: f.show_date === true, date_mode: textOrNull(f.date_mode), fixed_date: textOrNull(f.fixed_date),
      skip_first_slide: f.skip_first_slide === true, number_only: f.number_only === true,
    };
    redrawFields(d);
    return null;
  };
  H.update_manifest_metadata = (a) => {
    const d = need();
    if (isText(a.title)) d.title = a.title;
    if (isText(a.author_name)) d.author = a.author_name;
    if (isText(a.description)) d.description = a.description;
    if (Array.isArray(a.tags)) d.tags = a.tags.filter(isText);
    if (a.theme != null && typeof a.theme === 'object') {
      d.theme = a.theme;
      restyleAll(d, deckSizeCss(d), false);
    }
    return null;
  };
  H.get_show_setup = () => {
    const d = state.deck;
    if (!d) return { loop_show: false, advance: 'manual', hidden: [], durations: [], advances: [], default_seconds: null };
    const show = d.show || {};
    return {
      loop_show: show.loop_show === true,
      advance: show.advance || 'manual',
      hidden: d.slides.map((s, i) => (s.hidden ? i : -1)).filter((i) => i >= 0),
      durations: d.slides.map((s) => (s.duration_seconds == null ? null : s.duration_seconds)),
      advances: d.slides.map((s) => s.advance || null),
      default_seconds: show.advance_seconds == null ? null : show.advance_seconds,
    };
  };
  H.set_show_setup = (a) => {
    const d = need();
    d.show = {
      loop_show: a.loop_show === true,
      advance: isText(a.advance) && a.advance !== '' ? a.advance : 'manual',
      advance_seconds: isFiniteNumber(a.advance_seconds) && a.advance_seconds > 0 ? a.advance_seconds : null,
    };
    return null;
  };
  H.set_stay_awake = () => false;
  H.get_setting = (a) => (state.settings.has(a.key) ? state.settings.get(a.key) : null);
  H.set_setting = (a) => {
    state.settings.set(a.key, own(a, 'value') ? a.value : null);
    return null;
  };

  // Companion slides, comments and narration.
  H.get_facilitator_slide_raw = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    if (s.facilitator == null) return null;
    return { html: s.facilitator, global_css: d.globalCss, title: s.title, notes: null, transition: null, has_facilitator: true };
  };
  H.create_facilitator_slide = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    if (s.facilitator != null && s.facilitatorFile) return s.facilitatorFile;
    const name = randomChars(8) + '.html';
    s.facilitator = blankSlide(s.title);
    s.facilitatorFile = name;
    d.files[name] = s.facilitator;
    return name;
  };
  H.save_facilitator_slide = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    if (s.facilitator == null) refuse('This slide has no facilitator slide');
    s.facilitator = textOr(a.html, '');
    if (s.facilitatorFile) d.files[s.facilitatorFile] = s.facilitator;
    return null;
  };
  H.remove_facilitator_slide = (a) => {
    const d = need();
    const s = slideOf(d, a.index);
    if (s.facilitatorFile) delete d.files[s.facilitatorFile];
    s.facilitator = null;
    s.facilitatorFile = null;
    return null;
  };
  H.get_comments = (a) => {
    const d = state.deck;
    return d && validIndex(d, a.index) ? d.slides[a.index].comments : [];
  };
  H.add_comment = (a) => {
    const s = slideOf(need(), a.index);
    const text = isText(a.text) ? a.text.trim() : '';
    if (text === '') refuse('A comment needs some text');
    let root = null;
    if (a.reply_to != null) {
      const answered = s.comments.find((c) => c.id === a.reply_to);
      if (!answered) refuse('The comment being answered is gone');
      root = answered.reply_to || answered.id;
    }
    const now = Date.now();
    let count = s.comments.length;
    while (s.comments.some((c) => c.id === now + '-' + count)) count += 1;
    const comment = { id: now + '-' + count, author: textOr(a.author, ''), text, created: new Date(now).toISOString(), resolved: false };
    if (root !== null) comment.reply_to = root;
    s.comments.push(comment);
    return comment;
  };
  H.update_comment = (a) => {
    const s = slideOf(need(), a.index);
    if (!s.comments.some((c) => c.id === a.id)) refuse('No such comment: ' + a.id);
    const inThread = (c) => c.id === a.id || c.reply_to === a.id;
    if (a.delete === true) s.comments = s.comments.filter((c) => !inThread(c));
    else if (typeof a.resolved === 'boolean') s.comments.filter(inThread).forEach((c) => { c.resolved = a.resolved; });
    return null;
  };
  const audioOf = (d) => {
    if (!Array.isArray(d.audio)) d.audio = [];
    return d.audio;
  };
  function narrationState(d) {
    const hidden = d.slides.map((s) => s.hidden === true);
    const untimed = d.slides.map((s, i) => (s.cue_seconds == null && !hidden[i] ? i : -1)).filter((i) => i >= 0);
    return { hidden, untimed, timed: !!d.narration && untimed.length === 0 && hidden.some((h) => !h) };
  }
  H.get_narration = () => {
    const d = needOpen();
    const n = d.narration;
    const orNull = (v) => (v == null ? null : v);
    const { hidden, untimed, timed } = narrationState(d);
    return {
      file: n ? n.file : null, duration_seconds: n ? orNull(n.duration_seconds) : null, autoplay: !!(n && n.autoplay),
      cues: d.slides.map((s) => orNull(s.cue_seconds)), timed, untimed, ends: d.slides.map((s) => orNull(s.cue_end_seconds)), hidden,
    };
  };
  H.set_narration = (a) => {
    const d = needOpen();
    const file = textOr(a.file, '');
    if (!audioOf(d).includes(file)) refuse(file + ' is not in this deck');
    d.narration = {
      file, duration_seconds: isFiniteNumber(a.duration_seconds) ? a.duration_seconds : null,
      autoplay: !!(d.narration && d.narration.autoplay),
    };
    return null;
  };
  H.clear_narration = () => {
    const d = needOpen();
    if (d.narration) {
      const file = d.narration.file;
      delete d.files[file];
      d.audio = audioOf(d).filter((f) => f !== file);
    }
    d.narration = null;
    for (const s of d.slides) {
      s.cue_seconds = null;
      s.cue_end_seconds = null;
    }
    return null;
  };
  H.set_narration_autoplay = (a) => {
    const d = needOpen();
    if (!d.narration) refuse('This deck has no narration track');
    d.narration.autoplay = a.autoplay === true;
    return null;
  };
  H.read_narration_bytes = () => {
    const d = needOpen();
    if (!d.narration) refuse('This deck has no narration track');
    const bytes = d.files[d.narration.file];
    if (!Array.isArray(bytes)) refuse('File not found in archive: ' + d.narration.file);
    return bytes;
  };
  H.narration_slide_lengths = () => {
    const d = state.deck;
    if (!d || !narrationState(d).timed) return [];
    const cues = d.slides.map((s) => s.cue_seconds);
    return d.slides.map((s) => {
      if (s.cue_seconds == null) return null;
      const cue = s.cue_seconds;
      let next = null;
      for (const c of cues) if (c != null && c > cue && (next === null || c < next)) next = c;
      if (next === null && d.narration.duration_seconds != null) next = d.narration.duration_seconds;
      const end = s.cue_end_seconds;
      let stop = next;
      if (isFiniteNumber(end) && end > cue) stop = next === null ? end : Math.min(end, next);
      if (stop === null || !(stop > cue)) return null;
      return Math.min(4294967295, Math.max(0, Math.round((stop - cue) * 1000)));
    });
  };
  H.export_narration = () => {
    const d = needOpen();
    if (!d.narration) refuse('This deck has no narration track');
    // No save dialog in a plain browser: as if the person cancelled it.
    return null;
  };
  const RECORDING_FORMATS = ['mp3', 'm4a', 'aac', 'ogg', 'wav', 'opus', 'webm'];
  const RECORDING_CEILING = 134217728;
  H.save_recording = (a) => {
    const ext = (isText(a.ext) ? a.ext.trim() : '').replace(/^\.+/, '').toLowerCase();
    if (!RECORDING_FORMATS.includes(ext)) refuse(ext + ' is not an audio format this can play');
    const bytes = Array.isArray(a.bytes) ? a.bytes : [];
    if (bytes.length > RECORDING_CEILING) {
      refuse('That recording is ' + Math.floor(bytes.length / 1048576) + ' MB, over the 128 MB ceiling');
    }
    if (bytes.length === 0) refuse('The recording is empty');
    const d = needOpen();
    const name = 'audio/narration-' + randomChars(8) + '.' + ext;
    d.files[name] = bytes;
    if (!audioOf(d).includes(name)) audioOf(d).push(name);
    return name;
  };

  // Content, imports and passes.
  H.screenshot_sources = () => ({ mode: 'list', sources: [] });
  H.screenshot_take = () => null;
  H.save_screenshot = (a) => {
    const d = need();
    const m = /^data:image\/(png|jpeg);base64,([A-Za-z0-9+/]*={0,2})$/.exec(textOr(a.data_url, ''));
    if (!m) refuse('A screenshot must be a PNG or a JPEG');
    const name = 'images/screenshot-' + stamp() + (m[1] === 'png' ? '.png' : '.jpg');
    d.files[name] = fromBase64(m[2]);
    return './' + name;
  };
  for (const cmd of ['import_image', 'import_asset', 'import_csv', 'clear_import_source', 'pdf_text_font']) {
    H[cmd] = noDeckNeeded;
  }
  H.import_pptx = () => {
    if (state.importAs == null) return null;
    state.deck = newDeck();
    state.fileName = null;
    state.fileImage = null;
    state.origin = state.importAs;
    state.originKept = false;
    return { info: info(state.deck), slides: state.deck.slides.length, images: 0, skipped: state.importSkipped.slice() };
  };
  H.import_source_bytes = () => {
    const bytes = state.importBytes ? Uint8Array.from(state.importBytes) : null;
    return state.scanDelay > 0 ? new Promise((resolve) => setTimeout(() => resolve(bytes), state.scanDelay)) : bytes;
  };
  H.inline_slide_images = (a) => {
    let html = textOr(a.html, '');
    const d = state.deck;
    if (!d) return html;
    if (validIndex(d, a.index)) html = withFields(d, a.index, html);
    const css = d.slideSize ? textOr(d.slideSize.css, '').trim() : '';
    if (css) html = SlideBlocks.appendMarkedBlock(SlideBlocks.stripMarkedBlock(html, MARKERS.SIZE.begin, MARKERS.SIZE.end), css);
    return html;
  };
  H.list_assets = () => [];
  H.list_data_files = () => Object.keys(need().data);
  H.read_data_file = (a) => {
    const d = need();
    if (!own(d.data, a.name)) refuse('No such file: ' + a.name);
    return d.data[a.name];
  };
  H.write_data_file = (a) => {
    const d = need();
    let name = a.name;
    if (name == null) {
      let k = 1;
      while (own(d.data, 'data/chart-' + k + '.csv')) k += 1;
      name = 'data/chart-' + k + '.csv';
    } else if (!isText(name) || !/^data\/[^/\\\0]+\.csv$/.test(name)) {
      refuse("Chart data has to be a CSV in the deck's data folder");
    }
    d.data[name] = textOr(a.text, '');
    return name;
  };
  // As the back end keeps them: newest first, without the deck's generated blocks, never naming the deck's
  // own pictures (a template cannot carry them).
  const DECK_IMAGE_REFS = ['./images/', '"images/', "'images/", '=images/', '(images/', '(./images/', 'url(images/',
    "url('images/", 'url("images/'];
  H.list_user_templates = () => state.templates;
  H.save_user_template = (a) => {
    const name = isText(a.name) ? a.name.trim() : '';
    if (name === '') refuse('Template name cannot be empty');
    const html = textOr(a.html, '');
    if (DECK_IMAGE_REFS.some((r) => html.includes(r))) {
      refuse('This slide references images from its presentation, which a template cannot carry. Remove the images, '
        + 'or inline them as data URIs, then save it as a template.');
    }
    const t = { id: randomChars(8), name, html: SlideBlocks.stripGeneratedBlocks(html), created: new Date().toISOString() };
    state.templates.unshift(t);
    return t;
  };
  H.cache_platform_templates = (a) => {
    const payload = textOr(a.payload, '');
    try {
      JSON.parse(payload);
    } catch (e) {
      refuse('That is not a template catalogue: ' + e.message);
    }
    state.catalogue = payload;
    return null;
  };
  H.cached_platform_templates = () => state.catalogue;
  H.list_model_library = () => MODELS;
  H.add_library_model = (a) => {
    const d = need();
    if (!MODELS.some((m) => m.id === a.id)) refuse('No such model: ' + a.id);
    const name = 'models/' + a.id + '.glb';
    if (!own(d.files, name)) d.files[name] = [];
    return name;
  };
  const pptxPass = (a) => (state.rewrite ? a.data : refuse('Rewriting a PowerPoint file needs the desktop application.'));
  H.add_pptx_transitions = pptxPass;
  H.add_pptx_comments = pptxPass;
  H.keeps_pptx_source = () => false;
  H.kept_pptx_slide_size = () => null;
  // The report carries every key of the back end's, so a caller reading any of them finds a value.
  H.keep_pptx_source = (a) => ({
    data: a.data,
    report: {
      whole: 0, spliced: 0, new: Array.isArray(a.slides) ? a.slides.length : 0, shapes: 0, animationsDropped: 0,
      animationsChanged: 0, animationsLost: { exits: 0, emphasis: 0, paths: 0, other: 0, restarted: 0 },
      notKept: 'the deck keeps no original', refused: [],
    },
  });
  H.add_pdf_presentation_features = () => refuse('Rewriting a PDF needs the desktop application.');
  H.clear_macos_quarantine = () => 'not macOS';
  H.can_update_in_place = () => false;

  // Commands only this stand-in answers, for tests and demonstrations.
  H.standin_setup = (a) => {
    if (own(a, 'save_as_to')) state.saveAsTarget = textOrNull(a.save_as_to);
    if (own(a, 'origin')) {
      state.origin = textOrNull(a.origin);
      state.originKept = false;
      state.fileName = null;
      state.fileImage = null;
    }
    if (own(a, 'import_as')) {
      state.importAs = textOrNull(a.import_as);
      state.importSkipped = Array.isArray(a.import_skipped) ? a.import_skipped : [];
      // The imported file's bytes, for the page's own audit of them.
      state.importBytes = Array.isArray(a.import_bytes) ? a.import_bytes : null;
    }
    if (own(a, 'pptx_rewrite')) state.rewrite = a.pptx_rewrite === true;
    if (own(a, 'scan_delay_ms')) state.scanDelay = isFiniteNumber(a.scan_delay_ms) ? a.scan_delay_ms : 0;
    if (own(a, 'file')) {
      state.fileName = textOrNull(a.file);
      state.fileImage = state.fileName !== null && state.deck ? imageOf(state.deck) : null;
    }
    if (own(a, 'changed_on_disk')) state.changedOnDisk = a.changed_on_disk === true;
    return null;
  };
  H.standin_file_image = () => state.fileImage;
  H.standin_origin_asked = () => state.originAsked;
  H.standin_revealed = () => state.revealed;
  H.standin_file_watch = () => state.watchCalls;
  H.standin_written_exports = () => state.exports;

  // ---- the facade ----

  // Bytes travel as arrays of integers, as the shell sends them.
  const asPlainBytes = (key, v) => {
    if (v instanceof ArrayBuffer) return Array.from(new Uint8Array(v));
    return ArrayBuffer.isView(v) && !(v instanceof DataView) ? Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)) : v;
  };

  // A key in camelCase also reaches the handler under the snake_case name the back end declares.
  function decode(args) {
    const a = args == null ? {} : JSON.parse(JSON.stringify(args, asPlainBytes));
    if (a === null || typeof a !== 'object' || Array.isArray(a)) return {};
    for (const key of Object.keys(a)) {
      if (!/[A-Z]/.test(key)) continue;
      const snake = key.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());
      if (!own(a, snake)) a[snake] = a[key];
    }
    return a;
  }

  function standIn(cmd, args) {
    if (typeof cmd !== 'string' || !own(H, cmd)) {
      return Promise.reject(new Error('No browser stand-in for the command ' + cmd
        + '. Add one to deckio.js or the control that calls it cannot be tested outside the desktop.'));
    }
    try {
      const answer = H[cmd](decode(args));
      if (answer && typeof answer.then === 'function') return Promise.resolve(answer).then(copy);
      return Promise.resolve(copy(answer));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  // Commands after which another deck, or none, is open. What is under way for the open deck (a recording)
  // is finished into it first, so that it never lands in whichever deck is open by then.
  const DECK_SWITCHES = new Set(['load_presentation', 'create_scratch_presentation', 'import_pptx', 'cleanup_scratch']);
  let beforeDeckSwitch = null;

  function setBeforeDeckSwitch(fn) {
    beforeDeckSwitch = typeof fn === 'function' ? fn : null;
  }

  // Commands the page has sent so far: a reader can tell whether anything was asked of the back end since.
  let sent = 0;

  function invoke(cmd, args) {
    sent += 1;
    if (beforeDeckSwitch && DECK_SWITCHES.has(cmd)) {
      const finish = beforeDeckSwitch;
      return Promise.resolve().then(finish).catch(() => {}).then(() => send(cmd, args));
    }
    return send(cmd, args);
  }

  function send(cmd, args) {
    const b = findBridge();
    if (!b) return standIn(cmd, args);
    try {
      return Promise.resolve(b.core.invoke(cmd, args == null ? {} : args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  const done = () => Promise.resolve();
  const SUBSTITUTE_WINDOW = Object.freeze({
    setTitle: done, setFullscreen: done, close: done, show: done, destroy: done,
    isFullscreen: () => Promise.resolve(false),
    onCloseRequested: () => Promise.resolve(() => {}),
  });

  function getCurrentWindow() {
    const b = findBridge();
    if (b && b.window && typeof b.window.getCurrentWindow === 'function') return b.window.getCurrentWindow();
    return SUBSTITUTE_WINDOW;
  }

  function seed(record) {
    state.deck = record == null ? newDeck() : completeDeck(record);
    state.fileName = null;
    state.fileImage = null;
    return copy(info(state.deck));
  }

  function digest() {
    const d = state.deck;
    if (!d) return 'no deck';
    const orNull = (v) => (v === undefined ? null : v);
    return JSON.stringify({
      title: d.title, author: d.author, description: d.description, theme: d.theme, fields: d.fields, show: d.show,
      slideSize: d.slideSize, globalCss: d.globalCss, narration: d.narration,
      settings: Object.fromEntries([...state.settings.entries()].sort(([x], [y]) => (x < y ? -1 : x > y ? 1 : 0))),
      templates: state.templates.length, files: Object.keys(d.files).sort(),
      slides: d.slides.map((s) => ({
        title: s.title, notes: orNull(s.notes), transition: orNull(s.transition), hidden: s.hidden === true,
        section: DeckSections.nameOf(s) === null ? null : s.section, duration_seconds: orNull(s.duration_seconds),
        advance: orNull(s.advance), cue_seconds: orNull(s.cue_seconds), cue_end_seconds: orNull(s.cue_end_seconds),
        effectsCss: orNull(s.effectsCss), facilitator: s.facilitator != null, comments: s.comments.length,
      })),
    });
  }

  function reset() {
    state.deck = null;
    state.fileName = null;
    state.fileImage = null;
    state.saveAsTarget = null;
  }

  return Object.freeze({
    invoke,
    get sent() {
      return sent;
    },
    setBeforeDeckSwitch,
    getCurrentWindow,
    themeCss: SlideBlocks.themeCss,
    fieldsBlock: SlideFields.fieldsBlock,
    injectFields: SlideFields.injectFields,
    applySlideCss: SlideBlocks.applySlideCss,
    withoutSlideAction,
    seed,
    digest,
    reset,
    hasBackend: () => findBridge() !== null,
    COMMANDS: Object.freeze(Object.keys(H).sort()),
  });
})();
