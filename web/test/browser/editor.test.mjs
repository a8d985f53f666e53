// The editor in a plain browser, on the page's in-memory deck: opening a deck into the code panes, the two
// levels of unsaved state, saving into the deck's file and through Save As, the code panes' tabs and undo
// histories, keys, toasts, and start-up steps that fail on their own.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const SLIDE = (n) => [
  '<!DOCTYPE html>',
  '<html lang="en">',
  '<head>',
  '  <meta charset="utf-8">',
  "  <style data-own='1'>",
  `    .s${n} { color: #123456; }`,
  '  </style>',
  '</head>',
  `<body class="deck" data-n="${n}">`,
  `    <div class="slide s${n}"><h1>Heading ${n}</h1></div>`,
  `  <script>window.n = ${n};</script>`,
  '</body>',
  '</html>',
].join('\n');
const DECK = { title: 'Talk', slides: [1, 2, 3].map((n) => ({ title: `T${n}`, html: SLIDE(n), transition: n === 2 ? 'fade' : null })) };

const settle = (page, ms = 30) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll('#toast-container .toast')].map((t) => [t.className, t.textContent]));
const statusOf = (page) => page.evaluate(() => ({
  saved: document.getElementById('status-saved').textContent,
  slide: document.getElementById('status-slide').textContent,
  mode: document.getElementById('status-mode').textContent,
}));

// Opens a deck as the boot page would after loading it; file: the path the deck counts as saved in.
async function openDeck(page, deck, setup) {
  await page.evaluate(async ({ deck: d, setup: s }) => {
    const info = DeckIO.seed(d);
    if (s) await DeckIO.invoke('standin_setup', s);
    await Editor.openEditor(info);
    document.getElementById('editor').hidden = false;
    await new Promise((r) => setTimeout(r, 20));
  }, { deck, setup: setup || null });
}

