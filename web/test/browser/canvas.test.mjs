// The visual canvas in a plain browser, on the page's in-memory deck: a click in the sandboxed frame selects
// and the overlay frames it; messages that are not the current bridge's change nothing; edits go into the
// body text at the element only; an inline text edit reloads no frame; the preview follows the code pane
// after its delay; the three edit modes; and a slide that loops or floods the window with messages leaves
// the page answering.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const doc = (body, { head = '', script = '' } = {}) => [
  '<!DOCTYPE html>', '<html>', '<head>', '<meta charset="utf-8">',
  '<style>', 'body { margin: 0; } .slide { width: 100vw; height: 100vh; padding: 5vmin; box-sizing: border-box; }',
  'h1 { font-size: 8vmin; margin: 0; } p { font-size: 4vmin; }', '</style>', head, '</head>', '<body>',
  body, script ? `<script>${script}</script>` : '', '</body>', '</html>',
].join('\n');

const BODY = [
  '<div class="slide">',
  '  <h1 id=title>Quarterly <strong>numbers</strong></h1>',
  '  <p class=lead>First line<br/>second line</p>',
  '  <p data-note=x>Other text</p>',
  '</div>',
].join('\n');

const deckOf = (...bodies) => ({ title: 'Talk', slides: bodies.map((b, i) => ({ title: `S${i + 1}`, html: b })) });

const settle = (page, ms = 30) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent));

async function openDeck(page, deck) {
  await page.evaluate(async (d) => {
    const info = DeckIO.seed(d);
    await DeckIO.invoke('standin_setup', { file: '/decks/talk.qvnx' });
    document.getElementById('editor').hidden = false;
    // Counts the canvas frame's loads from here on.
    window.canvasLoads = 0;
    document.getElementById('visual-preview').addEventListener('load', () => { window.canvasLoads += 1; });
    await Editor.openEditor(info);
  }, deck);
  await waitReady(page);
}

// A double click that starts an edit in the slide. A loaded machine may deliver it as two single clicks, which
// only select: it is given again until the edit has begun.
async function editAt(page, locator) {
  for (let tries = 1; ; tries++) {
    await locator.dblclick();
    try {
      await page.waitForFunction(() => Editor.canvas.isEditing(), null, { timeout: 10000 });
      return;
    } catch (e) {
      if (tries === 5) throw e;
    }
  }
}

const waitReady = (page) => page.waitForFunction(() => Editor.canvas && Editor.canvas.ready, null, { timeout: 30000 });
const slideFrame = (page) => page.frameLocator('#visual-preview');
const selectionOf = (page) => page.evaluate(() => {
  const s = Editor.canvas.selection;
  return s && { tag: s.tag, path: s.path, n: Editor.canvas.selections.length };
});
const boxOf = (page, css) => page.evaluate((c) => {
  const el = document.querySelector(c);
  if (!el || el.hidden) return null;
  const r = el.getBoundingClientRect();
  return { x: r.left, y: r.top, w: r.width, h: r.height };
}, css);

