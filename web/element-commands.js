// ElementCommands: the Format Painter, the element clipboard (cut, copy, paste, duplicate of slide objects
// as their exact markup) and pictures arriving from the system clipboard or a file. A highlighted range in a
// code pane wins over the canvas selection. Collaborators come in as options.
'use strict';

const ElementCommands = (() => {
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const key = (path) => (Array.isArray(path) ? path.join('.') : '');

  // options: el(id), selection {primary(), list(), clear()}, source {getBody(), setBody(text, {select}),
  // insertNear(markup)}, code {range() → {text, cut()} or null, focused() → bool, insertAtCursor(text)},
  // systemClipboard {writeText, readText}, images (ClipboardImages), toast, invoke, setCopyCursor(on),
  // pictureStyle (the style a new picture gets).
  function create(options) {
    const o = options;
    const $ = o.el;
    const state = { painted: null, sticky: false, skipPath: null, clipboard: null };

    function showPainter(on) {
      const b = $('btn-format-painter');
      if (b) {
        b.classList.toggle('active', on);
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      if (o.setCopyCursor) o.setCopyCursor(on);
    }

    function sourceOf(sel) {
      if (!sel) return null;
      const body = o.source.getBody();
      const r = SlideDoc.findElementRange(body, sel.path);
      return r ? body.slice(r.start, r.end) : null;
    }

    function startPainter(sticky) {
      const sel = o.selection.primary();
      const src = sourceOf(sel);
      if (!src) return o.toast('Select an object to copy its format from', 'info');
      const tag = ElementEdit.startTag(src);
      const attrs = Object.fromEntries(tag.attrs.filter((a) => FormatPainter.PAINT_ATTRS.includes(a.name)).map((a) => [a.name, a.value]));
      state.painted = FormatPainter.capture({ role: sel.role, styleText: ElementEdit.getAttr(src, 'style') || '', attrs, computed: sel.computed || {}, vmin: sel.vmin });
      state.sticky = !!sticky;
      state.skipPath = key(sel.path);
      showPainter(true);
      return o.toast(sticky ? 'Format copied. Click objects to paint them, Escape to stop' : 'Format copied. Click an object to paint it', 'info');
    }

    function stopPainter() {
      const was = state.painted !== null;
      state.painted = null;
      state.sticky = false;
      state.skipPath = null;
      if (was) showPainter(false);
      return was;
    }

    // Every selection report while the painter is on is a paint, except the one that follows a copy or a
    // paint of the same element (painting reloads the frame, which reports it selected again).
    function selectionReported(sel) {
      if (!state.painted || !sel) return false;
      if (key(sel.path) === state.skipPath) return false;
      const painted = state.painted;
      if (!state.sticky) stopPainter();
      else state.skipPath = key(sel.path);
      const plan = FormatPainter.plan(painted, { role: sel.role, computed: sel.computed || {} });
      const next = SourceEdits.editEach(o.source.getBody(), [{ path: sel.path, change: (src) => FormatPainter.applyPlan(src, plan) }]);
      if (next === null) {
        o.toast('Selection is out of date, click the element again', 'error');
        return true;
      }
      o.source.setBody(next, { select: [sel.path] });
      return true;
    }

    function selectedPaths() {
      return o.selection.list().filter(Boolean).map((s) => s.path);
    }

    async function copyElement({ cut } = {}) {
      const range = o.code.range();
      if (range) {
        try {
          await o.systemClipboard.writeText(range.text);
        } catch (e) { /* a refused clipboard leaves the text where it is */ }
        if (cut) range.cut();
        return;
      }
      const paths = selectedPaths();
      if (!paths.length) return o.toast('Select an element first', 'info');
      const body = o.source.getBody();
      const markup = ElementClipboard.selectionMarkup(body, paths);
      if (markup === null) return o.toast('Selection is out of date, click the element again', 'error');
      state.clipboard = markup;
      if (cut) {
        const next = ElementClipboard.cutBody(body, paths);
        if (next === null) return o.toast('Selection is out of date, click the objects again', 'error');
        o.source.setBody(next, { select: [] });
        o.selection.clear();
      }
      o.toast(cut ? 'Element cut' : 'Element copied', 'success');
    }

    async function pasteElement() {
      if (state.clipboard === null) {
        let text = null;
        try {
          text = await o.systemClipboard.readText();
        } catch (e) {
          text = null;
        }
        if (typeof text !== 'string') return o.toast('Nothing to paste', 'info');
        return o.code.insertAtCursor(text);
      }
      if (o.code.focused()) return o.code.insertAtCursor(state.clipboard);
      o.source.insertNear(ElementClipboard.freshGroups(state.clipboard, o.source.getBody()));
      return o.toast('Element pasted', 'success');
    }

    function duplicateElement() {
      const paths = selectedPaths();
      if (!paths.length) return o.toast('Select an element to duplicate', 'info');
      const body = o.source.getBody();
      const markup = ElementClipboard.selectionMarkup(body, paths);
      if (markup === null) return o.toast('Selection is out of date, click the element again', 'error');
      o.source.insertNear(ElementClipboard.freshGroups(markup, body));
      return o.toast('Element duplicated', 'success');
    }

    const editable = (t) => !!t && (t.isContentEditable || /^(input|textarea|select)$/i.test(t.tagName || '') || (t.closest && t.closest('.CodeMirror')));

    // The pictures on a paste, inserted in the order they came; answers whether the paste was taken over.
    // A transfer that lists nothing (WebKitGTK) may still hold a picture, read through the async clipboard:
    // outside a text field the paste is taken over at once so that no text lands on the canvas.
    async function pasteImage(event) {
      const data = event && event.clipboardData;
      const images = o.images;
      if (!images) return false;
      const known = images.filesOn(data).length > 0;
      const opaque = images.opaque(data);
      if (known || (opaque && !editable(event.target))) event.preventDefault();
      const found = await images.imagesFrom(data, { clipboard: opaque ? navigator.clipboard : undefined });
      if (!found.length) return false;
      if (!event.defaultPrevented && !known) return false;
      o.source.insertNear(found.map((img) => ElementClipboard.imageMarkup(img.dataUrl, '', o.pictureStyle)).join('\n'));
      o.toast(ElementClipboard.pastedText(found.length), 'success');
      return true;
    }

    async function importImage() {
      let name;
      try {
        name = await o.invoke('import_image');
      } catch (e) {
        return o.toast('Failed to import image: ' + errText(e), 'error');
      }
      if (!name) return undefined;
      o.source.insertNear(ElementClipboard.imageMarkup(ElementClipboard.storedSrc(name), 'image', o.pictureStyle));
      return o.toast('Image imported', 'success');
    }

    // Clicks go through the ribbon's own handler table when there is one, so a control has one action.
    const on = (id, ev, fn) => {
      if (ev === 'click' && o.handle) return o.handle(id, fn);
      const e = $(id);
      if (e) e.addEventListener(ev, fn);
    };
    on('btn-format-painter', 'click', () => (state.painted ? stopPainter() : startPainter(false)));
    on('btn-format-painter', 'dblclick', () => startPainter(true));
    on('btn-cut', 'click', () => copyElement({ cut: true }));
    on('btn-copy', 'click', () => copyElement({}));
    on('btn-paste', 'click', () => pasteElement());
    on('btn-insert-image', 'click', () => importImage());

    return Object.freeze({
      startPainter, stopPainter, selectionReported, copyElement, pasteElement, duplicateElement, pasteImage, importImage,
      get painting() {
        return state.painted !== null;
      },
      get clipboard() {
        return state.clipboard;
      },
    });
  }

  return Object.freeze({ create });
})();
