// The shared interface pieces in the real program, on the main page where they load: Ctrl+wheel zoom from
// real wheel notches (and the exact factors of Part-sized deltas), a pane width that outlives a reload, a
// menu that Shift+Tab closes in this engine, and a picture pasted from the desktop's clipboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';

// Our window sits in the screen's bottom right corner, clear of the windows other end-to-end tests open at
// the top left, so that real pointer and wheel events from the X server reach it and no other.
const WINDOW = { x: 1300, y: 740, width: 760, height: 520 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A scrolling area zoomed by the wheel as the editor's canvas is: a kept percentage, 25 to 400.
const ZOOM_FIXTURE = `
  const area = document.createElement('div');
  area.id = 'e2e-scroll';
  area.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:220px;overflow:auto;z-index:10000;background:#ccd';
  area.innerHTML = '<div id="e2e-content" style="width:1200px;height:1200px"></div>';
  document.body.append(area);
  let kept = 100;
  window.e2eZoom = { sets: [], wheels: [] };
  const content = document.getElementById('e2e-content');
  // Heard first, on the window; whether the event was cancelled is read once its dispatch is over.
  window.addEventListener('wheel', (e) => {
    const seen = [e.deltaY, e.deltaMode, e.ctrlKey];
    e2eZoom.wheels.push(seen);
    setTimeout(() => seen.push(e.defaultPrevented), 0);
  }, { capture: true, passive: true });
  window.e2eZoom.setKept = (v) => { kept = v; };
  QuorWheelZoom.attach({
    get: () => kept,
    set: (z) => { kept = z; e2eZoom.sets.push(z); content.style.width = (12 * z) + 'px'; },
    min: 25, max: 400,
    scroller: () => area,
  });
  return true;`;

function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

test('the shared pieces in the real program', () => withSession({}, async (s) => {
  await s.findText('Start', { css: '.bs-title' });
  await s.setWindowRect(WINDOW);
  const [pid] = s.programPids();
  const win = xdotool('search', '--onlyvisible', '--pid', String(pid)).split('\n')[0];
  assert.ok(win, 'the program\'s window is on the X server');

  // ---- Ctrl+wheel zoom
  await s.execute(ZOOM_FIXTURE);
  const zoom = () => s.execute('return { sets: e2eZoom.sets.slice(), wheels: e2eZoom.wheels.slice(), scale: visualViewport.scale, ratio: devicePixelRatio, top: document.getElementById("e2e-scroll").scrollTop }');
  xdotool('windowraise', win);
  xdotool('mousemove', '--window', win, '150', '110');
  await sleep(200);
  // A wheel without Ctrl is left to the page: the area scrolls and nothing zooms.
  await s.waitFor(async () => {
    xdotool('click', '5');
    return (await zoom()).top > 0;
  }, { what: 'a plain wheel to scroll the area' });
  assert.deepEqual((await zoom()).sets, []);
  xdotool('keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl');
  const notch = await s.waitFor(async () => { const z = await zoom(); return z.sets.length ? z : null; }, { what: 'a Ctrl+wheel notch to zoom' });
  const [delta, mode, ctrl, cancelled] = notch.wheels[notch.wheels.length - 1];
  assert.equal(ctrl, true);
  assert.equal(cancelled, true, 'the engine\'s own page zoom is cancelled: ' + JSON.stringify(notch.wheels));
  const factor = await s.execute('return QuorWheelZoom.factorFor({ deltaY: arguments[0], deltaMode: arguments[1] })', delta, mode);
  assert.ok(Math.abs(notch.sets[0] - 100 * factor) < 1e-9, `one notch of ${delta} (mode ${mode}) zooms by ${factor}`);
  assert.ok(factor > 1 && factor <= 1.1 + 1e-12, String(factor));
  assert.deepEqual([notch.scale, notch.ratio], [1, 1], 'the page itself is not zoomed');
  // Notches upward at 390 per cent stop at 400, and no further zoom is set there.
  await s.execute('e2eZoom.setKept(390); e2eZoom.sets.length = 0;');
  xdotool('keydown', 'ctrl', 'click', '--repeat', '3', '--delay', '60', '4', 'keyup', 'ctrl');
  const top = await s.waitFor(async () => { const z = await zoom(); return z.sets.includes(400) ? z : null; }, { what: 'the zoom to reach 400' });
  await sleep(300);
  assert.deepEqual((await zoom()).sets, top.sets.slice(0, top.sets.indexOf(400) + 1), 'nothing set beyond 400');
  await s.execute('e2eZoom.setKept(26); e2eZoom.sets.length = 0;');
  xdotool('keydown', 'ctrl', 'click', '--repeat', '2', '--delay', '60', '5', 'keyup', 'ctrl');
  await s.waitFor(async () => (await zoom()).sets.includes(25), { what: 'the zoom to reach 25' });
  await sleep(300);
  assert.equal((await zoom()).sets.filter((z) => z === 25).length, 1, 'nothing set below 25');
  // The factors of the Part's deltas in this engine's events: a 100 px notch, a flick, a pinch's few pixels.
  const exact = await s.execute(`
    const area = document.getElementById('e2e-scroll');
    const out = [];
    for (const [start, dy] of [[100, -100], [100, -4000], [100, -8], [100, 8]]) {
      e2eZoom.setKept(start);
      e2eZoom.sets.length = 0;
      area.dispatchEvent(new WheelEvent('wheel', { deltaY: dy, deltaMode: 0, ctrlKey: true, clientX: 100, clientY: 100, bubbles: true, cancelable: true }));
      out.push(e2eZoom.sets[0] / start);
    }
    return out;`);
  const near = (a, b) => Math.abs(a - b) < 1e-9;
  assert.ok(near(exact[0], 1.1) && near(exact[1], 1.331), JSON.stringify(exact));
  assert.ok(near(exact[2], Math.exp(0.08)) && near(exact[2] * exact[3], 1), JSON.stringify(exact));
  await s.execute('document.getElementById("e2e-scroll").remove()');

  // ---- a pane dragged from 200 to 260 px keeps its width after a reload
  const PANE_FIXTURE = `
    const row = document.createElement('div');
    row.id = 'e2e-row';
    row.style.cssText = 'position:fixed;left:0;top:0;height:200px;display:flex;z-index:10000;background:#eee';
    row.innerHTML = '<div id="e2e-pane" style="flex:0 0 auto;width:var(--pane-e2e, 180px);background:#bcd"></div>'
      + '<div class="pane-handle" id="e2e-handle"></div><div style="width:200px"></div>';
    document.body.append(row);
    window.e2ePane = Panes.resizable({ handle: document.getElementById('e2e-handle'), variable: '--pane-e2e', key: 'e2e.pane', min: 150, max: 520, initial: 200 });
    return document.getElementById('e2e-handle');`;
  const width = () => s.execute('return [e2ePane.width(), document.getElementById("e2e-pane").getBoundingClientRect().width, localStorage.getItem("quorstudio.pane.e2e.pane")]');
  const handle = await s.execute(PANE_FIXTURE);
  assert.deepEqual(await width(), [200, 200, null]);
  await s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', origin: handle, x: 0, y: 0 }, { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'pointer', x: 30, y: 0, duration: 50 }, { type: 'pointerMove', origin: 'pointer', x: 30, y: 0, duration: 50 },
    { type: 'pointerUp', button: 0 }] }] });
  assert.deepEqual(await width(), [260, 260, '260']);
  await s.navigate(await s.url());
  await s.findText('Start', { css: '.bs-title' });
  await s.execute(PANE_FIXTURE);
  assert.deepEqual(await width(), [260, 260, '260'], 'the width comes back after a reload');

  // ---- a menu closed by Shift+Tab, as this engine reports it
  const field = await s.execute(`
    const field = document.createElement('input');
    field.id = 'e2e-field';
    field.value = 'some words';
    field.style.cssText = 'position:fixed;left:20px;top:20px;z-index:10000';
    document.body.append(field);
    window.e2eKeys = [];
    document.addEventListener('keydown', (e) => e2eKeys.push([e.key, e.keyCode, e.shiftKey]), true);
    window.e2eUninstall = ContextMenu.install({ label: 'Vine' });
    return field;`);
  await s.click(field);
  await s.execute('ContextMenu.open([{ label: "One" }, { label: "Two" }], { x: 40, y: 60, label: "Test" })');
  assert.equal(await s.execute('return document.activeElement.className'), 'context-menu-item');
  await s.press('Shift+Tab');
  assert.deepEqual(await s.execute('return [ContextMenu.isOpen(), document.activeElement.id, document.querySelectorAll(".context-menu").length]'),
    [false, 'e2e-field', 0]);
  const tabKey = await s.execute('return e2eKeys.find((k) => k[1] === 9)');
  assert.deepEqual(tabKey, ['Unidentified', 9, true], 'this engine reports Shift+Tab as "Unidentified" with keyCode 9');
  await s.execute('e2eUninstall(); document.getElementById("e2e-field").remove()');

  // ---- a picture on the desktop's clipboard, pasted with Ctrl+V, is one picture
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-paste-'));
  const png = path.join(dir, 'red.png');
  execFileSync('convert', ['-size', '3x2', 'xc:red', png]);
  // In the foreground (-quiet), so that it is ours to end.
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'image/png', '-i', png], { stdio: 'ignore' });
  try {
    const area = await s.execute(`
      const area = document.createElement('div');
      area.id = 'e2e-paste';
      area.contentEditable = 'true';
      area.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:150px;z-index:10000;background:#fff';
      document.body.append(area);
      window.e2ePaste = { events: [], pictures: null };
      // As the editor's paste handler: pictures on the transfer cancel the ordinary paste; an engine that keeps
      // the paste's data lazy is asked through the asynchronous clipboard during the paste.
      document.addEventListener('paste', (e) => {
        const data = e.clipboardData;
        e2ePaste.events.push({ files: data.files.length, items: data.items.length, opaque: ClipboardImages.opaque(data) });
        const has = ClipboardImages.hasImages(data);
        if (has) e.preventDefault();
        if (!has && !ClipboardImages.opaque(data)) return;
        ClipboardImages.imagesFrom(data, { clipboard: has ? null : navigator.clipboard }).then((list) => {
          e2ePaste.pictures = list.map((p) => [p.type, p.dataUrl.slice(0, 22)]);
        });
      });
      return area;`);
    await sleep(300); // xclip owns the selection
    await s.click(area);
    await s.press('Control+v');
    const got = await s.waitFor(() => s.execute('return e2ePaste.pictures && e2ePaste'), { what: 'the pasted pictures' })
      .catch(async (e) => { throw new Error(e.message + ' ' + JSON.stringify(await s.execute('return [e2ePaste, document.activeElement.id]'))); });
    assert.equal(got.events.length, 1);
    assert.deepEqual(got.pictures, [['image/png', 'data:image/png;base64,']], JSON.stringify(got));
  } finally {
    owner.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // ---- a real right-click in a text field opens our text menu, never the engine's own (last: this driver
  // keeps the right button down in the page's pointer state afterwards)
  const field2 = await s.execute(`
    const field = document.createElement('input');
    field.id = 'e2e-field';
    field.value = 'some words';
    field.style.cssText = 'position:fixed;left:20px;top:20px;z-index:10000';
    document.body.append(field);
    window.e2eUninstall = ContextMenu.install({ label: 'Vine' });
    return field;`);
  await s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', origin: field2, x: 0, y: 0 }, { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }] }] });
  const menu = await s.waitFor(() => s.execute('return [...document.querySelectorAll(".context-menu .context-menu-label")].map((e) => e.textContent)'), { what: 'the text menu' });
  assert.deepEqual(menu, ['Cut', 'Copy', 'Paste', 'Select All']);
  await s.press('Escape');
  assert.equal(await s.execute('return ContextMenu.isOpen()'), false);
}));
