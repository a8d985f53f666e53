// The boot page: its scripts in order, the start-up road against a stand-in shell, the modes with
// stay-awake, opening decks (a failed open keeps the open deck and its scratch folder), watch links and the
// chrome theme; and the visible report of files that did not load.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

// A stand-in for the shell's page global: answers by command name, records every call.
function installShell({ answers, editor, convert }) {
  window.calls = [];
  const record = (entry) => window.calls.push(entry);
  window.QuorShell = {
    core: {
      invoke(cmd, args) {
        record([cmd, args]);
        let a = answers[cmd];
        if (a && a.byFolder) a = a.byFolder[args.folder];
        if (a && Object.prototype.hasOwnProperty.call(a, 'error')) return Promise.reject(a.error);
        return Promise.resolve(a ? a.value : null);
      },
    },
    window: { getCurrentWindow: () => ({ setTitle: async (t) => record(['setTitle', t]) }) },
  };
  if (editor) {
    window.Editor = {
      openEditor: async (info) => record(['Editor.openEditor', info]),
      importPptx: async (path, options) => { record(['Editor.importPptx', path, options ? Object.keys(options).sort() : null]); return { slides: 3, images: 0 }; },
      restoreTitle: () => record(['Editor.restoreTitle']),
      forgetDeck: () => record(['Editor.forgetDeck']),
      recoverAfterStop: async (recovery) => record(['Editor.recoverAfterStop', recovery]),
    };
  }
  if (convert === 'throws') window.DeckConvert = { run: async () => { throw new Error('the runner broke'); } };
  else if (convert === 'strays') window.DeckConvert = { run: () => { setTimeout(() => { throw new Error('a stray error'); }, 0); return new Promise(() => {}); } };
  else if (convert) window.DeckConvert = { run: async (job, api) => record(['DeckConvert.run', job, typeof api.invoke, typeof api.openFile]) };
}

const INFO = { title: 'Deck', author: 'A', description: '', total_slides: 4, theme: null };
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
const names = (calls) => calls.map((c) => c[0]);

