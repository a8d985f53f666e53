// Equations, 3D models and charts in the real program: a person inserts an equation, updates it and puts
// another after a paragraph, places the library cube and sees it drawn, imports a model file, makes a chart
// from pasted rows and turns it into a pie; the saved deck holds what they made. A deck of many model slides
// still draws the canvas's model, and a slide of more models than the engine draws at once says so on those
// it cannot draw.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';
import { answerFileDialog } from './native-dialogs.mjs';

const LONG = 120000;

// A deck archive written by python's zipfile.
function makeDeck(file, members) {
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, data in json.loads(sys.stdin.read()).items():
        z.writestr(name, bytes.fromhex(data))
`, file], { input: JSON.stringify(Object.fromEntries(Object.entries(members).map(([k, v]) => [k, Buffer.from(v).toString('hex')]))) });
}

const slide = (body) => `<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; }</style></head><body>${body}</body></html>`;

// A square of two triangles facing +z, drawn from both sides, as a GLB: big in the view from any angle.
function squareGlb() {
  const pos = new Float32Array([-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0]);
  const bin = Buffer.from(pos.buffer);
  const json = {
    asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0] }], nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorFactor: [0.8, 0.2, 0.2, 1] }, doubleSided: true }],
    buffers: [{ byteLength: bin.length }], bufferViews: [{ buffer: 0, byteLength: bin.length }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 6, type: 'VEC3', min: [-1, -1, 0], max: [1, 1, 0] }],
  };
  let text = Buffer.from(JSON.stringify(json));
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);
  const head = Buffer.alloc(12);
  head.writeUInt32LE(0x46546C67, 0);
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(12 + 8 + text.length + 8 + bin.length, 8);
  const chunk = (type, data) => {
    const h = Buffer.alloc(8);
    h.writeUInt32LE(data.length, 0);
    h.writeUInt32LE(type, 4);
    return Buffer.concat([h, data]);
  };
  return Buffer.concat([head, chunk(0x4E4F534A, text), chunk(0x004E4942, bin)]);
}

const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
const toastShown = (s, text) => s.toastSeen(text, { timeout: LONG });
const body = (s) => s.execute("return Editor.getCMValue('body');");
const selectedRole = (s) => s.execute('const c = Editor.canvas.selection; return c ? c.role : null;');

async function clickInSlide(s, css) {
  const frame = await s.find('#visual-preview');
  await s.inFrame(frame, async () => s.click(await s.find(css, { timeout: LONG })));
}

// Whether the model host in the canvas frame has drawn: no note in it and a centre pixel that is not clear.
const DRAWN = `
const host = document.querySelector(arguments[0]);
const canvas = host && host.querySelector('canvas');
if (!canvas || host.querySelector('[data-qv-model-note]') || !canvas.width) return false;
const probe = document.createElement('canvas');
probe.width = canvas.width; probe.height = canvas.height;
const g = probe.getContext('2d');
g.drawImage(canvas, 0, 0);
return g.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data[3] > 0;`;

// Each model host of the frame: "drawn", "blank", "picture" (kept as a still picture) or its note's text.
const MODEL_STATES = `
return [...document.querySelectorAll('[data-qv-role="model"]')].map((host) => {
  const note = host.querySelector('[data-qv-model-note]');
  if (note) return note.textContent;
  if (host.querySelector('img[data-qv-model-capture]')) return 'picture';
  const canvas = host.querySelector('canvas');
  if (!canvas || !canvas.width) return 'blank';
  const probe = document.createElement('canvas');
  probe.width = canvas.width; probe.height = canvas.height;
  const g = probe.getContext('2d');
  g.drawImage(canvas, 0, 0);
  return g.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data[3] > 0 ? 'drawn' : 'blank';
});`;
const MANY_MODELS = 20;
const LOST_NOTE = 'This model could not be drawn: too many 3D models are showing at once.';

async function modelDrawn(s, css) {
  const frame = await s.find('#visual-preview');
  return s.waitFor(() => s.inFrame(frame, () => s.execute(DRAWN, css)), { what: `the model ${css} drawn`, timeout: LONG });
}

async function openTab(s, name) {
  await s.click(await s.find(`.ribbon-tab[data-tab="${name}"]`));
}

test('an equation, the library cube, an imported model and a chart are made, edited and saved', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-content-'));
  try {
    const deck = path.join(dir, 'content.qvnx');
    const glbFile = path.join(dir, 'square.glb');
    fs.writeFileSync(glbFile, squareGlb());
    makeDeck(deck, {
      'manifest.json': JSON.stringify({ version: '1.0.0', title: 'Content', slides: [{ index: 0, file: 's0.html', title: 'One' }] }),
      's0.html': slide('<div class="slide"><h1>Opening</h1><p class=lead>Lead words</p></div>'),
    });
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(() => s.execute("return SlideFrame.shownIn(document.getElementById('visual-preview')).includes('Opening')"),
        { what: 'the slide on the canvas', timeout: LONG });

      // An equation, then the same one updated with a double quote and made Large.
      await openTab(s, 'insert');
      await s.clickControl('btn-insert-equation');
      await s.sendKeys(await s.find('#eq-source'), '\\frac{a}{b} + x^{2}');
      await s.waitFor(() => s.execute("return !!document.querySelector('#eq-preview math mfrac')"), { what: 'the preview' });
      await s.click(await s.find('#eq-apply'));
      await toastShown(s, 'Equation inserted');
      assert.match(await body(s), /data-qv-tex="\\frac\{a\}\{b\} \+ x\^\{2\}"/);
      await clickInSlide(s, '[data-qv-role="equation"]');
      await s.waitFor(async () => (await selectedRole(s)) === 'equation', { what: 'the equation selected' });
      await openTab(s, 'ctx-equation');
      await s.clickControl('eq-edit');
      assert.equal(await s.execute("return document.getElementById('eq-apply').textContent"), 'Update');
      assert.equal(await s.execute("return document.getElementById('eq-source').value"), '\\frac{a}{b} + x^{2}');
      await s.sendKeys(await s.find('#eq-source'), ' "q"');
      await s.click(await s.find('#eq-apply'));
      await toastShown(s, 'Equation updated');
      await s.waitFor(async () => (await body(s)).includes('data-qv-tex="\\frac{a}{b} + x^{2} &quot;q&quot;"'), { what: 'the updated source' });
      await s.waitFor(async () => (await selectedRole(s)) === 'equation', { what: 'the equation still selected' });
      await s.execute("const e = document.getElementById('eq-size'); e.value = '4.5vmin'; e.dispatchEvent(new Event('change'));");
      await s.waitFor(async () => /data-qv-role="equation"[^>]*font-size: 4\.5vmin/.test(await body(s)), { what: 'the equation made Large' });

      // With the paragraph selected, a new equation goes in after it, its "<" kept as typed and the
      // paragraph's own text as written.
      await clickInSlide(s, 'p.lead');
      await s.waitFor(() => s.execute("const c = Editor.canvas.selection; return !!c && c.tag === 'p';"), { what: 'the paragraph selected' });
      await openTab(s, 'insert');
      await s.clickControl('btn-insert-equation');
      assert.equal(await s.execute("return document.getElementById('eq-apply').textContent"), 'Insert');
      await s.sendKeys(await s.find('#eq-source'), 'a < b');
      await s.click(await s.find('#eq-apply'));
      await toastShown(s, 'Equation inserted');
      assert.match(await body(s), /<p class=lead>Lead words<\/p><div data-qv-role="equation" data-qv-tex="a < b" [^>]*><math [^>]*><mi>a<\/mi><mo>&lt;<\/mo><mi>b<\/mi><\/math><\/div>/);

      // The library cube, drawn on the canvas.
      await openTab(s, 'insert');
      await s.clickControl('btn-models');
      await s.click(await s.find('#tile-model-cube'));
      await toastShown(s, 'Cube inserted');
      await modelDrawn(s, '[aria-label="3D model: Cube"]');
      await s.screenshot('content-cube');

      // A model file of the test's own, imported and placed.
      await s.clickControl('btn-insert-model');
      await s.click(await s.find('#model-import'));
      await answerFileDialog(s, 'Import 3D models', glbFile);
      await toastShown(s, 'Model imported');
      assert.equal(await s.execute("return document.getElementById('model-file').value"), 'models/square.glb');
      await s.click(await s.find('#model-insert'));
      await toastShown(s, 'Model inserted');
      await modelDrawn(s, '[aria-label="3D model: square.glb"]');

      // A chart from the new grid with tab-separated rows pasted in, then turned into a pie.
      await s.clickControl('btn-insert-chart');
      const cell = await s.find('#chart-grid input[data-row="0"][data-col="0"]');
      await s.execute(`const dt = new DataTransfer(); dt.setData('text/plain', 'North\\t5\\t7\\nSouth\\t3\\t2');
        arguments[0].dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));`, cell);
      await s.waitFor(() => s.execute("return document.querySelectorAll('#chart-grid tr:first-child input').length === 3"), { what: 'the pasted series' });
      await s.click(await s.find('#chart-insert'));
      await toastShown(s, 'Chart inserted');
      await clickInSlide(s, '[data-qv-role="chart"]');
      await s.waitFor(async () => (await selectedRole(s)) === 'chart', { what: 'the chart selected' });
      await openTab(s, 'ctx-chart');
      await s.execute("const e = document.getElementById('chart-retype'); e.value = 'pie'; e.dispatchEvent(new Event('change'));");
      await s.waitFor(() => s.execute("return document.getElementById('chart-insert').textContent === 'Update' && document.getElementById('chart-type').value === 'pie'"),
        { what: 'the chart dialog on the pie' });
      await s.click(await s.find('#chart-insert'));
      await toastShown(s, 'Chart updated');

      await s.execute('Editor.saveDeck()');
      await toastShown(s, 'Saved content.qvnx');
      const saved = dump(deck);
      for (const want of ['data-qv-tex=', 'data-qv-tex="a < b"', 'models/cube.glb', 'models/cube.glb.js', 'viewer/qv-model.js', 'models/square.glb.js',
        'data/chart-1.csv', '&quot;type&quot;:&quot;pie&quot;', 'data-qv-chart-series=', '&quot;labels&quot;:[&quot;North&quot;,&quot;South&quot;,&quot;C&quot;]']) {
        assert.ok(saved.includes(want), `the saved deck shows ${want}`);
      }
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('with forty model slides the canvas still draws its model; on a slide of more models than the engine draws at once, each is drawn or says why', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-models-'));
  try {
    const deck = path.join(dir, 'models.qvnx');
    const members = { 'models/square.glb': squareGlb() };
    const slides = [];
    const host = (size, position) => '<div data-qv-role="model" data-qv-model="models/square.glb" aria-label="3D model: square"'
      + ` style="width: ${size}; height: ${size}; position: relative; display: ${position};"><canvas style="width: 100%; height: 100%; display: block;"></canvas></div>`;
    for (let i = 0; i < 40; i++) {
      slides.push({ index: i, file: `s${i}.html`, title: `S${i}` });
      members[`s${i}.html`] = slide(host('42vmin', 'block'));
    }
    // WebKitGTK keeps 16 drawing contexts a page; the slide's thumbnail and side preview keep pictures.
    slides.push({ index: 40, file: 's40.html', title: 'Many' });
    members['s40.html'] = slide(host('18vmin', 'inline-block').repeat(MANY_MODELS));
    members['manifest.json'] = JSON.stringify({ version: '1.0.0', title: 'Models', slides, models: ['models/square.glb'] });
    makeDeck(deck, members);
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.findAll('#slide-list iframe, #slide-list img')).length >= 8, { what: 'the thumbnails', timeout: LONG });
      await modelDrawn(s, '[data-qv-role="model"]');
      await s.screenshot('content-forty-models');

      await s.execute('Editor.loadSlide(40);');
      const frame = await s.find('#visual-preview');
      const states = await s.waitFor(async () => {
        const now = await s.inFrame(frame, () => s.execute(MODEL_STATES));
        // The engine takes contexts back a moment after more are made: every model drawn is not yet the end.
        return now.length === MANY_MODELS && now.every((x) => x === 'drawn' || x === LOST_NOTE) && now.includes(LOST_NOTE) ? now : null;
      }, { what: 'every model drawn or saying why', timeout: LONG });
      assert.ok(states.includes('drawn') && states.includes(LOST_NOTE), JSON.stringify(states));
      const side = await s.inFrame(await s.find('#slide-preview'), () => s.execute(MODEL_STATES));
      assert.deepEqual(side, Array(MANY_MODELS).fill('picture'));
      await s.screenshot('content-many-models');
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
