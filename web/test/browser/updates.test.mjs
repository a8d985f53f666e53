// The update check, offer and install in a real page over a stub shell: what each outcome says, the gate
// that keeps a package manager's copy from asking, the bar's texts through a download, and the install's
// stops when saving fails or is put off.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

let b;
test.before(async () => { b = await openBrowser(); });
test.after(async () => { await b.close(); });

// A page whose shell answers `o.commands` and whose updater does what `o` says; window.log records calls.
async function fixture(o) {
  const page = await b.page('test/browser/fixtures/updates.html');
  await page.evaluate((o) => {
    window.log = [];
    window.toasts = [];
    window.texts = [];
    window.showToast = (m, tone) => window.toasts.push([tone, m]);
    window.lines = [];
    window.__qvLog = (...parts) => window.lines.push(parts.join(' '));
    const text = () => document.getElementById('update-text').textContent;
    const update = {
      version: '0.8.2',
      async downloadAndInstall(onEvent) {
        window.log.push('download');
        if (o.download === 'fails') throw 'the package was signed with another key';
        onEvent({ event: 'Started', data: { contentLength: o.total } });
        window.texts.push(text());
        for (const n of [25, 25, 50]) { onEvent({ event: 'Progress', data: { chunkLength: n } }); window.texts.push(text()); }
        onEvent({ event: 'Finished', data: {} });
        window.texts.push(text());
        return null;
      },
    };
    const commands = o.commands || {};
    window.QuorShell = {
      core: {
        invoke: async (cmd, args) => {
          window.log.push(cmd === 'open_in_browser' ? cmd + ' ' + args.url : cmd);
          if (!(cmd in commands)) throw 'Command ' + cmd + ' not found';
          return commands[cmd];
        },
      },
      process: { relaunch: async () => { window.log.push('relaunch'); } },
    };
    if (o.updater !== false) {
      window.QuorShell.updater = {
        check: async () => {
          window.log.push('check');
          if (o.check === 'fails') throw 'Could not reach updates.example: Connection refused';
          if (o.check === 'too long') throw new Error("the update server's answer is larger than 1 MB");
          return o.check === 'none' ? null : update;
        },
        host: async () => 'updates.example',
      };
    }
    let saves = 0;
    window.Editor = {
      saveBeforeUpdate: async (again) => {
        window.log.push('save ' + again);
        const how = (o.saves || [])[saves++];
        if (how === 'kept') throw Object.assign(new Error('cancelled'), { kept: true });
        if (how === 'fails') throw new Error('disk full');
      },
    };
    window.QuorUpdateGate = window.QuorUpdateGate.create();
    QuorUpdates.state.inPlace = o.inPlace !== false;
  }, o);
  return page;
}

async function interactiveCheck(page) {
  return page.evaluate(async () => {
    const reports = [];
    await checkForUpdates({ interactive: true, report: (kind, detail) => reports.push([kind, detail]) });
    return { reports, log: window.log };
  });
}

test('the check tells each outcome once, and a managed copy asks no update server', async () => {
  const cases = [
    { name: 'managed', o: { commands: { package_managed: true } },
      reports: [['managed', "Updates for this copy come from your system's package manager"]], log: ['package_managed'] },
    // Only the boolean true counts as managed.
    { name: 'the number 1', o: { commands: { package_managed: 1 }, check: 'none' },
      reports: [['latest', 'Vine is up to date.']], log: ['package_managed', 'check'] },
    { name: 'the text true', o: { commands: { package_managed: 'true' }, check: 'none' },
      reports: [['latest', 'Vine is up to date.']], log: ['package_managed', 'check'] },
    { name: 'a back end without the command', o: { check: 'none' },
      reports: [['latest', 'Vine is up to date.']], log: ['package_managed', 'check'] },
    { name: 'no self-updater', o: { updater: false },
      reports: [['unsupported', 'This build cannot update itself.']], log: ['package_managed'] },
    { name: 'unreachable', o: { check: 'fails' },
      reports: [['unreachable', 'Could not reach updates.example to check for updates.']], log: ['package_managed', 'check'] },
    { name: 'an answer far too long', o: { check: 'too long' },
      reports: [['refused', "Vine asked updates.example for updates, but the update server's answer is larger than 1 MB."]],
      log: ['package_managed', 'check'] },
    { name: 'available', o: {}, reports: [['available', '0.8.2']], log: ['package_managed', 'check'] },
  ];
  for (const c of cases) {
    const page = await fixture(c.o);
    const got = await interactiveCheck(page);
    assert.deepStrictEqual(got.reports, c.reports, c.name);
    assert.deepStrictEqual(got.log, c.log, c.name);
    await page.close();
  }
});

test('a quiet check says nothing, and the gate asks the back end once per page', async () => {
  const page = await fixture({ commands: { package_managed: true } });
  const got = await page.evaluate(async () => {
    await checkForUpdates({ interactive: false });
    await checkForUpdates({ interactive: false });
    return { log: window.log, toasts: window.toasts };
  });
  assert.deepStrictEqual(got, { log: ['package_managed'], toasts: [] });
  await page.close();
});

