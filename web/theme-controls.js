// ThemeControls: the Design tab's theme controls: the four colour pickers and the named choices behind
// them, the preset gallery, the variants strip, the Effects list, the Edit Theme dialog, and Apply and
// Reset. Every path ends in one writer, which sends the whole theme to the back end; the back end derives
// the other colours and rewrites the THEME block of every slide. Uses Themes and, for the gallery,
// RibbonGallery; without them those controls are simply absent.
'use strict';

const ThemeControls = (() => {
  const DEFAULT_THEME = Object.freeze({
    background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8',
  });
  const COLOUR_KEYS = ['background', 'foreground', 'accent', 'secondary'];
  const PICKERS = { background: 'theme-bg', foreground: 'theme-fg', accent: 'theme-accent', secondary: 'theme-secondary' };
  const DIALOG_PICKERS = {
    background: 'theme-edit-bg', foreground: 'theme-edit-fg', accent: 'theme-edit-accent', secondary: 'theme-edit-secondary',
  };
  const CHOICE_KEYS = ['font_heading', 'font_body', 'radius', 'shadow'];
  const DIALOG_LISTS = { font_heading: 'theme-edit-heading', font_body: 'theme-edit-body', radius: 'theme-edit-radius',
    shadow: 'theme-edit-shadow' };
  const GALLERY_INLINE = 6;

  const MARKUP = `
<div class="modal-dialog" role="dialog" aria-modal="true" aria-labelledby="theme-edit-title">
  <div class="modal-header">
    <h2 id="theme-edit-title">Edit Theme</h2>
    <button type="button" id="theme-close" class="modal-close" aria-label="Close">\u00d7</button>
  </div>
  <div class="modal-body">
    <div class="theme-edit-colours">
      <label class="form-row inline"><input type="color" id="theme-edit-bg"> Background</label>
      <label class="form-row inline"><input type="color" id="theme-edit-fg"> Text</label>
      <label class="form-row inline"><input type="color" id="theme-edit-accent"> Accent</label>
      <label class="form-row inline"><input type="color" id="theme-edit-secondary"> Secondary</label>
    </div>
    <label class="form-row">Heading font<select id="theme-edit-heading"></select></label>
    <label class="form-row">Body font<select id="theme-edit-body"></select></label>
    <label class="form-row">Corners<select id="theme-edit-radius"></select></label>
    <label class="form-row">Shadows<select id="theme-edit-shadow"></select></label>
    <p class="modal-note">Fonts, corners and shadows apply to cards, panels, pictures and text made from the library. A slide that sets its own keeps it.</p>
  </div>
  <div class="modal-footer">
    <button type="button" id="theme-cancel">Cancel</button>
    <button type="button" id="theme-apply" class="primary">Apply to every slide</button>
  </div>
</div>`;

  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  // A colour input holds only "#rrggbb": any other form would be read as black. Null for what it cannot show.
  function pickerValue(v) {
    if (typeof v !== 'string') return null;
    const s = v.trim().toLowerCase();
    if (/^#[0-9a-f]{6}$/.test(s)) return s;
    if (/^#[0-9a-f]{3}$/.test(s)) return '#' + s[1] + s[1] + s[2] + s[2] + s[3] + s[3];
    return null;
  }

  // ctx: {invoke, toast(message, kind), log, saveIfDirty() (resolves false to stop), setDeckTheme(theme),
  // refreshPreviewStyles(), reloadSlide(), refreshThumbnails(), redrawPreview()}; each but invoke and toast
  // optional.
  function create(ctx, doc) {
    const d = doc || document;
    // Looked up when used: a module loaded after this one is still found.
    const themes = () => (typeof Themes !== 'undefined' ? Themes : null);
    const gallery = () => (typeof RibbonGallery !== 'undefined' ? RibbonGallery : null);
    const log = ctx.log || ((...a) => console.error('[quorvine]', ...a));
    const $ = (id) => d.getElementById(id);
    const choices = { font_heading: '', font_body: '', radius: '', shadow: '' };
    const state = { variants: [], writing: Promise.resolve(true), effectsFilled: false };

    // The pickers before a deck opens: the default theme, whatever the markup says.
    for (const key of COLOUR_KEYS) {
      const p = $(PICKERS[key]);
      if (p) p.value = DEFAULT_THEME[key];
    }

    const pickerOf = (key) => $(PICKERS[key]);
    function colours() {
      const out = {};
      for (const key of COLOUR_KEYS) {
        const p = pickerOf(key);
        out[key] = p ? p.value : DEFAULT_THEME[key];
      }
      return out;
    }
    function setColours(palette) {
      for (const key of COLOUR_KEYS) {
        const p = pickerOf(key);
        const v = pickerValue(palette && palette[key]);
        if (p && v) p.value = v;
      }
    }

    // The theme as written: the four colours, then each named choice that is set.
    function getTheme() {
      const theme = colours();
      for (const key of CHOICE_KEYS) if (choices[key]) theme[key] = choices[key];
      return theme;
    }

    async function write() {
      const theme = getTheme();
      if (typeof ctx.saveIfDirty === 'function' && !(await ctx.saveIfDirty())) return false;
      try {
        await ctx.invoke('update_manifest_metadata', { theme });
      } catch (e) {
        ctx.toast('Failed to update theme: ' + errorText(e), 'error');
        return false;
      }
      if (typeof ctx.setDeckTheme === 'function') ctx.setDeckTheme(theme);
      try {
        if (typeof ctx.refreshPreviewStyles === 'function') await ctx.refreshPreviewStyles();
        refreshThemeControls();
        // Every slide file now carries a new THEME block.
        if (typeof ctx.reloadSlide === 'function') await ctx.reloadSlide();
        if (typeof ctx.refreshThumbnails === 'function') await ctx.refreshThumbnails();
        if (typeof ctx.redrawPreview === 'function') ctx.redrawPreview();
      } catch (e) {
        log('redrawing after a theme change failed:', errorText(e));
      }
      ctx.toast('Theme applied to all slides', 'success');
      return true;
    }

    // One write at a time, in the order asked: each sends the controls as they are when its turn comes.
    function applyTheme() {
      const run = state.writing.then(write, write);
      state.writing = run.catch(() => false);
      return run;
    }

    function resetTheme() {
      for (const key of CHOICE_KEYS) choices[key] = '';
      setColours(DEFAULT_THEME);
      return applyTheme();
    }

    function loadThemeToUI(theme) {
      if (!theme || typeof theme !== 'object') return;
      setColours(theme);
      for (const key of CHOICE_KEYS) choices[key] = typeof theme[key] === 'string' ? theme[key] : '';
      refreshThemeControls();
    }

    // ---- variants strip and Effects list ----

    function refreshVariants(T) {
      const strip = $('variants-strip');
      if (!strip) return;
      const list = T.variants(colours());
      state.variants = list;
      list.forEach((v, i) => {
        let b = $('variant-' + i);
        if (!b) {
          b = d.createElement('button');
          b.type = 'button';
          b.id = 'variant-' + i;
          b.className = 'variant-swatch';
          b.dataset.shed = String(list.length - i);
          b.addEventListener('click', () => {
            const chosen = state.variants[i];
            if (!chosen) return;
            setColours(chosen.theme);
            applyTheme();
          });
          strip.appendChild(b);
        }
        b.hidden = false;
        b.title = v.name;
        b.setAttribute('aria-label', 'Variant: ' + v.name);
        b.setAttribute('aria-pressed', String(i === 0));
        b.innerHTML = T.swatch(v.theme);
      });
      // Buttons of a longer list wait, hidden, for it to come back.
      for (let i = list.length; $('variant-' + i); i += 1) $('variant-' + i).hidden = true;
    }

    function refreshEffects(T) {
      const select = $('theme-effects');
      if (!select) return;
      if (!state.effectsFilled) {
        state.effectsFilled = true;
        select.textContent = '';
        const add = (value, text, hidden) => {
          const o = d.createElement('option');
          o.value = value;
          o.textContent = text;
          if (hidden) o.hidden = true;
          select.appendChild(o);
        };
        add('', 'Effects');
        for (const e of T.EFFECTS) add(e.id, e.name);
        add('custom', 'Custom', true);
        select.addEventListener('change', () => {
          const effect = T.EFFECTS.find((e) => e.id === select.value);
          if (!effect) {
            refreshThemeControls();
            return;
          }
          choices.radius = effect.radius;
          choices.shadow = effect.shadow;
          applyTheme();
        });
      }
      const id = T.effectOf(choices);
      select.value = id || (choices.radius || choices.shadow ? 'custom' : '');
    }

    function refreshThemeControls() {
      const T = themes();
      if (!T) return;
      refreshVariants(T);
      refreshEffects(T);
    }

    // ---- Edit Theme dialog ----

    const modal = $('theme-modal');
    if (modal && !modal.querySelector('#theme-apply')) modal.innerHTML = MARKUP;
    if (modal) {
      modal.classList.add('hidden');
      modal.removeAttribute('hidden');
    }
    const inModal = (id) => (modal ? modal.querySelector('#' + id) : null);
    let listsFilled = false;

    function fillLists(T) {
      if (listsFilled) return;
      listsFilled = true;
      const fill = (select, entries) => {
        select.textContent = '';
        for (const [value, text] of entries) {
          const o = d.createElement('option');
          o.value = value;
          o.textContent = text;
          select.appendChild(o);
        }
      };
      const fonts = T.FONTS.map((f) => [f.id, f.name]);
      fill(inModal('theme-edit-heading'), fonts);
      fill(inModal('theme-edit-body'), fonts);
      fill(inModal('theme-edit-radius'), [['', 'As designed'], ...T.RADII.map((r) => [r.id, r.name])]);
      fill(inModal('theme-edit-shadow'), [['', 'As designed'], ...T.SHADOWS.map((s) => [s.id, s.name])]);
    }

    const closeEditTheme = () => modal && modal.classList.add('hidden');

    function openEditTheme() {
      const T = themes();
      if (!modal || !T) return false;
      const now = colours();
      for (const key of COLOUR_KEYS) inModal(DIALOG_PICKERS[key]).value = now[key];
      fillLists(T);
      for (const key of CHOICE_KEYS) {
        const select = inModal(DIALOG_LISTS[key]);
        select.value = choices[key];
        if (select.value !== choices[key]) select.value = '';
      }
      modal.classList.remove('hidden');
      inModal('theme-edit-bg').focus();
      return true;
    }

    function applyEditTheme() {
      const palette = {};
      for (const key of COLOUR_KEYS) palette[key] = inModal(DIALOG_PICKERS[key]).value;
      setColours(palette);
      for (const key of CHOICE_KEYS) choices[key] = inModal(DIALOG_LISTS[key]).value;
      closeEditTheme();
      return applyTheme();
    }

    if (modal) {
      inModal('theme-apply').addEventListener('click', () => { applyEditTheme(); });
      inModal('theme-cancel').addEventListener('click', closeEditTheme);
      inModal('theme-close').addEventListener('click', closeEditTheme);
      modal.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeEditTheme(); });
    }

    // ---- gallery and buttons ----

    function initGallery() {
      const T = themes();
      const G = gallery();
      const expander = $('btn-themes');
      const panel = $('themes-gallery');
      if (!T || !G || !expander || !panel) return null;
      return G.create({
        strip: $('themes-strip'),
        expander,
        panel,
        idPrefix: 'theme-',
        inline: GALLERY_INLINE,
        groups: T.GROUPS,
        items: T.THEMES.map((p) => ({ id: p.id, name: p.name, icon: T.swatch(p), category: p.group, preset: p })),
        onPick: (item) => {
          setColours(T.palette(item.preset));
          applyTheme();
        },
      });
    }

    const on = (id, fn) => {
      const b = $(id);
      if (b) b.addEventListener('click', () => { fn(); });
    };
    on('btn-apply-theme', applyTheme);
    on('btn-reset-theme', resetTheme);
    on('btn-edit-theme', openEditTheme);
    // The strip follows the colours being edited, before they are applied.
    for (const key of COLOUR_KEYS) {
      const p = pickerOf(key);
      if (p) p.addEventListener('input', () => { if (themes()) refreshVariants(themes()); });
    }
    const galleryControl = initGallery();
    refreshThemeControls();

    return Object.freeze({
      applyTheme, resetTheme, loadThemeToUI, refreshThemeControls, getTheme, setColours, openEditTheme, closeEditTheme,
      setColour: (key, value) => setColours({ [key]: value }),
      setChoice: (key, value) => {
        if (CHOICE_KEYS.includes(key)) choices[key] = typeof value === 'string' ? value : '';
      },
      get themeChoices() {
        return { ...choices };
      },
      gallery: galleryControl,
      DEFAULT_THEME,
    });
  }

  return Object.freeze({ create, DEFAULT_THEME });
})();
