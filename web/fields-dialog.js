// FieldsDialog: the editor's Header & Footer dialog: the deck's header line, footer text, date and slide
// number for every slide, and the open slide's own switch to draw none of them. The back end writes the
// furniture into every slide; the dialog only reads and sends the settings.
'use strict';

const FieldsDialog = (() => {
  const NOTE_TODAY = 'The deck carries a few lines of script to read the clock when it opens.';
  const NOTE_FIXED = 'Written into the slides as text. Leave it empty to use today\'s date.';

  const MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="fields-title">
  <div class="modal-header">
    <h2 id="fields-title">Header &amp; Footer</h2>
    <button type="button" id="fields-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <div class="form-row"><label for="fields-header">Header</label><input type="text" id="fields-header"></div>
    <div class="form-row"><label for="fields-footer">Footer</label><input type="text" id="fields-footer"></div>
    <div class="form-row inline"><input type="checkbox" id="fields-number"><label for="fields-number">Slide number</label></div>
    <div class="form-row inline"><input type="checkbox" id="fields-date"><label for="fields-date">Date</label></div>
    <div class="form-row">
      <label for="fields-date-mode">Date shows</label>
      <select id="fields-date-mode">
        <option value="fixed">A fixed date, written once</option>
        <option value="today">Today, whenever the deck is opened</option>
      </select>
    </div>
    <div class="form-row">
      <label for="fields-fixed-date">Fixed date</label>
      <input type="text" id="fields-fixed-date" placeholder="e.g. 12 August 2026">
    </div>
    <p id="fields-date-note" class="modal-note"></p>
    <div class="form-row inline"><input type="checkbox" id="fields-skip-first"><label for="fields-skip-first">Leave the first slide bare</label></div>
    <div class="form-row inline"><input type="checkbox" id="fields-number-only"><label for="fields-number-only">Show the slide number without the total</label></div>
    <div class="form-row inline"><input type="checkbox" id="fields-hide-here"><label for="fields-hide-here" id="fields-hide-here-label">Hide the fields on slide 1</label></div>
  </div>
  <div class="modal-footer">
    <button type="button" id="fields-cancel">Cancel</button>
    <button type="button" id="fields-apply" class="primary">Apply to deck</button>
  </div>
</div>`;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const text = (v) => (typeof v === 'string' ? v : '');
  const orNull = (s) => (s === '' ? null : s);

  // ctx: {invoke, toast(message, kind), log (optional), currentIndex() → the open slide's index,
  // saveIfDirty() → promise of false when the open slide's pending edit could not be saved,
  // reloadSlide() and refreshThumbnails() → promises, run after the deck changed}.
  function create(ctx, doc) {
    const d = doc || document;
    const modal = d.getElementById('fields-modal');
    if (!modal) throw new Error('The page has no fields-modal');
    if (!modal.querySelector('#fields-header')) modal.innerHTML = MARKUP;
    modal.classList.add('hidden');
    modal.removeAttribute('hidden');
    const el = (id) => modal.querySelector('#' + id);
    const log = ctx.log || ((...a) => console.error(...a));
    const state = { index: 0, hideRead: false, busy: false, dateFormat: null };

    function followDate() {
      const on = el('fields-date').checked;
      const mode = el('fields-date-mode').value;
      el('fields-date-mode').disabled = !on;
      el('fields-fixed-date').disabled = !(on && mode === 'fixed');
      el('fields-date-note').textContent = mode === 'today' ? NOTE_TODAY : NOTE_FIXED;
    }

    const close = () => modal.classList.add('hidden');
    const isOpen = () => !modal.classList.contains('hidden');

    // `tick`: 'date' or 'number' for the Date & Time and Slide Number tiles.
    async function open(tick) {
      let f = {};
      try {
        f = (await ctx.invoke('get_deck_fields', {})) || {};
      } catch (e) {
        log('get_deck_fields failed:', e);
      }
      el('fields-header').value = text(f.header);
      el('fields-footer').value = text(f.footer);
      el('fields-number').checked = f.show_slide_number === true;
      el('fields-date').checked = f.show_date === true;
      el('fields-date-mode').value = f.date_mode === 'today' ? 'today' : 'fixed';
      el('fields-fixed-date').value = text(f.fixed_date);
      el('fields-skip-first').checked = f.skip_first_slide === true;
      el('fields-number-only').checked = f.number_only === true;
      // The form of the date (kept from a PowerPoint file's date fields) has no control: it goes back as read.
      state.dateFormat = typeof f.date_format === 'string' ? f.date_format : null;

      state.index = Number.isInteger(ctx.currentIndex()) ? ctx.currentIndex() : 0;
      state.hideRead = false;
      try {
        state.hideRead = (await ctx.invoke('get_slide_hide_fields', { index: state.index })) === true;
      } catch (e) {
        log('get_slide_hide_fields failed:', e);
      }
      el('fields-hide-here').checked = state.hideRead;
      el('fields-hide-here-label').textContent = 'Hide the fields on slide ' + (state.index + 1);
      if (tick === 'date') el('fields-date').checked = true;
      if (tick === 'number') el('fields-number').checked = true;
      followDate();
      modal.classList.remove('hidden');
      el('fields-header').focus();
    }

    async function apply() {
      if (state.busy) return false;
      state.busy = true;
      try {
        if (ctx.saveIfDirty && !(await ctx.saveIfDirty())) return false;
        const hide = el('fields-hide-here').checked;
        // The switch goes first: the deck pass that follows reads it.
        if (hide !== state.hideRead) await ctx.invoke('set_slide_hide_fields', { index: state.index, hide });
        await ctx.invoke('set_deck_fields', {
          fields: {
            header: orNull(el('fields-header').value.trim()),
            footer: orNull(el('fields-footer').value.trim()),
            show_slide_number: el('fields-number').checked,
            show_date: el('fields-date').checked,
            date_mode: el('fields-date-mode').value,
            fixed_date: orNull(el('fields-fixed-date').value.trim()),
            skip_first_slide: el('fields-skip-first').checked,
            number_only: el('fields-number-only').checked,
            ...(state.dateFormat === null ? {} : { date_format: state.dateFormat }),
          },
        });
        state.hideRead = hide;
        close();
        ctx.toast('Applied to every slide', 'success');
        if (ctx.reloadSlide) await ctx.reloadSlide();
        if (ctx.refreshThumbnails) await ctx.refreshThumbnails();
        return true;
      } catch (e) {
        ctx.toast('Could not apply: ' + errorText(e), 'error');
        return false;
      } finally {
        state.busy = false;
      }
    }

    el('fields-date').addEventListener('change', followDate);
    el('fields-date-mode').addEventListener('change', followDate);
    el('fields-apply').addEventListener('click', () => { apply(); });
    el('fields-cancel').addEventListener('click', close);
    el('fields-close').addEventListener('click', close);
    modal.addEventListener('keydown', (e) => { if (e.key === 'Escape') close(); });
    return { open, close, apply, isOpen, element: modal };
  }

  // The dialog, opened by the Insert tab's three tiles that the page has.
  function install(ctx, doc) {
    const d = doc || document;
    const dialog = create(ctx, d);
    const wire = (id, tick) => {
      const b = d.getElementById(id);
      if (b) b.addEventListener('click', () => { dialog.open(tick); });
    };
    wire('btn-header-footer', null);
    wire('btn-insert-date', 'date');
    wire('btn-insert-slidenumber', 'number');
    return dialog;
  }

  return Object.freeze({ create, install });
})();
