// The ribbon in a real engine: fitting (the Home panel's leaving order, floors, emptied groups, widening back,
// hidden rows, the More menus as a set) and the collapsible ribbon's overlay, keys and stored state.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const FIXTURE = 'test/browser/fixtures/ribbon.html';

// In the page: lay the ribbon out at a width and say which controls sit in a More.
const helpers = () => {
  window.fitAt = (w) => {
    document.getElementById('host').style.width = typeof w === 'number' ? w + 'px' : w;
    RibbonFit.layout();
  };
  window.shedIn = (tab) => [...document.querySelectorAll(`.ribbon-panel[data-tab="${tab}"] .more-shed [data-shed]`)].map((e) => e.id);
  // Where every sheddable control sits: its parent's id or class and its index there.
  window.places = () => [...document.querySelectorAll('[data-shed]')].map((e) => {
    const p = e.parentElement;
    return [e.id, (p.id || p.className) + ':' + [...p.children].indexOf(e) + ':' + ([...p.parentElement.children].indexOf(p))];
  });
};

test('ribbon fitting', async (t) => {
  const b = await openBrowser();
  const page = await b.page();
  await page.setViewportSize({ width: 1600, height: 700 });
  await page.goto(b.base + FIXTURE);
  await page.evaluate(helpers);
  try {
    await t.test('wide enough for everything: nothing shed, Mores hidden, no panel scrolls, every label shows', async () => {
      const got = await page.evaluate(() => {
        fitAt(3000);
        return {
          shed: document.querySelectorAll('.more-shed [data-shed]').length,
          shownMores: [...document.querySelectorAll('details.group-more')].filter((d) => !d.hidden).length,
          overflowing: document.querySelectorAll('.ribbon-overflowing').length,
          hiddenLabels: document.querySelectorAll('.ribbon-group-label[hidden]').length,
        };
      });
      assert.deepStrictEqual(got, { shed: 0, shownMores: 0, overflowing: 0, hiddenLabels: 0 });
    });

    await t.test('switching tabs never changes the ribbon\'s height; a hidden control stays hidden', async () => {
      const got = await page.evaluate(() => {
        fitAt(3000);
        const heights = [];
        for (const tab of ['home', 'insert', 'edge']) {
          for (const p of document.querySelectorAll('.ribbon-panel')) p.classList.toggle('active', p.dataset.tab === tab);
          heights.push(document.querySelector('.ribbon').getBoundingClientRect().height);
        }
        for (const p of document.querySelectorAll('.ribbon-panel')) p.classList.toggle('active', p.dataset.tab === 'home');
        const shown = [];
        for (const id of ['btn-paste', 'btn-undo', 'btn-cut', 'home-btn-shapes']) {
          const el = document.getElementById(id);
          el.hidden = true;
          shown.push(getComputedStyle(el).display);
          el.hidden = false;
        }
        return { heights, shown };
      });
      assert.ok(got.heights.every((h) => h === got.heights[0]), JSON.stringify(got.heights));
      assert.deepStrictEqual(got.shown, ['none', 'none', 'none', 'none']);
    });

    await t.test('narrowing: one control per group per cycle in leaving order, floors first, each pass ending at the fit', async () => {
      const got = await page.evaluate(() => {
        const panel = document.querySelector('.ribbon-panel[data-tab="home"]');
        // The moves of one pass, in the order made: every control put into a More.
        const watch = new MutationObserver(() => {});
        watch.observe(panel, { childList: true, subtree: true });
        // Whether the panel already fitted when each move was made: never, if every pass stops at the fit.
        let fittedBefore = [];
        const append = Element.prototype.appendChild;
        Element.prototype.appendChild = function (node) {
          if (this.classList && this.classList.contains('more-shed')) fittedBefore.push(panel.scrollWidth <= panel.clientWidth);
          return append.call(this, node);
        };
        const moves = (w) => {
          watch.takeRecords();
          fittedBefore = [];
          fitAt(w);
          const out = [];
          for (const rec of watch.takeRecords()) {
            if (!rec.target.classList || !rec.target.classList.contains('more-shed')) continue;
            for (const n of rec.addedNodes) if (n.id) out.push(n.id);
          }
          return out;
        };
        fitAt(3000);
        const full = panel.scrollWidth;
        const sequence = moves(100);
        const passes = [];
        // Fine steps over the first cycles, coarser ones after.
        for (let w = full + 10; w >= 140; w -= w > full - 300 ? 4 : 30) {
          const m = moves(w);
          passes.push({ w, moves: m, early: fittedBefore.filter(Boolean).length, fits: panel.scrollWidth <= panel.clientWidth, overflowing: panel.classList.contains('ribbon-overflowing'),
            font: ['font-family', 'btn-bold'].filter((id) => !document.getElementById(id).closest('.more-shed')) });
        }
        watch.disconnect();
        Element.prototype.appendChild = append;
        return { sequence, passes };
      });
      assert.deepStrictEqual(got.sequence.slice(0, 6),
        ['btn-cut', 'letter-spacing', 'text-direction', 'shape-outline-label', 'home-select-all', 'btn-save-template']);
      // Stage one keeps the floors (Clipboard, Font, Paragraph and Slide two each, Drawing and Editing one);
      // stage two starts a fresh cycle at Clipboard; in the end every group is empty.
      const STAGE_ONE = ['btn-cut', 'btn-copy', 'btn-undo',
        'letter-spacing', 'text-case', 'btn-clear-format', 'btn-strike', 'text-color', 'text-highlight', 'btn-underline',
        'font-size', 'font-shrink', 'font-grow', 'btn-italic',
        'text-direction', 'line-height', 'para-justify', 'indent-less', 'indent-more', 'para-right', 'number-style',
        'para-center', 'bullet-style',
        'shape-outline-label', 'shape-fill-label', 'home-arrange-menu', 'home-select-all', 'home-replace',
        'btn-save-template', 'btn-delete-slide', 'btn-section', 'btn-duplicate', 'btn-reset-slide'];
      assert.deepStrictEqual([...got.sequence.slice(0, 33)].sort(), [...STAGE_ONE].sort());
      assert.strictEqual(got.sequence[33], 'btn-paste');
      assert.strictEqual(got.sequence.length, 43);
      // Every pass starts from nothing, makes the same moves in the same order and ends as soon as the panel fits.
      let before = -1;
      for (const p of got.passes) {
        assert.deepStrictEqual(p.moves, got.sequence.slice(0, p.moves.length), 'width ' + p.w);
        assert.ok(p.fits || p.moves.length === 43, 'width ' + p.w);
        assert.strictEqual(p.early, 0, 'no move after the fit, width ' + p.w);
        assert.strictEqual(p.overflowing, !p.fits, 'width ' + p.w);
        assert.ok(p.moves.length >= before, 'a narrower window sheds at least as much');
        before = p.moves.length;
        if (p.moves.length <= 33) assert.deepStrictEqual(p.font, ['font-family', 'btn-bold'], 'width ' + p.w);
      }
    });

    await t.test('at every width the fewest controls leave: the panel fits, and with one control fewer shed it would not', async () => {
      const got = await page.evaluate(() => {
        const panel = document.querySelector('.ribbon-panel[data-tab="home"]');
        const shed = () => panel.querySelectorAll('.more-shed [data-shed]').length;
        // How wide the panel's content is, whether or not it fits.
        const extent = () => {
          const left = panel.getBoundingClientRect().left;
          return Math.max(...[...panel.children].map((c) => c.getBoundingClientRect().right - left));
        };
        fitAt(3000);
        const all = panel.querySelectorAll('[data-shed]').length;
        const faults = [];
        let before = { n: 0, extent: extent() };
        for (let w = 1800; w >= 300; w -= 1) {
          fitAt(w);
          const n = shed();
          const fitsNow = panel.scrollWidth <= panel.clientWidth;
          if (!fitsNow && n < all) faults.push(`${w}: overflows with ${n} shed`);
          if (n < before.n) faults.push(`${w}: ${n} shed after ${before.n} at a wider width`);
          // The state one control before this one was the one just seen, wider: it must not have fitted here.
          if (n === before.n + 1 && before.extent <= panel.clientWidth) faults.push(`${w}: ${n} shed where ${before.n} fitted`);
          if (n !== before.n) before = { n, extent: extent() };
        }
        return { faults, most: before.n };
      });
      assert.deepStrictEqual(got.faults, []);
      assert.ok(got.most > 5, 'the sweep went narrow enough to shed: ' + got.most);
    });

    await t.test('an emptied group wears its name; widening takes the name away and puts every control back', async () => {
      const before = await page.evaluate(() => { fitAt(3000); return places(); });
      const narrow = await page.evaluate(() => {
        fitAt(150);
        const group = document.getElementById('para-left').closest('.ribbon-group');
        const more = group.querySelector('details.group-more');
        return {
          collapsed: more.classList.contains('collapsed'),
          name: more.querySelector('.more-name').textContent,
          title: more.querySelector('summary').title,
          labelHidden: group.querySelector('.ribbon-group-label').hidden,
          emptyRowsHidden: [...group.querySelectorAll('.ribbon-row')].every((r) => r.hidden),
        };
      });
      assert.deepStrictEqual(narrow, { collapsed: true, name: 'Paragraph', title: 'Paragraph', labelHidden: true, emptyRowsHidden: true });
      const wide = await page.evaluate(() => {
        fitAt(900);
        fitAt(3000);
        const more = document.getElementById('para-left').closest('.ribbon-group').querySelector('details.group-more');
        return { names: document.querySelectorAll('.more-name').length, title: more.querySelector('summary').title, hidden: more.hidden,
          collapsed: more.classList.contains('collapsed'), places: places() };
      });
      assert.deepStrictEqual([wide.names, wide.title, wide.hidden, wide.collapsed], [0, 'More', true, false]);
      assert.deepStrictEqual(wide.places, before);
    });

    await t.test('hidden rows are never shed, a group without a More never sheds, added swatches leave last first', async () => {
      const got = await page.evaluate(() => {
        fitAt(120);
        const shed = shedIn('edge');
        const hiddenOnly = document.getElementById('g-hidden-only');
        const r = {
          shed,
          fixedRowClass: document.getElementById('size-fixed-row').className,
          hiddenOnlyLabel: hiddenOnly.querySelector('.ribbon-group-label').hidden,
          hiddenOnlyMore: hiddenOnly.querySelector('details').hidden,
        };
        document.getElementById('size-fixed-row').classList.remove('hidden');
        const strip = document.getElementById('variants-strip');
        for (let i = 0; i < 3; i++) {
          const s = document.createElement('button');
          s.id = 'variant-' + i;
          s.className = 'ribbon-strip-tile';
          s.dataset.shed = String(3 - i);
          strip.appendChild(s);
        }
        fitAt(120);
        r.after = shedIn('edge');
        r.variantsMenu = [...document.querySelector('#g-variants [data-more-menu]').children].map((c) => c.className || c.id);
        return r;
      });
      assert.deepStrictEqual(got.shed, ['size-responsive', 'variants-reset']);
      assert.deepStrictEqual([got.fixedRowClass, got.hiddenOnlyLabel, got.hiddenOnlyMore], ['ribbon-row hidden', false, true]);
      assert.deepStrictEqual(got.after, ['size-w', 'size-h', 'size-responsive', 'variant-2', 'variants-reset', 'variant-1', 'variant-0']);
      assert.deepStrictEqual(got.variantsMenu, ['more-shed', 'ribbon-btn']);
      assert.ok(!got.after.includes('sel-pane'));
    });

    await t.test('the Mores as a set: one open, placed 8 px inside the window, kept open over a pass, closed by a click outside or into a frame', async () => {
      await page.setViewportSize({ width: 900, height: 700 });
      const got = await page.evaluate(async () => {
        fitAt('auto'); // the host fills the window
        const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const mores = [...document.querySelectorAll('.ribbon-panel[data-tab="home"] details.group-more')].filter((d) => !d.hidden);
        const first = mores[0];
        const last = mores[mores.length - 1];
        let clicks = 0;
        document.getElementById('below').addEventListener('click', () => { clicks += 1; });
        first.querySelector('summary').click();
        await frame();
        const firstMenu = first.querySelector('[data-more-menu]').getBoundingClientRect();
        last.querySelector('summary').click();
        await frame();
        const lastMenu = last.querySelector('[data-more-menu]').getBoundingClientRect();
        const r = { firstLeft: firstMenu.left, lastRight: lastMenu.right, vw: innerWidth, firstOpen: first.open, lastOpen: last.open };
        RibbonFit.layout();
        r.keptOpen = last.open;
        document.getElementById('below').click();
        r.closedByOutside = !last.open;
        r.clicks = clicks;
        return r;
      });
      assert.ok(got.firstLeft >= 8 - 0.5, String(got.firstLeft));
      assert.ok(got.lastRight <= got.vw - 8 + 0.5, `${got.lastRight} of ${got.vw}`);
      assert.deepStrictEqual([got.firstOpen, got.lastOpen, got.keptOpen, got.closedByOutside, got.clicks], [false, true, true, true, 1]);
      // A click into the slide frame never reaches the page as a click: the window's blur closes the More.
      await page.evaluate(() => {
        const more = [...document.querySelectorAll('details.group-more')].find((d) => !d.hidden);
        more.open = true;
        window.theMore = more;
      });
      await page.click('#frame');
      await page.waitForFunction(() => !window.theMore.open);
    });

    await t.test('Escape closes the innermost open details first and yields to a handler that claimed the key', async () => {
      const got = await page.evaluate(() => {
        fitAt(700);
        const more = [...document.querySelectorAll('.ribbon-panel[data-tab="home"] details.group-more')].find((d) => !d.hidden);
        const inner = document.createElement('details');
        inner.innerHTML = '<summary>Inner</summary><p>inside</p>';
        more.querySelector('[data-more-menu]').appendChild(inner);
        more.open = true;
        inner.open = true;
        const press = (init) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true, ...init }));
        const r = {};
        press({ isComposing: true });
        r.composing = [more.open, inner.open];
        const claim = (e) => e.preventDefault();
        document.body.addEventListener('keydown', claim);
        press();
        r.claimed = [more.open, inner.open];
        document.body.removeEventListener('keydown', claim);
        press();
        r.first = [more.open, inner.open, document.activeElement === inner.querySelector('summary')];
        press();
        r.second = [more.open, document.activeElement === more.querySelector('summary')];
        inner.remove();
        return r;
      });
      assert.deepStrictEqual(got, { composing: [true, true], claimed: [true, true], first: [true, false, true], second: [false, true] });
    });

    await t.test('a gallery whose menu button sits in a More still opens from there', async () => {
      const got = await page.evaluate(() => {
        RibbonGallery.create({
          expander: document.getElementById('home-btn-arrange'),
          panel: document.getElementById('home-arrange-gallery'),
          items: [{ id: 'front', name: 'Bring to front', icon: '' }],
          idPrefix: 'arrange-',
          onPick: () => {},
        });
        fitAt(3000);
        const panel = document.querySelector('.ribbon-panel[data-tab="home"]');
        let w = panel.scrollWidth;
        while (!document.getElementById('home-arrange-menu').closest('.more-shed') && w > 100) fitAt(w -= 4);
        const more = document.getElementById('home-arrange-menu').closest('details');
        more.open = true;
        document.getElementById('home-btn-arrange').click();
        return { open: !document.getElementById('home-arrange-gallery').classList.contains('hidden'), moreOpen: more.open,
          tile: !!document.getElementById('tile-arrange-front') };
      });
      assert.deepStrictEqual(got, { open: true, moreOpen: true, tile: true });
    });
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await b.close();
  }
});

