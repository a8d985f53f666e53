// The slide dock's element library and outline, the Shapes galleries and the icon picker in the editor page,
// on the page's in-memory deck: what each puts into the body pane, and what the outline lists and selects.
import test from 'node:test';
import assert from 'node:assert';
import { clickControl, openBrowser } from './harness.mjs';

const slide = (body) => `<!DOCTYPE html>\n<html lang="en">\n<head>\n  <meta charset="utf-8">\n</head>\n<body>\n${body}\n</body>\n</html>`;
const CHART = '<div data-qv-role="chart" style="width:40vmin"><svg viewBox="0 0 10 10"><rect width="2" height="5"/><text>Q1</text></svg><p>Legend</p></div>';
const WRAPPED = `<div class="slide"><h1>Quarterly <b>results</b> for the whole year of trading</h1>
  <div class="cols"><ul><li>One</li> <li>Two</li></ul><img src="./images/a.png" alt="a">${CHART}</div>
  <script>1</script><section><br><span></span></section>
</div>`;
const DECK = { title: 'Talk', slides: [{ title: 'One', html: slide(WRAPPED) }, { title: 'Two', html: slide('<h2>Alone</h2>\n<p>Text</p>') },
  { title: 'Three', html: slide('') }] };

async function openDeck(page) {
  await page.evaluate(async (d) => {
    await Editor.openEditor(DeckIO.seed(d));
    document.getElementById('editor').hidden = false;
  }, DECK);
  await page.waitForFunction(() => Editor.canvas && Editor.canvas.ready);
}
const rows = (page) => page.evaluate(() => [...document.querySelectorAll('#outline-tree .outline-row, #outline-tree .inspector-empty')]
  .sort((a, b) => parseFloat(a.style.top || 0) - parseFloat(b.style.top || 0)).map((r) => [r.className, r.style.paddingLeft, r.textContent]));
const body = (page) => page.evaluate(() => Editor.getCMValue('body'));
const lastToast = (page) => page.evaluate(() => {
  const all = [...document.querySelectorAll('#toast-container .toast')];
  return all.length ? all[all.length - 1].textContent : null;
});

