// Presenter view in the real program: the main window becomes the room display and a second window, the
// presenter window, leads. Started on a hidden slide both open on the next shown one; keys in either window
// move both; quick presses leave both on the last one asked for; a companion slide shows in the presenter
// window only; Escape leaves full screen before it ends the view; the countdown of a timed deck turns to
// the warning colour at 5 seconds; and closing the presenter window through the window manager ends it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { sleep, withSession } from './driver.mjs';

const PAGE = '/presenter.html';

let wm = null;
before(async () => {
  // Openbox stands in for the desktop's window manager: full screen, and closing a window from outside.
  wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 500));
});
after(() => {
  if (wm) wm.kill('SIGTERM');
});

const slideHtml = (text) => '<!DOCTYPE html><html><head><meta charset="utf-8"><title>x</title><style>'
  + 'html, body { margin: 0; height: 100%; background: #f4f1ea; color: #1d2a44; font-family: sans-serif; }'
  + `</style></head><body><h1>${text}</h1></body></html>`;

// An archive deck written by python's zipfile: `slides` are {title, companion, ...manifest entry keys}.
function writeDeck(file, { slides, show }) {
  const manifest = { version: '1.0.0', title: 'Talk', slides: [] };
  if (show) manifest.show = show;
  const members = {};
  slides.forEach(({ title, companion, ...entry }, index) => {
    const item = { index, file: `slide-${index}.html`, title, ...entry };
    members[item.file] = slideHtml(title);
    if (companion) {
      item.facilitator = `fac${index}abcd.html`;
      members[item.facilitator] = slideHtml(companion);
    }
    manifest.slides.push(item);
  });
  members['manifest.json'] = JSON.stringify(manifest);
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

async function withDeck(prefix, deckSpec, fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  try {
    const deck = path.join(dir, 'Talk.qvnx');
    writeDeck(deck, deckSpec);
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(() => s.execute(`return typeof Editor !== 'undefined' && currentMode === 'editor'
        && Editor.currentSlideIndex === 0 && SlideFrame.shownIn(document.getElementById('visual-preview')).includes('<h1>One</h1>');`),
      { what: 'the deck in the editor' });
      await fn(s);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const presenter = (s, fn) => s.inWindow(PAGE, fn);

// The text of the document in a frame of the current window, once it reads `want`.
async function frameShows(s, css, want) {
  let last = null;
  try {
    return await s.waitFor(async () => {
      const frame = await s.find(css);
      last = await s.inFrame(frame, () => s.execute("return document.body ? document.body.innerText.trim() : '';"));
      return last === want;
    }, { what: `${css} showing "${want}"` });
  } catch (e) {
    e.message += ` (it showed "${last}")`;
    throw e;
  }
}

// What the presenter window shows besides its frames.
const panel = (s) => s.execute(`
  const $ = (id) => document.getElementById(id);
  return { index: Presenter.currentIndex, counter: $('counter').textContent, label: $('current-label').textContent,
    facilitator: $('current-pane').classList.contains('is-facilitator'),
    audience: $('audience-btn').hidden ? null : $('audience-btn').textContent, notes: $('notes-text').textContent };`);

async function presenterOn(s, index, total) {
  await s.waitFor(async () => {
    const p = await panel(s);
    return p.index === index && p.counter === `${index + 1} / ${total}`;
  }, { what: `the presenter window on slide ${index + 1}` });
}

async function roomOn(s, index, heading) {
  await s.waitFor(() => s.execute('return Viewer.shownIndex === arguments[0] && Viewer.settled && PresenterMode.on;', index),
    { what: `the room display on slide ${index + 1}` });
  await frameShows(s, '#viewport > iframe.active', heading);
}

// The large pane's border colour and the warning colour, as the presenter window draws them.
const paneColours = (s) => s.execute(`const probe = document.createElement('span');
  probe.style.color = 'var(--qv-ui-warning)';
  document.body.appendChild(probe);
  const warning = getComputedStyle(probe).color;
  probe.remove();
  return [getComputedStyle(document.getElementById('current-pane')).borderTopColor, warning];`);

const fullscreen = (s) => s.executeAsync(`const done = arguments[0];
  QuorShell.window.getCurrentWindow().isFullscreen().then(done, () => done(null));`);

test('presenter view: a hidden start, both windows moving together, companions, quick presses, and Escape', () =>
  withDeck('quor-e2e-presenter-', {
    slides: [
      { title: 'One', notes: 'Welcome everyone' },
      { title: 'Two', hidden: true },
      { title: 'Three', companion: 'Say the three points' },
      { title: 'Four' },
      { title: 'Five' },
      { title: 'Six', hidden: true },
    ],
  }, async (s) => {
    // F6 in the editor on the hidden slide 2.
    await s.execute('Editor.loadSlide(1); return null;');
    await s.waitFor(() => s.execute("return Editor.currentSlideIndex === 1 && SlideFrame.shownIn(document.getElementById('visual-preview')).includes('<h1>Two</h1>');"),
      { what: 'the editor on slide 2' });
    await s.execute('document.body.focus(); return null;');
    await s.press('F6');
    await roomOn(s, 2, 'Three');
    await s.waitFor(async () => (await fullscreen(s)) === true, { what: 'the room display in full screen' });

    await presenter(s, async () => {
      await presenterOn(s, 2, 6);
      // The presenter sees the companion; the room sees the slide.
      assert.deepEqual(await panel(s), { index: 2, counter: '3 / 6', label: 'Facilitator', facilitator: true,
        audience: 'Audience view', notes: 'No notes for this slide.' });
      await frameShows(s, '#current-frame', 'Say the three points');
      await frameShows(s, '#next-frame', 'Four');
      await s.screenshot('presenter-view');
      let [border, warning] = await paneColours(s);
      assert.equal(border, warning, 'a companion is framed in the warning colour');
      await s.press('v');
      await s.waitFor(async () => (await panel(s)).label === 'On screen', { what: 'the room slide in the presenter window' });
      assert.deepEqual(await panel(s), { index: 2, counter: '3 / 6', label: 'On screen', facilitator: false,
        audience: 'My slide', notes: 'No notes for this slide.' });
      await frameShows(s, '#current-frame', 'Three');
      [border, warning] = await paneColours(s);
      assert.notEqual(border, warning);
      // Moving on and back shows the companion again: the room's slide is shown only when asked for.
      await s.press('ArrowRight');
      await presenterOn(s, 3, 6);
      assert.equal((await panel(s)).audience, null);
      await s.press('ArrowLeft');
      await presenterOn(s, 2, 6);
      await s.waitFor(async () => (await panel(s)).label === 'Facilitator', { what: 'the companion again' });
    });

    // Home in the room display goes to the presenter window, which moves both.
    await roomOn(s, 2, 'Three');
    await s.press('Home');
    await roomOn(s, 0, 'One');

    await presenter(s, async () => {
      await presenterOn(s, 0, 6);
      assert.equal((await panel(s)).notes, 'Welcome everyone');
      // Three quick presses: past the hidden slide to the fifth, however far the room display had come.
      await s.press('ArrowRight');
      await s.press('ArrowRight');
      await s.press('ArrowRight');
      await presenterOn(s, 4, 6);
      // The last shown slide: the hidden one after it is not what comes next.
      await frameShows(s, '#next-frame', 'End of presentation');
    });
    await roomOn(s, 4, 'Five');

    await presenter(s, async () => {
      await s.press('f');
      await s.waitFor(async () => (await fullscreen(s)) === true, { what: 'the presenter window in full screen' });
      await s.press('Escape');
      await s.waitFor(async () => (await fullscreen(s)) === false, { what: 'the presenter window out of full screen' });
    });
    // One Escape in full screen left only full screen.
    assert.equal(await s.execute("return PresenterMode.on && currentMode === 'viewer';"), true);
    assert.equal((await s.windowHandles()).length, 2);
    await presenter(s, async () => {
      await presenterOn(s, 4, 6);
      // The window may be gone before the key is let go.
      await s.press('Escape').catch((e) => {
        if (e.error !== 'no such window') throw e;
      });
    });
    await s.waitFor(() => s.execute("return !PresenterMode.on && currentMode === 'editor';"), { what: 'the editor back' });
    await s.waitFor(async () => (await s.windowHandles()).length === 1, { what: 'the presenter window closed' });
    await s.waitFor(async () => (await fullscreen(s)) === false, { what: 'the main window out of full screen' });
    assert.equal(await s.execute("return document.getElementById('viewport').hidden;"), true);
  }));

test('presenter view of a looping, timed deck: Up Next wraps, the countdown warns at 5 s, and the window manager ends it', () =>
  withDeck('quor-e2e-presenter-timed-', {
    show: { loop_show: true, advance: 'timed' },
    slides: [{ title: 'One', advance: { mode: 'after', seconds: 8 } }, { title: 'Two', hidden: true }, { title: 'Three' }],
  }, async (s) => {
    // The Slide Show tab's Presenter View button.
    await s.click(await s.find('.ribbon-tab[data-tab="show"]'));
    await s.clickControl('show-presenter');
    await roomOn(s, 0, 'One');
    await presenter(s, async () => {
      await presenterOn(s, 0, 3);
      await frameShows(s, '#next-frame', 'Three');
      // Every reading of the countdown: the warning colour exactly while 5 seconds or fewer are left.
      const seen = [];
      await s.waitFor(async () => {
        const c = await s.execute(`const c = document.getElementById('countdown');
          return c.hidden ? null : [c.textContent, c.classList.contains('imminent'), getComputedStyle(c).color];`);
        if (c) seen.push(c);
        return c && c[1];
      }, { what: 'the countdown to turn imminent' });
      const seconds = (text) => Number(/^Next in (\d+)s$/.exec(text)[1]);
      for (const [text, imminent] of seen) assert.equal(imminent, seconds(text) <= 5, `${text} ${imminent}`);
      assert.ok(seen.some(([text]) => seconds(text) > 5), JSON.stringify(seen));
      const colours = new Set(seen.map((c) => c[2]));
      assert.equal(colours.size, 2, 'the countdown changes colour when it turns imminent');
      // The deck moves by itself past the hidden slide; the last shown slide's Up Next is the first.
      await presenterOn(s, 2, 3);
      assert.equal(await s.execute("return document.getElementById('countdown').hidden;"), true);
      await frameShows(s, '#next-frame', 'One');
    });
    await roomOn(s, 2, 'Three');

    // The window manager's close (Alt+F4 under openbox) on the presenter window. Alt is held down while F4 is
    // pressed: openbox missed the chord sent in one go now and then. Pressed again while the presenter window
    // is still there and focused.
    const xid = execFileSync('xdotool', ['search', '--name', '^Vine — Presenter$'], { encoding: 'utf8' }).trim().split('\n')[0];
    const back = () => s.execute("return !PresenterMode.on && currentMode === 'editor';");
    await s.waitFor(async () => {
      if (await back()) return true;
      const active = execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim();
      if (active !== xid) execFileSync('xdotool', ['windowactivate', '--sync', xid]);
      execFileSync('xdotool', ['keydown', 'alt']);
      await sleep(100);
      execFileSync('xdotool', ['key', 'F4']);
      execFileSync('xdotool', ['keyup', 'alt']);
      return s.waitFor(back, { what: 'the editor back', timeout: 5000 }).catch(() => false);
    }, { what: 'the editor back' });
    await s.waitFor(async () => (await s.windowHandles()).length === 1, { what: 'the presenter window gone' });

    // The View tab's tile opens it again, on the slide the editor came back to; Escape in the room display
    // ends it at once.
    await s.waitFor(() => s.execute('return Editor.currentSlideIndex === 2;'), { what: 'the editor on the slide shown last' });
    await s.click(await s.find('.ribbon-tab[data-tab="view"]'));
    await s.clickControl('view-presenter-mode');
    await roomOn(s, 2, 'Three');
    await presenter(s, () => presenterOn(s, 2, 3));
    await s.execute('document.body.focus(); return null;');
    await s.press('Escape');
    await s.waitFor(() => s.execute("return !PresenterMode.on && currentMode === 'editor';"), { what: 'the editor back again' });
    await s.waitFor(async () => (await s.windowHandles()).length === 1, { what: 'the presenter window closed by the room' });
  }));