async function typeInBody(page, text) {
  await page.evaluate(() => Editor.setEditMode('split'));
  await page.click('#pane-body .CodeMirror');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

test('editor', async (t) => {
  const b = await openBrowser();
  const fresh = async () => {
    const page = await b.page('index.html');
    await settle(page);
    return page;
  };
  try {
    await t.test('a deck opens with slide 1 in the panes, its properties and its status', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      const got = await page.evaluate(() => ({
        body: Editor.getCMValue('body'), css: Editor.getCMValue('css'), js: Editor.getCMValue('js'),
        title: document.getElementById('slide-title').value, transition: document.getElementById('slide-transition').value,
        codeShown: !document.getElementById('structured-editor').hidden, frame: SlideFrame.shownIn(document.getElementById('visual-preview')),
        caption: document.querySelector('.qs-titlebar-title').textContent, errors: PageErrors.list(),
      }));
      assert.deepStrictEqual([got.body, got.css, got.js], ['<div class="slide s1"><h1>Heading 1</h1></div>', '.s1 { color: #123456; }', 'window.n = 1;']);
      assert.deepStrictEqual([got.title, got.transition, got.codeShown, got.caption], ['T1', '', false, 'Talk']);
      // The canvas shows the slide with the deck's theme, which the panes never hold.
      assert.ok(got.frame.includes('<h1>Heading 1</h1>') && got.frame.includes('data-qv-preview-styles') && got.frame.includes('--qv-accent'));
      assert.deepStrictEqual(await statusOf(page), { saved: 'Saved', slide: 'Slide 1 / 3', mode: 'Visual' });
      assert.deepStrictEqual(got.errors, []);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('a deck opened after another comes on screen laid out for its own page, not the one before', async () => {
      const page = await fresh();
      await openDeck(page, DECK);
      const square = { ...DECK, title: 'Square', slideSize: { mode: 'fixed', width: 1024, height: 768, preset: '4-3', css: '' } };
      const atShow = await page.evaluate(async (d) => {
        const seen = [];
        await Editor.openEditor(DeckIO.seed(d), {
          show: () => seen.push(getComputedStyle(document.documentElement).getPropertyValue('--qv-page-ratio').trim()),
        });
        return seen;
      }, square);
      assert.deepStrictEqual(atShow, [String(1024 / 768)]);
      // The canvas follows it once it is laid out.
      await page.waitForFunction(() => {
        const f = document.getElementById('canvas-frame');
        return Math.abs(parseFloat(f.style.width) / parseFloat(f.style.height) - 4 / 3) < 0.01;
      });
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('typing marks the slide and the file unsaved; Ctrl+S stores the slide and writes the file', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      await typeInBody(page, '\n<p>typed</p>');
      assert.deepStrictEqual(await page.evaluate(() => [Editor.isDirty, Editor.everChanged]), [true, true]);
      assert.strictEqual((await statusOf(page)).saved, 'Unsaved');
      await page.keyboard.press('Control+s');
      await settle(page);
      assert.deepStrictEqual((await toasts(page)).map((x) => x[1]), ['Slide saved', 'Saved talk.qvnx']);
      assert.strictEqual((await statusOf(page)).saved, 'Saved');
      const stored = await page.evaluate(async () => ({
        raw: (await DeckIO.invoke('get_slide_raw', { index: 0 })).html,
        image: JSON.parse(await DeckIO.invoke('standin_file_image')),
      }));
      // Only the body region changed: the head with its own style element is the author's to the byte.
      assert.strictEqual(stored.raw, SLIDE(1).replace(/<body([^>]*)>[\s\S]*<\/body>/,
        '<body$1>\n<div class="slide s1"><h1>Heading 1</h1></div>\n<p>typed</p>\n<script>\nwindow.n = 1;\n</script>\n</body>'));
      assert.ok(stored.image[0].includes('<p>typed</p>'));
    });

    await t.test('pane changes while a slide loads, or before any slide is in the panes, are not edits', async () => {
      const page = await fresh();
      const before = await page.evaluate(() => {
        Editor.setCMValue('body', '<p>nothing loaded</p>');
        return [Editor.isDirty, Editor.everChanged];
      });
      assert.deepStrictEqual(before, [false, false]);
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      const after = await page.evaluate(async () => {
        await Editor.loadSlide(2);
        return [Editor.isDirty, Editor.everChanged, Editor.getCMValue('body'), document.getElementById('slide-transition').value];
      });
      assert.deepStrictEqual(after, [false, false, '<div class="slide s3"><h1>Heading 3</h1></div>', '']);
      assert.strictEqual((await statusOf(page)).slide, 'Slide 3 / 3');
    });

    await t.test('an edit made while the file is written leaves the deck unsaved and says so', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      const answer = await page.evaluate(async () => {
        const saving = Editor.saveDeck();
        Editor.setCMValue('body', '<p>during the save</p>');
        return saving;
      });
      assert.strictEqual(answer, false);
      assert.strictEqual((await statusOf(page)).saved, 'Unsaved');
      assert.deepStrictEqual(await toasts(page), [['toast info',
        'Saved talk.qvnx, but not what you changed while it was saving. Save again to include it.']]);
    });

    await t.test('a scratch deck saves through Save As; a PowerPoint name there is a copy and leaves it unsaved', async () => {
      const page = await fresh();
      await openDeck(page, DECK, null);
      assert.strictEqual((await statusOf(page)).saved, 'Not saved yet');
      // The copy is an export: it runs the slides, writes the granted file and lists what differs.
      await page.evaluate(async () => {
        await DeckIO.invoke('standin_setup', { save_as_to: '/out/Copy.PPTX', pptx_rewrite: true });
        window.copying = Editor.saveDeck();
      });
      await page.click('.qs-import-report .qs-close-guard-save');
      const copy = await page.evaluate(async () => ({ ok: await window.copying, written: await DeckIO.invoke('standin_written_exports') }));
      assert.strictEqual(copy.ok, true);
      assert.deepStrictEqual(copy.written.map((w) => w.path), ['/out/Copy.PPTX']);
      assert.ok(copy.written[0].bytes > 0);
      assert.match((await toasts(page)).at(-1)[1], /^Exported (?:1 editable object|\d+ editable objects)\. (?:1 thing differs|\d+ things differ) from the deck; see the list\.$/);
      assert.strictEqual((await statusOf(page)).saved, 'Not saved yet');
      const saved = await page.evaluate(async () => {
        await DeckIO.invoke('standin_setup', { save_as_to: '/out/new.qvnx' });
        Editor.setCMValue('body', '<p>kept</p>');
        const ok = await Editor.saveDeck();
        return { ok, file: await DeckIO.invoke('deck_file'), image: await DeckIO.invoke('standin_file_image') };
      });
      assert.deepStrictEqual([saved.ok, saved.file], [true, '/out/new.qvnx']);
      assert.ok(saved.image.includes('<p>kept</p>'));
      assert.deepStrictEqual((await toasts(page)).at(-1), ['toast success', 'Saved as new.qvnx']);
      assert.strictEqual((await statusOf(page)).saved, 'Saved');
      // The next save goes to the new file.
      await page.evaluate(() => Editor.setCMValue('body', '<p>again</p>'));
      await page.keyboard.press('Control+s');
      await settle(page);
      assert.deepStrictEqual((await toasts(page)).at(-1), ['toast success', 'Saved new.qvnx']);
    });

    await t.test('a deck from a PowerPoint file: slide saves say where they went; a save the file would lose by writes nothing', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { origin: '/in/Talk.pptx' });
      assert.strictEqual((await statusOf(page)).saved, 'Saved');
      const ok = await page.evaluate(async () => {
        Editor.setCMValue('body', '<p>x</p>');
        return Editor.saveDeck();
      });
      assert.strictEqual(ok, false);
      assert.deepStrictEqual((await toasts(page)).map((x) => x[1]), [
        'Slide saved in the deck. Use File > Save to write it into Talk.pptx.',
        'Kept a copy of the original as Talk.original.pptx',
        'Building PowerPoint objects... (Esc cancels)',
        // This stand-in cannot rewrite a PowerPoint file: a save over somebody's file that would lose the
        // transitions stops before writing.
        'Nothing was written: transitions and timings could not be added']);
      assert.deepStrictEqual(await page.evaluate(() => DeckIO.invoke('standin_written_exports')), []);
      assert.strictEqual((await statusOf(page)).saved, 'Unsaved');
    });

    await t.test('the File page: its tiles are the editor\'s, the tab it covered comes back, the exports are offered', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx', save_as_to: '/out/other.qvnx' });
      const got = await page.evaluate(async () => {
        const tab = (name) => document.querySelector(`.ribbon-tab[data-tab="${name}"]`);
        tab('file').click();
        const opened = { page: Backstage.isOpen(), active: [...document.querySelectorAll('.ribbon-tab.active')].length };
        document.getElementById('btn-file-save-qvlg').click();
        await new Promise((r) => setTimeout(r, 30));
        const afterSaveAs = { page: Backstage.isOpen(), file: await DeckIO.invoke('deck_file'),
          home: tab('home').classList.contains('active') };
        // Opening another deck asks first while the panes hold an edit.
        Editor.setCMValue('body', '<p>pending</p>');
        tab('file').click();
        document.getElementById('btn-file-open-qvlg').click();
        const asked = !document.getElementById('save-confirm-modal').classList.contains('hidden');
        document.getElementById('save-confirm-cancel').click();
        // Another tab closes the page and stays the active one.
        tab('home').click();
        const exports = ['btn-file-export-folder', 'btn-file-export-pdf', 'btn-file-export-pptx'].map((id) => document.getElementById(id).hidden);
        return { opened, afterSaveAs, asked, closed: !Backstage.isOpen(), exports };
      });
      assert.deepStrictEqual(got, {
        opened: { page: true, active: 0 },
        afterSaveAs: { page: false, file: '/out/other.qvnx', home: true },
        asked: true, closed: true, exports: [false, false, false],
      });
      assert.deepStrictEqual((await toasts(page)).at(-1), ['toast success', 'Saved as other.qvnx']);
    });

    await t.test('presenting commits the panes first and starts the show on the slide being edited', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      await page.evaluate(async () => {
        await Editor.loadSlide(1);
        Editor.setCMValue('body', '<div class="slide"><h1>Edited before the show</h1></div>');
        document.body.focus();
      });
      await page.keyboard.press('Shift+F5');
      await page.waitForFunction(() => currentMode === 'viewer' && Viewer.shownIndex === 1);
      const got = await page.evaluate(async () => ({
        dirty: Editor.isDirty,
        stored: (await DeckIO.invoke('get_slide_raw', { index: 1 })).html.includes('Edited before the show'),
        present: !document.getElementById('btn-present-always').hidden,
      }));
      assert.deepStrictEqual(got, { dirty: false, stored: true, present: true });
    });

    await t.test('the same file', async () => {
      const page = await fresh();
      const rows = [
        ['C:\\Deck\\a.pptx', 'c:/deck/A.PPTX', true],
        ['//?/C:/Deck/a.pptx', 'C:\\Deck\\a.pptx', true],
        ['//server/share/a.pptx', '\\\\SERVER\\share\\A.pptx', true],
        ['/a/B.pptx', '/a/b.pptx', false],
        ['/a/b.pptx', '/a/b.pptx', true],
        ['', '', false],
        [null, '/a', false],
      ];
      const got = await page.evaluate((r) => r.map(([a, c]) => Editor.sameFilePath(a, c)), rows);
      assert.deepStrictEqual(got, rows.map((r) => r[2]));
    });

    await t.test('code panes: the raw tab, undo histories, and completion only on typing', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      await typeInBody(page, '<p>a</p>');
      const got = await page.evaluate(() => {
        const tab = (k) => document.querySelector(`.struct-tab[data-pane="${k}"]`).click();
        const cm = (k) => document.querySelector(`#pane-${k} .CodeMirror`).CodeMirror;
        const undo = () => ['body', 'css', 'js'].map((k) => cm(k).historySize().undo);
        const before = undo();
        tab('raw');
        const raw = cm('raw').getValue();
        tab('body');
        const afterVisit = undo();
        // An edit in the raw pane reaches the body pane, with the envelope taken from the edited text.
        tab('raw');
        cm('raw').setValue(cm('raw').getValue().replace('data-n="1"', 'data-n="9"').replace('Heading 1', 'Raw edit'));
        tab('body');
        const body = cm('body').getValue();
        const assembled = Editor.getEditorContent();
        // Writing the same value records nothing.
        const size = cm('css').historySize().undo;
        Editor.setCMValue('css', cm('css').getValue());
        return { before, afterVisit, raw, body, assembled, sameValue: cm('css').historySize().undo === size };
      });
      assert.ok(got.before[0] > 0);
      assert.deepStrictEqual(got.afterVisit, got.before);
      assert.ok(got.raw.includes('<p>a</p>') && got.raw.startsWith('<!DOCTYPE html>'));
      assert.ok(got.body.includes('Raw edit') && got.assembled.includes('data-n="9"'));
      assert.strictEqual(got.sameValue, true);
      const loaded = await page.evaluate(async () => {
        await Editor.saveCurrentSlide();
        await Editor.loadSlide(1);
        return ['body', 'css', 'js', 'raw'].map((k) => document.querySelector(`#pane-${k} .CodeMirror`).CodeMirror.historySize().undo);
      });
      assert.deepStrictEqual(loaded, [0, 0, 0, 0]);
      // Typing "<" opens the completion list; pasting it does not.
      await page.click('#pane-body .CodeMirror');
      await page.keyboard.press('Control+End');
      await page.evaluate(() => document.querySelector('#pane-body .CodeMirror').CodeMirror.replaceSelection('\n<', null, 'paste'));
      assert.strictEqual(await page.evaluate(() => !!document.querySelector('.CodeMirror-hints')), false);
      await page.keyboard.type('<');
      await settle(page, 60);
      assert.strictEqual(await page.evaluate(() => !!document.querySelector('.CodeMirror-hints')), true);
    });

    await t.test('keys: Ctrl+M adds a slide, Delete asks first and Escape says no, Ctrl+Z undoes the body pane', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      await page.evaluate(() => document.body.focus());
      await page.keyboard.press('Control+m');
      await settle(page);
      assert.strictEqual((await statusOf(page)).slide, 'Slide 2 / 4');
      assert.ok((await toasts(page)).some((x) => x[1] === 'Slide added'));
      await page.evaluate(() => document.body.focus());
      await page.keyboard.press('Delete');
      await settle(page);
      const asked = await page.evaluate(() => ({
        shown: !document.getElementById('confirm-modal').classList.contains('hidden'),
        text: document.getElementById('confirm-message').textContent,
        focus: document.activeElement.id,
      }));
      assert.deepStrictEqual(asked, { shown: true, text: 'Delete "New Slide"? This cannot be undone.', focus: 'confirm-cancel' });
      await page.keyboard.press('Escape');
      await settle(page);
      assert.strictEqual(await page.evaluate(() => document.getElementById('confirm-modal').classList.contains('hidden')), true);
      assert.strictEqual(await page.evaluate(() => DeckIO.invoke('get_total_slides')), 4);
      const before = await page.evaluate(() => {
        const was = Editor.getCMValue('body');
        Editor.setCMValue('body', '<p>changed</p>');
        document.body.focus();
        return was;
      });
      await page.keyboard.press('Control+z');
      assert.strictEqual(await page.evaluate(() => Editor.getCMValue('body')), before);
      await page.keyboard.press('Control+y');
      assert.strictEqual(await page.evaluate(() => Editor.getCMValue('body')), '<p>changed</p>');
    });

    await t.test('leaving a deck with an uncommitted edit asks first: Discard goes on, Escape cancels', async () => {
      const page = await fresh();
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      const got = await page.evaluate(async () => {
        const ran = [];
        const clean = await Editor.confirmSaveBeforeAction(() => ran.push('at once'));
        Editor.setCMValue('body', '<p>edit</p>');
        const modal = document.getElementById('save-confirm-modal');
        const discard = Editor.confirmSaveBeforeAction(() => ran.push('after discard'));
        const shown = !modal.classList.contains('hidden');
        document.getElementById('save-confirm-discard').click();
        await discard;
        Editor.setCMValue('body', '<p>edit again</p>');
        const cancel = Editor.confirmSaveBeforeAction(() => ran.push('after cancel'));
        modal.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        await cancel;
        return { clean, ran, shown, hidden: modal.classList.contains('hidden'), dirty: Editor.isDirty };
      });
      assert.deepStrictEqual(got, { clean: 1, ran: ['at once', 'after discard'], shown: true, hidden: true, dirty: true });
    });

    await t.test('toasts other than errors never show over a running show', async () => {
      const page = await fresh();
      const got = await page.evaluate(() => {
        document.getElementById('viewport').hidden = false;
        Editor.toast('quiet', 'success');
        Editor.toast('said', 'error');
        return [...document.querySelectorAll('.toast')].map((t) => t.textContent);
      });
      assert.deepStrictEqual(got, ['said']);
    });

    await t.test('a start-up step that throws is reported and the other steps still run', async () => {
      const page = await b.page();
      await page.route('**/vendor/codemirror/lib/codemirror.js', (route) => route.fulfill({ contentType: 'text/javascript',
        body: 'window.CodeMirror = { fromTextArea() { throw new Error("no code editor here"); } };' }));
      await page.goto(b.base + 'index.html');
      await settle(page);
      assert.deepStrictEqual(await toasts(page), [['toast error', 'initCodeMirror could not start: no code editor here']]);
      await openDeck(page, DECK, { file: '/decks/talk.qvnx' });
      const got = await page.evaluate(() => {
        document.querySelector('.struct-tab[data-pane="css"]').click();
        return { css: document.getElementById('editor-css').value, tab: document.querySelector('.struct-tab.active').dataset.pane };
      });
      assert.deepStrictEqual(got, { css: '.s1 { color: #123456; }', tab: 'css' });
      // The text areas serve as panes: typing marks the slide, Ctrl+S saves.
      await page.evaluate(() => Editor.setEditMode('split'));
      await page.focus('#editor-css');
      await page.keyboard.type(' ');
      assert.strictEqual((await statusOf(page)).saved, 'Unsaved');
      await page.keyboard.press('Control+s');
      await settle(page);
      assert.deepStrictEqual((await toasts(page)).map((x) => x[1]).slice(-2), ['Slide saved', 'Saved talk.qvnx']);
    });
  } finally {
    await b.close();
  }
});

