// How soon the chart dialog shows its preview on a 2 MiB CSV (the largest data file a deck takes), in the
// real program driven by WebKitWebDriver: the CSV picked from the dialog's list of numbers, and the dialog
// opened on a chart bound to it (a double click on the chart in the canvas, as a person edits it). Each time
// runs from the page's own clock at the step to the preview frame loaded with the drawn chart and the page's
// next frame, best of 3. Target at most 2 s.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/chart_dialog.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { writeZip } from './bench-util.mjs';

const RUNS = 3;
const TARGET_MS = 2000;
const CSV_BYTES = 2 * 1024 * 1024;

// The same shape of rows as the page bench's CSV: a label, two numbers and a quoted note.
function bigCsv() {
  const lines = ['Month,Rain,Flow,Notes'];
  let size = lines[0].length;
  for (let i = 0; size < CSV_BYTES - 64; i++) {
    const line = `M${i},${((i % 1000) * 1.5).toFixed(2)},${i % 1000},"note, ${i} ""q"""`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n').slice(0, CSV_BYTES);
}

function makeDeck(file) {
  const binding = { type: 'line', source: 'data/big.csv', x: 'Month', y: ['Rain', 'Flow'] };
  const attr = JSON.stringify(binding).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  const chart = `<div data-qv-role="chart" data-qv-chart="${attr}" data-qv-chart-series="[]" style="width: 100%; max-width: 150vmin; height: 55vmin;">\n<svg viewBox="0 0 960 540" width="100%" height="100%"><rect width="960" height="540" fill="#ddd"/></svg>\n</div>`;
  const members = {
    'manifest.json': JSON.stringify({ version: '1.0.0', title: 'Chart', slides: [{ index: 0, file: 'slide-0.html', title: 'Chart' }], data: ['data/big.csv'] }),
    'slide-0.html': `<!DOCTYPE html><html><head><meta charset="utf-8"><style>html, body { margin: 0; height: 100%; }</style></head><body>${chart}</body></html>`,
    'data/big.csv': bigCsv(),
  };
  writeZip(file, members);
}

// Arms the page: the preview frame's next load with a chart in it, then the page's next frame, from `t0`.
const PREVIEW_WAIT = `
window.__benchPreview = null;
const frame = document.getElementById('chart-preview');
const onLoad = () => {
  if (!/<svg/.test(frame.srcdoc)) return;
  frame.removeEventListener('load', onLoad);
  requestAnimationFrame(() => { window.__benchPreview = performance.now() - window.__benchT0; });
};
frame.addEventListener('load', onLoad);`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-chart-'));
try {
  const deck = path.join(dir, 'chart.qvnx');
  makeDeck(deck);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(() => s.execute("return typeof Editor !== 'undefined' && Editor.canvas && Editor.canvas.ready;"), { what: 'the editor', timeout: 60000 });
    const closeDialog = async () => {
      await s.execute("document.getElementById('chart-modal').querySelector('[data-dismiss], .modal-close, #chart-cancel').click();");
      await s.waitFor(() => s.execute("return document.getElementById('chart-modal').hidden || document.getElementById('chart-modal').classList.contains('hidden');"), { what: 'the dialog closed' });
    };
    const picked = [];
    const opened = [];
    await s.click(await s.find('.ribbon-tab[data-tab="insert"]'));
    for (let r = 0; r < RUNS; r++) {
      await s.clickControl('btn-insert-chart');
      await s.waitFor(() => s.execute("return [...document.getElementById('chart-source').options].some((o) => o.value === 'data/big.csv');"), { what: 'the list of numbers' });
      await s.execute(`${PREVIEW_WAIT}
        const list = document.getElementById('chart-source');
        window.__benchT0 = performance.now();
        list.value = 'data/big.csv';
        list.dispatchEvent(new Event('change'));`);
      picked.push(await s.waitFor(() => s.execute('return window.__benchPreview;'), { what: 'the preview of the picked CSV', timeout: 120000 }));
      await closeDialog();

      // The chart in the canvas, double-clicked as a person opens it.
      const frame = await s.find('#visual-preview');
      // The clock starts just before the double click is sent: the driver's own time is counted too.
      await s.execute(`${PREVIEW_WAIT}\nwindow.__benchT0 = performance.now();`);
      await s.inFrame(frame, async () => {
        const el = await s.find('[data-qv-role="chart"] svg');
        await s.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
          { type: 'pointerMove', origin: el, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
        await s.request('DELETE', '/actions');
      });
      await s.waitFor(() => s.execute("return document.getElementById('chart-insert').textContent === 'Update';"), { what: 'the dialog on the chart', timeout: 120000 });
      opened.push(await s.waitFor(() => s.execute('return window.__benchPreview;'), { what: 'the preview of the chart', timeout: 120000 }));
      await closeDialog();
    }
    const best = (xs) => Math.min(...xs);
    console.log(`chart dialog on a 2 MiB CSV: picked from the list, preview after ${best(picked).toFixed(0)} ms (runs ${picked.map((m) => m.toFixed(0)).join(', ')}); `
      + `opened on a chart bound to it ${best(opened).toFixed(0)} ms (runs ${opened.map((m) => m.toFixed(0)).join(', ')}); target at most ${TARGET_MS} ms`);
  });
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
