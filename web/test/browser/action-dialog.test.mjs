// The Action dialog in a real page against a stand-in editor: what opening reads and shows, what Apply
// sets through the editor's source edit, and the addresses it refuses (exactly those the back end refuses).
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser } from './harness.mjs';

const TABLE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'tests', 'fixtures',
  'actions', 'is_valid.json');

// A stand-in editor: three slides (the second without a title), a selection, calls recorded.
function installEditor(selection) {
  window.calls = [];
  window.toasts = [];
  window.applied = [];
  const ids = [null, 'bbbb2222', null];
  const titles = ['Intro', '', 'End'];
  const ctx = {
    invoke: async (cmd, args) => {
      window.calls.push([cmd, args]);
      if (cmd === 'get_slide_ids') return ids.slice();
      if (cmd === 'get_slide_info') return { title: titles[args.index] };
      if (cmd === 'ensure_slide_id') {
        if (!ids[args.index]) ids[args.index] = 'new' + args.index + 'id00';
        return ids[args.index];
      }
      throw new Error('unexpected ' + cmd);
    },
    toast: (m, k) => window.toasts.push([m, k]),
    selection: () => window.selection,
    setAction: async (a) => { window.applied.push(a); },
    currentIndex: () => 2,
  };
  window.selection = selection;
  window.dialog = ActionDialog.install(ctx);
}

const view = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  return {
    open: !$('action-modal').classList.contains('hidden'),
    kind: $('action-kind').value,
    slide: $('action-slide').value,
    slides: [...$('action-slide').options].map((o) => o.textContent),
    url: $('action-url').value,
    tip: $('action-tip').value,
    tipDisabled: $('action-tip').disabled,
    slideRow: !$('action-slide-row').classList.contains('hidden'),
    urlRow: !$('action-url-row').classList.contains('hidden'),
    note: $('action-note').textContent,
    toasts: window.toasts,
    applied: window.applied,
  };
});

