// The Design tab and the template picker as the editor page starts them, on the page's in-memory deck: the
// tab in the ribbon, a preset applied to every slide and a deck's own theme brought into the controls, Add
// Slide by Mod+N and the template a plain New slide takes, a new deck from a template, and Save as template.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const SLIDE = (n) => `<!DOCTYPE html><html><head><style>h1 { color: var(--qv-accent); }</style></head>`
  + `<body><div class="slide"><h1>Heading ${n}</h1></div></body></html>`;
const DECK = { title: 'Talk', slides: [1, 2, 3].map((n) => ({ title: `T${n}`, html: SLIDE(n) })) };

const settle = (page, ms = 40) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent));

async function openDeck(page, deck) {
  await page.evaluate(async (d) => {
    const info = DeckIO.seed(d);
    await Editor.openEditor(info);
    document.getElementById('editor').hidden = false;
    const b = document.getElementById('backstage');
    if (b) b.classList.add('hidden');
    await new Promise((r) => setTimeout(r, 20));
  }, deck);
}

const slideTexts = (page) => page.evaluate(async () => {
  const n = await DeckIO.invoke('get_total_slides', {});
  const out = [];
  for (let i = 0; i < n; i += 1) out.push(await DeckIO.invoke('get_slide', { index: i }));
  return out;
});

