// The shared desktop pieces in a real page: the close guard's question, the file-changed bar, the reveal
// button, the About section and the name-in-documents switch, each over a stub shell.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

let b;
test.before(async () => { b = await openBrowser(); });
test.after(async () => { await b.close(); });

async function fixture() {
  const page = await b.page('test/browser/fixtures/desktop.html');
  // A stub shell window that records what the guard does with it.
  await page.evaluate(() => {
    window.log = [];
    const win = {
      handlers: [],
      onCloseRequested(h) { this.handlers.push(h); return Promise.resolve(() => {}); },
      destroy() { window.log.push('destroy'); return Promise.resolve(); },
      // What the shell does on a close request: the handler, then destroy unless it prevented it.
      async requestClose() {
        let prevented = false;
        for (const h of this.handlers) await h({ preventDefault() { prevented = true; } });
        window.log.push(prevented ? 'kept' : 'closed');
      },
    };
    window.QuorShell = { window: { getCurrentWindow: () => win } };
    window.win = win;
  });
  return page;
}

// Starts a close and waits until the question is up.
async function closeAndAsk(page, options) {
  await page.evaluate((o) => {
    QuorCloseGuard.install({
      what: 'presentation',
      isDirty: o.dirty === 'throws' ? () => { throw new Error('editor gone'); } : () => o.dirty,
      save: async () => { window.log.push('save'); if (o.save === 'throws') throw new Error('x'); return o.save; },
      discard: o.discard === undefined ? undefined
        : async () => { window.log.push('discard'); if (o.discard === 'throws') throw new Error('x'); },
    });
    window.closing = window.win.requestClose();
  }, options);
}

test('close guard: a window without unsaved work closes at once', async () => {
  const page = await fixture();
  await closeAndAsk(page, { dirty: false, save: true });
  await page.evaluate(() => window.closing);
  assert.deepStrictEqual(await page.evaluate(() => window.log), ['closed']);
  assert.strictEqual(await page.locator('dialog').count(), 0);
  await page.close();
});

test('close guard: the question, with Save focused', async () => {
  const page = await fixture();
  await closeAndAsk(page, { dirty: true, save: true, discard: 'ok' });
  const dialog = page.locator('dialog.qs-close-guard');
  await dialog.waitFor();
  assert.strictEqual(await dialog.getAttribute('aria-labelledby'), 'qs-close-guard-title');
  assert.strictEqual(await page.textContent('#qs-close-guard-title'), 'Unsaved changes');
  assert.strictEqual(await dialog.locator('p').textContent(),
    'This presentation has changes that are not saved. Save them before closing?');
  assert.deepStrictEqual(await dialog.locator('button').allTextContents(), ['Save', "Don't save", 'Cancel']);
  assert.strictEqual(await page.evaluate(() => document.activeElement.className), 'qs-close-guard-save');
  // Enter saves: the work is saved, then the window goes; nothing is discarded.
  await page.keyboard.press('Enter');
  await page.evaluate(() => window.closing);
  assert.deepStrictEqual(await page.evaluate(() => window.log), ['save', 'destroy', 'kept']);
  assert.strictEqual(await page.locator('dialog').count(), 0);
  await page.close();
});

test('close guard: each answer and each failure', async () => {
  const rows = [
    // [options, button or key, log]
    [{ dirty: true, save: true, discard: 'ok' }, "Don't save", ['discard', 'destroy', 'kept']],
    [{ dirty: true, save: true }, "Don't save", ['destroy', 'kept']],
    [{ dirty: true, save: true, discard: 'throws' }, "Don't save", ['discard', 'destroy', 'kept']],
    [{ dirty: true, save: true, discard: 'ok' }, 'Cancel', ['kept']],
    [{ dirty: true, save: true, discard: 'ok' }, 'Escape', ['kept']],
    [{ dirty: true, save: false, discard: 'ok' }, 'Save', ['save', 'kept']],
    [{ dirty: true, save: 'throws', discard: 'ok' }, 'Save', ['save', 'kept']],
    // Not knowing whether work is unsaved asks rather than drops it.
    [{ dirty: 'throws', save: true }, 'Cancel', ['kept']],
  ];
  for (const [options, choice, log] of rows) {
    const page = await fixture();
    await closeAndAsk(page, options);
    await page.locator('dialog.qs-close-guard').waitFor();
    if (choice === 'Escape') {
      await page.keyboard.press('Escape');
    } else {
      await page.getByRole('button', { name: choice, exact: true }).click();
    }
    await page.evaluate(() => window.closing);
    assert.deepStrictEqual(await page.evaluate(() => window.log), log, JSON.stringify([options, choice]));
    assert.strictEqual(await page.locator('dialog').count(), 0);
    await page.close();
  }
});

