// Tables, smart diagrams and screenshots in a real engine, against stand-ins for the canvas selection, the
// body source and the back end: the Table tab's changes on one table's text, the size picker, the diagram
// dialog through the editor's diagram host, and the screenshot picker and crop view over a stubbed invoke.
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
  page = await b.page('test/browser/fixtures/inserts.html');
  await page.evaluate(() => {
    const S = (window.S = { body: '', selection: null, toasts: [], writes: 0, kept: [] });
    S.host = {
      selection: () => S.selection,
      source: {
        getBody: () => S.body,
        setBody: (text, opts) => { S.body = text; S.writes += 1; S.kept.push(opts && opts.select); },
      },
      toast: (text, kind) => S.toasts.push([text, kind]),
    };
  });
});
test.afterEach(async () => {
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

// Outside the table the text is odd on purpose: it must come through every change byte for byte.
const BEFORE = '<div class="slide">\n<p class=lead>Hi<br/></p>\n';
const AFTER = '\n<p>After</p>\n</div>';
const TABLE = '<table data-qv-role="table"><thead><tr><th style="color:red">A</th><th>B</th></tr></thead>'
  + '<tbody><tr><td style="padding:1vmin"><a href="#x">link</a></td><td><b>bold</b> text</td></tr></tbody></table>';
const ONE_ROW = '<table><thead><tr><th style="color:red">Only</th><th>Two</th></tr></thead></table>';
const ONE_COL = '<table><tbody><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>';

test('the Table tab changes the table that holds the selection, and only its text', async () => {
  // [what, table, selection (path, tags from the slide down), tile, table afterwards (null: as before), toast]
  const bold = [[0, 1, 1, 0, 1, 0], ['div', 'table', 'tbody', 'tr', 'td', 'b']];
  const cell = [[0, 1, 1, 0, 0], ['div', 'table', 'tbody', 'tr', 'td']];
  const head = [[0, 1, 0, 0, 0], ['div', 'table', 'thead', 'tr', 'th']];
  const cases = [
    ['a row, from a word inside a cell', TABLE, bold, 'tbl-row-after',
      TABLE.replace('</tr></tbody>', '</tr><tr><td style="padding:1vmin"></td><td></td></tr></tbody>'), null],
    ['a column', TABLE, cell, 'tbl-col-after',
      TABLE.replace('<th>B</th>', '<th>B</th><th></th>').replace('text</td>', 'text</td><td></td>'), null],
    ['the last row', TABLE, head, 'tbl-row-del', TABLE.replace(/<tr><td.*<\/tr>/, ''), null],
    ['the last column', TABLE, cell, 'tbl-col-del', TABLE.replace('<th>B</th>', '').replace('<td><b>bold</b> text</td>', ''), null],
    ['a row of header cells after the only row', ONE_ROW, head, 'tbl-row-after',
      ONE_ROW.replace('</tr></thead>', '</tr><tr><th style="color:red"></th><th></th></tr></thead>'), null],
    ['no row below one', ONE_ROW, head, 'tbl-row-del', null, ['A table needs at least one row', 'info']],
    ['no column below one', ONE_COL, [[0, 1, 0, 1, 0], ['div', 'table', 'tbody', 'tr', 'td']], 'tbl-col-del', null, ['A table needs at least one column', 'info']],
    ['nothing selected', TABLE, null, 'tbl-row-after', null, ['Select a table, or a cell inside one', 'info']],
    ['a paragraph is no table', TABLE, [[0, 0], ['div', 'p']], 'tbl-col-after', null, ['Select a table, or a cell inside one', 'info']],
    // The paragraph before the table was deleted in the code pane: [0, 1] is now the closing paragraph.
    ['moved since it was selected', TABLE, [[0, 1, 1, 0, 0], ['div', 'table', 'tbody', 'tr', 'td']], 'tbl-row-after', null,
      ['Table is out of date, click it again', 'error'], (body) => body.replace('<p class=lead>Hi<br/></p>\n', '')],
    // Written without a tbody, which the frame puts in: the path through it still finds the table.
    ['a row where the frame has a tbody the source lacks', '<table><tr><td style="x:1">a</td></tr></table>', cell, 'tbl-row-after',
      '<table><tbody><tr><td style="x:1">a</td></tr><tr><td style="x:1"></td></tr></tbody></table>', null],
    // The table was replaced in the code pane by a box holding another one, which the old path now runs through.
    ['another table on the old path', TABLE, cell, 'tbl-row-del', null,
      ['Table is out of date, click it again', 'error'], (body) => body.replace(TABLE, '<div><p>x</p>' + ONE_COL + '</div>')],
    // The header row and density controls go through the same finder and say the same.
    ['the header row off', TABLE, cell, 'tbl-header',
      '<table data-qv-role="table"><tbody><tr><td style="color:red">A</td><td>B</td></tr><tr><td style="padding:1vmin"><a href="#x">link</a></td><td><b>bold</b> text</td></tr></tbody></table>', null],
    ['density with nothing selected', TABLE, null, 'tbl-density', null, ['Select a table, or a cell inside one', 'info']],
  ];
  const runs = cases.map(([, table, sel, tile, , , edit]) => {
    const body = BEFORE + table + AFTER;
    return { body: edit ? edit(body) : body, sel, tile };
  });
  const got = await page.evaluate((runs) => {
    FormatCommands.create({ el: (id) => document.getElementById(id), selection: { primary: () => S.selection, list: () => [], clear() {} },
      source: S.host.source, codeRange: () => null, toast: S.host.toast, invoke: async () => null, prompt: async () => null, pxPerVmin: () => 10 });
    DeckTablePicker.initTableControls(S.host);
    return runs.map(({ body, sel, tile }) => {
      S.body = body;
      S.toasts = [];
      S.kept = [];
      S.selection = sel ? { path: sel[0], tag: sel[1][sel[1].length - 1], ancestors: sel[1].slice(0, -1).map((tag) => ({ tag })) } : null;
      const el = document.getElementById(tile);
      if (el.tagName === 'SELECT') {
        el.value = '0.8vmin';
        el.dispatchEvent(new Event('change'));
      } else el.click();
      return { body: S.body === body ? null : S.body, toasts: S.toasts, kept: S.kept.pop() };
    });
  }, runs);
  cases.forEach(([what, table, sel, , want, toast], i) => {
    const g = got[i];
    assert.strictEqual(g.body, want === null ? null : BEFORE + want + AFTER, what);
    assert.deepStrictEqual(g.toasts, toast ? [toast] : [], what);
    if (want !== null) assert.deepStrictEqual(g.kept, [sel[0]], what + ': the selection is kept');
  });
});

test('density pads every cell of the table, not only the one clicked', async () => {
  const body = await page.evaluate((table) => {
    FormatCommands.create({ el: (id) => document.getElementById(id), selection: { primary: () => S.selection, list: () => [], clear() {} },
      source: S.host.source, codeRange: () => null, toast: S.host.toast, invoke: async () => null, prompt: async () => null, pxPerVmin: () => 10 });
    S.body = table;
    S.selection = { path: [0, 1, 0, 0], tag: 'td', ancestors: [{ tag: 'table' }, { tag: 'tbody' }, { tag: 'tr' }] };
    const el = document.getElementById('tbl-density');
    el.value = '0.8vmin';
    el.dispatchEvent(new Event('change'));
    return S.body;
  }, TABLE);
  assert.strictEqual((body.match(/padding: 0\.8vmin/g) || []).length, 4, body);
});

test('the size picker lights a size, names it and inserts that table', async () => {
  const out = await page.evaluate(() => {
    const inserted = [];
    const picker = DeckTablePicker.initTablePicker({ insert: (html) => inserted.push(html), toast: S.host.toast });
    const pop = document.getElementById('table-picker');
    const label = () => document.getElementById('table-picker-label').textContent;
    const lit = () => document.querySelectorAll('.table-picker-cell[data-on="true"]').length;
    const r = [];
    document.getElementById('btn-insert-table').click();
    r.push(pop.hidden, label(), document.querySelectorAll('.table-picker-cell').length);
    const cell = (row, col) => document.querySelector(`.table-picker-cell[data-row="${row}"][data-col="${col}"]`);
    cell(1, 1).dispatchEvent(new MouseEvent('mouseenter'));
    r.push(label(), lit());
    cell(3, 4).focus();
    r.push(label(), lit(), cell(3, 4).getAttribute('aria-label'));
    cell(3, 4).click();
    r.push(pop.hidden, inserted[0] === DeckTablePicker.makeTable(3, 4));
    // Reopened: nothing lit; the fields insert their size; Escape and a press outside close it.
    document.getElementById('btn-insert-table').click();
    r.push(lit(), label());
    document.getElementById('table-picker-rows').value = '50';
    document.getElementById('table-picker-cols').value = '2';
    document.getElementById('table-picker-insert').click();
    r.push(inserted[1] === DeckTablePicker.makeTable(30, 2));
    document.getElementById('btn-insert-table').click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    r.push(pop.hidden);
    picker.open();
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    r.push(pop.hidden);
    return { r, toasts: S.toasts };
  });
  assert.deepStrictEqual(out.r, [false, 'Choose a size', 80, '1 row × 1 column', 1, '3 rows × 4 columns', 12, '3 rows by 4 columns',
    true, true, 0, 'Choose a size', true, true, true]);
  assert.deepStrictEqual(out.toasts, [['Table inserted', 'success'], ['Table inserted', 'success']]);
});

test('the diagram dialog inserts, edits through the host, and keeps a quoted style whole', async () => {
  const out = await page.evaluate(async () => {
    const r = {};
    let body = '<div class="slide">\n<h1>T</h1>\n</div>';
    const canvas = { selection: null, keepPaths() {}, keepSelection() {} };
    const toasts = [];
    const edits = CanvasSource.create({
      getBody: () => body, setBody: (t) => { body = t; }, markDirty() {}, updatePreview() {}, toast: (t, k) => toasts.push([t, k]),
      canvas: () => canvas, slideIndex: () => 0, editorContent: () => ({}), paneHasFocus: () => false, insertAtCursor() {}, undoBody() {},
    });
    window.DeckDiagramHost = edits.DeckDiagramHost;
    const modal = () => document.getElementById('diagram-modal');
    const text = () => document.getElementById('diagram-text');
    const ok = () => document.getElementById('diagram-ok');
    DeckSmartDiagram.open();
    r.fresh = [modal().classList.contains('hidden'), text().value === DeckSmartDiagram.SAMPLES.process, ok().textContent,
      document.querySelector('.diagram-kind[aria-pressed="true"]').dataset.kind, document.activeElement === text()];
    // The preview frame runs no scripts, and the slide's text reaches it escaped.
    text().value = 'Step <img src=x onerror="parent.hit=1">\nNext';
    text().dispatchEvent(new Event('input'));
    const frame = document.getElementById('diagram-preview');
    r.preview = [frame.getAttribute('sandbox'), frame.srcdoc.includes('Step &lt;img src=x onerror=&quot;parent.hit=1&quot;&gt;'), !/<img/.test(frame.srcdoc)];
    // Choosing a kind over changed text keeps the text; over a sample it takes the kind's sample.
    document.querySelector('.diagram-kind[data-kind="cycle"]').click();
    r.kept = text().value.startsWith('Step');
    text().value = '  \n';
    text().dispatchEvent(new Event('input'));
    r.blank = ok().disabled;
    document.querySelector('.diagram-kind[data-kind="hierarchy"]').click();
    r.sample = [text().value === DeckSmartDiagram.SAMPLES.hierarchy, ok().disabled];
    // Tab indents every line the selection touches; Shift+Tab (reported by key code only) takes it off.
    text().value = 'a\nb\nc';
    text().setSelectionRange(2, 4);
    text().dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }));
    r.tab = [text().value, text().selectionStart, text().selectionEnd];
    text().dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 9, shiftKey: true, bubbles: true, cancelable: true }));
    r.untab = text().value;
    text().value = 'A\nB';
    document.querySelector('.diagram-kind[data-kind="process"]').click();
    ok().click();
    r.inserted = [modal().classList.contains('hidden'), body];
    // Edit the diagram whose style holds a quoted family: the dialog says Update and the style stays one attribute.
    const styled = DeckSmartDiagram.markup({ kind: 'list', text: 'X' }, 'left: 1%; font-family: "Fira Sans", serif;');
    body = '<div class="slide">\n' + styled + '\n</div>';
    canvas.selection = { role: 'diagram', path: [0, 0] };
    DeckSmartDiagram.open();
    r.editing = [ok().textContent, text().value, document.querySelector('.diagram-kind[aria-pressed="true"]').dataset.kind];
    text().value = 'X\nY';
    ok().click();
    const parsed = new DOMParser().parseFromString(body, 'text/html').querySelector('[data-qv-role="diagram"]');
    r.updated = [parsed.getAttribute('style'), JSON.parse(parsed.dataset.qvDiagram), parsed.parentElement.className];
    // Changed in the code pane after it was selected: not overwritten, and the dialog stays open.
    DeckSmartDiagram.open();
    body = body.replace('>X<', '>Changed<');
    const stale = body;
    text().value = 'Z';
    ok().click();
    r.stale = [body === stale, toasts, modal().classList.contains('hidden')];
    return r;
  });
  assert.deepStrictEqual(out.fresh, [false, true, 'Insert', 'process', true]);
  assert.deepStrictEqual(out.preview, ['', true, true]);
  assert.strictEqual(out.kept, true);
  assert.strictEqual(out.blank, true);
  assert.deepStrictEqual(out.sample, [true, false]);
  assert.deepStrictEqual(out.tab, ['a\n\tb\nc', 2, 4]);
  assert.strictEqual(out.untab, 'a\nb\nc');
  assert.strictEqual(out.inserted[0], true);
  assert.match(out.inserted[1], /^<div class="slide">\n<h1>T<\/h1>\n<div data-qv-role="diagram" data-qv-diagram="\{&quot;kind&quot;:&quot;process&quot;,&quot;text&quot;:&quot;A\\nB&quot;\}" style="position: absolute; left: 8%;[^"]*">\n/);
  assert.deepStrictEqual(out.editing, ['Update', 'X', 'list']);
  assert.deepStrictEqual(out.updated, ['left: 1%; font-family: "Fira Sans", serif;', { kind: 'list', text: 'X\nY' }, 'slide']);
  assert.deepStrictEqual(out.stale, [true, [['The diagram is out of date, click it again', 'error']], false]);
});

