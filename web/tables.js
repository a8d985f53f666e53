// DeckTablePicker: theme-coloured HTML tables for slides; the size picker under the Insert tab's Table tile,
// and the Table tab's row and column changes, each made on the table's own text and spliced back in its place
// so the rest of the slide source stays as written.
'use strict';

const DeckTablePicker = (() => {
  const MAX_ROWS = 30;
  const MAX_COLS = 12;
  const GRID_ROWS = 8;
  const GRID_COLS = 10;
  // The pop-up's width and a margin from the window's edge.
  const PICKER_WIDTH = 248;
  const EDGE = 4;
  const CELL_STYLE = 'padding:1.4vmin;border-bottom:1px solid var(--qv-border);';
  const HEAD_STYLE = 'text-align:left;' + CELL_STYLE + 'color:var(--qv-accent);';
  const NO_TABLE = 'Select a table, or a cell inside one';
  const OUT_OF_DATE = 'Table is out of date, click it again';

  // The whole part of the number, in range; anything unreadable (or 0) is 1.
  function size(v, most) {
    const n = Math.trunc(Number(v));
    if (Number.isNaN(n) || n === 0) return 1;
    return Math.min(most, Math.max(1, n));
  }

  function makeTable(rows, columns) {
    const r = size(rows, MAX_ROWS);
    const c = size(columns, MAX_COLS);
    const head = Array.from({ length: c }, (_, i) => `<th style="${HEAD_STYLE}">Column ${i + 1}</th>`).join('');
    const row = '<tr>' + `<td style="${CELL_STYLE}">&nbsp;</td>`.repeat(c) + '</tr>';
    return '<table data-qv-role="table" style="width:100%;border-collapse:collapse;font-size:2vmin;">\n'
      + `  <thead><tr>${head}</tr></thead>\n`
      + `  <tbody>${row.repeat(r - 1)}</tbody>\n`
      + '</table>';
  }

  // ---- changes on a parsed table: each answers nothing, or the reason it changed nothing ----

  const rowsOf = (table) => [...table.querySelectorAll('tr')].filter((tr) => tr.closest('table') === table);
  const cellsOf = (tr) => [...tr.children].filter((c) => c.tagName === 'TD' || c.tagName === 'TH');
  // The whole content goes, not only the text: a link or bold word would otherwise come along empty.
  const emptied = (cell) => cell.cloneNode(false);

  function addRow(table) {
    const rows = rowsOf(table);
    if (rows.length === 0) return null;
    const last = rows[rows.length - 1];
    const copy = last.cloneNode(false);
    for (const c of cellsOf(last)) copy.appendChild(emptied(c));
    last.after(copy);
    return null;
  }

  function addColumn(table) {
    for (const tr of rowsOf(table)) {
      const cells = cellsOf(tr);
      if (cells.length) cells[cells.length - 1].after(emptied(cells[cells.length - 1]));
    }
    return null;
  }

  function removeRow(table) {
    const rows = rowsOf(table);
    if (rows.length <= 1) return 'A table needs at least one row';
    rows[rows.length - 1].remove();
    return null;
  }

  function removeColumn(table) {
    const rows = rowsOf(table);
    if (rows.length === 0 || cellsOf(rows[0]).length <= 1) return 'A table needs at least one column';
    for (const tr of rowsOf(table)) {
      const cells = cellsOf(tr);
      if (cells.length) cells[cells.length - 1].remove();
    }
    return null;
  }

  // A change of parsed tables as a change of the table's text: the text parsed alone, changed, written out.
  // A refusal comes back as {refuse: message}.
  function onParsed(change) {
    return (source) => {
      const doc = new DOMParser().parseFromString('<!DOCTYPE html><html><body>' + source + '</body></html>', 'text/html');
      const table = doc.body.querySelector('table');
      if (!table) return null;
      const refused = change(table);
      return refused ? { refuse: refused } : table.outerHTML;
    };
  }

  const CHANGES = Object.freeze({ addRow, addColumn, removeRow, removeColumn });

  // ---- the table holding the selection ----

  const startTagName = (text) => {
    const m = /^<([a-zA-Z][^\s/>]*)/.exec(text);
    return m ? m[1].toLowerCase() : '';
  };

  // host: {selection() → the canvas selection, source: {getBody(), setBody(text, {select})}, toast}.
  // change: (table source) → new source, {refuse: message}, or null when it cannot be made.
  function withSelectedTable(host, change) {
    const s = host.selection();
    if (!s || !Array.isArray(s.path) || s.path.length === 0) return host.toast(NO_TABLE, 'info');
    const body = host.source.getBody();
    // The tags the frame saw from the slide down to the selection. Below the table they may differ from the
    // source (the browser puts an unwritten tbody in); the table and what holds it may not: a table found
    // elsewhere is one another edit has moved since the click.
    const seen = [...(Array.isArray(s.ancestors) ? s.ancestors.map((a) => String((a && a.tag) || '').toLowerCase()) : []),
      String(s.tag || '').toLowerCase()];
    const aligned = seen.length === s.path.length && seen.every((t) => t !== '');
    const tagAt = (n) => {
      const r = SlideDoc.findElementRange(body, s.path.slice(0, n));
      return r ? startTagName(body.slice(r.start, r.end)) : null;
    };
    for (let n = s.path.length; n > 0; n -= 1) {
      const p = s.path.slice(0, n);
      const r = SlideDoc.findElementRange(body, p);
      const text = r ? body.slice(r.start, r.end) : '';
      if (!/^<table[\s>]/i.test(text)) continue;
      if (aligned && (seen[n - 1] !== 'table' || seen.slice(0, n - 1).some((t, k) => tagAt(k + 1) !== t))) return host.toast(OUT_OF_DATE, 'error');
      const next = change(text);
      if (next && typeof next === 'object' && typeof next.refuse === 'string') return host.toast(next.refuse, 'info');
      const spliced = typeof next === 'string' ? SlideDoc.spliceElementAt(body, p, next) : null;
      if (spliced === null) return host.toast(OUT_OF_DATE, 'error');
      host.source.setBody(spliced, { select: [s.path] });
      return true;
    }
    // The click was in a table, and none holds that place any more.
    if (aligned && seen.includes('table')) return host.toast(OUT_OF_DATE, 'error');
    return host.toast(NO_TABLE, 'info');
  }

  // ---- the size picker ----

  const SHEET = `
#table-picker { position: fixed; padding: 8px; border-radius: 8px; background: var(--qv-ui-bg, #fff); color: var(--qv-ui-text, #1c1d21); width: ${PICKER_WIDTH - 16}px; }
#table-picker-grid { display: grid; grid-template-columns: repeat(${GRID_COLS}, 1fr); gap: 3px; }
.table-picker-cell { aspect-ratio: 1; padding: 0; border: 0; border-radius: 2px; background: #fff; outline: 1px solid #b8bcc6; }
.table-picker-cell[data-on="true"] { background: #cfe0f7; outline-color: #2b6cb0; }
#table-picker-label { margin: 6px 0; font-size: 12px; }
#table-picker .table-picker-size { display: flex; gap: 6px; align-items: center; font-size: 12px; }
#table-picker .table-picker-size input { width: 3.5em; }
`;

  const label = (r, c) => (r === 1 ? '1 row' : r + ' rows') + ' × ' + (c === 1 ? '1 column' : c + ' columns');

  // ctx: {insert(html), toast}; doc: the page.
  function initTablePicker(ctx, doc) {
    const d = doc || document;
    const tile = d.getElementById('btn-insert-table');
    const pop = d.getElementById('table-picker');
    if (!tile || !pop) return null;
    const sheet = d.createElement('style');
    sheet.textContent = SHEET;
    d.head.appendChild(sheet);
    pop.textContent = '';
    pop.setAttribute('role', 'dialog');
    pop.setAttribute('aria-label', 'Table size');
    const grid = d.createElement('div');
    grid.id = 'table-picker-grid';
    const text = d.createElement('p');
    text.id = 'table-picker-label';
    const cells = [];
    for (let r = 1; r <= GRID_ROWS; r += 1) {
      for (let c = 1; c <= GRID_COLS; c += 1) {
        const b = d.createElement('button');
        b.type = 'button';
        b.className = 'table-picker-cell';
        b.dataset.row = String(r);
        b.dataset.col = String(c);
        b.setAttribute('aria-label', `${r} rows by ${c} columns`);
        for (const ev of ['mouseenter', 'focus']) b.addEventListener(ev, () => light(r, c));
        b.addEventListener('click', () => insert(r, c));
        cells.push(b);
        grid.appendChild(b);
      }
    }
    const row = d.createElement('div');
    row.className = 'table-picker-size';
    const field = (id, most, name) => {
      const f = d.createElement('input');
      f.type = 'number';
      f.id = id;
      f.min = '1';
      f.max = String(most);
      f.value = '3';
      f.setAttribute('aria-label', name);
      return f;
    };
    const rows = field('table-picker-rows', MAX_ROWS, 'Rows');
    const cols = field('table-picker-cols', MAX_COLS, 'Columns');
    const by = d.createElement('span');
    by.textContent = '×';
    const go = d.createElement('button');
    go.type = 'button';
    go.id = 'table-picker-insert';
    go.textContent = 'Insert';
    go.addEventListener('click', () => insert(rows.value, cols.value));
    row.append(rows, by, cols, go);
    pop.append(grid, text, row);

    function light(r, c) {
      for (const b of cells) {
        const on = Number(b.dataset.row) <= r && Number(b.dataset.col) <= c;
        b.classList.toggle('active', on);
        if (on) b.dataset.on = 'true';
        else delete b.dataset.on;
      }
      text.textContent = r > 0 && c > 0 ? label(r, c) : 'Choose a size';
    }
    const isOpen = () => !pop.hidden;
    function close() {
      pop.hidden = true;
    }
    function open() {
      light(0, 0);
      const at = tile.getBoundingClientRect();
      const win = d.defaultView || globalThis;
      pop.style.top = Math.round(at.bottom + EDGE) + 'px';
      pop.style.left = Math.round(Math.max(EDGE, Math.min(at.left, win.innerWidth - PICKER_WIDTH))) + 'px';
      pop.hidden = false;
    }
    function insert(r, c) {
      close();
      ctx.insert(makeTable(r, c));
      ctx.toast('Table inserted', 'success');
    }
    const toggle = () => (isOpen() ? close() : open());
    if (typeof Ribbon !== 'undefined' && Ribbon && typeof Ribbon.handle === 'function') Ribbon.handle('btn-insert-table', toggle);
    else tile.addEventListener('click', toggle);
    d.addEventListener('mousedown', (e) => {
      if (isOpen() && !pop.contains(e.target) && !tile.contains(e.target)) close();
    }, true);
    d.addEventListener('keydown', (e) => {
      if (isOpen() && e.key === 'Escape') close();
    });
    close();
    return { open, close, light };
  }

  // The Table tab's row and column tiles. host as withSelectedTable's.
  function initTableControls(host, doc) {
    const d = doc || document;
    const TILES = [['tbl-row-after', addRow], ['tbl-col-after', addColumn], ['tbl-row-del', removeRow], ['tbl-col-del', removeColumn]];
    for (const [id, change] of TILES) {
      const run = () => withSelectedTable(host, onParsed(change));
      if (typeof Ribbon !== 'undefined' && Ribbon && typeof Ribbon.handle === 'function') Ribbon.handle(id, run);
      else if (d.getElementById(id)) d.getElementById(id).addEventListener('click', run);
    }
  }

  return Object.freeze({
    MAX_ROWS, MAX_COLS, make: makeTable, makeTable, CHANGES, onParsed, withSelectedTable, initTablePicker, initTableControls,
  });
})();

const makeTable = DeckTablePicker.makeTable;
