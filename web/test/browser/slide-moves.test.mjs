// Moving between slides in the editor, in a plain browser on the page's in-memory deck: the slides beside
// the open one wait in frames out of sight, and a move makes one of them the canvas. After any series of
// moves the canvas, the panes, the list and the status all name the slide the list selects, edits on the
// canvas go into that slide, and a prepared copy that no longer matches its slide is never shown.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const slide = (n, extra = '') => [
  '<!DOCTYPE html>', '<html>', '<head>', '<meta charset="utf-8">',
  '<style>', 'body { margin: 0; } .slide { width: 100vw; height: 100vh; padding: 5vmin; box-sizing: border-box; }',
  'h1 { font-size: 8vmin; margin: 0; }', '</style>', '</head>', '<body>',
  `<div class="slide"><h1>Heading ${n}</h1><p class="lead">Text ${n}${extra}</p></div>`,
  `<script>document.body.dataset.ran = '${n}';</script>`, '</body>', '</html>',
].join('\n');
const DECK = { title: 'Talk', slides: [1, 2, 3, 4, 5, 6].map((n) => ({ title: `S${n}`, html: slide(n) })) };

const row = (i) => `#slide-list .slide-item[data-index="${i}"] .slide-title`;
const slideFrame = (page) => page.frameLocator('#visual-preview');

async function openDeck(page) {
  await page.evaluate(async (d) => {
    const info = DeckIO.seed(d);
    await DeckIO.invoke('standin_setup', { file: '/decks/talk.qvnx' });
    document.getElementById('editor').hidden = false;
    await Editor.openEditor(info);
  }, DECK);
}

// Waits for the editor to hold slide `index` everywhere, with its neighbours ready beside it.
async function settledOn(page, index) {
  await page.waitForFunction((i) => {
    const want = [i - 1, i + 1].filter((n) => n >= 0 && n < 6).join();
    return Editor.currentSlideIndex === i && Editor.canvas.ready && Editor.preparedSlides.join() === want
      && Editor.getCMValue('body').includes(`Heading ${i + 1}</h1>`);
  }, index, { timeout: 30000 });
}

// Records every text the canvas shows from now on, each time a frame becomes the canvas or the canvas
// loads (what a person could see, however briefly, before the views settle), with the slide the list and
// the editor call open at that moment.
const watchCanvas = (page) => page.evaluate(() => {
  window.seen = [];
  window.seenWith = [];
  const look = () => {
    const text = SlideFrame.shownIn(document.getElementById('visual-preview'));
    if (window.seen[window.seen.length - 1] === text) return;
    window.seen.push(text);
    const active = document.querySelector('#slide-list .slide-item.active');
    window.seenWith.push({ active: active ? Number(active.dataset.index) : null, open: Editor.currentSlideIndex });
  };
  if (window.canvasWatch) window.canvasWatch.disconnect();
  window.canvasWatch = new MutationObserver(look);
  window.canvasWatch.observe(document.getElementById('canvas-frame'), { subtree: true, attributes: true, attributeFilter: ['id', 'src'] });
});
const seen = (page) => page.evaluate(() => window.seen);
// Each slide seen on the canvas with what the list and the editor called open then: [slide, list, editor].
const seenWith = (page) => page.evaluate(() => window.seen.map((text, i) => [
  Number((/Heading (\d)<\/h1>/.exec(text) || [])[1]) - 1, window.seenWith[i].active, window.seenWith[i].open]));
const headingOf = (text) => Number((/Heading (\d)<\/h1>/.exec(text) || [])[1]);

// What each view says about the open slide.
const views = (page) => page.evaluate(() => {
  const shown = SlideFrame.shownIn(document.getElementById('visual-preview'));
  const headings = [1, 2, 3, 4, 5, 6].filter((n) => shown.includes(`Heading ${n}</h1>`));
  return {
    canvas: headings,
    body: Editor.getCMValue('body').match(/Heading \d/)[0],
    title: document.getElementById('slide-title').value,
    status: document.getElementById('status-slide').textContent,
    active: [...document.querySelectorAll('#slide-list .slide-item.active')].map((el) => Number(el.dataset.index)),
    canvases: document.querySelectorAll('#canvas-frame iframe:not(.canvas-spare)').length,
  };
});

