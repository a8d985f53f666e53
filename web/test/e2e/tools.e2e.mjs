// The editing tools in the real program, as a person uses them: a box selected on the canvas is dragged
// 40 px right, resized by a handle, made bold from the ribbon, copied and pasted; two boxes are aligned left
// and grouped; Ctrl+S writes the file, and `quorvine --dump` shows exactly these changes, with every byte
// outside the edited elements as it was. Replace All and Layout say what they did.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, Keys, withSession } from './driver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const HEAD = [
  '<!DOCTYPE html>', '<html>', '<head>', '<meta charset="utf-8">',
  '<style>body { margin: 0; } .slide { position: relative; width: 100vw; height: 100vh; }',
  '.box { position: absolute; margin: 0; font-size: 4vmin; width: 30vmin; }</style>', '</head>', '<body>',
].join('\n');
const BOX_A = '<p class="box" style="left: 10vmin; top: 10vmin">Box A</p>';
const BOX_B = '<p class="box" style="left: 60vmin; top: 40vmin">Box B</p>';
const SLIDE = `${HEAD}\n<div class="slide">\n  ${BOX_A}\n  ${BOX_B}\n</div>\n</body>\n</html>\n`;

function makeDeck(file) {
  const manifest = {
    version: '1.0.0',
    title: 'Tools',
    slides: [{ index: 0, file: 'slide-0.html', title: 'One' }, { index: 1, file: 'slide-1.html', title: 'Two' }],
  };
  const members = {
    'manifest.json': JSON.stringify(manifest),
    'slide-0.html': SLIDE,
    'slide-1.html': `${HEAD}\n<div class="slide"><h1 data-qv-role="title">Second slide</h1><p data-qv-role="body">Some words</p></div>\n</body>\n</html>\n`,
  };
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });
const canvasReady = (s) => s.waitFor(() => s.execute('return !!(window.Editor && Editor.canvas && Editor.canvas.ready);'),
  { what: 'the canvas bridge' });
const selectedTexts = (s) => s.execute('return Editor.canvas.selections.map((d) => d.text);');
const body = (s) => s.execute("return Editor.getCMValue('body');");
// The canvas frame laid out for the window as it is now: the same size twice, a moment apart, and wide.
async function frameSettled(s) {
  const size = () => s.execute("const f = document.getElementById('visual-preview'); return f.clientWidth + 'x' + f.clientHeight;");
  let last = '';
  await s.waitFor(async () => {
    const now = await size();
    const same = now === last && Number(now.split('x')[0]) > 900;
    last = now;
    if (!same) await sleep(300);
    return same;
  }, { what: 'the canvas frame laid out for the window' });
}
const clickControl = (s, id) => s.clickControl(id);
const toastShown = (s, text) => s.toastSeen(text, { timeout: 60000 });

// Inside the canvas frame, as a person would: fn gets the session with the frame as its context.
async function inSlide(s, fn) {
  const frame = await s.find('#visual-preview');
  await s.request('POST', '/frame', { id: frame });
  try {
    return await fn();
  } finally {
    await s.request('POST', '/frame/parent', {});
  }
}
const clickText = (s, text, shift) => inSlide(s, async () => {
  const el = await s.findText(text);
  if (!shift) return s.click(el);
  const pointer = [{ type: 'pointerMove', origin: el, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
  return s.request('POST', '/actions', { actions: [
    // Shift is held from before the press until after the release.
    { type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: Keys.Shift }, { type: 'pause' }, { type: 'pause' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: Keys.Shift }] },
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pause' }, ...pointer, { type: 'pause' }] },
  ] }).then(() => s.request('DELETE', '/actions'));
});

// A press, a move and a release, each step small enough for the page to follow.
// at: where on the element the press lands, from its centre (clear of the handles drawn over a selected box).
async function drag(s, el, dx, dy, at = { x: 0, y: 0 }) {
  const steps = 8;
  // Whole pixels a step that add up to the offsets exactly.
  const part = (d, i) => Math.round((d * (i + 1)) / steps) - Math.round((d * i) / steps);
  const moves = [...Array(steps).keys()].map((i) => ({ type: 'pointerMove', origin: 'pointer', x: part(dx, i), y: part(dy, i), duration: 20 }));
  await s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', origin: el, x: at.x, y: at.y }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 },
  ] }] });
  await s.request('DELETE', '/actions');
}

