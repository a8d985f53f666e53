// DesignTab: the editor's Design tab and the template pieces behind it, put together for the editor: the
// theme controls (presets, variants, colours, Effects, Edit Theme, Apply, Reset), the Design Tokens dialog,
// the site template library, and the template picker of New Presentation, Add Slide and Save as template.
// The editor hands over what these need of it (`create`'s host) and calls the start-up steps by name; the
// tab's button and panel are put into the ribbon here when the page does not carry them already.
// Uses Themes, DeckTokens, SlideTemplates, TemplateLibrary, TemplatePicker, ThemeControls, TokensDialog,
// RibbonGallery and SlideEffects where the page has them; a missing one leaves its controls out.
'use strict';

const DesignTab = (() => {
  const TAB = '<button type="button" class="ribbon-tab" data-tab="design">Design</button>';

  const PANEL = `
<div class="ribbon-group" role="group" aria-label="Themes">
  <div class="ribbon-strip-set">
    <div class="ribbon-strip" id="themes-strip"></div>
    <div class="ribbon-menu">
      <button type="button" id="btn-themes" class="ribbon-strip-more" aria-haspopup="true" aria-expanded="false" title="All themes" aria-label="All themes">&#9662;</button>
      <div class="ribbon-gallery hidden" id="themes-gallery" role="menu" aria-label="Themes"></div>
    </div>
  </div>
  <span class="ribbon-group-label">Themes</span>
</div>
<div class="ribbon-group" role="group" aria-label="Variants">
  <div class="ribbon-strip" id="variants-strip"></div>
  <span class="ribbon-group-label">Variants</span>
</div>
<div class="ribbon-group" role="group" aria-label="Colours">
  <div class="ribbon-rows">
    <div class="ribbon-row">
      <label class="theme-colour">BG <input type="color" id="theme-bg" class="ribbon-color" value="#ffffff"></label>
      <label class="theme-colour">FG <input type="color" id="theme-fg" class="ribbon-color" value="#16181d"></label>
    </div>
    <div class="ribbon-row">
      <label class="theme-colour">Accent <input type="color" id="theme-accent" class="ribbon-color" value="#c23049"></label>
      <label class="theme-colour">Secondary <input type="color" id="theme-secondary" class="ribbon-color" value="#5b3fa8"></label>
    </div>
  </div>
  <span class="ribbon-group-label">Colours</span>
</div>
<div class="ribbon-group" role="group" aria-label="Theme">
  <div class="ribbon-rows">
    <div class="ribbon-row">
      <select id="theme-effects" class="ribbon-select" aria-label="Effects"></select>
      <button type="button" id="btn-edit-theme" class="ribbon-btn with-label">Edit Theme</button>
    </div>
    <div class="ribbon-row">
      <button type="button" id="btn-apply-theme" class="ribbon-btn with-label">Apply Theme</button>
      <button type="button" id="btn-reset-theme" class="ribbon-btn with-label">Reset Theme</button>
    </div>
  </div>
  <span class="ribbon-group-label">Theme</span>
</div>
<div class="ribbon-group" role="group" aria-label="Styles">
  <div class="ribbon-rows">
    <div class="ribbon-row"><button type="button" id="btn-design-tokens" class="ribbon-btn with-label">Design Tokens</button></div>
    <div class="ribbon-row"><button type="button" id="btn-save-template" class="ribbon-btn with-label">Save as template</button></div>
  </div>
  <span class="ribbon-group-label">Styles</span>
</div>`;

  // The containers the dialogs draw themselves into.
  const MODALS = ['new-presentation-modal', 'new-slide-modal', 'theme-modal', 'tokens-modal', 'prompt-modal'];

  // Each script's object is a global binding, not a property of the window, so it is named here; looked
  // up when used, so a file loaded after this one is still found.
  const PIECES = {
    Account: () => (typeof Account !== 'undefined' ? Account : null),
    SlideDoc: () => (typeof SlideDoc !== 'undefined' ? SlideDoc : null),
    SlideEffects: () => (typeof SlideEffects !== 'undefined' ? SlideEffects : null),
    SlideLayout: () => (typeof SlideLayout !== 'undefined' ? SlideLayout : null),
    SlideTemplates: () => (typeof SlideTemplates !== 'undefined' ? SlideTemplates : null),
    TemplateLibrary: () => (typeof TemplateLibrary !== 'undefined' ? TemplateLibrary : null),
    TemplatePicker: () => (typeof TemplatePicker !== 'undefined' ? TemplatePicker : null),
    ThemeControls: () => (typeof ThemeControls !== 'undefined' ? ThemeControls : null),
    TokensDialog: () => (typeof TokensDialog !== 'undefined' ? TokensDialog : null),
  };
  const global = (name) => PIECES[name]() || null;

  // The Design tab's button and panel, unless the page has them. The button goes after Insert when there
  // is one, else after Home, as ribbons order their tabs.
  function install(doc) {
    const d = doc || document;
    const tabs = d.querySelector('.ribbon-tabs');
    const content = d.querySelector('.ribbon-content');
    if (!tabs || !content) return false;
    if (!tabs.querySelector('.ribbon-tab[data-tab="design"]')) {
      const holder = d.createElement('div');
      holder.innerHTML = TAB;
      const after = tabs.querySelector('.ribbon-tab[data-tab="insert"]') || tabs.querySelector('.ribbon-tab[data-tab="home"]');
      if (after) after.after(holder.firstElementChild);
      else tabs.appendChild(holder.firstElementChild);
    }
    let panel = content.querySelector('.ribbon-panel[data-tab="design"]');
    if (!panel) {
      panel = d.createElement('div');
      panel.className = 'ribbon-panel';
      panel.dataset.tab = 'design';
      content.appendChild(panel);
    }
    // Ahead of whatever other pieces put into the same tab (slide size, global CSS), which stays. A control
    // the page already has elsewhere (Save as template on Home, say) is not made twice: ids are unique.
    if (!panel.querySelector('#themes-strip')) {
      const groups = d.createElement('template');
      groups.innerHTML = PANEL;
      for (const el of groups.content.querySelectorAll('[id]')) {
        if (!d.getElementById(el.id)) continue;
        const row = el.closest('.ribbon-row');
        el.remove();
        if (row && row.children.length === 0) row.remove();
      }
      panel.prepend(groups.content);
    }
    for (const id of MODALS) {
      if (d.getElementById(id)) continue;
      const m = d.createElement('div');
      m.id = id;
      m.className = 'modal';
      m.hidden = true;
      d.body.appendChild(m);
    }
    return true;
  }

  // host: {invoke, toast(message, kind), log, theme() (the open deck's stored theme or null),
  // setTheme(theme), title(), saveIfDirty() (resolves false to stop), refreshDeckCss(), reloadSlide(),
  // refreshThumbnails() (optional), redrawPreview(), openEditor(info), addSlide(html, layoutName) (after the open slide), slideHtml(),
  // themeCss(theme) (optional), prompt(label, options) (optional)}.
  function create(host, doc) {
    const d = doc || document;
    const log = host.log || ((...a) => console.error('[quorvine]', ...a));
    const parts = { picker: null, controls: null, tokens: null };

    function initTemplateLibrary() {
      const library = global('TemplateLibrary');
      if (!library) return;
      const account = global('Account');
      library.init({
        invoke: host.invoke,
        site: account && typeof account.site === 'function' ? () => account.site() : library.siteFromSettings(host.invoke),
        log: (...a) => console.warn('[quorvine]', ...a),
      });
    }

    function picker() {
      const Picker = global('TemplatePicker');
      if (parts.picker || !Picker || !global('SlideTemplates')) return parts.picker;
      const effects = global('SlideEffects');
      parts.picker = Picker.create({
        invoke: host.invoke,
        toast: host.toast,
        log,
        library: global('TemplateLibrary'),
        theme: host.theme,
        effectsCss: effects ? (name, html) => effects.effectsCssFor(name, effects.bodyOf(html), null) : null,
        openEditor: host.openEditor,
        addSlide: host.addSlide,
        slideHtml: host.slideHtml,
        prompt: host.prompt,
      }, d);
      return parts.picker;
    }

    function initNewPresentationModal() {
      // The first quiet request: a template added on the site shows the next time a grid is drawn.
      const p = picker();
      if (p) p.refreshPlatformTemplates();
    }

    function initNewSlideModal() {
      const p = picker();
      if (p) p.refreshUserTemplates();
    }

    function initThemeGallery() {
      install(d);
      const Controls = global('ThemeControls');
      if (!Controls || parts.controls) return;
      parts.controls = Controls.create({
        invoke: host.invoke,
        toast: host.toast,
        log,
        saveIfDirty: host.saveIfDirty,
        setDeckTheme: host.setTheme,
        refreshPreviewStyles: async () => {
          await host.refreshDeckCss();
          if (parts.picker) await parts.picker.refreshDeckStyles();
        },
        reloadSlide: host.reloadSlide,
        refreshThumbnails: host.refreshThumbnails,
        redrawPreview: host.redrawPreview,
      }, d);
    }

    function initThemeOptions() {
      if (parts.controls) parts.controls.refreshThemeControls();
    }

    function initTokens() {
      const Dialog = global('TokensDialog');
      if (!Dialog || !parts.controls || typeof host.themeCss !== 'function') return;
      parts.tokens = Dialog.create({
        invoke: host.invoke,
        toast: host.toast,
        themeCss: host.themeCss,
        controls: parts.controls,
        deckTitle: host.title,
      }, d);
    }

    // The template a new slide after `index` starts from: the layout of that slide again, unless none is
    // recorded or it is a title layout other than Blank; then the content template.
    async function templateForNewSlide(index) {
      const p = picker();
      if (!p) return null;
      const all = p.allTemplates();
      const content = all.find((t) => t.name === 'Title and body') || all.find((t) => t.name === 'Blank') || all[0] || null;
      const layouts = global('SlideLayout');
      const slideDoc = global('SlideDoc');
      if (!layouts || typeof layouts.layoutOf !== 'function' || !slideDoc) return content;
      try {
        const raw = await host.invoke('get_slide_raw', { index });
        const body = slideDoc.parseSlideDocument(raw.html).body;
        const name = layouts.layoutOf(body, (markup) => new DOMParser().parseFromString(markup, 'text/html'));
        const same = name ? all.find((t) => t.name === name) : null;
        if (!same || (same.category === 'Title' && same.name !== 'Blank')) return content;
        return same;
      } catch (_) {
        return content;
      }
    }

    // A template's markup filled with the open deck's theme, as a new slide takes it.
    function resolve(template) {
      const templates = global('SlideTemplates');
      if (!template) return null;
      return templates ? templates.resolveTemplate(template.html, host.theme()) : template.html;
    }

    // A deck was opened: the controls show its theme and the picker's previews its styles.
    function deckOpened(info) {
      if (parts.controls) parts.controls.loadThemeToUI(info && info.theme);
      if (parts.picker) parts.picker.refreshDeckStyles();
    }

    const showNewPresentationModal = () => {
      const p = picker();
      return p ? p.showNewPresentationModal() : null;
    };
    const showNewSlideModal = () => {
      const p = picker();
      return p ? p.showNewSlideModal() : null;
    };

    return Object.freeze({
      initTemplateLibrary, initNewPresentationModal, initNewSlideModal, initThemeGallery, initThemeOptions, initTokens,
      templateForNewSlide, resolve, deckOpened, showNewPresentationModal, showNewSlideModal,
      get picker() {
        return parts.picker;
      },
      get controls() {
        return parts.controls;
      },
      get tokens() {
        return parts.tokens;
      },
    });
  }

  return Object.freeze({ install, create, STEPS: ['initThemeGallery', 'initThemeOptions', 'initTokens',
    'initTemplateLibrary', 'initNewPresentationModal', 'initNewSlideModal'] });
})();
