// SlideOps: the editor's slide operations that the slide panel, its menus and the keys start besides
// opening, saving, adding, duplicating and deleting (which live in editor-slides.js): moving and reordering with
// the open slide following, the template a new slide gets, the one-line question dialog, and the
// right-click menus of a slide row, the list's empty space, the canvas and the code panes.
// Uses DeckCommands, DeckMenu, ContextMenu, SlideDoc, SlideLayout and SlideTemplates where the page has them.
'use strict';

const SlideOps = (() => {
  let host = null;

  const PIECES = {
    ContextMenu: () => (typeof ContextMenu !== 'undefined' ? ContextMenu : null),
    DeckCommands: () => (typeof DeckCommands !== 'undefined' ? DeckCommands : null),
    DeckMenu: () => (typeof DeckMenu !== 'undefined' ? DeckMenu : null),
    DeckSections: () => (typeof DeckSections !== 'undefined' ? DeckSections : null),
    SlideDoc: () => (typeof SlideDoc !== 'undefined' ? SlideDoc : null),
    SlideLayout: () => (typeof SlideLayout !== 'undefined' ? SlideLayout : null),
    SlidePanel: () => (typeof SlidePanel !== 'undefined' ? SlidePanel : null),
    SlideTemplates: () => (typeof SlideTemplates !== 'undefined' ? SlideTemplates : null),
  };
  const piece = (name) => PIECES[name]() || null;
  const $ = (id) => document.getElementById(id);
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const current = () => host.currentSlideIndex();

  // The page's own parser for slide bodies: a document whose body holds the markup.
  function parseBody(markup) {
    return new DOMParser().parseFromString('<!DOCTYPE html><html><head></head><body>' + markup + '</body></html>', 'text/html');
  }

  // ---- moving ----

  // Where the open slide is after `from` moved to `to`.
  function followingIndex(open, from, to) {
    if (open === from) return to;
    if (from < open && to >= open) return open - 1;
    if (from > open && to <= open) return open + 1;
    return open;
  }

  async function reorderSlide(from, to) {
    const n = host.totalSlides();
    if (!Number.isInteger(from) || !Number.isInteger(to) || from === to || from < 0 || to < 0 || from >= n || to >= n) return false;
    if (host.isDirty() && !(await host.saveCurrentSlide())) return false;
    const order = Array.from({ length: n }, (_, i) => i);
    order.splice(from, 1);
    order.splice(to, 0, from);
    try {
      await host.invoke('reorder_slides', { newOrder: order });
    } catch (e) {
      host.toast('Failed to reorder: ' + errText(e), 'error');
      return false;
    }
    host.followOpenSlide(followingIndex(current(), from, to));
    const panel = piece('SlidePanel');
    if (panel) await panel.refreshSlidePanel();
    host.toast('Slides reordered', 'success');
    return true;
  }

  // A move past either end does nothing: the menu disables it.
  function moveSlide(index, direction) {
    const to = index + (direction < 0 ? -1 : 1);
    if (to < 0 || to >= host.totalSlides()) return Promise.resolve(false);
    return reorderSlide(index, to);
  }

  // ---- the template of a new slide ----

  // The built-in templates: where the Design tab is in the page, it chooses among every template itself.
  function templates() {
    const lib = piece('SlideTemplates');
    const all = lib && Array.isArray(lib.SLIDE_TEMPLATES) ? lib.SLIDE_TEMPLATES : [];
    return all.filter((t) => t && typeof t.html === 'string');
  }

  // A slide after a title slide gets the content layout; after any other laid-out slide, its layout again.
  async function templateForNewSlide(index) {
    const all = templates();
    if (!all.length) return null;
    const content = all.find((t) => t.name === 'Title and body') || all.find((t) => t.name === 'Blank') || all[0];
    let mark = null;
    try {
      const raw = await host.invoke('get_slide_raw', { index });
      const body = piece('SlideDoc').parseSlideDocument(raw && typeof raw.html === 'string' ? raw.html : '').body;
      mark = piece('SlideLayout').layoutOf(body, parseBody);
    } catch (_) {
      mark = null;
    }
    const same = mark === null ? null : all.find((t) => t.name === mark);
    if (!same) return content;
    if (same.category === 'Title' && same.name !== 'Blank') return content;
    return same;
  }

  // The template's markup with its wrapper marked as laid out in `name`.
  function markLayout(html, name) {
    const doc = piece('SlideDoc');
    const layout = piece('SlideLayout');
    if (!doc || !layout || typeof name !== 'string' || name === '') return html;
    const parts = doc.parseSlideDocument(html);
    const body = layout.markLayout(parts.body, name, parseBody);
    return doc.assembleSlideDocument({ css: parts.css, js: parts.js, body, envelope: parts.envelope });
  }

  // ---- the question dialog ----

  function promptDialog(label, options) {
    const o = options || {};
    const modal = $('prompt-modal');
    const field = $('prompt-input');
    if (!modal || !field) {
      const answer = window.prompt(String(label), typeof o.value === 'string' ? o.value : '');
      return Promise.resolve(answer === null ? null : answer);
    }
    $('prompt-title').textContent = o.title || 'Name';
    $('prompt-label').textContent = String(label);
    $('prompt-ok').textContent = o.ok || 'OK';
    field.value = typeof o.value === 'string' ? o.value : '';
    return new Promise((resolve) => {
      const controls = [$('prompt-ok'), $('prompt-cancel'), $('prompt-close')].filter(Boolean);
      const handlers = new Map();
      const done = (answer) => {
        modal.classList.add('hidden');
        modal.hidden = true;
        for (const c of controls) c.removeEventListener('click', handlers.get(c));
        field.removeEventListener('keydown', onKey);
        modal.removeEventListener('keydown', onEscape, true);
        resolve(answer);
      };
      const onKey = (e) => {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        done(field.value);
      };
      const onEscape = (e) => {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        e.stopPropagation();
        done(null);
      };
      for (const c of controls) {
        handlers.set(c, () => done(c.id === 'prompt-ok' ? field.value : null));
        c.addEventListener('click', handlers.get(c));
      }
      field.addEventListener('keydown', onKey);
      modal.addEventListener('keydown', onEscape, true);
      modal.classList.remove('hidden');
      modal.hidden = false;
      field.focus();
      field.select();
    });
  }

  // ---- right-click menus ----

  const registry = () => {
    const c = piece('DeckCommands');
    return c && Array.isArray(c.COMMANDS) ? c.COMMANDS : [];
  };

  function openMenu(items, x, y, label) {
    const menu = piece('ContextMenu');
    if (menu && items && items.length) menu.open(items, { x, y, label });
  }

  function showContextMenu(x, y, index) {
    const menus = piece('DeckMenu');
    if (!menus) return;
    const panel = piece('SlidePanel');
    const names = panel ? panel.sectionNames : [];
    const last = host.totalSlides() - 1;
    const facts = {
      context: 'slide', first: index === 0, last: index === last,
      hasSection: piece('DeckSections').nameOf({ section: names[index] }) !== null,
    };
    const items = menus.build(registry(), facts, {
      newSlide: () => host.addSlideAfter(index),
      duplicate: () => host.duplicateSlide(index),
      moveUp: () => moveSlide(index, -1),
      moveDown: () => moveSlide(index, 1),
      addSection: () => {
        if (!panel) return;
        panel.askSectionName({ title: 'Add section', ok: 'Add', value: '' }).then(async (name) => {
          if (name === null) return;
          if (host.isDirty() && !(await host.saveCurrentSlide())) return;
          try {
            await host.invoke('set_slide_section', { index, name });
          } catch (e) {
            host.toast('Could not change the section: ' + errText(e), 'error');
            return;
          }
          await panel.refreshSlidePanel();
        });
      },
      remove: () => host.deleteSlide(index),
    });
    openMenu(items, x, y, 'Slide ' + (index + 1));
  }

  function showSlideListMenu(x, y) {
    const menus = piece('DeckMenu');
    if (!menus) return;
    const items = menus.build(registry(), { context: 'slides' }, { newSlide: () => host.addSlideAfter(host.totalSlides() - 1) });
    openMenu(items, x, y, 'Slides');
  }

  const TABLE_TAGS = new Set(['table', 'td', 'th', 'tr', 'thead', 'tbody', 'tfoot', 'caption']);

  function canvasPlace(selection) {
    const role = selection && typeof selection.role === 'string' ? selection.role : '';
    const tag = selection && typeof selection.tag === 'string' ? selection.tag.toLowerCase() : '';
    if (role === 'image' || tag === 'img') return 'image';
    if (role === 'table' || TABLE_TAGS.has(tag)) return 'table';
    return 'shape';
  }

  // info: {x, y, editable, selected} from the canvas bridge; canvas: its controller (selection, editCommand,
  // editPath, selectParent).
  function canvasMenu(info, canvas) {
    const menus = piece('DeckMenu');
    if (!menus || !info) return;
    const c = canvas || host.canvasController();
    const selection = c ? c.selection : null;
    const hasSelection = !!selection;
    const context = info.editable ? 'text' : canvasPlace(selection);
    const control = (id) => {
      const cmd = registry().find((r) => r && r.id === id);
      return cmd && typeof cmd.control === 'string' ? $(cmd.control) : null;
    };
    const edit = (command) => {
      if (c && typeof c.editCommand === 'function') c.editCommand(command);
    };
    const act = {
      run: (id) => {
        const el = control(id);
        if (el) el.click();
      },
      blocked: (id) => {
        if (!hasSelection && context !== 'text') return 'Click an element on the slide first.';
        const el = control(id);
        return !el || el.disabled ? 'This is not available here.' : false;
      },
      active: (id) => {
        const el = control(id);
        return !!el && (el.classList.contains('active') || el.getAttribute('aria-pressed') === 'true');
      },
      cut: () => edit('cut'),
      copy: () => edit('copy'),
      paste: () => edit('paste'),
      selectAll: () => edit('selectAll'),
      editText: () => {
        if (c && selection && typeof c.editPath === 'function') c.editPath(selection.path);
      },
      selectParent: () => {
        if (c && typeof c.selectParent === 'function') c.selectParent();
      },
    };
    openMenu(menus.build(registry(), { context, selected: !!info.selected, hasSelection }, act), info.x, info.y, 'Slide');
  }

  // ---- the code panes' own menu ----

  const PASTE_REFUSED = 'Paste with Ctrl+V. The clipboard is only readable from a keystroke.';

  async function copyText(text) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (_) {
      // Refused: the hidden text area and the copy command still reach the clipboard during a click.
    }
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    let ok = false;
    try {
      ok = document.execCommand('copy');
    } catch (_) {
      ok = false;
    }
    area.remove();
    return ok;
  }

  function codePaneItems(cm) {
    const readOnly = !!cm.getOption('readOnly');
    const picked = cm.somethingSelected();
    return [
      { label: 'Cut', icon: 'cut', shortcut: 'Mod+X',
        disabled: readOnly ? 'This editor is read-only.' : picked ? false : 'Select some code to cut it.',
        action: async () => {
          if (await copyText(cm.getSelection())) cm.replaceSelection('');
          cm.focus();
        } },
      { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', disabled: picked ? false : 'Select some code to copy it.',
        action: async () => {
          await copyText(cm.getSelection());
          cm.focus();
        } },
      { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', disabled: readOnly ? 'This editor is read-only.' : false,
        action: async () => {
          let text = null;
          try {
            text = navigator.clipboard && typeof navigator.clipboard.readText === 'function' ? await navigator.clipboard.readText() : null;
          } catch (_) {
            text = null;
          }
          if (typeof text !== 'string') {
            host.toast(PASTE_REFUSED, 'info');
            return;
          }
          cm.replaceSelection(text);
          cm.focus();
        } },
      { separator: true },
      { label: 'Select All', icon: 'selectAll', shortcut: 'Mod+A', disabled: false, action: () => {
        cm.execCommand('selectAll');
        cm.focus();
      } },
    ];
  }

  // The window-wide menu: a code pane gets its own; text fields get the shared field menu (ContextMenu's own
  // fallback); the browser's page menu never shows.
  function provide(event, target) {
    const box = target && target.closest ? target.closest('.CodeMirror') : null;
    if (box && box.CodeMirror) return codePaneItems(box.CodeMirror);
    return null;
  }

  let removeWindowMenu = null;

  function init(editorHost) {
    host = editorHost;
    const menu = piece('ContextMenu');
    if (menu && typeof menu.install === 'function') removeWindowMenu = menu.install({ label: 'Vine', provide });
    globalThis.DeckContextMenus = Object.freeze({ canvas: canvasMenu });
  }

  return Object.freeze({
    init, reorderSlide, moveSlide, followingIndex, templateForNewSlide, markLayout, promptDialog,
    showContextMenu, showSlideListMenu, canvasMenu, parseBody,
    // The window-wide menu takes every right-click that no element handled; a test of another provider
    // on this page takes it away first.
    removeWindowMenu: () => {
      if (removeWindowMenu) removeWindowMenu();
      removeWindowMenu = null;
    },
  });
})();
