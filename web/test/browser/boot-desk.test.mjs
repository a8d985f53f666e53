// The desktop pieces as the boot page wires them, over a stand-in shell with windows and events: the bar
// follows the opened deck's file, Keep this version makes the deck unsaved, and closing then asks.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

function installShell() {
  window.calls = [];
  window.listeners = {};
  const closeHandlers = [];
  window.QuorShell = {
    core: {
      invoke(cmd, args) {
        window.calls.push(cmd + (args && args.id ? ' ' + args.id : ''));
        const answers = {
          get_initial_path: '/decks/Talk.qvnx',
          load_presentation: { title: 'Talk', total_slides: 1 },
          deck_file: '/decks/Talk.qvnx',
        };
        return Promise.resolve(Object.prototype.hasOwnProperty.call(answers, cmd) ? answers[cmd] : null);
      },
    },
    event: {
      listen(name, handler) {
        (window.listeners[name] = window.listeners[name] || []).push(handler);
        return Promise.resolve(() => {});
      },
    },
    window: {
      getCurrentWindow: () => ({
        setTitle: async () => {},
        onCloseRequested: (h) => { closeHandlers.push(h); return Promise.resolve(() => {}); },
        destroy: async () => { window.calls.push('destroy'); },
      }),
    },
  };
  window.emitFromBackEnd = (name, payload) => (window.listeners[name] || []).forEach((h) => h({ event: name, payload }));
  window.requestClose = async () => {
    let prevented = false;
    for (const h of closeHandlers) await h({ preventDefault() { prevented = true; } });
    if (!prevented) window.calls.push('closed');
  };
}

test('boot page: the file-changed bar and the close guard on the opened deck', async () => {
  const b = await openBrowser();
  try {
    const page = await b.page();
    await page.addInitScript(installShell);
    await page.goto(b.base + 'index.html');
    await page.waitForFunction(() => window.calls.includes('file_watch /decks/Talk.qvnx'));
    // Nothing unsaved yet: a close goes through without a question.
    await page.evaluate(() => window.requestClose());
    assert.ok(await page.evaluate(() => window.calls.includes('closed')));

    await page.evaluate(() => window.emitFromBackEnd('file-changed', { id: '/decks/Talk.qvnx', change: 'changed' }));
    const bar = page.locator('.qs-file-bar');
    assert.strictEqual(await bar.isVisible(), true);
    assert.strictEqual(await page.textContent('.qs-file-bar-text'), '\u201CTalk.qvnx\u201D was changed by another program.');
    await page.click('.qs-file-bar button[data-action="keep"]');
    await page.waitForFunction(() => window.calls.includes('file_keep /decks/Talk.qvnx'));

    // A held write says so once per change told.
    await page.evaluate(() => { window.emitFromBackEnd('deck-write-held', null); window.emitFromBackEnd('deck-write-held', null); });
    const toasts = await page.locator('#toast-container .toast').allTextContents();
    assert.deepStrictEqual(toasts.filter((t) => t.startsWith('Not written')),
      ['Not written to the file: it changed on disk. Your edits are kept here. Choose Reload or Keep this version in the bar.']);

    // Kept this version: the deck is unsaved, so closing asks, and Don't save closes.
    await page.evaluate(() => { window.closing = window.requestClose(); });
    await page.locator('dialog.qs-close-guard').waitFor();
    assert.strictEqual(await page.evaluate(() => document.activeElement.textContent), 'Save');
    await page.getByRole('button', { name: "Don't save" }).click();
    await page.evaluate(() => window.closing);
    // The unsaved state's hand-over, whose timer the edit armed, may come before or after (a loaded machine).
    assert.strictEqual(await page.evaluate(() => window.calls.filter((c) => c !== 'keep_unsaved').pop()), 'destroy');
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await b.close();
  }
});