test('action dialog', async (t) => {
  const b = await openBrowser();
  const open = async (selection) => {
    const page = await b.page('test/browser/fixtures/dialogs.html');
    await page.evaluate(installEditor, selection);
    return page;
  };
  try {
    await t.test('without a selection nothing opens', async () => {
      const page = await open(null);
      await page.click('#btn-shape-action');
      const v = await view(page);
      assert.strictEqual(v.open, false);
      assert.deepStrictEqual(v.toasts, [['Select a shape, picture or text box first', 'info']]);
    });

    await t.test('a link to a slide opens on that slide; Apply keeps its id', async () => {
      const page = await open({ action: 'slide:bbbb2222', actionTip: 'More' });
      await page.click('#btn-insert-action');
      await page.waitForFunction(() => !document.getElementById('action-modal').classList.contains('hidden'));
      let v = await view(page);
      assert.deepStrictEqual([v.kind, v.slide, v.tip, v.slideRow, v.urlRow], ['slide', '1', 'More', true, false]);
      assert.deepStrictEqual(v.slides, ['1. Intro', 'Slide 2', '3. End']);
      assert.strictEqual(v.note, 'The link follows the slide when slides are moved, and is taken off if that slide is deleted.');
      await page.selectOption('#action-slide', '2');
      await page.click('#action-apply');
      await page.waitForFunction(() => window.applied.length === 1);
      v = await view(page);
      assert.deepStrictEqual(v.applied, [{ action: 'slide:new2id00', actionTip: 'More' }]);
      assert.strictEqual(v.open, false);
      assert.deepStrictEqual(v.toasts.at(-1), ['Action set', 'success']);
    });

    await t.test('a link to a slide that is gone opens as none, on the open slide', async () => {
      const page = await open({ action: 'slide:gone0000', actionTip: null });
      await page.click('#btn-pic-action');
      await page.waitForFunction(() => !document.getElementById('action-modal').classList.contains('hidden'));
      const v = await view(page);
      assert.deepStrictEqual([v.kind, v.slide, v.tipDisabled, v.slideRow], ['none', '2', true, false]);
      assert.deepStrictEqual(v.toasts, [['The slide this pointed at is gone', 'info']]);
      await page.click('#action-apply');
      await page.waitForFunction(() => window.applied.length === 1);
      assert.deepStrictEqual((await view(page)).applied, [{ action: null, actionTip: null }]);
      assert.deepStrictEqual((await view(page)).toasts.at(-1), ['Action removed', 'success']);
    });

    await t.test('an address: shown, trimmed, and refused exactly as the back end refuses it', async () => {
      const page = await open({ action: 'url:https://example.org', actionTip: '' });
      await page.click('#btn-insert-action');
      await page.waitForFunction(() => !document.getElementById('action-modal').classList.contains('hidden'));
      let v = await view(page);
      assert.deepStrictEqual([v.kind, v.url, v.urlRow], ['url', 'https://example.org', true]);
      assert.strictEqual(v.note, 'Only web addresses (http, https) and mail addresses (mailto) can be opened.');

      const { cases } = JSON.parse(fs.readFileSync(TABLE, 'utf8'));
      const urls = cases.filter((c) => c.value.startsWith('url:') && c.value.slice(4) === c.value.slice(4).trim());
      const results = await page.evaluate(async (rows) => {
        const out = [];
        for (const r of rows) {
          window.applied.length = 0;
          window.toasts.length = 0;
          document.getElementById('action-modal').classList.remove('hidden');
          document.getElementById('action-kind').value = 'url';
          document.getElementById('action-url').value = r.value.slice(4);
          const ok = await window.dialog.apply();
          out.push({ name: r.name, valid: r.valid, ok, applied: window.applied.length, toast: window.toasts[0] });
        }
        return out;
      }, urls);
      for (const r of results) {
        assert.strictEqual(r.ok, r.valid, r.name);
        assert.strictEqual(r.applied, r.valid ? 1 : 0, r.name);
        if (!r.valid) assert.strictEqual(r.toast[1], 'error', r.name);
      }
      const attach = results.find((r) => r.name === 'attach');
      assert.deepStrictEqual(attach.toast, ['A mail address may fill in only the subject, body, cc and bcc', 'error']);
      const ftp = results.find((r) => r.name === 'ftp');
      assert.deepStrictEqual(ftp.toast, ['Type a web address starting with http:// or https://, or a mailto: address', 'error']);

      // A refused address leaves the dialog open; spaces around a good one are trimmed.
      await page.evaluate(() => { window.applied.length = 0; });
      await page.fill('#action-url', 'javascript:alert(1)');
      await page.click('#action-apply');
      assert.strictEqual((await view(page)).open, true);
      await page.fill('#action-url', '  https://example.org/a  ');
      await page.fill('#action-tip', '  Read more  ');
      await page.click('#action-apply');
      await page.waitForFunction(() => window.applied.length === 1);
      v = await view(page);
      assert.deepStrictEqual(v.applied, [{ action: 'url:https://example.org/a', actionTip: 'Read more' }]);
    });

    await t.test('the moves set their own name; Cancel and the close button change nothing', async () => {
      const page = await open({ action: 'previous', actionTip: null });
      await page.click('#btn-insert-action');
      await page.waitForFunction(() => !document.getElementById('action-modal').classList.contains('hidden'));
      assert.strictEqual((await view(page)).kind, 'previous');
      await page.click('#action-cancel');
      assert.strictEqual((await view(page)).open, false);
      await page.click('#btn-insert-action');
      await page.waitForFunction(() => !document.getElementById('action-modal').classList.contains('hidden'));
      await page.click('#action-close');
      assert.strictEqual((await view(page)).open, false);
      assert.deepStrictEqual((await view(page)).applied, []);
      await page.click('#btn-insert-action');
      await page.waitForFunction(() => !document.getElementById('action-modal').classList.contains('hidden'));
      await page.selectOption('#action-kind', 'last');
      assert.strictEqual((await view(page)).tipDisabled, false);
      await page.click('#action-apply');
      await page.waitForFunction(() => window.applied.length === 1);
      assert.deepStrictEqual((await view(page)).applied, [{ action: 'last', actionTip: null }]);
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
