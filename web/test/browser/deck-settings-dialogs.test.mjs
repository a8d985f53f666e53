// The deck-setting dialogs in a real page against a stand-in back end and editor: Header & Footer, the
// Slide size controls, Custom styles (plain text area and CodeMirror) and Comments: what each reads when it
// opens, what it sends, what it says, and what it leaves alone.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser } from './harness.mjs';

const CODEMIRROR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'node_modules', 'codemirror',
  'lib', 'codemirror.js');

// A stand-in back end with a little state, and an editor with slide 2 (index 1) open.
function install(options) {
  const o = options || {};
  window.calls = [];
  window.toasts = [];
  window.editorCalls = [];
  const state = {
    fields: o.fields || { show_slide_number: false, show_date: false, skip_first_slide: false },
    hide: false,
    size: o.size === undefined ? null : o.size,
    css: 'h1 { color: red; }',
    comments: o.comments || [],
  };
  window.backEnd = state;
  const fail = o.fail || {};
  let n = 0;
  window.ctx = {
    invoke: async (cmd, args) => {
      window.calls.push([cmd, JSON.parse(JSON.stringify(args))]);
      if (fail[cmd]) throw new Error(fail[cmd]);
      switch (cmd) {
        case 'get_deck_fields': return state.fields;
        case 'get_slide_hide_fields': return state.hide;
        case 'set_slide_hide_fields': state.hide = args.hide; return args.hide;
        case 'set_deck_fields': state.fields = args.fields; return null;
        case 'get_slide_size': return state.size;
        case 'set_slide_size': state.size = args.size; return null;
        case 'get_global_css': return state.css;
        case 'save_global_css': state.css = args.css; return null;
        case 'get_comments': return state.comments.slice();
        case 'add_comment': {
          const c = { id: 'c' + (++n), author: args.author.trim() ? args.author : 'Unknown', text: args.text.trim(),
            created: '2026-03-05T10:00:00.000000000+00:00', resolved: false };
          if (args.replyTo) c.reply_to = args.replyTo;
          state.comments.push(c);
          return c;
        }
        case 'update_comment':
          if (args.delete) state.comments = state.comments.filter((c) => c.id !== args.id && c.reply_to !== args.id);
          else for (const c of state.comments) if (c.id === args.id || c.reply_to === args.id) c.resolved = args.resolved;
          return null;
        default: throw new Error('unexpected ' + cmd);
      }
    },
    toast: (m, k) => window.toasts.push([m, k]),
    log: (...a) => window.editorCalls.push(['log', String(a[0])]),
    currentIndex: () => 1,
    saveIfDirty: async () => { window.editorCalls.push(['saveIfDirty']); return o.saveFails !== true; },
    reloadSlide: async () => { window.editorCalls.push(['reloadSlide']); },
    refreshThumbnails: async () => { window.editorCalls.push(['refreshThumbnails']); },
    applyFrameShape: (s) => { window.editorCalls.push(['applyFrameShape', s.mode, s.width, s.height]); },
    refreshPreviewStyles: async () => { window.editorCalls.push(['refreshPreviewStyles']); },
    redrawPreview: () => { window.editorCalls.push(['redrawPreview']); },
  };
}

const names = (calls) => calls.map((c) => c[0]);
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 80)));

