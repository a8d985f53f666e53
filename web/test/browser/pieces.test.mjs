// The shared pieces on the main page in a real engine: the token values in both themes, drawings that follow
// the theme, context menus (markup, placement, keys, pointer, text fields), galleries, pane handles and
// pictures on a data transfer.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

// Token, suite light, suite dark, program light, program dark (null: the same as the suite's).
const TOKENS = [
  ['ui-bg', '#f4f6fa', '#0f0c29'],
  ['ui-surface', '#ffffff', '#16213e'],
  ['ui-surface-raised', '#eef1f7', '#1a2744'],
  ['ui-surface-hover', '#e3e8f2', '#243556'],
  ['ui-surface-sunken', '#e9edf5', '#0f1a30'],
  ['ui-border', '#d8dee9', '#0f3460'],
  ['ui-border-strong', '#c2cad9', '#2a3a5e'],
  ['ui-text', '#16181d', '#ffffff'],
  ['ui-text-secondary', '#4d5666', '#8899aa'],
  ['ui-text-muted', '#5d667a', '#8593a8'],
  ['ui-accent', '#c23049', '#e94560', '#f05a1a', '#ff8a22'],
  ['ui-accent-text', '#c23049', '#e94560', '#a83a06', '#ff8a22'],
  ['ui-accent-hover', '#a3253c', '#d63b55', '#dc4f12', '#f0761a'],
  ['ui-on-accent', '#ffffff', '#ffffff', '#2e1206', '#2e1206'],
  ['ui-accent-wash', 'rgba(194, 48, 73, 0.1)', 'rgba(233, 69, 96, 0.15)', 'rgba(240, 90, 26, 0.1)', 'rgba(255, 138, 34, 0.15)'],
  ['ui-success', '#1a7f4b', '#4ade80'],
  ['ui-warning', '#b26a00', '#e0a83c'],
  ['ui-warning-wash', 'rgba(178, 106, 0, 0.12)', 'rgba(224, 168, 60, 0.16)'],
  ['ui-danger', '#a02020', '#ff6b6b'],
  ['ui-overlay', 'rgba(20, 24, 33, 0.45)', 'rgba(0, 0, 0, 0.6)'],
  ['ui-shadow', 'rgba(20, 24, 33, 0.14)', 'rgba(0, 0, 0, 0.4)'],
  ['ui-shadow-soft', 'rgba(20, 24, 33, 0.08)', 'rgba(0, 0, 0, 0.3)'],
  ['ui-scrim', 'rgba(20, 24, 33, 0.1)', 'rgba(255, 255, 255, 0.2)'],
  ['code-bg', '#ffffff', '#1e1e2e'], ['code-text', '#24292f', '#d4d4d4'], ['code-tag', '#0550ae', '#569cd6'],
  ['code-attr', '#0a6e77', '#9cdcfe'], ['code-string', '#a4271a', '#ce9178'], ['code-number', '#1a6b34', '#b5cea8'],
  ['code-keyword', '#8250df', '#c586c0'], ['code-function', '#6f4a00', '#dcdcaa'], ['code-builtin', '#953800', '#d7ba7d'],
  ['code-comment', '#6b7280', '#6a9955'], ['code-selection', '#cfe3ff', '#264f78'],
];