test('boxes are moved, resized, made bold, copied, aligned and grouped, and the file holds exactly that', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-tools-'));
  try {
    const deck = path.join(dir, 'tools.qvnx');
    makeDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open' });
      const ready = await s.execute('return !!(window.Editor && Editor.canvas && typeof EditingTools !== "undefined" && EditingTools.tools.manipulator);');
      if (!ready) {
        t.skip('this build has no canvas selection layer yet');
        return;
      }
      if (!(await s.execute("return !!document.getElementById('btn-bold') && !!document.getElementById('arr-group');"))) {
        t.skip('this build has no ribbon commands yet');
        return;
      }
      await s.setWindowRect({ x: 0, y: 0, width: 1600, height: 1000 });
      await frameSettled(s);
      await canvasReady(s);
      const vmin = () => s.execute("const f = document.getElementById('visual-preview'); return Math.min(f.clientWidth, f.clientHeight) / 100;");
      // Select Box A and drag it 40 px right inside the slide.
      await clickText(s, 'Box A');
      await s.waitFor(async () => JSON.stringify(await selectedTexts(s)) === '["Box A"]', { what: 'Box A selected' });
      // A frame still loading its first document under a loaded machine's start-up can take the press for the
      // old one: the drag is made again, from the selection, until the move is written.
      const moveWritten = async () => /translate\([\d.]+vmin, 0vmin\)/.test(await body(s));
      for (let attempt = 0; attempt < 3 && !(await moveWritten()); attempt += 1) {
        await canvasReady(s);
        if (JSON.stringify(await selectedTexts(s)) !== '["Box A"]') await clickText(s, 'Box A');
        await inSlide(s, async () => drag(s, await s.findText('Box A'), 40, 0, { x: -50, y: 0 }));
        await s.waitFor(moveWritten, { what: 'the move written', timeout: 20000 }).catch(() => null);
      }
      if (!(await moveWritten())) assert.fail('the move was not written\n' + (await body(s)));
      const moved = Number(/translate\(([\d.]+)vmin, 0vmin\)/.exec(await body(s))[1]);
      assert.ok(Math.abs(moved * (await vmin()) - 40) < 1, `moved ${moved}vmin, ${moved * (await vmin())} px`);

      // Resize it by its east-south handle, 30 px wider and 10 px taller.
      await canvasReady(s);
      await s.waitFor(async () => JSON.stringify(await selectedTexts(s)) === '["Box A"]', { what: 'Box A selected again' });
      const handle = await s.find('#canvas-overlay .manip-se');
      const before = await s.execute("return Editor.canvas.selection.box;");
      await drag(s, handle, 30, 10);
      await s.waitFor(async () => /width: [\d.]+vmin/.test(await body(s)), { what: 'the resize written' });
      const sized = await body(s);
      const width = Number(/width: ([\d.]+)vmin/.exec(sized)[1]);
      const px = await vmin();
      assert.ok(Math.abs(width * px - (before.w + 30)) < 1.5, `width ${width}vmin for ${before.w + 30} px`);

      // Bold from the ribbon's Home tab.
      await canvasReady(s);
      await s.click(await s.findText('Home', { css: '.ribbon-tab' }));
      await clickControl(s, 'btn-bold');
      await s.waitFor(async () => (await body(s)).includes('font-weight: 700'), { what: 'bold written' });

      // Copy and paste: a second Box A.
      await canvasReady(s);
      await clickControl(s, 'btn-copy');
      await toastShown(s, 'Element copied');
      await clickControl(s, 'btn-paste');
      await toastShown(s, 'Element pasted');
      await s.waitFor(async () => (await body(s)).split('Box A').length === 3, { what: 'the pasted copy' });

      // Box A and Box B aligned left to the slide, then grouped.
      await canvasReady(s);
      await clickText(s, 'Box B');
      await clickText(s, 'Box A', true);
      await s.waitFor(async () => (await selectedTexts(s)).length === 2, { what: 'two boxes selected' });
      await s.click(await s.findText('Arrange', { css: '.ribbon-tab' }));
      await clickControl(s, 'arr-align-left');
      await s.waitFor(async () => (await body(s)).includes('Box B') && /Box B/.test(await body(s)) && (await body(s)).match(/translate\(-/g), { what: 'the alignment written' });
      await canvasReady(s);
      await s.waitFor(async () => (await selectedTexts(s)).length === 2, { what: 'two boxes still selected' });
      await clickControl(s, 'arr-group');
      await toastShown(s, 'Grouped 2 objects');
      await sleep(300);
      await s.screenshot('tools-arranged');

      await s.press('Control+S');
      await toastShown(s, 'Saved tools.qvnx');
      const saved = dump(deck);
      const slide = saved.slice(saved.indexOf(HEAD));
      // Every byte outside the edited elements is as it was: the head, the wrapper and the text between boxes.
      assert.ok(slide.startsWith(`${HEAD}\n<div class="slide">\n  <p class="box"`), slide);
      assert.ok(slide.includes('</p>\n  <p class="box"'), slide);
      assert.ok(slide.includes('</p>\n</div>\n</body>\n</html>'), slide);
      const boxes = [...slide.matchAll(/<p class="box"[^>]*>Box [AB]<\/p>/g)].map((m) => m[0]);
      assert.equal(boxes.length, 3, slide);
      // Both copies of Box A are moved, sized and bold; two boxes (Box B and one Box A) are aligned to the
      // slide's left edge and grouped; the other Box A keeps its move.
      const boxA = boxes.filter((x) => x.includes('>Box A<'));
      const boxB = boxes.find((x) => x.includes('>Box B<'));
      assert.equal(boxA.length, 2, slide);
      for (const box of boxA) {
        assert.match(box, /font-weight: 700/);
        assert.match(box, /width: [\d.]+vmin; height: [\d.]+vmin/);
      }
      const grouped = boxes.filter((x) => x.includes('data-qv-group="g1"'));
      assert.equal(grouped.length, 2, slide);
      assert.ok(grouped.includes(boxB), slide);
      for (const box of grouped) assert.match(box, /transform: translate\(-[\d.]+vmin, 0vmin\)/);
      const alone = boxA.find((x) => !grouped.includes(x));
      assert.match(alone, /transform: translate\([\d.]+vmin, 0vmin\)/);
      assert.doesNotMatch(alone, /data-qv-group/);
      assert.doesNotMatch(saved, /Second slide<\/h1><p data-qv-role="body">Some words<\/p>[\s\S]*data-qv/);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('Replace All and Layout say what they did', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-tools-'));
  try {
    const deck = path.join(dir, 'tools.qvnx');
    makeDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open' });
      const has = await s.execute('return { find: !!EditingTools.tools.find, layout: !!EditingTools.tools.layout, templates: typeof SlideTemplates !== "undefined" };');
      if (!has.find) {
        t.skip('this build has no find model yet');
        return;
      }
      await s.setWindowRect({ x: 0, y: 0, width: 1600, height: 1000 });
      await s.click(await s.findText('Home', { css: '.ribbon-tab' }));
      await s.press('Control+H');
      const query = await s.find('#find-query');
      await s.sendKeys(query, 'Box B');
      await s.sendKeys(await s.find('#find-replacement'), 'Box C');
      await s.waitFor(async () => (await s.text(await s.find('#find-status'))) === '1 match in 1 slide', { what: 'the search' });
      await s.click(await s.find('#find-replace-all'));
      await s.click(await s.find('#confirm-ok'));
      await toastShown(s, 'Replaced 1 match in 1 slide');
      await s.click(await s.find('#find-done'));
      if (has.layout) {
        // Reset of a slide made before layouts existed says so; Layout re-lays it in a template.
        await s.execute('Editor.loadSlide(1);');
        await s.waitFor(() => s.execute('return Editor.currentSlideIndex === 1;'), { what: 'slide 2 open' });
        // Reset writes nothing here, so a click that did not reach its button (seen on a loaded run) is made again.
        const noLayout = 'This slide has no layout yet. Choose one with Layout first.';
        await s.actUntil(() => clickControl(s, 'btn-reset-slide'),
          () => s.toastSeen(noLayout, { timeout: 1 }).then(() => true, () => false), { what: `the toast "${noLayout}"` });
        // Layout's grid and note; applying a template is checked in the browser tests.
        if (has.templates) {
          // A click that did not reach the tile (the ribbon settling under load) is made again.
          await s.actUntil(() => clickControl(s, 'btn-layout'),
            () => s.execute("return !document.getElementById('layout-modal').hidden"), { what: 'the Layout dialog to open' });
          await s.findText("The slide's content moves into the matching placeholders. Nothing is deleted.", { css: '#layout-note' });
          await s.find('#layout-template-grid .template-card-name, #layout-template-grid .layout-template');
          await s.click(await s.find('#layout-close'));
        }
      }
      await s.press('Control+S');
      await toastShown(s, 'Saved tools.qvnx');
      assert.match(dump(deck), /Box C/);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the View tab zooms the frame without scaling it and switches the rulers on', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-tools-'));
  try {
    const deck = path.join(dir, 'tools.qvnx');
    makeDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open' });
      if (!(await s.execute("return !!document.getElementById('zoom-in') && !!Editor.canvas;"))) {
        t.skip('this build has no View tab controls yet');
        return;
      }
      await s.setWindowRect({ x: 0, y: 0, width: 1600, height: 1000 });
      await frameSettled(s);
      await s.click(await s.findText('View', { css: '.ribbon-tab' }));
      const frame = () => s.execute("const f = document.getElementById('canvas-frame'); return { w: f.offsetWidth, h: f.offsetHeight, zoom: document.getElementById('view-zoom').value, scaled: getComputedStyle(document.getElementById('visual-preview')).transform };");
      const before = await frame();
      await clickControl(s, 'zoom-in');
      await s.waitFor(async () => (await frame()).w > before.w, { what: 'a larger frame' });
      const after = await frame();
      assert.ok(Number(after.zoom) > Number(before.zoom), JSON.stringify([before, after]));
      assert.equal(after.scaled, 'none');
      await clickControl(s, 'zoom-fit-slide');
      await s.waitFor(async () => (await frame()).w === before.w, { what: 'the frame fitted again' });
      // The ruler switch is a check box inside its label: the label is what a person clicks.
      const ruler = await s.execute("return document.getElementById('guide-ruler').closest('label');");
      await s.click(ruler);
      await s.waitFor(() => s.execute("return document.getElementById('canvas-stack').classList.contains('with-ruler') && !document.getElementById('ruler-h').hidden;"), { what: 'the rulers' });
      await sleep(300);
      await s.screenshot('tools-view-light');
      await clickControl(s, 'theme-dark');
      await sleep(400);
      await s.screenshot('tools-view-dark');
      assert.equal(await s.execute("return document.getElementById('theme-dark').getAttribute('aria-pressed');"), 'true');
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
