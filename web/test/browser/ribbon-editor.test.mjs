// The ribbon in the editor page over the in-memory deck: tabs and the File page, contextual tabs that come
// and go with the selection, icons that keep their words, colour bars, controls waiting for modules this
// build lacks, fitting to the window, and the commands, dialogs and pickers wired to the editor.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const SLIDE = (n) => `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><div class="slide"><h1>Heading ${n}</h1></div></body></html>`;
const DECK = { title: 'Talk', slides: [1, 2].map((n) => ({ title: `T${n}`, html: SLIDE(n) })) };
const settle = (page, ms = 40) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent));

async function openEditor(b, width) {
  const page = await b.page();
  await page.setViewportSize({ width: width || 1600, height: 900 });
  await page.goto(b.base + 'index.html');
  await settle(page);
  await page.evaluate(async (deck) => {
    const info = DeckIO.seed(deck);
    await DeckIO.invoke('standin_setup', { file: '/decks/talk.qvnx' });
    await Editor.openEditor(info);
    document.getElementById('editor').hidden = false;
    document.getElementById('boot-notice').hidden = true;
    if (typeof Backstage !== 'undefined' && Backstage.isOpen()) Backstage.close();
    await new Promise((r) => setTimeout(r, 30));
  }, DECK);
  // The canvas tells the ribbon its selection when its slide has loaded: wait for that, so a selection a test
  // reports by hand is not followed by the canvas's own "nothing selected".
  await page.waitForFunction(() => !Editor.canvas || Editor.canvas.ready, null, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 100));
  return page;
}

const activeTabs = (page) => page.evaluate(() => ({
  tabs: [...document.querySelectorAll('.ribbon-tab.active')].map((t) => t.dataset.tab),
  panels: [...document.querySelectorAll('.ribbon-panel.active')].map((p) => p.dataset.tab),
  shown: [...document.querySelectorAll('.ribbon-tab.contextual')].filter((t) => !t.hidden).map((t) => t.dataset.tab),
}));