// A PNG data URL drawn in the page: w × h, noisy when asked so that it does not compress.
async function pngOf(w, h, noisy) {
  return page.evaluate(([w, h, noisy]) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    if (noisy) {
      const img = g.createImageData(w, h);
      let seed = 2463534242;
      for (let i = 0; i < img.data.length; i += 4) {
        seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
        img.data[i] = seed & 255;
        img.data[i + 1] = (seed >>> 8) & 255;
        img.data[i + 2] = (seed >>> 16) & 255;
        img.data[i + 3] = 255;
      }
      g.putImageData(img, 0, 0);
    } else {
      g.fillStyle = '#3a7';
      g.fillRect(0, 0, w, h);
    }
    window.shot = c.toDataURL('image/png');
    return window.shot.length;
  }, [w, h, noisy]);
}

// The back end as the screenshot module sees it: sources listed, captures answered (held while asked), saves.
async function stubBackEnd(sources, mode = 'list') {
  await page.evaluate(([sources, mode]) => {
    const B = (window.B = { calls: [], placed: [], hold: null });
    window.DeckIO = {
      invoke: async (cmd, args) => {
        B.calls.push([cmd, args && args.kind ? args.kind + ':' + args.id : args && args.dataUrl ? args.dataUrl.slice(0, 15) : '']);
        if (cmd === 'screenshot_sources') return { mode, sources };
        if (cmd === 'screenshot_take') {
          if (B.hold) await B.hold;
          return B.answer === undefined ? window.shot : B.answer;
        }
        if (cmd === 'save_screenshot') {
          B.saved = args.dataUrl;
          return './images/screenshot-1.png';
        }
        throw new Error('unknown ' + cmd);
      },
    };
    window.DeckInsertPicture = (src, alt) => B.placed.push([src, alt]);
  }, [sources, mode]);
}
const SOURCES = [
  { kind: 'window', id: 11, title: '<b>Notes</b>', app: 'Editor', width: 800, height: 600, thumb: '' },
  { kind: 'window', id: 12, title: '', app: 'Terminal', width: 640, height: 480, thumb: '' },
  { kind: 'screen', id: 1, title: '', width: 400, height: 300, thumb: '' },
];
const modalText = () => page.evaluate(() => document.getElementById('screenshot-modal').innerText);
const idle = () => page.waitForFunction(() => !document.getElementById('screenshot-modal').classList.contains('hidden')
  && B.calls.length > 0);