test('canvas', async (t) => {
  const b = await openBrowser();
  const fresh = async (deck) => {
    const page = await b.page('index.html');
    await settle(page);
    await openDeck(page, deck || deckOf(doc(BODY)));
    return page;
  };
  try {
    await t.test('a click selects the block in the sandboxed frame and the overlay frames it', async () => {
      const page = await fresh();
      const title = slideFrame(page).locator('h1');
      await title.click({ position: { x: 20, y: 10 } });
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'h1');
      assert.deepStrictEqual(await selectionOf(page), { tag: 'h1', path: [0, 0], n: 1 });
      const inFrame = await title.boundingBox();
      const outline = await boxOf(page, '#canvas-overlay .canvas-select-box');
      for (const k of ['x', 'y', 'w', 'h']) {
        const want = { x: inFrame.x, y: inFrame.y, w: inFrame.width, h: inFrame.height }[k];
        assert.ok(Math.abs(outline[k] - want) < 1.5, `outline ${k}: ${outline[k]} against ${want}`);
      }
      const label = await page.evaluate(() => document.querySelector('.canvas-select-label').textContent);
      assert.strictEqual(label, 'Heading');
      const crumbs = await page.evaluate(() => [...document.querySelectorAll('#canvas-breadcrumb .canvas-crumb')].map((c) => c.textContent));
      assert.deepStrictEqual(crumbs, ['Slide', 'Box', 'Heading']);
      // The same word again picks the word; the breadcrumb's Box goes back up.
      await slideFrame(page).locator('h1 strong').click();
      await page.waitForFunction(() => Editor.canvas.selection.tag === 'strong');
      await page.click('#canvas-breadcrumb .canvas-crumb >> text=Box');
      await page.waitForFunction(() => Editor.canvas.selection.tag === 'div');
      // The slide that is shown holds the bridge, the text the panes hold does not.
      const saved = await page.evaluate(() => Editor.getEditorContent());
      assert.ok(!saved.includes('quorvine-canvas') && !saved.includes('data-qv-id') && !saved.includes('__qvLoop'));
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('messages from another frame, from the slide\'s own script or with an old token change nothing and save nothing', async () => {
      const forge = `
        const fake = { id: 'qv1', path: [0], tag: 'div', rect: { x: 0, y: 0, w: 500, h: 300 }, computed: {}, ancestors: [] };
        for (const type of ['save', 'present', 'undo', 'escape']) parent.postMessage({ source: 'quorvine-canvas', type, payload: {} }, '*');
        parent.postMessage({ source: 'quorvine-canvas', type: 'select', payload: fake }, '*');
        parent.postMessage({ source: 'quorvine-canvas', token: '', type: 'save', payload: {} }, '*');
        // Keys the slide makes itself are not the person's.
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5', bubbles: true }));
        document.querySelector('p').dispatchEvent(new MouseEvent('click', { bubbles: true }));
        document.querySelector('p').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
        window.__qvLoop = () => true;
        setTimeout(() => parent.postMessage({ source: 'quorvine-canvas', type: 'save', payload: {} }, '*'), 50);`;
      const page = await fresh(deckOf(doc(BODY, { script: forge })));
      const fileBefore = await page.evaluate(() => DeckIO.invoke('standin_file_image'));
      // Another sandboxed frame of the page, and the side preview, post as if they were the canvas.
      await page.evaluate(() => {
        const f = document.createElement('iframe');
        f.setAttribute('sandbox', 'allow-scripts');
        f.srcdoc = '<script>for (const type of ["save", "present"]) parent.postMessage({ source: "quorvine-canvas", type, payload: {} }, "*");</script>';
        document.body.appendChild(f);
      });
      await settle(page, 400);
      assert.strictEqual(await page.evaluate(() => Editor.canvas.selection), null);
      assert.strictEqual(await boxOf(page, '#canvas-overlay .canvas-select-box'), null);
      assert.deepStrictEqual(await toasts(page), []);
      assert.strictEqual(await page.evaluate(() => document.getElementById('status-saved').textContent), 'Saved');
      assert.deepStrictEqual(await page.evaluate(() => DeckIO.invoke('standin_file_image')), fileBefore);
      assert.strictEqual(await page.evaluate(() => document.getElementById('viewport').hidden), true, 'no show started');
      // A message the previous document of the frame sent under its token is not the new one's.
      await page.evaluate(() => Editor.canvas.show(Editor.getEditorContent()));
      await waitReady(page);
      await slideFrame(page).locator('p.lead').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p');
      assert.deepStrictEqual(await toasts(page), []);
    });

    await t.test('a recolour changes one start tag only', async () => {
      const page = await fresh();
      await slideFrame(page).locator('p.lead').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p');
      const before = await page.evaluate(() => Editor.getCMValue('body'));
      assert.strictEqual(await page.evaluate(() => Editor.canvasEdits.styleSelection('color', '#FF0000')), true);
      const after = await page.evaluate(() => Editor.getCMValue('body'));
      assert.strictEqual(after, before.replace('<p class=lead>', '<p class=lead style="color: #FF0000;">'));
      // Back to not set: the attribute goes, and the text is as it was.
      await page.evaluate(() => Editor.canvasEdits.styleSelection('color', null));
      assert.strictEqual(await page.evaluate(() => Editor.getCMValue('body')), before);
      // One edit is one undo step of the body pane, and the selection survives the reload.
      await page.evaluate(() => Editor.canvasEdits.styleSelection('font-weight', '700'));
      await waitReady(page);
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p');
      await page.evaluate(() => Editor.canvasEdits.undoRedo(false));
      assert.strictEqual(await page.evaluate(() => Editor.getCMValue('body')), before);
      assert.strictEqual(await page.evaluate(() => document.getElementById('status-saved').textContent), 'Unsaved');
    });

    await t.test('moving writes the parent back and keeps the moved element selected; deleting removes its text only', async () => {
      const page = await fresh();
      await slideFrame(page).locator('p[data-note]').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p');
      await page.evaluate(() => Editor.canvasEdits.mutateSelection((el) => el.parentElement.insertBefore(el, el.previousElementSibling)));
      const moved = await page.evaluate(() => Editor.getCMValue('body'));
      assert.ok(moved.indexOf('Other text') < moved.indexOf('First line'), moved);
      await waitReady(page);
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.text === 'Other text');
      assert.deepStrictEqual((await selectionOf(page)).path, [0, 1]);
      const range = await page.evaluate(() => SlideDoc.findElementRange(Editor.getCMValue('body'), [0, 1]));
      await page.evaluate(() => Editor.canvasEdits.mutateSelection((el) => el.remove()));
      assert.strictEqual(await page.evaluate(() => Editor.getCMValue('body')), moved.slice(0, range.start) + moved.slice(range.end));
    });

    await t.test('an inline text edit writes the source and reloads no frame', async () => {
      const page = await fresh();
      const lead = slideFrame(page).locator('p.lead');
      await editAt(page, lead);
      const loads = await page.evaluate(() => window.canvasLoads);
      await page.keyboard.press('End');
      await page.keyboard.type(' and <more>');
      // Ends the edit as a person would: a click on the slide's background.
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !Editor.canvas.isEditing());
      await settle(page, 800);
      const body = await page.evaluate(() => Editor.getCMValue('body'));
      assert.ok(body.includes('<p class=lead>First line<br/>second line and &lt;more&gt;</p>')
        || body.includes('<p class=lead>First line<br>second line and &lt;more&gt;</p>'), body);
      assert.ok(!body.includes('contenteditable'));
      assert.strictEqual(await page.evaluate(() => window.canvasLoads), loads, 'the canvas frame was not reloaded');
      assert.strictEqual(await page.evaluate(() => document.getElementById('status-saved').textContent), 'Unsaved');
    });

    await t.test('the preview follows the code pane half a second after the last key', async () => {
      const page = await fresh();
      await page.evaluate(() => Editor.setEditMode('split'));
      await page.click('#pane-body .CodeMirror');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('<p>typed</p>');
      const frameHas = async () => (await slideFrame(page).locator('text=typed').count()) > 0;
      await settle(page, 150);
      assert.strictEqual(await frameHas(), false, 'not redrawn on every key');
      await slideFrame(page).locator('text=typed').waitFor({ timeout: 30000 });
      await waitReady(page);
      await slideFrame(page).locator('text=typed').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.text === 'typed');
    });

    await t.test('Visual, Code and Split show the panes and the canvas as they say', async () => {
      const page = await fresh();
      const look = () => page.evaluate(() => ({
        code: !document.getElementById('structured-editor').hidden,
        canvas: !document.getElementById('canvas-stack').hidden,
        split: document.getElementById('editor-content').classList.contains('split-mode'),
        status: document.getElementById('status-mode').textContent,
      }));
      assert.deepStrictEqual(await look(), { code: false, canvas: true, split: false, status: 'Visual' });
      await page.evaluate(() => Editor.setEditMode('code'));
      assert.deepStrictEqual(await look(), { code: true, canvas: false, split: false, status: 'HTML' });
      await page.click('#view-split');
      assert.deepStrictEqual(await look(), { code: true, canvas: true, split: true, status: 'Split' });
      const codeBox = await boxOf(page, '#structured-editor');
      const canvasBox = await boxOf(page, '#canvas-stack');
      assert.ok(codeBox.x + codeBox.w <= canvasBox.x + 1, 'the code on the left, the slide on the right');
      await page.click('#view-design');
      assert.deepStrictEqual(await look(), { code: false, canvas: true, split: false, status: 'Visual' });
    });

    await t.test('a drag moves the selection, a marquee selects what it encloses with their groups, a small press moves nothing', async () => {
      const body = [
        '<div class="slide">',
        '  <h1>Title</h1>',
        '  <p class=lead>Drag me</p>',
        '  <div style="position:absolute; left:60%; top:60%; width:10vmin; height:10vmin; background:#C00" data-qv-group="g" id=a></div>',
        '  <div style="position:absolute; left:80%; top:10%; width:10vmin; height:10vmin; background:#0C0" data-qv-group="g" id=b></div>',
        '</div>',
      ].join('\n');
      const page = await fresh(deckOf(doc(body)));
      await page.evaluate(() => {
        window.movedBy = [];
        Editor.canvas.on('moved', (p) => window.movedBy.push(p));
      });
      const lead = await slideFrame(page).locator('p.lead').boundingBox();
      const x = lead.x + 20;
      const y = lead.y + lead.height / 2;
      // A press and a release 2 px away is a click, not a drag.
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 1, y + 1);
      await page.mouse.up();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p');
      assert.deepStrictEqual(await page.evaluate(() => window.movedBy), []);
      // Pressing an unselected object and dragging it selects and moves it in one gesture.
      await slideFrame(page).locator('h1').boundingBox().then(async (h) => {
        await page.mouse.move(h.x + 10, h.y + 5);
        await page.mouse.down();
        await page.mouse.move(h.x + 30, h.y + 15, { steps: 4 });
        await page.mouse.up();
      });
      await page.waitForFunction(() => window.movedBy.length === 1);
      assert.deepStrictEqual(await page.evaluate(() => window.movedBy), [{ dx: 20, dy: 10 }]);
      assert.strictEqual((await selectionOf(page)).tag, 'h1');
      // The arrangement tools write the finished drag into the slide's text once, as one translate.
      await page.waitForFunction(() => Editor.getCMValue('body').includes('translate('));
      assert.strictEqual((await page.evaluate(() => Editor.getCMValue('body'))).match(/translate\(/g).length, 1);
      // A marquee from the background around the red box takes its group's green box too.
      const red = await slideFrame(page).locator('#a').boundingBox();
      await page.mouse.move(red.x - 8, red.y - 8);
      await page.mouse.down();
      await page.mouse.move(red.x + red.width + 8, red.y + red.height + 8, { steps: 5 });
      await page.mouse.up();
      await page.waitForFunction(() => Editor.canvas.selections.length === 2);
      const picked = await page.evaluate(() => Editor.canvas.selections.map((d) => d.path.join('.')).sort());
      assert.deepStrictEqual(picked, ['0.2', '0.3']);
      assert.strictEqual(await page.evaluate(() => document.querySelector('.canvas-select-label').textContent), '2 objects');
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#canvas-overlay .canvas-select-member:not([hidden])').length), 2);
      // A click on one member of the whole group selects it alone.
      await slideFrame(page).locator('#b').click();
      await page.waitForFunction(() => Editor.canvas.selections.length === 1);
      assert.deepStrictEqual((await selectionOf(page)).path, [0, 3]);
    });

    await t.test('what a PowerPoint master draws is not picked: a click goes to the slide\'s own shape or to nothing', async () => {
      const body = [
        '<div class="slide">',
        '  <div data-qv-inherited="master" id=band style="position:absolute; left:0; top:0; width:100%; height:40%; background:#124"></div>',
        '  <h1 style="position:absolute; left:10%; top:10%; margin:0">Own title</h1>',
        '  <div id=own style="position:absolute; left:70%; top:20%; width:5vmin; height:5vmin; background:#C00"></div>',
        '</div>',
      ].join('\n');
      const page = await fresh(deckOf(doc(body)));
      await page.evaluate(() => {
        window.movedBy = [];
        Editor.canvas.on('moved', (p) => window.movedBy.push(p));
      });
      await slideFrame(page).locator('h1').click({ position: { x: 10, y: 10 } });
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'h1');
      const band = await slideFrame(page).locator('#band').boundingBox();
      await page.mouse.click(band.x + band.width * 0.5, band.y + 5);
      await page.waitForFunction(() => !Editor.canvas.selection);
      // A drag from the band moves nothing; a marquee over it takes only the slide's own shape inside it.
      await page.mouse.move(band.x + band.width * 0.5, band.y + 5);
      await page.mouse.down();
      await page.mouse.move(band.x + band.width * 0.95, band.y + band.height * 0.9, { steps: 5 });
      await page.mouse.up();
      await page.waitForFunction(() => Editor.canvas.selections.length === 1);
      assert.deepStrictEqual((await selectionOf(page)).path, [0, 2]);
      assert.deepStrictEqual(await page.evaluate(() => window.movedBy), []);
      assert.ok(!(await page.evaluate(() => Editor.getCMValue('body'))).includes('translate('));
    });

    await t.test('links do not navigate in select mode, and the slide\'s console reaches the window with its line', async () => {
      const body = '<div class="slide"><p>See <a href="#gone" id=link>a link</a></p></div>';
      const script = 'console.log("hello", { n: 1 }); document.getElementById("link").addEventListener("click", () => { window.clicked = true; });\nnull.boom;';
      const page = await b.page('index.html');
      await settle(page);
      await page.evaluate(async (d) => {
        window.lines = [];
        document.getElementById('editor').hidden = false;
        // Listening before the frame loads: the slide's first line must be heard.
        const start = () => Editor.canvas.on('console', (l) => window.lines.push(l));
        start();
        await Editor.openEditor(DeckIO.seed(d));
      }, deckOf(doc(body, { script })));
      await waitReady(page);
      await slideFrame(page).locator('#link').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p');
      const frameState = await slideFrame(page).locator('body').evaluate(() => ({ hash: location.hash, clicked: window.clicked === true }));
      assert.deepStrictEqual(frameState, { hash: '', clicked: false });
      const lines = await page.evaluate(() => window.lines);
      assert.deepStrictEqual(lines[0], { level: 'log', text: 'hello {"n":1}' });
      assert.ok(lines.some((l) => l.level === 'error' && /^TypeError: .*\(line \d+\)$/.test(l.text)), JSON.stringify(lines));
    });

    await t.test('new elements land inside the template\'s content box, or after the block a word of which is selected', async () => {
      const body = '<div class="slide">\n  <div class="content">\n    <h1>Head <em>word</em></h1>\n  </div>\n</div>';
      const page = await fresh(deckOf(doc(body)));
      await page.evaluate(() => Editor.canvasEdits.insertIntoSlide('<p>New box</p>'));
      let text = await page.evaluate(() => Editor.getCMValue('body'));
      assert.ok(/<h1>Head <em>word<\/em><\/h1>\s*<p>New box<\/p><\/div>\s*<\/div>$/.test(text), text);
      await waitReady(page);
      await slideFrame(page).locator('h1').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'h1');
      await slideFrame(page).locator('h1 em').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'em');
      await page.evaluate(() => DeckInsertPicture('data:image/png;base64,AAAA', ''));
      text = await page.evaluate(() => Editor.getCMValue('body'));
      assert.ok(text.includes('<h1>Head <em>word</em></h1><img src="data:image/png;base64,AAAA" alt="image" style="max-width: 60%; max-height: 50vh; object-fit: contain;">'), text);
    });

    await t.test('markup inserted after a selected paragraph goes into the text as given, the bytes around it untouched', async () => {
      const page = await fresh();
      await slideFrame(page).locator('p.lead').click();
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p');
      const before = await page.evaluate(() => Editor.getCMValue('body'));
      const markup = await page.evaluate(() => Equations.markup('a < b'));
      assert.ok(markup.includes('data-qv-tex="a < b"'), markup);
      await page.evaluate((m) => Editor.canvasEdits.insertIntoSlide(m), markup);
      const lead = '<p class=lead>First line<br/>second line</p>';
      assert.strictEqual(await page.evaluate(() => Editor.getCMValue('body')), before.replace(lead, lead + markup));
    });

    await t.test('Tab walks the cells of a table; Tab in the last cell adds a row and edits its first cell', async () => {
      const body = '<div class="slide"><table><tr><td>a</td><td>b</td></tr></table><ul><li>one</li></ul></div>';
      const page = await fresh(deckOf(doc(body)));
      await editAt(page, slideFrame(page).locator('td >> text=a'));
      const loads = await page.evaluate(() => window.canvasLoads);
      // Unchanged: the edit moves to the next cell without a redraw.
      await page.keyboard.press('Tab');
      await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.text === 'b');
      assert.strictEqual(await page.evaluate(() => window.canvasLoads), loads);
      await page.keyboard.type('!');
      await page.keyboard.press('Tab');
      await page.waitForFunction(() => Editor.getCMValue('body').includes('<td>b!</td></tr><tr><td></td><td></td></tr>'));
      await page.waitForFunction(() => Editor.canvas.isEditing() && Editor.canvas.selection && Editor.canvas.selection.path.join('.') === '0.0.0.1.0');
      await page.keyboard.type('c');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => Editor.getCMValue('body').includes('<tr><td>c</td><td></td></tr>'));
      // Enter in a list item makes another item and keeps editing.
      await editAt(page, slideFrame(page).locator('li'));
      await page.keyboard.press('End');
      await page.keyboard.press('Enter');
      await page.keyboard.type('two');
      assert.strictEqual(await page.evaluate(() => Editor.canvas.isEditing()), true);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !Editor.canvas.isEditing());
      const list = await page.evaluate(() => Editor.getCMValue('body'));
      assert.ok(/<ul><li>one<\/li><li>two<\/li><\/ul>/.test(list), list);
    });

    await t.test('a slide that loops for ever or floods the window leaves the page and the slide answering clicks', async () => {
      const loop = doc(BODY, { script: 'window.addEventListener("load", () => { while (true) {} }); for (;;) {}' });
      const again = doc(BODY, { script: 'setInterval(() => { let n = 0; while (n >= 0) n++; }, 0);' });
      const flood = doc(BODY, { script: `setInterval(() => {
        for (let i = 0; i < 100; i += 1) {
          parent.postMessage({ source: 'quorvine-canvas', type: 'save', payload: {} }, '*');
          window.postMessage({ source: 'quorvine-editor', type: 'resync' }, '*');
        }
        console.log('line');
      }, 10);` });
      for (const [name, html] of [['endless loop', loop], ['loop on every timer', again], ['10,000 messages a second', flood]]) {
        const page = await b.page('index.html');
        await settle(page);
        await page.evaluate(async (d) => {
          document.getElementById('editor').hidden = false;
          await Editor.openEditor(DeckIO.seed(d));
        }, deckOf(html));
        // The bridge itself still answers: the slide's loops were stopped.
        await waitReady(page);
        await settle(page, 300);
        // The page answers its own controls: each click switches the mode.
        for (let k = 0; k < 3; k += 1) {
          const before = await page.evaluate(() => document.getElementById('status-mode').textContent);
          await page.evaluate((b) => document.getElementById(b === 'Split' ? 'view-design' : 'view-split').click(), before);
          await page.waitForFunction((b) => document.getElementById('status-mode').textContent !== b, before);
        }
        await slideFrame(page).locator('p.lead').click({ timeout: 60000 }).catch((e) => assert.fail(name + ': ' + e.message));
        await page.waitForFunction(() => Editor.canvas.selection && Editor.canvas.selection.tag === 'p', null, { timeout: 30000 });
        assert.ok(!(await toasts(page)).some((x) => /^Saved/.test(x)), name + ': nothing saved');
        await page.close();
      }
    });
  } finally {
    await b.close();
  }
});
