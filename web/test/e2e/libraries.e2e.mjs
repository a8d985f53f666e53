// The insert libraries in the real program: a shape from each Shapes gallery and an icon go onto the slide and
// take a new theme's accent without being rewritten; an element found by its category is clicked in and one
// is dropped on the canvas with nothing selected, leaving the body before it byte for byte; the outline lists
// a wrapper's children, shows a chart as one row and selects on click. The saved deck holds what was made.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';
import { answerFileDialog } from './native-dialogs.mjs';

const LONG = 120000;

function makeDeck(file, bodies) {
  const manifest = { version: '1.0.0', title: 'Libraries', slides: bodies.map((b, index) => ({ index, file: `s${index}.html`, title: `S${index}` })) };
  const members = { 'manifest.json': JSON.stringify(manifest) };
  bodies.forEach((b, i) => {
    members[`s${i}.html`] = `<!DOCTYPE html><html><head><style>body { margin: 0; } .slide { height: 100vh; position: relative; }</style></head><body>${b}</body></html>`;
  });
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
const toastShown = (s, text) => s.toastSeen(text, { timeout: LONG });
const body = (s) => s.execute("return Editor.getCMValue('body');");
const openTab = async (s, name) => s.click(await s.find(`.ribbon-tab[data-tab="${name}"]`));
// A dock pane brought up by its tab, clicked again while the pane is not shown (a click on a loaded machine
// was once not taken: the outline's rows, drawn while hidden, were there but never shown).
const openDock = (s, name) => s.waitFor(async () => {
  if (await s.execute("const p = document.getElementById('dock-' + arguments[0]); return p.classList.contains('active') && p.checkVisibility();", name)) return true;
  await s.click(await s.find(`.dock-tab[data-dock="${name}"]`));
  return false;
}, { what: `the ${name} pane shown` });
const canvasHas = (s, text) => s.waitFor(() => s.execute("return SlideFrame.shownIn(document.getElementById('visual-preview')).includes(arguments[0])", text),
  { what: `the canvas showing ${text}`, timeout: LONG });

// The colours the canvas frame draws the shapes and the icon in.
async function drawnColours(s) {
  const frame = await s.find('#visual-preview');
  return s.inFrame(frame, () => s.execute(`
    const shapes = [...document.querySelectorAll('[data-qv-role="shape"]')].map((e) => getComputedStyle(e).fill);
    const icon = document.querySelector('[data-qv-role="icon"]');
    return { shapes, icon: icon ? getComputedStyle(icon).color : null };`));
}

test('a shape from each Shapes gallery and an icon follow a theme change without being rewritten', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-libraries-'));
  try {
    const deck = path.join(dir, 'libraries.qvnx');
    makeDeck(deck, ['<div class="slide"><h1>Shapes</h1></div>']);
    await withSession({ args: [deck] }, async (s) => {
      await canvasHas(s, '<h1>Shapes</h1>');
      await openTab(s, 'insert');
      await s.clickControl('btn-shapes');
      await s.click(await s.find('#tile-ellipse'));
      await toastShown(s, 'Ellipse inserted');
      await canvasHas(s, 'data-qv-shape="ellipse"');
      await openTab(s, 'home');
      await s.clickControl('home-btn-shapes');
      await s.click(await s.find('#tile-home-arrow'));
      await toastShown(s, 'Arrow inserted');
      await canvasHas(s, 'data-qv-shape="rightArrow"');

      await openTab(s, 'insert');
      await s.clickControl('btn-insert-icon');
      await s.waitFor(async () => (await s.findAll('#icon-grid .icon-tile')).length === 240, { what: 'the first icons', timeout: LONG });
      await s.sendKeys(await s.find('#icon-search'), 'arrow-left-circle');
      await s.waitFor(() => s.execute("return document.getElementById('icon-note').textContent === '2 icons.'"), { what: 'the search' });
      await s.click(await s.find('#icon-grid .icon-tile[title="arrow-left-circle"]'));
      await toastShown(s, 'arrow-left-circle inserted');
      await canvasHas(s, 'data-qv-icon="bootstrap:arrow-left-circle"');

      const written = await body(s);
      assert.match(written, /data-qv-shape="ellipse"[^>]*style="position:absolute;/);
      assert.match(written, /data-qv-shape="rightArrow"/);
      const paper = 'rgb(194, 48, 73)';
      await s.waitFor(async () => JSON.stringify(await drawnColours(s)) === JSON.stringify({ shapes: [paper, paper], icon: paper }),
        { what: 'the default accent on the canvas', timeout: LONG });

      await openTab(s, 'design');
      await s.click(await s.find('#strip-theme-midnight'));
      await toastShown(s, 'Theme applied to all slides');
      const midnight = 'rgb(233, 69, 96)';
      await s.waitFor(async () => JSON.stringify(await drawnColours(s)) === JSON.stringify({ shapes: [midnight, midnight], icon: midnight }),
        { what: 'the new accent on the canvas', timeout: LONG });
      assert.equal(await body(s), written);

      await s.press('Control+S');
      await toastShown(s, 'Saved libraries.qvnx');
      const saved = dump(deck);
      for (const want of ['data-qv-shape="ellipse"', 'data-qv-shape="rightArrow"', 'data-qv-icon="bootstrap:arrow-left-circle"']) {
        assert.ok(saved.includes(want), `the saved deck shows ${want}`);
      }
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

const CHART = '<div data-qv-role="chart" style="width:40vmin;height:20vmin"><svg viewBox="0 0 10 10"><rect width="2" height="5"/><text x="1" y="9">Q1</text></svg></div>';

test('elements from the library, a drop with nothing selected, and the outline of a wrapped slide', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-elements-'));
  try {
    const deck = path.join(dir, 'elements.qvnx');
    makeDeck(deck, [`<div class="slide"><h1>Results</h1><div class="cols"><p>Left side</p>${CHART}</div></div>`]);
    await withSession({ args: [deck] }, async (s) => {
      await canvasHas(s, '<h1>Results</h1>');

      await openDock(s, 'outline');
      const rows = () => s.execute("return [...document.querySelectorAll('#outline-tree .outline-row')].map((r) => r.textContent)");
      await s.waitFor(async () => (await rows()).length === 4, { what: 'the outline', timeout: LONG });
      assert.deepEqual(await rows(), ['Heading: Results', 'Group', 'Text: Left side', 'Chart']);
      await s.click(await s.findText('Chart', { css: '#outline-tree .outline-row' }));
      await s.waitFor(() => s.execute("const c = Editor.canvas.selection; return !!c && c.role === 'chart' && c.path.join('.') === '0.1.1'"),
        { what: 'the chart selected on the canvas', timeout: LONG });
      await s.waitFor(() => s.execute("const r = document.querySelector('#outline-tree .outline-row.selected'); return !!r && r.textContent === 'Chart'"),
        { what: 'the chart row marked' });

      // Found by its category, clicked in near the selection.
      await openDock(s, 'elements');
      await s.sendKeys(await s.find('#element-search'), 'components');
      await s.waitFor(() => s.execute("return [...document.querySelectorAll('#element-list .element-group')].map((g) => g.textContent).join() === 'Components'"),
        { what: 'the Components group alone' });
      await s.execute("window.selectReports = 0; Editor.canvas.on('select', () => { window.selectReports += 1; });");
      await s.click(await s.find('.element-item[title="Callout"]'));
      await toastShown(s, 'Callout inserted');
      assert.ok((await body(s)).includes('Something worth calling out.'));

      // Nothing selected, then a drag of the Badge onto the canvas: the driver starts no native drag, so the
      // page gets the events a person's drag makes.
      // The canvas keeps the chart selected across the reload the insert makes: the new frame reports it
      // again, and only then is it cleared.
      await canvasHas(s, 'Something worth calling out.');
      await s.waitFor(() => s.execute('return Editor.canvas.ready && window.selectReports > 0 && !!Editor.canvas.selection'),
        { what: 'the selection kept', timeout: LONG });
      await s.execute('Editor.canvas.clear()');
      await s.waitFor(() => s.execute('return !Editor.canvas.selection'), { what: 'nothing selected' });
      const before = await body(s);
      const dropped = await s.execute(`
        const item = document.querySelector('.element-item[title="Badge"]');
        const stack = document.getElementById('canvas-stack');
        const dt = new DataTransfer();
        const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
        fire(item, 'dragstart');
        const frameTakesPointer = getComputedStyle(document.getElementById('visual-preview')).pointerEvents !== 'none';
        fire(stack, 'dragenter');
        fire(stack, 'dragover');
        fire(stack, 'drop');
        fire(item, 'dragend');
        return { frameTakesPointer, carried: dt.getData('text/plain') };`);
      assert.equal(dropped.frameTakesPointer, false);
      await toastShown(s, 'Badge added');
      const after = await body(s);
      assert.equal(after.slice(0, before.length), before);
      assert.equal(after.slice(before.length), '\n' + dropped.carried + '\n');
      await canvasHas(s, '>New</span>');

      // The Image item asks for a picture file instead of placing its placeholder.
      const picture = path.join(dir, 'dot.png');
      execFileSync('convert', ['-size', '8x8', 'xc:red', picture]);
      const search = await s.find('#element-search');
      await s.execute("arguments[0].value = ''; arguments[0].dispatchEvent(new Event('input'));", search);
      await s.sendKeys(search, 'media');
      await s.click(await s.find('.element-item[title="Image"]'));
      await answerFileDialog(s, 'Import Image', picture);
      await toastShown(s, 'Image imported');
      assert.match(await body(s), /<img src="\.\/images\/dot\.png"/);
      assert.ok(!(await body(s)).includes('your-image.png'));

      await s.press('Control+S');
      await toastShown(s, 'Saved elements.qvnx');
      const saved = dump(deck);
      assert.ok(saved.includes('Something worth calling out.') && saved.includes('>New</span>'));
      assert.ok(saved.includes('images/dot.png'));
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
