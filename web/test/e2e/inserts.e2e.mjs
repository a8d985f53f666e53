// Smart diagrams, tables and screenshots in the real program: a person inserts a process diagram and edits it by
// double-clicking it, inserts a 3 × 4 table, adds a row and is told a table keeps its last one; the Screenshot
// tile reaches a stand-in desktop portal on this run's private session bus, which takes the X screen, and the
// picture lands on the slide and in the saved deck; a cancelled capture leaves nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';
import { startPortal, stopPortal } from './fake-portal.mjs';

const LONG = 120000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function makeDeck(file, members) {
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, data in json.loads(sys.stdin.read()).items():
        z.writestr(name, data)
`, file], { input: JSON.stringify(members) });
}
const slide = (body) => `<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; }</style></head><body>${body}</body></html>`;
const openingDeck = (file) => makeDeck(file, {
  'manifest.json': JSON.stringify({ version: '1.0.0', title: 'Inserts', slides: [{ index: 0, file: 's0.html', title: 'One' }] }),
  's0.html': slide('<div class="slide">\n  <h1>Opening</h1>\n</div>'),
});

const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
const toastShown = (s, text) => s.toastSeen(text, { timeout: LONG });
const body = (s) => s.execute("return Editor.getCMValue('body');");
const onCanvas = (s, text) => s.waitFor(() => s.execute('return SlideFrame.shownIn(document.getElementById(\'visual-preview\')).includes(arguments[0])', text),
  { what: `${text} on the canvas`, timeout: LONG });
const openTab = async (s, name) => s.click(await s.find(`.ribbon-tab[data-tab="${name}"]`));

// In the canvas frame: a click, or two, on the element, through the driver's pointer.
async function pointAt(s, css, clicks) {
  const frame = await s.find('#visual-preview');
  await s.request('POST', '/frame', { id: frame });
  try {
    const el = await s.find(css, { timeout: LONG });
    const click = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
    await s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', origin: el, x: 0, y: 0 }, ...Array.from({ length: clicks }, () => click).flat()] }] });
    await s.request('DELETE', '/actions');
  } finally {
    await s.request('POST', '/frame/parent', {});
  }
}

const rowsOfTable = (text) => {
  const m = /<table[\s\S]*?<\/table>/.exec(text);
  return m ? (m[0].match(/<tr>/g) || []).length : 0;
};

test('a process diagram is inserted and edited by double-click; a 3 × 4 table gets a row and keeps its last one', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-inserts-'));
  try {
    const deck = path.join(dir, 'inserts.qvnx');
    openingDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      await onCanvas(s, 'Opening');
      await openTab(s, 'insert');
      await s.clickControl('btn-insert-diagram');
      await s.waitFor(() => s.execute("const m = document.getElementById('diagram-modal'); return !!m && !m.classList.contains('hidden');"),
        { what: 'the diagram dialog' });
      assert.equal(await s.execute("return document.querySelector('.diagram-kind[aria-pressed=\"true\"]').dataset.kind"), 'process');
      await s.click(await s.find('#diagram-ok'));
      await s.waitFor(async () => (await body(s)).includes('data-qv-role="diagram"'), { what: 'the diagram in the body' });
      assert.match(await body(s), /data-qv-diagram="\{&quot;kind&quot;:&quot;process&quot;,&quot;text&quot;:&quot;Collect data\\nBuild the model/);
      await onCanvas(s, 'data-qv-role="diagram"');

      await pointAt(s, '[data-qv-role="diagram"] [data-qv-role="body"]', 2);
      await s.waitFor(() => s.execute("return document.getElementById('diagram-ok').textContent === 'Update' && !document.getElementById('diagram-modal').classList.contains('hidden');"),
        { what: 'the dialog on the diagram', timeout: LONG });
      const text = await s.find('#diagram-text');
      await s.execute("const t = document.getElementById('diagram-text'); t.setSelectionRange(t.value.length, t.value.length);");
      // The Enter key: the driver drops a typed line feed.
      await s.sendKeys(text, '\uE007Deploy');
      await s.click(await s.find('#diagram-ok'));
      try {
        await s.waitFor(async () => (await body(s)).includes('Report\\nDeploy&quot;'), { what: 'the updated diagram' });
      } catch (e) {
        console.error(JSON.stringify(await s.execute("return [Editor.getCMValue('body'), document.getElementById('diagram-text').value, [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent)]")));
        throw e;
      }
      const after = await body(s);
      assert.equal((after.match(/data-qv-role="diagram"/g) || []).length, 1, 'replaced, not added: ' + after);
      assert.equal((after.match(/data-qv-role="body"/g) || []).length, 6);

      // A 3 × 4 table from the picker.
      await openTab(s, 'insert');
      await s.clickControl('btn-insert-table');
      await s.click(await s.find('.table-picker-cell[data-row="3"][data-col="4"]'));
      await toastShown(s, 'Table inserted');
      assert.equal(rowsOfTable(await body(s)), 3);
      assert.equal(((await body(s)).match(/<th /g) || []).length, 4);
      await onCanvas(s, 'Column 4');

      // A row after clicking a header cell, then rows off down to the last, which stays.
      await pointAt(s, 'table th', 1);
      await s.waitFor(() => s.execute('const c = Editor.canvas.selection; return !!c && c.tag === "th";'), { what: 'the cell selected' });
      await openTab(s, 'ctx-table');
      await s.clickControl('tbl-row-after');
      await s.waitFor(async () => rowsOfTable(await body(s)) === 4, { what: 'the row added' });
      for (let want = 3; want >= 1; want -= 1) {
        await s.waitFor(() => s.execute('const c = Editor.canvas.selection; return !!c && c.tag === "th";'), { what: 'the cell still selected' });
        await s.clickControl('tbl-row-del');
        await s.waitFor(async () => rowsOfTable(await body(s)) === want, { what: `${want} rows left` });
      }
      const one = await body(s);
      await s.waitFor(() => s.execute('const c = Editor.canvas.selection; return !!c && c.tag === "th";'), { what: 'the cell still selected' });
      await s.clickControl('tbl-row-del');
      await toastShown(s, 'A table needs at least one row');
      assert.equal(await body(s), one);

      await s.execute('Editor.saveDeck()');
      await toastShown(s, 'Saved inserts.qvnx');
      const saved = dump(deck);
      for (const want of ['data-qv-role="diagram"', 'Deploy', 'data-qv-role="table"', 'Column 4']) assert.ok(saved.includes(want), `the saved deck shows ${want}`);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

let wm = null;
before(async () => {
  // The program minimises its window while the desktop's dialog runs; a window manager brings it back.
  wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await sleep(500);
});
after(() => {
  if (wm) wm.kill('SIGTERM');
});

test('the Screenshot tile puts the desktop portal\'s picture of the screen on the slide; a cancel leaves nothing', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-shot-tile-'));
  try {
    const deck = path.join(dir, 'shots.qvnx');
    openingDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      await onCanvas(s, 'Opening');
      await openTab(s, 'insert');

      const cancelLog = path.join(dir, 'cancel.log');
      let portal = await startPortal({ mode: 'cancel', log: cancelLog });
      const before = await body(s);
      try {
        await s.clickControl('btn-insert-screenshot');
        await s.waitFor(() => fs.existsSync(cancelLog) && fs.readFileSync(cancelLog, 'utf8').includes('answered'), { what: 'the cancelled dialog', timeout: LONG });
        // Answered; the page may still be taking the answer in.
        await sleep(1000);
        assert.equal(await body(s), before);
        assert.equal(await s.execute("const m = document.getElementById('screenshot-modal'); return !m || m.classList.contains('hidden');"), true);
      } finally {
        await stopPortal(portal);
      }

      portal = await startPortal({ mode: 'grab', folder: dir, log: path.join(dir, 'answer.log') });
      try {
        await s.clickControl('btn-insert-screenshot');
        await s.waitFor(async () => /<img src="\.\/images\/screenshot-\d{8}-\d{6}\.png" alt="Screenshot"/.test(await body(s)),
          { what: 'the picture on the slide', timeout: LONG });
      } finally {
        await stopPortal(portal);
      }
      const member = /src="\.\/(images\/screenshot-[^"]+\.png)"/.exec(await body(s))[1];
      const frame = await s.find('#visual-preview');
      await s.waitFor(() => s.inFrame(frame, () => s.execute("const i = document.querySelector('img[alt=\"Screenshot\"]'); return !!i && i.complete && i.naturalWidth === 1600;")),
        { what: 'the picture drawn on the canvas at the screen\'s size', timeout: LONG });
      await s.execute('Editor.saveDeck()');
      await toastShown(s, 'Saved shots.qvnx');
      const saved = dump(deck);
      // Listed as a member of its own, with its size, not only named in the slide.
      assert.match(saved, new RegExp(`^${member.replace(/[.]/g, '\\.')}: \\d+ bytes, checksum [0-9a-f]+$`, 'm'), saved.slice(0, 2000));
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