test('the picker lists windows and screens as text; a window goes in directly, a second click while it is taken is ignored', async () => {
  await pngOf(40, 30, false);
  await stubBackEnd(SOURCES);
  await page.evaluate(() => DeckScreenshot.open());
  await idle();
  const titles = await page.evaluate(() => [...document.querySelectorAll('#screenshot-modal .shot-group')].map((g) => [g.querySelector('h3').textContent,
    [...g.querySelectorAll('.shot-card')].map((c) => c.querySelector('.shot-title').textContent + ' / ' + c.querySelector('small').textContent)]));
  assert.deepStrictEqual(titles, [['Windows', ['<b>Notes</b> / Editor', 'Window / Terminal']],
    ['Screens: choose one, then drag out the part you want', ['Screen / 400 × 300']]]);
  assert.strictEqual(await page.evaluate(() => document.querySelector('#screenshot-modal b')), null);
  await page.evaluate(() => {
    let release;
    B.hold = new Promise((r) => { release = r; });
    B.release = release;
    const first = document.querySelector('.shot-card[data-id="11"]');
    first.click();
    first.click();
    document.querySelector('.shot-card[data-id="12"]').click();
    B.release();
  });
  await page.waitForFunction(() => B.placed.length === 1);
  const got = await page.evaluate(() => ({ calls: B.calls, placed: B.placed, hidden: document.getElementById('screenshot-modal').classList.contains('hidden') }));
  assert.deepStrictEqual(got.calls, [['screenshot_sources', ''], ['screenshot_take', 'window:11'], ['save_screenshot', 'data:image/png;']]);
  assert.deepStrictEqual(got.placed, [['./images/screenshot-1.png', 'Screenshot']]);
  assert.strictEqual(got.hidden, true);
});