// A stand-in shell with a small back end of its own, for what the page's in-memory deck cannot do: slow or
// failing commands, a file-changed bar, events.
function installFakeShell(options) {
  const slides = ['<html><body><p>one</p></body></html>', '<html><body><p>two</p></body></html>'];
  const fake = { calls: [], fail: {}, onSave: null, file: options.file, listeners: {}, watch: [] };
  window.fake = fake;
  const H = {
    convert_job: () => null, get_initial_path: () => null, launch_refusal: () => null, get_setting: () => null,
    set_stay_awake: () => false, get_theme_css: () => '', get_global_css: () => '', deck_origin: () => null,
    deck_file: () => fake.file, save_presentation: () => null, inline_slide_images: (a) => a.html,
    get_slide_raw: (a) => ({ html: slides[a.index], title: 'S' + a.index, notes: null, transition: null, has_facilitator: false }),
    save_slide: (a) => {
      slides[a.index] = a.html;
      if (fake.onSave) fake.onSave(a);
      return null;
    },
  };
  window.QuorShell = {
    core: {
      invoke(cmd, args) {
        fake.calls.push([cmd, args]);
        if (Object.prototype.hasOwnProperty.call(fake.fail, cmd)) return Promise.reject(fake.fail[cmd]);
        return Promise.resolve(H[cmd] ? H[cmd](args) : null);
      },
    },
    window: { getCurrentWindow: () => ({ setTitle: async (title) => fake.calls.push(['setTitle', title]) }) },
    event: { listen: async (name, fn) => { fake.listeners[name] = fn; return () => {}; } },
  };
  if (options.watch) {
    window.QuorFileWatch = {
      install(o) {
        fake.watchOptions = o;
        return { pending: new Map(), track: (id) => fake.watch.push(['track', id]), forget: (id) => fake.watch.push(['forget', id]),
          beforeSave: async (id) => { fake.watch.push(['beforeSave', id]); return fake.mayWrite !== false; } };
      },
    };
  }
}

