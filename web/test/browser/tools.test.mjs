// The editing tools' DOM pieces in a real engine, each against small stand-ins for the selection, the body
// source, the back end and the models: arrangement, formatting, painter and clipboard, handles, the View
// tab, the sorter, Find and Replace, Layout and Reset.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

let b;
let page;
test.before(async () => {
  b = await openBrowser();
});
test.after(async () => {
  await b.close();
});
test.beforeEach(async () => {
  page = await b.page('test/browser/fixtures/tools.html');
  // The stand-ins: a body held as text, a selection of descriptions, toasts and a deck in memory.
  await page.evaluate(() => {
    const S = (window.S = { body: '', selected: [], toasts: [], writes: 0, inserted: [], saved: [] });
    S.selection = {
      list: () => S.selected,
      primary: () => (S.selected.length === 1 ? S.selected[0] : null),
      select: (paths) => { S.selectedPaths = paths; },
      clear: () => { S.selected = []; },
    };
    S.source = {
      getBody: () => S.body,
      setBody: (text, opts) => { S.body = text; S.writes += 1; S.lastSelect = opts && opts.select; },
      insertNear: (markup) => { S.inserted.push(markup); },
    };
    S.toast = (text, kind) => S.toasts.push([text, kind]);
    S.el = (id) => document.getElementById(id);
    const slide = { x: 0, y: 0, width: 1000, height: 562.5 };
    S.desc = (path, rect, extra) => ({ path, rect, slide, transform: 'none', vmin: 5.625, computed: {}, ...extra });
  });
});
test.afterEach(async () => {
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test('align, group and order write one edit each through the body source', async () => {
  const out = await page.evaluate(() => {
    S.body = '<div class="slide"><p style="top: 0">A</p><p data-qv-group="g1">B</p><h2>C</h2></div>';
    const arrange = ArrangeCommands.create({ el: S.el, selection: S.selection, source: S.source, toast: S.toast, designWidth: () => 1920,
      parseBody: (t) => new DOMParser().parseFromString('<body>' + t, 'text/html').body });
    const r = [];
    // One object and "To selection" is refused; nothing selected says so.
    S.selected = [];
    S.el('arr-align-left').click();
    S.selected = [S.desc([0, 0], { x: 100, y: 10, width: 50, height: 20 })];
    S.el('arr-align-to').value = 'selection';
    S.el('arr-align-left').click();
    S.el('arr-align-to').value = 'slide';
    S.el('arr-align-left').click();
    r.push(S.body);
    // Two boxes aligned left to the slide: each moves by its own offset, in one edit.
    S.selected = [S.desc([0, 0], { x: 100, y: 10, width: 50, height: 20 }, { transform: 'translate(-17.78vmin, 0vmin)' }),
      S.desc([0, 2], { x: 300, y: 50, width: 80, height: 20 })];
    const before = S.writes;
    S.el('arr-align-left').click();
    r.push(S.writes - before, S.body);
    // Group: the name avoids g1, which is in use; then Bring to front.
    S.el('arr-group').click();
    r.push(S.body);
    S.selected = [S.desc([0, 1], { x: 0, y: 0, width: 5, height: 5 })];
    S.el('arr-front').click();
    r.push(S.body, JSON.stringify(S.lastSelect));
    arrange.sync();
    r.push(S.el('arr-w').value, S.el('arr-x').value, S.el('arr-group').disabled);
    S.el('arr-pane').click();
    r.push([...document.querySelectorAll('#selection-pane .selection-row')].map((e) => e.textContent + (e.classList.contains('current') ? '*' : '')));
    return { r, toasts: S.toasts };
  });
  assert.deepStrictEqual(out.toasts.slice(0, 2), [['Select an object on the slide first', 'info'], ['Select two or more objects to align them to each other', 'info']]);
  assert.strictEqual(out.r[0], '<div class="slide"><p style="top: 0; transform: translate(-17.78vmin, 0vmin)">A</p><p data-qv-group="g1">B</p><h2>C</h2></div>');
  assert.strictEqual(out.r[1], 1);
  assert.strictEqual(out.r[2], '<div class="slide"><p style="top: 0; transform: translate(-35.56vmin, 0vmin)">A</p><p data-qv-group="g1">B</p><h2 style="transform: translate(-53.33vmin, 0vmin)">C</h2></div>');
  assert.strictEqual(out.r[3], '<div class="slide"><p style="top: 0; transform: translate(-35.56vmin, 0vmin)" data-qv-group="g2">A</p><p data-qv-group="g1">B</p><h2 style="transform: translate(-53.33vmin, 0vmin)" data-qv-group="g2">C</h2></div>');
  assert.deepStrictEqual(out.toasts.slice(2), [['Grouped 2 objects', 'success']]);
  assert.strictEqual(out.r[4], '<div class="slide"><p style="top: 0; transform: translate(-35.56vmin, 0vmin)" data-qv-group="g2">A</p><h2 style="transform: translate(-53.33vmin, 0vmin)" data-qv-group="g2">C</h2><p data-qv-group="g1">B</p></div>');
  assert.strictEqual(out.r[5], '[[0,2]]');
  assert.deepStrictEqual(out.r.slice(6, 9), ['10', '0', true]);
  // The stand-in selection still names [0, 1], which now holds the heading.
  assert.deepStrictEqual(out.r[9], ['div ACB', 'p A', 'h2 C*', 'p B']);
});

test('bold from the ribbon, a numbering style, clearing and the Selection box', async () => {
  const out = await page.evaluate(() => {
    S.body = '<div class="slide"><p style="color: red; width: 9vmin">Hi</p><ul><li>x</li></ul></div>';
    let range = null;
    const fmt = FormatCommands.create({ el: S.el, selection: S.selection, source: S.source, codeRange: () => range, toast: S.toast,
      invoke: async () => null, prompt: async () => null, pxPerVmin: () => 10 });
    const r = [];
    S.el('btn-bold').click();
    S.selected = [S.desc([0, 0], { x: 0, y: 0, width: 10, height: 10 }, { computed: { fontWeight: '400', fontSize: '21.8px', fontFamily: '"Playfair Display", serif' }, text: 'Hi', name: 'Text', classes: [], childCount: 0 })];
    S.el('btn-bold').click();
    r.push(S.body);
    S.el('font-grow').click();
    r.push(S.body);
    S.el('btn-clear-format').click();
    r.push(S.body);
    fmt.sync();
    r.push(S.el('font-family').value, S.el('font-family').selectedOptions[0].textContent, S.el('font-size').value);
    r.push([...document.querySelectorAll('#inspector-body dd')].map((d) => d.textContent));
    S.selected = [S.desc([0, 1, 0], { x: 0, y: 0, width: 10, height: 10 })];
    const ns = S.el('number-style');
    ns.value = 'decimal';
    ns.dispatchEvent(new Event('change'));
    r.push(S.body);
    // Text highlighted in a code pane wins: it is wrapped instead.
    let replaced = null;
    range = { text: 'word', replace: (t) => { replaced = t; } };
    S.el('btn-bold').click();
    r.push(replaced);
    return { r, toasts: S.toasts };
  });
  assert.deepStrictEqual(out.toasts[0], ['Select some text, or click an element on the canvas', 'info']);
  assert.strictEqual(out.r[0], '<div class="slide"><p style="color: red; width: 9vmin; font-weight: 700">Hi</p><ul><li>x</li></ul></div>');
  assert.strictEqual(out.r[1], '<div class="slide"><p style="color: red; width: 9vmin; font-weight: 700; font-size: 2.6vmin">Hi</p><ul><li>x</li></ul></div>');
  assert.strictEqual(out.r[2], '<div class="slide"><p style="width: 9vmin">Hi</p><ul><li>x</li></ul></div>');
  assert.deepStrictEqual(out.r.slice(3, 6), ['Playfair Display', 'Playfair Display', '2.2vmin']);
  assert.deepStrictEqual(out.r[6], ['Text', '10 × 10', '0', 'Hi']);
  assert.strictEqual(out.r[7], '<div class="slide"><p style="width: 9vmin">Hi</p><ol style="--qv-number-style: decimal"><li>x</li></ol></div>');
  assert.strictEqual(out.r[8], '<strong>word</strong>');
  assert.deepStrictEqual(out.toasts.slice(1), [['Formatting cleared', 'success']]);
});

test('format painter paints once or until stopped; copy and paste carry fresh groups', async () => {
  const out = await page.evaluate(async () => {
    S.body = '<div><h1 style="color: navy">T</h1><p>a</p><p>b</p><i data-qv-group="g1">x</i><i data-qv-group="g1">y</i></div>';
    const cursor = [];
    const el = ElementCommands.create({ el: S.el, selection: S.selection, source: S.source,
      code: { range: () => null, focused: () => false, insertAtCursor: () => {} },
      systemClipboard: { writeText: async () => {}, readText: async () => { throw new Error('no'); } },
      toast: S.toast, invoke: async () => null, setCopyCursor: (on) => cursor.push(on), pictureStyle: 'width: 40vmin' });
    const r = [];
    const heading = S.desc([0, 0], null, { computed: { color: 'rgb(0, 0, 128)', fontSize: '45px' }, vmin: 9 });
    S.selected = [heading];
    // A double click: two clicks (start, stop) and the double click itself keeps painting.
    S.el('btn-format-painter').click();
    S.el('btn-format-painter').click();
    S.el('btn-format-painter').dispatchEvent(new MouseEvent('dblclick'));
    r.push(S.el('btn-format-painter').getAttribute('aria-pressed'));
    // The report after the copy is the copied element: not a paint.
    r.push(el.selectionReported(heading));
    const p1 = S.desc([0, 1], null, { computed: { color: 'rgb(0, 0, 0)', fontSize: '16px' } });
    r.push(el.selectionReported(p1), el.selectionReported(p1));
    r.push(el.selectionReported(S.desc([0, 2], null, { computed: { color: 'rgb(0, 0, 128)', fontSize: '16px' } })));
    r.push(S.body, el.stopPainter(), el.stopPainter(), JSON.stringify(cursor));
    S.selected = [S.desc([0, 4], null), S.desc([0, 3], null)];
    await el.copyElement({});
    await el.pasteElement();
    r.push(el.clipboard, S.inserted[0]);
    await el.copyElement({ cut: true });
    r.push(S.body, S.selected.length);
    return { r, toasts: S.toasts };
  });
  assert.deepStrictEqual(out.r.slice(0, 5), ['true', false, true, false, true]);
  // The heading's size goes in vmin; the second paragraph already had the colour, so none is written.
  assert.strictEqual(out.r[5], '<div><h1 style="color: navy">T</h1><p style="color: navy; font-size: 5vmin">a</p><p style="font-size: 5vmin">b</p><i data-qv-group="g1">x</i><i data-qv-group="g1">y</i></div>');
  assert.deepStrictEqual(out.r.slice(6, 9), [true, false, '[true,false,true,false]']);
  assert.strictEqual(out.r[9], '<i data-qv-group="g1">x</i>\n<i data-qv-group="g1">y</i>');
  assert.strictEqual(out.r[10], '<i data-qv-group="g2">x</i>\n<i data-qv-group="g2">y</i>');
  assert.strictEqual(out.r[11], '<div><h1 style="color: navy">T</h1><p style="color: navy; font-size: 5vmin">a</p><p style="font-size: 5vmin">b</p></div>');
  assert.strictEqual(out.r[12], 0);
  assert.deepStrictEqual(out.toasts.map((t) => t[0]), ['Format copied. Click an object to paint it', 'Format copied. Click objects to paint them, Escape to stop',
    'Element copied', 'Element pasted', 'Element cut']);
});

test('a handle drag is shown while it runs and written once when it ends', async () => {
  const out = await page.evaluate(() => {
    const calls = [];
    const sel = { rect: { x: 100, y: 100, width: 200, height: 100 }, transform: 'rotate(30deg)' };
    const m = Manipulate.createManipulator(S.el('canvas-overlay'), {
      getSelection: () => sel, getViewport: () => ({ width: 1000, height: 500 }),
      onBegin: (k) => calls.push(['begin', k]), onResize: (s, a) => calls.push(['resize', s, a]), onMove: (s) => calls.push(['move', s]),
      onCommit: () => calls.push(['commit']), onCancel: () => calls.push(['cancel']),
    });
    m.refresh();
    const se = document.querySelector('.manip-se');
    const at = [se.style.left, se.style.top];
    const o = S.el('canvas-overlay').getBoundingClientRect();
    const x = o.left + 300;
    const y = o.top + 200;
    se.dispatchEvent(new PointerEvent('pointerdown', { clientX: x, clientY: y, bubbles: true }));
    const active = document.body.classList.contains('manip-active');
    document.dispatchEvent(new PointerEvent('pointermove', { clientX: x + 40, clientY: y + 10, bubbles: true }));
    const during = [se.style.left, se.style.top, calls.length];
    document.dispatchEvent(new PointerEvent('pointerup', { clientX: x + 40, clientY: y + 10, bubbles: true }));
    // A press that does not move cancels.
    se.dispatchEvent(new PointerEvent('pointerdown', { clientX: x, clientY: y, bubbles: true }));
    document.dispatchEvent(new PointerEvent('pointerup', { clientX: x, clientY: y, bubbles: true }));
    m.moveBy(0, 0);
    m.moveBy(10, 0);
    return { at, active, during, calls, after: document.body.classList.contains('manip-active') };
  });
  assert.deepStrictEqual(out.at, ['300px', '200px']);
  assert.strictEqual(out.active, true);
  assert.deepStrictEqual(out.during, ['340px', '210px', 1]);
  assert.strictEqual(out.after, false);
  assert.deepStrictEqual(out.calls, [
    ['begin', 'resize'],
    ['resize', { width: '48vmin', height: '22vmin' }, { x: { edge: 'left', at: 100 }, y: { edge: 'top', at: 100 } }],
    ['commit'],
    ['begin', 'resize'], ['cancel'],
    ['move', { transform: 'translate(2vmin, 0vmin) rotate(30deg)' }], ['commit'],
  ]);
});

test('the View tab lays out the frame, steps the zoom, stores switches and moves the notes', async () => {
  const out = await page.evaluate(async () => {
    const settings = [];
    let mode = 'visual';
    const view = ViewControls.create({ el: S.el, invoke: async (cmd, a) => (cmd === 'set_setting' ? settings.push(a) : null),
      setEditMode: (m) => { mode = m; }, editMode: () => mode, size: () => ({ mode: 'fixed', width: 1024, height: 768 }), log: () => {} });
    await view.loadPrefs();
    const frame = S.el('canvas-frame');
    const r = [];
    view.layoutCanvas();
    r.push(frame.style.width, frame.style.height, S.el('view-zoom').value, S.el('zoom-fit-slide').getAttribute('aria-pressed'));
    S.el('zoom-in').click();
    r.push(frame.style.width, S.el('view-zoom').value);
    S.el('zoom-out').click();
    S.el('zoom-out').click();
    r.push(S.el('view-zoom').value, [...S.el('view-zoom').options].map((x) => x.value).includes('87'));
    // The ruler switch: stored, rulers drawn, room made.
    S.el('guide-ruler').checked = true;
    S.el('guide-ruler').dispatchEvent(new Event('change'));
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    r.push(S.el('canvas-stack').classList.contains('with-ruler'), !!S.el('ruler-h') && !S.el('ruler-h').hidden, JSON.parse(settings[0].value).ruler);
    // Notes off and on again: the field moves with its text.
    S.el('slide-notes').value = 'typed words';
    S.el('panel-notes').click();
    r.push(S.el('slide-notes').parentNode.id, S.el('slide-notes').value, S.el('panel-notes').getAttribute('aria-checked'));
    S.el('panel-notes').click();
    r.push(S.el('slide-notes').parentNode.id, document.querySelector('label[for="slide-notes"]').hidden);
    // Preview turns the split off and the sorter hides the editor.
    S.el('view-split').click();
    r.push(mode, S.el('view-split').getAttribute('aria-pressed'));
    S.el('view-preview').click();
    r.push(mode, S.el('view-preview').getAttribute('aria-pressed'));
    // Console lines: at most 500, errors counted.
    view.setPref('console', true);
    for (let i = 0; i < 502; i += 1) view.addConsoleLine({ level: i % 2 ? 'log' : 'error', text: 'line ' + i });
    r.push(S.el('console-log').children.length, S.el('console-log').firstChild.textContent, S.el('console-count').textContent);
    view.resetConsole();
    r.push(S.el('console-log').textContent);
    // Snap with guides: a box dragged near the centre lands centred.
    view.setPref('snap', true);
    view.setPref('guides', true);
    view.setZoom({ pct: 50 });
    const d = view.snap('move', '', { x: 10, y: 10, width: 100, height: 50 }, 195, 0);
    r.push(10 + d.dx + 50);
    return r;
  });
  // 4:3 page at fit slide in a 1000 × 700 pane: the height limits (668 / 768).
  assert.deepStrictEqual(out.slice(0, 4), ['891px', '668px', '87', 'true']);
  assert.deepStrictEqual(out.slice(4, 6), ['1024px', '100']);
  assert.deepStrictEqual(out.slice(6, 8), ['67', false]);
  assert.deepStrictEqual(out.slice(8, 11), [true, true, true]);
  assert.deepStrictEqual(out.slice(11, 14), ['notes-home', 'typed words', 'false']);
  assert.deepStrictEqual(out.slice(14, 16), ['notes-host', true]);
  assert.deepStrictEqual(out.slice(16, 20), ['split', 'true', 'visual', 'true']);
  assert.deepStrictEqual(out.slice(20, 23), [500, 'line 2', '250 errors']);
  assert.strictEqual(out[23], "Nothing printed. Anything the slide's scripts log or throw shows up here.");
  assert.strictEqual(out[24], 256);
});

// A deck in memory and a small find model of the same shape as the real one (text field only).
async function deckAndModel(slides) {
  await page.evaluate((list) => {
    S.deck = list.map((html, i) => ({ html, title: 'Slide ' + (i + 1), notes: '', transition: null }));
    S.invoke = async (cmd, a) => {
      if (cmd === 'get_total_slides') return S.deck.length;
      if (cmd === 'get_slide_raw') return { ...S.deck[a.index] };
      if (cmd === 'get_slide') return S.deck[a.index].html;
      if (cmd === 'get_slide_info') return { title: S.deck[a.index].title, section: a.index === 1 ? 'Part two' : null };
      if (cmd === 'save_slide') {
        S.saved.push(a);
        S.deck[a.index] = { ...S.deck[a.index], html: a.html };
        return null;
      }
      throw new Error('unknown ' + cmd);
    };
    const hits = (t, q) => {
      const out = [];
      for (let at = t.indexOf(q); q && at >= 0; at = t.indexOf(q, at + q.length)) out.push(at);
      return out;
    };
    S.model = {
      findInDeck(slides, q) {
        const rows = [];
        slides.forEach((s, slide) => hits(s.html, q).forEach((at, occurrence) => rows.push({ slide, field: 'text', occurrence,
          before: s.html.slice(Math.max(0, at - 5), at), match: q, after: s.html.slice(at + q.length, at + q.length + 5) })));
        return { rows, total: rows.length };
      },
      replaceInDeck(slides, q, r, o, where) {
        let count = 0;
        const changed = [];
        const out = slides.map((s, i) => {
          if (where && where.slide !== i) return s;
          let n = -1;
          const html = s.html.split(q).reduce((acc, part, k) => {
            if (k === 0) return part;
            n += 1;
            const take = !where || where.occurrence === n;
            if (take) count += 1;
            return acc + (take ? r : q) + part;
          });
          if (html === s.html) return s;
          changed.push(i);
          return { ...s, html };
        });
        return { slides: out, count, changed };
      },
    };
  }, slides);
}

test('Find and Replace: search, Replace all with its question and toast, a stale row refused', async () => {
  await deckAndModel(['<p>cat and cat</p>', '<p>dog</p>', '<p>cat</p>']);
  const out = await page.evaluate(async () => {
    const asked = [];
    let answer = true;
    let after = 0;
    const dlg = FindDialog.create({ modal: S.el('find-modal'), invoke: S.invoke, model: S.model, commitPanes: async () => true,
      currentSlide: () => 0, openSlide: () => {}, afterWrite: async () => { after += 1; }, toast: S.toast,
      confirm: async (q, o) => { asked.push([q, o.message, o.ok]); return answer; }, effectsCss: () => '', selectionText: () => 'cat', delayMs: 0 });
    dlg.open();
    await new Promise((r) => setTimeout(r, 50));
    const r = [S.el('find-query').value, S.el('find-status').textContent, S.el('find-results').children.length,
      S.el('find-results').querySelector('.find-row-go').textContent, S.el('find-replace-all').disabled];
    // A row listed before its slide changed is refused by its Replace button.
    S.deck[0] = { ...S.deck[0], html: '<p>cat</p>' };
    S.el('find-results').children[1].querySelector('.find-row-replace').click();
    await new Promise((res) => setTimeout(res, 50));
    r.push(S.saved.length, S.el('find-status').textContent);
    S.el('find-replacement').value = 'lion';
    answer = false;
    S.el('find-replace-all').click();
    await new Promise((res) => setTimeout(res, 50));
    r.push(S.saved.length);
    answer = true;
    S.el('find-replace-all').click();
    await new Promise((res) => setTimeout(res, 50));
    r.push(S.saved.map((s) => [s.index, s.html, s.notes, 'effectsCss' in s]), S.el('find-status').textContent, after);
    // With nothing left to replace, the search runs again without asking.
    S.el('find-replace-all').click();
    await new Promise((res) => setTimeout(res, 50));
    return { r, asked, toasts: S.toasts };
  });
  assert.deepStrictEqual(out.r.slice(0, 5), ['cat', '3 matches in 2 slides', 3, 'Slide 1 · Text<p>cat and ', false]);
  assert.deepStrictEqual(out.r.slice(5, 7), [0, '2 matches in 2 slides']);
  assert.strictEqual(out.r[7], 0);
  assert.deepStrictEqual(out.r[8], [[0, '<p>lion</p>', null, true], [2, '<p>lion</p>', null, true]]);
  assert.strictEqual(out.r[9], 'Replaced 2 in 2 slides. No matches.');
  assert.strictEqual(out.r[10], 1);
  assert.deepStrictEqual(out.asked, [['Replace 2 matches in 2 slides?', 'Undo cannot bring them back.', 'Replace'],
    ['Replace 2 matches in 2 slides?', 'Undo cannot bring them back.', 'Replace']]);
  assert.deepStrictEqual(out.toasts, [['That slide has changed, so the list was updated', 'info'], ['Replaced 2 matches in 2 slides', 'success']]);
});

test('Layout applies a template to the picked slides and Reset says which had none', async () => {
  await deckAndModel(['<html><head><style>.own { top: 0 }</style></head><body><div class="slide"><h1 data-qv-role="title">A</h1></div></body></html>',
    '<html><head></head><body><div class="slide"><p>B</p></div></body></html>',
    '<html><head></head><body><div class="slide" data-qv-layout="Title">C</div></body></html>']);
  const out = await page.evaluate(async () => {
    const model = {
      knownRules: () => new Set(),
      samplesOf: () => new Set(),
      apply: (oldBody, layoutBody, name) => ({ body: `<div data-qv-layout="${name}">${oldBody.replace(/<[^>]+>/g, '').trim()}</div>`, moved: 1, kept: oldBody.includes('<p>') ? 1 : 0 }),
      mergeCss: (old, lay) => [lay.trim(), old.trim()].filter(Boolean).join('\n'),
      layoutOf: (body) => (/data-qv-layout="([^"]+)"/.exec(body) || [])[1] || null,
    };
    const templates = [{ name: 'Title', html: '<html><head><style>.t { }</style></head><body><div class="slide"></div></body></html>' }];
    let picked = [2, 0, 1, 7];
    const dlg = LayoutDialog.create({ modal: S.el('layout-modal'), invoke: S.invoke, model, slideDoc: SlideDoc, parser: () => null,
      templates: () => templates, builtinCss: () => [], builtinBodies: () => [], commitPanes: async () => true,
      picked: () => picked, current: () => 1, afterWrite: async () => {}, toast: S.toast, effectsCss: () => '' });
    await dlg.open();
    const r = [S.el('layout-note').textContent, S.el('layout-modal').hidden];
    S.el('layout-template-grid').querySelector('button').click();
    await new Promise((res) => setTimeout(res, 50));
    r.push(S.el('layout-modal').hidden, S.saved.map((s) => s.index), S.deck[0].html);
    picked = [1];
    S.deck[1] = { ...S.deck[1], html: '<html><head></head><body><div class="slide"><p>B</p></div></body></html>' };
    await dlg.reset();
    picked = [0, 1];
    S.deck[0] = { ...S.deck[0], html: '<html><head></head><body><div>x</div></body></html>' };
    S.deck[1] = { ...S.deck[1], html: '<html><head></head><body><div>y</div></body></html>' };
    await dlg.reset();
    picked = [1, 2];
    await dlg.reset();
    return { r, toasts: S.toasts };
  });
  assert.deepStrictEqual(out.r.slice(0, 2), ["The 3 slides' content moves into the matching placeholders. Nothing is deleted.", false]);
  assert.deepStrictEqual(out.r.slice(2, 4), [true, [0, 1, 2]]);
  // The envelope and the slide's own rule stay; the layout's rule comes first.
  assert.strictEqual(out.r[4], '<html><head><style>\n.t { }\n.own { top: 0 }\n</style></head><body>\n<div data-qv-layout="Title">A</div>\n</body></html>');
  assert.deepStrictEqual(out.toasts, [
    ['Title layout applied to 3 slides. 1 object with no place in the layout stayed at the end', 'success'],
    ['This slide has no layout yet. Choose one with Layout first.', 'info'],
    ['None of those slides has a layout yet. Choose one with Layout first.', 'info'],
    ['Reset 1 slide. 1 had no layout and were left alone', 'success'],
  ]);
});

test('the sorter draws sections and slides, and a drawing overtaken by a newer one gives way', async () => {
  await deckAndModel(['<p>1</p>', '<p>2</p>', '<p>3</p>']);
  const out = await page.evaluate(async () => {
    const loaded = [];
    let slow = true;
    const invoke = async (cmd, a) => {
      if (slow && cmd === 'get_slide') await new Promise((r) => setTimeout(r, 30));
      return S.invoke(cmd, a);
    };
    const sorter = SlideSorter.create({ container: S.el('slide-sorter'), invoke, current: () => 1, loadSlide: async (i) => loaded.push(i),
      toDesign: () => loaded.push('design'), moveSlide: (f, t) => loaded.push(['move', f, t]), pageSize: () => ({ width: 1920, height: 1080 }),
      showFrame: (frame, html) => { frame.srcdoc = html; } });
    S.el('slide-sorter').hidden = false;
    const first = sorter.render();
    S.deck[0] = { ...S.deck[0], title: 'Newer' };
    slow = false;
    await sorter.render();
    await first;
    const c = S.el('slide-sorter');
    const r = [[...c.children].map((e) => e.className + ':' + e.textContent)];
    r.push(c.querySelector('.sorter-item.active').dataset.index, c.querySelector('.sorter-item').getAttribute('role'));
    c.querySelectorAll('.sorter-item')[2].click();
    await new Promise((res) => setTimeout(res, 0));
    c.querySelectorAll('.sorter-item')[0].dispatchEvent(new MouseEvent('dblclick'));
    await new Promise((res) => setTimeout(res, 0));
    r.push(loaded, c.querySelector('.sorter-item.active').dataset.index);
    return r;
  });
  assert.deepStrictEqual(out[0], ['sorter-item:1. Newer', 'slide-section:Part two', 'sorter-item active:2. Slide 2', 'sorter-item:3. Slide 3']);
  assert.deepStrictEqual(out.slice(1, 3), ['1', 'option']);
  assert.deepStrictEqual(out[3], [2, 0, 'design']);
  assert.strictEqual(out[4], '2');
});