// As the engine reports a computed colour.
const computed = (c) => {
  if (!c.startsWith('#')) return c;
  const n = parseInt(c.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};

function expected(theme) {
  const out = {};
  for (const [name, sl, sd, pl, pd] of TOKENS) {
    out['--qs-' + name] = computed(theme === 'dark' ? sd : sl);
    out['--qv-' + name] = computed(theme === 'dark' ? (pd || sd) : (pl || sl));
  }
  for (const [name, value] of [['ui-brand', '#f05a1a'], ['ui-brand-hover', '#dc4f12'], ['ui-on-brand', '#2e1206']]) out['--qs-' + name] = computed(value);
  return out;
}

test('pieces on the main page', async (t) => {
  const b = await openBrowser();
  const page = await b.page();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(b.base + 'index.html');
  const setTheme = (theme) => page.evaluate((v) => {
    if (v === null) document.documentElement.removeAttribute('data-theme');
    else document.documentElement.dataset.theme = v;
  }, theme);
  const colours = (names) => page.evaluate((list) => {
    const probe = document.createElement('div');
    document.body.appendChild(probe);
    const out = {};
    for (const n of list) {
      probe.style.color = `var(${n})`;
      out[n] = getComputedStyle(probe).color;
    }
    probe.remove();
    return out;
  }, names);
  try {
    await t.test('every token has its value in the light and the dark theme; any other theme value is light', async () => {
      const names = Object.keys(expected('light'));
      for (const [theme, want] of [[null, 'light'], ['light', 'light'], ['dark', 'dark'], ['sepia', 'light']]) {
        await setTheme(theme);
        assert.deepStrictEqual(await colours(names), expected(want), String(theme));
        assert.strictEqual(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), want);
      }
    });

    await t.test('select boxes, buttons and handles wear the palette their sheets name', async () => {
      const look = () => page.evaluate(() => {
        document.body.insertAdjacentHTML('beforeend', '<div id="probe-area"><select id="p-sel"><option>One</option></select>'
          + '<select id="p-off" disabled><option>Off</option></select><button class="btn-primary" id="p-primary">Save</button>'
          + '<div class="toast" id="p-toast">' + 'a long message '.repeat(40) + '</div>'
          + '<div class="pane-handle" id="p-handle" tabindex="0"></div></div>');
        const s = getComputedStyle(document.getElementById('p-sel'));
        const handle = document.getElementById('p-handle');
        handle.focus();
        const primary = getComputedStyle(document.getElementById('p-primary'));
        const r = {
          arrow: s.backgroundImage.includes('8899aa') ? 'dark' : s.backgroundImage.includes('4d5666') ? 'light' : s.backgroundImage,
          appearance: s.appearance, padRight: s.paddingRight, text: s.color,
          disabled: getComputedStyle(document.getElementById('p-off')).opacity,
          primary: [primary.backgroundColor, primary.color],
          handleRing: getComputedStyle(handle).outlineColor,
          toast: document.getElementById('p-toast').getBoundingClientRect().width <= 360,
        };
        document.getElementById('probe-area').remove();
        return r;
      });
      await setTheme('dark');
      const dark = await look();
      assert.deepStrictEqual(dark, { arrow: 'dark', appearance: 'none', padRight: '22px', text: 'rgb(255, 255, 255)', disabled: '0.55',
        primary: ['rgb(255, 138, 34)', 'rgb(46, 18, 6)'], handleRing: 'rgb(233, 69, 96)', toast: true });
      await setTheme('light');
      const light = await look();
      assert.deepStrictEqual([light.arrow, light.primary, light.handleRing],
        ['light', ['rgb(240, 90, 26)', 'rgb(46, 18, 6)'], 'rgb(194, 48, 73)']);
    });

    await t.test('icons: apply draws the button\'s own word beside its drawing; drawings follow the theme', async () => {
      const got = await page.evaluate(() => {
        document.body.insertAdjacentHTML('beforeend', '<div id="icon-area"><button id="i-a" class="ribbon-btn" style="transition: none" title="Paste what you copied last">Paste</button>'
          + '<button id="i-b">Cut</button><button id="i-c">Same</button><button id="i-d" title="Only a title"></button></div>');
        ShellIcons.apply('i-a', 'paste', { keepText: true });
        ShellIcons.apply('i-b', 'cut');
        const before = document.getElementById('i-c').outerHTML;
        ShellIcons.apply('i-c', 'no-such-drawing', { keepText: true });
        ShellIcons.apply('no-such-id', 'cut');
        ShellIcons.apply('i-d', 'copy', { keepText: true });
        const a = document.getElementById('i-a');
        const bb = document.getElementById('i-b');
        const d = document.getElementById('i-d');
        const stroke = () => getComputedStyle(a.querySelector('path')).stroke;
        document.documentElement.dataset.theme = 'light';
        const lightStroke = stroke();
        const markup = a.innerHTML;
        document.documentElement.dataset.theme = 'dark';
        const r = {
          a: [a.title, a.getAttribute('aria-label'), a.querySelector('span').textContent, a.className, !!a.querySelector('svg')],
          b: [bb.title, bb.getAttribute('aria-label'), bb.querySelector('span'), bb.className],
          c: document.getElementById('i-c').outerHTML === before,
          d: [d.querySelector('span').textContent, d.getAttribute('aria-label')],
          strokes: [lightStroke, stroke()], same: a.innerHTML === markup,
          general: window.Icons === ShellIcons,
        };
        document.getElementById('icon-area').remove();
        return r;
      });
      assert.deepStrictEqual(got, {
        a: ['Paste what you copied last', 'Paste what you copied last', 'Paste', 'ribbon-btn ribbon-icon-btn with-label', true],
        b: ['Cut', 'Cut', null, 'ribbon-icon-btn'],
        c: true,
        d: ['Only a title', 'Only a title'],
        strokes: ['rgb(22, 24, 29)', 'rgb(255, 255, 255)'], same: true, general: true,
      });
      await setTheme('light');
    });

    await t.test('a menu: text stays text, separators never gap, states show, the first usable item has the focus', async () => {
      const got = await page.evaluate(() => {
        const opener = document.createElement('button');
        opener.id = 'opener';
        document.body.appendChild(opener);
        opener.focus();
        const menu = ContextMenu.open([
          { separator: true },
          { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', disabled: 'Select some text to cut it.' },
          { label: '<b>Bold</b> & co', icon: 'bold', shortcut: 'Mod+Shift+Delete', danger: true, action() {} },
          { separator: true }, { separator: true },
          { label: 'Format', icon: 'text', submenu: [{ label: 'Inner', action() {} }] },
          { label: 'Ticked', icon: 'bold', checked: true },
          { label: 'Unticked', icon: 'bold', checked: false },
          { label: 'Red', swatch: '#ff0000', checked: true },
          { label: 'No drawing', icon: 'no-such-drawing' },
          { separator: true },
        ], { x: 100, y: 120, label: 'Slide' });
        const items = [...menu.children];
        const parsed = (markup) => { const t = document.createElement('span'); t.innerHTML = markup; return t.innerHTML; };
        const item = (i) => items[i];
        const r = {
          menu: [menu.getAttribute('role'), menu.getAttribute('aria-label'), menu.dataset.depth, menu.parentElement === document.body],
          kinds: items.map((e) => e.className),
          focused: document.activeElement === item(1),
          disabled: [item(0).getAttribute('aria-disabled'), item(0).title, item(0).getAttribute('aria-description'), item(0).tabIndex],
          text: [item(1).querySelector('.context-menu-label').textContent, item(1).querySelectorAll('b').length],
          shortcut: [item(1).querySelector('.context-menu-shortcut').textContent, item(1).getAttribute('aria-keyshortcuts')],
          sub: [item(3).getAttribute('aria-haspopup'), item(3).getAttribute('aria-expanded'), item(3).querySelector('.context-menu-arrow').textContent],
          ticked: [item(4).getAttribute('role'), item(4).getAttribute('aria-checked'), item(4).querySelector('.context-menu-icon').innerHTML === parsed(ShellIcons.ICONS.check)],
          unticked: [item(5).getAttribute('aria-checked'), item(5).querySelector('.context-menu-icon').innerHTML === parsed(ShellIcons.ICONS.bold)],
          swatch: [!!item(6).querySelector('.context-menu-swatch'), item(6).querySelector('.context-menu-shortcut').textContent],
          empty: item(7).querySelector('.context-menu-icon').innerHTML,
          hidden: [...item(1).children].map((c) => c.getAttribute('aria-hidden')),
        };
        ContextMenu.close(true);
        r.back = document.activeElement === opener && !ContextMenu.isOpen();
        r.nothing = [ContextMenu.open([{ separator: true }]) === undefined, ContextMenu.isOpen()];
        opener.remove();
        return r;
      });
      assert.deepStrictEqual(got, {
        menu: ['menu', 'Slide', '0', true],
        kinds: ['context-menu-item', 'context-menu-item danger', 'context-menu-separator', 'context-menu-item', 'context-menu-item',
          'context-menu-item', 'context-menu-item', 'context-menu-item'],
        focused: true,
        disabled: ['true', 'Select some text to cut it.', 'Select some text to cut it.', -1],
        text: ['<b>Bold</b> & co', 0],
        shortcut: ['Ctrl+Shift+Delete', 'Control+Shift+Delete'],
        sub: ['menu', 'false', '›'],
        ticked: ['menuitemcheckbox', 'true', true],
        unticked: ['false', true],
        swatch: [true, '✓'],
        empty: '',
        hidden: ['true', null, 'true'],
        back: true,
        nothing: [true, false],
      });
    });

    await t.test('menus stay inside the window and scroll inside themselves when taller', async () => {
      const got = await page.evaluate(() => {
        const box = (items, x, y) => {
          const m = ContextMenu.open(items, { x, y });
          const r = m.getBoundingClientRect();
          const out = { left: r.left, top: r.top, right: r.right, bottom: r.bottom, scrolls: m.scrollHeight > m.clientHeight };
          ContextMenu.close(false);
          return out;
        };
        const few = [{ label: 'One' }, { label: 'Two' }];
        const many = Array.from({ length: 80 }, (_, i) => ({ label: 'Item ' + i }));
        const wide = [{ label: 'W'.repeat(400) }];
        return { vw: document.documentElement.clientWidth, vh: document.documentElement.clientHeight,
          corner: box(few, 1279, 799), origin: box(few, 0, 0), tall: box(many, 300, 400), wide: box(wide, 600, 10) };
      });
      for (const [name, r] of Object.entries({ corner: got.corner, origin: got.origin, tall: got.tall, wide: got.wide })) {
        assert.ok(r.left >= 4 && r.top >= 4 && r.right <= got.vw - 4 && r.bottom <= got.vh - 4, name + ' ' + JSON.stringify(r));
      }
      assert.strictEqual(got.tall.top, 4);
      assert.strictEqual(got.tall.scrolls, true);
      assert.ok(got.wide.right - got.wide.left <= 360);
    });

    await t.test('keys: steps, type-ahead, submenus in and out, Escape innermost first, Tab and Shift+Tab close', async () => {
      await page.evaluate(() => {
        window.ran = [];
        const opener = document.createElement('input');
        opener.id = 'key-opener';
        document.body.appendChild(opener);
        window.openKeyMenu = () => {
          opener.focus();
          ContextMenu.open([
            { label: 'Alpha', action: () => ran.push(['Alpha', document.activeElement.id]) },
            { separator: true },
            { label: 'Beta', disabled: 'Not now.' },
            { label: 'Group', submenu: [{ label: 'Off', disabled: 'No.' }, { label: 'Inside', action: () => ran.push(['Inside']) }] },
            { label: 'bravo' },
          ], { x: 50, y: 50 });
        };
        window.focusedLabel = () => {
          const a = document.activeElement;
          return a && a.classList.contains('context-menu-item') ? a.querySelector('.context-menu-label').textContent + '@' + a.closest('.context-menu').dataset.depth : a.id;
        };
      });
      const press = async (key) => { await page.keyboard.press(key); return page.evaluate(() => focusedLabel()); };
      await page.evaluate(() => openKeyMenu());
      assert.deepStrictEqual(
        [await press('ArrowDown'), await press('ArrowDown'), await press('ArrowDown'), await press('ArrowDown'), await press('ArrowUp'),
          await press('End'), await press('Home'), await press('b'), await press('B'), await press('x')],
        ['Beta@0', 'Group@0', 'bravo@0', 'Alpha@0', 'bravo@0', 'bravo@0', 'Alpha@0', 'Beta@0', 'bravo@0', 'bravo@0']);
      await press('Home');
      await press('ArrowDown');
      assert.strictEqual(await press('Enter'), 'Beta@0', 'a disabled item does nothing');
      await press('ArrowDown');
      assert.strictEqual(await press('ArrowRight'), 'Inside@1', 'the submenu opens on its first usable item');
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('.context-menu').length), 2);
      assert.strictEqual(await press('ArrowLeft'), 'Group@0');
      await press('ArrowRight');
      assert.strictEqual(await press('Escape'), 'Group@0', 'Escape closes the submenu only');
      assert.deepStrictEqual(await page.evaluate(() => [ContextMenu.isOpen(), document.querySelectorAll('.context-menu').length]), [true, 1]);
      assert.strictEqual(await press('Escape'), 'key-opener');
      assert.strictEqual(await page.evaluate(() => ContextMenu.isOpen()), false);
      // Choosing: the menu closes and the focus is back before the action runs.
      await page.evaluate(() => openKeyMenu());
      await press('Enter');
      assert.deepStrictEqual(await page.evaluate(() => ran), [['Alpha', 'key-opener']]);
      await page.evaluate(() => openKeyMenu());
      assert.strictEqual(await press('Tab'), 'key-opener');
      // The webview reports Shift+Tab as the key "Unidentified" with keyCode 9.
      const shiftTab = await page.evaluate(() => {
        openKeyMenu();
        const e = new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 9, shiftKey: true, bubbles: true, cancelable: true });
        document.activeElement.dispatchEvent(e);
        return [ContextMenu.isOpen(), document.activeElement.id, e.defaultPrevented];
      });
      assert.deepStrictEqual(shiftTab, [false, 'key-opener', true]);
      // A key the menu does not handle goes on.
      const other = await page.evaluate(() => {
        openKeyMenu();
        const e = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
        document.activeElement.dispatchEvent(e);
        ContextMenu.close(false);
        return e.defaultPrevented;
      });
      assert.strictEqual(other, false);
    });

    await t.test('pointer: resting on an item opens its submenu without the focus; presses, scrolls, resizes and blur close', async () => {
      await page.evaluate(() => openKeyMenu());
      const group = page.locator('.context-menu[data-depth="0"] .context-menu-item', { hasText: 'Group' });
      await group.hover();
      assert.deepStrictEqual(await page.evaluate(() => [focusedLabel(), document.querySelectorAll('.context-menu').length]), ['Group@0', 2]);
      const sub = await page.evaluate(() => {
        const r = document.querySelector('.context-menu[data-depth="1"]').getBoundingClientRect();
        const g = [...document.querySelectorAll('.context-menu-item')].find((e) => e.textContent.includes('Group')).getBoundingClientRect();
        return [Math.round(r.left - g.right), Math.round(g.top - r.top)];
      });
      assert.deepStrictEqual(sub, [-2, 4]);
      await page.locator('.context-menu-item', { hasText: 'bravo' }).hover();
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('.context-menu').length), 1);
      await page.locator('.context-menu-item', { hasText: 'Group' }).click();
      assert.strictEqual(await page.evaluate(() => focusedLabel()), 'Inside@1', 'a click opens the submenu and focuses into it');
      await page.mouse.click(900, 700);
      assert.strictEqual(await page.evaluate(() => ContextMenu.isOpen()), false);
      const closers = await page.evaluate(() => {
        const out = {};
        const scroller = document.createElement('div');
        scroller.style.cssText = 'position:fixed;left:0;top:0;width:50px;height:50px;overflow:auto';
        scroller.innerHTML = '<div style="height:500px"></div>';
        document.body.appendChild(scroller);
        const open = (touch) => ContextMenu.open([{ label: 'A' }, { label: 'B' }], { x: 200, y: 200, touch });
        const menu = open(false);
        menu.dispatchEvent(new Event('scroll'));
        out.ownScroll = ContextMenu.isOpen();
        scroller.dispatchEvent(new Event('scroll'));
        out.scroll = ContextMenu.isOpen();
        open(false);
        window.dispatchEvent(new Event('resize'));
        out.resize = ContextMenu.isOpen();
        open(false);
        window.dispatchEvent(new Event('blur'));
        out.blur = ContextMenu.isOpen();
        open(true);
        window.dispatchEvent(new Event('resize'));
        window.dispatchEvent(new Event('blur'));
        scroller.dispatchEvent(new Event('scroll'));
        out.touchSurvives = ContextMenu.isOpen();
        ContextMenu.close(false);
        scroller.remove();
        return out;
      });
      assert.deepStrictEqual(closers, { ownScroll: true, scroll: false, resize: false, blur: false, touchSurvives: true });
      // Each resize is awaited in the page, as the engine delivers it after the viewport has changed.
      const resized = async (size) => {
        await page.evaluate(() => { window.nextResize = new Promise((r) => window.addEventListener('resize', r, { once: true })); });
        await page.setViewportSize(size);
        await page.evaluate(() => window.nextResize);
        return page.evaluate(() => ContextMenu.isOpen());
      };
      await page.evaluate(() => ContextMenu.open([{ label: 'A' }], { x: 10, y: 10, touch: true }));
      assert.strictEqual(await resized({ width: 1280, height: 600 }), true, 'a touch menu stays while only the height changes');
      assert.strictEqual(await resized({ width: 1200, height: 600 }), false);
      await resized({ width: 1280, height: 800 });
    });

    await t.test('install: text fields get Cut, Copy, Paste and Select All with their reasons; other places get the provider\'s menu', async () => {
      await page.evaluate(() => {
        document.body.insertAdjacentHTML('beforeend', '<div id="fields" style="position:fixed;left:300px;top:300px;z-index:5;background:#fff">'
          + '<input id="f-text" value="hello world"><input id="f-ro" readonly value="read only"><input id="f-pw" type="password" value="secret">'
          + '<input id="f-off" disabled value="off"><input id="f-box" type="checkbox"><input id="f-search" type="search" value="s">'
          + '<textarea id="f-area">area</textarea><div id="f-edit" contenteditable="true">hello world</div><p id="f-plain">plain</p>'
          + '<p id="f-own">own</p></div>');
        // The editor's own window-wide menu would answer first.
        SlideOps.removeWindowMenu();
        window.provided = [];
        window.removeInstall = ContextMenu.install({
          label: 'Vine',
          provide: (e, target) => {
            provided.push(target.id);
            if (target.id === 'f-own') return [{ label: 'Own item' }];
            if (target.id === 'f-slow') return new Promise((r) => setTimeout(() => r([{ label: 'Slow answer' }]), 200));
            if (target.id === 'f-fast') return Promise.resolve([{ label: 'Fast answer' }]);
            return null;
          },
        });
        window.menuNow = () => {
          const m = document.querySelector('.context-menu');
          if (!m) return null;
          return [...m.querySelectorAll('.context-menu-item, .context-menu-separator')].map((e) => e.classList.contains('context-menu-separator') ? '/'
            : e.querySelector('.context-menu-label').textContent + (e.getAttribute('aria-disabled') ? ' {' + e.title + '}' : ''));
        };
        window.rightClick = (id, select) => {
          const el = document.getElementById(id);
          if (select) { el.focus(); el.setSelectionRange(...select); }
          ContextMenu.close(false);
          const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 310, clientY: 310 });
          el.dispatchEvent(e);
          return e.defaultPrevented;
        };
      });
      const menuFor = (id, select) => page.evaluate(([i, s]) => { rightClick(i, s); const m = menuNow(); ContextMenu.close(false); return m; }, [id, select]);
      assert.deepStrictEqual(await menuFor('f-text', [6, 11]), ['Cut', 'Copy', 'Paste', '/', 'Select All']);
      assert.deepStrictEqual(await menuFor('f-text', [2, 2]),
        ['Cut {Select some text to cut it.}', 'Copy {Select some text to copy it.}', 'Paste', '/', 'Select All']);
      assert.deepStrictEqual(await menuFor('f-ro', [0, 4]),
        ['Cut {This field cannot be edited.}', 'Copy', 'Paste {This field cannot be edited.}', '/', 'Select All']);
      assert.deepStrictEqual(await menuFor('f-pw', [0, 3]),
        ['Cut {A password is not copied out of its field.}', 'Copy {A password is not copied out of its field.}', 'Paste', '/', 'Select All']);
      assert.deepStrictEqual((await menuFor('f-off')).slice(0, 3),
        ['Cut {This field cannot be edited.}', 'Copy {Select some text to copy it.}', 'Paste {This field cannot be edited.}']);
      assert.strictEqual((await menuFor('f-search')).length, 5);
      assert.strictEqual((await menuFor('f-area')).length, 5);
      assert.strictEqual((await menuFor('f-edit')).length, 5);
      assert.deepStrictEqual(await menuFor('f-own'), ['Own item']);
      const none = await page.evaluate(() => [rightClick('f-box'), menuNow(), rightClick('f-plain'), menuNow()]);
      assert.deepStrictEqual(none, [true, null, true, null], 'no menu, and never the engine\'s own');
      const claimed = await page.evaluate(() => {
        const el = document.getElementById('f-text');
        const claim = (e) => e.preventDefault();
        el.addEventListener('contextmenu', claim);
        provided.length = 0;
        rightClick('f-text');
        el.removeEventListener('contextmenu', claim);
        return [menuNow(), provided.length];
      });
      assert.deepStrictEqual(claimed, [null, 0]);
      // Only the newest offer may open a menu.
      const raced = await page.evaluate(async () => {
        document.getElementById('f-plain').id = 'f-slow';
        document.getElementById('f-own').id = 'f-fast';
        rightClick('f-slow');
        document.getElementById('f-fast').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
        await new Promise((r) => setTimeout(r, 300));
        const m = menuNow();
        ContextMenu.close(false);
        return m;
      });
      assert.deepStrictEqual(raced, ['Fast answer']);
      // Shift+F10 offers for the focused element at its keyboard anchor.
      const keyed = await page.evaluate(() => {
        const f = document.getElementById('f-text');
        f.focus();
        f.dispatchEvent(new KeyboardEvent('keydown', { key: 'F10', shiftKey: true, bubbles: true, cancelable: true }));
        const m = document.querySelector('.context-menu').getBoundingClientRect();
        const r = f.getBoundingClientRect();
        const out = [Math.round(m.left - r.left), Math.round(m.top - r.top), menuNow().length];
        ContextMenu.close(false);
        return out;
      });
      assert.deepStrictEqual(keyed, [24, Math.min(24, await page.evaluate(() => Math.round(document.getElementById('f-text').getBoundingClientRect().height))), 5]);
    });

    await t.test('Cut in an editable area acts on the selection it had at the right-click', async () => {
      const before = await page.evaluate(() => {
        const area = document.getElementById('f-edit');
        const range = document.createRange();
        range.setStart(area.firstChild, 6);
        range.setEnd(area.firstChild, 11);
        area.focus();
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        area.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 320, clientY: 320 }));
        // As in engines where the menu's focus takes the area's selection with it.
        getSelection().removeAllRanges();
        return menuNow()[0];
      });
      assert.strictEqual(before, 'Cut');
      await page.locator('.context-menu-item', { hasText: 'Cut' }).click();
      assert.strictEqual(await page.evaluate(() => document.getElementById('f-edit').textContent.replace(/\u00a0/g, ' ')), 'hello ');
      await page.evaluate(() => { removeInstall(); document.getElementById('fields').remove(); });
    });

    await t.test('galleries: strip and drop-down tiles, built on first use, opened and closed as a person expects', async () => {
      const got = await page.evaluate(() => {
        document.body.insertAdjacentHTML('beforeend', '<div id="gal-area" style="position:fixed;left:10px;top:10px;z-index:70">'
          + '<div class="ribbon-strip labelled" id="g-strip"><button>markup</button></div>'
          + '<div class="ribbon-menu"><button class="ribbon-strip-more" id="g-exp" aria-haspopup="true" aria-expanded="false">▾</button>'
          + '<div class="ribbon-gallery hidden" id="g-panel" role="menu"></div></div><p id="g-out">outside</p></div>');
        const picks = [];
        const items = [
          { id: 'fade-in', name: 'Fade <in>', category: 'Entrance', icon: ShellIcons.ICONS.star },
          { id: 'rise', name: 'Rise', category: 'Entrance', icon: '' },
          { id: 'pulse', name: 'Pulse', category: 'Emphasis', icon: '' },
          { id: 'gone', name: 'Elsewhere', category: 'Exit', icon: '' },
        ];
        const decorated = [];
        const g = RibbonGallery.create({
          strip: document.getElementById('g-strip'), expander: document.getElementById('g-exp'), panel: document.getElementById('g-panel'),
          items, groups: ['Entrance', 'Nothing here', 'Emphasis'], featured: ['rise', 'fade-in', 'rise', 'missing'],
          decorate: (tile, item) => { decorated.push(tile.id); tile.dataset.effect = item.id; },
          onPick: (item) => picks.push([item.id, document.getElementById('g-panel').classList.contains('hidden'), item === items[item.id === 'rise' ? 1 : 0]]),
        });
        const strip = document.getElementById('g-strip');
        const panel = document.getElementById('g-panel');
        const exp = document.getElementById('g-exp');
        const r = {
          strip: [...strip.children].map((c) => [c.id, c.title, c.querySelector('.strip-tile-label').textContent]),
          lazy: panel.children.length,
        };
        exp.click();
        r.opened = [panel.classList.contains('hidden'), exp.getAttribute('aria-expanded')];
        r.panel = [...panel.children].map((c) => c.className === 'gallery-group' ? '# ' + c.textContent
          : [...c.children].map((t) => [t.id, t.getAttribute('role'), t.querySelector('.gallery-label').textContent].join(' ')).join(', '));
        r.safe = panel.querySelectorAll('in').length;
        exp.click();
        r.toggled = panel.classList.contains('hidden');
        g.open();
        panel.click();
        r.insideStays = !panel.classList.contains('hidden');
        document.getElementById('g-out').click();
        r.outsideCloses = panel.classList.contains('hidden');
        g.open();
        const esc = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
        document.body.dispatchEvent(esc);
        r.escape = [panel.classList.contains('hidden'), esc.defaultPrevented];
        g.open();
        document.getElementById('tile-rise').click();
        g.open();
        document.getElementById('strip-fade-in').click();
        r.picks = picks;
        r.decorated = decorated;
        r.noItems = RibbonGallery.create({ strip, expander: exp, panel, items: [], onPick() {} });
        document.getElementById('gal-area').remove();
        return r;
      });
      assert.deepStrictEqual(got, {
        strip: [['strip-rise', 'Rise', 'Rise'], ['strip-fade-in', 'Fade <in>', 'Fade <in>']],
        lazy: 0,
        opened: [false, 'true'],
        panel: ['# Entrance', 'tile-fade-in menuitem Fade <in>, tile-rise menuitem Rise', '# Emphasis', 'tile-pulse menuitem Pulse'],
        safe: 0,
        toggled: true,
        insideStays: true,
        outsideCloses: true,
        escape: [true, false],
        picks: [['rise', true, true], ['fade-in', true, true]],
        decorated: ['strip-rise', 'strip-fade-in', 'tile-fade-in', 'tile-rise', 'tile-pulse'],
        noItems: null,
      });
    });

    await t.test('a pane handle: drag, keys, double click, limits and the remembered width', async () => {
      const got = await page.evaluate(() => {
        localStorage.removeItem('quorstudio.pane.test');
        document.body.insertAdjacentHTML('beforeend', '<div id="pane-area"><div class="pane-handle" id="ph"></div><div class="pane-handle" id="ph2" tabindex="-1" aria-label="Own"></div></div>');
        const handle = document.getElementById('ph');
        const root = document.documentElement;
        const changes = [];
        const make = (extra) => Panes.resizable({ handle, variable: '--pane-x', key: 'test', min: 100, max: 400, initial: 200, onChange: (w) => changes.push(w), ...extra });
        const pointer = (type, x, button = 0) => handle.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, button, pointerId: 7 }));
        const key = (k, shift) => handle.dispatchEvent(new KeyboardEvent('keydown', { key: k, shiftKey: !!shift, bubbles: true, cancelable: true }));
        const prop = () => root.style.getPropertyValue('--pane-x');
        const stored = () => localStorage.getItem('quorstudio.pane.test');
        const r = {};
        let c = make();
        r.setup = [prop(), handle.getAttribute('role'), handle.getAttribute('aria-orientation'), handle.getAttribute('aria-valuemin'),
          handle.getAttribute('aria-valuemax'), handle.getAttribute('aria-valuenow'), handle.getAttribute('tabindex'), handle.getAttribute('aria-label'), changes.slice()];
        pointer('pointerdown', 500);
        r.resizing = root.classList.contains('pane-resizing');
        pointer('pointermove', 560);
        r.dragged = [c.width(), stored()];
        pointer('pointermove', -1000);
        r.farLeft = c.width();
        pointer('pointermove', 5000);
        r.farRight = c.width();
        pointer('pointermove', 550);
        pointer('pointerup', 550);
        r.released = [c.width(), stored(), root.classList.contains('pane-resizing')];
        c.destroy();
        for (const [value, shown] of [['312', 312], ['9000', 400], ['not a number', 200], ['250px', 250]]) {
          localStorage.setItem('quorstudio.pane.test', value);
          c = make();
          r['stored ' + value] = [c.width(), stored()];
          c.destroy();
        }
        localStorage.removeItem('quorstudio.pane.test');
        c = make();
        key('ArrowRight');
        const k1 = [c.width(), stored()];
        key('ArrowRight', true);
        key('ArrowLeft');
        r.keys = [k1, c.width(), stored()];
        key('End');
        r.end = c.width();
        key('Home');
        r.home = c.width();
        key('End');
        handle.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
        r.reset = [c.width(), stored(), prop()];
        pointer('pointerdown', 100, 2);
        pointer('pointermove', 300, 2);
        pointer('pointermove', 300);
        r.ignored = c.width();
        c.destroy();
        c = make({ edge: 'end' });
        pointer('pointerdown', 500);
        pointer('pointermove', 440);
        pointer('pointerup', 440);
        r.endEdge = c.width();
        key('ArrowLeft');
        r.endKey = c.width();
        c.destroy();
        pointer('pointerdown', 0);
        pointer('pointermove', 300);
        r.destroyed = c.width();
        const own = Panes.resizable({ handle: document.getElementById('ph2'), variable: '--pane-y', key: 'own', min: 150, max: 120 });
        r.own = [document.getElementById('ph2').getAttribute('tabindex'), document.getElementById('ph2').getAttribute('aria-label'), own.width()];
        r.noHandle = Panes.resizable({ variable: '--pane-z', key: 'none' });
        r.remembered = [Panes.remembered('test'), Panes.forget('test'), Panes.remembered('test')];
        document.getElementById('pane-area').remove();
        root.style.removeProperty('--pane-x');
        return r;
      });
      assert.deepStrictEqual(got, {
        setup: ['200px', 'separator', 'vertical', '100', '400', '200', '0', 'Resize panel', [200]],
        resizing: true,
        dragged: [260, null],
        farLeft: 100,
        farRight: 400,
        released: [250, '250', false],
        'stored 312': [312, '312'], 'stored 9000': [400, '9000'], 'stored not a number': [200, 'not a number'], 'stored 250px': [250, '250px'],
        keys: [[216, '216'], 248, '248'],
        end: 400,
        home: 100,
        reset: [200, null, '200px'],
        ignored: 200,
        endEdge: 260,
        endKey: 276,
        destroyed: 276,
        own: ['-1', 'Own', 120],
        noHandle: null,
        remembered: [276, undefined, null],
      });
    });

    await t.test('pictures on a data transfer: one per picture whichever route, text never read', async () => {
      const got = await page.evaluate(async () => {
        const png = (bytes) => new File([new Uint8Array(bytes)], 'image.png', { type: 'image/png' });
        const dt = new DataTransfer();
        dt.items.add(png([137, 80, 78, 71, 1]));
        dt.items.add(png([137, 80, 78, 71, 1]));
        dt.items.add(png([137, 80, 78, 71, 2]));
        dt.items.add(new File(['x'], 'photo.png', { type: 'text/plain' }));
        dt.setData('text/html', '<img src="https://elsewhere.invalid/x.png">');
        const pictures = await ClipboardImages.imagesFrom(dt);
        const text = new DataTransfer();
        text.setData('text/html', '<img src="https://elsewhere.invalid/x.png">');
        text.setData('text/plain', 'words');
        return { found: ClipboardImages.filesOn(dt).length, pictures: pictures.map((p) => [p.name, p.type, p.bytes, p.dataUrl]),
          text: [ClipboardImages.hasImages(text), (await ClipboardImages.imagesFrom(text)).length] };
      });
      assert.deepStrictEqual(got, {
        found: 3,
        pictures: [['image.png', 'image/png', 5, 'data:image/png;base64,iVBORwE='], ['image.png', 'image/png', 5, 'data:image/png;base64,iVBORwI=']],
        text: [false, 0],
      });
    });
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await b.close();
  }
});

