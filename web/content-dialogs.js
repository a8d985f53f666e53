// ContentDialogs: the editor's Equation dialog, its 3D model gallery and Insert 3D Model dialog, and the
// Chart dialog with its grid, pickers, colours and live preview. Text from the deck (CSV cells, column
// names, member names) is set as text; the only markup written is what Equations, Model3D and Charts make.
'use strict';

const ContentDialogs = (() => {
  const EQ_MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="eq-title">
  <div class="modal-header"><h2 id="eq-title">Equation</h2><button type="button" id="eq-close" class="modal-close" aria-label="Close">\u00d7</button></div>
  <div class="modal-body">
    <div class="form-row"><label for="eq-preset">Start from</label><select id="eq-preset"></select></div>
    <div class="form-row"><label for="eq-source">Equation</label><textarea id="eq-source" rows="3" spellcheck="false" placeholder="\\frac{a}{b} + \\sqrt{x}"></textarea></div>
    <p class="modal-note">Write \\frac{a}{b} for a fraction, \\sqrt{x} for a root, x^2 and x_1 for powers and subscripts, and \\alpha for Greek letters.</p>
    <div id="eq-preview" class="eq-preview" aria-live="polite"></div>
  </div>
  <div class="modal-footer"><button type="button" id="eq-cancel">Cancel</button><button type="button" id="eq-apply" class="primary">Insert</button></div>
</div>`;

  const MODEL_MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="model-title">
  <div class="modal-header"><h2 id="model-title">Insert 3D Model</h2><button type="button" id="model-close" class="modal-close" aria-label="Close">\u00d7</button></div>
  <div class="modal-body">
    <div class="form-row"><label for="model-file">Model</label><select id="model-file"></select></div>
    <div class="form-row"><button type="button" id="model-import">Import a model file...</button></div>
    <div class="form-row"><label for="model-width">Width</label><input type="text" id="model-width" value="60vmin"></div>
    <div class="form-row"><label for="model-height">Height</label><input type="text" id="model-height" value="42vmin"></div>
    <div class="form-row inline"><input type="checkbox" id="model-autorotate"><label for="model-autorotate">Turn slowly on its own</label></div>
    <p class="modal-note">A .glb keeps its geometry in one file; a .gltf that points at a separate .bin will not show in the editor preview. Drag the model to orbit it and scroll to zoom.</p>
  </div>
  <div class="modal-footer"><button type="button" id="model-cancel">Cancel</button><button type="button" id="model-insert" class="primary">Insert</button></div>
</div>`;

  const CHART_MARKUP = `
<div class="modal-dialog modal-wide" role="dialog" aria-modal="true" aria-labelledby="chart-heading">
  <div class="modal-header"><h2 id="chart-heading">Insert Chart</h2><button type="button" id="chart-close" class="modal-close" aria-label="Close">\u00d7</button></div>
  <div class="modal-body chart-body">
    <div class="chart-side">
      <div class="form-row"><label for="chart-source">Numbers</label><select id="chart-source"></select><button type="button" id="chart-import">Import CSV</button></div>
      <div class="chart-grid-wrap"><table id="chart-grid" class="chart-grid"></table></div>
      <div class="form-row"><button type="button" id="chart-add-row">Add row</button><button type="button" id="chart-add-series">Add series</button></div>
      <p id="chart-note" class="modal-note"></p>
    </div>
    <div class="chart-side">
      <div class="form-row"><label for="chart-type">Type</label><select id="chart-type">
        <option value="column">Column</option><option value="bar">Bar</option><option value="line">Line</option><option value="area">Area</option>
        <option value="pie">Pie</option><option value="donut">Donut</option><option value="scatter">Scatter</option></select></div>
      <div class="form-row"><label for="chart-title">Title</label><input type="text" id="chart-title" placeholder="No title"></div>
      <div class="form-row"><label for="chart-x">Labels from</label><select id="chart-x"></select></div>
      <div class="form-row"><label for="chart-y">Values from</label><select id="chart-y" multiple size="4"></select></div>
      <div id="chart-colours" class="chart-colours"></div>
      <div class="chart-preview-slot"></div>
    </div>
  </div>
  <div class="modal-footer"><button type="button" id="chart-cancel">Cancel</button><button type="button" id="chart-insert" class="primary">Insert</button></div>
</div>`;

  const EQ_SIZES = [['', 'Size'], ['2.2vmin', 'Small'], ['3vmin', 'Normal'], ['4.5vmin', 'Large'], ['6vmin', 'Display']];
  const AUTO_COLOURS = ['var(--qv-accent)', 'var(--qv-secondary)', 'var(--qv-muted)', 'var(--qv-foreground)'];
  const THEME_PROPS = ['--qv-accent', '--qv-secondary', '--qv-muted', '--qv-foreground'];
  const NEW_SOURCE = '__new__';
  const CHART_STYLE = 'width: 100%; max-width: 150vmin; height: 55vmin;';
  const HEX = /^#[0-9a-fA-F]{6}$/;

  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const escapeJsonAttr = (v) => String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  // A page module's top-level const is no property of the window: each is looked up by name here.
  const MODULES = {
    Charts: () => (typeof Charts !== 'undefined' ? Charts : null),
    DeckTokens: () => (typeof DeckTokens !== 'undefined' ? DeckTokens : null),
    Equations: () => (typeof Equations !== 'undefined' ? Equations : null),
    Icons: () => (typeof Icons !== 'undefined' ? Icons : null),
    Model3D: () => (typeof Model3D !== 'undefined' ? Model3D : null),
    Ribbon: () => (typeof Ribbon !== 'undefined' ? Ribbon : null),
    RibbonGallery: () => (typeof RibbonGallery !== 'undefined' ? RibbonGallery : null),
  };
  const has = (name) => MODULES[name]() !== null;

  // An attribute's value in an element's source, read as the HTML parser reads it.
  function attributeOf(source, name) {
    const text = String(source || '');
    let end = text.length;
    let quote = '';
    for (let i = 0; i < text.length; i++) {
      const ch = text[i];
      if (quote) { if (ch === quote) quote = ''; } else if (ch === '"' || ch === "'") quote = ch;
      else if (ch === '>') { end = i; break; }
    }
    const tag = text.slice(0, end);
    const re = new RegExp('\\s' + name + '\\s*=\\s*(?:"([^"]*)"|\'([^\']*)\'|([^\\s"\'=<>`]+))', 'i');
    const m = re.exec(tag);
    if (!m) return null;
    const raw = m[1] !== undefined ? m[1] : m[2] !== undefined ? m[2] : m[3];
    return has('Equations') ? Equations.decodeAttribute(raw) : raw.replace(/&quot;/g, '"').replace(/&amp;/g, '&');
  }

  // ctx: {invoke, toast, canvas() → the canvas controller, edits() → its source edits, themeCss() → the
  // deck theme's CSS, currentTheme() → the theme record, log}.
  function create(ctx, doc) {
    const d = doc || document;
    const $ = (id) => d.getElementById(id);
    const log = ctx.log || ((...a) => console.error(...a));
    const selection = () => {
      const c = ctx.canvas();
      return c ? c.selection : null;
    };
    const roleSelection = (role) => {
      const s = selection();
      return s && s.role === role && Array.isArray(s.path) && s.path.length ? s : null;
    };
    const edits = () => ctx.edits();

    function setUp(id, markup) {
      const modal = $(id);
      if (!modal) throw new Error('The page has no ' + id);
      const keep = [...modal.children];
      if (!modal.querySelector('.modal-dialog')) modal.insertAdjacentHTML('afterbegin', markup);
      modal.classList.add('hidden');
      modal.removeAttribute('hidden');
      return { modal, keep };
    }
    const show = (m) => m.classList.remove('hidden');
    const hide = (m) => m.classList.add('hidden');

    // ---- equations ----

    const eq = { modal: null, path: null };
    function initEquations() {
      if (!has('Equations')) return;
      eq.modal = setUp('equation-modal', EQ_MARKUP).modal;
      const preset = $('eq-preset');
      const blank = d.createElement('option');
      blank.value = '';
      blank.textContent = 'Choose an example';
      preset.appendChild(blank);
      for (const p of Equations.PRESETS) {
        const o = d.createElement('option');
        o.value = p.source;
        o.textContent = p.name;
        preset.appendChild(o);
      }
      preset.addEventListener('change', () => {
        if (preset.value === '') return;
        $('eq-source').value = preset.value;
        drawEquation();
      });
      $('eq-source').addEventListener('input', drawEquation);
      $('eq-apply').addEventListener('click', applyEquation);
      for (const id of ['eq-cancel', 'eq-close']) $(id).addEventListener('click', () => hide(eq.modal));
      const insert = $('btn-insert-equation');
      if (insert) { insert.title = 'Insert an equation'; }
      const size = $('eq-size');
      if (size) size.addEventListener('change', () => {
        const e = edits();
        if (e && typeof e.styleSelection === 'function') e.styleSelection('font-size', size.value === '' ? null : size.value);
      });
    }

    function drawEquation() {
      // MathML from the syntax is the one markup this preview takes: Equations escapes every text in it.
      $('eq-preview').innerHTML = Equations.toMathML($('eq-source').value);
    }

    function openEquation() {
      if (!eq.modal) return;
      eq.path = null;
      let source = '';
      const s = roleSelection('equation');
      const e = edits();
      if (s && e) {
        const text = e.sourceAt(s.path);
        const tex = text === null ? null : attributeOf(text, 'data-qv-tex');
        if (tex !== null) { source = tex; eq.path = s.path.slice(); }
      }
      $('eq-source').value = source;
      $('eq-preset').value = '';
      $('eq-apply').textContent = eq.path ? 'Update' : 'Insert';
      drawEquation();
      show(eq.modal);
      $('eq-source').focus();
    }

    function applyEquation() {
      const source = $('eq-source').value.trim();
      if (!source) { ctx.toast('Type an equation first', 'info'); return; }
      const html = Equations.markup(source);
      const e = edits();
      if (!e) return;
      if (eq.path) {
        if (!e.replaceAt(eq.path, html)) { ctx.toast('Equation is out of date, click it again', 'error'); return; }
      } else {
        e.insertElement(html);
      }
      const updated = !!eq.path;
      hide(eq.modal);
      ctx.toast('Equation ' + (updated ? 'updated' : 'inserted'), 'success');
    }

    // ---- 3D models ----

    const models = { modal: null, library: [] };
    function initModelPicker() {
      if (!has('Model3D')) return;
      models.modal = setUp('model-modal', MODEL_MARKUP).modal;
      $('model-import').addEventListener('click', importModel);
      $('model-insert').addEventListener('click', insertPicked);
      for (const id of ['model-cancel', 'model-close']) $(id).addEventListener('click', () => hide(models.modal));
      const button = $('btn-insert-model');
      if (button) button.title = 'Import your own 3D model (glTF or GLB)';
    }

    async function fillModelList(select) {
      const list = $('model-file');
      list.textContent = '';
      let names = [];
      try {
        const answer = await ctx.invoke('list_assets', { kind: 'models' });
        names = Array.isArray(answer) ? answer.filter((n) => typeof n === 'string') : [];
      } catch (e) {
        log('list_assets(models) failed:', e);
      }
      if (!names.length) {
        const o = d.createElement('option');
        o.value = '';
        o.textContent = 'No models in this deck yet';
        list.appendChild(o);
        return;
      }
      for (const n of names) {
        const o = d.createElement('option');
        o.value = n;
        o.textContent = n.replace(/^models\//, '');
        list.appendChild(o);
      }
      if (select && names.includes(select)) list.value = select;
    }

    async function openModelPicker() {
      if (!models.modal) return;
      show(models.modal);
      await fillModelList();
    }

    async function importModel() {
      let name;
      try {
        name = await ctx.invoke('import_asset', { kind: 'models' });
      } catch (e) {
        ctx.toast('Could not import that model: ' + errText(e), 'error');
        return;
      }
      if (typeof name !== 'string' || !name) return;
      await fillModelList(name);
      ctx.toast('Model imported', 'success');
    }

    function insertPicked() {
      const path = $('model-file').value;
      if (!path) { ctx.toast('Import a model file first', 'info'); return; }
      const e = edits();
      if (!e) return;
      e.insertElement(Model3D.markup(path, {
        onSlide: true,
        width: $('model-width').value.trim() || Model3D.DEFAULT_SIZE.width,
        height: $('model-height').value.trim() || Model3D.DEFAULT_SIZE.height,
        autoRotate: $('model-autorotate').checked,
      }));
      hide(models.modal);
      ctx.toast('Model inserted', 'success');
    }

    async function initModelLibrary() {
      if (!has('Model3D')) return;
      const button = $('btn-models');
      const panel = $('models-gallery');
      if (!button || !panel || !has('RibbonGallery')) return;
      button.title = '3D models: a cube, a sphere, a cylinder and more, ready to place';
      let list = [];
      try {
        const answer = await ctx.invoke('list_model_library', {});
        list = Array.isArray(answer) ? answer.filter((m) => m && typeof m.id === 'string') : [];
      } catch (e) {
        log('list_model_library failed:', e);
        return;
      }
      const icons = has('Icons') && Icons.ICONS ? Icons.ICONS : {};
      const groups = [];
      const items = list.map((m) => {
        const category = String(m.category || '');
        if (!groups.includes(category)) groups.push(category);
        return { id: m.id, name: String(m.name || m.id), category, icon: icons['model_' + m.id] || icons.model3d || '' };
      });
      models.library = items;
      RibbonGallery.create({
        strip: null, expander: button, panel, idPrefix: 'model-', inline: 0, groups, items, onPick: addLibraryModel,
      });
    }

    async function addLibraryModel(item) {
      let name;
      try {
        name = await ctx.invoke('add_library_model', { id: item.id });
      } catch (e) {
        ctx.toast('Could not add that model: ' + errText(e), 'error');
        return;
      }
      const e = edits();
      if (!e || typeof name !== 'string') return;
      e.insertElement(Model3D.markup(name, { label: item.name, onSlide: true }));
      ctx.toast(item.name + ' inserted', 'success');
    }

    // ---- charts ----

    const chart = {
      modal: null, frame: null, columns: [], rows: [], changed: false, colours: {}, path: null, binding: null,
      lastType: 'column', style: null, x: '', y: [],
    };

    const newGrid = () => ({ columns: ['Label', 'Series 1'], rows: [['A', '10'], ['B', '20'], ['C', '30']] });

    function initChartModal() {
      if (!has('Charts')) return;
      const { modal, keep } = setUp('chart-modal', CHART_MARKUP);
      chart.modal = modal;
      chart.frame = keep.find((k) => k.id === 'chart-preview') || $('chart-preview');
      if (chart.frame) modal.querySelector('.chart-preview-slot').appendChild(chart.frame);
      $('chart-type').addEventListener('change', () => { chart.lastType = $('chart-type').value; drawColours(); preview(); });
      $('chart-title').addEventListener('input', preview);
      $('chart-x').addEventListener('change', () => { chart.x = $('chart-x').value; preview(); });
      $('chart-y').addEventListener('change', () => {
        chart.y = [...$('chart-y').selectedOptions].map((o) => o.value);
        drawColours();
        preview();
      });
      $('chart-source').addEventListener('change', () => loadNumbers($('chart-source').value));
      $('chart-add-row').addEventListener('click', () => {
        chart.rows.push(chart.columns.map(() => ''));
        gridChanged();
        const first = cellAt(chart.rows.length - 1, 0);
        if (first) first.focus();
      });
      $('chart-add-series').addEventListener('click', () => {
        const name = 'Series ' + chart.columns.length;
        chart.columns.push(name);
        for (const r of chart.rows) r.push('');
        if (!chart.y.includes(name)) chart.y.push(name);
        gridChanged();
      });
      $('chart-insert').addEventListener('click', () => { insertChart().catch((e) => ctx.toast(errText(e), 'error')); });
      $('chart-import').addEventListener('click', importCsv);
      for (const id of ['chart-cancel', 'chart-close']) $(id).addEventListener('click', closeChart);
      const insert = $('btn-insert-chart');
      if (insert) insert.title = 'Insert a chart';
    }

    function closeChart() {
      hide(chart.modal);
      showChartTypeOf(selection());
    }

    function showChartTypeOf(sel) {
      if (!has('Ribbon') || typeof Ribbon.showChartType !== 'function') return;
      const b = Ribbon.chartBindingOf(sel);
      Ribbon.showChartType(b && typeof b.type === 'string' ? b.type : '');
    }

    async function openChart(preselect) {
      if (!chart.modal) return;
      chart.path = null;
      chart.binding = null;
      chart.colours = {};
      chart.style = null;
      const s = roleSelection('chart');
      const e = edits();
      if (s && e) {
        const text = e.sourceAt(s.path);
        const raw = text === null ? null : attributeOf(text, 'data-qv-chart');
        if (raw !== null) {
          try {
            const b = JSON.parse(raw);
            if (b && typeof b === 'object' && !Array.isArray(b)) {
              chart.binding = b;
              chart.path = s.path.slice();
              chart.style = attributeOf(text, 'style');
            }
          } catch (err) {
            log('could not read the existing chart binding:', err);
          }
        }
      }
      const editing = !!chart.path;
      $('chart-heading').textContent = editing ? 'Edit Chart' : 'Insert Chart';
      $('chart-insert').textContent = editing ? 'Update' : 'Insert';
      $('chart-title').value = editing && typeof chart.binding.title === 'string' ? chart.binding.title : '';
      show(chart.modal);
      const wanted = editing && typeof chart.binding.source === 'string' ? chart.binding.source : NEW_SOURCE;
      const source = await fillSources(wanted);
      chart.x = editing && typeof chart.binding.x === 'string' ? chart.binding.x : '';
      chart.y = editing ? [].concat(chart.binding.y || []).map(String) : [];
      await loadNumbers(source, true);
      if (editing) {
        if (Charts.TYPES.includes(chart.binding.type)) $('chart-type').value = chart.binding.type;
        const colors = Array.isArray(chart.binding.colors) ? chart.binding.colors : [];
        chart.y.forEach((col, i) => { if (HEX.test(String(colors[i] || ''))) chart.colours[col] = colors[i]; });
      } else {
        $('chart-type').value = chart.lastType;
      }
      if (typeof preselect === 'string' && Charts.TYPES.includes(preselect)) $('chart-type').value = preselect;
      fillPickers();
      const first = $('chart-grid').querySelector('input');
      if (first) first.focus();
    }

    async function fillSources(wanted) {
      const list = $('chart-source');
      list.textContent = '';
      const o = d.createElement('option');
      o.value = NEW_SOURCE;
      o.textContent = 'New numbers, typed here';
      list.appendChild(o);
      let names = [];
      try {
        const answer = await ctx.invoke('list_data_files', {});
        names = Array.isArray(answer) ? answer.filter((n) => typeof n === 'string') : [];
      } catch (e) {
        log('list_data_files failed:', e);
      }
      for (const n of names) {
        const opt = d.createElement('option');
        opt.value = n;
        opt.textContent = n.replace(/^data\//, '');
        list.appendChild(opt);
      }
      list.value = wanted === NEW_SOURCE || names.includes(wanted) ? wanted : NEW_SOURCE;
      return list.value;
    }

    async function loadNumbers(source, keepChoices) {
      chart.changed = false;
      $('chart-note').textContent = '';
      let grid = newGrid();
      if (source !== NEW_SOURCE) {
        try {
          const text = await ctx.invoke('read_data_file', { name: source });
          const rows = Charts.parseCsv(typeof text === 'string' ? text : '');
          const width = Math.max(1, ...rows.map((r) => r.length));
          const padded = rows.map((r) => r.concat(new Array(width - r.length).fill('')));
          if (padded.length) grid = { columns: padded[0].map((c) => c.trim()), rows: padded.slice(1) };
          else grid = { columns: [''], rows: [] };
        } catch (e) {
          grid = newGrid();
          drawGrid(grid);
          $('chart-note').textContent = 'Could not read that file: ' + errText(e);
          if (!keepChoices) { chart.x = ''; chart.y = []; }
          fillPickers(true);
          return;
        }
      }
      if (!keepChoices) { chart.x = ''; chart.y = []; }
      drawGrid(grid);
      fillPickers();
    }

    // The grid draws only the rows in and near the part of its box in view: a data file of the largest size a
    // deck takes has tens of thousands of rows, and an input for every cell took the page half a minute and
    // gigabytes to lay out. Rows that stay near view keep their elements, so a focused cell survives scrolling.
    const GRID_ROW_PX = 30;
    const GRID_OVERSCAN = 20;
    const GRID_UNMEASURED_ROWS = 40;
    const view = { rowPx: 0, start: 0, end: 0, rows: new Map(), head: null, top: null, bottom: null, queued: false };

    function gridWrap() {
      const table = $('chart-grid');
      return table ? table.parentElement : null;
    }

    function gridGap() {
      const tr = d.createElement('tr');
      tr.className = 'chart-grid-gap';
      tr.setAttribute('aria-hidden', 'true');
      const td = d.createElement('td');
      td.colSpan = chart.columns.length + 1;
      tr.appendChild(td);
      return tr;
    }

    function setGap(tr, px) {
      tr.hidden = px <= 0;
      tr.style.height = px > 0 ? px + 'px' : '';
    }

    function drawRow(r) {
      const row = chart.rows[r];
      const tr = d.createElement('tr');
      chart.columns.forEach((_, c) => {
        const td = d.createElement('td');
        const input = d.createElement('input');
        input.value = row[c] == null ? '' : row[c];
        if (c > 0) input.setAttribute('inputmode', 'decimal');
        input.dataset.row = String(r);
        input.dataset.col = String(c);
        wireCell(input);
        td.appendChild(input);
        tr.appendChild(td);
      });
      const td = d.createElement('td');
      const x = d.createElement('button');
      x.type = 'button';
      x.textContent = '\u00d7';
      x.title = 'Remove this row';
      x.tabIndex = -1;
      x.addEventListener('click', () => { chart.rows.splice(r, 1); gridChanged(); });
      td.appendChild(x);
      tr.appendChild(td);
      return tr;
    }

    // Where the rows start in the grid's box: below the header row (a gap of no height is not laid out).
    const rowsTopIn = (wrap) => view.head.getBoundingClientRect().bottom - wrap.getBoundingClientRect().top + wrap.scrollTop;

    // The rows from the first in view, less a margin, to the last in view, plus one.
    function rowsInView() {
      const n = chart.rows.length;
      const wrap = gridWrap();
      const rowPx = view.rowPx || GRID_ROW_PX;
      if (!wrap || !view.head || wrap.clientHeight <= 0) return [0, Math.min(n, GRID_UNMEASURED_ROWS)];
      const rowsTop = rowsTopIn(wrap);
      const first = Math.floor(Math.max(0, wrap.scrollTop - rowsTop) / rowPx);
      const count = Math.ceil(wrap.clientHeight / rowPx) + 1;
      return [Math.max(0, Math.min(n, first - GRID_OVERSCAN)), Math.min(n, first + count + GRID_OVERSCAN)];
    }

    // Brings the drawn rows to those in view: rows that leave are removed, rows that come are added at either
    // end, and the rows in between are not touched.
    function placeRows() {
      const [start, end] = rowsInView();
      for (const [r, tr] of view.rows) {
        if (r < start || r >= end) {
          tr.remove();
          view.rows.delete(r);
        }
      }
      const kept = [...view.rows.keys()];
      const keptStart = kept.length ? Math.min(...kept) : end;
      const keptEnd = kept.length ? Math.max(...kept) + 1 : end;
      const before = keptStart < end ? view.rows.get(keptStart) || view.bottom : view.bottom;
      for (let r = start; r < Math.min(keptStart, end); r++) {
        const tr = drawRow(r);
        view.rows.set(r, tr);
        before.before(tr);
      }
      for (let r = Math.max(keptEnd, start); r < end; r++) {
        const tr = drawRow(r);
        view.rows.set(r, tr);
        view.bottom.before(tr);
      }
      view.start = start;
      view.end = end;
      if (!view.rowPx && view.rows.size) {
        const h = view.rows.values().next().value.getBoundingClientRect().height;
        if (h > 0) view.rowPx = h;
      }
      const rowPx = view.rowPx || GRID_ROW_PX;
      setGap(view.top, start * rowPx);
      setGap(view.bottom, (chart.rows.length - end) * rowPx);
    }

    function onGridScroll() {
      if (view.queued) return;
      view.queued = true;
      requestAnimationFrame(() => {
        view.queued = false;
        if (view.bottom && view.bottom.isConnected) placeRows();
      });
    }

    // The input of cell (r, c), its row drawn and scrolled into view first when it is not drawn.
    function cellAt(r, c) {
      const find = () => $('chart-grid').querySelector(`input[data-row="${r}"][data-col="${c}"]`);
      let cell = find();
      const wrap = gridWrap();
      if (!cell && wrap && r >= 0 && r < chart.rows.length) {
        const rowPx = view.rowPx || GRID_ROW_PX;
        const rowsTop = rowsTopIn(wrap);
        wrap.scrollTop = Math.max(0, rowsTop + r * rowPx - wrap.clientHeight / 2);
        placeRows();
        cell = find();
      }
      return cell;
    }

    function drawGrid(grid) {
      if (grid) { chart.columns = grid.columns.slice(); chart.rows = grid.rows.map((r) => r.slice()); }
      const table = $('chart-grid');
      table.textContent = '';
      view.rows = new Map();
      view.start = view.end = 0;
      const wrap = gridWrap();
      if (wrap && !wrap.dataset.windowed) {
        wrap.dataset.windowed = '1';
        wrap.addEventListener('scroll', onGridScroll, { passive: true });
      }
      if (grid && wrap) wrap.scrollTop = 0;
      const head = d.createElement('tr');
      chart.columns.forEach((name, c) => {
        const th = d.createElement('th');
        const input = d.createElement('input');
        input.value = name;
        input.setAttribute('aria-label', c === 0 ? 'Label column name' : 'Series name');
        input.dataset.row = '-1';
        input.dataset.col = String(c);
        wireCell(input);
        th.appendChild(input);
        head.appendChild(th);
      });
      table.appendChild(head);
      view.head = head;
      view.top = gridGap();
      view.bottom = gridGap();
      table.append(view.top, view.bottom);
      placeRows();
      if (chart.columns.length > 2) {
        const tr = d.createElement('tr');
        chart.columns.forEach((_, c) => {
          const td = d.createElement('td');
          if (c > 0) {
            const x = d.createElement('button');
            x.type = 'button';
            x.textContent = '\u00d7';
            x.title = 'Remove this series';
            x.addEventListener('click', () => {
              chart.columns.splice(c, 1);
              for (const row of chart.rows) row.splice(c, 1);
              gridChanged();
            });
            td.appendChild(x);
          }
          tr.appendChild(td);
        });
        table.appendChild(tr);
      }
    }

    function wireCell(input) {
      input.addEventListener('input', () => {
        const r = Number(input.dataset.row), c = Number(input.dataset.col);
        if (r < 0) {
          const old = chart.columns[c];
          chart.columns[c] = input.value;
          if (chart.x === old) chart.x = input.value;
          chart.y = chart.y.map((y) => (y === old ? input.value : y));
        } else chart.rows[r][c] = input.value;
        chart.changed = true;
        fillPickers();
      });
      input.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        const r = Number(input.dataset.row) + 1, c = input.dataset.col;
        if (r >= chart.rows.length) { chart.rows.push(chart.columns.map(() => '')); gridChanged(); }
        const next = cellAt(r, c);
        if (next) next.focus();
      });
      input.addEventListener('paste', (e) => {
        const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
        if (!/[\t\n\r]/.test(text.trim())) return;
        e.preventDefault();
        pasteRows(text, Number(input.dataset.row), Number(input.dataset.col));
      });
    }

    function pasteRows(text, row, col) {
      const lines = Charts.parseCsv(text, '\t');
      lines.forEach((cells, i) => {
        cells.forEach((cell, j) => {
          const c = col + j;
          while (chart.columns.length <= c) {
            chart.columns.push('Series ' + chart.columns.length);
            for (const r of chart.rows) r.push('');
          }
          const r = row + i;
          if (r < 0) { chart.columns[c] = cell.trim(); return; }
          while (chart.rows.length <= r) chart.rows.push(chart.columns.map(() => ''));
          chart.rows[r][c] = cell.trim();
        });
      });
      gridChanged();
    }

    function gridChanged() {
      chart.changed = true;
      drawGrid();
      fillPickers();
    }

    const dataRows = () => chart.rows.filter((r) => r.some((c) => String(c == null ? '' : c).trim() !== ''));

    function fillPickers(noPreview) {
      const cols = chart.columns;
      const xs = $('chart-x'), ys = $('chart-y');
      xs.textContent = '';
      ys.textContent = '';
      for (const name of cols) {
        for (const list of [xs, ys]) {
          const o = d.createElement('option');
          o.value = name;
          o.textContent = name;
          list.appendChild(o);
        }
      }
      if (!cols.includes(chart.x)) chart.x = cols[0] || '';
      xs.value = chart.x;
      if (!chart.y.some((y) => cols.includes(y))) {
        const recs = Charts.toRecords([cols, ...chart.rows]).records;
        chart.y = cols.filter((c) => c !== chart.x && recs.some((r) => Charts.toNumber(r[c]) !== null));
      } else chart.y = chart.y.filter((y) => cols.includes(y));
      for (const o of ys.options) o.selected = chart.y.includes(o.value);
      const n = dataRows().length;
      if (!$('chart-note').textContent.startsWith('Could not read')) $('chart-note').textContent = n === 1 ? '1 row.' : n + ' rows.';
      drawColours();
      if (!noPreview) preview();
    }

    const pieLike = () => ['pie', 'donut'].includes($('chart-type').value);

    function themeColour(i) {
      const css = typeof ctx.themeCss === 'function' ? ctx.themeCss() : '';
      const name = THEME_PROPS[i % THEME_PROPS.length];
      let props = null;
      if (has('DeckTokens') && typeof DeckTokens.parseProps === 'function') {
        try { props = DeckTokens.parseProps(css); } catch (e) { props = null; }
      }
      const value = props && typeof props[name] === 'string' ? props[name].trim()
        : ((new RegExp(name + '\\s*:\\s*(#[0-9a-fA-F]{6})').exec(css) || [])[1]);
      return HEX.test(String(value || '')) ? value : '#c23049';
    }

    function drawColours() {
      const box = $('chart-colours');
      box.textContent = '';
      box.hidden = pieLike() || !chart.y.length;
      if (box.hidden) return;
      chart.y.forEach((name, i) => {
        const row = d.createElement('div');
        row.className = 'form-row inline';
        const label = d.createElement('span');
        label.textContent = name;
        const input = d.createElement('input');
        input.type = 'color';
        input.value = chart.colours[name] || themeColour(i);
        input.setAttribute('aria-label', 'Colour of ' + name);
        const auto = d.createElement('button');
        auto.type = 'button';
        auto.textContent = 'Auto';
        auto.title = "Use the theme's colour";
        auto.disabled = !chart.colours[name];
        input.addEventListener('input', () => { chart.colours[name] = input.value; auto.disabled = false; preview(); });
        auto.addEventListener('click', () => { delete chart.colours[name]; drawColours(); preview(); });
        row.append(label, input, auto);
        box.appendChild(row);
      });
    }

    function currentBinding(source) {
      const type = $('chart-type').value;
      const b = { type, source, x: chart.x, y: chart.y.slice() };
      const title = $('chart-title').value;
      if (title.trim() !== '') b.title = title;
      if (chart.binding && chart.binding.type === 'scatter' && type === 'scatter') {
        for (const k of ['lines', 'markers', 'xFormat', 'xDates']) if (k in chart.binding) b[k] = chart.binding[k];
      }
      if (!pieLike() && chart.y.some((y) => chart.colours[y])) b.colors = chart.y.map((y) => chart.colours[y] || '');
      return b;
    }

    function drawOnce(binding) {
      const recs = Charts.toRecords([chart.columns, ...dataRows()]);
      const built = Charts.buildSeries(recs, binding);
      const host = d.createElement('div');
      host.setAttribute('style', 'position:fixed;left:-9999px;width:960px;height:540px;');
      d.body.appendChild(host);
      try {
        const config = { type: binding.type, title: binding.title, lines: binding.lines, markers: binding.markers, xFormat: binding.xFormat };
        if (Array.isArray(binding.colors)) {
          config.theme = { series: binding.colors.map((c, i) => (HEX.test(c) ? c : AUTO_COLOURS[i % AUTO_COLOURS.length])) };
        }
        Charts.render(host, built, config);
        return { svg: host.innerHTML, series: host.__qvChartSeries || [], skipped: built.skipped };
      } finally {
        host.remove();
      }
    }

    // A preview of many thousands of rows takes a while to draw: it is drawn once the change that asked for
    // it is done, and one draw stands for every change that came meanwhile (each keystroke in the grid).
    const PREVIEW_LATER_ROWS = 2000;
    let previewQueued = false;
    function preview() {
      if (chart.rows.length <= PREVIEW_LATER_ROWS) { drawPreview(); return; }
      if (previewQueued) return;
      previewQueued = true;
      setTimeout(() => {
        previewQueued = false;
        if (chart.modal && !chart.modal.classList.contains('hidden')) drawPreview();
      }, 0);
    }

    function drawPreview() {
      const frame = chart.frame;
      if (!frame) return;
      if (!chart.y.length || !dataRows().length) { frame.srcdoc = ''; return; }
      const drawn = drawOnce(currentBinding($('chart-source').value));
      const css = typeof ctx.themeCss === 'function' ? ctx.themeCss() : '';
      frame.srcdoc = '<!DOCTYPE html><html><head><style>' + css.replace(/<\//g, '<\\/')
        + ' html,body{margin:0;height:100%;background:var(--qv-background,#fff);font-family:system-ui,sans-serif}'
        + ' svg{display:block}</style></head><body>' + drawn.svg + '</body></html>';
    }

    async function insertChart() {
      if (!chart.y.length) { ctx.toast('Choose at least one series for the values', 'error'); return; }
      if (!dataRows().length) { ctx.toast('Type at least one row of numbers', 'error'); return; }
      let source = $('chart-source').value;
      if (source === NEW_SOURCE || chart.changed) {
        const text = Charts.toCsv([chart.columns, ...dataRows()]);
        try {
          const answer = await ctx.invoke('write_data_file', source === NEW_SOURCE ? { text } : { name: source, text });
          if (typeof answer === 'string' && answer) source = answer;
        } catch (e) {
          ctx.toast('Could not keep the numbers: ' + errText(e), 'error');
          return;
        }
        await fillSources(source);
        chart.changed = false;
      }
      const binding = currentBinding(source);
      const drawn = drawOnce(binding);
      const style = chart.path && chart.style ? chart.style : CHART_STYLE;
      const html = `<div data-qv-role="chart" data-qv-chart="${escapeJsonAttr(JSON.stringify(binding))}" data-qv-chart-series="${escapeJsonAttr(JSON.stringify(drawn.series))}" style="${escapeJsonAttr(style)}">\n${drawn.svg}\n</div>`;
      const e = edits();
      if (!e) return;
      const updated = !!chart.path;
      if (updated) {
        if (!e.replaceAt(chart.path, html)) { ctx.toast('Chart is out of date, click it again', 'error'); return; }
      } else {
        e.insertElement(html);
      }
      hide(chart.modal);
      const said = 'Chart ' + (updated ? 'updated' : 'inserted');
      if (drawn.skipped) ctx.toast(said + ', ' + drawn.skipped + ' rows without numbers skipped', 'info');
      else ctx.toast(said, 'success');
    }

    async function importCsv() {
      let name;
      try {
        name = await ctx.invoke('import_csv', {});
      } catch (e) {
        ctx.toast(errText(e), 'error');
        return;
      }
      if (typeof name !== 'string' || !name) return;
      const source = await fillSources(name);
      await loadNumbers(source);
      ctx.toast('CSV imported', 'success');
    }

    // ---- the contextual tabs ----

    function initContextualPanels() {
      const edit = $('chart-edit');
      if (edit) edit.title = "Edit this chart's data binding";
      const retype = $('chart-retype');
      if (retype) retype.addEventListener('change', () => {
        const type = retype.value;
        if (type === '') return;
        openChart(type);
      });
      const eqEdit = $('eq-edit');
      if (eqEdit) eqEdit.title = 'Edit this equation';
      const size = $('eq-size');
      if (size && !size.options.length) {
        for (const [value, name] of EQ_SIZES) {
          const o = d.createElement('option');
          o.value = value;
          o.textContent = name;
          size.appendChild(o);
        }
      }
    }

    return {
      initEquations, initModelPicker, initModelLibrary, initChartModal, initContextualPanels,
      openEquation, openModelPicker, openChart, attributeOf,
    };
  }

  return Object.freeze({ create, attributeOf });
})();

if (typeof window !== 'undefined') window.ContentDialogs = ContentDialogs;
