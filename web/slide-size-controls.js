// SlideSizeControls: the Design tab's "Slide size" group: responsive or fixed, the preset, and the page in
// pixels for a custom size. Every change is applied to the deck at once (the back end rewrites every slide),
// so the number inputs apply on `change`, not on each keystroke. Needs SlideSize.
'use strict';

const SlideSizeControls = (() => {
  const MARKUP = `
<div class="ribbon-group" role="group" aria-label="Slide size">
  <label class="form-row inline"><input type="checkbox" id="size-fixed"><span id="size-mode-label">Responsive</span></label>
  <div id="size-fixed-row">
    <select id="size-preset" aria-label="Slide size preset"></select>
    <input type="number" id="size-width" min="1" step="1" title="Width in pixels" aria-label="Width in pixels">
    <span aria-hidden="true">\u00d7</span>
    <input type="number" id="size-height" min="1" step="1" title="Height in pixels" aria-label="Height in pixels">
  </div>
</div>`;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // ctx: {invoke, toast(message, kind), log (optional), saveIfDirty() → promise of false when the open
  // slide's pending edit could not be saved, applyFrameShape(size) (the view takes the normalised size as
  // its page size), reloadSlide() and refreshThumbnails() → promises}. `root` holds the controls, or gets
  // them when it has none.
  function create(ctx, root) {
    if (!root) throw new Error('The slide size controls need a place');
    if (!root.querySelector('#size-fixed')) root.innerHTML = MARKUP;
    const el = (id) => root.querySelector('#' + id);
    const doc = root.ownerDocument;
    const log = ctx.log || ((...a) => console.error(...a));
    const fixed = el('size-fixed');
    const presetList = el('size-preset');
    const width = el('size-width');
    const height = el('size-height');
    const state = { busy: false };

    if (!presetList.options.length) {
      for (const p of SlideSize.PRESETS) {
        const o = doc.createElement('option');
        o.value = p.id;
        o.textContent = p.short || p.label;
        o.title = p.id === 'custom' ? 'Custom' : p.label + ', ' + p.w + ' \u00d7 ' + p.h;
        presetList.appendChild(o);
      }
    }

    const read = () => SlideSize.normalise({
      mode: fixed.checked ? 'fixed' : 'responsive',
      preset: presetList.value,
      width: Number(width.value),
      height: Number(height.value),
    });

    function sync() {
      const s = read();
      el('size-mode-label').textContent = fixed.checked ? 'Fixed size' : 'Responsive';
      el('size-fixed-row').classList.toggle('hidden', !fixed.checked);
      width.value = String(s.width);
      height.value = String(s.height);
      const custom = presetList.value === 'custom';
      width.disabled = !custom;
      height.disabled = !custom;
      return s;
    }

    async function load() {
      let stored = null;
      try {
        stored = await ctx.invoke('get_slide_size', {});
      } catch (e) {
        log('get_slide_size failed:', e);
      }
      const s = SlideSize.normalise(stored);
      if (ctx.applyFrameShape) ctx.applyFrameShape(s);
      fixed.checked = s.mode === 'fixed';
      presetList.value = stored && typeof stored.preset === 'string' && SlideSize.preset(stored.preset) ? stored.preset : 'custom';
      width.value = String(s.width);
      height.value = String(s.height);
      sync();
      return s;
    }

    async function apply() {
      if (state.busy) return false;
      state.busy = true;
      try {
        if (ctx.saveIfDirty && !(await ctx.saveIfDirty())) {
          await load();
          return false;
        }
        const s = read();
        await ctx.invoke('set_slide_size', {
          size: { mode: s.mode, width: s.width, height: s.height, preset: s.preset, css: SlideSize.css(s) },
        });
        ctx.toast(s.mode === 'fixed' ? 'Fixed at ' + s.width + ' \u00d7 ' + s.height : 'Responsive: slides fill the screen',
          'success');
        if (ctx.applyFrameShape) ctx.applyFrameShape(s);
        if (ctx.reloadSlide) await ctx.reloadSlide();
        if (ctx.refreshThumbnails) await ctx.refreshThumbnails();
        return true;
      } catch (e) {
        ctx.toast('Could not set the slide size: ' + errorText(e), 'error');
        return false;
      } finally {
        state.busy = false;
      }
    }

    fixed.addEventListener('change', () => { sync(); apply(); });
    presetList.addEventListener('change', () => { sync(); apply(); });
    width.addEventListener('change', () => { apply(); });
    height.addEventListener('change', () => { apply(); });
    return { load, apply, read, sync, element: root };
  }

  return Object.freeze({ create });
})();
