// ActionDialog: the editor's Action dialog, which gives the selected element of the canvas a click action
// for the show (go to a slide, open an address, next, previous, first, last) and a tooltip. Addresses are
// checked with the same rule as the back end, so nothing is set that a show would refuse to open.
// Needs SlideActions. The editor hands in what the dialog cannot know itself (see install).
'use strict';

const ActionDialog = (() => {
  const KINDS = [
    ['none', 'Do nothing'], ['slide', 'Go to a slide'], ['url', 'Open a web address'],
    ['next', 'Go to the next slide'], ['previous', 'Go to the previous slide'], ['first', 'Go to the first slide'],
    ['last', 'Go to the last slide'],
  ];
  const NOTES = {
    slide: 'The link follows the slide when slides are moved, and is taken off if that slide is deleted.',
    url: 'Only web addresses (http, https) and mail addresses (mailto) can be opened.',
  };
  const BAD_ADDRESS = 'Type a web address starting with http:// or https://, or a mailto: address';
  const BAD_MAIL_FIELD = 'A mail address may fill in only the subject, body, cc and bcc';
  const BUTTONS = ['btn-insert-action', 'btn-shape-action', 'btn-pic-action'];

  const MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="action-title">
  <div class="modal-header">
    <h2 id="action-title">Action</h2>
    <button type="button" id="action-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <div class="form-row">
      <label for="action-kind">When this is clicked in a show</label>
      <select id="action-kind"></select>
    </div>
    <div class="form-row" id="action-slide-row">
      <label for="action-slide">Slide</label>
      <select id="action-slide"></select>
    </div>
    <div class="form-row" id="action-url-row">
      <label for="action-url">Address</label>
      <input type="text" id="action-url" spellcheck="false" autocomplete="off"
        placeholder="https://example.com or mailto:someone@example.com">
    </div>
    <div class="form-row">
      <label for="action-tip">Tooltip (optional)</label>
      <input type="text" id="action-tip" placeholder="Shown when the pointer rests on it">
    </div>
    <p id="action-note" class="modal-note"></p>
  </div>
  <div class="modal-footer">
    <button type="button" id="action-cancel">Cancel</button>
    <button type="button" id="action-apply" class="primary">Apply</button>
  </div>
</div>`;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // ctx: {invoke(cmd, args) → promise, toast(message, kind), selection() → {action, actionTip} or null for the
  // canvas selection, setAction({action, actionTip}) → promise (the editor's source edit of the selected
  // element; null removes an attribute), currentIndex() → the open slide's index, log (optional)}.
  function create(ctx, doc) {
    const d = doc || document;
    const modal = d.getElementById('action-modal');
    if (!modal) throw new Error('The page has no action-modal');
    if (!modal.querySelector('#action-kind')) modal.innerHTML = MARKUP;
    // The dialog is shown and hidden with the class; the attribute only keeps it out of sight until then.
    modal.classList.add('hidden');
    modal.removeAttribute('hidden');
    const el = (id) => modal.querySelector('#' + id);
    const kind = el('action-kind');
    const slide = el('action-slide');
    const url = el('action-url');
    const tip = el('action-tip');
    const note = el('action-note');
    if (!kind.options.length) {
      for (const [value, label] of KINDS) {
        const o = d.createElement('option');
        o.value = value;
        o.textContent = label;
        kind.appendChild(o);
      }
    }
    const state = { ids: [], busy: false };

    function showFields() {
      const k = kind.value;
      el('action-slide-row').classList.toggle('hidden', k !== 'slide');
      el('action-url-row').classList.toggle('hidden', k !== 'url');
      tip.disabled = k === 'none';
      note.textContent = NOTES[k] || '';
    }

    async function fillSlides() {
      let ids = [];
      try {
        const got = await ctx.invoke('get_slide_ids', {});
        if (Array.isArray(got)) ids = got;
      } catch (e) {
        if (ctx.log) ctx.log('get_slide_ids failed:', e);
      }
      const titles = await Promise.all(ids.map((_, index) => ctx.invoke('get_slide_info', { index })
        .then((info) => (info && typeof info.title === 'string' ? info.title : ''), () => '')));
      slide.textContent = '';
      ids.forEach((_, i) => {
        const o = d.createElement('option');
        o.value = String(i);
        o.textContent = titles[i] ? (i + 1) + '. ' + titles[i] : 'Slide ' + (i + 1);
        slide.appendChild(o);
      });
      state.ids = ids;
    }

    const close = () => modal.classList.add('hidden');
    const isOpen = () => !modal.classList.contains('hidden');

    async function open() {
      const sel = ctx.selection();
      if (!sel) {
        ctx.toast('Select a shape, picture or text box first', 'info');
        return false;
      }
      await fillSlides();
      const current = SlideActions.parse(sel.action);
      const here = Number.isInteger(ctx.currentIndex()) ? ctx.currentIndex() : 0;
      let k = current.kind;
      let at = here;
      url.value = '';
      if (k === 'slide') {
        at = state.ids.indexOf(current.target);
        if (at < 0) {
          k = 'none';
          at = here;
          ctx.toast('The slide this pointed at is gone', 'info');
        }
      } else if (k === 'url') {
        url.value = current.target;
      }
      kind.value = k;
      if (state.ids.length) slide.value = String(Math.min(Math.max(at, 0), state.ids.length - 1));
      tip.value = typeof sel.actionTip === 'string' ? sel.actionTip : '';
      showFields();
      modal.classList.remove('hidden');
      kind.focus();
      return true;
    }

    async function valueOf(k) {
      if (k === 'none') return null;
      if (k === 'slide') {
        const index = Number(slide.value);
        if (!Number.isInteger(index) || slide.value === '') throw new Error('There is no slide to go to');
        return 'slide:' + await ctx.invoke('ensure_slide_id', { index });
      }
      if (k === 'url') return 'url:' + url.value.trim();
      return k;
    }

    async function apply() {
      if (state.busy) return false;
      const k = kind.value;
      if (k === 'url') {
        const problem = SlideActions.addressProblem(url.value.trim());
        if (problem !== null) {
          ctx.toast(problem === 'mail-field' ? BAD_MAIL_FIELD : BAD_ADDRESS, 'error');
          url.focus();
          return false;
        }
      }
      state.busy = true;
      try {
        const action = await valueOf(k);
        const text = tip.value.trim();
        await ctx.setAction({ action, actionTip: action !== null && text !== '' ? text : null });
        close();
        ctx.toast(action === null ? 'Action removed' : 'Action set', 'success');
        return true;
      } catch (e) {
        ctx.toast('Could not set the action: ' + errorText(e), 'error');
        return false;
      } finally {
        state.busy = false;
      }
    }

    kind.addEventListener('change', showFields);
    el('action-apply').addEventListener('click', () => { apply(); });
    el('action-cancel').addEventListener('click', close);
    el('action-close').addEventListener('click', close);
    modal.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') close();
      else if (e.key === 'Enter' && e.target === url) apply();
    });
    return { open, close, apply, isOpen, element: modal };
  }

  // The dialog, opened by each of the three ribbon buttons that the page has.
  function install(ctx, doc) {
    const d = doc || document;
    const dialog = create(ctx, d);
    for (const id of BUTTONS) {
      const b = d.getElementById(id);
      if (b) b.addEventListener('click', () => { dialog.open(); });
    }
    return dialog;
  }

  return Object.freeze({ create, install, BUTTONS });
})();