// The application's tab handler, as the editor attaches it before the collapse: the clicked tab and its panel
// become the only active ones; the File tab changes nothing in the strip.
const tabHandlers = () => {
  for (const tab of document.querySelectorAll('.ribbon-tab')) {
    tab.addEventListener('click', () => {
      if (tab.dataset.tab === 'file') return;
      for (const x of document.querySelectorAll('.ribbon-tab, .ribbon-panel')) x.classList.toggle('active', x.dataset.tab === tab.dataset.tab);
    });
  }
  document.getElementById('host').style.width = 'auto';
};

test('ribbon collapse', async (t) => {
  const b = await openBrowser();
  const open = async (stored) => {
    const page = await b.page();
    await page.setViewportSize({ width: 1400, height: 700 });
    await page.addInitScript((v) => {
      if (v === null) localStorage.removeItem('quorvine.ribbonCollapsed');
      else localStorage.setItem('quorvine.ribbonCollapsed', v);
    }, stored);
    await page.goto(b.base + FIXTURE);
    await page.evaluate(tabHandlers);
    await page.evaluate(() => {
      window.changes = [];
      window.h = QuorRibbonCollapse.init({ storageKey: 'quorvine.ribbonCollapsed', onChange: (s) => changes.push(s) });
      window.ribbon = document.querySelector('.ribbon');
      window.content = document.querySelector('.ribbon-content');
      window.wait = () => new Promise((r) => setTimeout(r, 10));
    });
    return page;
  };
  const state = (page) => page.evaluate(() => ({
    collapsed: h.isCollapsed(), open: h.isOpen(), cls: ribbon.className,
    inert: content.hasAttribute('inert'), hidden: content.getAttribute('aria-hidden'),
    stored: localStorage.getItem('quorvine.ribbonCollapsed'),
  }));
  try {
    await t.test('the stored state at start; every change stores it; the button says what it will do', async () => {
      for (const [stored, collapsed] of [['1', true], ['0', false], [null, false], ['yes', false]]) {
        const page = await open(stored);
        const s = await state(page);
        assert.deepStrictEqual([s.collapsed, s.stored], [collapsed, stored], String(stored));
        await page.close();
      }
      const page = await open(null);
      const button = () => page.evaluate(() => {
        const btn = document.querySelector('.ribbon-collapse-btn');
        return [btn.getAttribute('aria-expanded'), btn.getAttribute('aria-label'), btn.title, btn.parentElement === content,
          btn.getAttribute('aria-controls')];
      });
      assert.deepStrictEqual(await button(), ['true', 'Collapse the ribbon', 'Collapse the ribbon (Ctrl+F1)', true, 'ribbon-content']);
      const second = await page.evaluate(() => QuorRibbonCollapse.init({}) === h && document.querySelectorAll('.ribbon-collapse-btn').length);
      assert.strictEqual(second, 1);
      await page.click('.ribbon-collapse-btn');
      assert.deepStrictEqual(await state(page), { collapsed: true, open: false, cls: 'ribbon is-collapsed', inert: true, hidden: 'true', stored: '1' });
      assert.deepStrictEqual(await button(), ['false', 'Expand the ribbon', 'Keep the ribbon open (Ctrl+F1)', true, 'ribbon-content']);
      await page.evaluate(() => h.expand());
      assert.strictEqual((await state(page)).stored, '0');
      assert.deepStrictEqual(await page.evaluate(() => changes.map((c) => [c.collapsed, c.open])), [[true, false], [false, false]]);
      await page.close();
    });

    await t.test('collapsed: a tab drops its panel over the document, which does not move', async () => {
      const page = await open('1');
      const top = () => page.evaluate(() => document.getElementById('below').getBoundingClientRect().top);
      const before = await top();
      await page.click('.ribbon-tab[data-tab="insert"]');
      const up = await page.evaluate(() => ({ open: h.isOpen(), active: document.querySelector('.ribbon-panel.active').dataset.tab,
        visible: getComputedStyle(document.querySelector('.ribbon-panel.active')).visibility, hidden: content.getAttribute('aria-hidden') }));
      assert.deepStrictEqual(up, { open: true, active: 'insert', visible: 'visible', hidden: 'false' });
      assert.strictEqual(await top(), before);
      await page.click('.ribbon-tab[data-tab="edge"]');
      assert.deepStrictEqual(await page.evaluate(() => [h.isOpen(), document.querySelector('.ribbon-panel.active').dataset.tab]), [true, 'edge']);
      await page.click('.ribbon-tab[data-tab="edge"]');
      assert.strictEqual((await state(page)).open, false);
      await page.click('.ribbon-tab[data-tab="file"]');
      assert.strictEqual((await state(page)).open, false);
      await page.dblclick('.ribbon-tab[data-tab="file"]');
      assert.strictEqual((await state(page)).collapsed, true);
      await page.dblclick('.ribbon-tab[data-tab="insert"]');
      assert.deepStrictEqual([(await state(page)).collapsed, (await state(page)).open], [false, false]);
      await page.close();
    });

    await t.test('commands lower the overlay; lists, fields, popups and summaries leave it up; a choice lowers it', async () => {
      const page = await open('1');
      const raise = async () => {
        if (!(await page.evaluate(() => h.isOpen()))) await page.click('.ribbon-tab[data-tab="insert"]');
        return page.evaluate(() => h.isOpen());
      };
      const after = (sel) => page.evaluate(async (s) => {
        document.querySelector(s).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
        await wait();
        return h.isOpen();
      }, sel);
      const cases = [['#ins-picture', false], ['#ins-duration', true], ['#ins-width', true]];
      for (const [sel, stays] of cases) {
        assert.strictEqual(await raise(), true);
        assert.strictEqual(await after(sel), stays, sel);
      }
      assert.strictEqual(await page.evaluate(async () => {
        const sel = document.getElementById('ins-duration');
        sel.dispatchEvent(new Event('change', { bubbles: true }));
        await wait();
        return h.isOpen();
      }), false);
      // A shed control clicked inside a More: the More closes, then the overlay goes down.
      await page.setViewportSize({ width: 150, height: 700 });
      await page.evaluate(() => RibbonFit.layout());
      assert.strictEqual(await raise(), true);
      const shed = await page.evaluate(async () => {
        const more = document.querySelector('.ribbon-panel[data-tab="insert"] details.group-more');
        more.querySelector('summary').click();
        await wait();
        const up = h.isOpen();
        const control = more.querySelector('.more-shed .ribbon-tile');
        control.click();
        await wait();
        return { up, moreOpen: more.open, open: h.isOpen(), had: !!control };
      });
      assert.deepStrictEqual(shed, { up: true, moreOpen: false, open: false, had: true });
      // A command whose handler leaves a popup open keeps the overlay up.
      assert.strictEqual(await raise(), true);
      assert.strictEqual(await page.evaluate(async () => {
        const pic = document.getElementById('ins-picture');
        pic.setAttribute('aria-expanded', 'false');
        pic.addEventListener('click', () => { pic.setAttribute('aria-haspopup', 'true'); pic.setAttribute('aria-expanded', 'true'); }, { once: true });
        pic.dispatchEvent(new MouseEvent('click', { bubbles: true }));
        await wait();
        return h.isOpen();
      }), true);
      await page.close();
    });

    await t.test('keys: Escape one level at a time, Ctrl+F1 anywhere, Enter on a tab focuses its first control', async () => {
      const page = await open('1');
      await page.setViewportSize({ width: 150, height: 700 });
      await page.evaluate(() => RibbonFit.layout());
      await page.focus('.ribbon-tab[data-tab="insert"]');
      await page.keyboard.press('Enter');
      const first = await page.evaluate(() => {
        const panel = document.querySelector('.ribbon-panel.active');
        const want = [...panel.querySelectorAll('button, input, select, summary')].find((e) => e.getClientRects().length);
        return [h.isOpen(), panel.dataset.tab, document.activeElement === want];
      });
      assert.deepStrictEqual(first, [true, 'insert', true]);
      await page.focus('.ribbon-panel.active details.group-more > summary');
      await page.keyboard.press('Enter'); // opens the More
      assert.strictEqual(await page.evaluate(() => !!document.querySelector('.ribbon-panel.active details.group-more[open]')), true);
      await page.keyboard.press('Escape');
      assert.deepStrictEqual(await page.evaluate(() => [h.isOpen(), document.activeElement.tagName, document.querySelector('details[open]')]), [true, 'SUMMARY', null]);
      await page.keyboard.press('Escape');
      assert.deepStrictEqual(await page.evaluate(() => [h.isOpen(), document.activeElement.dataset.tab]), [false, 'insert']);
      await page.focus('#doc-field');
      await page.keyboard.press('Control+Shift+F1');
      assert.strictEqual((await state(page)).collapsed, true);
      await page.keyboard.press('Control+F1');
      assert.strictEqual((await state(page)).collapsed, false);
      await page.keyboard.press('Control+F1');
      assert.strictEqual((await state(page)).collapsed, true);
      // Tab from the tab strip never walks into the hidden panel.
      await page.focus('.ribbon-tab[data-tab="edge"]');
      await page.keyboard.press('Tab');
      assert.strictEqual(await page.evaluate(() => content.contains(document.activeElement)), false);
      // The button had focus when collapsing: focus goes to the active tab.
      await page.evaluate(() => h.expand());
      await page.focus('.ribbon-collapse-btn');
      await page.keyboard.press('Enter');
      assert.deepStrictEqual(await page.evaluate(() => [h.isCollapsed(), document.activeElement.classList.contains('active')]), [true, true]);
      assert.deepStrictEqual(await page.evaluate(() => [h.handleKey(new KeyboardEvent('keydown', { key: 'a' })),
        h.handleKey(new KeyboardEvent('keydown', { key: 'F1', ctrlKey: true, cancelable: true }))]), [false, true]);
      await page.close();
    });

    await t.test('a press outside lowers the overlay without moving focus; init without a ribbon answers null', async () => {
      const page = await open('1');
      await page.focus('#doc-field');
      await page.evaluate(() => h.open());
      await page.click('#doc-field');
      assert.deepStrictEqual(await page.evaluate(() => [h.isOpen(), document.activeElement.id]), [false, 'doc-field']);
      assert.strictEqual(await page.evaluate(() => QuorRibbonCollapse.init({ ribbon: '#nothing' })), null);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });
  } finally {
    await b.close();
  }
});
