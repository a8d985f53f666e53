// InsertLibrary: the slide dock's tabs with the element library and the outline, the Shapes and Elements
// galleries, the icon picker and drops of library items on the canvas. Every insert goes through the body
// pane's text (the editor's canvas edits), never into the rendered frame.
'use strict';

const InsertLibrary = (() => {
  // Top-level constants of other scripts are not properties of the window: each is looked up by name.
  const LOOKUP = {
    Shapes: () => (typeof Shapes !== 'undefined' ? Shapes : null),
    Elements: () => (typeof Elements !== 'undefined' ? Elements : null),
    IconLib: () => (typeof IconLib !== 'undefined' ? IconLib : null),
    RibbonGallery: () => (typeof RibbonGallery !== 'undefined' ? RibbonGallery : null),
    Ribbon: () => (typeof Ribbon !== 'undefined' ? Ribbon : null),
    EditingTools: () => (typeof EditingTools !== 'undefined' ? EditingTools : null),
  };
  const has = (name) => !!LOOKUP[name] && LOOKUP[name]() !== null;
  const $ = (id) => document.getElementById(id);
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  const ICON_PAGE = 240;
  const OUTLINE_DEPTH = 6;
  const LABEL_TEXT = 32;

  const state = { editor: null, dragged: null, codeFocused: false, outline: null, iconSet: 'bootstrap', iconsReady: false };

  // ---- the outline's names ----

  const ROLE_NAMES = { image: 'Picture', eyebrow: 'Small heading', title: 'Title', subtitle: 'Subtitle' };
  const TAG_NAMES = {
    H1: 'Heading', H2: 'Heading', H3: 'Subheading', H4: 'Subheading', H5: 'Subheading', H6: 'Subheading', P: 'Text', SPAN: 'Text',
    UL: 'Bulleted list', OL: 'Numbered list', LI: 'Item', IMG: 'Picture', SVG: 'Drawing', TABLE: 'Table', BLOCKQUOTE: 'Quote',
    PRE: 'Code', A: 'Link', FIGURE: 'Figure', FIGCAPTION: 'Caption', VIDEO: 'Video', MATH: 'Equation', BUTTON: 'Button', HR: 'Line',
  };
  // Listed as one thing: their insides are the object's own drawing or text, not parts to pick.
  const WHOLE_TAGS = new Set(['SVG', 'IMG', 'TABLE', 'MATH', 'VIDEO', 'PRE', 'P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'LI', 'BLOCKQUOTE',
    'A', 'SPAN', 'FIGCAPTION', 'BUTTON', 'HR']);
  const WHOLE_ROLES = new Set(['chart', 'diagram', 'equation', 'image', 'shape', 'icon', 'table', 'model', 'video']);
  const NEVER = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'BR']);
  const BARE_ROLES = new Set(['chart', 'diagram']);
  const BARE_TAGS = new Set(['SVG', 'IMG', 'MATH', 'VIDEO']);

  const tagOf = (el) => String(el.tagName).toUpperCase();
  const roleOf = (el) => el.getAttribute('data-qv-role') || '';
  const words = (role) => {
    const w = role.replace(/[-_]/g, ' ');
    return w.charAt(0).toUpperCase() + w.slice(1);
  };
  function nameOf(el) {
    const role = roleOf(el);
    if (role) return Object.prototype.hasOwnProperty.call(ROLE_NAMES, role) ? ROLE_NAMES[role] : words(role);
    const tag = tagOf(el);
    return Object.prototype.hasOwnProperty.call(TAG_NAMES, tag) ? TAG_NAMES[tag] : 'Group';
  }
  const isWhole = (el) => WHOLE_TAGS.has(tagOf(el)) || WHOLE_ROLES.has(roleOf(el));
  const listed = (el) => !NEVER.has(tagOf(el));

  function labelOf(el, name) {
    if (BARE_ROLES.has(roleOf(el)) || BARE_TAGS.has(tagOf(el)) || name === 'Group') return name;
    const text = (el.textContent || '').replace(/\s+/g, ' ').trim();
    if (text === '') return name;
    return name + ': ' + (text.length > LABEL_TEXT ? text.slice(0, LABEL_TEXT - 1) + '…' : text);
  }

  // The rows of a parsed body: {el, up (the row of its parent, or -1), at (its place among the parent's
  // element children), depth}; paths and labels are made only for the rows that need them, so a slide of
  // thousands of elements costs little more than its parse. A body that is one wrapper lists the wrapper's
  // children.
  function outlineNodes(body) {
    const rows = [];
    const kids = body.children;
    let top = body;
    let base = [];
    let only = null;
    let count = 0;
    for (let i = 0; i < kids.length; i += 1) {
      if (!listed(kids[i])) continue;
      count += 1;
      only = i;
    }
    if (count === 1 && !isWhole(kids[only])) {
      top = kids[only];
      base = [only];
    }
    const visit = (parent, up, depth) => {
      const children = parent.children;
      for (let i = 0; i < children.length; i += 1) {
        const el = children[i];
        if (!listed(el)) continue;
        const row = rows.length;
        rows.push({ el, up, at: i, depth });
        if (depth < OUTLINE_DEPTH && !isWhole(el)) visit(el, row, depth + 1);
      }
    };
    visit(top, -1, 0);
    return { rows, top, base };
  }
  function pathOf(tree, row) {
    const steps = [];
    for (let r = row; r >= 0; r = tree.rows[r].up) steps.push(tree.rows[r].at);
    return tree.base.concat(steps.reverse());
  }
  // The row listing the element at a path, or -1.
  function rowAt(tree, path) {
    if (!Array.isArray(path) || path.length <= tree.base.length) return -1;
    for (let i = 0; i < tree.base.length; i += 1) if (path[i] !== tree.base[i]) return -1;
    let row = -1;
    let el = tree.top;
    let from = 0;
    for (let i = tree.base.length; i < path.length; i += 1) {
      el = el.children[path[i]];
      if (!el) return -1;
      // A listed child's row follows its parent's, in document order.
      let r = from;
      while (r < tree.rows.length && tree.rows[r].el !== el) {
        if (row >= 0 && tree.rows[r].depth <= tree.rows[row].depth) return -1;
        r += 1;
      }
      if (r >= tree.rows.length) return -1;
      row = r;
      from = r + 1;
    }
    return row;
  }
  const labelFor = (row) => labelOf(row.el, nameOf(row.el));
  const outlineRows = (body) => {
    const tree = outlineNodes(body);
    return tree.rows.map((r, i) => ({ path: pathOf(tree, i), depth: r.depth, label: labelFor(r) }));
  };

  const parseBody = (text) => new DOMParser().parseFromString('<!DOCTYPE html><html><body>' + text + '</body></html>', 'text/html').body;

  // ---- the outline on the page ----

  // A slide of thousands of elements would make as many buttons: only the rows in view (and a screen either
  // side) are drawn, on a sizer as tall as the whole list. Rebuilt only when the body text changed; a
  // selection change alone moves the highlight.
  const ROW_HEIGHT = 22;
  const SPARE_ROWS = 30;

  function outlineView(tree, host) {
    const doc = tree.ownerDocument;
    const view = { text: null, tree: { rows: [], top: null, base: [] }, rows: [], selected: -1, drawn: new Map(), from: 0, to: 0 };
    const sizer = doc.createElement('div');
    sizer.className = 'outline-rows';
    const empty = doc.createElement('div');
    empty.className = 'inspector-empty';
    empty.textContent = 'This slide has no elements yet.';

    function rowButton(i) {
      const r = view.rows[i];
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = 'outline-row' + (i === view.selected ? ' selected' : '');
      b.style.top = (i * ROW_HEIGHT) + 'px';
      b.style.paddingLeft = (8 + 12 * r.depth) + 'px';
      // Slide text is text here, never markup.
      if (r.label === undefined) r.label = labelFor(r);
      b.textContent = r.label;
      b.dataset.row = String(i);
      return b;
    }

    function draw() {
      const n = view.rows.length;
      const height = tree.clientHeight || ROW_HEIGHT * SPARE_ROWS;
      const from = Math.max(0, Math.floor(tree.scrollTop / ROW_HEIGHT) - SPARE_ROWS);
      const to = Math.min(n, Math.ceil((tree.scrollTop + height) / ROW_HEIGHT) + SPARE_ROWS);
      for (const [i, b] of view.drawn) {
        if (i < from || i >= to) {
          b.remove();
          view.drawn.delete(i);
        }
      }
      for (let i = from; i < to; i += 1) {
        if (view.drawn.has(i)) continue;
        const b = rowButton(i);
        view.drawn.set(i, b);
        sizer.appendChild(b);
      }
      view.from = from;
      view.to = to;
    }

    function mark(path) {
      const next = view.rows.length ? rowAt(view.tree, path) : -1;
      if (view.selected === next) return;
      for (const i of [view.selected, next]) {
        const b = i >= 0 ? view.drawn.get(i) : null;
        if (b) b.classList.toggle('selected', i === next);
      }
      view.selected = next;
    }

    function build(text) {
      view.text = text;
      view.tree = outlineNodes(parseBody(text));
      view.rows = view.tree.rows;
      view.selected = -1;
      view.drawn.clear();
      sizer.textContent = '';
      sizer.style.height = (view.rows.length * ROW_HEIGHT) + 'px';
      tree.textContent = '';
      tree.appendChild(view.rows.length ? sizer : empty);
    }

    tree.addEventListener('click', (e) => {
      const row = e.target.closest('.outline-row');
      if (!row || !tree.contains(row)) return;
      const i = Number(row.dataset.row);
      if (view.rows[i]) host.select(pathOf(view.tree, i));
    });
    tree.addEventListener('scroll', () => draw(), { passive: true });

    function refresh() {
      const t0 = performance.now();
      const text = host.body();
      const rebuilt = text !== view.text;
      if (rebuilt) build(text);
      mark(host.selectedPath());
      if (rebuilt) draw();
      // Read by the benchmarks: a selection change must stay within a frame on a big slide.
      performance.measure('quorvine:outline', { start: t0, detail: { rebuilt, rows: view.rows.length } });
    }
    return { refresh, draw, get rowCount() { return view.rows.length; } };
  }

  // ---- inserting ----

  function canvasOf() {
    const c = state.editor && state.editor.canvas;
    return c && typeof c === 'object' ? c : null;
  }
  function selectedPath() {
    const c = canvasOf();
    const s = c ? c.selection : null;
    return s && Array.isArray(s.path) ? s.path : null;
  }
  function insertNear(html) {
    const e = state.editor;
    const edits = e.canvasEdits;
    if (edits && typeof edits.insertIntoSlide === 'function') return edits.insertIntoSlide(html);
    return e.insertElement(html);
  }
  const toast = (text, kind) => state.editor.toast(text, kind);

  function importPicture() {
    const t = has('EditingTools') ? EditingTools.tools.elements : null;
    if (t && typeof t.importImage === 'function') return t.importImage();
    return toast('Pictures cannot be inserted in this build', 'error');
  }

  // A library item: a picture item asks for its file; the rest go in at the code cursor when a code pane had
  // the focus as the click began, else near the selection.
  function useElement(item, fromCode) {
    if (item.pick === 'image') return importPicture();
    const html = '\n' + item.html + '\n';
    if (fromCode) {
      state.editor.insertAtCursor(html);
      state.editor.updatePreview();
    } else {
      insertNear(html);
    }
    return toast(item.name + ' inserted', 'success');
  }

  const codeHasFocus = () => {
    const a = document.activeElement;
    const panes = $('structured-editor');
    return !!(a && panes && !panes.hidden && panes.contains(a));
  };

  // The ribbon keeps one handler per control; registered again after the ribbon's own steps, which set
  // stand-ins for some controls until their piece takes them over.
  function click(id, fn) {
    if (has('Ribbon') && typeof Ribbon.handle === 'function') {
      Ribbon.handle(id, fn);
      Promise.resolve().then(() => Ribbon.handle(id, fn));
      return;
    }
    const el = $(id);
    if (el) el.addEventListener('click', fn);
  }

  const slug = (name) => String(name).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');

  // ---- the element library ----

  function renderLibrary(list, query) {
    const q = String(query || '').trim().toLowerCase();
    const doc = list.ownerDocument;
    list.textContent = '';
    for (const cat of Elements.CATEGORIES) {
      const items = Elements.ELEMENTS.filter((it) => it.category === cat
        && (q === '' || it.name.toLowerCase().includes(q) || it.category.toLowerCase().includes(q)));
      if (!items.length) continue;
      const head = doc.createElement('div');
      head.className = 'element-group';
      head.textContent = cat;
      list.appendChild(head);
      for (const it of items) {
        const b = doc.createElement('button');
        b.type = 'button';
        b.className = 'element-item';
        b.draggable = true;
        b.title = it.name;
        const icon = doc.createElement('span');
        icon.className = 'element-icon';
        // The icon is the library's own markup; the name is set as text.
        icon.innerHTML = it.icon;
        const name = doc.createElement('span');
        name.className = 'element-name';
        name.textContent = it.name;
        b.append(icon, name);
        b.addEventListener('pointerdown', () => {
          state.codeFocused = codeHasFocus();
        });
        b.addEventListener('click', () => {
          const fromCode = state.codeFocused;
          state.codeFocused = false;
          useElement(it, fromCode);
        });
        b.addEventListener('dragstart', (e) => dragStart(e, it));
        b.addEventListener('dragend', dragEnd);
        list.appendChild(b);
      }
    }
  }

  // ---- dragging onto the canvas ----

  function dragStart(e, item) {
    state.dragged = item;
    if (e.dataTransfer) {
      e.dataTransfer.setData('text/plain', item.html);
      e.dataTransfer.effectAllowed = 'copy';
    }
    // The overlay lets pointer events through to the sandboxed frame; while a library item is dragged the
    // stack takes them, so the frame never receives the drop.
    const stack = $('canvas-stack');
    if (stack) stack.classList.add('library-drag');
  }
  function dragEnd() {
    state.dragged = null;
    const stack = $('canvas-stack');
    if (stack) stack.classList.remove('library-drag', 'drop-target');
  }

  function dropItem(item) {
    const e = state.editor;
    const html = item.html;
    const edits = e.canvasEdits;
    const placedAfter = selectedPath() && edits && typeof edits.mutateSelection === 'function'
      && edits.mutateSelection((el) => el.insertAdjacentHTML('afterend', html));
    if (!placedAfter) {
      if (selectedPath()) return;
      // Nothing selected: at the very end, every byte before it as it was.
      e.setCMValue('body', e.getCMValue('body') + '\n' + html + '\n');
      e.markDirty();
      e.updatePreview();
    }
    toast(item.name + ' added', 'success');
  }

  // ---- the icon picker ----

  function iconModal() {
    const modal = $('icon-modal');
    if (!modal) return null;
    if (!$('icon-grid')) {
      modal.setAttribute('role', 'dialog');
      modal.setAttribute('aria-modal', 'true');
      modal.setAttribute('aria-labelledby', 'icon-title');
      modal.innerHTML = '<div class="modal-dialog wide icon-picker">'
        + '<div class="modal-header"><h2 id="icon-title">Insert Icon</h2>'
        + '<button type="button" id="icon-close" class="modal-close" aria-label="Close">×</button></div>'
        + '<div class="modal-body"><input type="search" id="icon-search" placeholder="Search icons" autocomplete="off" spellcheck="false" aria-label="Search icons">'
        + '<div id="icon-sets" class="template-cats"></div><div id="icon-note" class="icon-note"></div>'
        + '<div id="icon-grid" class="icon-grid"></div></div></div>';
      $('icon-close').addEventListener('click', hideIcons);
      $('icon-search').addEventListener('input', drawIcons);
      modal.addEventListener('keydown', (e) => {
        if (e.key === 'Escape') hideIcons();
      });
      $('icon-grid').addEventListener('click', (e) => {
        const tile = e.target.closest('.icon-tile');
        if (tile) pickIcon(tile.title);
      });
    }
    return modal;
  }

  function hideIcons() {
    const m = $('icon-modal');
    if (!m) return;
    m.classList.add('hidden');
    m.hidden = true;
  }

  function drawSets() {
    const bar = $('icon-sets');
    const counts = IconLib.counts();
    bar.textContent = '';
    for (const s of IconLib.SETS) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'template-cat' + (s.key === state.iconSet ? ' active' : '');
      b.textContent = s.label + ' (' + (counts[s.key] || 0) + ')';
      b.addEventListener('click', () => {
        state.iconSet = s.key;
        drawSets();
        drawIcons();
      });
      bar.appendChild(b);
    }
  }

  // Each icon's drawing is parsed once and kept; a redraw reuses the tiles and moves the drawings into
  // them, so a keystroke costs only the drawings not seen before.
  const drawings = new Map();
  function drawingsFor(set, names) {
    const missing = names.filter((n) => !drawings.has(set + ':' + n));
    if (missing.length) {
      const holder = document.createElement('div');
      // The program's own icon file, one string for all of them: parsed in one go.
      holder.innerHTML = missing.map((n) => IconLib.preview(set, n, 22)).join('');
      missing.forEach((n, i) => drawings.set(set + ':' + n, holder.children[i]));
    }
    return names.map((n) => drawings.get(set + ':' + n));
  }

  function drawIcons() {
    if (!state.iconsReady) return;
    const grid = $('icon-grid');
    const all = IconLib.search(state.iconSet, $('icon-search').value);
    const shown = all.slice(0, ICON_PAGE);
    const svgs = drawingsFor(state.iconSet, shown);
    const tiles = grid.children;
    while (tiles.length > shown.length) grid.lastElementChild.remove();
    for (let i = 0; i < shown.length; i += 1) {
      let tile = tiles[i];
      if (!tile) {
        tile = document.createElement('button');
        tile.type = 'button';
        tile.className = 'icon-tile';
        grid.appendChild(tile);
      }
      if (tile.title !== shown[i]) tile.title = shown[i];
      if (tile.firstChild !== svgs[i]) tile.replaceChildren(svgs[i]);
    }
    const n = all.length;
    $('icon-note').textContent = n > ICON_PAGE ? 'Showing ' + ICON_PAGE + ' of ' + n + ' matches. Refine the search to see more.'
      : n === 1 ? '1 icon.' : n + ' icons.';
  }

  async function openIcons() {
    const modal = iconModal();
    if (!modal) return;
    modal.classList.remove('hidden');
    modal.hidden = false;
    state.iconsReady = false;
    $('icon-grid').textContent = '';
    $('icon-sets').textContent = '';
    $('icon-note').textContent = 'Loading icons...';
    try {
      await IconLib.load();
    } catch (e) {
      $('icon-note').textContent = 'Could not load the icon set: ' + errText(e);
      return;
    }
    state.iconsReady = true;
    drawSets();
    $('icon-search').focus();
    drawIcons();
    performance.mark('quorvine:icons-drawn');
  }

  function pickIcon(name) {
    const html = IconLib.markup(state.iconSet, name);
    if (!html) return;
    insertNear(html);
    hideIcons();
    toast(name + ' inserted', 'success');
  }

  // ---- start-up steps ----

  const STEPS = {
    initIconPicker() {
      if (!has('IconLib') || !$('icon-modal') || !$('btn-insert-icon')) return;
      click('btn-insert-icon', () => {
        openIcons();
      });
    },
    initElementLibrary() {
      const list = $('element-list');
      if (!has('Elements') || !list) return;
      const search = $('element-search');
      renderLibrary(list, '');
      if (search) search.addEventListener('input', () => renderLibrary(list, search.value));
    },
    initElementsGallery() {
      if (!has('Elements') || !has('RibbonGallery') || !$('btn-elements') || !$('elements-gallery')) return;
      const items = Elements.ELEMENTS.map((it) => ({ ...it, id: slug(it.name), item: it }));
      state.elementsGallery = RibbonGallery.create({
        strip: $('elements-strip'), expander: $('btn-elements'), panel: $('elements-gallery'), idPrefix: 'element-', inline: 4,
        groups: Elements.CATEGORIES, items, onPick: (picked) => useElement(picked.item, false),
      });
    },
    initShapesGallery() {
      if (!has('Shapes') || !has('RibbonGallery')) return;
      const icon = (s) => '<svg viewBox="0 0 100 100" width="16" height="16" preserveAspectRatio="none" '
        + (s.stroke ? 'fill="none" stroke="currentColor" stroke-width="8"' : 'fill="currentColor"') + '>' + s.drawing + '</svg>';
      const items = Shapes.SHAPES.map((s) => ({ id: slug(s.name), name: s.name, icon: icon(s), shape: s }));
      const pick = (item) => {
        insertNear(Shapes.markup(item.shape, { onSlide: true }));
        toast(item.name + ' inserted', 'success');
      };
      if ($('home-btn-shapes') && $('home-shapes-gallery')) {
        state.homeShapes = RibbonGallery.create({
          strip: null, expander: $('home-btn-shapes'), panel: $('home-shapes-gallery'), idPrefix: 'home-', items, onPick: pick,
        });
      }
      if ($('btn-shapes') && $('shapes-gallery')) {
        state.shapes = RibbonGallery.create({
          strip: $('shapes-strip'), expander: $('btn-shapes'), panel: $('shapes-gallery'), idPrefix: '', inline: 4, items, onPick: pick,
        });
      }
    },
    initCanvasDrop() {
      const stack = $('canvas-stack');
      if (!stack) return;
      const ours = () => state.dragged !== null;
      stack.addEventListener('dragenter', (e) => {
        if (!ours()) return;
        e.preventDefault();
        stack.classList.add('drop-target');
      });
      stack.addEventListener('dragover', (e) => {
        if (!ours()) return;
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
        stack.classList.add('drop-target');
      });
      stack.addEventListener('dragleave', (e) => {
        if (!stack.contains(e.relatedTarget)) stack.classList.remove('drop-target');
      });
      stack.addEventListener('drop', (e) => {
        const item = state.dragged;
        if (!item) return;
        e.preventDefault();
        dragEnd();
        dropItem(item);
      });
    },
    initDockTabs() {
      const tabs = [...document.querySelectorAll('.dock-tab')];
      for (const tab of tabs) {
        tab.addEventListener('click', () => {
          for (const t of tabs) {
            const on = t === tab;
            t.classList.toggle('active', on);
            t.setAttribute('aria-selected', String(on));
            const pane = $('dock-' + t.dataset.dock);
            if (pane) pane.classList.toggle('active', on);
          }
          if (tab.dataset.dock === 'outline') {
            refreshOutline();
            if (state.outline) state.outline.draw();
          }
        });
      }
      const tree = $('outline-tree');
      if (!tree) return;
      state.outline = outlineView(tree, {
        body: () => state.editor.getCMValue('body'),
        selectedPath,
        select: (path) => {
          const c = canvasOf();
          if (c && typeof c.selectPath === 'function') c.selectPath(path);
        },
      });
      const c = canvasOf();
      if (c && typeof c.on === 'function') c.on('select', () => refreshOutline());
      refreshOutline();
    },
  };

  function refreshOutline() {
    if (state.outline) state.outline.refresh();
  }

  function run(name, editor) {
    state.editor = editor;
    const fn = STEPS[name];
    if (fn) fn();
  }

  return Object.freeze({
    run, refreshOutline, outlineRows,
    get outlineRowCount() {
      return state.outline ? state.outline.rowCount : 0;
    },
  });
})();