test('insert library', async (t) => {
  const b = await openBrowser();
  try {
    await t.test('the outline lists a wrapper\'s children, a chart as one row, and selects on click', async () => {
      const page = await b.page('index.html');
      await openDeck(page);
      await page.click('.dock-tab[data-dock="outline"]');
      assert.ok(await page.evaluate(() => document.getElementById('dock-outline').classList.contains('active')
        && !document.getElementById('dock-slides').classList.contains('active')));
      assert.deepStrictEqual(await rows(page), [
        ['outline-row', '8px', 'Heading: Quarterly results for the whole…'],
        ['outline-row', '8px', 'Group'],
        ['outline-row', '20px', 'Bulleted list: One Two'],
        ['outline-row', '32px', 'Item: One'],
        ['outline-row', '32px', 'Item: Two'],
        ['outline-row', '20px', 'Picture'],
        ['outline-row', '20px', 'Chart'],
        ['outline-row', '8px', 'Group'],
        ['outline-row', '20px', 'Text'],
      ]);
      await page.click('#outline-tree .outline-row:nth-child(7)');
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.path.join('.') === '0.1.2');
      await page.waitForFunction(() => document.querySelector('#outline-tree .outline-row.selected') !== null);
      assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#outline-tree .selected')].map((r) => r.textContent)), ['Chart']);
      // A slide of loose elements lists them at the top level; an empty one says so.
      await page.evaluate(() => Editor.loadSlide(1));
      await page.waitForFunction(() => document.querySelector('#outline-tree').textContent.startsWith('Heading: Alone'));
      assert.deepStrictEqual(await rows(page), [['outline-row', '8px', 'Heading: Alone'], ['outline-row', '8px', 'Text: Text']]);
      await page.evaluate(() => Editor.loadSlide(2));
      await page.waitForFunction(() => document.querySelector('#outline-tree .inspector-empty') !== null);
      assert.deepStrictEqual(await rows(page), [['inspector-empty', '', 'This slide has no elements yet.']]);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a slide of thousands of elements draws the rows in view and the rest as it scrolls', async () => {
      const page = await b.page('index.html');
      await openDeck(page);
      await page.click('.dock-tab[data-dock="outline"]');
      const big = '<div class="slide">' + Array.from({ length: 50 }, (_, i) => `<section><h3>Part ${i}</h3>`
        + Array.from({ length: 40 }, (_, j) => `<p>Line ${i}.${j}</p>`).join('') + '</section>').join('') + '</div>';
      await page.evaluate((t) => { Editor.setCMValue('body', t); return Editor.updatePreview(); }, big);
      await page.waitForFunction(() => SlideFrame.shownIn(document.getElementById('visual-preview')).includes('Line 49.39') && Editor.canvas.ready);
      const seen = () => page.evaluate(() => {
        const drawn = [...document.querySelectorAll('#outline-tree .outline-row')];
        const tree = document.getElementById('outline-tree');
        const box = tree.getBoundingClientRect();
        const inView = drawn.filter((r) => { const b = r.getBoundingClientRect(); return b.top >= box.top && b.bottom <= box.bottom; });
        return { drawn: drawn.length, count: InsertLibrary.outlineRowCount, first: inView[0] && inView[0].textContent,
          last: inView.length ? inView[inView.length - 1].textContent : null };
      });
      const top = await seen();
      assert.strictEqual(top.count, 50 * 42);
      assert.ok(top.drawn < 200, String(top.drawn));
      assert.strictEqual(top.first, 'Group');
      await page.evaluate(() => { const t = document.getElementById('outline-tree'); t.scrollTop = t.scrollHeight; t.dispatchEvent(new Event('scroll')); });
      await page.waitForFunction(() => [...document.querySelectorAll('#outline-tree .outline-row')].some((r) => r.textContent === 'Text: Line 49.39'));
      assert.strictEqual((await seen()).last, 'Text: Line 49.39');
      // A row selected on the canvas while out of view is marked when it is drawn.
      await page.evaluate(() => Editor.canvas.selectPath([0, 0, 1]));
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.path.join('.') === '0.0.1');
      await page.evaluate(() => { const t = document.getElementById('outline-tree'); t.scrollTop = 0; t.dispatchEvent(new Event('scroll')); });
      await page.waitForFunction(() => { const r = document.querySelector('#outline-tree .outline-row.selected'); return !!r && r.textContent === 'Text: Line 0.0'; });
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#outline-tree .outline-row.selected').length), 1);
    });

    await t.test('slide text in the outline stays text', async () => {
      const page = await b.page('index.html');
      await openDeck(page);
      await page.evaluate(() => Editor.setCMValue('body', '<p>&lt;img src=x onerror=hit()&gt;</p><h3>&lt;b&gt;bold&lt;/b&gt;</h3>'));
      await page.evaluate(() => Editor.updatePreview());
      await page.click('.dock-tab[data-dock="outline"]');
      await page.waitForFunction(() => document.querySelectorAll('#outline-tree .outline-row').length === 2);
      assert.deepStrictEqual((await rows(page)).map((r) => r[2]), ['Text: <img src=x onerror=hit()>', 'Subheading: <b>bold</b>']);
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#outline-tree img, #outline-tree b').length), 0);
    });

    await t.test('the element library: a category search lists that category; a click inserts, a drop with nothing selected appends', async () => {
      const page = await b.page('index.html');
      await openDeck(page);
      await page.click('.dock-tab[data-dock="elements"]');
      const listed = () => page.evaluate(() => [...document.querySelectorAll('#element-list > *')].map((e) => e.textContent));
      await page.fill('#element-search', '  LAYOUT ');
      assert.deepStrictEqual(await listed(), ['Layout', '≡Row', '‖Columns (3)', '↕Spacer', '─Divider', '▭Container']);
      await page.fill('#element-search', 'button');
      assert.deepStrictEqual(await listed(), ['Components', '⬜Button', '⬚Ghost button']);
      await page.fill('#element-search', 'zzz');
      assert.deepStrictEqual(await listed(), []);
      // With the code pane focused, a click puts the item at its cursor.
      await page.fill('#element-search', 'spacer');
      await page.evaluate(() => Editor.setEditMode('split'));
      await page.click('#pane-body .CodeMirror');
      await page.keyboard.press('Control+End');
      await page.click('.element-item[title="Spacer"]');
      assert.ok((await body(page)).endsWith('</div>\n<div style="height: 4vmin;"></div>\n'));
      await page.evaluate(() => Editor.setEditMode('visual'));
      await page.fill('#element-search', 'quote');
      await page.click('.element-item[title="Quote"]');
      assert.ok((await body(page)).includes('<blockquote data-qv-role="quote">A line worth quoting.</blockquote>'));
      assert.strictEqual(await lastToast(page), 'Quote inserted');

      // A drag the driver cannot start natively: the events a person's drag makes, dispatched in the page.
      await page.evaluate(() => Editor.canvas.clear());
      await page.waitForFunction(() => !Editor.canvas.selection);
      const before = await body(page);
      await page.fill('#element-search', 'badge');
      const landed = await page.evaluate(() => {
        const item = document.querySelector('.element-item[title="Badge"]');
        const stack = document.getElementById('canvas-stack');
        const frame = document.getElementById('visual-preview');
        const dt = new DataTransfer();
        const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
        fire(item, 'dragstart');
        const during = { dragClass: stack.classList.contains('library-drag'), framePointer: getComputedStyle(frame).pointerEvents };
        fire(stack, 'dragenter');
        const accepted = !fire(stack, 'dragover');
        during.hover = stack.classList.contains('drop-target');
        fire(stack, 'drop');
        fire(item, 'dragend');
        return { ...during, accepted, carried: dt.getData('text/plain'), after: stack.classList.contains('drop-target') || stack.classList.contains('library-drag') };
      });
      assert.deepStrictEqual([landed.dragClass, landed.framePointer, landed.accepted, landed.hover, landed.after], [true, 'none', true, true, false]);
      assert.ok(landed.carried.startsWith('<span style="display: inline-block;'));
      const after = await body(page);
      assert.strictEqual(after.slice(0, before.length), before);
      assert.strictEqual(after.slice(before.length), '\n' + landed.carried + '\n');
      assert.strictEqual(await lastToast(page), 'Badge added');
      // With an element selected the drop lands right after it.
      await page.evaluate(() => Editor.updatePreview());
      await page.waitForFunction(() => SlideFrame.shownIn(document.getElementById('visual-preview')).includes('>New</span>') && Editor.canvas.ready);
      await page.evaluate(() => Editor.canvas.selectPath([0, 0]));
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.path.join('.') === '0.0');
      await page.fill('#element-search', 'divider');
      await page.evaluate(() => {
        const item = document.querySelector('.element-item[title="Divider"]');
        const stack = document.getElementById('canvas-stack');
        const dt = new DataTransfer();
        for (const [el, type] of [[item, 'dragstart'], [stack, 'dragover'], [stack, 'drop'], [item, 'dragend']]) {
          el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
        }
      });
      assert.match(await body(page), /<h1>Quarterly <b>results<\/b> for the whole year of trading<\/h1><div class="rule"><\/div>/);
      assert.strictEqual(await lastToast(page), 'Divider added');
      // A drag that is not a library item is not taken.
      const foreign = await page.evaluate(() => {
        const stack = document.getElementById('canvas-stack');
        const dt = new DataTransfer();
        dt.setData('text/plain', '<p>outside</p>');
        return stack.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: dt }));
      });
      assert.strictEqual(foreign, true);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('the Insert and Home Shapes galleries insert the shape floating on the slide', async () => {
      const page = await b.page('index.html');
      await openDeck(page);
      await page.click('.ribbon-tab[data-tab="insert"]');
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#shapes-strip .ribbon-strip-tile').length), 4);
      await page.click('#btn-shapes');
      await page.click('#tile-diamond');
      const withDiamond = await body(page);
      assert.ok(withDiamond.includes('<svg data-qv-role="shape" data-qv-shape="diamond" viewBox="0 0 100 100" preserveAspectRatio="none" style="position:absolute;'),
        withDiamond + ' / ' + JSON.stringify(await page.evaluate(() => [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent))));
      assert.strictEqual(await lastToast(page), 'Diamond inserted');
      // The next click waits for the canvas to show the shape: a click given while the frames swap can be
      // lost in headless Chromium before it reaches the page.
      await page.waitForFunction(() => SlideFrame.shownIn(document.getElementById('visual-preview')).includes('data-qv-shape="diamond"') && Editor.canvas.ready);
      await page.click('.ribbon-tab[data-tab="home"]');
      await page.click('#home-btn-shapes');
      await page.click('#tile-home-line');
      const withLine = await body(page);
      assert.ok(withLine.includes('data-qv-shape="line"'), withLine + ' / ' + await lastToast(page));
      await page.waitForFunction(() => SlideFrame.shownIn(document.getElementById('visual-preview')).includes('data-qv-shape="line"') && Editor.canvas.ready);
      await page.click('.ribbon-tab[data-tab="insert"]');
      await page.click('#btn-elements');
      assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#elements-gallery .gallery-group')].map((g) => g.textContent)),
        ['Text', 'Media', 'Layout', 'Components']);
      await page.click('#tile-element-stat');
      const withStat = await body(page);
      assert.ok(withStat.includes('data-qv-role="metric"'), withStat + ' / ' + await lastToast(page));
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('the icon picker: 240 tiles and the note, a search, a set change, and a click inserts the icon', async () => {
      const page = await b.page('index.html');
      let fetches = 0;
      page.on('request', (r) => {
        if (r.url().endsWith('/vendor/icons/icon-data.json')) fetches += 1;
      });
      await openDeck(page);
      await page.click('.ribbon-tab[data-tab="insert"]');
      await clickControl(page, 'btn-insert-icon');
      await page.waitForFunction(() => document.querySelectorAll('#icon-grid .icon-tile').length === 240);
      const note = () => page.evaluate(() => document.getElementById('icon-note').textContent);
      assert.strictEqual(await note(), 'Showing 240 of 2078 matches. Refine the search to see more.');
      assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#icon-sets .template-cat')].map((b) => [b.textContent, b.classList.contains('active')])),
        [['Bootstrap (2078)', true], ['Material (3896)', false]]);
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'icon-search');
      await page.fill('#icon-search', 'arrow-left-circle-fill');
      assert.strictEqual(await note(), '1 icon.');
      await page.fill('#icon-search', 'arrow-left-circle');
      assert.strictEqual(await note(), '2 icons.');
      await page.click('#icon-sets .template-cat:nth-child(2)');
      assert.strictEqual(await note(), '0 icons.');
      await page.click('#icon-sets .template-cat:nth-child(1)');
      // Tiles and drawings are reused between redraws: each tile still draws the icon it is named after.
      for (const q of ['', 'arrow', 'circle', 'arrow-left-circle']) {
        await page.fill('#icon-search', q);
        assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#icon-grid .icon-tile')]
          .filter((t) => {
            const fresh = document.createElement('div');
            fresh.innerHTML = IconLib.preview('bootstrap', t.title, 22);
            return t.innerHTML !== fresh.innerHTML;
          }).map((t) => t.title)), [], q);
      }
      await page.click('#icon-grid .icon-tile[title="arrow-left-circle"]');
      assert.ok((await body(page)).includes('<svg data-qv-role="icon" data-qv-icon="bootstrap:arrow-left-circle" viewBox="0 0 16 16" style="width:6vmin;height:6vmin;color:var(--qv-accent);"'));
      assert.strictEqual(await page.evaluate(() => document.getElementById('icon-modal').hidden), true);
      assert.strictEqual(await lastToast(page), 'arrow-left-circle inserted');
      await clickControl(page, 'btn-insert-icon');
      await page.waitForFunction(() => document.querySelectorAll('#icon-grid .icon-tile').length > 0);
      assert.strictEqual(fetches, 1);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('an icon file that fails to load says so, and the next opening tries again', async () => {
      const page = await b.page();
      let answer = 503;
      await page.route('**/vendor/icons/icon-data.json', (route) => (answer ? route.fulfill({ status: answer, body: 'no' }) : route.continue()));
      await page.goto(b.base + 'index.html');
      await openDeck(page);
      await page.click('.ribbon-tab[data-tab="insert"]');
      await clickControl(page, 'btn-insert-icon');
      await page.waitForFunction(() => document.getElementById('icon-note').textContent.startsWith('Could not'));
      assert.strictEqual(await page.evaluate(() => document.getElementById('icon-note').textContent), 'Could not load the icon set: icon data unavailable (503)');
      await page.click('#icon-close');
      answer = 0;
      await clickControl(page, 'btn-insert-icon');
      await page.waitForFunction(() => document.querySelectorAll('#icon-grid .icon-tile').length === 240);
    });
  } finally {
    await b.close();
  }
});