test('the crop view: a 3 px drag chooses nothing, a drag past the picture stops at its edge, the part goes in at full size', async () => {
  await pngOf(1600, 1200, false);
  await stubBackEnd(SOURCES.slice(2));
  await page.evaluate(() => DeckScreenshot.open());
  await idle();
  await page.click('.shot-card[data-id="1"]');
  await page.waitForSelector('#screenshot-modal .shot-crop img');
  await page.waitForFunction(() => document.querySelector('.shot-crop img').complete);
  const partButton = page.getByRole('button', { name: 'Insert the part chosen' });
  const box = await page.locator('.shot-crop img').boundingBox();
  assert.ok(box.width > 100, JSON.stringify(box));
  const drag = async (x1, y1, x2, y2) => {
    await page.mouse.move(box.x + x1, box.y + y1);
    await page.mouse.down();
    await page.mouse.move(box.x + (x1 + x2) / 2, box.y + (y1 + y2) / 2);
    await page.mouse.move(box.x + x2, box.y + y2);
    await page.mouse.up();
  };
  await drag(20, 20, 23, 40);
  assert.strictEqual(await partButton.isDisabled(), true);
  await drag(box.width / 2, box.height / 2, box.width + 80, box.height + 60);
  assert.strictEqual(await partButton.isDisabled(), false);
  const chosen = (await page.evaluate(() => document.querySelector('.shot-crop').dataset.chosen)).split(',').map(Number);
  assert.ok(Math.abs(chosen[0] + chosen[2] - box.width) < 0.5 && Math.abs(chosen[1] + chosen[3] - box.height) < 0.5, chosen + ' in ' + JSON.stringify(box));
  await partButton.click();
  await page.waitForFunction(() => B.placed.length === 1);
  const saved = await page.evaluate(async () => {
    const img = new Image();
    img.src = B.saved;
    await img.decode();
    return { calls: B.calls.map((c) => c[0]), placed: B.placed, size: [img.naturalWidth, img.naturalHeight] };
  });
  // Copied from the picture's own pixels (1600 × 1200), not from the smaller picture shown.
  const f = 1600 / box.width;
  assert.ok(f > 1.5, 'the picture is shown smaller than it is: ' + f);
  assert.ok(Math.abs(saved.size[0] - chosen[2] * f) <= 1 && Math.abs(saved.size[1] - chosen[3] * f) <= 1, saved.size + ' for ' + chosen);
  assert.deepStrictEqual(saved.calls, ['screenshot_sources', 'screenshot_take', 'save_screenshot']);
  assert.deepStrictEqual(saved.placed, [['./images/screenshot-1.png', 'Screenshot']]);
});