test('the offer: install in place or the download page, Later hides the bar', async () => {
  const page = await fixture({ inPlace: false });
  await interactiveCheck(page);
  assert.strictEqual(await page.locator('#update-text').textContent(), 'Vine 0.8.2 is available.');
  assert.ok(await page.locator('#update-site').isVisible());
  assert.ok(!(await page.locator('#update-install').isVisible()));
  // Placed right after the ribbon's tab row.
  assert.ok(await page.evaluate(() => document.querySelector('.ribbon-tabs').nextElementSibling.id === 'update-bar'));
  await page.locator('#update-site').click();
  assert.ok(await page.locator('#update-bar').isHidden());
  assert.ok((await page.evaluate(() => window.log)).includes('open_in_browser https://quorvine.com/download'));
  await page.close();

  const inPlace = await fixture({});
  await interactiveCheck(inPlace);
  assert.ok(await inPlace.locator('#update-install').isVisible());
  assert.ok(!(await inPlace.locator('#update-site').isVisible()));
  await inPlace.locator('#update-later').click();
  assert.ok(await inPlace.locator('#update-bar').isHidden());
  await inPlace.close();
});

test('an offer found during a show waits until the show has ended', async () => {
  const page = await fixture({});
  await page.evaluate(() => { QuorUpdates.state.offerRetryMs = 50; window.__qvPresenting = true; });
  await interactiveCheck(page);
  // Several retries while the show runs, and the bar stays down through them.
  await page.waitForFunction(() => window.lines.filter((l) => l.includes('the offer waits')).length >= 3);
  assert.ok(await page.locator('#update-bar').isHidden());
  await page.evaluate(() => { window.__qvPresenting = false; });
  await page.locator('#update-bar').waitFor({ state: 'visible' });
  await page.close();
});

test('installing: the texts of the download, and where saving stops it', async () => {
  const cases = [
    { name: 'a known length', o: { total: 200 }, log: ['save false', 'download', 'clear_macos_quarantine', 'save true', 'relaunch'],
      texts: ['Downloading...', 'Downloading... 13%', 'Downloading... 25%', 'Downloading... 50%', 'Installing...'],
      text: 'Restarting into the new version...', toasts: [], enabled: false },
    { name: 'no length', o: { total: 0 }, log: ['save false', 'download', 'clear_macos_quarantine', 'save true', 'relaunch'],
      texts: ['Downloading...', 'Downloading...', 'Downloading...', 'Downloading...', 'Installing...'],
      text: 'Restarting into the new version...', toasts: [], enabled: false },
    { name: 'put off in the save question', o: { saves: ['kept'] }, log: ['save false'], texts: [],
      text: 'That update could not be installed.', enabled: true,
      toasts: [['error', 'Could not install the update: The update was not installed. The deck is as you left it; install the update when you are ready']] },
    { name: 'the first save fails', o: { saves: ['fails'] }, log: ['save false'], texts: [],
      text: 'That update could not be installed.', enabled: true,
      toasts: [['error', 'Could not install the update: Could not save your work, so the update was not applied']] },
    { name: 'the package is refused', o: { download: 'fails' }, log: ['save false', 'download'], texts: [],
      text: 'That update could not be installed.', enabled: true,
      toasts: [['error', 'Could not install the update: the package was signed with another key']] },
    { name: 'the second save fails', o: { total: 100, saves: [null, 'fails'] },
      log: ['save false', 'download', 'clear_macos_quarantine', 'save true'],
      texts: ['Downloading...', 'Downloading... 25%', 'Downloading... 50%', 'Downloading... 100%', 'Installing...'],
      text: 'The update is installed and applies when the app next starts. Your changes are still open here.',
      toasts: [], enabled: false, installHidden: true },
  ];
  for (const c of cases) {
    const page = await fixture({ commands: { package_managed: false, clear_macos_quarantine: 'not macOS' }, ...c.o });
    await interactiveCheck(page);
    await page.evaluate(() => { window.log = []; });
    await page.locator('#update-install').click();
    await page.waitForFunction((t) => document.getElementById('update-text').textContent === t, c.text);
    const got = await page.evaluate(() => ({
      log: window.log, texts: window.texts, toasts: window.toasts,
      enabled: !document.getElementById('update-install').disabled,
      installHidden: document.getElementById('update-install').hidden,
      barShown: !document.getElementById('update-bar').hidden,
    }));
    assert.deepStrictEqual(got.log, c.log, c.name);
    assert.deepStrictEqual(got.texts, c.texts, c.name);
    assert.deepStrictEqual(got.toasts, c.toasts, c.name);
    assert.strictEqual(got.enabled, c.enabled, c.name);
    assert.strictEqual(got.installHidden, !!c.installHidden, c.name);
    assert.ok(got.barShown, c.name);
    await page.close();
  }
});
