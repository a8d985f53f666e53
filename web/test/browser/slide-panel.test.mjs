// The slide panel and the slide operations in a plain browser, on the page's in-memory deck: rebuilds that
// overlap, thumbnails redrawn only where a slide changed, picking several slides, dragging, the open slide
// following a move or a delete, the section menu and its name dialog, the question dialog, the slide menu,
// the five save tries, and the layout model moving content between placeholders with the page's parser.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const SLIDE = (n) => `<!DOCTYPE html>\n<html>\n<head>\n<style>.s${n} { color: red; }</style>\n</head>\n<body>\n<div class="slide s${n}"><h1>Heading ${n}</h1></div>\n</body>\n</html>\n`;
const deckOf = (n, extra) => ({ title: 'Talk', slides: Array.from({ length: n }, (_, i) => ({ title: `T${i + 1}`, html: SLIDE(i + 1), ...(extra ? extra(i) : {}) })) });

const settle = (page, ms = 30) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent));

async function openDeck(page, deck) {
  await page.evaluate(async (d) => {
    const info = DeckIO.seed(d);
    document.getElementById('editor').hidden = false;
    await Editor.openEditor(info);
    await new Promise((r) => setTimeout(r, 20));
  }, deck);
}

// What the list shows, top to bottom: headings as "# name (count)", rows as "n title" with their marks.
const listed = (page) => page.evaluate(() => [...document.getElementById('slide-list').children].map((el) => {
  if (el.classList.contains('slide-section')) {
    return `# ${el.querySelector('.section-name').textContent} (${el.querySelector('.section-count').textContent})${el.classList.contains('collapsed') ? ' folded' : ''}`;
  }
  if (el.classList.contains('slide-item')) {
    const marks = ['active', 'selected', 'section-collapsed'].filter((c) => el.classList.contains(c));
    return `${el.querySelector('.slide-number').textContent} ${el.querySelector('.slide-title').textContent}${marks.length ? ' [' + marks.join(' ') + ']' : ''}`;
  }
  return el.id;
}));

// What the page logs when it stops a flooding slide's scripts.
const FLOOD_WORDS = "scripts were stopped";
const deckTitles = (page) => page.evaluate(() => JSON.parse(DeckIO.digest()).slides.map((s) => s.title));
const deckSections = (page) => page.evaluate(() => JSON.parse(DeckIO.digest()).slides.map((s) => s.section));
const row = (i) => `#slide-list .slide-item[data-index="${i}"] .slide-title`;

