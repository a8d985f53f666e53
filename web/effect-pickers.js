// EffectPickers: the Transitions tab (the open slide's transition) and the Animate tab (an entrance or
// emphasis on the selected element). Both write a record, never CSS: the slide's transition value and the
// element's data-qv-anim attribute; the CSS is derived from them. The editor owns the state they read and
// change (the imported transition, the edited flag, the selection and its source) and hands it in.
// Needs Transitions, Animations, SlideEffects and SlideFrame; uses RibbonGallery where the page has it.
'use strict';

const EffectPickers = (() => {
  const say = (toast, message, kind) => {
    if (typeof toast === 'function') toast(message, kind);
  };
  const call = (fn, ...args) => (typeof fn === 'function' ? fn(...args) : undefined);

  // The demonstration CSS is written once; a sheet that already has text is left alone.
  function installGalleryCss(doc) {
    const d = doc || document;
    const style = d.getElementById('effects-gallery-css');
    if (style && style.textContent === '') style.textContent = SlideEffects.galleryCss();
  }

  // A CSS animation only runs when a document loads, and giving a frame the same document again does not
  // reload it: clear both preview frames first, then redraw on the next turn.
  function replay(options) {
    const o = options || {};
    for (const frame of o.frames || []) if (frame) SlideFrame.show(frame, '');
    setTimeout(() => call(o.redraw), 0);
  }

  function option(doc, value, label) {
    const el = doc.createElement('option');
    el.value = value;
    el.textContent = label;
    return el;
  }

  function gallery(options) {
    const factory = options.gallery || (typeof RibbonGallery !== 'undefined' ? RibbonGallery : null);
    if (!factory || typeof factory.create !== 'function' || !options.expander || !options.panel) return null;
    return factory.create(options);
  }

  function demoBox(doc, className) {
    const box = doc.createElement('span');
    box.className = className;
    box.setAttribute('aria-hidden', 'true');
    return box;
  }

  // ---- Transitions tab ----

  // options: {el: {strip, expander, panel, select, direction, note, applyAll, preview}, gallery, invoke,
  // toast, editor: {importedSource(), importedValue(), setEdited(), forgetImported(), markChanged(),
  // bodyHtml(), replay()}}
  function transitions(options) {
    const o = options || {};
    const el = o.el || {};
    const editor = o.editor || {};
    const doc = (el.select || el.panel || document).ownerDocument || document;
    const items = SlideEffects.transitionItems();
    const byEffect = new Map(items.map((i) => [i.effect, i]));
    installGalleryCss(doc);

    const value = () => (el.select ? el.select.value : '');
    const current = () => (value() === '' ? 'none' : value());
    // The imported source counts only while unedited and the select still holds the value it came with.
    const liveSource = () => {
      const source = call(editor.importedSource);
      return source && value() === (call(editor.importedValue) || '') ? source : null;
    };

    // "None" and every gallery name; a stored value it does not offer gets a hidden option of its own.
    function fillSelect() {
      if (!el.select) return;
      el.select.textContent = '';
      el.select.appendChild(option(doc, '', 'None'));
      for (const n of Transitions.galleryNames()) if (n !== 'none') el.select.appendChild(option(doc, n, Transitions.labelOf(n)));
    }

    function showValue(stored) {
      if (!el.select) return;
      const v = typeof stored === 'string' && stored !== 'none' ? stored : '';
      for (const extra of el.select.querySelectorAll('option[data-stored]')) extra.remove();
      if (v !== '' && ![...el.select.options].some((x) => x.value === v)) {
        const kept = option(doc, v, SlideEffects.storedValueLabel(v));
        kept.hidden = true;
        kept.dataset.stored = '1';
        el.select.appendChild(kept);
      }
      el.select.value = v;
      refresh();
    }

    function refresh() {
      const v = current();
      const unplayable = SlideEffects.isUnplayable(v);
      const { effect, direction } = Transitions.parts(v);
      for (const root of [el.strip, el.panel]) {
        if (!root) continue;
        for (const tile of root.querySelectorAll('[data-qv-fx^="t:"]')) {
          const item = items.find((i) => i.fx === tile.dataset.qvFx);
          tile.classList.toggle('active', !unplayable && !!item && item.effect === effect);
        }
      }
      if (el.direction) {
        el.direction.textContent = '';
        const dirs = unplayable ? [] : Transitions.directionsFor(effect);
        if (dirs.length === 0) {
          el.direction.appendChild(option(doc, '', 'No options'));
          el.direction.disabled = true;
        } else {
          for (const d of dirs) el.direction.appendChild(option(doc, d, SlideEffects.DIRECTION_LABELS[d]));
          el.direction.value = dirs.includes(direction) ? direction : dirs[0];
          el.direction.disabled = false;
        }
      }
      if (el.applyAll) el.applyAll.disabled = SlideEffects.isPptxValue(v);
      if (el.note) el.note.textContent = noteFor(v);
    }

    function noteFor(v) {
      const source = call(editor.importedSource);
      if (source && value() === (call(editor.importedValue) || '')) {
        const imported = Transitions.importNote(v, source);
        if (imported !== '') return imported;
      }
      if (SlideEffects.isUnplayable(v)) {
        return 'This PowerPoint effect is not played here; its original is retained for PowerPoint export while transition settings are unchanged.';
      }
      if (Transitions.isApproximate(v)) return 'PDF has no match for this; it exports as ' + Transitions.pdfFor(v).style + '.';
      return '';
    }

    function setTransition(name) {
      if (!el.select) return;
      const n = Transitions.resolve(name);
      showValue(n === null || n === 'none' ? '' : n);
      call(editor.forgetImported);
      call(editor.setEdited, true);
      call(editor.markChanged);
      refresh();
      call(editor.replay);
    }

    // Picking an effect keeps the current direction when the new effect has it.
    function pick(item) {
      const { direction } = Transitions.parts(current());
      const keep = direction !== null && Transitions.directionsFor(item.effect).includes(direction);
      setTransition(keep ? Transitions.compose(item.effect, direction) : item.first);
    }

    function effectsCss() {
      return SlideEffects.effectsCssFor(value() === '' ? null : value(), call(editor.bodyHtml) || '', liveSource());
    }

    async function applyToAll() {
      const got = await SlideEffects.applyToAll(o.invoke, value());
      say(o.toast, got.ok ? got.message : got.error, got.ok ? 'success' : 'error');
      return got.ok;
    }

    fillSelect();
    const built = gallery({
      gallery: o.gallery, strip: el.strip, expander: el.expander, panel: el.panel, idPrefix: 'transition-',
      inline: SlideEffects.TRANSITION_STRIP.length, featured: SlideEffects.TRANSITION_STRIP,
      items: items.map((i) => ({ ...i, icon: '' })),
      decorate: (tile, item) => {
        tile.dataset.qvFx = item.fx;
        if (item.effect !== 'none') tile.querySelector('.gallery-icon').appendChild(demoBox(doc, 'transition-demo'));
        if (item.approximate) {
          const note = doc.createElement('span');
          note.className = 'gallery-note';
          note.textContent = 'PDF: ' + item.pdfStyle;
          tile.appendChild(note);
        }
      },
      onPick: (item) => pick(byEffect.get(item.effect)),
    });
    if (el.select) {
      // Changed directly: the slide save compares the old and new transition itself.
      el.select.addEventListener('change', () => {
        call(editor.markChanged);
        refresh();
        call(editor.replay);
      });
    }
    if (el.direction) {
      el.direction.addEventListener('change', () => {
        const { effect } = Transitions.parts(current());
        setTransition(Transitions.compose(effect, el.direction.value));
      });
    }
    if (el.applyAll) el.applyAll.addEventListener('click', () => { applyToAll(); });
    if (el.preview) el.preview.addEventListener('click', () => call(editor.replay));
    // The library is built on its first opening: mark its tile then.
    if (built && el.expander) el.expander.addEventListener('click', refresh);
    refresh();
    return Object.freeze({ showValue, refresh, setTransition, effectsCss, applyToAll, noteFor });
  }

  // ---- Animate tab ----

  // options: {el: {strip, expander, panel, duration, delay, clear, preview}, gallery, toast,
  // selection: {startTag() (the selected element's start tag in the source, or null),
  //             mutate(change) (change(element) edits the selected element; the editor splices it in)},
  // replay()}
  function animations(options) {
    const o = options || {};
    const el = o.el || {};
    const selection = o.selection || {};
    const doc = (el.panel || el.duration || document).ownerDocument || document;
    const items = SlideEffects.animationItems();
    installGalleryCss(doc);

    function fillChoices(select, choices, selected) {
      if (!select) return;
      select.textContent = '';
      for (const [v, label] of choices) select.appendChild(option(doc, v, label));
      select.value = selected;
    }
    fillChoices(el.duration, SlideEffects.DURATIONS, '');
    fillChoices(el.delay, SlideEffects.DELAYS, '0s');

    const currentEffect = () => SlideEffects.animationOfTag(call(selection.startTag));
    const hasSelection = () => typeof call(selection.startTag) === 'string';

    function refresh() {
      const fx = currentEffect();
      for (const root of [el.strip, el.panel]) {
        if (!root) continue;
        for (const tile of root.querySelectorAll('[data-qv-fx^="a:"]')) tile.classList.toggle('active', fx !== null && tile.dataset.qvFx === 'a:' + fx);
      }
    }

    // A value back at its default leaves no declaration behind.
    function tidyStyle(element) {
      if (element.getAttribute('style') !== null && element.style.length === 0) element.removeAttribute('style');
    }

    async function apply(name) {
      const n = Animations.resolve(name);
      if (n === null) return false;
      if (!hasSelection()) {
        say(o.toast, 'Select an element on the slide first.', 'info');
        return false;
      }
      const delay = el.delay ? el.delay.value : '0s';
      const duration = el.duration ? el.duration.value : '';
      await call(selection.mutate, (element) => {
        element.setAttribute(Animations.ATTR, n);
        if (delay !== '0s' && delay !== '') element.style.setProperty('animation-delay', delay);
        else element.style.removeProperty('animation-delay');
        if (duration !== '') element.style.setProperty('animation-duration', duration);
        else element.style.removeProperty('animation-duration');
        tidyStyle(element);
      });
      refresh();
      call(o.replay);
      say(o.toast, 'Animation applied', 'success');
      return true;
    }

    // Keyframes that earlier builds left in the person's own CSS stay where they are.
    async function clear() {
      if (!hasSelection()) return false;
      await call(selection.mutate, (element) => {
        element.removeAttribute(Animations.ATTR);
        element.style.removeProperty('animation-delay');
        element.style.removeProperty('animation-duration');
        tidyStyle(element);
        for (const c of SlideEffects.OLD_CLASSES) element.classList.remove(c);
        if (element.getAttribute('class') !== null && element.classList.length === 0) element.removeAttribute('class');
      });
      refresh();
      call(o.replay);
      say(o.toast, 'Animation cleared', 'success');
      return true;
    }

    const built = gallery({
      gallery: o.gallery, strip: el.strip, expander: el.expander, panel: el.panel, idPrefix: 'animation-',
      inline: SlideEffects.ANIMATION_STRIP.length, featured: SlideEffects.ANIMATION_STRIP, groups: ['Entrance', 'Emphasis'],
      items: items.map((i) => ({ ...i, icon: '' })),
      decorate: (tile, item) => {
        tile.dataset.qvFx = item.fx;
        tile.querySelector('.gallery-icon').appendChild(demoBox(doc, 'animation-demo'));
      },
      onPick: (item) => { apply(item.id); },
    });
    // New timing for the effect the selection already carries.
    const retime = () => {
      const fx = currentEffect();
      if (fx !== null) apply(fx);
    };
    if (el.duration) el.duration.addEventListener('change', retime);
    if (el.delay) el.delay.addEventListener('change', retime);
    if (el.clear) el.clear.addEventListener('click', () => { clear(); });
    if (el.preview) el.preview.addEventListener('click', () => call(o.replay));
    if (built && el.expander) el.expander.addEventListener('click', refresh);
    refresh();
    return Object.freeze({ refresh, apply, clear, currentEffect });
  }

  return Object.freeze({ installGalleryCss, replay, transitions, animations });
})();
