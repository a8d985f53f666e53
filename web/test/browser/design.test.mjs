// The design pieces in a real page over the page's stand-in deck: the template picker with its New
// Presentation and Add Slide dialogs and Save as template, the site templates in sandboxed frames, the
// Design tab's theme controls and the Edit Theme dialog, and the Design Tokens dialog. Screenshots of the
// picker, light and dark, go to build/artefacts/.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const ARTEFACTS = path.join(ROOT, 'build', 'artefacts');

// The page's pieces made as the editor makes them, over DeckIO's stand-in deck; every command, toast and
// editor call is recorded.
function install(o) {
  window.calls = [];
  window.toasts = [];
  window.editor = [];
  window.info = null;
  const fail = o.fail || {};
  DeckIO.seed(o.deck || null);
  const bytes = (k, v) => (v instanceof Uint8Array ? Array.from(v) : v);
  window.invoke = async (cmd, args) => {
    window.calls.push([cmd, JSON.parse(JSON.stringify(args === undefined ? {} : args, bytes))]);
    if (fail[cmd]) throw new Error(fail[cmd]);
    if (cmd === 'save_export_file') return o.exportTo === undefined ? '/home/me/Quarterly-tokens' : o.exportTo;
    return DeckIO.invoke(cmd, args);
  };
  const toast = (m, k) => window.toasts.push([m, k]);
  const note = (...a) => window.editor.push(a);
  if (o.catalogue !== undefined) {
    TemplateLibrary.init({
      invoke: window.invoke,
      site: async () => 'https://site.example',
      log: (...a) => note('log', a.join(' ')),
      fetch: async (url) => ({ ok: true, status: 200, url, text: async () => o.catalogue }),
    });
  }
  window.picker = TemplatePicker.create({
    invoke: window.invoke, toast, log: (...a) => note('log', String(a[0])),
    library: o.catalogue !== undefined ? TemplateLibrary : null,
    theme: () => (window.info ? window.info.theme : null),
    confirmUnsaved: async () => { note('confirmUnsaved'); return o.unsaved !== 'cancel'; },
    openEditor: async (i) => { note('openEditor', i.title, i.author); window.info = i; },
    addSlide: async (html, name) => note('addSlide', name, html),
    slideHtml: () => o.slideHtml || '<html><head><style>h1{}</style></head><body><h1>Mine</h1></body></html>',
    prompt: o.ownPrompt ? undefined
      : async (label, opts) => { note('prompt', label, opts.title, opts.ok); return o.answer === undefined ? 'Mine' : o.answer; },
  });
  window.controls = ThemeControls.create({
    invoke: window.invoke, toast,
    saveIfDirty: async () => { note('saveIfDirty'); return o.saveFails !== true; },
    setDeckTheme: (t) => note('setDeckTheme', t),
    refreshPreviewStyles: async () => { note('refreshPreviewStyles'); await window.picker.refreshDeckStyles(); },
    reloadSlide: async () => note('reloadSlide'),
    refreshThumbnails: async () => note('refreshThumbnails'),
    redrawPreview: () => note('redrawPreview'),
  });
  window.tokens = TokensDialog.create({ invoke: window.invoke, toast, themeCss: DeckIO.themeCss, controls: window.controls,
    deckTitle: () => 'Quarterly' });
}

const settle = (page, ms = 80) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const named = (calls, cmd) => calls.filter((c) => c[0] === cmd).map((c) => c[1]);
const cardNames = (page, grid) => page.$$eval(`#${grid} .template-card`, (cards) => cards.map((c) => c.querySelector('.template-card-name').textContent));