test('editor against a stand-in back end', async (t) => {
  const b = await openBrowser();
  const start = async (options) => {
    const page = await b.page();
    // The stand-in bar replaces the page's own, which would otherwise take over the name when it loads.
    const without = (file) => page.route('**/shell/' + file, (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
    if (options.watch) await without('file-watch.js');
    if (options.noGuard) await without('close-guard.js');
    await page.addInitScript(installFakeShell, options);
    await page.goto(b.base + 'index.html');
    await page.evaluate(async () => {
      await Editor.openEditor({ title: 'Deck', author: '', description: '', total_slides: 2, theme: null });
      await new Promise((r) => setTimeout(r, 20));
    });
    return page;
  };
  const calls = (page, name) => page.evaluate((n) => window.fake.calls.filter((c) => c[0] === n), name);
  try {
    await t.test('the window is named after the deck; one Ctrl+S is one save', async () => {
      const page = await start({ file: '/d/a.qvnx' });
      assert.deepStrictEqual((await calls(page, 'setTitle')).at(-1), ['setTitle', 'Vine — Deck']);
      await page.evaluate(() => { document.getElementById('editor').hidden = false; document.body.focus(); });
      await page.keyboard.press('Control+s');
      await settle(page);
      assert.strictEqual((await calls(page, 'save_presentation')).length, 1);
      // In a code pane the pane's binding and the window both see the press: still one save.
      await page.evaluate(() => Editor.setEditMode('split'));
      await page.click('#pane-body .CodeMirror');
      await page.keyboard.press('Control+s');
      await settle(page);
      assert.strictEqual((await calls(page, 'save_presentation')).length, 2);
    });

    await t.test('a slide that keeps changing while it is stored is sent at most five times and stays unsaved', async () => {
      const page = await start({ file: '/d/a.qvnx' });
      const got = await page.evaluate(async () => {
        let n = 0;
        window.fake.onSave = () => Editor.setCMValue('body', '<p>edit ' + (n += 1) + '</p>');
        Editor.setCMValue('body', '<p>first</p>');
        return { ok: await Editor.saveCurrentSlide(), dirty: Editor.isDirty };
      });
      assert.deepStrictEqual(got, { ok: false, dirty: true });
      assert.strictEqual((await calls(page, 'save_slide')).length, 5);
      assert.deepStrictEqual((await toasts(page)).at(-1),
        ['toast error', 'The slide kept changing while it was being saved, so it is still unsaved. Save again.']);
      // One edit during the store: sent again once, and then it is written.
      const again = await page.evaluate(async () => {
        let once = true;
        window.fake.onSave = () => { if (once) { once = false; Editor.setCMValue('body', '<p>late</p>'); } };
        window.fake.calls.length = 0;
        const ok = await Editor.saveCurrentSlide();
        return { ok, sent: window.fake.calls.filter((c) => c[0] === 'save_slide').map((c) => c[1].html.includes('late')) };
      });
      assert.deepStrictEqual(again, { ok: true, sent: [false, true] });
    });

    await t.test('failures are said in one toast and change nothing else', async () => {
      const page = await start({ file: '/d/a.qvnx' });
      const fault = 'Failed to write /d/a.qvnx: No space left on device (os error 28)';
      const got = await page.evaluate(async (f) => {
        window.fake.fail.save_presentation = f;
        Editor.setCMValue('body', '<p>x</p>');
        const saved = await Editor.saveDeck();
        window.fake.fail.get_slide_raw = 'No such slide: 1';
        const loaded = await Editor.loadSlide(1);
        return { saved, loaded, index: Editor.currentSlideIndex, body: Editor.getCMValue('body'),
          status: document.getElementById('status-saved').textContent };
      }, fault);
      assert.deepStrictEqual(got, { saved: false, loaded: false, index: 0, body: '<p>x</p>', status: 'Unsaved' });
      assert.deepStrictEqual((await toasts(page)).map((x) => x[1]),
        ['Slide saved', 'Could not save the presentation: ' + fault, 'Failed to load slide: No such slide: 1']);
    });

    await t.test('the file-changed bar: a save it holds back writes nothing; a held write is said once', async () => {
      const page = await start({ file: '/d/a.qvnx', watch: true });
      const got = await page.evaluate(async () => {
        const f = window.fake;
        f.mayWrite = false;
        const refused = await Editor.saveDeck();
        const wrote = f.calls.filter((c) => c[0] === 'save_presentation').length;
        const record = f.watchOptions.doc('/d/a.qvnx');
        const doc = { name: record.name, dirty: record.dirty() };
        const other = f.watchOptions.doc('/d/b.qvnx');
        f.listeners['deck-write-held']({ event: 'deck-write-held', payload: null });
        f.listeners['deck-write-held']({ event: 'deck-write-held', payload: null });
        f.watchOptions.changed();
        f.listeners['deck-write-held']({ event: 'deck-write-held', payload: null });
        return { refused, wrote, doc, dirtyAfter: record.dirty(), other, watch: f.watch,
          status: document.getElementById('status-saved').textContent };
      });
      assert.deepStrictEqual(got, { refused: false, wrote: 0, doc: { name: 'a.qvnx', dirty: false }, dirtyAfter: true, other: null,
        watch: [['track', null], ['track', '/d/a.qvnx'], ['beforeSave', '/d/a.qvnx']], status: 'Unsaved' });
      const held = 'Not written to the file: it changed on disk. Your edits are kept here. Choose Reload or Keep this version in the bar.';
      assert.deepStrictEqual((await toasts(page)).map((x) => x[1]), [held, held]);
    });

    await t.test('before an update: a changed deck without a file is asked about, or cannot be kept without the question', async () => {
      const bare = await start({ file: null, noGuard: true });
      const got = await bare.evaluate(async () => {
        const nothing = await Editor.saveBeforeUpdate(false).then(() => 'went on', (e) => e.message);
        Editor.setCMValue('body', '<p>x</p>');
        const changed = await Editor.saveBeforeUpdate(false).then(() => 'went on', (e) => e.message);
        return { nothing, changed };
      });
      assert.deepStrictEqual(got, { nothing: 'went on', changed: 'this deck has no file to be saved into' });
      const page = await start({ file: null });
      await page.evaluate(() => {
        Editor.setCMValue('body', '<p>x</p>');
        window.update = Editor.saveBeforeUpdate(false).then(() => 'went on', (e) => ({ message: e.message, kept: e.kept === true }));
      });
      await page.getByRole('button', { name: 'Cancel' }).click();
      assert.deepStrictEqual(await page.evaluate(() => window.update),
        { message: 'the update was put off, so the deck is kept as it is', kept: true });
    });
  } finally {
    await b.close();
  }
});