test('the Design tab in the editor', async (t) => {
  const b = await openBrowser();
  const fresh = async () => {
    const page = await b.page('index.html');
    await settle(page);
    return page;
  };
  try {
    await t.test('the tab follows Home, opens its panel, and every start-up step ran', async () => {
      const page = await fresh();
      await openDeck(page, DECK);
      const tabs = await page.evaluate(() => [...document.querySelectorAll('.ribbon-tab')].map((e) => e.dataset.tab));
      assert.deepStrictEqual(tabs.slice(0, 4), ['file', 'home', 'insert', 'design']);
      await page.click('.ribbon-tab[data-tab="design"]');
      const got = await page.evaluate(() => ({
        active: document.querySelector('.ribbon-panel.active').dataset.tab,
        presets: document.querySelectorAll('#themes-strip [id^="strip-theme-"]').length,
        variants: document.querySelectorAll('#variants-strip .variant-swatch').length,
        effects: document.getElementById('theme-effects').options.length,
        errors: PageErrors.list(),
      }));
      assert.strictEqual(got.active, 'design');
      assert.ok(got.presets > 0 && got.variants > 0 && got.effects > 1, JSON.stringify(got));
      assert.deepStrictEqual(got.errors, []);
      assert.deepStrictEqual((await toasts(page)).filter((m) => m.includes('could not start')), []);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('in a ribbon that has Insert, its own Design panel and Save as template elsewhere, the tab joins it', async () => {
      const page = await fresh();
      const got = await page.evaluate(() => {
        const doc = document.implementation.createHTMLDocument('ribbon');
        doc.body.innerHTML = '<div class="ribbon-tabs"><button class="ribbon-tab" data-tab="home"></button>'
          + '<button class="ribbon-tab" data-tab="insert"></button><button class="ribbon-tab" data-tab="view"></button></div>'
          + '<div class="ribbon-content"><div class="ribbon-panel" data-tab="home"><button id="btn-save-template"></button></div>'
          + '<div class="ribbon-panel" data-tab="design"><div class="ribbon-group" id="slide-size-group"></div></div></div>';
        DesignTab.install(doc);
        DesignTab.install(doc);
        const panel = doc.querySelector('.ribbon-panel[data-tab="design"]');
        return {
          tabs: [...doc.querySelectorAll('.ribbon-tab')].map((e) => e.dataset.tab),
          groups: [...panel.children].map((e) => e.getAttribute('aria-label') || e.id),
          saveButtons: doc.querySelectorAll('#btn-save-template').length,
          tokens: !!panel.querySelector('#btn-design-tokens'),
          modals: ['new-presentation-modal', 'new-slide-modal', 'theme-modal', 'tokens-modal', 'prompt-modal'].every((id) => doc.getElementById(id)),
        };
      });
      assert.deepStrictEqual(got, { tabs: ['home', 'insert', 'design', 'view'],
        groups: ['Themes', 'Variants', 'Colours', 'Theme', 'Styles', 'slide-size-group'], saveButtons: 1, tokens: true, modals: true });
    });

    await t.test('a preset recolours every slide and the canvas; the next deck brings its own theme in', async () => {
      const page = await fresh();
      await openDeck(page, DECK);
      await page.click('.ribbon-tab[data-tab="design"]');
      await page.click('#strip-theme-midnight');
      await page.waitForFunction(() => [...document.querySelectorAll('#toast-container .toast')]
        .some((e) => e.textContent === 'Theme applied to all slides'));
      const slides = await slideTexts(page);
      assert.strictEqual(slides.length, 3);
      for (const html of slides) assert.ok(html.includes('--qv-background: #0f0c29;'), html);
      await page.waitForFunction(() => SlideFrame.shownIn(document.getElementById('visual-preview')).includes('--qv-background: #0f0c29;'));
      assert.strictEqual(await page.inputValue('#theme-bg'), '#0f0c29');

      const own = { ...DECK, theme: { background: '#101820', foreground: '#fefefe', accent: '#ff6600', secondary: '#00aa88' } };
      await openDeck(page, own);
      const pickers = await page.evaluate(() => ['theme-bg', 'theme-fg', 'theme-accent', 'theme-secondary']
        .map((id) => document.getElementById(id).value));
      assert.deepStrictEqual(pickers, ['#101820', '#fefefe', '#ff6600', '#00aa88']);
    });

    await t.test('Mod+N opens Add Slide and a card adds its slide after the open one; New slide takes the content template', async () => {
      const page = await fresh();
      await openDeck(page, DECK);
      await page.evaluate(() => document.body.focus());
      await page.keyboard.press('Control+n');
      await page.waitForSelector('#new-slide-modal:not(.hidden) #slide-template-grid .template-card[aria-label="Quote"]');
      await page.click('#slide-template-grid .template-card[aria-label="Quote"]');
      await page.waitForFunction(() => Editor.totalSlides === 4);
      assert.strictEqual(await page.evaluate(() => Editor.currentSlideIndex), 1);
      assert.strictEqual(await page.evaluate(() => document.getElementById('new-slide-modal').classList.contains('hidden')), true);
      let slides = await slideTexts(page);
      assert.ok(slides[1].includes('worth a whole slide') && !slides[1].includes('{{'), slides[1]);

      // The card's slide records its layout: a plain New slide after it takes the same layout again, and one
      // after a slide with no layout recorded takes the content template.
      assert.ok(slides[1].includes('data-qv-layout="Quote"'), slides[1]);
      await page.evaluate(() => Editor.addSlideAfter(1));
      await page.waitForFunction(() => Editor.totalSlides === 5);
      slides = await slideTexts(page);
      assert.strictEqual(await page.evaluate(() => Editor.currentSlideIndex), 2);
      assert.ok(slides[2].includes('worth a whole slide') && !slides[2].includes('{{'), slides[2]);
      await page.evaluate(() => Editor.addSlideAfter(0));
      await page.waitForFunction(() => Editor.totalSlides === 6);
      slides = await slideTexts(page);
      assert.ok(slides[1].includes('Slide heading') && slides[1].includes('data-qv-layout="Title and body"'), slides[1]);
    });

    await t.test('New Presentation makes a deck from the chosen template and opens it in the editor', async () => {
      const page = await fresh();
      await openDeck(page, DECK);
      await page.evaluate(() => Editor.showNewPresentationModal());
      await page.waitForSelector('#new-presentation-modal:not(.hidden) #template-grid .template-card[aria-label="Stat trio"]');
      await page.fill('#new-pres-title', 'Numbers');
      await page.click('#template-grid .template-card[aria-label="Stat trio"]');
      await page.click('#new-pres-create');
      await page.waitForFunction(() => [...document.querySelectorAll('#toast-container .toast')]
        .some((e) => e.textContent === 'Presentation created'));
      assert.strictEqual(await page.evaluate(() => Editor.totalSlides), 1);
      await page.waitForFunction(() => SlideFrame.shownIn(document.getElementById('visual-preview')).includes('By the numbers'));
      const raw = await page.evaluate(() => DeckIO.invoke('get_slide_raw', { index: 0 }));
      assert.ok(raw.html.includes('By the numbers'));
      assert.strictEqual(await page.evaluate(() => Editor.convertDeck.title), 'Numbers');
    });

    await t.test('Save as template asks in the page and the template is offered under My templates', async () => {
      const page = await fresh();
      await openDeck(page, DECK);
      await page.click('.ribbon-tab[data-tab="design"]');
      await page.click('#btn-save-template');
      await page.waitForSelector('#prompt-modal:not(.hidden) #prompt-input');
      assert.strictEqual(await page.textContent('#prompt-label'), 'Name for this template:');
      await page.fill('#prompt-input', 'Mine');
      await page.click('#prompt-ok');
      await page.waitForFunction(() => [...document.querySelectorAll('#toast-container .toast')]
        .some((e) => e.textContent === 'Saved as template'));
      await page.evaluate(() => document.body.focus());
      await page.keyboard.press('Control+n');
      await page.waitForSelector('#slide-template-grid .template-card[aria-label="Mine"]');
      await page.click('#slide-template-grid .template-card[aria-label="Mine"]');
      await page.waitForFunction(() => Editor.totalSlides === 4);
      assert.ok((await slideTexts(page))[1].includes('Heading 1'));
    });
  } finally {
    await b.close();
  }
});
