// LayoutDialog: Layout (move the picked slides' content into a template's placeholders) and Reset (do it
// again with the layout each slide records). Both read the stored slides, change them with the slide layout
// model and write back only what they read in the same run. The texts are pure; create() wires the dialog.
'use strict';

const LayoutDialog = (() => {
  const counted = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  const noteText = (n) => (n === 1
    ? "The slide's content moves into the matching placeholders. Nothing is deleted."
    : `The ${n} slides' content moves into the matching placeholders. Nothing is deleted.`);
  const keptText = (kept) => (kept > 0 ? `. ${counted(kept, 'object', 'objects')} with no place in the layout stayed at the end` : '');
  const appliedToast = (name, n, kept) => `${name} layout applied to ${counted(n, 'slide', 'slides')}${keptText(kept)}`;
  const resetToast = (n, kept, skipped) => `Reset ${counted(n, 'slide', 'slides')}${keptText(kept)}${skipped > 0 ? `. ${skipped} had no layout and were left alone` : ''}`;
  const noLayoutText = (targets) => (targets === 1
    ? 'This slide has no layout yet. Choose one with Layout first.'
    : 'None of those slides has a layout yet. Choose one with Layout first.');

  // The picked slides that exist, ascending; with none picked, the current slide.
  function targetsOf(picked, count, current) {
    const list = [...new Set((picked || []).filter((i) => Number.isInteger(i) && i >= 0 && i < count))].sort((a, b) => a - b);
    return list.length ? list : [current];
  }

  const MARKUP = `
  <div class="modal-content" role="dialog" aria-label="Apply a layout">
    <div class="modal-header"><h3>Apply a layout</h3><button type="button" id="layout-close" class="modal-close" aria-label="Close">×</button></div>
    <div class="modal-body">
      <p id="layout-note" class="layout-note"></p>
      <div id="layout-template-grid" class="layout-template-grid"></div>
    </div>
  </div>`;

  // options: modal, invoke, model (SlideLayout), slideDoc (SlideDoc), parser(bodyMarkup) → document,
  // templates() → [{name, html}], resolveTheme(html) → html, builtinCss() → [css], builtinBodies() → [body],
  // commitPanes() → bool, picked() → [indexes], current(), afterWrite(), toast, effectsCss(slide),
  // drawGrid(grid, templates, onPick) (optional: buttons by name without it).
  function create(options) {
    const o = options;
    const modal = o.modal;
    if (!modal.querySelector('#layout-template-grid')) modal.innerHTML = MARKUP;
    const grid = modal.querySelector('#layout-template-grid');
    let known = null;
    let samples = null;

    // What every built-in template ships, worked out once.
    function builtins() {
      if (!known) {
        known = o.model.knownRules(o.builtinCss());
        samples = o.model.samplesOf(o.builtinBodies(), o.parser);
      }
      return { known, samples };
    }

    async function targets() {
      const count = await o.invoke('get_total_slides');
      return targetsOf(o.picked ? o.picked() : [], count, o.current());
    }

    // Re-lays each target in the template chosen for it (null: skipped). Answers the counts.
    async function relay(list, templateFor) {
      if (!(await o.commitPanes())) return null;
      const { known: rules, samples: prompts } = builtins();
      const read = [];
      for (const index of list) read.push({ index, slide: await o.invoke('get_slide_raw', { index }) });
      const writes = [];
      let moved = 0;
      let kept = 0;
      let skipped = 0;
      for (const { index, slide } of read) {
        const parts = o.slideDoc.parseSlideDocument(slide.html);
        const template = templateFor(parts);
        if (!template) {
          skipped += 1;
          continue;
        }
        const layout = o.slideDoc.parseSlideDocument(o.resolveTheme ? o.resolveTheme(template.html) : template.html);
        const done = o.model.apply(parts.body, layout.body, template.name, o.parser, prompts);
        const css = o.model.mergeCss(parts.css, layout.css, rules);
        const html = o.slideDoc.assembleSlideDocument({ ...parts, css, body: done.body });
        moved += done.moved;
        kept += done.kept;
        writes.push({ index, slide: { ...slide, html } });
      }
      for (const { index, slide } of writes) {
        await o.invoke('save_slide', {
          index,
          html: slide.html,
          title: slide.title,
          notes: slide.notes ? slide.notes : null,
          transition: slide.transition ?? null,
          effectsCss: o.effectsCss(slide),
        });
      }
      if (writes.length) await o.afterWrite();
      return { written: writes.length, moved, kept, skipped };
    }

    async function applyLayout(template) {
      close();
      try {
        const list = await targets();
        const done = await relay(list, () => template);
        if (!done) return;
        o.toast(appliedToast(template.name, done.written, done.kept), 'success');
      } catch (e) {
        o.toast('Could not apply the layout: ' + errText(e), 'error');
      }
    }

    async function reset() {
      try {
        const list = await targets();
        const byName = new Map(o.templates().map((t) => [t.name, t]));
        const done = await relay(list, (parts) => {
          const name = o.model.layoutOf(parts.body, o.parser);
          return name && byName.has(name) ? byName.get(name) : null;
        });
        if (!done) return;
        if (done.written === 0) {
          o.toast(noLayoutText(list.length), 'info');
          return;
        }
        o.toast(resetToast(done.written, done.kept, done.skipped), 'success');
      } catch (e) {
        o.toast('Could not reset: ' + errText(e), 'error');
      }
    }

    function drawGrid() {
      const list = o.templates();
      if (o.drawGrid) return o.drawGrid(grid, list, applyLayout);
      grid.textContent = '';
      for (const t of list) {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'layout-template';
        b.textContent = t.name;
        b.addEventListener('click', () => applyLayout(t));
        grid.appendChild(b);
      }
      return undefined;
    }

    async function open() {
      const list = await targets();
      modal.querySelector('#layout-note').textContent = noteText(list.length);
      drawGrid();
      modal.classList.remove('hidden');
      modal.hidden = false;
    }
    function close() {
      modal.classList.add('hidden');
      modal.hidden = true;
    }
    modal.querySelector('#layout-close').addEventListener('click', close);

    return Object.freeze({ open, close, reset, applyLayout });
  }

  return Object.freeze({ noteText, appliedToast, resetToast, noLayoutText, targetsOf, create });
})();