test('design pieces', async (t) => {
  const b = await openBrowser();
  const open = async (options) => {
    const page = await b.page('test/browser/fixtures/design.html');
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.evaluate(install, options || {});
    return page;
  };
  try {
    await t.test('New Presentation: 37 templates drawn live with the deck theme, searched and filtered', async () => {
      const page = await open();
      await page.evaluate(() => picker.showNewPresentationModal());
      await settle(page, 200);
      const v = await page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        const cards = [...document.querySelectorAll('#template-grid .template-card')];
        const frame = cards[3].querySelector('iframe');
        return {
          open: !$('new-presentation-modal').classList.contains('hidden'), title: $('new-pres-title').value,
          titleHint: $('new-pres-title').placeholder, authorHint: $('new-pres-author').placeholder,
          cards: cards.length, cats: [...document.querySelectorAll('#template-grid .template-cat')].map((c) => c.textContent),
          active: document.querySelector('#template-grid .template-cat.active').textContent,
          selected: cards.filter((c) => c.classList.contains('selected')).map((c) => c.dataset.index),
          tabbable: cards.filter((c) => c.tabIndex === 0).length, role: document.querySelector('.template-grid-inner').getAttribute('role'),
          sandbox: frame.getAttribute('sandbox'), tabindex: frame.getAttribute('tabindex'),
          policy: SlideFrame.shownIn(frame).startsWith('<!DOCTYPE html><script>'),
          themed: SlideFrame.shownIn(frame).includes('<style>:root {\n  --qv-background: #ffffff;'),
          scale: frame.style.transform, width: cards[3].querySelector('.template-card-preview').clientWidth,
          frameWidth: frame.style.width, frameHeight: frame.style.height, tip: cards[3].title,
          empty: document.querySelector('#template-grid .template-empty').hidden,
        };
      });
      assert.deepStrictEqual([v.open, v.title, v.titleHint, v.authorHint], [true, 'New Presentation', 'My Presentation', 'Your name']);
      assert.strictEqual(v.cards, 37);
      assert.deepStrictEqual(v.cats, ['All', 'Title', 'Content', 'Data', 'Media', 'Layout', 'Section', 'Closing']);
      assert.deepStrictEqual([v.active, v.selected, v.tabbable, v.role], ['All', ['0'], 1, 'listbox']);
      assert.deepStrictEqual([v.sandbox, v.tabindex, v.policy, v.themed], ['allow-scripts', '-1', true, true]);
      assert.deepStrictEqual([v.frameWidth, v.frameHeight, v.tip], ['1280px', '720px', 'Title on one side, accent panel on the other']);
      assert.ok(Math.abs(Number(/^scale\(([\d.]+)\)$/.exec(v.scale)[1]) - v.width / 1280) < 1e-5, v.scale);
      assert.strictEqual(v.empty, true);
      // A template frame keeps its own origin away from the page.
      assert.strictEqual(await page.evaluate(() => document.querySelector('#template-grid iframe').contentDocument), null);

      // The cards in sight have their frames; those further down get theirs as they come near.
      await page.waitForFunction(() => document.querySelectorAll('#template-grid iframe').length >= 15);
      assert.ok(await page.evaluate(() => document.querySelectorAll('#template-grid iframe').length) < 37);
      await settle(page, 400);
      fs.mkdirSync(ARTEFACTS, { recursive: true });
      await page.screenshot({ path: path.join(ARTEFACTS, 'template-picker-light.png') });
      await page.evaluate(() => { document.documentElement.dataset.theme = 'dark'; });
      await settle(page);
      await page.screenshot({ path: path.join(ARTEFACTS, 'template-picker-dark.png') });
      const dark = await page.evaluate(() => getComputedStyle(document.querySelector('#new-presentation-modal .modal-dialog')).backgroundColor);
      assert.strictEqual(dark, 'rgb(22, 33, 62)');

      await page.fill('#template-grid .template-search', 'quote');
      assert.deepStrictEqual(await cardNames(page, 'template-grid'), ['Quote as title', 'Quote']);
      await page.fill('#template-grid .template-search', ' CLOSING ');
      assert.deepStrictEqual(await cardNames(page, 'template-grid'), ['Thank you', 'Contact', 'Questions', 'References']);
      await page.fill('#template-grid .template-search', 'no such thing');
      assert.deepStrictEqual(await cardNames(page, 'template-grid'), []);
      assert.strictEqual(await page.isVisible('#template-grid .template-empty'), true);
      await page.fill('#template-grid .template-search', '');
      await page.click('#template-grid .template-cat >> text=Data');
      assert.deepStrictEqual(await cardNames(page, 'template-grid'), ['Stat trio', 'KPI row', 'Table', 'Chart', 'Comparison', 'Progress bars']);
      assert.deepStrictEqual(await page.evaluate(() => window.editor), [['confirmUnsaved']]);
    });

    await t.test('Create: a chosen template replaces the first slide; Blank keeps it; failures are said', async () => {
      const page = await open();
      await page.evaluate(() => picker.showNewPresentationModal());
      await settle(page);
      await page.fill('#new-pres-title', '  Launch plan ');
      await page.fill('#new-pres-author', 'Ada');
      await page.click('#template-grid .template-card[aria-label="Two column"]');
      await page.keyboard.press('Enter');
      assert.strictEqual(await page.getAttribute('#template-grid .template-card[aria-label="Two column"]', 'aria-selected'), 'true');
      await page.click('#new-pres-create');
      await settle(page);
      let r = await page.evaluate(() => ({ calls: window.calls, editor: window.editor, toasts: window.toasts,
        open: !document.getElementById('new-presentation-modal').classList.contains('hidden') }));
      const deckCalls = r.calls.map((c) => c[0]).filter((c) => !['get_theme_css', 'list_user_templates'].includes(c));
      assert.deepStrictEqual(deckCalls, ['cleanup_scratch', 'create_scratch_presentation', 'update_manifest_metadata', 'save_slide']);
      assert.deepStrictEqual(named(r.calls, 'create_scratch_presentation'), [{ title: 'Launch plan' }]);
      assert.deepStrictEqual(named(r.calls, 'update_manifest_metadata'), [{ title: 'Launch plan', authorName: 'Ada' }]);
      const save = named(r.calls, 'save_slide')[0];
      assert.deepStrictEqual([save.index, save.title, save.notes, save.transition, save.effectsCss], [0, 'Two column', null, 'fade', null]);
      assert.ok(save.html.includes('Description text goes here.') && !save.html.includes('{{'));
      assert.deepStrictEqual(r.editor.slice(1), [['openEditor', 'Launch plan', 'Ada']]);
      assert.deepStrictEqual([r.toasts, r.open], [[['Presentation created', 'success']], false]);
      const stored = await page.evaluate(() => DeckIO.invoke('get_slide_raw', { index: 0 }));
      assert.ok(stored.html.includes('data-qv-role="bullets"'));

      // Blank (the first card) keeps the slide the scratch deck was made with; empty fields take the defaults.
      await page.evaluate(() => { window.calls.length = 0; window.editor.length = 0; window.toasts.length = 0; });
      await page.evaluate(() => picker.showNewPresentationModal());
      await settle(page);
      await page.fill('#new-pres-title', '   ');
      await page.click('#new-pres-create');
      await settle(page);
      r = await page.evaluate(() => ({ calls: window.calls, editor: window.editor }));
      assert.deepStrictEqual(named(r.calls, 'save_slide'), []);
      assert.deepStrictEqual(named(r.calls, 'update_manifest_metadata'), [{ title: 'New Presentation', authorName: 'Unknown' }]);
      assert.deepStrictEqual(r.editor.at(-1), ['openEditor', 'New Presentation', 'Unknown']);

      const failing = await open({ fail: { create_scratch_presentation: 'Failed to create directory: no space' } });
      await failing.evaluate(() => picker.showNewPresentationModal());
      await settle(failing);
      await failing.click('#new-pres-create');
      await settle(failing);
      assert.deepStrictEqual(await failing.evaluate(() => window.toasts), [['Failed to create: Failed to create directory: no space', 'error']]);
      // Declining the unsaved-changes question opens nothing.
      const kept = await open({ unsaved: 'cancel' });
      assert.strictEqual(await kept.evaluate(() => picker.showNewPresentationModal()), false);
      assert.strictEqual(await kept.evaluate(() => document.getElementById('new-presentation-modal').classList.contains('hidden')), true);
    });

    await t.test('Save as template, then Add Slide lists it under My templates and adds it', async () => {
      const page = await open({ slideHtml: '<html><head><style>h1 { color: var(--qv-accent); }</style></head><body><div class="slide"><h1>Own</h1></div></body></html>' });
      await page.click('#btn-save-template');
      await settle(page);
      let r = await page.evaluate(() => ({ calls: window.calls, editor: window.editor, toasts: window.toasts }));
      assert.deepStrictEqual(r.editor, [['prompt', 'Name for this template:', 'Save as template', 'Save']]);
      assert.deepStrictEqual(named(r.calls, 'save_user_template').map((a) => a.name), ['Mine']);
      assert.deepStrictEqual(r.toasts, [['Saved as template', 'success']]);

      await page.click('#btn-new-slide-more');
      await settle(page, 150);
      const tips = await page.evaluate(() => ['btn-new-slide', 'btn-new-slide-more'].map((id) => document.getElementById(id).getAttribute('title')));
      assert.deepStrictEqual(tips, [null, null]);
      const cats = await page.$$eval('#slide-template-grid .template-cat', (c) => c.map((x) => x.textContent));
      assert.strictEqual(cats.at(-1), 'My templates');
      await page.click('#slide-template-grid .template-cat >> text=My templates');
      assert.deepStrictEqual(await cardNames(page, 'slide-template-grid'), ['Mine']);
      await page.click('#slide-template-grid .template-card[aria-label="Mine"]');
      await settle(page);
      r = await page.evaluate(() => ({ editor: window.editor, open: !document.getElementById('new-slide-modal').classList.contains('hidden'),
        tips: ['btn-new-slide', 'btn-new-slide-more'].map((id) => document.getElementById(id).getAttribute('title')) }));
      const added = r.editor.at(-1);
      assert.deepStrictEqual([added[0], added[1], added[2].includes('<h1>Own</h1>')], ['addSlide', 'Mine', true]);
      assert.deepStrictEqual([r.open, r.tips], [false, ['New slide (Ctrl+M)', 'New slide from a template']]);

      // The back end's refusal is shown in its own words; cancelling the name writes nothing.
      const pictured = await open({ slideHtml: '<body><img src="./images/photo.png"></body>' });
      await pictured.click('#btn-save-template');
      await settle(pictured);
      assert.deepStrictEqual(await pictured.evaluate(() => window.toasts), [['This slide references images from its presentation, '
        + 'which a template cannot carry. Remove the images, or inline them as data URIs, then save it as a template.', 'error']]);
      // Without the editor's prompt the picker asks in the page.
      const own = await open({ ownPrompt: true });
      await own.click('#btn-save-template');
      const asked = await own.evaluate(() => [document.getElementById('prompt-title').textContent,
        document.getElementById('prompt-label').textContent, document.getElementById('prompt-ok').textContent]);
      assert.deepStrictEqual(asked, ['Save as template', 'Name for this template:', 'Save']);
      await own.fill('#prompt-input', ' Quarterly opener ');
      await own.press('#prompt-input', 'Enter');
      await settle(own);
      assert.deepStrictEqual(named(await own.evaluate(() => window.calls), 'save_user_template').map((a) => a.name), [' Quarterly opener ']);
      assert.deepStrictEqual((await own.evaluate(() => DeckIO.invoke('list_user_templates'))).map((t) => t.name), ['Quarterly opener']);
      const cancelled = await open({ answer: null });
      await cancelled.click('#btn-save-template');
      await settle(cancelled);
      assert.deepStrictEqual(named(await cancelled.evaluate(() => window.calls), 'save_user_template'), []);
    });

    await t.test('Site templates join the grid from the cache at once and stay inside their frames', async () => {
      const catalogue = JSON.stringify({ version: '1', templates: [
        { slug: 'roadmap', name: 'Roadmap', category: 'Layout', description: 'Three horizons',
          html: '<!DOCTYPE html><html><head></head><body><div class="slide"><h1 style="color: {{accent}}">Roadmap</h1></div>'
            + '<script>try { parent.document.body.dataset.reached = "yes"; } catch (e) {} '
            + 'fetch("http://127.0.0.1:9/x").catch(() => {});</script></body></html>' },
        { name: 'No html' },
      ] });
      const page = await open({ catalogue });
      await page.evaluate((text) => DeckIO.invoke('cache_platform_templates', { payload: text }), catalogue);
      await page.evaluate(() => picker.showNewPresentationModal());
      await settle(page, 150);
      // Asked when the dialog opened; listed the next time a grid is drawn.
      await page.evaluate(() => picker.showNewPresentationModal());
      await settle(page, 300);
      await page.click('#template-grid .template-cat >> text=Layout');
      assert.deepStrictEqual(await cardNames(page, 'template-grid'), ['Card grid', 'Card grid of four', 'Timeline', 'Process steps', 'Matrix', 'Roadmap']);
      const v = await page.evaluate(() => {
        const card = document.querySelector('#template-grid .template-card[aria-label="Roadmap"]');
        const frame = card.querySelector('iframe');
        return { index: card.dataset.index, sandbox: frame.getAttribute('sandbox'), resolved: SlideFrame.shownIn(frame).includes('color: var(--qv-accent)'),
          reached: document.body.dataset.reached || null, total: picker.allTemplates().length };
      });
      assert.deepStrictEqual(v, { index: '37', sandbox: 'allow-scripts', resolved: true, reached: null, total: 38 });
    });

    await t.test('Theme gallery, variants and Effects write the whole theme through one writer', async () => {
      const page = await open();
      const written = () => page.evaluate(() => window.calls.filter((c) => c[0] === 'update_manifest_metadata').map((c) => c[1].theme));
      const strip = await page.$$eval('#themes-strip button', (bs) => bs.map((x) => x.id));
      assert.deepStrictEqual(strip, ['strip-theme-paper', 'strip-theme-sand', 'strip-theme-mist', 'strip-theme-sage',
        'strip-theme-blush', 'strip-theme-midnight']);
      const variants = () => page.$$eval('#variants-strip button', (bs) => bs.map((x) => [x.id, x.title, x.getAttribute('aria-label'),
        x.getAttribute('aria-pressed'), x.dataset.shed]));
      assert.deepStrictEqual(await variants(), [
        ['variant-0', 'As chosen', 'Variant: As chosen', 'true', '5'], ['variant-1', 'Dark', 'Variant: Dark', 'false', '4'],
        ['variant-2', 'Accents swapped', 'Variant: Accents swapped', 'false', '3'], ['variant-3', 'Tinted', 'Variant: Tinted', 'false', '2'],
        ['variant-4', 'Bold', 'Variant: Bold', 'false', '1']]);
      await page.evaluate(() => { window.firstVariant = document.getElementById('variant-1'); });

      // Georgia chosen in Edit Theme stays when a preset is picked from the gallery's panel.
      await page.click('#btn-edit-theme');
      const lists = await page.evaluate(() => ['theme-edit-heading', 'theme-edit-radius'].map((id) =>
        [...document.getElementById(id).options].map((o) => [o.value, o.textContent])));
      assert.deepStrictEqual(lists[0][0], ['', 'Template default']);
      assert.strictEqual(lists[0].length, 8);
      assert.deepStrictEqual(lists[1], [['', 'As designed'], ['square', 'Square'], ['soft', 'Soft'], ['round', 'Round']]);
      assert.strictEqual(await page.inputValue('#theme-edit-accent'), '#c23049');
      await page.selectOption('#theme-edit-heading', 'georgia');
      await page.click('#theme-apply');
      await settle(page);
      await page.click('#btn-themes');
      await page.click('#tile-theme-ink');
      await settle(page);
      assert.deepStrictEqual(await written(), [
        { background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8', font_heading: 'georgia' },
        { background: '#000000', foreground: '#f5f5f5', accent: '#ffd166', secondary: '#8d99ae', font_heading: 'georgia' },
      ]);
      const r = await page.evaluate(() => ({ editor: window.editor.map((e) => e[0]), toasts: window.toasts,
        css: DeckIO.invoke('get_theme_css').then((c) => c), kept: document.getElementById('variant-1') === window.firstVariant }));
      assert.deepStrictEqual(r.editor.slice(0, 6), ['saveIfDirty', 'setDeckTheme', 'refreshPreviewStyles', 'reloadSlide',
        'refreshThumbnails', 'redrawPreview']);
      assert.deepStrictEqual(r.toasts.at(-1), ['Theme applied to all slides', 'success']);
      assert.strictEqual(r.kept, true);
      assert.deepStrictEqual((await variants()).map((x) => x[1]), ['As chosen', 'Light', 'Accents swapped', 'Tinted', 'Bold']);
      // Every slide of the deck now carries the Ink theme.
      const slide = await page.evaluate(() => DeckIO.invoke('get_slide', { index: 0 }));
      assert.ok(slide.includes('--qv-background: #000000;') && slide.includes("--qv-font-heading: Georgia, 'Times New Roman', serif;"));

      // A variant copies its colours; an Effect sets the pair; the heading entry only resynchronises.
      await page.click('#variant-3');
      await settle(page);
      await page.selectOption('#theme-effects', 'flat');
      await settle(page);
      await page.selectOption('#theme-effects', '');
      await settle(page);
      const last = await written();
      assert.deepStrictEqual(last.slice(2), [
        { background: '#241d0e', foreground: '#f5f5f5', accent: '#ffd166', secondary: '#8d99ae', font_heading: 'georgia' },
        { background: '#241d0e', foreground: '#f5f5f5', accent: '#ffd166', secondary: '#8d99ae', font_heading: 'georgia',
          radius: 'square', shadow: 'none' },
      ]);
      assert.strictEqual(await page.inputValue('#theme-effects'), 'flat');

      // Reset: the four default colours and no named choice, in every slide.
      await page.click('#btn-reset-theme');
      await settle(page);
      assert.deepStrictEqual((await written()).at(-1), { background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8' });
      const reset = await page.evaluate(async () => [await DeckIO.invoke('get_slide', { index: 0 }), DeckIO.themeCss(SlideBlocks.defaultTheme())]);
      assert.ok(reset[0].includes('/* === QUORVINE THEME === */\n' + reset[1] + '\n/* === END THEME === */'));
      assert.strictEqual(await page.inputValue('#theme-effects'), '');
    });

    await t.test('loading a stored theme selects its Effect; failures keep the controls as edited', async () => {
      const page = await open();
      const effect = (theme) => page.evaluate((th) => { controls.loadThemeToUI(th); return document.getElementById('theme-effects').value; }, theme);
      assert.strictEqual(await effect({ background: '#FFF', radius: 'round', shadow: 'none' }), 'rounded');
      assert.strictEqual(await effect({ radius: 'soft' }), 'custom');
      assert.strictEqual(await effect({ radius: 7 }), '');
      // Three digits and capitals load as the colour input's own form; what it cannot show leaves it be.
      await page.evaluate(() => controls.loadThemeToUI({ background: '#ABC', foreground: 'rgb(1, 2, 3)' }));
      assert.deepStrictEqual([await page.inputValue('#theme-bg'), await page.inputValue('#theme-fg')], ['#aabbcc', '#16181d']);
      assert.strictEqual(await page.evaluate(() => controls.loadThemeToUI(null)), undefined);

      const failing = await open({ fail: { update_manifest_metadata: 'Failed to write slide-2.html: disk full' } });
      await failing.fill('#theme-accent', '#123456');
      await failing.click('#btn-apply-theme');
      await settle(failing);
      const r = await failing.evaluate(() => ({ toasts: window.toasts, accent: document.getElementById('theme-accent').value,
        editor: window.editor.map((e) => e[0]), css: DeckIO.themeCss(JSON.parse(DeckIO.digest()).theme) }));
      assert.deepStrictEqual(r.toasts, [['Failed to update theme: Failed to write slide-2.html: disk full', 'error']]);
      assert.deepStrictEqual([r.accent, r.editor], ['#123456', ['saveIfDirty']]);
      assert.ok(r.css.includes('--qv-accent: #c23049;'));

      const unsaved = await open({ saveFails: true });
      await unsaved.click('#btn-apply-theme');
      await settle(unsaved);
      assert.deepStrictEqual(named(await unsaved.evaluate(() => window.calls), 'update_manifest_metadata'), []);
      // Cancel closes Edit Theme without writing.
      await unsaved.click('#btn-edit-theme');
      await unsaved.click('#theme-cancel');
      assert.strictEqual(await unsaved.evaluate(() => document.getElementById('theme-modal').classList.contains('hidden')), true);
      assert.deepStrictEqual(named(await unsaved.evaluate(() => window.calls), 'update_manifest_metadata'), []);
    });

    await t.test('Design Tokens: rows, editing, copying, export and import', async () => {
      const page = await open({ deck: { title: 'Quarterly', theme: { background: '#ffffff', foreground: '#16181d',
        accent: '#c23049', secondary: '#5b3fa8', radius: 'round' } } });
      await page.evaluate(() => controls.loadThemeToUI({ background: '#ffffff', foreground: '#16181d', accent: '#c23049',
        secondary: '#5b3fa8', radius: 'round' }));
      await page.click('#btn-design-tokens');
      const rows = await page.evaluate(() => ({
        groups: [...document.querySelectorAll('.tokens-group')].map((g) => g.textContent),
        rows: [...document.querySelectorAll('.tokens-row')].map((r) => [r.dataset.token, r.querySelector('.tokens-value').textContent,
          r.querySelector('input[type="color"]') ? 'colour' : r.querySelector('.tokens-swatch') ? 'swatch' : r.querySelector('select').value]),
        copy: document.querySelector('.tokens-row .tokens-copy').getAttribute('aria-label'),
        note: document.querySelector('.tokens-note').textContent,
      }));
      assert.deepStrictEqual(rows.groups, ['Colours you choose', 'Colours worked out from those', 'Type', 'Shape']);
      assert.deepStrictEqual(rows.rows.map((r) => r[0]).length, 12);
      assert.deepStrictEqual(rows.rows.slice(3, 6), [['--qv-secondary', '#5b3fa8', 'colour'], ['--qv-muted', '#737477', 'swatch'],
        ['--qv-on-accent', '#ffffff', 'swatch']]);
      assert.deepStrictEqual(rows.rows.slice(8), [['--qv-font-heading', '', ''], ['--qv-font-body', '', ''],
        ['--qv-radius-scale', '1.8', 'round'], ['--qv-shadow', '', '']]);
      assert.strictEqual(rows.copy, 'Copy var(--qv-background)');
      assert.ok(rows.note.startsWith('Every slide in this deck can use these as var(--qv-name).'));

      await page.click('.tokens-row[data-token="--qv-accent"] .tokens-copy');
      await settle(page);
      assert.deepStrictEqual((await page.evaluate(() => window.toasts)).at(-1), ['Copied var(--qv-accent)', 'success']);

      await page.selectOption('.tokens-row[data-token="--qv-shadow"] select', 'lift');
      await settle(page);
      await page.evaluate(() => {
        const input = document.querySelector('.tokens-row[data-token="--qv-accent"] input');
        input.value = '#0f6f8c';
        input.dispatchEvent(new Event('change'));
      });
      await settle(page);
      const themes = named(await page.evaluate(() => window.calls), 'update_manifest_metadata').map((a) => a.theme);
      assert.deepStrictEqual(themes, [
        { background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8', radius: 'round', shadow: 'lift' },
        { background: '#ffffff', foreground: '#16181d', accent: '#0f6f8c', secondary: '#5b3fa8', radius: 'round', shadow: 'lift' },
      ]);
      assert.strictEqual(await page.textContent('.tokens-row[data-token="--qv-shadow"] .tokens-value'), '0 1vmin 3vmin rgba(0, 0, 0, 0.24)');

      await page.click('#tokens-export-json');
      await page.click('#tokens-export-css');
      await settle(page);
      const exports = named(await page.evaluate(() => window.calls), 'save_export_file');
      assert.deepStrictEqual(exports.map((e) => [e.defaultName, e.filterName, e.filterExt]), [
        ['Quarterly-tokens.json', 'Design tokens', ['json']], ['Quarterly-tokens.css', 'Style sheet', ['css']]]);
      const json = JSON.parse(Buffer.from(exports[0].data).toString('utf8'));
      assert.deepStrictEqual([json.color.accent.$value, json.radius.scale.$value, json.shadow.default.$extensions.quorstudio.choice], ['#0f6f8c', 1.8, 'lift']);
      assert.ok(Buffer.from(exports[1].data).toString('utf8').startsWith(':root {\n  --qv-background: #ffffff;'));
      assert.deepStrictEqual((await page.evaluate(() => window.toasts)).at(-1), ['Design tokens saved', 'success']);

      // Import: what reads is applied, what does not is said.
      const file = JSON.stringify({ color: { background: { $value: 'red' }, foreground: { $value: '#222' } },
        font: { body: { $value: 'ui-monospace,  \'JetBrains Mono\', monospace' } } });
      await page.setInputFiles('#tokens-import-file', { name: 'tokens.json', mimeType: 'application/json', buffer: Buffer.from(file) });
      await settle(page);
      let r = await page.evaluate(() => ({ toast: window.toasts.at(-1), theme: window.calls.filter((c) => c[0] === 'update_manifest_metadata').at(-1)[1].theme,
        input: document.getElementById('tokens-import-file').value }));
      assert.deepStrictEqual(r.toast, ['Read 2 design tokens, 1 not used (Background: not a hex colour)', 'info']);
      assert.deepStrictEqual([r.theme.foreground, r.theme.font_body, r.input], ['#222222', 'mono', '']);
      const big = '{' + ' '.repeat(200000);
      await page.setInputFiles('#tokens-import-file', { name: 'big.json', mimeType: 'application/json', buffer: Buffer.from(big) });
      await settle(page);
      await page.setInputFiles('#tokens-import-file', { name: 'muted.css', mimeType: 'text/css', buffer: Buffer.from(':root { --qv-muted: #000; }') });
      await settle(page);
      r = await page.evaluate(() => window.toasts.slice(-2));
      assert.deepStrictEqual(r, [['That file is too large to be a set of design tokens.', 'error'], ['No --qv- properties found in that file.', 'error']]);
      await page.click('#tokens-done');
      assert.strictEqual(await page.evaluate(() => tokens.isOpen()), false);
      assert.deepStrictEqual(await page.evaluate(() => window.pageErrors || []), []);
    });
  } finally {
    await b.close();
  }
});