test('a pane resizes without storage when storage throws', async () => {
  const b = await openBrowser();
  try {
    const page = await b.page();
    await page.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage is off'); } });
    });
    await page.goto(b.base + 'index.html');
    const got = await page.evaluate(() => {
      document.body.insertAdjacentHTML('beforeend', '<div class="pane-handle" id="ph"></div>');
      const handle = document.getElementById('ph');
      const c = Panes.resizable({ handle, variable: '--pane-x', key: 'test', min: 100, max: 400, initial: 200 });
      const pointer = (type, x) => handle.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, button: 0 }));
      pointer('pointerdown', 0);
      pointer('pointermove', 50);
      pointer('pointerup', 50);
      const dragged = c.width();
      c.set(300);
      return [dragged, c.width(), Panes.remembered('test'), Panes.forget('test')];
    });
    assert.deepStrictEqual(got, [250, 300, null, undefined]);
    assert.deepStrictEqual(page.errors.filter((e) => !e.includes('storage is off')), []);
  } finally {
    await b.close();
  }
});

test('install in a frame: the menu is drawn in the top window at the frame\'s point', async () => {
  const b = await openBrowser();
  try {
    const page = await b.page('test/browser/fixtures/menu-frame.html');
    await page.waitForFunction(() => document.getElementById('frame').contentDocument.getElementById('inner'));
    const got = await page.evaluate(() => {
      const frame = document.getElementById('frame');
      const doc = frame.contentDocument;
      const off = ContextMenu.install({ doc, frame, label: 'Frame' });
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: 40 });
      doc.getElementById('inner').dispatchEvent(e);
      const menu = document.querySelector('.context-menu');
      const r = menu && menu.getBoundingClientRect();
      const out = [e.defaultPrevented, !!menu && menu.ownerDocument === document, menu && menu.getAttribute('aria-label'),
        r && Math.round(r.left), r && Math.round(r.top), doc.querySelectorAll('.context-menu').length,
        [...document.querySelectorAll('.context-menu-label')].map((l) => l.textContent)];
      ContextMenu.close(false);
      off();
      return out;
    });
    assert.deepStrictEqual(got, [true, true, 'Frame', 230, 140, 0, ['Cut', 'Copy', 'Paste', 'Select All']]);
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await b.close();
  }
});