test('slide panel', async (t) => {
  const b = await openBrowser();
  const fresh = async (deck) => {
    const page = await b.page('index.html');
    await settle(page);
    await openDeck(page, deck);
    return page;
  };
  try {
    await t.test('two rebuilds started one after the other show each slide once; an untitled slide is named by its number', async () => {
      const page = await fresh(deckOf(4, (i) => (i === 2 ? { title: '' } : {})));
      await page.evaluate(() => Promise.all([SlidePanel.refreshSlidePanel(), SlidePanel.refreshSlidePanel()]));
      assert.deepStrictEqual(await listed(page), ['1 T1 [active]', '2 T2', '3 Slide 3', '4 T4', 'btn-list-new-slide']);
      assert.deepStrictEqual(await page.evaluate(() => document.querySelectorAll('#slide-list iframe').length), 4);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a rebuild after one slide changed writes that slide\'s thumbnail only', async () => {
      const page = await fresh(deckOf(6));
      const got = await page.evaluate(async () => {
        const before = SlidePanel.stats.thumbnailsDrawn;
        const frames = [...document.querySelectorAll('#slide-list iframe')];
        Editor.setCMValue('body', '<div class="slide"><h1>Changed</h1></div>');
        Editor.markDirty();
        await Editor.saveCurrentSlide();
        await SlidePanel.refreshSlidePanel();
        const after = [...document.querySelectorAll('#slide-list iframe')];
        return { drawn: SlidePanel.stats.thumbnailsDrawn - before, same: after.every((f, i) => f === frames[i]),
          first: SlideFrame.shownIn(after[0]).includes('Changed'), second: SlideFrame.shownIn(after[1]).includes('Heading 2') };
      });
      assert.deepStrictEqual(got, { drawn: 1, same: true, first: true, second: true });
    });

    await t.test('a thumbnail shows its slide again after the slide is saved, after an undo is saved, and after slides move', async () => {
      const page = await fresh(deckOf(5));
      // The heading each thumbnail's frame was last given, top to bottom.
      const thumbs = () => page.evaluate(() => [...document.querySelectorAll('#slide-list .slide-item .thumb iframe')]
        .map((f) => (/<h1>([^<]*)<\/h1>/.exec(SlideFrame.shownIn(f)) || [])[1]));
      const steps = [
        ['an edit saved', async () => {
          await page.evaluate(async () => {
            Editor.setCMValue('body', '<div class="slide"><h1>Changed</h1></div>');
            Editor.markDirty();
            await Editor.saveCurrentSlide();
          });
        }, ['Changed', 'Heading 2', 'Heading 3', 'Heading 4', 'Heading 5']],
        ['the edit undone and saved', async () => {
          // Ctrl+Z outside the panes is the editor's undo of the slide's text.
          await page.evaluate(() => document.activeElement && document.activeElement.blur());
          await page.keyboard.press('Control+z');
          await page.evaluate(() => Editor.saveCurrentSlide());
        }, ['Heading 1', 'Heading 2', 'Heading 3', 'Heading 4', 'Heading 5']],
        ['the first slide moved to the end', async () => {
          await page.evaluate(() => Editor.reorderSlide(0, 4));
        }, ['Heading 2', 'Heading 3', 'Heading 4', 'Heading 5', 'Heading 1']],
        ['the last slide moved up one', async () => {
          await page.evaluate(() => Editor.moveSlide(4, -1));
        }, ['Heading 2', 'Heading 3', 'Heading 4', 'Heading 1', 'Heading 5']],
      ];
      for (const [what, act, want] of steps) {
        await act();
        // A save rebuilds the list a moment later: wait for the rebuild rather than a fixed time.
        await page.waitForFunction((w) => JSON.stringify([...document.querySelectorAll('#slide-list .slide-item .thumb iframe')]
          .map((f) => (/<h1>([^<]*)<\/h1>/.exec(SlideFrame.shownIn(f)) || [])[1])) === w, JSON.stringify(want), { timeout: 30000 })
          .catch(async () => assert.deepStrictEqual(await thumbs(), want, what));
      }
      // What the frames show is what they were given. A frame that a late rebuild replaced, or whose document
      // has not loaded yet, is read again from the list as it is then.
      const shownNow = async () => {
        const out = [];
        for (const handle of await page.$$('#slide-list .slide-item .thumb iframe')) {
          const frame = await handle.contentFrame();
          try {
            await frame.waitForSelector('h1', { timeout: 10000 });
            out.push(await frame.textContent('h1'));
          } catch (e) {
            out.push(null);
          }
        }
        return out;
      };
      const want = steps.at(-1)[2];
      let shown = await shownNow();
      for (let k = 0; k < 20 && JSON.stringify(shown) !== JSON.stringify(want); k += 1) {
        await settle(page, 250);
        shown = await shownNow();
      }
      assert.deepStrictEqual(shown, want);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('scrolling a long list shows every slide\'s picture in view, with frames only near view', async () => {
      const count = 60;
      const page = await fresh(deckOf(count));
      let most = 0;
      let seen = new Set();
      for (let step = 0; ; step += 1) {
        const atEnd = await page.evaluate((k) => {
          const list = document.getElementById('slide-list');
          list.scrollTop = k * list.clientHeight;
          return list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
        }, step);
        // Every row in view, even in part, has its frame holding its slide.
        const inView = await page.waitForFunction(() => {
          const list = document.getElementById('slide-list');
          const box = list.getBoundingClientRect();
          const rows = [...list.querySelectorAll('.slide-item')].filter((r) => {
            const b = r.getBoundingClientRect();
            return b.bottom > box.top && b.top < box.bottom;
          });
          const ready = rows.every((r) => {
            const f = r.querySelector('.thumb iframe');
            return f && f.getAttribute('src') && SlideFrame.shownIn(f).includes('<h1>Heading ' + (Number(r.dataset.index) + 1) + '</h1>');
          });
          return ready && rows.length ? rows.map((r) => Number(r.dataset.index)) : null;
        }, null, { timeout: 30000 }).then((h) => h.jsonValue());
        for (const i of inView) {
          const frame = await (await page.$(`#slide-list .slide-item[data-index="${i}"] .thumb iframe`)).contentFrame();
          await frame.waitForSelector('h1', { timeout: 30000 });
          assert.strictEqual(await frame.textContent('h1'), `Heading ${i + 1}`);
          seen.add(i);
        }
        most = Math.max(most, await page.evaluate(() => document.querySelectorAll('#slide-list iframe').length));
        if (atEnd) break;
      }
      assert.deepStrictEqual([...seen].sort((a, b) => a - b), Array.from({ length: count }, (_, i) => i));
      assert.ok(most < count / 2, `${most} thumbnail frames at once for ${count} slides`);
      // Back at the top, the first slide is drawn again.
      await page.evaluate(() => { document.getElementById('slide-list').scrollTop = 0; });
      await page.waitForFunction(() => {
        const f = document.querySelector('#slide-list .slide-item[data-index="0"] .thumb iframe');
        return f && f.getAttribute('src') && SlideFrame.shownIn(f).includes('<h1>Heading 1</h1>');
      }, null, { timeout: 30000 });
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a thumbnail whose slide flooded the window stays stopped after it is scrolled away and back', async () => {
      const flood = `<!DOCTYPE html><html><body><h1>Flood</h1><script>document.body.dataset.ran = '1';
        setInterval(() => { for (let i = 0; i < 200; i += 1) parent.postMessage({ n: i }, '*'); }, 10);</script></body></html>`;
      const calm = (n) => `<!DOCTYPE html><html><body><h1>Heading ${n}</h1><script>document.body.dataset.ran = '1';</script></body></html>`;
      const page = await b.page('index.html');
      await settle(page);
      const notes = [];
      page.on('console', (m) => notes.push(m.text()));
      // Opened elsewhere, so that only the thumbnail shows the flooding slide.
      await openDeck(page, { title: 'Talk', slides: Array.from({ length: 40 }, (_, i) => ({ title: `T${i + 1}`, html: i === 0 ? flood : calm(i + 1) })) });
      await page.evaluate(() => Editor.loadSlide(20));
      await page.evaluate(() => { document.getElementById('slide-list').scrollTop = 0; });
      // Whether the script of the document in row i's thumbnail ran, once that document has loaded. A row whose
      // thumbnail has no document yet (a loaded machine, the flood beside it) is asked again by `until`.
      const ran = async (i) => {
        let handle;
        try {
          handle = await page.waitForFunction((k) => {
            const f = document.querySelector(`#slide-list .slide-item[data-index="${k}"] .thumb iframe`);
            return f && f.getAttribute('src') ? f : null;
          }, i, { timeout: 30000 });
        } catch (e) {
          return 'no document yet';
        }
        const frame = await handle.asElement().contentFrame();
        if (!frame) return 'detached';
        try {
          await frame.waitForFunction(() => document.readyState === 'complete' && !!document.querySelector('h1'), null, { timeout: 30000 });
          return await frame.evaluate(() => document.body.dataset.ran || null);
        } catch (e) {
          return 'replaced';
        }
      };
      const until = async (i, want) => {
        for (let k = 0; k < 200; k += 1) {
          const got = await ran(i);
          if (got === want) return got;
          await settle(page, 50);
        }
        return ran(i);
      };
      assert.strictEqual(await until(1, '1'), '1', 'a calm slide runs its script in its thumbnail');
      assert.strictEqual(await until(0, null), null, 'the flooding slide was stopped');
      assert.ok(notes.some((n) => n.includes(FLOOD_WORDS)), notes.join('\n'));
      await page.evaluate(() => { const l = document.getElementById('slide-list'); l.scrollTop = l.scrollHeight; });
      await page.waitForFunction(() => !document.querySelector('#slide-list .slide-item[data-index="0"] .thumb iframe'), null, { timeout: 30000 });
      await page.evaluate(() => { document.getElementById('slide-list').scrollTop = 0; });
      await page.waitForFunction(() => !!document.querySelector('#slide-list .slide-item[data-index="0"] .thumb iframe'), null, { timeout: 30000 });
      // Stopped from its first load on: its script never runs again, however long it is looked at.
      assert.strictEqual(await until(0, null), null, 'scrolled back, the flooding slide is still stopped');
    });

    await t.test('clicking opens a slide; Ctrl-click and Shift-click pick slides for Layout and Reset', async () => {
      const page = await fresh(deckOf(5));
      await page.click(row(1));
      await settle(page);
      assert.deepStrictEqual(await page.evaluate(() => [Editor.currentSlideIndex, SlidePanel.layoutTargets()]), [1, [1]]);
      await page.click(row(3), { modifiers: ['Control'] });
      assert.deepStrictEqual(await page.evaluate(() => SlidePanel.layoutTargets()), [1, 3]);
      assert.deepStrictEqual((await listed(page)).slice(0, 5), ['1 T1', '2 T2 [active selected]', '3 T3', '4 T4 [selected]', '5 T5']);
      await page.click(row(3), { modifiers: ['Control'] });
      assert.deepStrictEqual(await page.evaluate(() => SlidePanel.slideSelection), []);
      await page.click(row(1), { modifiers: ['Shift'] });
      assert.deepStrictEqual(await page.evaluate(() => SlidePanel.slideSelection), []);
      await page.click(row(4), { modifiers: ['Shift'] });
      assert.deepStrictEqual(await page.evaluate(() => SlidePanel.layoutTargets()), [1, 2, 3, 4]);
      // Opening a slide outside the picked set clears it; a plain click clears it too.
      await page.evaluate(() => Editor.loadSlide(0));
      assert.deepStrictEqual(await page.evaluate(() => SlidePanel.slideSelection), []);
      assert.strictEqual(await page.evaluate(() => Editor.currentSlideIndex), 0);
    });

    await t.test('a drop moves the slide to the drop row, the open slide follows, and a drop on itself does nothing', async () => {
      const page = await fresh(deckOf(5));
      await page.evaluate(() => Editor.loadSlide(1));
      const drop = (from, to) => page.evaluate(([f, t2]) => {
        const target = document.querySelector(`#slide-list .slide-item[data-index="${t2}"]`);
        const data = new DataTransfer();
        data.setData('text/plain', String(f));
        target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
      }, [from, to]);
      await drop(2, 2);
      await settle(page);
      assert.deepStrictEqual(await deckTitles(page), ['T1', 'T2', 'T3', 'T4', 'T5']);
      await drop(0, 3);
      await settle(page, 60);
      assert.deepStrictEqual(await deckTitles(page), ['T2', 'T3', 'T4', 'T1', 'T5']);
      assert.deepStrictEqual(await page.evaluate(() => [Editor.currentSlideIndex, Editor.getCMValue('body')]), [0, '<div class="slide s2"><h1>Heading 2</h1></div>']);
      assert.deepStrictEqual((await listed(page)).slice(0, 4), ['1 T2 [active]', '2 T3', '3 T4', '4 T1']);
      assert.ok((await toasts(page)).includes('Slides reordered'));
    });

    await t.test('deleting before the open slide keeps it open; deleting the open last slide opens the new last one', async () => {
      const page = await fresh(deckOf(5));
      await page.evaluate(() => Editor.loadSlide(4));
      const answer = (yes) => page.evaluate((y) => {
        const obs = new MutationObserver(() => {
          const m = document.getElementById('confirm-modal');
          if (!m.hidden) {
            obs.disconnect();
            document.getElementById(y ? 'confirm-ok' : 'confirm-cancel').click();
          }
        });
        obs.observe(document.getElementById('confirm-modal'), { attributes: true });
      }, yes);
      await answer(true);
      await page.evaluate(() => Editor.deleteSlide(2));
      assert.deepStrictEqual(await page.evaluate(() => [Editor.currentSlideIndex, Editor.totalSlides, document.getElementById('slide-title').value]), [3, 4, 'T5']);
      assert.deepStrictEqual(await listed(page), ['1 T1', '2 T2', '3 T4', '4 T5 [active]', 'btn-list-new-slide']);
      await answer(true);
      await page.evaluate(() => Editor.deleteSlide(3));
      assert.deepStrictEqual(await page.evaluate(() => [Editor.currentSlideIndex, document.getElementById('slide-title').value]), [2, 'T4']);
      await answer(false);
      await page.evaluate(() => Editor.deleteSlide(0));
      assert.deepStrictEqual(await deckTitles(page), ['T1', 'T2', 'T4']);
    });

    await t.test('the slide menu adds, duplicates and moves; the list\'s empty space and its button add at the end', async () => {
      const page = await fresh(deckOf(3));
      const menu = async (selector, label) => {
        const box = await page.locator(selector).boundingBox();
        await page.mouse.click(box.x + 5, box.y + 5, { button: 'right' });
        await page.locator('.context-menu [role="menuitem"]', { hasText: label }).first().click();
        await settle(page, 60);
      };
      await menu(row(0), 'Move Down');
      assert.deepStrictEqual(await deckTitles(page), ['T2', 'T1', 'T3']);
      await menu(row(1), 'Duplicate');
      assert.deepStrictEqual(await deckTitles(page), ['T2', 'T1', 'T1 (copy)', 'T3']);
      assert.strictEqual(await page.evaluate(() => Editor.currentSlideIndex), 2);
      await menu(row(0), 'New slide');
      assert.deepStrictEqual(await deckTitles(page), ['T2', 'New Slide', 'T1', 'T1 (copy)', 'T3']);
      await page.click('#btn-list-new-slide');
      await settle(page, 60);
      assert.deepStrictEqual((await deckTitles(page)).at(-1), 'New Slide');
      assert.deepStrictEqual(await page.evaluate(() => [Editor.currentSlideIndex, Editor.totalSlides]), [5, 6]);
      const disabled = await page.evaluate(() => {
        const r = document.querySelector('#slide-list .slide-item[data-index="0"]').getBoundingClientRect();
        document.querySelector('#slide-list .slide-item[data-index="0"]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 4, clientY: r.top + 4 }));
        return [...document.querySelectorAll('.context-menu [role="menuitem"][aria-disabled="true"]')].map((e) => e.textContent);
      });
      assert.ok(disabled.some((x) => x.includes('Move Up')), JSON.stringify(disabled));
    });

    await t.test('sections: the menu, its dialog, folding, and a section that keeps its slides after a reorder', async () => {
      const page = await fresh(deckOf(6));
      const items = (i) => page.evaluate((k) => SlidePanel.sectionMenuItems(k).filter((x) => !x.separator).map((x) => [x.label, x.disabled]), i);
      assert.deepStrictEqual((await items(0)).map((x) => x[1]), [false, 'This slide is not in a section.', 'This slide is not in a section.',
        'This slide is not in a section.', 'This slide is not in a section.', 'The deck has no sections.', 'The deck has no sections.']);
      // Add a section at slide 3 through the menu and the dialog: spaces only keep it open.
      await page.evaluate(() => { SlidePanel.sectionMenuItems(2)[0].action(); });
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'section-name');
      assert.deepStrictEqual(await page.evaluate(() => [document.getElementById('section-modal-title').textContent, document.getElementById('section-ok').textContent]), ['Add section', 'Add']);
      await page.keyboard.type('   ');
      await page.click('#section-ok');
      assert.strictEqual(await page.evaluate(() => document.getElementById('section-modal').hidden), false);
      await page.fill('#section-name', '  Middle ');
      await page.keyboard.press('Enter');
      await settle(page, 60);
      assert.deepStrictEqual(await deckSections(page), [null, null, 'Middle', null, null, null]);
      await page.evaluate(() => DeckIO.invoke('set_slide_section', { index: 4, name: 'End' }).then(() => SlidePanel.refreshSlidePanel()));
      assert.deepStrictEqual(await listed(page), ['1 T1 [active]', '2 T2', '# Middle (2 slides)', '3 T3', '4 T4', '# End (2 slides)', '5 T5', '6 T6', 'btn-list-new-slide']);
      // The first named section cannot move up, even with slides before it.
      assert.deepStrictEqual((await items(3))[3], ['Move section up', 'It is already the first section.']);
      assert.deepStrictEqual((await items(5))[4], ['Move section down', 'It is already the last section.']);
      // Folding hides the section's rows but not the lead run's.
      await page.click('#slide-list .slide-section[data-name="Middle"]');
      assert.deepStrictEqual((await listed(page)).slice(0, 6), ['1 T1 [active]', '2 T2', '# Middle (2 slides) folded', '3 T3 [section-collapsed]', '4 T4 [section-collapsed]', '# End (2 slides)']);
      assert.strictEqual(await page.evaluate(() => document.querySelector('#slide-list .slide-item[data-index="3"]').offsetParent), null);
      await page.evaluate(() => SlidePanel.setAllSectionsFolded(false));
      // Move the End section up while slide 5 is open: the slides go with it and the open slide follows.
      await page.evaluate(() => Editor.loadSlide(4));
      await page.evaluate(() => SlidePanel.sectionMenuItems(4).find((x) => x.label === 'Move section up').action());
      await settle(page, 60);
      assert.deepStrictEqual(await deckTitles(page), ['T1', 'T2', 'T5', 'T6', 'T3', 'T4']);
      assert.deepStrictEqual(await deckSections(page), [null, null, 'End', null, 'Middle', null]);
      assert.deepStrictEqual(await page.evaluate(() => [Editor.currentSlideIndex, document.getElementById('slide-title').value]), [2, 'T5']);
      // Rename and remove through the dialog; Escape in the field closes it and changes nothing.
      await page.evaluate(() => { SlidePanel.sectionMenuItems(3).find((x) => x.label === 'Rename section').action(); });
      assert.strictEqual(await page.inputValue('#section-name'), 'End');
      await page.keyboard.press('Escape');
      assert.strictEqual(await page.evaluate(() => document.getElementById('section-modal').hidden), true);
      await page.evaluate(() => SlidePanel.sectionMenuItems(5).find((x) => x.label === 'Remove section').action());
      await settle(page, 60);
      assert.deepStrictEqual(await deckSections(page), [null, null, 'End', null, null, null]);
    });

    await t.test('the question dialog answers its text or null, and Escape stays in it', async () => {
      const page = await fresh(deckOf(2));
      const ask = page.evaluate(() => Editor.promptDialog('Name for this template:', { title: 'Save as template', ok: 'Save', value: 'Mine' }));
      await settle(page);
      assert.deepStrictEqual(await page.evaluate(() => [document.activeElement.id, document.getElementById('prompt-title').textContent, document.getElementById('prompt-ok').textContent]), ['prompt-input', 'Save as template', 'Save']);
      await page.keyboard.type('Ours');
      await page.keyboard.press('Enter');
      assert.strictEqual(await ask, 'Ours');
      const cancelled = page.evaluate(() => Editor.promptDialog('x'));
      await settle(page);
      await page.keyboard.press('Escape');
      assert.strictEqual(await cancelled, null);
    });

    await t.test('Enter on a focused row adds a slide after it; the menu key opens the row\'s menu beside it', async () => {
      const page = await fresh(deckOf(3));
      await page.focus('#slide-list .slide-item[data-index="0"]');
      await page.keyboard.press('Enter');
      await settle(page, 60);
      assert.deepStrictEqual(await deckTitles(page), ['T1', 'New Slide', 'T2', 'T3']);
      assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.index), '1');
      await page.keyboard.press('Shift+F10');
      const labels = await page.evaluate(() => [...document.querySelectorAll('.context-menu .context-menu-label')].map((e) => e.textContent));
      assert.deepStrictEqual(labels, ['New slide', 'Duplicate', 'Move Up', 'Move Down', 'Add section here', 'Delete slide']);
      await page.keyboard.press('Escape');
    });

    await t.test('menus of the canvas and the code panes', async () => {
      const page = await fresh(deckOf(2));
      const canvasMenu = (info, selection) => page.evaluate(([i, sel]) => {
        window.edits = [];
        const controller = { selection: sel, editCommand: (c) => edits.push(c), selectParent: () => edits.push('parent'), editPath: (p) => edits.push('edit ' + p) };
        DeckContextMenus.canvas(i, controller);
        const items = [...document.querySelectorAll('.context-menu [role="menuitem"]')];
        return items.map((e) => e.querySelector('.context-menu-label').textContent + (e.getAttribute('aria-disabled') === 'true' ? ' {' + e.title + '}' : ''));
      }, [info, selection]);
      const text = await canvasMenu({ x: 100, y: 100, editable: true, selected: false }, { tag: 'p', path: [0] });
      assert.deepStrictEqual(text.slice(0, 3), ['Cut {Select some text first.}', 'Copy {Select some text first.}', 'Paste']);
      const picture = await canvasMenu({ x: 100, y: 100, editable: false, selected: false }, { tag: 'img', path: [0, 1] });
      assert.ok(!picture.some((l) => l.startsWith('Edit text')) && picture.includes('Select parent element'), JSON.stringify(picture));
      // A registry item runs its ribbon control: with the control disabled (or not in the page) it is not
      // available here.
      assert.ok(picture.includes('Cut'), JSON.stringify(picture));
      await page.evaluate(() => { document.getElementById('btn-cut').disabled = true; });
      const blocked = await canvasMenu({ x: 100, y: 100, editable: false, selected: false }, { tag: 'img', path: [0, 1] });
      assert.ok(blocked.includes('Cut {This is not available here.}'), JSON.stringify(blocked));
      await page.evaluate(() => { document.getElementById('btn-cut').disabled = false; });
      const none = await canvasMenu({ x: 100, y: 100, editable: false, selected: false }, null);
      assert.ok(none.includes('Select parent element {Click an element on the slide first.}'), JSON.stringify(none));
      await page.evaluate(() => ContextMenu.close(false));

      await page.evaluate(() => Editor.setEditMode('split'));
      // The pane holds the slide once its refresh ran; while the split layout still settles on a loaded
      // machine, a press read at the pane's place may reach the canvas beside it (whose menu it then opens):
      // such a press is made again.
      await page.waitForFunction(() => {
        const cm = document.querySelector('#pane-body .CodeMirror');
        return cm && cm.CodeMirror.getValue().includes('Heading 1');
      });
      const paneMenu = () => page.evaluate(() => [...document.querySelectorAll('.context-menu [role="menuitem"]')].map((e) => e.querySelector('.context-menu-label').textContent + (e.getAttribute('aria-disabled') === 'true' ? ' {' + e.title + '}' : '')));
      let pane = [];
      for (let tries = 0; tries < 5 && (tries === 0 || pane.includes('Edit Text')); tries++) {
        await page.evaluate(() => ContextMenu.close(false));
        await page.click('#pane-body .CodeMirror', { button: 'right' });
        pane = await paneMenu();
      }
      assert.deepStrictEqual(pane, ['Cut {Select some code to cut it.}', 'Copy {Select some code to copy it.}', 'Paste', 'Select All']);
      await page.locator('.context-menu [role="menuitem"]', { hasText: 'Select All' }).click();
      assert.strictEqual(await page.evaluate(() => document.querySelector('#pane-body .CodeMirror').CodeMirror.getSelection()), '<div class="slide s1"><h1>Heading 1</h1></div>');
    });

    await t.test('the layout model moves content into placeholders with the page\'s parser', async () => {
      const page = await fresh(deckOf(1));
      const got = await page.evaluate(() => {
        const L = SlideLayout;
        const p = SlideOps.parseBody;
        const layout = '<div class="slide"><h2 data-qv-role="title">Slide heading</h2><p data-qv-role="body">Explain the point.</p></div>';
        const samples = L.samplesOf([layout, '<div class="slide"><h1 data-qv-role="title">Your Title Here</h1></div>'], p);
        const a = L.apply('<div class="slide"><h1 data-qv-role="title" data-qv-anim="fade">Mine</h1><p data-qv-role="subtitle">Sub <b>b</b></p></div>\n<script>x()</script>', layout, 'Title and body', p, samples);
        const b = L.apply('<div class="slide"><p data-qv-role="body">one</p><p data-qv-role="body">two</p></div>', layout, 'Title and body', p, samples);
        const c = L.apply('<div class="slide"><h1 data-qv-role="title">Your Title Here</h1><p data-qv-role="body">kept</p></div>', layout, 'T', p, samples);
        const picLayout = '<div class="slide"><img data-qv-role="image" src="data:," width="10"><h1 data-qv-role="title">x</h1></div>';
        const d = L.apply('<div class="slide"><img data-qv-role="image" src="data:image/png;base64,AA" width="99" alt="cat"><p data-qv-role="title">T</p></div>', picLayout, 'Pic', p, samples);
        const e = L.apply('<div class="slide"><p data-qv-role="image">words</p></div>', picLayout, 'Pic', p, samples);
        const reset = L.apply(a.body, layout, 'Title and body', p, samples);
        return { a, b, c, d, e, reset, mark: L.layoutOf(a.body, p), none: L.layoutOf('<p>x</p>', p),
          marked: L.markLayout('<style>x{}</style><div class="slide">y</div>', 'Quote', p) };
      });
      assert.deepStrictEqual(got.a, { body: '<div class="slide" data-qv-layout="Title and body"><h2 data-qv-role="title" data-qv-anim="fade">Mine</h2><p data-qv-role="body">Sub <b>b</b></p></div>\n<script>x()</script>', moved: 2, kept: 0 });
      assert.deepStrictEqual([got.b.moved, got.b.kept], [1, 1]);
      assert.ok(got.b.body.includes('<p data-qv-role="body">one</p></div>'.replace('</div>', '')) && got.b.body.endsWith('<p data-qv-role="body">two</p></div>'), got.b.body);
      assert.ok(!got.c.body.includes('Your Title Here') && got.c.body.includes('<p data-qv-role="body">kept</p>'), got.c.body);
      assert.ok(got.d.body.includes('src="data:image/png;base64,AA" width="99" alt="cat"'), got.d.body);
      assert.deepStrictEqual([got.e.moved, got.e.kept], [0, 1]);
      assert.ok(got.e.body.endsWith('<p data-qv-role="image">words</p></div>'), got.e.body);
      assert.strictEqual(got.reset.body, got.a.body);
      assert.deepStrictEqual([got.mark, got.none], ['Title and body', null]);
      assert.strictEqual(got.marked, '<style>x{}</style><div class="slide" data-qv-layout="Quote">y</div>');
    });
  } finally {
    await b.close();
  }
});

test('slide panel against a stand-in back end', async (t) => {
  const b = await openBrowser();
  try {
    await t.test('a slide that keeps changing while it is stored is sent five times; a written save rebuilds the list once, later', async () => {
      const page = await b.page();
      await page.addInitScript(() => {
        const slides = ['<html><body><p>one</p></body></html>', '<html><body><p>two</p></body></html>'];
        const titles = ['A', 'B'];
        const fake = { calls: [], onSave: null };
        window.fake = fake;
        const H = {
          get_theme_css: () => '', get_global_css: () => '', deck_origin: () => null, deck_file: () => '/d/a.qvnx',
          inline_slide_images: (a) => a.html, get_total_slides: () => slides.length, get_slide: (a) => slides[a.index],
          get_slide_info: (a) => ({ title: titles[a.index], notes: null, transition: null, has_facilitator: false, section: null }),
          get_slide_raw: (a) => ({ html: slides[a.index], title: titles[a.index], notes: null, transition: null, has_facilitator: false }),
          save_slide: (a) => {
            slides[a.index] = a.html;
            titles[a.index] = a.title;
            if (fake.onSave) fake.onSave(a);
            return null;
          },
        };
        window.QuorShell = { core: { invoke(cmd, args) {
          fake.calls.push([cmd, args]);
          return Promise.resolve(H[cmd] ? H[cmd](args) : null);
        } } };
      });
      await page.goto(b.base + 'index.html');
      await page.evaluate(async () => {
        await Editor.openEditor({ title: 'Deck', total_slides: 2, theme: null });
        document.getElementById('editor').hidden = false;
      });
      const got = await page.evaluate(async () => {
        let n = 0;
        const rebuilds = SlidePanel.stats.rebuilds;
        window.fake.onSave = () => Editor.setCMValue('body', '<p>edit ' + (n += 1) + '</p>');
        Editor.setCMValue('body', '<p>first</p>');
        const kept = await Editor.saveCurrentSlide();
        const sent = window.fake.calls.filter((c) => c[0] === 'save_slide').length;
        window.fake.onSave = null;
        document.getElementById('slide-title').value = '';
        const written = await Editor.saveCurrentSlide();
        const soon = SlidePanel.stats.rebuilds - rebuilds;
        await new Promise((r) => setTimeout(r, 300));
        return { kept, sent, written, soon, later: SlidePanel.stats.rebuilds - rebuilds,
          title: document.querySelector('#slide-list .slide-item .slide-title').textContent };
      });
      assert.deepStrictEqual(got, { kept: false, sent: 5, written: true, soon: 0, later: 1, title: 'Slide 1' });
    });

    await t.test('the list is read in one call, thumbnails and a slide that could not be read included', async () => {
      const page = await b.page();
      await page.addInitScript(() => {
        const slides = ['<html><body><p>one</p></body></html>', null, '<html><body><p>three</p></body></html>'];
        const info = (i) => ({ title: ['A', '', 'C'][i], notes: null, transition: null, has_facilitator: false, section: i === 2 ? 'End' : null });
        const calls = [];
        window.calls = calls;
        const H = {
          get_theme_css: () => '', get_global_css: () => '', deck_origin: () => null, deck_file: () => '/d/a.qvnx',
          inline_slide_images: (a) => a.html, get_total_slides: () => slides.length, get_slide: (a) => slides[a.index],
          get_slide_info: (a) => info(a.index),
          get_slide_raw: (a) => ({ html: slides[a.index] || '', title: info(a.index).title, notes: null, transition: null, has_facilitator: false }),
          get_slide_list: (a) => slides.map((html, i) => (a.thumbnails ? { ...info(i), html } : info(i))),
        };
        window.QuorShell = { core: { invoke(cmd, args) {
          calls.push(cmd);
          return Promise.resolve(H[cmd] ? H[cmd](args) : null);
        } } };
      });
      await page.goto(b.base + 'index.html');
      const got = await page.evaluate(async () => {
        await Editor.openEditor({ title: 'Deck', total_slides: 3, theme: null });
        document.getElementById('editor').hidden = false;
        window.calls.length = 0;
        await SlidePanel.refreshSlidePanel();
        const rows = [...document.querySelectorAll('#slide-list .slide-item')];
        return {
          calls: window.calls.filter((c) => /^get_(slide|total)/.test(c)),
          titles: rows.map((r) => r.querySelector('.slide-title').textContent),
          sections: [...document.querySelectorAll('#slide-list .slide-section')].map((h) => h.dataset.name),
          thumbs: rows.map((r) => r.thumbWanted),
        };
      });
      assert.deepStrictEqual(got.calls, ['get_slide_list']);
      assert.deepStrictEqual(got.titles, ['A', 'Slide 2', 'C']);
      assert.deepStrictEqual(got.sections, ['End']);
      assert.deepStrictEqual(got.thumbs, ['<html><body><p>one</p></body></html>', null, '<html><body><p>three</p></body></html>']);
    });
  } finally {
    await b.close();
  }
});