test('boot page', async (t) => {
  const b = await openBrowser();
  const boot = async (options) => {
    const page = await b.page();
    // The boot script's own calls are checked against a stand-in editor, or against none at all: the
    // editor of the page is kept out.
    if (options) await page.route('**/editor.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
    if (options) await page.route('**/convert.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
    if (options) await page.addInitScript(installShell, options);
    await page.goto(b.base + 'index.html');
    await settle(page);
    return page;
  };
  const state = (page) => page.evaluate(() => ({
    mode: currentMode,
    loadedPath,
    editor: !document.getElementById('editor').hidden,
    viewer: !document.getElementById('viewport').hidden,
    notice: document.getElementById('boot-notice').hidden ? null : document.getElementById('boot-notice').textContent,
    toasts: [...document.querySelectorAll('#toast-container .toast')].map((n) => [n.className, n.textContent]),
    calls: window.calls,
  }));

  try {
    await t.test('in a plain browser: every script loads in order, frames are sandboxed, the start page is the File page', async () => {
      const page = await boot();
      const got = await page.evaluate(() => ({
        headFirst: document.head.querySelector('script, link[rel="stylesheet"]').getAttribute('src'),
        scripts: [...document.scripts].map((s) => s.getAttribute('src')),
        frames: [...document.querySelectorAll('iframe')].map((f) => [f.id, f.getAttribute('sandbox')]),
        errors: PageErrors.list(),
        backend: DeckIO.hasBackend(),
        mode: currentMode,
        notice: document.getElementById('boot-notice').hidden,
        filePage: Backstage.isOpen() && !document.getElementById('backstage').classList.contains('hidden'),
      }));
      assert.strictEqual(got.headFirst, 'frame-guard.js');
      const cm = (f) => 'vendor/codemirror/' + f;
      // The File page's scripts as the parser runs them, then the editor's in their order (the editor's loader).
      assert.deepStrictEqual(got.scripts, [
        'frame-guard.js', 'page-errors.js', 'sections.js', 'text-scan.js', 'find-replace.js', 'slide-layouts.js',
        'slide-blocks.js', 'slide-fields.js', 'slide-frame.js', 'deckio.js', 'ui-theme.js', 'shell/icons.js',
        'shell/titlebar.js', 'account.js', 'shell/reveal.js', 'shell/name-in-documents.js', 'shell/about.js',
        'backstage.js', 'file-page.js', 'editor-loader.js', 'main.js', 'shell/update-gate.js', 'updates.js',
        cm('lib/codemirror.js'), cm('mode/xml/xml.js'), cm('mode/javascript/javascript.js'), cm('mode/css/css.js'),
        cm('mode/htmlmixed/htmlmixed.js'), cm('addon/hint/show-hint.js'), cm('addon/hint/xml-hint.js'),
        cm('addon/hint/html-hint.js'), cm('addon/hint/css-hint.js'), cm('addon/hint/javascript-hint.js'),
        'shell/clipboard-images.js', 'shell/context-menu.js',
        'shell/registry-menu.js', 'deck-commands.js', 'deck-menu.js', 'slide-doc.js', 'view-layout.js', 'arrange.js',
        'manipulate.js', 'element-edit.js', 'source-edits.js', 'text-format.js', 'format-painter.js',
        'element-clipboard.js', 'transitions.js', 'animations.js', 'slide-describe.js', 'slide-scan.js',
        'pptx-map.js', 'pptx-package.js', 'pptx-passes.js', 'export-engine.js', 'frame-pump.js', 'describe-pass.js',
        'snapshot.js', 'render-frame.js', 'render-view.js', 'export-plan.js', 'pdf-pages.js', 'export.js',
        'slide-timing.js', 'show-keys.js', 'show-order.js', 'show-bridge.js', 'narration.js', 'slide-effects.js',
        'ribbon-gallery.js', 'themes.js', 'deck-tokens.js', 'slide-templates.js', 'template-library.js',
        'template-picker.js', 'theme-controls.js', 'tokens-dialog.js', 'design-tab.js', 'effect-pickers.js',
        'show-controls.js', 'slide-actions.js', 'action-dialog.js', 'fields-dialog.js', 'slide-size.js',
        'slide-size-controls.js', 'global-css-dialog.js', 'comments-dialog.js', 'ribbon-icons.js', 'ribbon.js',
        'ribbon-commands.js', 'shell/panes.js', 'shell/wheel-zoom.js', 'shell/close-guard.js', 'shell/formats.js',
        'shell/charts.js', 'zip-limits-values.js', 'zip-limits.js', 'pptx-scan.js', 'import-report.js',
        'shell/file-watch.js', 'deck-names.js', 'loop-guard.js', 'canvas-bridge.js', 'canvas.js', 'canvas-source.js',
        'slide-panel.js', 'slide-ops.js', 'arrange-commands.js', 'format-commands.js', 'element-commands.js',
        'view-controls.js', 'slide-sorter.js', 'find-dialog.js', 'layout-dialog.js', 'editing-tools.js',
        'equations.js', 'model3d.js', 'content-dialogs.js', 'tables.js', 'smart-diagram.js', 'screenshot.js',
        'shapes.js', 'elements.js', 'icon-lib.js', 'insert-library.js', 'editor-core.js', 'editor-panes.js',
        'editor-unsaved.js', 'editor-save.js', 'editor-slides.js', 'editor-preview.js', 'editor-canvas.js',
        'editor-deck.js', 'editor-keys.js', 'editor-ribbon.js', 'editor.js', 'shell/ribbon-fit.js',
        'shell/ribbon-collapse.js', 'viewer.js', 'presenter-mode.js', 'stream.js', 'stream-ui.js',
        'narration-playback.js', 'narration-controls.js', 'convert.js']);
      assert.deepStrictEqual(got.frames, [['frame-a', 'allow-scripts'], ['frame-b', 'allow-scripts'],
        ['visual-preview', 'allow-scripts'], ['', 'allow-scripts'], ['', 'allow-scripts'], ['', 'allow-scripts'],
        ['slide-preview', 'allow-scripts'],
        ['chart-preview', '']]);
      assert.deepStrictEqual(got.errors, []);
      assert.deepStrictEqual(page.errors, []);
      assert.deepStrictEqual([got.backend, got.mode, got.notice, got.filePage], [false, 'start', true, true]);
      assert.strictEqual(await page.evaluate(() => DeckIO.invoke('get_total_slides').catch((e) => e.message)), 'No presentation loaded');
      // The package and picture libraries come in, once, with the first use that needs them.
      const writers = await page.evaluate(async () => {
        const before = typeof PptxGenJS;
        await Promise.all([EditorLoader.writers(), EditorLoader.writers()]);
        return [before, [...document.scripts].map((s) => s.getAttribute('src')).filter((src) => src.startsWith('vendor/') && !src.includes('codemirror')),
          typeof html2canvas, typeof JSZip, typeof PptxGenJS];
      });
      assert.deepStrictEqual(writers, ['undefined', ['vendor/html2canvas/html2canvas.min.js', 'vendor/jspdf/jspdf.umd.min.js',
        'vendor/jszip/jszip.min.js', 'vendor/pptxgenjs/pptxgen.min.js'], 'function', 'function', 'function']);
      assert.deepStrictEqual(page.errors, []);
    });

    await t.test('files that did not load are listed for tests and shown on the page', async () => {
      const page = await b.page('test/browser/fixtures/missing-script.html');
      await settle(page);
      const got = await page.evaluate(() => ({
        missing: PageErrors.missing(),
        kinds: PageErrors.list().map((r) => r.kind),
        shown: !document.getElementById('load-errors').hidden,
        text: document.getElementById('load-errors').textContent,
        later: typeof DeckSections,
      }));
      assert.deepStrictEqual(got.missing.sort(), ['../../../no-such-module.js', '../../../no-such-sheet.css']);
      assert.deepStrictEqual(got.kinds, ['load', 'load']);
      assert.strictEqual(got.shown, true);
      assert.match(got.text, /no-such-module\.js/);
      assert.strictEqual(got.later, 'object');
    });

    await t.test('a deck named at launch opens in the editor through the shell', async () => {
      const page = await boot({ editor: true, answers: { get_initial_path: { value: '/decks/talk' }, load_presentation: { value: INFO } } });
      const s = await state(page);
      // The File page's own questions (the account line, the reveal item) are asked beside these.
      assert.deepStrictEqual(names(s.calls).filter((n) => !n.startsWith('Editor.') && !['set_stay_awake', 'get_setting', 'titlebar_default', 'name_in_documents_get', 'deck_file', 'account_signed_in'].includes(n)),
        ['convert_job', 'unsaved_recovery', 'get_initial_path', 'load_presentation', 'cleanup_scratch', 'add_recent_file']);
      assert.ok(names(s.calls).includes('account_signed_in'), 'the File page started and asked for its account line');
      assert.deepStrictEqual(s.calls.find((c) => c[0] === 'load_presentation')[1], { folder: '/decks/talk' });
      assert.deepStrictEqual(s.calls.find((c) => c[0] === 'add_recent_file')[1], { path: '/decks/talk', title: 'Deck' });
      assert.deepStrictEqual(s.calls.find((c) => c[0] === 'Editor.openEditor')[1], INFO);
      assert.deepStrictEqual([s.mode, s.loadedPath, s.editor, s.viewer, s.notice], ['editor', '/decks/talk', true, false, null]);
      assert.strictEqual(await page.evaluate(() => DeckIO.hasBackend()), true);
      assert.deepStrictEqual(await page.evaluate(() => loadPresentationForEditing('/decks/other')), { slides: 4, title: 'Deck' });
    });

    await t.test('a page loaded in place of one that stopped goes on with the deck the back end holds', async () => {
      const recovery = { path: '/decks/talk.qvnx', info: INFO, state: '{"slide":2,"edits":null}' };
      const page = await boot({ editor: true, answers: { unsaved_recovery: { value: recovery }, get_initial_path: { value: '/decks/other' } } });
      const s = await state(page);
      const own = names(s.calls).filter((n) => !['set_stay_awake', 'get_setting', 'titlebar_default', 'name_in_documents_get', 'setTitle', 'Editor.restoreTitle'].includes(n));
      // Neither the launch deck nor a load from disk: the deck stays as the back end has it, unsaved members and all.
      assert.ok(!own.includes('get_initial_path') && !own.includes('load_presentation'), own.join(', '));
      assert.deepStrictEqual(s.calls.find((c) => c[0] === 'Editor.recoverAfterStop'), ['Editor.recoverAfterStop', recovery]);
      assert.deepStrictEqual([s.mode, s.loadedPath, s.editor], ['editor', '/decks/talk.qvnx', true]);
    });

    await t.test('a PowerPoint path in capitals goes straight to the editor\'s import', async () => {
      const page = await boot({ editor: true, answers: { get_initial_path: { value: '/in/TALK.PPTX' } } });
      const s = await state(page);
      // The boot page has the file read while the editor's scripts load, and hands that reading over.
      assert.deepStrictEqual(s.calls.find((c) => c[0] === 'import_pptx'), ['import_pptx', { path: '/in/TALK.PPTX' }]);
      assert.deepStrictEqual(s.calls.find((c) => c[0] === 'Editor.importPptx'), ['Editor.importPptx', '/in/TALK.PPTX', ['importing', 'show']]);
      assert.ok(!names(s.calls).includes('load_presentation'));
      assert.strictEqual(s.mode, 'editor');
    });

    await t.test('a failed open leaves the open deck, and its scratch folder, as they were', async () => {
      const fault = 'Invalid manifest.json: trailing characters at line 1 column 3';
      const page = await boot({ editor: true, answers: {
        get_initial_path: { value: '/decks/bad' },
        load_presentation: { byFolder: { '/decks/bad': { error: fault }, '/decks/good': { value: INFO } } },
      } });
      // At launch: no clean-up, the start page, the fault in a toast.
      const s = await state(page);
      assert.ok(names(s.calls).includes('load_presentation') && !names(s.calls).includes('cleanup_scratch'));
      assert.deepStrictEqual([s.mode, s.loadedPath], ['start', null]);
      assert.deepStrictEqual(s.toasts, [['toast error', 'Failed to open for editing: ' + fault]]);
      // With a deck open, a failed open keeps it on screen and asks for no clean-up either.
      const second = await page.evaluate(async () => {
        await loadPresentationForEditing('/decks/good');
        window.calls.length = 0;
        const answer = await loadPresentationForEditing('/decks/bad');
        return { answer, calls: window.calls.map((c) => c[0]), mode: currentMode, loadedPath };
      });
      assert.deepStrictEqual(second, { answer: false, calls: ['load_presentation'], mode: 'editor', loadedPath: '/decks/good' });
    });

    await t.test('an unsupported launch file: the start page with the refusal as a toast', async () => {
      const text = '/tmp/a.txt was not opened: Vine opens .qvnx and .qvlg presentations and PowerPoint .pptx decks';
      const page = await boot({ answers: { launch_refusal: { value: text } } });
      const s = await state(page);
      assert.strictEqual(s.mode, 'start');
      assert.deepStrictEqual(s.toasts, [['toast error', text]]);
      assert.deepStrictEqual(s.calls.filter((c) => c[0] === 'setTitle'), [['setTitle', 'Vine']]);
    });

    await t.test('a conversion job runs instead of the start page, and ends even when it cannot run', async () => {
      const job = { version: 1, input: '/in/a.pptx', output: '/out/a.pdf', from: 'pptx', to: 'pdf' };
      const withRunner = await state(await boot({ convert: true, answers: { convert_job: { value: job } } }));
      assert.deepStrictEqual(withRunner.calls.find((c) => c[0] === 'DeckConvert.run'), ['DeckConvert.run', job, 'function', 'function']);
      const without = await state(await boot({ answers: { convert_job: { value: job } } }));
      for (const s of [withRunner, without]) {
        assert.ok(!names(s.calls).includes('get_initial_path') && !names(s.calls).includes('launch_refusal'));
        assert.strictEqual(s.notice, null);
      }
      const done = without.calls.find((c) => c[0] === 'convert_done');
      assert.deepStrictEqual([done[1].outcome.ok, done[1].outcome.code], [false, 'failed']);
      assert.ok(!names(withRunner.calls).includes('convert_done'));
    });

    await t.test('a conversion that fails outside the runner still sends its outcome', async () => {
      const job = { version: 1, input: '/in/a.pptx', output: '/out/a.qvnx', from: 'pptx', to: 'qvnx' };
      const cases = [['throws', 'the conversion failed: the runner broke'], ['strays', 'the conversion failed: a stray error']];
      for (const [convert, error] of cases) {
        const page = await boot({ convert, answers: { convert_job: { value: job } } });
        await page.waitForFunction(() => window.calls.some((c) => c[0] === 'convert_done'));
        const s = await state(page);
        const done = s.calls.filter((c) => c[0] === 'convert_done');
        assert.strictEqual(done.length, 1, convert);
        assert.deepStrictEqual([done[0][1].outcome.ok, done[0][1].outcome.code, done[0][1].outcome.error], [false, 'failed', error]);
      }
      // No job: an error in the page is the page's own business.
      const page = await boot({ answers: {} });
      await page.evaluate(() => new Promise((r) => {
        setTimeout(() => { throw new Error('not a conversion'); }, 0);
        setTimeout(r, 50);
      }));
      assert.ok(!names((await state(page)).calls).includes('convert_done'));
    });

    await t.test('stay-awake is on exactly while the viewer is on screen; toasts leave with the viewer', async () => {
      const page = await boot({ editor: true, answers: {} });
      const got = await page.evaluate(async () => {
        showToast('before the show');
        window.calls.length = 0;
        showViewer();
        const inViewer = { mode: currentMode, toasts: document.querySelectorAll('.toast').length };
        showEditor();
        showStartPage();
        await new Promise((r) => setTimeout(r, 0));
        return { inViewer, awake: window.calls.filter((c) => c[0] === 'set_stay_awake').map((c) => c[1].on) };
      });
      assert.deepStrictEqual(got, { inViewer: { mode: 'viewer', toasts: 0 }, awake: [true, false, false] });
    });

    await t.test('without the editor module the page says so instead of pretending', async () => {
      const page = await boot({ answers: { load_presentation: { value: INFO } } });
      const answer = await page.evaluate(() => loadPresentationForEditing('/decks/talk'));
      const s = await state(page);
      assert.strictEqual(answer, false);
      assert.strictEqual(s.notice, 'The editor is not available in this build.');
      assert.deepStrictEqual(s.toasts.slice(-1), [['toast error', 'Editor failed to initialize. Check console for errors.']]);
      const convert = await page.evaluate(() => loadPresentationForEditing('/decks/talk', { convert: true }).catch((e) => e.message));
      assert.strictEqual(convert, 'the editor did not start');
    });

    await t.test('watch links', async () => {
      const page = await boot({ answers: {} });
      const got = await page.evaluate(() => {
        const joined = [];
        window.joinByCode = (code) => joined.push(code);
        const links = ['QUORVINE://WATCH/AB12C/', 'quorvine://watch/abcdefghij123456', 'quorvine://watch/abc1',
          'quorvine://watch/abcdefghij1234567', 'quorvine://watch/abcde/x', 'https://watch/abcde', 'quorvine://watch/abcde//'];
        return { answers: links.map((l) => handleDeepLink(l)), joined };
      });
      assert.deepStrictEqual(got, { answers: [true, true, false, false, false, false, false], joined: ['AB12C', 'abcdefghij123456'] });
    });

    await t.test('the chrome theme: the stored choice applies without saving; an unknown value becomes system', async () => {
      const page = await boot({ answers: { get_setting: { value: 'dark' } } });
      const got = await page.evaluate(async () => {
        const atLoad = { theme: document.documentElement.dataset.theme, current: UiTheme.current(),
          saved: window.calls.filter((c) => c[0] === 'set_setting').length };
        let event = null;
        window.addEventListener('quorvine-ui-theme', (e) => { event = e.detail.preference; });
        UiTheme.set('sepia');
        await new Promise((r) => setTimeout(r, 0));
        return { atLoad, current: UiTheme.current(), event, resolved: UiTheme.resolve(),
          saved: window.calls.filter((c) => c[0] === 'set_setting').map((c) => c[1]) };
      });
      assert.deepStrictEqual(got.atLoad, { theme: 'dark', current: 'dark', saved: 0 });
      assert.deepStrictEqual([got.current, got.event], ['system', 'system']);
      assert.ok(['light', 'dark'].includes(got.resolved));
      assert.deepStrictEqual(got.saved, [{ key: 'uiTheme', value: 'system' }]);
    });

    await t.test('the presenter page loads the frame guard first', async () => {
      const page = await b.page('presenter.html');
      const got = await page.evaluate(() => ({
        first: document.head.querySelector('script, link[rel="stylesheet"]').getAttribute('src'),
        guard: typeof FrameGuard.takeAllowPlain,
        modules: [typeof SlideTiming, typeof ShowKeys, typeof ShowOrder, typeof Presenter],
        frames: [...document.querySelectorAll('iframe')].map((f) => f.getAttribute('sandbox')),
      }));
      assert.deepStrictEqual(got, { first: 'frame-guard.js', guard: 'function', modules: ['object', 'object', 'object', 'object'],
        frames: ['allow-scripts', 'allow-scripts'] });
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
