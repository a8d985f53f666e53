// DeckSmartDiagram: lists, processes, cycles and hierarchies drawn from indented lines of text, as a container
// of ordinary slide pieces (text boxes and line shapes) that keeps its source text; and the dialog that edits it.
// parse, layout, markup and read are pure and run without the editor.
'use strict';

const DeckSmartDiagram = (() => {
  const DEFAULT_STYLE = 'position: absolute; left: 8%; top: 24%; width: 84%; height: 64%; font-size: 2.6vmin;';
  const KINDS = Object.freeze([
    Object.freeze({ id: 'list', name: 'List', note: 'Items one under another, each with its points' }),
    Object.freeze({ id: 'process', name: 'Process', note: 'Steps from left to right, joined by arrows' }),
    Object.freeze({ id: 'cycle', name: 'Cycle', note: 'Steps around a circle, each leading to the next' }),
    Object.freeze({ id: 'hierarchy', name: 'Hierarchy', note: 'A tree from the indenting: who is under whom' }),
  ]);
  const SAMPLES = Object.freeze({
    list: 'Collect data\n  Weather, soils, land use\nBuild the model\n  Watersheds and HRUs\nCalibrate\n  Against measured flow',
    process: 'Collect data\nBuild the model\nCalibrate\nValidate\nReport',
    cycle: 'Plan\nDo\nCheck\nAct',
    hierarchy: 'Director\n  Hydrology\n    Modelling\n    Field work\n  Water quality\n    Laboratory',
  });
  const HELP = 'One item a line. Indent a line (Tab) to put it under the one above: a point in a list, a process or a cycle, a child in a hierarchy.';
  const ACCENT = 'var(--qv-accent, #2b6cb0)';
  const SECONDARY = 'var(--qv-secondary, #4a5568)';
  const MUTED = 'var(--qv-muted, #718096)';
  // An arrow's ends stop short of the boxes by this much (percent), less on a short arrow.
  const ARROW_PULL = 1.5;

  const escape = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  const num = (v) => String(Math.round(v * 100) / 100);

  // ---- text to items ----

  function parse(text) {
    const top = [];
    const stack = [{ depth: -1, list: top }];
    for (const line of String(text || '').replace(/\r/g, '').split('\n')) {
      if (line.trim() === '') continue;
      const lead = /^\s*/.exec(line)[0];
      const tabs = (lead.match(/\t/g) || []).length;
      const spaces = (lead.match(/ /g) || []).length;
      const depth = tabs + Math.floor(spaces / 2);
      const itemText = line.trim().replace(/^[-*•]\s+/, '');
      while (stack[stack.length - 1].depth >= depth) stack.pop();
      const item = { text: itemText, children: [] };
      stack[stack.length - 1].list.push(item);
      stack.push({ depth, list: item.children });
    }
    return top;
  }

  // ---- items to pieces (percent of the container) ----

  const box = (x, y, w, h, text, points, level) => ({ x, y, w, h, text, points, level });

  // The arrow from box a to box b: where the line between their centres leaves a and enters b, pulled in.
  function arrowBetween(a, b, arrow = true) {
    const edge = (bx, d) => {
      const tx = d.x === 0 ? Infinity : (bx.w / 2) / Math.abs(d.x);
      const ty = d.y === 0 ? Infinity : (bx.h / 2) / Math.abs(d.y);
      const t = Math.min(tx, ty);
      return Number.isFinite(t) ? t : 0;
    };
    const ca = { x: a.x + a.w / 2, y: a.y + a.h / 2 };
    const cb = { x: b.x + b.w / 2, y: b.y + b.h / 2 };
    const d = { x: cb.x - ca.x, y: cb.y - ca.y };
    const ta = edge(a, d);
    const tb = edge(b, d);
    const p1 = { x: ca.x + d.x * ta, y: ca.y + d.y * ta };
    const p2 = { x: cb.x - d.x * tb, y: cb.y - d.y * tb };
    const length = Math.hypot(p2.x - p1.x, p2.y - p1.y) || 1;
    const pull = Math.min(ARROW_PULL, length / 4);
    const ux = (p2.x - p1.x) / length;
    const uy = (p2.y - p1.y) / length;
    return { x1: p1.x + ux * pull, y1: p1.y + uy * pull, x2: p2.x - ux * pull, y2: p2.y - uy * pull, arrow };
  }

  const texts = (items) => items.map((c) => c.text);

  function listLayout(items) {
    const n = items.length;
    const gap = n > 1 ? Math.min(4, 24 / n) : 0;
    const h = (100 - gap * (n - 1)) / n;
    return items.map((it, i) => box(0, i * (h + gap), 100, h, it.text, texts(it.children), 0));
  }

  function processLayout(items) {
    const n = items.length;
    const gap = n > 1 ? Math.min(7, 36 / n) : 0;
    const w = (100 - gap * (n - 1)) / n;
    const most = Math.max(0, ...items.map((it) => it.children.length));
    const h = Math.min(70, 40 + 6 * most);
    const boxes = items.map((it, i) => box(i * (w + gap), (100 - h) / 2, w, h, it.text, texts(it.children), 0));
    const arrows = boxes.slice(1).map((b, i) => arrowBetween(boxes[i], b));
    return [...boxes, ...arrows];
  }

  function cycleLayout(items) {
    const n = items.length;
    if (n === 1) return [box(30, 35, 40, 30, items[0].text, texts(items[0].children), 0)];
    const w = Math.min(30, 150 / n);
    const h = Math.min(24, 110 / n);
    const rx = 50 - w / 2;
    const ry = 50 - h / 2;
    const boxes = items.map((it, i) => {
      const a = -Math.PI / 2 + (2 * Math.PI * i) / n;
      return box(50 + rx * Math.cos(a) - w / 2, 50 + ry * Math.sin(a) - h / 2, w, h, it.text, texts(it.children), 0);
    });
    return [...boxes, ...boxes.map((b, i) => arrowBetween(b, boxes[(i + 1) % n]))];
  }

  function hierarchyLayout(items) {
    const nodes = [];
    let leaves = 0;
    // Depth first: a leaf takes the next column, a parent sits over the middle of its children.
    const walk = (item, level) => {
      const node = { item, level, children: [], column: 0 };
      nodes.push(node);
      node.children = item.children.map((c) => walk(c, level + 1));
      if (node.children.length === 0) node.column = leaves++;
      else node.column = (node.children[0].column + node.children[node.children.length - 1].column) / 2;
      return node;
    };
    items.forEach((it) => walk(it, 0));
    const cols = Math.max(1, leaves);
    const levels = Math.max(...nodes.map((n) => n.level)) + 1;
    const colW = 100 / cols;
    const w = Math.min(0.86 * colW, 30);
    const rowGap = levels > 1 ? Math.min(12, 40 / levels) : 0;
    const h = Math.min(26, (100 - rowGap * (levels - 1)) / levels);
    const top = (100 - (levels * h + (levels - 1) * rowGap)) / 2;
    const rows = [...nodes].sort((a, b) => a.level - b.level);
    for (const n of rows) n.box = box(n.column * colW + (colW - w) / 2, top + n.level * (h + rowGap), w, h, n.item.text, [], n.level);
    const lines = [];
    const line = (x1, y1, x2, y2) => lines.push({ x1, y1, x2, y2, arrow: false });
    for (const n of rows) {
      if (n.children.length === 0) continue;
      const b = n.box;
      const bottom = b.y + b.h;
      const mid = bottom + rowGap / 2;
      const centre = (x) => x.box.x + x.box.w / 2;
      line(b.x + b.w / 2, bottom, b.x + b.w / 2, mid);
      if (n.children.length > 1) line(centre(n.children[0]), mid, centre(n.children[n.children.length - 1]), mid);
      for (const c of n.children) line(centre(c), mid, centre(c), c.box.y);
    }
    return [...rows.map((n) => n.box), ...lines];
  }

  const LAYOUTS = { list: listLayout, process: processLayout, cycle: cycleLayout, hierarchy: hierarchyLayout };

  function layout(spec) {
    const items = parse(spec && spec.text);
    if (items.length === 0) return [];
    const kind = spec && Object.prototype.hasOwnProperty.call(LAYOUTS, spec.kind) ? spec.kind : 'list';
    return LAYOUTS[kind](items);
  }

  // ---- pieces to markup ----

  const BOX_STYLE = 'margin: 0; box-sizing: border-box; display: flex; flex-direction: column; align-items: center; '
    + 'justify-content: center; text-align: center; gap: 0.2em; padding: 0.4em 0.6em; background: {fill}; '
    + 'color: var(--qv-background, #ffffff); border-radius: 0.5em; font-weight: 600; line-height: 1.15; overflow: hidden;';
  const POINT_STYLE = 'font-size: 0.72em; font-weight: 400; opacity: 0.92;';

  function boxMarkup(b) {
    const style = `position: absolute; left: ${num(b.x)}%; top: ${num(b.y)}%; width: ${num(b.w)}%; height: ${num(b.h)}%; `
      + BOX_STYLE.replace('{fill}', b.level > 0 ? SECONDARY : ACCENT);
    const points = (b.points || []).map((p) => `<span style="display: block; ${POINT_STYLE}">${escape(p)}</span>`).join('');
    return `<div data-qv-role="body" style="${style}"><span style="display: block;">${escape(b.text)}</span>${points}</div>`;
  }

  let markerCount = 0;
  function lineMarkup(l) {
    const left = Math.min(l.x1, l.x2);
    const top = Math.min(l.y1, l.y2);
    const w = Math.abs(l.x2 - l.x1);
    const h = Math.abs(l.y2 - l.y1);
    const inBox = (v, from, extent) => (extent === 0 ? 50 : ((v - from) / extent) * 100);
    const size = (extent) => (extent === 0 ? '1px' : num(extent) + '%');
    let defs = '';
    let end = '';
    if (l.arrow) {
      markerCount += 1;
      const id = 'qv-sd-' + Date.now().toString(36) + '-' + markerCount;
      defs = `<defs><marker id="${id}" viewBox="0 0 10 10" refX="9" refY="5" markerUnits="strokeWidth" markerWidth="4" markerHeight="4" orient="auto-start-reverse">`
        + `<path d="M0,0 L10,5 L0,10 z" fill="${MUTED}"></path></marker></defs>`;
      end = ` marker-end="url(#${id})"`;
    }
    // No view box: the line is stretched over its own box, which a view box would squash with the arrowhead.
    return `<svg data-qv-role="shape" data-qv-shape="line"${l.arrow ? ' data-qv-tail="triangle"' : ''} `
      + `style="position: absolute; left: ${num(left)}%; top: ${num(top)}%; width: ${size(w)}; height: ${size(h)}; overflow: visible;">`
      + defs
      + `<line x1="${num(inBox(l.x1, left, w))}%" y1="${num(inBox(l.y1, top, h))}%" x2="${num(inBox(l.x2, left, w))}%" y2="${num(inBox(l.y2, top, h))}%" `
      + `stroke="${MUTED}" stroke-width="2" vector-effect="non-scaling-stroke"${end}></line></svg>`;
  }

  function markup(spec, style) {
    const kind = spec && typeof spec.kind === 'string' ? spec.kind : 'list';
    const text = spec && typeof spec.text === 'string' ? spec.text : '';
    const pieces = layout({ kind, text }).map((p) => ('x1' in p ? lineMarkup(p) : boxMarkup(p)));
    const kept = typeof style === 'string' && style.trim() !== '' ? style : DEFAULT_STYLE;
    return `<div data-qv-role="diagram" data-qv-diagram="${escape(JSON.stringify({ kind, text }))}" style="${escape(kept)}">\n`
      + pieces.join('\n') + '\n</div>';
  }

  // ---- reading a container back ----

  const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
  function decode(raw) {
    return String(raw).replace(/&(?:#[xX]([0-9a-fA-F]{1,6})|#([0-9]{1,7})|(amp|lt|gt|quot|apos|nbsp));?/g, (whole, hex, dec, name) => {
      if (name) return NAMED[name];
      const cp = hex !== undefined ? parseInt(hex, 16) : parseInt(dec, 10);
      if (cp === 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return '\uFFFD';
      return String.fromCodePoint(cp);
    });
  }

  // The attributes of the start tag at text[at] ("<name ..."), as the HTML parser reads them: names in lower
  // case, values with their character references decoded, the first of a repeated name winning.
  function attributesAt(text, at) {
    const attrs = {};
    let i = at + 1;
    while (i < text.length && !/[\s/>]/.test(text[i])) i += 1;
    for (;;) {
      while (i < text.length && /[\s/]/.test(text[i])) i += 1;
      if (i >= text.length || text[i] === '>') return { attrs, end: i + 1 };
      const nameStart = i;
      while (i < text.length && !/[\s/>=]/.test(text[i])) i += 1;
      const name = text.slice(nameStart, i).toLowerCase();
      while (i < text.length && /\s/.test(text[i])) i += 1;
      let value = '';
      if (text[i] === '=') {
        i += 1;
        while (i < text.length && /\s/.test(text[i])) i += 1;
        const q = text[i];
        if (q === '"' || q === "'") {
          const close = text.indexOf(q, i + 1);
          const stop = close < 0 ? text.length : close;
          value = text.slice(i + 1, stop);
          i = stop + 1;
        } else {
          const s = i;
          while (i < text.length && !/[\s>]/.test(text[i])) i += 1;
          value = text.slice(s, i);
        }
      }
      if (!(name in attrs)) attrs[name] = decode(value);
    }
  }

  function read(html) {
    const text = String(html || '');
    const tag = /<[a-zA-Z][^\s/>]*/g;
    for (let m = tag.exec(text); m; m = tag.exec(text)) {
      const { attrs, end } = attributesAt(text, m.index);
      tag.lastIndex = end;
      if (!('data-qv-diagram' in attrs)) continue;
      let spec;
      try {
        spec = JSON.parse(attrs['data-qv-diagram']);
      } catch {
        return null;
      }
      if (!spec || typeof spec !== 'object') return null;
      const kind = typeof spec.kind === 'string' && spec.kind !== '' ? spec.kind : 'list';
      const style = typeof attrs.style === 'string' && attrs.style.trim() !== '' ? attrs.style : DEFAULT_STYLE;
      return { spec: { kind, text: typeof spec.text === 'string' ? spec.text : '' }, style };
    }
    return null;
  }

  // ---- the dialog ----

  const SHEET = `
#diagram-modal .diagram-dialog { width: min(94vw, 900px); }
#diagram-modal .diagram-body { display: flex; gap: 16px; align-items: stretch; }
#diagram-modal .diagram-side { flex: 1 1 0; display: flex; flex-direction: column; gap: 8px; min-width: 0; }
#diagram-modal .diagram-kinds { display: grid; grid-template-columns: 1fr 1fr; gap: 6px; }
#diagram-modal .diagram-kind { text-align: left; padding: 6px 8px; border-radius: 6px; border: 1px solid rgba(127, 127, 127, 0.4); background: transparent; color: inherit; }
#diagram-modal .diagram-kind[aria-pressed="true"] { border-color: var(--qv-ui-accent, #2b6cb0); box-shadow: inset 0 0 0 1px var(--qv-ui-accent, #2b6cb0); }
#diagram-modal .diagram-kind small { display: block; opacity: 0.75; font-size: 11px; }
#diagram-text { min-height: 180px; tab-size: 2; font-family: monospace; resize: vertical; }
#diagram-preview { width: 100%; aspect-ratio: 16 / 9; border: 1px solid rgba(127, 127, 127, 0.4); background: #fff; }
`;
  const DIALOG = `
<div class="modal-dialog diagram-dialog" role="dialog" aria-modal="true" aria-labelledby="diagram-title">
  <div class="modal-header"><h2 id="diagram-title">Smart Diagram</h2><button type="button" class="modal-close diagram-close" aria-label="Close">\u00d7</button></div>
  <div class="modal-body diagram-body">
    <div class="diagram-side">
      <div class="diagram-kinds"></div>
      <textarea id="diagram-text" spellcheck="false" aria-label="Diagram text"></textarea>
      <p class="modal-note diagram-help"></p>
    </div>
    <div class="diagram-side"><iframe id="diagram-preview" sandbox="" title="Diagram preview"></iframe></div>
  </div>
  <div class="modal-footer"><button type="button" class="diagram-cancel">Cancel</button><button type="button" id="diagram-ok" class="primary">Insert</button></div>
</div>`;
  // The preview stands in for a slide: the diagram is placed by its kept style on a 16:9 stage.
  const PREVIEW_CSS = 'html,body{margin:0;height:100%;overflow:hidden;font-family:system-ui,sans-serif;background:var(--qv-background,#fff);}'
    + 'body>div{font-size:2.6vmin}';

  const ui = { modal: null, kind: 'process', editing: null, style: DEFAULT_STYLE };
  const $ = (sel) => ui.modal.querySelector(sel);
  const host = () => globalThis.DeckDiagramHost || null;

  function build() {
    if (ui.modal) return;
    const sheet = document.createElement('style');
    sheet.textContent = SHEET;
    document.head.appendChild(sheet);
    const modal = document.createElement('div');
    modal.id = 'diagram-modal';
    modal.className = 'modal hidden';
    modal.innerHTML = DIALOG;
    document.body.appendChild(modal);
    ui.modal = modal;
    $('.diagram-help').textContent = HELP;
    const kinds = $('.diagram-kinds');
    for (const k of KINDS) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'diagram-kind';
      b.dataset.kind = k.id;
      b.setAttribute('aria-pressed', 'false');
      const name = document.createElement('strong');
      name.textContent = k.name;
      const note = document.createElement('small');
      note.textContent = k.note;
      b.append(name, note);
      b.addEventListener('click', () => choose(k.id));
      kinds.appendChild(b);
    }
    const text = $('#diagram-text');
    text.addEventListener('input', preview);
    text.addEventListener('keydown', (e) => {
      if (e.key !== 'Tab' && e.keyCode !== 9) return;
      e.preventDefault();
      indentLines(text, e.shiftKey);
      preview();
    });
    modal.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        close();
      }
    });
    for (const sel of ['.diagram-close', '.diagram-cancel']) $(sel).addEventListener('click', close);
    $('#diagram-ok').addEventListener('click', commit);
  }

  // Tab puts a tab before every line the selection touches; Shift+Tab takes one tab or up to two spaces off.
  function indentLines(area, out) {
    const v = area.value;
    const from = v.lastIndexOf('\n', area.selectionStart - 1) + 1;
    const lastAt = Math.max(area.selectionStart, area.selectionEnd - (area.selectionEnd > area.selectionStart ? 1 : 0));
    const nl = v.indexOf('\n', lastAt);
    const to = nl < 0 ? v.length : nl;
    const lines = v.slice(from, to).split('\n').map((l) => (out ? l.replace(/^(\t| {1,2})/, '') : '\t' + l));
    const joined = lines.join('\n');
    area.value = v.slice(0, from) + joined + v.slice(to);
    area.setSelectionRange(from, from + joined.length);
  }

  function choose(kind) {
    ui.kind = kind;
    const text = $('#diagram-text');
    if (text.value.trim() === '' || Object.values(SAMPLES).includes(text.value)) text.value = SAMPLES[kind] || '';
    for (const b of ui.modal.querySelectorAll('.diagram-kind')) b.setAttribute('aria-pressed', String(b.dataset.kind === kind));
    preview();
  }

  function preview() {
    const text = $('#diagram-text').value;
    $('#diagram-ok').disabled = parse(text).length === 0;
    // Only this module's own escaped markup goes in, and the frame runs no scripts besides.
    $('#diagram-preview').srcdoc = '<!DOCTYPE html><html><head><style>' + PREVIEW_CSS + '</style></head><body>'
      + markup({ kind: ui.kind, text }, ui.style) + '</body></html>';
  }

  function open() {
    build();
    const h = host();
    const selected = h && typeof h.selected === 'function' ? h.selected() : null;
    const found = selected ? read(selected.html) : null;
    if (found) {
      ui.editing = { path: selected.path, was: selected.html };
      ui.style = found.style;
      ui.kind = found.spec.kind;
      $('#diagram-text').value = found.spec.text;
    } else {
      ui.editing = null;
      ui.style = DEFAULT_STYLE;
      ui.kind = 'process';
      $('#diagram-text').value = SAMPLES.process;
    }
    $('#diagram-ok').textContent = ui.editing ? 'Update' : 'Insert';
    choose(ui.kind);
    ui.modal.classList.remove('hidden');
    $('#diagram-text').focus();
  }

  function close() {
    if (ui.modal) ui.modal.classList.add('hidden');
  }

  function commit() {
    const h = host();
    const text = $('#diagram-text').value;
    if (!h || parse(text).length === 0) return;
    const html = markup({ kind: ui.kind, text }, ui.style);
    const done = ui.editing ? h.replace(ui.editing.path, html, ui.editing.was) : h.insert(html);
    if (done !== false) close();
  }

  return Object.freeze({ KINDS, SAMPLES, DEFAULT_STYLE, parse, layout, markup, read, open });
})();

// The canvas's double-click looks the module up on the window, which a top-level const is not part of.
globalThis.DeckSmartDiagram = DeckSmartDiagram;
