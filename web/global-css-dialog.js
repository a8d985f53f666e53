// GlobalCssDialog: the Design tab's "Custom styles": the deck's own stylesheet, edited in a CSS code editor
// (a plain text area where the code editor library is absent) and saved into every slide by the back end.
'use strict';

const GlobalCssDialog = (() => {
  // The code editor measures itself once it can be seen.
  const REFRESH_AFTER_MS = 50;

  const MARKUP = `
<div class="modal-dialog wide" role="dialog" aria-modal="true" aria-labelledby="global-css-title">
  <div class="modal-header">
    <h2 id="global-css-title">Custom styles</h2>
    <button type="button" id="global-css-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <textarea id="global-css-editor" spellcheck="false" aria-label="CSS for every slide"></textarea>
  </div>
  <div class="modal-footer">
    <button type="button" id="global-css-cancel">Cancel</button>
    <button type="button" id="global-css-save" class="primary">Save</button>
  </div>
</div>`;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // ctx: {invoke, toast(message, kind), log (optional), refreshPreviewStyles() (the preview's cached theme
  // and global CSS read again), redrawPreview()}.
  function create(ctx, doc) {
    const d = doc || document;
    const modal = d.getElementById('global-css-modal');
    if (!modal) throw new Error('The page has no global-css-modal');
    if (!modal.querySelector('#global-css-editor')) modal.innerHTML = MARKUP;
    modal.classList.add('hidden');
    modal.removeAttribute('hidden');
    const el = (id) => modal.querySelector('#' + id);
    const area = el('global-css-editor');
    const log = ctx.log || ((...a) => console.error(...a));
    const win = d.defaultView;
    const state = { editor: null, busy: false };

    function setText(textValue) {
      const CM = win && win.CodeMirror;
      if (!state.editor && CM && typeof CM.fromTextArea === 'function') {
        area.value = textValue;
        state.editor = CM.fromTextArea(area, {
          mode: 'css', lineNumbers: true, lineWrapping: true, indentUnit: 2, tabSize: 2, indentWithTabs: false,
        });
      } else if (state.editor) {
        state.editor.setValue(textValue);
      } else {
        area.value = textValue;
      }
    }
    const getText = () => (state.editor ? state.editor.getValue() : area.value);

    const close = () => modal.classList.add('hidden');
    const isOpen = () => !modal.classList.contains('hidden');

    async function open() {
      let css;
      try {
        css = await ctx.invoke('get_global_css', {});
      } catch (e) {
        log('openGlobalCSSModal error:', e);
        ctx.toast('Failed to load global CSS: ' + errorText(e), 'error');
        return false;
      }
      setText(typeof css === 'string' ? css : '');
      modal.classList.remove('hidden');
      setTimeout(() => {
        if (state.editor) {
          state.editor.refresh();
          state.editor.focus();
        } else {
          area.focus();
        }
      }, REFRESH_AFTER_MS);
      return true;
    }

    async function save() {
      if (state.busy) return false;
      state.busy = true;
      try {
        await ctx.invoke('save_global_css', { css: getText() });
      } catch (e) {
        ctx.toast('Failed to save global CSS: ' + errorText(e), 'error');
        return false;
      } finally {
        state.busy = false;
      }
      if (ctx.refreshPreviewStyles) await ctx.refreshPreviewStyles();
      close();
      ctx.toast('Global CSS saved', 'success');
      if (ctx.redrawPreview) ctx.redrawPreview();
      return true;
    }

    el('global-css-save').addEventListener('click', () => { save(); });
    el('global-css-cancel').addEventListener('click', close);
    el('global-css-close').addEventListener('click', close);
    modal.addEventListener('keydown', (e) => { if (e.key === 'Escape') close(); });
    return { open, close, save, isOpen, getText, element: modal };
  }

  function install(ctx, doc) {
    const d = doc || document;
    const dialog = create(ctx, d);
    const b = d.getElementById('btn-global-css');
    if (b) b.addEventListener('click', () => { dialog.open(); });
    return dialog;
  }

  return Object.freeze({ create, install });
})();
