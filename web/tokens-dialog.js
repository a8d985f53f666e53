// TokensDialog: the Design tab's "Design Tokens": the deck's --qv-* properties listed with a Copy button
// each, the chosen ones editable, and export and import as a design-tokens JSON file or a CSS file. The
// values come from DeckTokens; every change goes through the theme controls' one writer.
// Needs DeckTokens and Themes.
'use strict';

const TokensDialog = (() => {
  const MARKUP = `
<div class="modal-dialog wide" role="dialog" aria-modal="true" aria-labelledby="tokens-title">
  <div class="modal-header">
    <h2 id="tokens-title">Design Tokens</h2>
    <button type="button" id="tokens-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <p class="modal-note tokens-note">Every slide in this deck can use these as <code>var(--qv-name)</code>. Copy one into a style rule or into Custom styles, or change the ones you choose here.</p>
    <div id="tokens-list" class="tokens-list"></div>
  </div>
  <div class="modal-footer">
    <button type="button" id="tokens-export-json">Export JSON</button>
    <button type="button" id="tokens-export-css">Export CSS</button>
    <label class="tokens-import">Import<input type="file" id="tokens-import-file" accept=".json,.css,application/json,text/css"></label>
    <span class="tokens-spacer"></span>
    <button type="button" id="tokens-done" class="primary">Done</button>
  </div>
</div>`;

  // UTF-8 takes at most four bytes a character: a larger file cannot be within the character limit.
  const BYTES_PER_CHARACTER = 4;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // ctx: {invoke, toast(message, kind), themeCss(theme), controls (the theme controls: getTheme, setColour,
  // setChoice, applyTheme), deckTitle() (optional)}.
  function create(ctx, doc) {
    const d = doc || document;
    const win = d.defaultView;
    const modal = d.getElementById('tokens-modal');
    if (!modal || typeof DeckTokens === 'undefined') return null;
    if (!modal.querySelector('#tokens-list')) modal.innerHTML = MARKUP;
    modal.classList.add('hidden');
    modal.removeAttribute('hidden');
    const el = (id) => modal.querySelector('#' + id);
    const list = el('tokens-list');
    const deps = { themeCss: ctx.themeCss };
    const controls = ctx.controls;

    const make = (tag, cls, text) => {
      const e = d.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    };

    function choiceOptions(kind) {
      const T = typeof Themes !== 'undefined' ? Themes : null;
      const table = !T ? [] : kind === 'font' ? T.FONTS : kind === 'radius' ? T.RADII : T.SHADOWS;
      const named = table.filter((o) => o.id !== '').map((o) => [o.id, o.name]);
      return [['', kind === 'font' ? 'Template default' : 'As designed'], ...named];
    }

    async function changed() {
      await controls.applyTheme();
      draw();
    }

    function control(row) {
      if (row.kind === 'colour' && row.editable) {
        const input = make('input', 'tokens-colour');
        input.type = 'color';
        input.value = DeckTokens.hex(row.value) || '#000000';
        input.setAttribute('aria-label', row.label);
        input.addEventListener('change', () => {
          controls.setColour(row.key, input.value);
          changed();
        });
        return input;
      }
      if (row.kind === 'colour') {
        const swatch = make('span', 'tokens-swatch');
        swatch.style.background = row.value;
        swatch.setAttribute('aria-hidden', 'true');
        return swatch;
      }
      const select = make('select', 'tokens-choice');
      select.setAttribute('aria-label', row.label);
      for (const [value, text] of choiceOptions(row.kind)) {
        const o = make('option', null, text);
        o.value = value;
        select.appendChild(o);
      }
      select.value = row.name;
      select.addEventListener('change', () => {
        controls.setChoice(row.key, select.value);
        changed();
      });
      return select;
    }

    async function copy(text) {
      try {
        if (!win.navigator.clipboard || typeof win.navigator.clipboard.writeText !== 'function') throw new Error('no clipboard');
        await win.navigator.clipboard.writeText(text);
        ctx.toast('Copied ' + text, 'success');
        return true;
      } catch (_) {
        // The clipboard interface may be refused outside a gesture: a selected text area still copies.
        const area = make('textarea');
        area.value = text;
        area.setAttribute('readonly', '');
        area.style.position = 'fixed';
        area.style.opacity = '0';
        d.body.appendChild(area);
        area.select();
        let ok = false;
        try {
          ok = d.execCommand('copy');
        } catch (_e) {
          ok = false;
        }
        area.remove();
        ctx.toast(ok ? 'Copied ' + text : 'Could not copy: ' + text, ok ? 'success' : 'error');
        return ok;
      }
    }

    function draw() {
      const rows = DeckTokens.rows(controls.getTheme(), deps);
      list.textContent = '';
      let group = null;
      for (const row of rows) {
        if (row.group !== group) {
          group = row.group;
          list.appendChild(make('div', 'tokens-group', group));
        }
        const r = make('div', 'tokens-row');
        r.dataset.token = row.token;
        const label = make('div', 'tokens-label');
        label.append(make('span', 'tokens-name', row.label), make('code', 'tokens-token', row.token));
        if (row.note) label.appendChild(make('span', 'tokens-row-note', row.note));
        const reference = 'var(' + row.token + ')';
        const button = make('button', 'tokens-copy', 'Copy');
        button.type = 'button';
        button.title = 'Copy ' + reference;
        button.setAttribute('aria-label', 'Copy ' + reference);
        button.addEventListener('click', () => { copy(reference); });
        r.append(label, control(row), make('span', 'tokens-value', row.value), button);
        list.appendChild(r);
      }
    }

    function open() {
      draw();
      modal.classList.remove('hidden');
      el('tokens-done').focus();
      return true;
    }
    const close = () => modal.classList.add('hidden');

    async function exportAs(kind) {
      const theme = controls.getTheme();
      const json = kind === 'json';
      const text = json ? DeckTokens.toJson(theme, deps) : DeckTokens.toCss(theme, deps);
      const title = typeof ctx.deckTitle === 'function' ? ctx.deckTitle() : '';
      const base = typeof title === 'string' && title.trim() !== '' ? title.trim() : 'presentation';
      try {
        const path = await ctx.invoke('save_export_file', {
          data: new TextEncoder().encode(text),
          defaultName: base + '-' + (json ? 'tokens.json' : 'tokens.css'),
          filterName: json ? 'Design tokens' : 'Style sheet',
          filterExt: [json ? 'json' : 'css'],
        });
        if (path) ctx.toast('Design tokens saved', 'success');
        return path || null;
      } catch (e) {
        ctx.toast('Could not save the design tokens: ' + errorText(e), 'error');
        return null;
      }
    }

    async function importFile(file) {
      let text;
      try {
        if (file.size > DeckTokens.MAX * BYTES_PER_CHARACTER) {
          ctx.toast('That file is too large to be a set of design tokens.', 'error');
          return null;
        }
        text = await file.text();
      } catch (e) {
        ctx.toast('Could not read that file: ' + errorText(e), 'error');
        return null;
      }
      const result = DeckTokens.fromText(text, deps);
      if (result.error) {
        ctx.toast(result.error, 'error');
        return result;
      }
      for (const [key, value] of Object.entries(result.theme)) {
        if (DeckTokens.COLOURS.some((c) => c.key === key)) controls.setColour(key, value);
        else controls.setChoice(key, value);
      }
      if (result.applied > 0) await controls.applyTheme();
      draw();
      let message = 'Read ' + result.applied + ' design token' + (result.applied === 1 ? '' : 's');
      if (result.ignored.length) {
        message += ', ' + result.ignored.length + ' not used (' + result.ignored.join('; ') + ')';
      }
      ctx.toast(message, result.ignored.length ? 'info' : 'success');
      return result;
    }

    el('tokens-done').addEventListener('click', close);
    el('tokens-close').addEventListener('click', close);
    modal.addEventListener('keydown', (e) => { if (e.key === 'Escape') close(); });
    el('tokens-export-json').addEventListener('click', () => { exportAs('json'); });
    el('tokens-export-css').addEventListener('click', () => { exportAs('css'); });
    const input = el('tokens-import-file');
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      // Cleared first, so that choosing the same file again is a change again.
      input.value = '';
      if (file) importFile(file);
    });
    const tile = d.getElementById('btn-design-tokens');
    if (tile) tile.addEventListener('click', open);

    return Object.freeze({ open, close, draw, copy, exportAs, importFile, isOpen: () => !modal.classList.contains('hidden') });
  }

  return Object.freeze({ create });
})();
