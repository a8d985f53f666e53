// The start page in the real program: the File page with the recent decks filed by day in a fixed time
// zone, search, Remove, opening a row, the back arrow making a scratch deck, and the caption drawn in the
// tab strip, whose double press maximises the window under a window manager that honours the hints.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';

// The program and this test read the clock in the same zone; Tokyo keeps no daylight saving.
const TZ = 'Asia/Tokyo';
process.env.TZ = TZ;
const MIN = 60000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

// An archive deck written by python's zipfile (no "x" anywhere in the names: the search below finds none).
function writeDeck(file, title) {
  const manifest = { version: '1.0.0', title, slides: [{ index: 0, file: 'slide-0.html', title }] };
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('manifest.json', sys.argv[2])
    z.writestr('slide-0.html', '<!DOCTYPE html><html><body><h1>' + sys.argv[3] + '</h1></body></html>')
`, file, JSON.stringify(manifest), title]);
}

const stamp = (ms) => new Date(ms).toISOString().replace('Z', '+00:00');

let wm = null;
before(async () => {
  // Openbox stands in for the desktop's window manager: it maximises on request and honours "no frame".
  wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 500));
});
after(() => {
  if (wm) wm.kill('SIGTERM');
});

const rows = (s) => s.execute(`
  const out = [];
  let bucket = null;
  for (const el of document.querySelector('.bs-pane.active [data-bs-recents]').children) {
    if (el.classList.contains('bs-recent-bucket')) bucket = el.textContent;
    else if (el.classList.contains('bs-recent')) out.push([bucket, el.querySelector('.bs-recent-title').textContent, el.querySelector('.bs-recent-when').textContent]);
    else out.push(['note', el.textContent]);
  }
  return out;`);

const filePageOpen = (s) => s.execute('return Backstage.isOpen() && !document.getElementById("backstage").classList.contains("hidden");');

test('the File page: recent decks by day, search, Remove, and a row opens its deck', async () => {
  // The search below looks for "x": a random folder name holding one would be found.
  let dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-recent-'));
  while (/x/i.test(dir)) {
    fs.rmSync(dir, { recursive: true, force: true });
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-recent-'));
  }
  try {
    const sales = path.join(dir, 'Sales review.qvlg');
    const budget = path.join(dir, 'Budget.qvlg');
    const old = path.join(dir, 'Old talk.qvlg');
    writeDeck(sales, 'Sales review');
    writeDeck(budget, 'Budget');
    writeDeck(old, '');
    const now = Date.now();
    const today = new Date(now);
    const yesterdayEleven = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1, 23, 0, 0).getTime();
    const salesAt = now - 5 * MIN - 30000;
    const oldAt = now - 40 * DAY;
    const data = path.join(dir, 'data');
    fs.mkdirSync(path.join(data, 'dev.quorvine.viewer'), { recursive: true });
    fs.writeFileSync(path.join(data, 'dev.quorvine.viewer', 'recent_files.json'), JSON.stringify([
      { path: sales, title: 'Sales review', last_opened: stamp(salesAt) },
      { path: budget, title: 'Budget', last_opened: stamp(yesterdayEleven) },
      { path: old, title: '', last_opened: stamp(oldAt) },
    ]));

    await withSession({ env: { TZ, XDG_DATA_HOME: data } }, async (s) => {
      await s.waitFor(() => filePageOpen(s), { what: 'the File page' });
      assert.equal(await s.title(), 'Vine');
      await s.waitFor(async () => (await rows(s)).length === 3, { what: 'three recent rows' });
      // The same clock rules as the page, from this side: whole hours back to yesterday 23.00.
      const hours = Math.floor((Date.now() - yesterdayEleven) / HOUR);
      const oldDate = await s.execute('return new Date(arguments[0]).toLocaleDateString();', oldAt);
      const sameDay = new Date(salesAt).getDate() === today.getDate();
      assert.deepEqual(await rows(s), [
        [sameDay ? 'Today' : 'Yesterday', 'Sales review', '5m ago'],
        ['Yesterday', 'Budget', hours < 24 ? `${hours}h ago` : `${Math.floor(hours / 24)}d ago`],
        ['Older', 'Old talk.qvlg', oldDate],
      ]);
      assert.equal(await s.text(await s.find('.bs-pane.active [data-bs-count]')), '');
      assert.equal(await s.execute('return document.querySelector(".qs-titlebar-title").textContent;'), 'Vine');

      await s.screenshot('file-page-light');
      await s.execute('UiTheme.set("dark", { save: false });');
      await s.waitFor(() => s.execute('return document.documentElement.dataset.theme === "dark";'), { what: 'the dark theme' });
      await s.screenshot('file-page-dark');
      await s.execute('UiTheme.set("light", { save: false });');

      // A search that finds nothing says so; both panes' boxes hold the same text.
      const search = await s.find('.bs-pane.active [data-bs-search]');
      await s.sendKeys(search, 'x');
      assert.deepEqual(await rows(s), [['note', 'Nothing matches "x".']]);
      assert.equal(await s.text(await s.find('.bs-pane.active [data-bs-count]')), '0 of 3');
      assert.equal(await s.execute('return document.querySelector(\'.bs-pane[data-section="open"] [data-bs-search]\').value;'), 'x');
      await s.execute('Backstage.setQuery("");');

      // Remove takes the entry off the stored list and opens nothing.
      const oldRow = await s.findText('Old talk.qvlg', { css: '.bs-recent-title' });
      const forget = await s.execute('return arguments[0].closest(".bs-recent").querySelector(".bs-recent-forget");', oldRow);
      assert.equal(await s.property(forget, 'ariaLabel'), 'Remove Old talk.qvlg from recent');
      await s.execute('arguments[0].focus();', forget);
      await s.click(forget);
      await s.waitFor(async () => (await rows(s)).length === 2, { what: 'the row to go' });
      assert.deepEqual((await s.invoke('get_recent_files')).map((e) => e.path), [sales, budget]);
      assert.equal(await s.invoke('deck_file'), null);
      assert.equal(await filePageOpen(s), true);
      assert.ok(fs.existsSync(old), 'the deck on disk is untouched');

      // A row opens its deck: granted through the recent list, then loaded.
      await s.click(await s.findText('Budget', { css: '.bs-recent-title' }));
      await s.waitFor(async () => (await s.tryInvoke('deck_file')).value === budget, { what: 'the chosen deck to open' });
      assert.equal(await filePageOpen(s), false);
      assert.equal(await s.invoke('get_total_slides'), 1);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('with no deck the back arrow makes a scratch deck; a double press on the caption maximises', () => withSession({}, async (s) => {
  await s.waitFor(() => filePageOpen(s), { what: 'the File page' });
  await s.waitFor(async () => (await rows(s)).length, { what: 'the recent list' });
  assert.deepEqual(await rows(s), [['note', 'Nothing opened yet. Anything you make or open shows up here.']]);
  assert.deepEqual(await s.tryInvoke('get_total_slides'), { ok: false, error: 'No presentation loaded' });
  await s.click(await s.find('#bs-back'));
  await s.waitFor(async () => !(await filePageOpen(s)), { what: 'the File page to close' });
  assert.equal((await s.tryInvoke('get_total_slides')).ok, true);
  assert.equal(await s.invoke('deck_file'), null, 'a scratch deck has no file of its own');

  // The caption: the desktop's buttons in the tab strip, and no frame from the window manager.
  await s.waitFor(() => s.execute('return document.documentElement.dataset.windowMaximized === "false";'), { what: 'the caption' });
  const labels = await s.execute('return [...document.querySelectorAll("[data-qs-caption-host] .qs-caption-btn")].map((b) => b.getAttribute("aria-label"));');
  assert.deepEqual(labels, ['Minimise', 'Maximise', 'Close']);
  // Named "Vine — {title}" once the editor shows the new deck.
  const xid = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vine( — .+)?$'], { encoding: 'utf8' }).trim().split('\n')[0];
  assert.match(execFileSync('xprop', ['-id', xid, '_MOTIF_WM_HINTS'], { encoding: 'utf8' }), /= 0x2, 0x0, 0x0/);

  const doublePress = async () => {
    const r = await s.rect(await s.find('.qs-titlebar-drag'));
    const x = Math.round(r.x + r.width / 2);
    const y = Math.round(r.y + r.height / 2);
    await s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
      // The first press hands the pointer to the window manager's move; let the release end it first.
      { type: 'pause', duration: 80 },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
  };
  const maximised = () => s.execute('return document.documentElement.dataset.windowMaximized;');
  // Under a loaded machine the two presses can reach the window manager further apart than its double-press
  // time, as two single presses: then the window stays as it was and the pair is pressed again.
  const doublePressUntil = async (want, what) => {
    for (let tries = 1; ; tries += 1) {
      await doublePress();
      try {
        await s.waitFor(async () => (await maximised()) === want, { what, timeout: tries < 3 ? 4000 : 10000 });
        return;
      } catch (e) {
        if (tries >= 3) throw e;
      }
    }
  };
  await doublePressUntil('true', 'the window to maximise');
  const big = await s.windowRect();
  assert.deepEqual([big.width, big.height], [1600, 1000]);
  assert.equal(await s.execute('return document.querySelector(".qs-caption-max").getAttribute("aria-label");'), 'Restore');
  await doublePressUntil('false', 'the window to restore');
  assert.ok((await s.windowRect()).width < 1600);
}));