test('deck-setting dialogs', async (t) => {
  const b = await openBrowser();
  const open = async (options, setup) => {
    const page = await b.page('test/browser/fixtures/dialogs.html');
    await page.evaluate(install, options || {});
    await page.evaluate(setup);
    return page;
  };
  try {
    await t.test('Header & Footer: opens from the deck record, the date controls follow the Date box', async () => {
      const page = await open({ fields: { header: 'Q3', footer: 'ACME', show_slide_number: true, show_date: false,
        date_mode: 'today', skip_first_slide: true, number_only: false } }, () => { window.dialog = FieldsDialog.install(ctx); });
      await page.click('#btn-header-footer');
      await settle(page);
      const v = await page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        return { open: !$('fields-modal').classList.contains('hidden'), header: $('fields-header').value,
          footer: $('fields-footer').value, number: $('fields-number').checked, date: $('fields-date').checked,
          mode: $('fields-date-mode').value, modeOff: $('fields-date-mode').disabled, fixedOff: $('fields-fixed-date').disabled,
          skip: $('fields-skip-first').checked, hideLabel: $('fields-hide-here-label').textContent,
          note: $('fields-date-note').textContent };
      });
      assert.deepStrictEqual(v, { open: true, header: 'Q3', footer: 'ACME', number: true, date: false, mode: 'today',
        modeOff: true, fixedOff: true, skip: true, hideLabel: 'Hide the fields on slide 2',
        note: 'The deck carries a few lines of script to read the clock when it opens.' });
      await page.check('#fields-date');
      await page.selectOption('#fields-date-mode', 'fixed');
      const after = await page.evaluate(() => [document.getElementById('fields-date-mode').disabled,
        document.getElementById('fields-fixed-date').disabled, document.getElementById('fields-date-note').textContent]);
      assert.deepStrictEqual(after, [false, false, 'Written into the slides as text. Leave it empty to use today\'s date.']);
    });

    await t.test('Header & Footer: Apply saves the open slide, sends the switch first, then the trimmed record', async () => {
      const page = await open({}, () => { window.dialog = FieldsDialog.install(ctx); });
      await page.click('#btn-insert-slidenumber');
      await settle(page);
      assert.strictEqual(await page.isChecked('#fields-number'), true, 'the tile ticks Slide number');
      await page.fill('#fields-header', '  Quarterly  ');
      await page.fill('#fields-footer', '   ');
      await page.check('#fields-hide-here');
      await page.click('#fields-apply');
      await settle(page);
      const r = await page.evaluate(() => ({ calls: window.calls, editor: window.editorCalls, toasts: window.toasts,
        open: !document.getElementById('fields-modal').classList.contains('hidden') }));
      assert.deepStrictEqual(names(r.calls), ['get_deck_fields', 'get_slide_hide_fields', 'set_slide_hide_fields', 'set_deck_fields']);
      assert.deepStrictEqual(r.calls[2][1], { index: 1, hide: true });
      assert.deepStrictEqual(r.calls[3][1], { fields: { header: 'Quarterly', footer: null, show_slide_number: true,
        show_date: false, date_mode: 'fixed', fixed_date: null, skip_first_slide: false, number_only: false } });
      assert.deepStrictEqual(names(r.editor), ['saveIfDirty', 'reloadSlide', 'refreshThumbnails']);
      assert.deepStrictEqual(r.toasts, [['Applied to every slide', 'success']]);
      assert.strictEqual(r.open, false);

      // The switch unchanged since opening: not sent again. The Date tile ticks Date.
      await page.click('#btn-insert-date');
      await settle(page);
      assert.strictEqual(await page.isChecked('#fields-date'), true);
      await page.evaluate(() => { window.calls.length = 0; });
      await page.click('#fields-apply');
      await settle(page);
      assert.deepStrictEqual(names(await page.evaluate(() => window.calls)), ['set_deck_fields']);
    });

    await t.test('Header & Footer: the form of a date read from a PowerPoint file goes back with the record', async () => {
      const page = await open({ fields: { show_slide_number: false, show_date: true, date_mode: 'today',
        skip_first_slide: false, date_format: 'M/d/yyyy' } }, () => { window.dialog = FieldsDialog.install(ctx); });
      await page.click('#btn-header-footer');
      await settle(page);
      await page.click('#fields-apply');
      await settle(page);
      const sent = await page.evaluate(() => window.calls.find((c) => c[0] === 'set_deck_fields')[1].fields);
      assert.strictEqual(sent.date_format, 'M/d/yyyy');
      assert.strictEqual(sent.date_mode, 'today');
    });

    await t.test('Header & Footer: a failed save of the open slide stops Apply; failures are shown', async () => {
      const page = await open({ saveFails: true, fail: { get_slide_hide_fields: 'gone' } },
        () => { window.dialog = FieldsDialog.install(ctx); });
      await page.click('#btn-header-footer');
      await settle(page);
      await page.click('#fields-apply');
      await settle(page);
      const r = await page.evaluate(() => ({ calls: window.calls.map((c) => c[0]), logs: window.editorCalls.filter((c) => c[0] === 'log'),
        open: !document.getElementById('fields-modal').classList.contains('hidden') }));
      assert.deepStrictEqual(r.calls, ['get_deck_fields', 'get_slide_hide_fields']);
      assert.deepStrictEqual(r.logs, [['log', 'get_slide_hide_fields failed:']]);
      assert.strictEqual(r.open, true);

      const failing = await open({ fail: { set_deck_fields: 'Failed to write s2.html: disk full' } },
        () => { window.dialog = FieldsDialog.install(ctx); });
      await failing.click('#btn-header-footer');
      await settle(failing);
      await failing.click('#fields-cancel');
      assert.strictEqual(await failing.evaluate(() => document.getElementById('fields-modal').classList.contains('hidden')), true);
      await failing.click('#btn-header-footer');
      await settle(failing);
      await failing.click('#fields-apply');
      await settle(failing);
      assert.deepStrictEqual(await failing.evaluate(() => window.toasts),
        [['Could not apply: Failed to write s2.html: disk full', 'error']]);
    });

    await t.test('Slide size: loads the stored size, applies each change and says what it did', async () => {
      const page = await open({ size: { mode: 'fixed', width: 1024, height: 768, preset: '4-3', css: '' } },
        async () => { window.controls = SlideSizeControls.create(ctx, document.getElementById('slide-size-group')); await controls.load(); });
      const view = () => page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        return { fixed: $('size-fixed').checked, label: $('size-mode-label').textContent,
          row: !$('size-fixed-row').classList.contains('hidden'), preset: $('size-preset').value, w: $('size-width').value,
          h: $('size-height').value, wOff: $('size-width').disabled,
          options: [...$('size-preset').options].map((o) => [o.value, o.textContent, o.title]) };
      });
      let v = await view();
      assert.deepStrictEqual([v.fixed, v.label, v.row, v.preset, v.w, v.h, v.wOff], [true, 'Fixed size', true, '4-3', '1024', '768', true]);
      assert.deepStrictEqual(v.options[0], ['16-9', '16:9', 'Widescreen 16:9, 1920 \u00d7 1080']);
      assert.deepStrictEqual(v.options.at(-1), ['custom', 'Custom', 'Custom']);

      await page.selectOption('#size-preset', 'custom');
      await settle(page);
      v = await view();
      assert.strictEqual(v.wOff, false);
      // Typing applies once, when the input is left.
      await page.fill('#size-width', '800');
      await page.press('#size-width', 'Tab');
      await settle(page);
      await page.uncheck('#size-fixed');
      await settle(page);
      const r = await page.evaluate(() => ({ calls: window.calls, toasts: window.toasts, editor: window.editorCalls }));
      const sets = r.calls.filter((c) => c[0] === 'set_slide_size').map((c) => c[1].size);
      assert.deepStrictEqual(sets, [
        { mode: 'fixed', width: 1024, height: 768, preset: 'custom', css: '' },
        { mode: 'fixed', width: 800, height: 768, preset: 'custom', css: '' },
        { mode: 'responsive', width: 800, height: 768, preset: 'custom', css: '' },
      ]);
      assert.deepStrictEqual(r.toasts.map((x) => x[0]), ['Fixed at 1024 \u00d7 768', 'Fixed at 800 \u00d7 768',
        'Responsive: slides fill the screen']);
      assert.deepStrictEqual(r.editor.filter((c) => c[0] === 'applyFrameShape').at(-1), ['applyFrameShape', 'responsive', 800, 768]);
      v = await view();
      assert.deepStrictEqual([v.label, v.row], ['Responsive', false]);
    });

    await t.test('Slide size: no record reads as responsive; a failed save of the slide reloads the controls', async () => {
      const page = await open({ saveFails: true, fail: { get_slide_size: 'poisoned lock: another task failed inside' } },
        async () => { window.controls = SlideSizeControls.create(ctx, document.getElementById('slide-size-group')); await controls.load(); });
      const before = await page.evaluate(() => [document.getElementById('size-fixed').checked, document.getElementById('size-preset').value]);
      assert.deepStrictEqual(before, [false, 'custom']);
      await page.click('#size-fixed');
      await settle(page);
      const r = await page.evaluate(() => ({ calls: window.calls.map((c) => c[0]), fixed: document.getElementById('size-fixed').checked,
        logs: window.editorCalls.filter((c) => c[0] === 'log') }));
      assert.deepStrictEqual(r.calls, ['get_slide_size', 'get_slide_size'], 'nothing applied');
      assert.strictEqual(r.fixed, false, 'the controls show the stored size again');
      assert.deepStrictEqual(r.logs[0], ['log', 'get_slide_size failed:']);
    });

    await t.test('Custom styles: the plain text area without the code editor; save, cancel and a failed save', async () => {
      const page = await open({}, () => { window.dialog = GlobalCssDialog.install(ctx); });
      await page.click('#btn-global-css');
      await settle(page);
      assert.strictEqual(await page.inputValue('#global-css-editor'), 'h1 { color: red; }');
      await page.fill('#global-css-editor', 'h2 { margin: 0; }');
      await page.click('#global-css-save');
      await settle(page);
      let r = await page.evaluate(() => ({ css: window.backEnd.css, toasts: window.toasts, editor: window.editorCalls,
        open: !document.getElementById('global-css-modal').classList.contains('hidden') }));
      assert.deepStrictEqual([r.css, r.open], ['h2 { margin: 0; }', false]);
      assert.deepStrictEqual(r.toasts, [['Global CSS saved', 'success']]);
      assert.deepStrictEqual(r.editor, [['refreshPreviewStyles'], ['redrawPreview']]);

      const failing = await open({ fail: { save_global_css: 'Failed to write global.css: disk full' } },
        () => { window.dialog = GlobalCssDialog.install(ctx); });
      await failing.click('#btn-global-css');
      await settle(failing);
      await failing.click('#global-css-save');
      await settle(failing);
      r = await failing.evaluate(() => ({ toasts: window.toasts, open: !document.getElementById('global-css-modal').classList.contains('hidden') }));
      assert.deepStrictEqual(r, { toasts: [['Failed to save global CSS: Failed to write global.css: disk full', 'error']], open: true });
      await failing.click('#global-css-close');
      assert.strictEqual(await failing.evaluate(() => document.getElementById('global-css-modal').classList.contains('hidden')), true);

      const unread = await open({ fail: { get_global_css: 'No presentation loaded' } }, () => { window.dialog = GlobalCssDialog.install(ctx); });
      await unread.click('#btn-global-css');
      await settle(unread);
      assert.deepStrictEqual(await unread.evaluate(() => [window.toasts, window.editorCalls]),
        [[['Failed to load global CSS: No presentation loaded', 'error']], [['log', 'openGlobalCSSModal error:']]]);
    });

    await t.test('Custom styles: a CSS code editor the first time, reused after', async () => {
      const page = await b.page();
      await page.goto(b.base + 'test/browser/fixtures/dialogs.html');
      // The page is served from web/ alone: the library comes from the shared node_modules on disk.
      await page.addScriptTag({ content: fs.readFileSync(CODEMIRROR, 'utf8') });
      await page.evaluate(install, {});
      await page.evaluate(() => { window.dialog = GlobalCssDialog.install(ctx); });
      await page.click('#btn-global-css');
      await settle(page);
      const first = await page.evaluate(() => {
        const cm = document.querySelector('#global-css-modal .CodeMirror').CodeMirror;
        return { value: cm.getValue(), mode: cm.getOption('mode'), lines: cm.getOption('lineNumbers'), wrap: cm.getOption('lineWrapping'),
          unit: cm.getOption('indentUnit'), tabs: cm.getOption('indentWithTabs') };
      });
      assert.deepStrictEqual(first, { value: 'h1 { color: red; }', mode: 'css', lines: true, wrap: true, unit: 2, tabs: false });
      await page.evaluate(() => document.querySelector('#global-css-modal .CodeMirror').CodeMirror.setValue('p { x: y; }'));
      await page.click('#global-css-save');
      await settle(page);
      await page.click('#btn-global-css');
      await settle(page);
      const again = await page.evaluate(() => [document.querySelectorAll('#global-css-modal .CodeMirror').length, window.backEnd.css,
        document.querySelector('#global-css-modal .CodeMirror').CodeMirror.getValue()]);
      assert.deepStrictEqual(again, [1, 'p { x: y; }', 'p { x: y; }']);
    });

    await t.test('Comments: threads drawn as text, replies grouped, open ones counted', async () => {
      const page = await open({ comments: [
        { id: 'a', author: 'Ann', text: '<b>not markup</b>', created: '2026-03-05T10:00:00+00:00', resolved: false },
        { id: 'b', author: 'Bo', text: 'Done', created: '2026-03-05T11:00:00+00:00', resolved: false, reply_to: 'a' },
        { id: 'c', author: 'Cy', text: 'Old', created: '2026-03-05T12:00:00+00:00', resolved: true },
      ] }, () => { window.dialog = CommentsDialog.install(ctx); });
      await page.click('#review-show');
      await settle(page);
      const v = await page.evaluate(() => ({
        title: document.getElementById('comments-title').textContent,
        threads: [...document.querySelectorAll('#comments-list .comment-thread')].map((t) => ({
          resolved: t.classList.contains('resolved'),
          rows: [...t.querySelectorAll('.comment-row')].map((r) => [r.dataset.commentId, r.classList.contains('comment-reply'),
            r.querySelector('.comment-text').textContent, [...r.querySelectorAll(':scope > .comment-actions button')].map((x) => x.textContent)]),
        })),
        bold: document.querySelectorAll('#comments-list b').length,
        meta: document.querySelector('#comments-list .comment-meta').textContent,
        replyLabel: document.querySelector('#comments-list .comment-reply-form textarea').getAttribute('aria-label'),
      }));
      assert.strictEqual(v.title, 'Comments on this slide (1 open)');
      assert.deepStrictEqual(v.threads, [
        { resolved: false, rows: [['a', false, '<b>not markup</b>', ['Reply', 'Resolve', 'Delete']], ['b', true, 'Done', ['Delete']]] },
        { resolved: true, rows: [['c', false, 'Old', ['Reply', 'Reopen', 'Delete']]] },
      ]);
      assert.strictEqual(v.bold, 0);
      assert.ok(v.meta.startsWith('Ann \u00b7 '), v.meta);
      assert.strictEqual(v.replyLabel, 'Reply to Ann');

      // Resolve, then delete the reply: each action sends its command and draws the list again.
      await page.click('.comment-thread >> nth=0 >> text=Resolve');
      await settle(page);
      await page.click('[data-comment-id="b"] >> text=Delete');
      await settle(page);
      const calls = await page.evaluate(() => window.calls.filter((c) => c[0] === 'update_comment').map((c) => c[1]));
      assert.deepStrictEqual(calls, [{ index: 1, id: 'a', resolved: true, delete: false }, { index: 1, id: 'b', resolved: null, delete: true }]);
      assert.strictEqual(await page.textContent('#comments-title'), 'Comments on this slide (0 open)');
      assert.strictEqual(await page.locator('#comments-list .comment-reply').count(), 0);
    });

    await t.test('Comments: adding, replying, blank texts, the empty list and the spell-check switch', async () => {
      const page = await open({}, () => { window.dialog = CommentsDialog.install(ctx); });
      await page.click('#review-add');
      await settle(page);
      let v = await page.evaluate(() => [document.activeElement.id, document.getElementById('comments-title').textContent,
        document.getElementById('comments-list').textContent]);
      assert.deepStrictEqual(v, ['comment-text', 'Comments on this slide', 'No comments on this slide yet.']);
      await page.click('#comment-add');
      await page.fill('#comment-text', 'Fix the chart');
      await page.fill('#comment-author', 'Ann');
      await page.click('#comment-add');
      await settle(page);
      await page.click('text=Reply');
      await page.click('text=Send reply');
      await page.fill('.comment-reply-form textarea', 'On it');
      await page.click('text=Send reply');
      await settle(page);
      const r = await page.evaluate(() => ({ toasts: window.toasts, box: document.getElementById('comment-text').value,
        adds: window.calls.filter((c) => c[0] === 'add_comment').map((c) => c[1]),
        rows: document.querySelectorAll('#comments-list .comment-row').length }));
      assert.deepStrictEqual(r.toasts, [['Type a comment first', 'info'], ['Comment added', 'success'], ['Type a reply first', 'info']]);
      assert.strictEqual(r.box, '');
      assert.deepStrictEqual(r.adds, [{ index: 1, author: 'Ann', text: 'Fix the chart' },
        { index: 1, author: 'Ann', text: 'On it', replyTo: 'c1' }]);
      assert.strictEqual(r.rows, 2);

      await page.click('#comments-cancel');
      await page.uncheck('#review-spellcheck');
      v = await page.evaluate(() => [document.getElementById('slide-notes').spellcheck, document.getElementById('comment-text').spellcheck,
        document.getElementById('code-pane').spellcheck]);
      assert.deepStrictEqual(v, [false, false, false]);
      await page.check('#review-spellcheck');
      v = await page.evaluate(() => [document.getElementById('slide-notes').spellcheck, document.getElementById('comment-text').spellcheck,
        document.getElementById('code-pane').spellcheck]);
      assert.deepStrictEqual(v, [true, true, false], 'the code panes stay without spell checking');
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
