// TemplatePicker: the template grid (built-in, site and saved templates, each drawn live in a small
// sandboxed frame with the deck's theme), the New Presentation and Add Slide dialogs built on it, and Save as
// template. Template text is slide content like any other: it is shown only through SlideFrame.
// Needs SlideTemplates and SlideFrame; uses TemplateLibrary when the editor passes it.
'use strict';

const TemplatePicker = (() => {
  // Cards lay their frame out at a real 16:9 viewport so vmin resolves as on a slide, then scale it down.
  const DESIGN_WIDTH = 1280;
  const DESIGN_HEIGHT = 720;
  const FIRST_CHOICE = 0;
  // How far below the visible cards a card's slide is already drawn, so scrolling finds it ready.
  const LAZY_MARGIN = '240px';

  const NEW_PRESENTATION_MARKUP = `
<div class="modal-dialog wide template-dialog" role="dialog" aria-modal="true" aria-labelledby="new-pres-heading">
  <div class="modal-header">
    <h2 id="new-pres-heading">New Presentation</h2>
    <button type="button" id="new-pres-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <div class="new-pres-fields">
      <label class="form-row">Title<input type="text" id="new-pres-title" placeholder="My Presentation" autocomplete="off"></label>
      <label class="form-row">Author<input type="text" id="new-pres-author" placeholder="Your name" autocomplete="off"></label>
    </div>
    <div id="template-grid" class="template-grid"></div>
  </div>
  <div class="modal-footer">
    <button type="button" id="new-pres-cancel">Cancel</button>
    <button type="button" id="new-pres-create" class="primary">Create</button>
  </div>
</div>`;

  const NEW_SLIDE_MARKUP = `
<div class="modal-dialog wide template-dialog" role="dialog" aria-modal="true" aria-labelledby="new-slide-heading">
  <div class="modal-header">
    <h2 id="new-slide-heading">Add Slide</h2>
    <button type="button" id="new-slide-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <p class="template-dialog-note">Choose a template:</p>
    <div id="slide-template-grid" class="template-grid"></div>
  </div>
</div>`;

  const PROMPT_MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="prompt-title">
  <div class="modal-header">
    <h2 id="prompt-title"></h2>
    <button type="button" id="prompt-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <label class="form-row"><span id="prompt-label"></span><input type="text" id="prompt-input" autocomplete="off"></label>
  </div>
  <div class="modal-footer">
    <button type="button" id="prompt-cancel">Cancel</button>
    <button type="button" id="prompt-ok" class="primary"></button>
  </div>
</div>`;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // ctx: {invoke, toast(message, kind), log, library (TemplateLibrary, optional), theme() (the deck's theme
  // record, for placeholders), effectsCss(transition, html) (optional), confirmUnsaved() (optional, resolves
  // false to stop), openEditor(info), addSlide(html, layoutName) (a slide after the current one),
  // slideHtml() (the open slide's whole text from the panes), prompt(label, {title, ok}) (optional)}.
  function create(ctx, doc) {
    const d = doc || document;
    const win = d.defaultView;
    const log = ctx.log || ((...a) => console.error('[quorvine]', ...a));
    const state = { site: [], saved: [], themeCss: '', globalCss: '', grids: new Map(), newPresChoice: FIRST_CHOICE };

    const theme = () => (typeof ctx.theme === 'function' ? ctx.theme() : null);
    const allTemplates = () => SlideTemplates.combine(state.site, state.saved);

    // ---- cached styles and lists ----

    async function refreshThemeCss() {
      try {
        const css = await ctx.invoke('get_theme_css', {});
        state.themeCss = typeof css === 'string' ? css : '';
      } catch (e) {
        state.themeCss = '';
        log('get_theme_css failed:', errorText(e));
      }
    }

    async function refreshDeckStyles() {
      await refreshThemeCss();
      try {
        const css = await ctx.invoke('get_global_css', {});
        state.globalCss = typeof css === 'string' ? css : '';
      } catch (_) {
        // No deck yet, or none readable: the previews go without.
        state.globalCss = '';
      }
    }

    function withThemeForPreview(html) {
      const text = typeof html === 'string' ? html : '';
      const block = '<style>' + state.themeCss + '</style>';
      const at = text.indexOf('</head>');
      return at < 0 ? block + text : text.slice(0, at) + block + text.slice(at);
    }

    async function refreshUserTemplates() {
      try {
        const list = await ctx.invoke('list_user_templates', {});
        state.saved = Array.isArray(list) ? list.filter((t) => t && typeof t.html === 'string' && typeof t.name === 'string') : [];
      } catch (e) {
        state.saved = [];
        log('list_user_templates failed:', errorText(e));
      }
    }

    // Never waits: the list that comes back is used the next time a grid is drawn.
    function refreshPlatformTemplates() {
      const library = ctx.library;
      if (!library || typeof library.templates !== 'function') return;
      Promise.resolve(library.templates()).then((list) => {
        if (Array.isArray(list)) state.site = list;
      }, (e) => log('site templates failed:', errorText(e)));
    }

    // ---- the grid ----

    function el(tag, cls, text) {
      const e = d.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    }

    function populateTemplateGrid(containerId, onSelect, initial) {
      const container = d.getElementById(containerId);
      if (!container) return null;
      const old = state.grids.get(containerId);
      if (old) old.destroy();
      const g = {
        category: 'All', query: '', selected: Number.isInteger(initial) ? initial : FIRST_CHOICE, observer: null, lazy: null,
      };
      container.textContent = '';
      container.classList.add('template-picker');
      const bar = el('div', 'template-bar');
      const search = el('input', 'template-search');
      search.type = 'search';
      search.placeholder = 'Search templates';
      search.setAttribute('aria-label', 'Search templates');
      const cats = el('div', 'template-cats');
      cats.setAttribute('role', 'group');
      cats.setAttribute('aria-label', 'Categories');
      bar.append(search, cats);
      const list = el('div', 'template-grid-inner');
      list.setAttribute('role', 'listbox');
      list.setAttribute('aria-label', 'Templates');
      const empty = el('div', 'template-empty', 'No templates match that search.');
      empty.hidden = true;
      container.append(bar, list, empty);

      function drawCategories() {
        const names = SlideTemplates.categories(state.saved.length > 0);
        if (!names.includes(g.category)) g.category = 'All';
        cats.textContent = '';
        for (const name of names) {
          const b = el('button', name === g.category ? 'template-cat active' : 'template-cat', name);
          b.type = 'button';
          b.setAttribute('aria-pressed', String(name === g.category));
          b.addEventListener('click', () => {
            g.category = name;
            drawCategories();
            drawCards();
          });
          cats.appendChild(b);
        }
      }

      function scaleFrames() {
        for (const card of list.querySelectorAll('.template-card-preview')) {
          const w = card.clientWidth;
          const frame = card.firstElementChild;
          if (frame && w > 0) frame.style.transform = 'scale(' + w / DESIGN_WIDTH + ')';
        }
      }

      function choose(index) {
        g.selected = index;
        for (const c of list.children) {
          const on = Number(c.dataset.index) === index;
          c.classList.toggle('selected', on);
          c.setAttribute('aria-selected', String(on));
        }
        if (typeof onSelect === 'function') onSelect(index);
      }

      function frameIn(preview, name, html) {
        const frame = el('iframe', 'template-card-frame');
        // The sandbox goes on before the frame meets the document: slide content never shares the page's origin.
        frame.setAttribute('sandbox', 'allow-scripts');
        frame.setAttribute('scrolling', 'no');
        frame.setAttribute('tabindex', '-1');
        frame.setAttribute('aria-hidden', 'true');
        frame.title = name;
        frame.style.width = DESIGN_WIDTH + 'px';
        frame.style.height = DESIGN_HEIGHT + 'px';
        const w = preview.clientWidth;
        if (w > 0) frame.style.transform = 'scale(' + w / DESIGN_WIDTH + ')';
        preview.appendChild(frame);
        SlideFrame.show(frame, html);
      }

      function card(t, index, first) {
        const c = el('div', index === g.selected ? 'template-card selected' : 'template-card');
        c.dataset.index = String(index);
        c.setAttribute('role', 'option');
        c.setAttribute('aria-selected', String(index === g.selected));
        c.setAttribute('aria-label', t.name);
        c.tabIndex = first ? 0 : -1;
        c.title = t.description || t.name;
        const preview = el('div', 'template-card-preview');
        c.append(preview, el('div', 'template-card-name', t.name));
        const html = withThemeForPreview(SlideTemplates.resolveTemplate(t.html, theme()));
        if (g.lazy) {
          lazyHtml.set(preview, () => frameIn(preview, t.name, html));
          g.lazy.observe(preview);
        } else {
          frameIn(preview, t.name, html);
        }
        c.addEventListener('click', () => choose(index));
        c.addEventListener('keydown', (e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            choose(index);
          }
        });
        return c;
      }

      // A card's frame is made once the card comes near the visible part of the list: a grid of forty
      // live documents would otherwise all be made and laid out at once.
      const lazyHtml = new Map();
      if (win && typeof win.IntersectionObserver === 'function') {
        g.lazy = new win.IntersectionObserver((entries) => {
          for (const entry of entries) {
            if (!entry.isIntersecting || !lazyHtml.has(entry.target)) continue;
            const draw = lazyHtml.get(entry.target);
            lazyHtml.delete(entry.target);
            draw();
            g.lazy.unobserve(entry.target);
          }
        }, { root: list, rootMargin: LAZY_MARGIN });
      }

      function drawCards() {
        const all = allTemplates();
        if (g.lazy) g.lazy.disconnect();
        lazyHtml.clear();
        const shown = SlideTemplates.visible(all, g.category, g.query);
        list.textContent = '';
        shown.forEach((index, n) => list.appendChild(card(all[index], index, n === 0)));
        empty.hidden = shown.length > 0;
        scaleFrames();
      }

      function redraw() {
        drawCategories();
        drawCards();
      }

      search.addEventListener('input', () => {
        g.query = search.value;
        drawCards();
      });
      if (win && typeof win.ResizeObserver === 'function') {
        g.observer = new win.ResizeObserver(scaleFrames);
        g.observer.observe(list);
      }
      g.destroy = () => {
        if (g.observer) g.observer.disconnect();
        if (g.lazy) g.lazy.disconnect();
      };
      redraw();
      const grid = {
        redraw,
        get selected() {
          return g.selected;
        },
        select: choose,
        destroy: () => g.destroy(),
      };
      state.grids.set(containerId, g);
      // Drawn again once the deck's colours and the saved templates are known, when they changed what is drawn.
      const drawnWith = () => state.themeCss + '\u0000' + state.saved.map((t) => t.id + ':' + t.name).join('\u0000');
      const before = drawnWith();
      Promise.all([refreshThemeCss(), refreshUserTemplates()]).then(() => {
        if (state.grids.get(containerId) === g && drawnWith() !== before) redraw();
      });
      return grid;
    }

    // ---- dialogs ----

    function modal(id, markup, probe) {
      const m = d.getElementById(id);
      if (!m) return null;
      if (!m.querySelector('#' + probe)) m.innerHTML = markup;
      m.classList.add('hidden');
      m.removeAttribute('hidden');
      return m;
    }
    const show = (m) => m && m.classList.remove('hidden');
    const hide = (m) => m && m.classList.add('hidden');
    const isOpen = (m) => !!m && !m.classList.contains('hidden');

    const newPres = modal('new-presentation-modal', NEW_PRESENTATION_MARKUP, 'template-grid');
    const newSlide = modal('new-slide-modal', NEW_SLIDE_MARKUP, 'slide-template-grid');
    const q = (m, id) => (m ? m.querySelector('#' + id) : null);

    async function showNewPresentationModal() {
      if (!newPres) return false;
      if (typeof ctx.confirmUnsaved === 'function' && !(await ctx.confirmUnsaved())) return false;
      refreshPlatformTemplates();
      // Read before the grid is drawn, so the cards are not drawn twice (and swapped under the pointer).
      await Promise.all([refreshThemeCss(), refreshUserTemplates()]);
      q(newPres, 'new-pres-title').value = 'New Presentation';
      q(newPres, 'new-pres-author').value = '';
      state.newPresChoice = FIRST_CHOICE;
      populateTemplateGrid('template-grid', (i) => { state.newPresChoice = i; }, FIRST_CHOICE);
      show(newPres);
      q(newPres, 'new-pres-title').focus();
      return true;
    }

    async function createPresentation() {
      hide(newPres);
      const titleText = q(newPres, 'new-pres-title').value.trim();
      const authorText = q(newPres, 'new-pres-author').value.trim();
      const title = titleText || 'New Presentation';
      const author = authorText || 'Unknown';
      const choice = state.newPresChoice;
      const template = choice !== FIRST_CHOICE ? allTemplates()[choice] : null;
      try {
        await ctx.invoke('cleanup_scratch', {});
        const info = await ctx.invoke('create_scratch_presentation', { title });
        await ctx.invoke('update_manifest_metadata', { title, authorName: author });
        info.title = title;
        info.author = author;
        if (template) {
          const html = SlideTemplates.resolveTemplate(template.html, info.theme);
          const effectsCss = typeof ctx.effectsCss === 'function' ? ctx.effectsCss('fade', html) : null;
          await ctx.invoke('save_slide', {
            index: 0, html, title: template.name, notes: null, transition: 'fade', effectsCss: effectsCss == null ? null : effectsCss,
          });
        }
        await ctx.openEditor(info);
        ctx.toast('Presentation created', 'success');
        return info;
      } catch (e) {
        ctx.toast('Failed to create: ' + errorText(e), 'error');
        return null;
      }
    }

    // The New slide buttons' tooltips would sit over the dialog's close button.
    const tipButtons = () => ['btn-new-slide-more', 'btn-new-slide'].map((id) => d.getElementById(id)).filter(Boolean);
    const heldTips = new Map();

    async function showNewSlideModal() {
      if (!newSlide) return false;
      await Promise.all([refreshThemeCss(), refreshUserTemplates()]);
      for (const b of tipButtons()) {
        if (b.hasAttribute('title')) {
          heldTips.set(b, b.getAttribute('title'));
          b.removeAttribute('title');
        }
      }
      populateTemplateGrid('slide-template-grid', (i) => {
        closeNewSlideModal();
        const t = allTemplates()[i];
        if (t) ctx.addSlide(SlideTemplates.resolveTemplate(t.html, theme()), t.name);
      });
      show(newSlide);
      const first = newSlide.querySelector('.template-card[tabindex="0"]');
      if (first) first.focus();
      return true;
    }

    function closeNewSlideModal() {
      hide(newSlide);
      for (const [b, tip] of heldTips) b.setAttribute('title', tip);
      heldTips.clear();
    }

    // The page's own prompt in the prompt-modal container, for an editor that brings none: a system
    // dialog would stand outside the window's look and its keys.
    function promptInPage(label, options) {
      const m = d.getElementById('prompt-modal');
      if (!m) return Promise.resolve(win && typeof win.prompt === 'function' ? win.prompt(label) : null);
      m.innerHTML = PROMPT_MARKUP;
      m.classList.remove('hidden');
      m.removeAttribute('hidden');
      m.querySelector('#prompt-title').textContent = options.title;
      m.querySelector('#prompt-label').textContent = label;
      m.querySelector('#prompt-ok').textContent = options.ok;
      const input = m.querySelector('#prompt-input');
      input.focus();
      return new Promise((resolve) => {
        const done = (value) => {
          m.classList.add('hidden');
          m.textContent = '';
          resolve(value);
        };
        m.querySelector('#prompt-ok').addEventListener('click', () => done(input.value));
        m.querySelector('#prompt-cancel').addEventListener('click', () => done(null));
        m.querySelector('#prompt-close').addEventListener('click', () => done(null));
        m.addEventListener('keydown', (e) => {
          if (e.key === 'Escape') done(null);
          else if (e.key === 'Enter' && e.target === input) done(input.value);
        });
      });
    }

    async function saveAsTemplate() {
      const ask = typeof ctx.prompt === 'function' ? ctx.prompt : promptInPage;
      const name = await ask('Name for this template:', { title: 'Save as template', ok: 'Save' });
      if (name === null || name === undefined) return null;
      try {
        const saved = await ctx.invoke('save_user_template', { name, html: ctx.slideHtml() });
        await refreshUserTemplates();
        ctx.toast('Saved as template', 'success');
        return saved;
      } catch (e) {
        // The back end's own words: they say why (a template cannot carry the deck's pictures).
        ctx.toast(errorText(e), 'error');
        return null;
      }
    }

    if (newPres) {
      q(newPres, 'new-pres-create').addEventListener('click', () => { createPresentation(); });
      q(newPres, 'new-pres-cancel').addEventListener('click', () => hide(newPres));
      q(newPres, 'new-pres-close').addEventListener('click', () => hide(newPres));
      newPres.addEventListener('keydown', (e) => { if (e.key === 'Escape') hide(newPres); });
    }
    if (newSlide) {
      q(newSlide, 'new-slide-close').addEventListener('click', closeNewSlideModal);
      newSlide.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeNewSlideModal(); });
    }
    const more = d.getElementById('btn-new-slide-more');
    if (more) more.addEventListener('click', () => showNewSlideModal());
    const saveButton = d.getElementById('btn-save-template');
    if (saveButton) saveButton.addEventListener('click', () => { saveAsTemplate(); });

    return Object.freeze({
      allTemplates, populateTemplateGrid, refreshThemeCss, refreshDeckStyles, withThemeForPreview, refreshUserTemplates,
      refreshPlatformTemplates, showNewPresentationModal, createPresentation, showNewSlideModal, closeNewSlideModal,
      saveAsTemplate,
      isNewPresentationOpen: () => isOpen(newPres),
      isNewSlideOpen: () => isOpen(newSlide),
      get themeCss() {
        return state.themeCss;
      },
      get globalCss() {
        return state.globalCss;
      },
    });
  }

  return Object.freeze({ create, DESIGN_WIDTH, DESIGN_HEIGHT });
})();
