// How the slide panel does on a big deck, in the real program driven by WebKitWebDriver: a 200-slide archive
// deck named on the command line. Measured: the time from the program's start to the panel listing every
// slide (and the thumbnails near view having loaded), the same two times for the deck opening again in the
// running editor, a rebuild of the unchanged panel, the longest gap between drawn frames while the list
// scrolls from top to bottom, and how many thumbnails load again in a rebuild after one slide was saved.
// Beside the rebuild, the reading it makes: the one call that lists every slide with its thumbnail's text,
// and the two calls per slide a rebuild used to make, alternated A B A B.
// Targets: panel built within 1 s of the deck opening, scrolling without stalls, one thumbnail redrawn.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/slide_panel.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { SLIDES, makeDeck, processStart } from './big-deck.mjs';
import { median } from './bench-util.mjs';

const RUNS = Number(process.env.RUNS || 3);

// In the page: resolves when every thumbnail frame of the list has fired its load event since `since`.
const WATCH_FRAMES = `
  window.__thumbLoads = [];
  for (const f of document.querySelectorAll('#slide-list .thumb iframe')) {
    f.addEventListener('load', () => { window.__thumbLoads.push(Number(f.closest('.slide-item').dataset.index)); });
  }`;

async function run(deck) {
  const got = {};
  await withSession({ args: [deck] }, async (s) => {
    const built = await s.waitFor(() => s.execute(`
      const m = performance.getEntriesByName('quorvine:slide-panel-built').find((e) => e.detail && e.detail.slides === ${SLIDES});
      return m ? performance.timeOrigin + m.startTime : null;`), { timeout: 30000, what: 'the panel to list every slide' });
    got.startToPanel = built - processStart(deck);
    got.openToPanel = await s.execute(`const o = performance.getEntriesByName('quorvine:deck-opening')[0];
      const m = performance.getEntriesByName('quorvine:slide-panel-built').find((e) => e.detail && e.detail.slides === ${SLIDES});
      return m.startTime - o.startTime;`);
    // The thumbnails in view, and those within a screen of it, load before anything else is measured.
    await s.waitFor(() => s.execute(`return [...document.querySelectorAll('#slide-list .thumb iframe[srcdoc]')]
      .every((f) => f.contentDocument === null || f.contentDocument.readyState === 'complete');`), { timeout: 30000, what: 'the thumbnails near view' });
    // Only the rows near the list's visible part hold a thumbnail's frame.
    got.written = await s.execute(`return document.querySelectorAll('#slide-list .thumb iframe[srcdoc]').length;`);
    await new Promise((r) => setTimeout(r, 500));
    // The deck opens again in the running editor: the panel is rebuilt from the top.
    got.reopen = await s.executeAsync(`
      const done = arguments[arguments.length - 1];
      const t0 = performance.now();
      const frames = () => [...document.querySelectorAll('#slide-list .thumb iframe')];
      let listed = null;
      Editor.openEditor({ title: 'Big deck', total_slides: ${SLIDES}, theme: null }).then(() => {
        const m = performance.getEntriesByName('quorvine:slide-panel-built').at(-1);
        listed = m.startTime - t0;
        // Thumbnails written by this rebuild only: the rows were there already, so nothing loads again.
        done({ listed, frames: frames().length, drawn: SlidePanel.stats.thumbnailsDrawn });
      });`);
    got.rebuild = await s.executeAsync(`
      const done = arguments[arguments.length - 1];
      ${WATCH_FRAMES}
      const before = SlidePanel.stats.thumbnailsDrawn;
      const t0 = performance.now();
      SlidePanel.refreshSlidePanel().then(() => {
        const ms = performance.now() - t0;
        setTimeout(() => done({ ms, drawn: SlidePanel.stats.thumbnailsDrawn - before, loads: window.__thumbLoads }), 500);
      });`);
    got.reading = await s.executeAsync(`
      const done = arguments[arguments.length - 1];
      const n = ${SLIDES};
      const once = async () => { const t0 = performance.now(); await DeckIO.invoke('get_slide_list', { thumbnails: true }); return performance.now() - t0; };
      const each = async () => {
        const t0 = performance.now();
        await Promise.all([...Array(n).keys()].flatMap((index) => [DeckIO.invoke('get_slide_info', { index }), DeckIO.invoke('get_slide', { index })]));
        return performance.now() - t0;
      };
      (async () => {
        const a = [];
        const b = [];
        for (let i = 0; i < 4; i += 1) { a.push(await once()); b.push(await each()); }
        const mid = (xs) => xs.sort((x, y) => x - y)[Math.floor(xs.length / 2)];
        done({ one: mid(a), each: mid(b) });
      })();`);
    got.scroll = await s.executeAsync(`
      const done = arguments[arguments.length - 1];
      const list = document.getElementById('slide-list');
      list.scrollTop = 0;
      const gaps = [];
      let last = performance.now();
      const steps = 120;
      let k = 0;
      const frame = (now) => {
        gaps.push(now - last);
        last = now;
        k += 1;
        list.scrollTop = (list.scrollHeight - list.clientHeight) * k / steps;
        if (k < steps) requestAnimationFrame(frame);
        else done({ frames: gaps.length, worst: Math.max(...gaps.slice(1)), median: gaps.slice(1).sort((a, b) => a - b)[Math.floor(gaps.length / 2)] });
      };
      requestAnimationFrame(frame);`);
    // One slide is edited and saved; the rebuild that follows loads that slide's thumbnail only.
    got.oneChanged = await s.executeAsync(`
      const done = arguments[arguments.length - 1];
      ${WATCH_FRAMES}
      Editor.loadSlide(7).then(async () => {
        Editor.setCMValue('body', Editor.getCMValue('body').replace('heading', 'heading, changed'));
        Editor.markDirty();
        const before = SlidePanel.stats.thumbnailsDrawn;
        await Editor.saveCurrentSlide();
        const t0 = performance.now();
        await SlidePanel.refreshSlidePanel();
        const ms = performance.now() - t0;
        setTimeout(() => done({ ms, drawn: SlidePanel.stats.thumbnailsDrawn - before, loads: window.__thumbLoads,
          changed: document.querySelector('#slide-list .slide-item[data-index="7"] iframe').srcdoc.includes('heading, changed') }), 800);
      });`);
    await s.screenshot('bench-slide-panel');
  });
  return got;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-panel-'));
try {
  const deck = path.join(dir, 'big.qvnx');
  makeDeck(deck, { sections: true });
  console.log(`deck: ${SLIDES} slides, ${(fs.statSync(deck).size / 1024).toFixed(0)} KiB`);
  const results = [];
  for (let r = 0; r < RUNS; r += 1) {
    const g = await run(deck);
    results.push(g);
    console.log(`run ${r + 1} (load ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}): program start to panel listing ${SLIDES} slides ${g.startToPanel.toFixed(0)} ms, from the deck opening ${g.openToPanel.toFixed(0)} ms (${g.written} thumbnails written near view); `
      + `deck opened again: panel in ${g.reopen.listed.toFixed(0)} ms; `
      + `unchanged rebuild ${g.rebuild.ms.toFixed(0)} ms, ${g.rebuild.drawn} thumbnails written, ${g.rebuild.loads.length} loaded; `
      + `reading the list: one call ${g.reading.one.toFixed(1)} ms, ${2 * SLIDES} calls ${g.reading.each.toFixed(1)} ms; `
      + `scroll: ${g.scroll.frames} frames, worst gap ${g.scroll.worst.toFixed(1)} ms, median ${g.scroll.median.toFixed(1)} ms; `
      + `one slide saved: rebuild ${g.oneChanged.ms.toFixed(0)} ms, ${g.oneChanged.drawn} thumbnail written, ${g.oneChanged.loads.length} loaded (rows ${g.oneChanged.loads.join(', ')}), shows the change: ${g.oneChanged.changed}`);
  }
  const m = (f) => median(results.map(f)).toFixed(0);
  console.log(`median over ${RUNS} runs: start to panel ${m((g) => g.startToPanel)} ms; deck opening to panel ${m((g) => g.openToPanel)} ms (target 1000); reopen ${m((g) => g.reopen.listed)} ms; `
    + `rebuild ${m((g) => g.rebuild.ms)} ms; reading the list in one call ${m((g) => g.reading.one)} ms, slide by slide ${m((g) => g.reading.each)} ms; worst scroll gap ${m((g) => g.scroll.worst)} ms; thumbnails loaded after one change ${m((g) => g.oneChanged.loads.length)} (target 1)`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
