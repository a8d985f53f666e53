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