test('close guard: once let go it stays out of the way; without the shell it is not installed', async () => {
  const page = await fixture();
  await closeAndAsk(page, { dirty: true, save: true });
  await page.getByRole('button', { name: "Don't save" }).click();
  await page.evaluate(() => window.closing);
  await page.evaluate(() => window.win.requestClose());
  assert.deepStrictEqual(await page.evaluate(() => window.log), ['destroy', 'kept', 'closed']);
  assert.strictEqual(await page.evaluate(() => { delete window.QuorShell; return QuorCloseGuard.install({ isDirty: () => true }); }), null);
  const ends = await page.evaluate(async () => {
    const out = [];
    for (const action of [undefined, 'opening another document']) {
      const p = QuorCloseGuard.ask('document', action);
      out.push(document.querySelector('dialog p').textContent);
      document.querySelector('.qs-close-guard-cancel').click();
      out.push(await p);
    }
    return out;
  });
  assert.deepStrictEqual(ends, ['This document has changes that are not saved. Save them before closing?', 'cancel',
    'This document has changes that are not saved. Save them before opening another document?', 'cancel']);
  await page.close();
});

// The bar installed over a recording back end and a stub event source.
async function bar(page, { dirty = false } = {}) {
  await page.evaluate((dirty) => {
    window.calls = [];
    window.marks = [];
    window.reloadAnswer = undefined;
    window.docOpen = true;
    window.fw = QuorFileWatch.install({
      invoke: async (cmd, args) => { window.calls.push(cmd + ' ' + args.id); return null; },
      after: document.getElementById('ribbon'),
      listen: (name, handler) => { window.fire = (payload) => handler({ event: name, payload }); return Promise.resolve(() => {}); },
      doc: (id) => (id === '/d/Talk "Q3".qvnx' && window.docOpen ? {
        name: 'Talk "Q3".qvnx',
        dirty: () => dirty,
        reload: async () => { window.calls.push('reload'); return window.reloadAnswer; },
        markDirty: () => window.marks.push(id),
      } : null),
    });
    window.fw.track('/d/Talk "Q3".qvnx');
  }, dirty);
}

test('file-changed bar: shown under the ribbon with the quoted name; Keep this version answers it', async () => {
  const page = await fixture();
  await bar(page);
  const el = page.locator('.qs-file-bar');
  assert.strictEqual(await page.evaluate(() => document.getElementById('ribbon').nextElementSibling.className), 'qs-file-bar');
  assert.strictEqual(await el.isHidden(), true);
  await page.focus('#typing');
  await page.evaluate(() => { window.fire({ id: 'other', change: 'changed' }); window.fire(null); window.fire({ id: '/d/Talk "Q3".qvnx', change: 'changed' }); });
  assert.strictEqual(await el.isVisible(), true);
  assert.strictEqual(await el.getAttribute('role'), 'status');
  assert.strictEqual(await el.getAttribute('data-id'), '/d/Talk "Q3".qvnx');
  assert.strictEqual(await el.getAttribute('data-change'), 'changed');
  assert.strictEqual(await page.textContent('.qs-file-bar-text'), '\u201CTalk "Q3".qvnx\u201D was changed by another program.');
  assert.deepStrictEqual(await el.locator('button').evaluateAll((bs) => bs.map((x) => x.type + ':' + x.dataset.action + ':' + x.textContent)),
    ['button:reload:Reload', 'button:keep:Keep this version']);
  // Clicking a button leaves the focus where the person was typing.
  await page.click('button[data-action="keep"]');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'typing');
  await page.waitForFunction(() => window.calls.includes('file_keep /d/Talk "Q3".qvnx'));
  assert.deepStrictEqual(await page.evaluate(() => window.marks), ['/d/Talk "Q3".qvnx']);
  assert.strictEqual(await el.isHidden(), true);
  assert.strictEqual(await el.getAttribute('data-id'), null);
  await page.close();
});

