// The icon picker and the outline in the real program driven by WebKitWebDriver. Measured: the icon picker's
// first opening, from the click to its 240 tiles drawn (target 500 ms), IconLib.load against a plain fetch and
// JSON.parse of the same file in the same page (target within 1.5×), a keystroke's redraw of the grid (target
// 50 ms); on a slide of 10,000 elements, the outline's update after a selection change (target 16 ms) and its
// rebuild after a change of the text against DOMParser parsing the same body (target within 3×).
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/insert_libraries.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { median, writeZip } from './bench-util.mjs';

const ms = (v) => `${v.toFixed(1)} ms`;

// 100 sections of 99 paragraphs and their heading inside one wrapper: 10,000 elements below the wrapper.
const BIG = '<div class="slide">' + Array.from({ length: 100 }, (_, i) => `<section><h3>Part ${i}</h3>`
  + Array.from({ length: 98 }, (_, j) => `<p>Line ${i}.${j}</p>`).join('') + '</section>').join('') + '</div>';

function makeDeck(file) {
  const manifest = { version: '1.0.0', title: 'Bench', slides: [{ index: 0, file: 's0.html', title: 'One' }] };
  const members = { 'manifest.json': JSON.stringify(manifest), 's0.html': '<!DOCTYPE html><html><head></head><body><h1>Bench</h1></body></html>' };
  writeZip(file, members);
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-libraries-'));
try {
  const deck = path.join(dir, 'bench.qvnx');
  makeDeck(deck);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(() => s.execute('return !!Editor.canvas && Editor.canvas.ready'), { timeout: 60000, what: 'the canvas' });
    await s.click(await s.find('.ribbon-tab[data-tab="insert"]'));

    // The display's own pace: a frame asked for with nothing changed, for reading the frame figures below.
    const idle = [];
    for (let i = 0; i < 3; i++) {
      idle.push(await s.executeAsync(`const done = arguments[arguments.length - 1]; const t0 = performance.now();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));`));
    }
    console.log(`an idle frame: ${idle.map(ms).join(', ')}`);

    // ---- the icon picker ----
    await s.execute(`document.getElementById('btn-insert-icon').addEventListener('click', () => { window.__clickAt = performance.now(); }, { capture: true, once: true });
      new PerformanceObserver((list) => {
        if (list.getEntries().some((e) => e.name === 'quorvine:icons-drawn')) requestAnimationFrame(() => { window.__paintedAt = performance.now(); });
      }).observe({ type: 'mark' });`);
    await s.clickControl('btn-insert-icon');
    const first = await s.waitFor(() => s.execute(`
      const m = performance.getEntriesByName('quorvine:icons-drawn')[0];
      return m && document.querySelectorAll('#icon-grid .icon-tile').length === 240 ? m.startTime - window.__clickAt : null;`),
    { timeout: 60000, what: 'the first icons' });
    const painted = await s.waitFor(() => s.execute('return window.__paintedAt ? window.__paintedAt - window.__clickAt : null'), { what: 'the next frame' });
    const load = await s.execute("return performance.getEntriesByName('quorvine:icon-load')[0].duration");
    const plain = await s.executeAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        const times = [];
        for (let i = 0; i < 5; i++) {
          const t0 = performance.now();
          JSON.parse(await (await fetch(IconLib.SOURCE, { cache: i === 0 ? 'reload' : 'default' })).text());
          times.push(performance.now() - t0);
        }
        done(times);
      })();`);
    const keys = await s.execute(`
      const box = document.getElementById('icon-search');
      const out = [];
      for (const q of ['a', 'ar', 'arr', 'arro', 'arrow', 'arrow-', 'arrow-l', '', 'c', 'ci', 'cir', 'circle']) {
        box.value = q;
        const t0 = performance.now();
        box.dispatchEvent(new Event('input'));
        document.getElementById('icon-grid').getBoundingClientRect();
        out.push(performance.now() - t0);
      }
      return out;`);
    const keyFrames = [];
    for (const q of ['b', 'bo', '', 'x']) {
      keyFrames.push(await s.executeAsync(`const done = arguments[arguments.length - 1];
        const box = document.getElementById('icon-search');
        box.value = arguments[0];
        const t0 = performance.now();
        box.dispatchEvent(new Event('input'));
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));`, q));
    }
    console.log(`icon picker, first opening: 240 tiles drawn ${ms(first)} after the click (next frame ${ms(painted)}); target 500 ms`);
    console.log(`IconLib.load ${ms(load)}; plain fetch + JSON.parse: uncached ${ms(plain[0])}, median ${ms(median(plain))}; `
      + `ratio to the uncached ${(load / plain[0]).toFixed(2)}× (target 1.5×)`);
    console.log(`keystroke redraw: median ${ms(median(keys))}, worst ${ms(Math.max(...keys))}; to the next frame ${keyFrames.map(ms).join(', ')}; target 50 ms`);
    const idleOpen = [];
    for (let i = 0; i < 3; i++) {
      idleOpen.push(await s.executeAsync(`const done = arguments[arguments.length - 1]; const t0 = performance.now();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));`));
    }
    console.log(`an idle frame with the picker open: ${idleOpen.map(ms).join(', ')}`);
    await s.click(await s.find('#icon-close'));

    // ---- the outline of 10,000 elements ----
    await s.click(await s.find('.dock-tab[data-dock="outline"]'));
    await s.execute('Editor.setCMValue("body", arguments[0]); Editor.updatePreview();', BIG);
    await s.waitFor(() => s.execute("return !!performance.getEntriesByName('quorvine:outline').find((e) => e.detail.rebuilt && e.detail.rows >= 10000)"),
      { timeout: 120000, what: 'the big outline' });
    await s.waitFor(() => s.execute('return Editor.canvas.ready'), { timeout: 120000, what: 'the big slide on the canvas' });
    const updates = [];
    for (let i = 0; i < 9; i++) {
      await s.execute('performance.clearMeasures("quorvine:outline"); Editor.canvas.selectPath([0, arguments[0], 1 + arguments[0]]);', i * 10);
      const [d] = await s.waitFor(() => s.execute(`const e = performance.getEntriesByName('quorvine:outline').find((m) => !m.detail.rebuilt);
        return e ? [e.duration] : null;`), { timeout: 60000, what: 'the selection in the outline' });
      updates.push(d);
    }
    const rebuilds = await s.execute(`
      const out = { outline: [], parse: [] };
      const text = Editor.getCMValue('body');
      for (let i = 0; i < 5; i++) {
        Editor.setCMValue('body', text + '<!--' + i + '-->');
        const t0 = performance.now();
        InsertLibrary.refreshOutline();
        document.getElementById('outline-tree').getBoundingClientRect();
        out.outline.push(performance.now() - t0);
        const t1 = performance.now();
        new DOMParser().parseFromString('<!DOCTYPE html><html><body>' + text + '</body></html>', 'text/html');
        out.parse.push(performance.now() - t1);
      }
      return out;`);
    console.log(`outline of 10,000 elements: a selection change ${ms(median(updates))} median, ${ms(Math.max(...updates))} worst; target 16 ms`);
    console.log(`outline rebuild ${ms(median(rebuilds.outline))} against DOMParser ${ms(median(rebuilds.parse))}: `
      + `${(median(rebuilds.outline) / median(rebuilds.parse)).toFixed(2)}× (target 3×)`);
  });
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
