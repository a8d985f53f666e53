// The caption and the File page on the main page in headless Chromium, against a stand-in shell: where the
// window buttons go for each desktop layout, the modes and a failed install; the File page's keys, tiles,
// leaving with and without a deck, and text from decks kept as text.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

// A stand-in shell answering the caption's and the File page's commands; every call is recorded.
function installShell(options) {
  window.calls = [];
  const answers = options.answers || {};
  window.QuorShell = {
    core: {
      invoke(cmd, args) {
        window.calls.push([cmd, args]);
        if (Object.prototype.hasOwnProperty.call(answers, cmd)) {
          const a = answers[cmd];
          return a && a.error ? Promise.reject(a.error) : Promise.resolve(a);
        }
        return Promise.resolve(null);
      },
    },
    window: {
      getCurrentWindow: () => ({
        setTitle: async () => {}, isMaximized: async () => false, minimize: async () => window.calls.push(['minimize']),
        toggleMaximize: async () => window.calls.push(['toggleMaximize']), close: async () => {},
        startDragging: async () => window.calls.push(['startDragging']), onResized: async () => () => {},
        onFocusChanged: async () => () => {},
      }),
    },
  };
}

const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 30)));
const appearance = (layout, extra = {}) => ({ platform: 'linux', style: 'adwaita', layout, icons: {}, cornerRadius: 8, ...extra });