test('moving between slides', async (t) => {
  const b = await openBrowser();
  const fresh = async () => {
    const page = await b.page('index.html');
    await openDeck(page);
    await settledOn(page, 0);
    return page;
  };
  try {
    await t.test('after a quick series of clicks the canvas shows and edits the slide the list selects', async () => {
      const page = await fresh();
      // Each series ends on its last click, whatever was still loading or prepared when the next came.
      let from = 0;
      for (const clicks of [[1], [2, 3, 4], [3, 2], [5, 0, 5], [4, 4]]) {
        await watchCanvas(page);
        for (const i of clicks) await page.click(row(i));
        const last = clicks[clicks.length - 1];
        await settledOn(page, last);
        // On the way only slides that were clicked were seen, and the last one clicked stays.
        const way = (await seen(page)).map(headingOf);
        assert.ok(way.every((n) => n === from + 1 || clicks.includes(n - 1)) && way[way.length - 1] === last + 1, clicks.join(' ') + ': ' + way);
        // Whenever the canvas changed, the list's highlight and the editor named the slide it showed.
        for (const [shown, active, open] of await seenWith(page)) assert.deepStrictEqual([active, open], [shown, shown], clicks.join(' '));
        from = last;
        assert.deepStrictEqual(await views(page), {
          canvas: [last + 1], body: `Heading ${last + 1}`, title: `S${last + 1}`, status: `Slide ${last + 1} / 6`,
          active: [last], canvases: 1,
        }, clicks.join(' '));
      }
      // The slide on the canvas is live (its script ran) and takes edits into the open slide only.
      assert.strictEqual(await slideFrame(page).locator('body').getAttribute('data-ran'), '5');
      await slideFrame(page).locator('p.lead').dblclick();
      await page.waitForFunction(() => Editor.canvas.isEditing());
      await page.keyboard.press('End');
      await page.keyboard.type(' typed');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !Editor.canvas.isEditing() && Editor.getCMValue('body').includes('Text 5 typed'));
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => !Editor.isDirty);
      const stored = await page.evaluate(async () => Promise.all([3, 4, 5].map(async (index) => (await DeckIO.invoke('get_slide_raw', { index })).html)));
      assert.deepStrictEqual(stored.map((h) => h.includes(' typed')), [false, true, false]);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a far row the pointer rests on is prepared beside the canvas, and a click on it shows that frame', async () => {
      const page = await fresh();
      await page.hover(row(4));
      await page.waitForFunction(() => Editor.preparedSlides.includes(4) && Editor.preparedSlides.includes(1));
      await page.evaluate(() => {
        window.pointed = [...document.querySelectorAll('#canvas-frame iframe.canvas-spare')]
          .find((f) => SlideFrame.shownIn(f).includes('Heading 5</h1>'));
      });
      await watchCanvas(page);
      await page.click(row(4));
      await settledOn(page, 4);
      assert.ok(await page.evaluate(() => !!window.pointed && window.pointed === document.getElementById('visual-preview')));
      assert.deepStrictEqual((await seen(page)).map(headingOf), [5]);
      assert.deepStrictEqual((await views(page)).active, [4]);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a neighbour changed behind a prepared copy is shown as it is now, on a move, once prepared again and when it changes between the press and the click', async () => {
      const page = await fresh();
      const change = (index, extra) => page.evaluate(async ([i, html]) => {
        await DeckIO.invoke('save_slide', { index: i, html, title: 'S' + (i + 1), notes: null, transition: null, transitionEdited: false });
      }, [index, slide(index + 1, extra)]);
      // Slide 2 is prepared, then changed by something other than the panes: the move shows the change.
      await change(1, ' changed once');
      await watchCanvas(page);
      await page.click(row(1));
      await settledOn(page, 1);
      assert.ok(!(await seen(page)).some((text) => text.includes('Text 2</p>')), 'the copy prepared before the change was shown');
      assert.ok(await slideFrame(page).locator('text=Text 2 changed once').isVisible());
      assert.ok((await page.evaluate(() => Editor.getCMValue('body'))).includes('Text 2 changed once'));
      // Slide 3 changes while prepared; a save of the open slide looks at the neighbours again, and the
      // copy made then is the one shown.
      await change(2, ' changed twice');
      await page.evaluate(() => Editor.saveCurrentSlide());
      await page.waitForFunction(() => Editor.preparedSlides.includes(2)
        && [...document.querySelectorAll('#canvas-frame iframe.canvas-spare')].some((f) => SlideFrame.shownIn(f).includes('changed twice')));
      await page.evaluate(() => { window.canvasBefore = document.getElementById('visual-preview'); });
      await watchCanvas(page);
      await page.click(row(2));
      await settledOn(page, 2);
      assert.ok(!(await seen(page)).some((text) => text.includes('Text 3</p>')), 'the copy prepared before the change was shown');
      assert.ok(await slideFrame(page).locator('text=Text 3 changed twice').isVisible());
      // It came from the frame prepared beside the canvas, not from a reload.
      assert.ok(await page.evaluate(() => window.canvasBefore !== document.getElementById('visual-preview')));
      // Slide 4 changes between the press on its row and the release: what the press read is out of date.
      await page.waitForFunction(() => Editor.preparedSlides.includes(3));
      await watchCanvas(page);
      await page.hover(row(3));
      await page.mouse.down();
      await change(3, ' changed at the press');
      await page.mouse.up();
      await settledOn(page, 3);
      assert.ok(!(await seen(page)).some((text) => text.includes('Text 4</p>')), 'the copy prepared before the change was shown');
      assert.ok(await slideFrame(page).locator('text=Text 4 changed at the press').isVisible());
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a change of the deck\'s styles is never shown from a copy made before it', async () => {
      const page = await fresh();
      await page.evaluate(async () => {
        await DeckIO.invoke('save_global_css', { css: 'h1 { letter-spacing: 7px; }' });
        await Editor.refreshDeckCss();
      });
      await watchCanvas(page);
      await page.click(row(1));
      await settledOn(page, 1);
      const way = await seen(page);
      assert.ok(way.length > 0 && way.every((text) => text.includes('letter-spacing: 7px')), way.length + ' texts');
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