test('file-changed bar: Reload that fails comes back; Escape keeps or dismisses; focus looks again', async () => {
  const page = await fixture();
  await bar(page, { dirty: true });
  await page.evaluate(() => window.fire({ id: '/d/Talk "Q3".qvnx', change: 'changed' }));
  assert.strictEqual(await page.textContent('.qs-file-bar-text'),
    '\u201CTalk "Q3".qvnx\u201D was changed by another program. Reload discards your unsaved changes.');
  await page.evaluate(() => { window.reloadAnswer = false; window.calls.length = 0; });
  await page.click('button[data-action="reload"]');
  await page.waitForFunction(() => !document.querySelector('.qs-file-bar').hidden);
  assert.deepStrictEqual(await page.evaluate(() => window.calls), ['reload']);

  await page.evaluate(() => { window.calls.length = 0; });
  await page.locator('.qs-file-bar button[data-action="reload"]').press('Escape');
  await page.waitForFunction(() => window.calls.length === 1);
  assert.deepStrictEqual(await page.evaluate(() => window.calls), ['file_keep /d/Talk "Q3".qvnx']);

  await page.evaluate(() => window.fire({ id: '/d/Talk "Q3".qvnx', change: 'removed' }));
  assert.strictEqual(await page.textContent('.qs-file-bar-text'),
    '\u201CTalk "Q3".qvnx\u201D was deleted or moved. Your version is still open; Save writes it back.');
  await page.evaluate(() => { window.calls.length = 0; });
  await page.locator('.qs-file-bar button').press('Escape');
  assert.strictEqual(await page.locator('.qs-file-bar').isHidden(), true);

  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.waitForFunction(() => window.calls.length === 1);
  assert.deepStrictEqual(await page.evaluate(() => window.calls), ['file_check /d/Talk "Q3".qvnx']);
  await page.close();
});

test('file-changed bar: the question before a save over a change', async () => {
  const page = await fixture();
  await bar(page);
  await page.evaluate(() => window.fire({ id: '/d/Talk "Q3".qvnx', change: 'changed' }));
  await page.evaluate(() => { window.saving = window.fw.beforeSave('/d/Talk "Q3".qvnx'); });
  const dialog = page.locator('dialog.qs-close-guard.qs-file-confirm');
  await dialog.waitFor();
  assert.strictEqual(await dialog.locator('h2').textContent(), 'Changed by another program');
  assert.strictEqual(await dialog.locator('p').textContent(),
    '\u201CTalk "Q3".qvnx\u201D was changed by another program after you opened it. Saving replaces that version with yours.');
  assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.value), 'cancel');
  await page.keyboard.press('Escape');
  assert.strictEqual(await page.evaluate(() => window.saving), false);
  assert.strictEqual(await page.locator('dialog').count(), 0);
  await page.evaluate(() => { window.calls.length = 0; window.saving = window.fw.beforeSave('/d/Talk "Q3".qvnx'); });
  await page.click('dialog button[data-value="save"]');
  assert.strictEqual(await page.evaluate(() => window.saving), true);
  assert.deepStrictEqual(await page.evaluate(() => window.calls), ['file_keep /d/Talk "Q3".qvnx']);
  assert.strictEqual(await page.locator('.qs-file-bar').isHidden(), true);
  await page.close();
});

test('reveal: dimmed until the deck is a file, and a refusal is said', async () => {
  const page = await fixture();
  await page.evaluate(() => {
    window.said = [];
    window.revealed = 0;
    window.hasFile = false;
    window.refusal = null;
    window.rv = QuorReveal.mount({
      nav: document.getElementById('nav'),
      panel: document.getElementById('backstage'),
      enabled: async () => window.hasFile,
      reveal: async () => { window.revealed += 1; if (window.refusal !== null) throw window.refusal; },
      say: (t) => window.said.push(t),
    });
  });
  const button = page.locator('.reveal-item');
  assert.strictEqual(await page.evaluate(() => document.getElementById('nav').firstElementChild.className), 'reveal-item');
  assert.strictEqual(await button.textContent(), 'Open containing folder');
  await page.waitForFunction(() => document.querySelector('.reveal-item').title !== '');
  assert.strictEqual(await button.isDisabled(), true);
  assert.strictEqual(await button.getAttribute('title'), 'Save the document first. It is not a file on disk yet.');
  assert.strictEqual(await page.textContent('#reveal-why'), 'Needs a saved file');
  assert.strictEqual(await button.getAttribute('aria-describedby'), 'reveal-why');
  await page.evaluate(() => document.querySelector('.reveal-item').click());
  await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
  assert.strictEqual(await page.evaluate(() => window.revealed), 0);

  // Saved meanwhile; the File page opens (its class changes) and the button comes alive.
  await page.evaluate(() => { window.hasFile = true; document.getElementById('backstage').className = 'backstage'; });
  await page.waitForFunction(() => !document.querySelector('.reveal-item').disabled);
  assert.strictEqual(await page.locator('#reveal-why').isHidden(), true);
  assert.strictEqual(await button.getAttribute('title'), 'Show this file in the file manager');
  for (const [refusal, text] of [['The file is no longer there.', 'The file is no longer there.'],
    [{ message: 'gone' }, 'gone'], [{}, 'The folder could not be opened.']]) {
    const before = await page.evaluate((r) => { window.refusal = r; return window.said.length; }, refusal);
    await button.click();
    await page.waitForFunction((n) => window.said.length === n, before + 1);
    assert.strictEqual(await page.evaluate(() => window.said[window.said.length - 1]), text);
  }

  // An answer that comes after a newer look is dropped.
  const stale = await page.evaluate(async () => {
    const answers = [];
    const nav = document.createElement('div');
    const rv = QuorReveal.mount({ nav, enabled: () => new Promise((r) => answers.push(r)), reveal: async () => {} });
    const older = rv.refresh();
    const newer = rv.refresh();
    answers[2](true);
    await newer;
    answers[1](false);
    await older;
    answers[0](false);
    await new Promise((r) => setTimeout(r, 0));
    return rv.button.disabled;
  });
  assert.strictEqual(stale, false);
  await page.close();
});

