// FormatCommands: the Font and Paragraph groups, the Format, Shape, Picture and Table controls, the list
// controls and the properties panel's Selection box. Text highlighted in a structured code pane wins over
// the canvas selection; with neither the control says so. Every change is one inline style or attribute
// written through the slide's source, and "not set" removes the property.
'use strict';

const FormatCommands = (() => {
  const NOTHING = 'Select some text, or click an element on the canvas';
  const OUT_OF_DATE = 'Selection is out of date, click the element again';
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  // Properties a highlighted range takes as a span; the others need an element.
  const SPAN_CONTROLS = new Set(['font-family', 'font-size', 'text-color', 'text-highlight']);

  // options: el(id), selection {primary(), clear()}, source {getBody(), setBody(text, {select})},
  // codeRange() → {text, replace(text)} or null, toast, invoke, prompt(question, {title, ok, value}) → text or
  // null, pxPerVmin(), openChart(type) (optional), onDelete() (optional).
  function create(options) {
    const o = options;
    const $ = o.el;
    const sel = () => o.selection.primary();

    function editElement(s, change, paths) {
      const next = SourceEdits.editEach(o.source.getBody(), [{ path: s.path, change }]);
      if (next === null) {
        o.toast(OUT_OF_DATE, 'error');
        return false;
      }
      o.source.setBody(next, { select: paths || [s.path] });
      return true;
    }
    const styleElement = (s, styles) => editElement(s, (src) => ElementEdit.setStyles(src, styles, []));

    function toggle(kind) {
      const range = o.codeRange();
      if (range) return range.replace(TextFormat.wrapTag(kind, range.text));
      const s = sel();
      if (!s) return o.toast(NOTHING, 'info');
      const t = TextFormat.toggle(kind, s.computed);
      return styleElement(s, { [t.prop]: t.value });
    }

    // A select or colour control: controlId names the property and its "not set" value.
    function setControl(id, value) {
      const c = TextFormat.CONTROLS[id];
      const range = o.codeRange();
      if (range && SPAN_CONTROLS.has(id)) {
        if (value === '' || value === null) return undefined;
        return range.replace(TextFormat.wrapSpan(c.prop, value, range.text));
      }
      const v = TextFormat.controlValue(id, value);
      if (c.cells) return tableChange((src) => TextFormat.cellPadding(src, v));
      const s = sel();
      if (!s) return o.toast(NOTHING, 'info');
      if (c.attr) return editElement(s, (src) => ElementEdit.setAttr(src, c.attr, v));
      return styleElement(s, { [c.prop]: v });
    }

    function align(value) {
      const s = sel();
      if (!s) return o.toast(NOTHING, 'info');
      return styleElement(s, { 'text-align': value });
    }

    function growShrink(dir) {
      const s = sel();
      if (!s) return o.toast('Click the text on the slide first', 'info');
      const px = Number.parseFloat(s.computed && s.computed.fontSize);
      const per = o.pxPerVmin();
      if (!Number.isFinite(px) || !(per > 0)) return o.toast('The size of this text could not be read', 'info');
      const step = TextFormat.stepFont(px / per, dir);
      if (step === null) return undefined;
      return styleElement(s, { 'font-size': step + 'vmin' });
    }

    function indent(dir) {
      const s = sel();
      if (!s) return o.toast('Select an element to indent', 'info');
      return styleElement(s, { 'padding-inline-start': TextFormat.indent(s.computed && s.computed.paddingInlineStart, dir) });
    }

    function clearFormatting() {
      const range = o.codeRange();
      if (range) return range.replace(TextFormat.stripTags(range.text));
      const s = sel();
      if (!s) return o.toast('Select an element to clear', 'info');
      if (editElement(s, TextFormat.clearFormatting)) o.toast('Formatting cleared', 'success');
      return undefined;
    }

    function listChange(change) {
      const s = sel();
      const body = o.source.getBody();
      const path = s ? TextFormat.listPath(body, s.path) : null;
      if (!path) return o.toast('Select a list, or an item inside one', 'info');
      const next = SourceEdits.editEach(body, [{ path, change }]);
      if (next === null) return o.toast('List is out of date, click it again', 'error');
      return o.source.setBody(next, { select: [s.path] });
    }
    const bullets = (value) => listChange((src) => TextFormat.bulletStyle(src, value));
    const numbering = (value) => listChange((src) => TextFormat.numberStyle(src, value));
    const toggleList = () => listChange(TextFormat.toggleList);

    function shapeAttr(name, value) {
      const s = sel();
      if (!s) return o.toast(NOTHING, 'info');
      return editElement(s, (src) => ElementEdit.setAttr(src, name, value));
    }

    function picture() {
      const s = sel();
      if (!s || !(s.role === 'image' || s.tag === 'img')) {
        o.toast('Select a picture first', 'info');
        return null;
      }
      return s;
    }
    async function replacePicture() {
      const s = picture();
      if (!s) return;
      try {
        const name = await o.invoke('import_image');
        if (!name) return;
        if (editElement(s, (src) => ElementEdit.setAttr(src, 'src', ElementClipboard.storedSrc(name)))) o.toast('Image replaced', 'success');
      } catch (e) {
        o.toast(errText(e), 'error');
      }
    }
    async function altText() {
      const s = picture();
      if (!s) return;
      const current = s.attrs && typeof s.attrs.alt === 'string' ? s.attrs.alt : '';
      const text = await o.prompt('Describe this image for screen readers:', { title: 'Picture description', ok: 'Save', value: current });
      if (text === null || text === undefined) return;
      editElement(s, (src) => ElementEdit.setAttr(src, 'alt', text));
    }

    // The table holding the selection, found and written back by the one table finder.
    function tableChange(change) {
      if (typeof DeckTablePicker === 'undefined') return o.toast('Tables are not available in this build', 'error');
      return DeckTablePicker.withSelectedTable({ selection: sel, source: o.source, toast: o.toast }, change);
    }

    function deleteElement() {
      const s = sel();
      if (!s) return o.toast(NOTHING, 'info');
      const next = ElementClipboard.cutBody(o.source.getBody(), [s.path]);
      if (next === null) return o.toast(OUT_OF_DATE, 'error');
      o.source.setBody(next, { select: [] });
      o.selection.clear();
      return o.toast('Element removed', 'success');
    }

    // ---- following the selection ----

    function choose(select, choice) {
      if (!select) return;
      for (const extra of select.querySelectorAll('option[data-selection]')) extra.remove();
      if (choice.extra) {
        const op = document.createElement('option');
        op.value = choice.value;
        op.textContent = choice.extra;
        op.dataset.selection = '';
        select.appendChild(op);
      }
      select.value = choice.value;
    }
    function syncFontBoxes(s) {
      const hasText = !!(s && String(s.text || '').trim());
      const size = hasText ? Number.parseFloat(s.computed && s.computed.fontSize) / o.pxPerVmin() : NaN;
      choose(field('font-family'), hasText ? TextFormat.familyChoice(s.computed && s.computed.fontFamily) : { value: '' });
      choose(field('font-size'), hasText ? TextFormat.sizeChoice(size) : { value: '' });
    }
    function renderInspector(s) {
      const body = $('inspector-body');
      if (!body) return;
      body.textContent = '';
      if (!s) {
        const p = document.createElement('p');
        p.className = 'inspector-empty';
        p.textContent = 'Click an element in the preview to select it.';
        body.appendChild(p);
        return;
      }
      const colour = TextFormat.hexColour(s.computed && s.computed.color);
      if (colour && field('insp-color')) field('insp-color').value = colour;
      const a = s.computed && s.computed.textAlign;
      if (field('insp-align') && a) field('insp-align').value = a === 'start' ? 'left' : a;
      const list = document.createElement('dl');
      list.className = 'inspector-rows';
      // The rows come escaped (&, <, >), so they are set as markup.
      for (const [label, value] of TextFormat.inspectorRows(s)) {
        const dt = document.createElement('dt');
        dt.textContent = label;
        const dd = document.createElement('dd');
        dd.innerHTML = value;
        list.append(dt, dd);
      }
      body.appendChild(list);
    }
    function sync() {
      const s = sel();
      syncFontBoxes(s);
      renderInspector(s);
    }

    // ---- wiring ----
    // Clicks go through the ribbon's own handler table when there is one, so a control has one action.
    const on = (id, ev, fn) => {
      if (ev === 'click' && o.handle) return o.handle(id, fn);
      const e = $(id);
      if (e) e.addEventListener(ev, fn);
    };
    for (const [id, kind] of [['btn-bold', 'bold'], ['btn-italic', 'italic'], ['btn-underline', 'underline'], ['btn-strike', 'strike'], ['insp-bold', 'bold'], ['insp-italic', 'italic']]) {
      on(id, 'click', () => toggle(kind));
    }
    // A control's own element, or the input a labelled colour tool wraps. Selects get this system's options,
    // so what a control writes is the same whichever markup holds it.
    const field = (id) => {
      const e = $(id);
      if (!e) return null;
      return e.matches('input, select') ? e : e.querySelector('input, select');
    };
    for (const [id, c] of Object.entries(TextFormat.CONTROLS)) {
      const e = field(id);
      if (!e) continue;
      if (e.tagName === 'SELECT' && c.options) {
        e.textContent = '';
        for (const { value, label } of c.options) {
          const op = document.createElement('option');
          op.value = value;
          op.textContent = label;
          e.appendChild(op);
        }
      }
      if (e.type === 'color' && c.initial) e.value = c.initial;
      const act = id === 'shape-stroke-width' ? () => shapeAttr('stroke-width', e.value) : () => setControl(id, e.value);
      e.addEventListener('change', act);
    }
    for (const [id, value] of [['para-left', 'left'], ['para-center', 'center'], ['para-right', 'right'], ['para-justify', 'justify']]) on(id, 'click', () => align(value));
    on('font-grow', 'click', () => growShrink(1));
    on('font-shrink', 'click', () => growShrink(-1));
    on('indent-more', 'click', () => indent(1));
    on('indent-less', 'click', () => indent(-1));
    on('btn-clear-format', 'click', clearFormatting);
    on('list-toggle', 'click', toggleList);
    on('bullet-style', 'change', (e) => e.target.value && bullets(e.target.value));
    on('number-style', 'change', (e) => e.target.value && numbering(e.target.value));
    for (const id of ['shape-fill', 'home-shape-fill']) if (field(id)) field(id).addEventListener('change', (e) => shapeAttr('fill', e.target.value));
    for (const id of ['shape-stroke', 'home-shape-stroke']) if (field(id)) field(id).addEventListener('change', (e) => shapeAttr('stroke', e.target.value));
    on('shape-fill-none', 'click', () => shapeAttr('fill', 'none'));
    on('pic-replace', 'click', replacePicture);
    on('pic-alt', 'click', altText);
    on('tbl-header', 'click', () => tableChange(TextFormat.toggleHeaderRow));
    on('insp-delete', 'click', deleteElement);
    sync();

    return Object.freeze({
      toggle, setControl, align, growShrink, indent, clearFormatting, bullets, numbering, toggleList, shapeAttr,
      replacePicture, altText, tableChange, deleteElement, sync,
    });
  }

  return Object.freeze({ create });
})();