test('a large screen PNG is kept as a JPEG; one too large even at half size is refused and nothing is placed', async () => {
  const length = await pngOf(1920, 1215, true);
  assert.ok(length > 7 * 1024 * 1024 * 4 / 3, 'a 7 MB PNG: ' + length);
  await stubBackEnd([], 'portal');
  await page.evaluate(() => {
    const save = DeckIO.invoke;
    DeckIO.invoke = (cmd, args) => {
      if (cmd === 'save_screenshot') B.kept = args.dataUrl;
      return save(cmd, args);
    };
  });
  await page.evaluate(() => DeckScreenshot.open());
  await page.waitForFunction(() => B.placed.length === 1, null, { timeout: 120000 });
  const kept = await page.evaluate(() => [B.kept.slice(0, 23), B.kept.length <= DeckScreenshot.limits.url,
    document.getElementById('screenshot-modal') === null || document.getElementById('screenshot-modal').classList.contains('hidden')]);
  assert.deepStrictEqual(kept, ['data:image/jpeg;base64,', true, true]);

  await page.evaluate(() => {
    DeckScreenshot.limits.url = 2000;
    B.calls = [];
    B.placed = [];
  });
  await pngOf(200, 200, true);
  await page.evaluate(() => DeckScreenshot.open());
  await page.waitForFunction(() => /Could not take/.test(document.getElementById('screenshot-modal').innerText));
  assert.match(await modalText(), /Could not take the screenshot: the screenshot is too large to keep in the deck/);
  assert.deepStrictEqual(await page.evaluate(() => [B.calls.map((c) => c[0]), B.placed]), [['screenshot_sources', 'screenshot_take'], []]);
});

test('in portal mode a cancelled capture shows nothing and places nothing; a back-end error is said in the dialog', async () => {
  await stubBackEnd([], 'portal');
  await page.evaluate(() => { B.answer = null; });
  await page.evaluate(() => DeckScreenshot.open());
  const after = await page.evaluate(() => [B.calls.map((c) => c[0]), B.placed, document.getElementById('screenshot-modal')]);
  assert.deepStrictEqual(after, [['screenshot_sources', 'screenshot_take'], [], null]);
  await page.evaluate(() => {
    const base = DeckIO.invoke;
    DeckIO.invoke = (cmd, args) => (cmd === 'screenshot_take' ? Promise.reject('The desktop has no screenshot dialog') : base(cmd, args));
  });
  await page.evaluate(() => DeckScreenshot.open());
  assert.match(await modalText(), /Could not take the screenshot: The desktop has no screenshot dialog/);
});