test('About: filled from the back end, and its two fixed sentences', async () => {
  const page = await fixture();
  const plain = await page.evaluate(async () => {
    delete window.QuorShell;
    const host = document.getElementById('about-body');
    await QuorAbout.fill(host);
    return host.textContent;
  });
  assert.strictEqual(plain, 'Build details are available in the desktop app.');
  const failed = await page.evaluate(async () => {
    window.QuorShell = { core: { invoke: async () => { throw 'Command about_info not found'; } } };
    const host = document.getElementById('about-body');
    await QuorAbout.fill(host);
    return host.textContent;
  });
  assert.strictEqual(failed, 'The build details could not be read: Command about_info not found');
  const shown = await page.evaluate(async () => {
    window.QuorShell = { core: { invoke: async (cmd) => (cmd === 'about_info' ? {
      app: 'Vine', version: '0.8.1', suiteVersion: '0.8.1', release: '', build: '', commit: '1a2b3c4d', commitDate: '',
      modified: true, gitState: 'modified, from git', built: '2026-01-02T04:00:00Z', target: 'x86_64-unknown-linux-gnu',
      profile: 'debug', shellVersion: '2.50.6' } : null) } };
    const host = document.getElementById('about-body');
    await QuorAbout.fill(host);
    const rows = [...host.querySelectorAll('dt')].map((dt) => dt.textContent + '=' + dt.nextElementSibling.textContent);
    return { app: host.querySelector('.about-app').textContent, rows, update: !!host.querySelector('.about-update'),
      copy: host.querySelector('.about-copy').textContent };
  });
  assert.strictEqual(shown.app, 'Vine 0.8.1');
  assert.deepStrictEqual(shown.rows.filter((r) => !r.startsWith('Built=') && !r.startsWith('Engine=')), [
    'Suite=Quorstudio 0.8.1', 'Release=Development build', 'Build=not recorded',
    'Commit=1a2b3c4d (with uncommitted changes)', 'Platform=x86_64-unknown-linux-gnu, debug build', 'WebKitGTK=2.50.6']);
  assert.strictEqual(shown.update, false);
  assert.strictEqual(shown.copy, 'Copy details');
  await page.close();
});

test('name in documents: the switch, its line, and a refused write', async () => {
  const page = await fixture();
  const out = await page.evaluate(async () => {
    const calls = [];
    let on = true;
    let refuse = false;
    const invoke = async (cmd, args) => {
      calls.push(cmd);
      if (cmd === 'name_in_documents_get') return on;
      if (cmd === 'name_in_documents_preview') return 'Ada Lovelace';
      if (cmd === 'name_in_documents_set') { if (refuse) throw new Error('disk full'); on = args.on; return null; }
      return null;
    };
    const m = await QuorNameInDocuments.mount({ into: document.getElementById('switch'), invoke, scope: '' });
    const line = () => document.querySelector('#switch .backstage-note').textContent;
    const seen = [document.querySelector('#switch label').textContent, line(), document.querySelectorAll('#switch p').length];
    m.input.click();
    await new Promise((r) => setTimeout(r, 20));
    seen.push(line(), m.input.checked);
    calls.length = 0;
    await m.refresh();
    seen.push(calls.join(','));
    refuse = true;
    m.input.click();
    await new Promise((r) => setTimeout(r, 20));
    seen.push(line(), m.input.checked);
    const none = await QuorNameInDocuments.mount({ into: document.createElement('div'), invoke: async () => { throw 'no'; } });
    seen.push(none);
    return seen;
  });
  assert.deepStrictEqual(out, [
    ' Put my name in documents I save',
    'Documents you save record Ada Lovelace as the last person to save them.', 1,
    'Documents you save record no name. The author you set in a document stays.', false,
    '',
    'The setting was not saved: disk full', false,
    null,
  ]);
  await page.close();
});