test('ribbon in the editor', async (t) => {
  const b = await openBrowser();
  try {
    await t.test('each tab shows only its panel; File then Arrange closes the File page and shows Arrange', async () => {
      const page = await openEditor(b);
      for (const tab of ['insert', 'design', 'arrange', 'format', 'animate', 'transitions', 'show', 'review', 'view', 'home']) {
        await page.click(`.ribbon-tab[data-tab="${tab}"]`);
        assert.deepStrictEqual(await activeTabs(page), { tabs: [tab], panels: [tab], shown: [] }, tab);
      }
      await page.click('.ribbon-tab[data-tab="insert"]');
      await page.click('.ribbon-tab[data-tab="file"]');
      assert.strictEqual(await page.evaluate(() => Backstage.isOpen()), true);
      await page.evaluate(() => document.querySelector('.ribbon-tab[data-tab="arrange"]').click());
      assert.strictEqual(await page.evaluate(() => Backstage.isOpen()), false);
      assert.deepStrictEqual((await activeTabs(page)).tabs, ['arrange']);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('contextual tabs follow the selection; deselecting on the Shape tab goes back to Home', async () => {
      const page = await openEditor(b);
      await page.evaluate(() => Ribbon.selectionChanged({ role: 'shape', tagName: 'DIV' }));
      assert.deepStrictEqual((await activeTabs(page)).shown, ['ctx-shape']);
      await page.click('.ribbon-tab[data-tab="ctx-shape"]');
      assert.deepStrictEqual(await activeTabs(page), { tabs: ['ctx-shape'], panels: ['ctx-shape'], shown: ['ctx-shape'] });
      await page.evaluate(() => Ribbon.selectionChanged(null));
      assert.deepStrictEqual(await activeTabs(page), { tabs: ['home'], panels: ['home'], shown: [] });
      // A picture shows Picture; a table cell, which has no role, shows Table.
      await page.evaluate(() => Ribbon.selectionChanged({ role: null, tagName: 'IMG' }));
      assert.deepStrictEqual((await activeTabs(page)).shown, ['ctx-image']);
      await page.evaluate(() => Ribbon.selectionChanged({ role: null, tagName: 'TD' }));
      assert.deepStrictEqual((await activeTabs(page)).shown, ['ctx-table']);
      // A chart's tab names its type and draws it.
      const chart = await page.evaluate(() => {
        window.Charts = {};
        const startTag = '<div data-qv-role="chart" data-qv-chart="{&quot;type&quot;:&quot;pie&quot;,&quot;x&quot;:&quot;a &lt;b&quot;}">';
        Ribbon.selectionChanged({ role: 'chart', tagName: 'DIV', path: [0], startTag });
        const pie = document.createElement('span');
        pie.innerHTML = Icons.chartTypeIcon('pie');
        const seen = [document.getElementById('chart-retype').value, document.querySelector('#chart-edit .tile-icon').innerHTML === pie.innerHTML,
          Ribbon.chartBindingOf({ role: 'chart', path: [0], startTag }).x];
        // A binding that does not read, or a type the list lacks, shows the empty entry.
        Ribbon.selectionChanged({ role: 'chart', tagName: 'DIV', path: [0], startTag: '<div data-qv-chart="{oops">' });
        seen.push(document.getElementById('chart-retype').value);
        return seen;
      });
      assert.deepStrictEqual(chart, ['pie', true, 'a <b', '']);
      // Another tab stays where it is when the selection changes.
      await page.click('.ribbon-tab[data-tab="review"]');
      await page.evaluate(() => Ribbon.selectionChanged({ role: 'shape', tagName: 'DIV' }));
      assert.deepStrictEqual(await activeTabs(page), { tabs: ['review'], panels: ['review'], shown: ['ctx-shape'] });
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('icons keep the words as tooltip and name; colour bars follow their input; waiting controls are away', async () => {
      const page = await openEditor(b);
      const got = await page.evaluate(() => {
        const b = (id) => {
          const el = document.getElementById(id);
          return [el.getAttribute('title'), el.getAttribute('aria-label'), !!el.querySelector('svg'), el.textContent.trim()];
        };
        const fill = document.querySelector('#home-shape-fill input');
        fill.value = '#00ff00';
        fill.dispatchEvent(new Event('input'));
        return {
          bold: b('btn-bold'), undo: b('btn-undo'), start: b('show-from-start'), arrange: b('arr-front'),
          tile: !!document.querySelector('#btn-insert-textbox .tile-icon svg'),
          bar: document.querySelector('#home-shape-fill [data-colour-bar]').getAttribute('fill'),
          away: ['btn-insert-screenshot', 'btn-insert-diagram', 'btn-insert-chart', 'btn-insert-equation', 'show-presenter']
            .map((id) => document.getElementById(id).hidden),
          groups: [...document.querySelectorAll('.ribbon-group[hidden] > .ribbon-group-label')].map((l) => l.textContent),
        };
      });
      assert.deepStrictEqual(got.bold, ['Bold (Ctrl+B)', 'Bold (Ctrl+B)', true, '']);
      assert.deepStrictEqual(got.undo, ['Undo (Ctrl+Z)', 'Undo (Ctrl+Z)', true, '']);
      assert.deepStrictEqual(got.start, ['From the first slide (F5)', 'From the first slide (F5)', true, 'From Beginning']);
      assert.deepStrictEqual(got.arrange, ['Bring to front', 'Bring to front', true, '']);
      assert.strictEqual(got.tile, true);
      assert.strictEqual(got.bar, '#00ff00');
      // Screenshots, diagrams, charts, equations and the presenter view are all built in.
      assert.deepStrictEqual(got.away, [false, false, false, false, false]);
      assert.deepStrictEqual(got.groups, []);
    });

    await t.test('fitting: a narrow window moves controls into the Mores and nothing scrolls; a wide one takes them back', async () => {
      const page = await openEditor(b, 900);
      const at = (w) => page.evaluate(async (width) => {
        document.getElementById('ribbon').style.width = width + 'px';
        RibbonFit.layout();
        await new Promise((r) => setTimeout(r, 20));
        const home = document.querySelector('.ribbon-panel[data-tab="home"]');
        return {
          shed: home.querySelectorAll('.group-more-menu [data-shed]').length,
          overflowing: home.classList.contains('ribbon-overflowing') ? 1 : 0,
          fits: home.scrollWidth <= home.clientWidth + 1,
        };
      }, w);
      const narrow = await at(900);
      assert.ok(narrow.shed > 0 && narrow.overflowing === 0 && narrow.fits, JSON.stringify(narrow));
      assert.deepStrictEqual(await at(3200), { shed: 0, overflowing: 0, fits: true });
    });

    await t.test('Insert commands put their elements in the slide; Select All without a canvas says so', async () => {
      const page = await openEditor(b);
      await page.click('.ribbon-tab[data-tab="insert"]');
      await page.click('#btn-insert-textbox');
      await page.click('#btn-insert-link');
      const body = await page.evaluate(() => Editor.getCMValue('body'));
      assert.ok(body.includes('<p data-qv-role="body">Your text here</p>'), body);
      assert.ok(body.includes('<a href="#" style="color: var(--qv-accent);">Link text</a>'), body);
      // Shed into its group's More at this width: clicked where it is.
      await page.click('.ribbon-tab[data-tab="home"]');
      await page.evaluate(() => document.getElementById('home-select-all').click());
      // With a canvas the command goes to the slide instead.
      const canvas = await page.evaluate(() => !!Editor.canvas);
      assert.strictEqual((await toasts(page)).includes('Open a slide first'), !canvas);
      assert.strictEqual(await page.evaluate(() => Editor.isDirty), true);
    });

    await t.test('a transition picked on its tab is saved with its CSS; From Beginning saves and starts the show', async () => {
      const page = await openEditor(b);
      await page.evaluate(() => {
        window.entered = [];
        window.enterViewerFromEditor = (i) => { window.entered.push(i); };
      });
      await page.click('.ribbon-tab[data-tab="transitions"]');
      await page.click('#strip-transition-fade');
      assert.strictEqual(await page.evaluate(() => document.getElementById('slide-transition').value), 'fade');
      await page.click('.ribbon-tab[data-tab="show"]');
      await page.click('#show-from-start');
      await settle(page, 60);
      const slide = JSON.parse(await page.evaluate(() => DeckIO.digest())).slides[0];
      assert.strictEqual(slide.transition, 'fade');
      assert.ok(/@keyframes/.test(slide.effectsCss || ''), String(slide.effectsCss));
      assert.deepStrictEqual(await page.evaluate(() => window.entered), [0]);
      // The next slide opens with its own (no) transition in the tab.
      await page.evaluate(() => Editor.loadSlide(1));
      assert.strictEqual(await page.evaluate(() => document.getElementById('slide-transition').value), '');
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('the Animate picker and the Action dialog act on the selection the canvas reports', async () => {
      const page = await openEditor(b);
      await page.evaluate(() => {
        // Only this selection: a canvas the editor may have stops reporting its own.
        if (Editor.canvas && typeof Editor.canvas.destroy === 'function') Editor.canvas.destroy();
        const el = document.createElement('h1');
        el.textContent = 'Heading 1';
        window.picked = el;
        window.actions = [];
        Ribbon.selectionChanged({
          role: 'title', tagName: 'H1', action: null, actionTip: null,
          get startTag() { return /^<[^>]*>/.exec(window.picked.outerHTML)[0]; },
          mutate: async (change) => change(window.picked),
          setAction: async (a) => { window.actions.push(a); },
        });
      });
      await page.click('.ribbon-tab[data-tab="animate"]');
      await page.click('#strip-animation-rise');
      assert.strictEqual(await page.evaluate(() => window.picked.outerHTML), '<h1 data-qv-anim="rise">Heading 1</h1>');
      assert.strictEqual(await page.evaluate(() => document.getElementById('strip-animation-rise').classList.contains('active')), true);
      await page.click('.ribbon-tab[data-tab="insert"]');
      await page.click('#btn-insert-action');
      await page.selectOption('#action-kind', 'url');
      await page.fill('#action-url', 'https://example.org/');
      await page.click('#action-apply');
      await settle(page);
      assert.deepStrictEqual(await page.evaluate(() => window.actions), [{ action: 'url:https://example.org/', actionTip: null }]);
      // With nothing selected the picker says what to do and changes nothing.
      await page.evaluate(() => Ribbon.selectionChanged(null));
      await page.click('.ribbon-tab[data-tab="animate"]');
      await page.click('#strip-animation-zoom-in');
      assert.ok((await toasts(page)).includes('Select an element on the slide first.'));
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('followed from the canvas: a selection event gives the tabs, the start tag and the source edits', async () => {
      const page = await openEditor(b);
      const got = await page.evaluate(async () => {
        // A canvas controller's events and source edits, as far as the ribbon uses them.
        const listeners = [];
        const canvas = { on: (type, fn) => { if (type === 'select') listeners.push(fn); return () => {}; } };
        const at = (root, path) => path.reduce((el, i) => (el ? el.children[i] : null), root);
        const edits = {
          mutateSelection: (fn) => {
            const box = document.createElement('div');
            box.innerHTML = Editor.getCMValue('body');
            fn(at(box, [0, 0]));
            Editor.setCMValue('body', box.innerHTML);
            return { ok: true };
          },
        };
        RibbonCommands.followCanvas({ canvasView: () => canvas, canvasEdits: () => edits, bodyHtml: () => Editor.getCMValue('body') });
        listeners[0]({ tag: 'img', role: null, path: [0, 0], action: null, actionTip: null });
        const picture = Ribbon.selection.tagName;
        const shown = [...document.querySelectorAll('.ribbon-tab.contextual')].filter((t) => !t.hidden).map((t) => t.dataset.tab);
        listeners[0]({ tag: 'h1', role: 'title', path: [0, 0], action: null, actionTip: null });
        const startTag = Ribbon.selection.startTag;
        await Ribbon.selection.setAction({ action: 'next', actionTip: 'Onwards' });
        await Ribbon.selection.setAction({ action: null, actionTip: 'ignored' });
        await Ribbon.selection.setAction({ action: 'slide:s2', actionTip: null });
        const body = Editor.getCMValue('body');
        listeners[0](null);
        return { picture, shown, startTag, body, after: Ribbon.selection };
      });
      assert.deepStrictEqual(got, {
        picture: 'img', shown: ['ctx-image'], startTag: '<h1>',
        body: '<div class="slide"><h1 data-qv-action="slide:s2">Heading 1</h1></div>', after: null,
      });
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('the Header & Footer dialog from Insert applies to the deck; Custom styles and Comments open', async () => {
      const page = await openEditor(b);
      await page.click('.ribbon-tab[data-tab="insert"]');
      await page.click('#btn-header-footer');
      await page.fill('#fields-footer', 'Quarterly review');
      await page.check('#fields-number');
      await page.click('#fields-apply');
      await settle(page, 60);
      const digest = JSON.parse(await page.evaluate(() => DeckIO.digest()));
      assert.strictEqual(digest.fields.footer, 'Quarterly review');
      assert.strictEqual(digest.fields.show_slide_number, true);
      assert.ok((await toasts(page)).includes('Applied to every slide'));
      await page.click('.ribbon-tab[data-tab="design"]');
      await page.click('#btn-global-css');
      assert.strictEqual(await page.evaluate(() => document.getElementById('global-css-modal').classList.contains('hidden')), false);
      await page.click('#global-css-cancel');
      await page.click('.ribbon-tab[data-tab="review"]');
      await page.click('#review-show');
      await settle(page);
      assert.strictEqual(await page.evaluate(() => document.getElementById('comments-modal').classList.contains('hidden')), false);
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