test('caption and File page', async (t) => {
  const b = await openBrowser();
  const boot = async (answers) => {
    const page = await b.page();
    await page.addInitScript(installShell, { answers });
    await page.goto(b.base + 'index.html');
    await settle(page);
    return page;
  };
  const caption = (page) => page.evaluate(() => {
    const row = document.querySelector('[data-qs-caption-host]');
    const group = (el) => [...el.querySelectorAll('.qs-caption-btn')].map((x) => x.getAttribute('aria-label'));
    const lead = row.querySelector('.qs-caption-leading');
    const main = [...row.querySelectorAll('.qs-caption-buttons')].find((g) => !g.classList.contains('qs-caption-leading'));
    const root = document.documentElement;
    return {
      mode: root.dataset.titlebar, mount: root.dataset.titlebarMount || null,
      leading: lead ? group(lead) : null, main: main ? group(main) : null, leadFirst: !!lead && row.firstElementChild === lead,
      radius: root.style.getPropertyValue('--qs-window-radius'), strips: document.querySelectorAll('.qs-resize-edge').length,
    };
  });

  try {
    await t.test('the desktop\'s layout places the window buttons', async () => {
      const rows = [
        [':minimize,maximize,close', null, ['Minimise', 'Maximise', 'Close']],
        ['appmenu:close', null, ['Close']],
        ['close,minimize,maximize', ['Close', 'Minimise', 'Maximise'], []],
        ['close,minimize,maximize:minimize,maximize,close', ['Close', 'Minimise', 'Maximise'], []],
        ['minimize, close', ['Minimise'], []],
        ['', null, []],
      ];
      for (const [layout, leading, main] of rows) {
        const page = await boot({ titlebar_default: true, titlebar_appearance: appearance(layout) });
        const got = await caption(page);
        assert.deepStrictEqual([got.mode, got.mount, got.leading, got.main], ['integrated', 'host', leading, main], layout);
        if (leading) assert.ok(got.leadFirst, layout);
        assert.strictEqual(got.strips, 8);
        await page.close();
      }
    });

    await t.test('radius, the stored system choice, and a failed install', async () => {
      for (const [radius, want] of [[20, '16px'], [12, '12px'], ['x', '12px']]) {
        const page = await boot({ titlebar_default: true, titlebar_appearance: appearance(':close', { cornerRadius: radius }) });
        assert.strictEqual((await caption(page)).radius, want, String(radius));
        await page.close();
      }
      const system = await boot({ get_setting: 'system', titlebar_default: true });
      const s = await caption(system);
      assert.deepStrictEqual([s.mode, s.main, s.strips], ['system', null, 0]);
      assert.ok(!(await system.evaluate(() => window.calls.some((c) => c[0] === 'titlebar_install'))));
      const failed = await boot({ titlebar_default: true, titlebar_appearance: appearance(':close'), titlebar_install: { error: 'no window main' } });
      const f = await caption(failed);
      assert.deepStrictEqual([f.mode, f.main, f.leading], ['system', null, null]);
    });

    await t.test('a double press in the empty strip maximises, one press moves, the File tab does neither', async () => {
      const page = await boot({ titlebar_default: true, titlebar_appearance: appearance(':minimize,maximize,close') });
      const got = await page.evaluate(() => {
        window.calls.length = 0;
        const press = (el, detail) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail }));
        press(document.querySelector('.qs-titlebar-drag'), 1);
        press(document.querySelector('.qs-titlebar-title'), 2);
        press(document.querySelector('.ribbon-tab[data-tab="file"]'), 2);
        document.querySelector('.qs-caption-min').click();
        return window.calls.map((c) => c[0]);
      });
      assert.deepStrictEqual(got, ['startDragging', 'toggleMaximize', 'minimize']);
    });

    await t.test('File page: rail keys, forwarding tiles, leaving with and without a deck, titles as text', async () => {
      const page = await boot({ titlebar_default: false });
      const got = await page.evaluate(async () => {
        const out = {};
        const logged = [];
        const opened = [];
        const forgotten = [];
        let deck = false;
        let list = [
          { path: '/d/<b>bold</b>.qvnx', title: '<img src=x onerror="window.pwned=1">', last_opened: new Date().toISOString() },
          { path: '/d/folder', title: '', last_opened: new Date().toISOString() },
        ];
        Backstage.init({
          recentFiles: () => list, hasDeck: () => deck, log: (...a) => logged.push(a.map(String).join(' ')),
          openDeck: (p) => opened.push(p), forgetRecent: async (p) => { forgotten.push(p); list = list.filter((e) => e.path !== p); },
          startBlank: () => Promise.reject(new Error('no room')),
        });
        Backstage.open('start');
        await new Promise((r) => setTimeout(r, 10));
        const start = document.querySelector('.bs-nav-item[data-section="start"]');
        start.focus();
        start.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true, cancelable: true }));
        out.afterUp = document.activeElement.dataset.section;
        document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
        out.afterDown = [document.activeElement.dataset.section, document.querySelector('.bs-pane.active').dataset.section];

        const title = document.querySelector('.bs-recent-title');
        out.title = [title.textContent, !!document.querySelector('.bs-recent img'), window.pwned || 0];
        out.path = document.querySelector('.bs-recent-path').textContent;
        out.folderName = document.querySelectorAll('.bs-recent-title')[1].textContent;

        // Enter on the remove button removes and opens nothing; Enter on the row opens.
        const forget = document.querySelector('.bs-recent-forget');
        forget.focus();
        forget.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
        forget.click();
        await new Promise((r) => setTimeout(r, 10));
        out.forgotten = forgotten.slice();
        out.openedAfterForget = opened.length;
        out.rowsLeft = document.querySelectorAll('.bs-pane.active .bs-recent').length;

        // With no deck: the back arrow tries a blank deck, which fails, and the page stays.
        document.getElementById('bs-back').click();
        await new Promise((r) => setTimeout(r, 10));
        out.stayed = Backstage.isOpen();
        out.logged = logged.slice();
        // A forwarding tile clicks its button; the button closes the page only when a deck is open.
        let clicked = 0;
        document.getElementById('btn-file-open-qvlg').addEventListener('click', () => { clicked += 1; });
        document.querySelector('[data-bs-proxy="btn-file-open-qvlg"]').click();
        out.proxyNoDeck = [clicked, Backstage.isOpen()];
        deck = true;
        document.querySelector('[data-bs-proxy="btn-file-open-qvlg"]').click();
        out.proxyDeck = [clicked, Backstage.isOpen()];

        Backstage.open('start');
        await new Promise((r) => setTimeout(r, 10));
        const row = document.querySelector('.bs-pane.active .bs-recent');
        row.focus();
        row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
        out.opened = [opened.slice(), Backstage.isOpen()];
        return out;
      });
      assert.strictEqual(got.afterUp, 'about');
      assert.deepStrictEqual(got.afterDown, ['start', 'start']);
      assert.deepStrictEqual(got.title, ['<img src=x onerror="window.pwned=1">', false, 0]);
      assert.strictEqual(got.path, '/d/<b>bold</b>.qvnx');
      assert.strictEqual(got.folderName, 'folder');
      assert.deepStrictEqual([got.forgotten, got.openedAfterForget, got.rowsLeft], [['/d/<b>bold</b>.qvnx'], 0, 1]);
      assert.strictEqual(got.stayed, true);
      assert.ok(got.logged.some((l) => l.startsWith('backstage: could not start a blank deck:')), got.logged.join('\n'));
      assert.deepStrictEqual(got.proxyNoDeck, [1, true]);
      assert.deepStrictEqual(got.proxyDeck, [2, false]);
      assert.deepStrictEqual(got.opened, [['/d/folder'], false]);
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
