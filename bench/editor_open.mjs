// How fast the editor opens a big deck and moves through it, in the real program driven by WebKitWebDriver:
// a 200-slide archive deck named on the command line, thumbnails on.
// - first slide: the time from the program's start (the process's own start time, read from the kernel in
//   clock ticks against the uptime clock) to slide 1 being editable in the panes. Target 1.5 s.
// - click to first visible change: a click through XTest (the X server's own pointer, as a person clicks)
//   on the next slide in the list, to the first changed pixel of the canvas on the screen. Target 33 ms.
// - click to next slide editable: from that click to the slide being in the panes and its canvas frame
//   loaded with the bridge answering. Target 100 ms.
// - next slide (scripted): `Editor.loadSlide` of the next slide with the code shown beside the canvas, to
//   the panes holding it and the canvas frame loaded. Target 100 ms.
// Each session measures the moves twice, with the slides beside the open one prepared ahead and without
// (the page switch `__qvPrepareAhead`), so both figures come from the same run. Between clicks the bench
// waits, as a person reading the slide would, until the move has settled and (when on) its neighbours are
// ready. Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/editor_open.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { SLIDES, makeDeck, processStart } from './big-deck.mjs';
import { median, screenWatch } from './bench-util.mjs';

const MOVES = Number(process.env.BENCH_MOVES) || 20;
const RUNS = Number(process.env.BENCH_RUNS) || 3;

const fmt = (xs) => (xs.length ? `${Math.min(...xs).toFixed(1)}/${median(xs).toFixed(1)}` : 'n/a');

// Where the page's (0, 0) is on the screen: the pointer moved onto the window says where it landed.
async function pageOrigin(s, watch) {
  await s.execute(`window.__benchMove = null;
    window.addEventListener('mousemove', (e) => { window.__benchMove = { x: e.clientX, y: e.clientY }; }, true);`);
  // Over the status bar: the page's own document, not a slide's frame, which would take the movement.
  const guess = await s.execute(`const r = document.getElementById('status-slide').getBoundingClientRect();
    return { x: window.screenX + r.left + r.width / 2, y: window.screenY + r.top + r.height / 2 };`);
  for (const dx of [0, 3]) {
    await watch.ask(`move ${guess.x + dx} ${guess.y + dx}`);
    const seen = await s.waitFor(() => s.execute('return window.__benchMove;'), { timeout: 5000, what: 'the pointer over the page' }).catch(() => null);
    if (seen) return { x: guess.x + dx - seen.x, y: guess.y + dx - seen.y };
  }
  throw new Error('the pointer never reached the page');
}

// How long this screen takes to show a change the page makes (a patch over the canvas recoloured by
// script, from the page's own clock to the first changed pixel): the part of every figure above that is the
// display's own, not the editor's.
async function screenDelay(s, watch, origin) {
  const delays = [];
  for (let k = 0; k < 10; k += 1) {
    const c = await s.execute(`let p = document.getElementById('bench-patch');
      if (!p) {
        p = document.createElement('div');
        p.id = 'bench-patch';
        p.style.cssText = 'position:fixed;left:0;top:0;width:120px;height:80px;z-index:99999;pointer-events:none;background:#000';
        document.body.appendChild(p);
      }
      const c = document.getElementById('canvas-frame').getBoundingClientRect();
      p.style.left = c.left + 'px';
      p.style.top = c.top + 'px';
      return { x: c.left, y: c.top };`);
    await new Promise((r) => setTimeout(r, 300));
    const answer = new Promise((resolve) => {
      watch.ask(`watch ${origin.x + c.x} ${origin.y + c.y} 120 80`).then(async (armed) => {
        if (armed !== 'armed') return resolve(null);
        const changed = await s.execute(`const p = document.getElementById('bench-patch');
          p.style.background = p.style.background === 'rgb(0, 0, 0)' ? '#fff' : '#000';
          return performance.timeOrigin + performance.now();`);
        resolve(changed);
      });
    });
    const changedAt = await answer;
    const seenAt = await watch.next();
    if (changedAt !== null && seenAt !== 'none') delays.push(Number(seenAt) - changedAt);
  }
  await s.execute("document.getElementById('bench-patch').remove();");
  return delays;
}

// The move to `target` has settled: the panes hold it, the canvas shows it with its bridge answering, and,
// with preparing on, its neighbours are ready.
const settled = (s, target, ahead) => s.waitFor(() => s.execute(`
  const [i, ahead] = arguments;
  const want = [i - 1, i + 1].filter((n) => n >= 0 && n < Editor.totalSlides);
  return Editor.currentSlideIndex === i && Editor.canvas.ready && !Editor.isDirty
    && Editor.getCMValue('body').includes('Slide ' + (i + 1) + ' heading')
    && SlideFrame.shownIn(document.getElementById('visual-preview')).includes('Slide ' + (i + 1) + ' heading')
    && (!ahead || want.every((n) => Editor.preparedSlides.includes(n)));`, target, ahead), { timeout: 30000, what: `slide ${target + 1} settled` });

async function clicks(s, watch, origin, ahead, from) {
  const visible = [];
  const editable = [];
  await s.execute('Editor.setEditMode("visual"); window.__qvPrepareAhead = arguments[0];', ahead);
  await s.execute('Editor.loadSlide(arguments[0]);', from);
  await settled(s, from, ahead);
  for (let k = 1; k <= MOVES; k += 1) {
    const target = from + k;
    // The row clicked in view, the canvas where it is on screen, and the page's clocks armed.
    const at = await s.executeAsync(`
      const [i, done] = arguments;
      const row = document.querySelector('#slide-list .slide-item[data-index="' + i + '"]');
      row.scrollIntoView({ block: 'nearest' });
      window.__benchClick = null;
      window.__benchReady = null;
      if (!window.__benchHooked) {
        window.__benchHooked = true;
        // The page's own clock when the click reaches it: the engine's event time stamps here do not count
        // from the page's time origin. A canvas that becomes ready counts only after the click; a prepared
        // neighbour shown for it is ready already, and then the panes' mark alone says when it is editable.
        document.getElementById('slide-list').addEventListener('click', () => { window.__benchClick = performance.now(); }, true);
        Editor.canvas.on('ready', () => { if (window.__benchClick !== null && window.__benchReady === null) window.__benchReady = performance.now(); });
      }
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const r = row.querySelector('.slide-title').getBoundingClientRect();
        const c = document.getElementById('canvas-frame').getBoundingClientRect();
        done({ x: r.left + r.width / 2, y: r.top + r.height / 2, c: { x: c.left, y: c.top, w: c.width, h: c.height } });
      }));`, target);
    const c = at.c;
    const answer = await watch.ask(`click ${origin.x + at.x} ${origin.y + at.y} ${origin.x + c.x + 2} ${origin.y + c.y + 2} ${c.w - 4} ${c.h - 4}`);
    if (answer !== 'none') visible.push(Number(answer));
    await settled(s, target, ahead);
    const times = await s.execute(`
      const i = arguments[0];
      const mark = performance.getEntriesByName('quorvine:slide-editable').filter((m) => m.detail && m.detail.index === i).pop();
      return { click: window.__benchClick, mark: mark ? mark.startTime : null, ready: window.__benchReady };`, target);
    if (times.click !== null && times.mark !== null && times.mark >= times.click) {
      editable.push(Math.max(times.mark, times.ready === null ? times.mark : times.ready) - times.click);
    }
  }
  return { visible, editable };
}

async function scripted(s, ahead, from) {
  const moves = [];
  await s.execute("Editor.setEditMode('split'); window.__qvPrepareAhead = arguments[0];", ahead);
  await s.execute('Editor.loadSlide(arguments[0]);', from);
  await settled(s, from, ahead);
  for (let k = 1; k <= MOVES; k += 1) {
    const i = from + k;
    moves.push(await s.executeAsync(`
      const [i, done] = arguments;
      let ready = false;
      const off = Editor.canvas.on('ready', () => { ready = true; });
      const t0 = performance.now();
      Editor.loadSlide(i).then(() => {
        const check = () => {
          const shown = SlideFrame.shownIn(document.getElementById('visual-preview')).includes('Slide ' + (i + 1) + ' heading');
          if (ready && shown && Editor.getCMValue('body').includes('Slide ' + (i + 1) + ' heading')) {
            off();
            requestAnimationFrame(() => done(performance.now() - t0));
          } else setTimeout(check, 1);
        };
        check();
      });`, i));
    await settled(s, i, ahead);
  }
  return moves;
}

async function run(deck) {
  const got = {};
  await withSession({ args: [deck] }, async (s) => {
    const mark = await s.waitFor(() => s.execute(`
      const m = performance.getEntriesByName('quorvine:slide-editable')[0];
      return m ? performance.timeOrigin + m.startTime : null;`), { timeout: 30000, what: 'slide 1 to be editable' });
    got.first = mark - processStart(deck);
    await s.waitFor(() => s.execute("return document.querySelectorAll('#slide-list .slide-item .thumb iframe').length > 0;"),
      { what: 'the thumbnails' });
    const watch = screenWatch();
    try {
      const origin = await pageOrigin(s, watch);
      got.screen = await screenDelay(s, watch, origin);
      // Each road starts on a slide of its own, so neither meets slides the other has drawn.
      got.off = await clicks(s, watch, origin, false, 10);
      got.on = await clicks(s, watch, origin, true, 40);
      got.offScripted = await scripted(s, false, 70);
      got.onScripted = await scripted(s, true, 100);
    } finally {
      watch.close();
    }
    await s.screenshot('bench-editor-open');
  });
  return got;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-editor-'));
try {
  const deck = path.join(dir, 'big.qvnx');
  makeDeck(deck);
  console.log(`deck: ${SLIDES} slides, ${(fs.statSync(deck).size / 1024).toFixed(0)} KiB; min/median in ms`);
  const all = { first: [], screen: [], offVisible: [], onVisible: [], offEditable: [], onEditable: [], offScripted: [], onScripted: [] };
  for (let r = 0; r < RUNS; r += 1) {
    const got = await run(deck);
    all.first.push(got.first);
    all.offVisible.push(...got.off.visible);
    all.onVisible.push(...got.on.visible);
    all.offEditable.push(...got.off.editable);
    all.onEditable.push(...got.on.editable);
    all.offScripted.push(...got.offScripted);
    all.onScripted.push(...got.onScripted);
    all.screen.push(...got.screen);
    console.log(`run ${r + 1}: first slide editable ${got.first.toFixed(0)} ms after start; `
      + `the screen shows a change the page made after ${fmt(got.screen)}`);
    console.log(`  click to first visible change: prepared ${fmt(got.on.visible)}, not prepared ${fmt(got.off.visible)}`
      + ` (${got.on.visible.length}+${got.off.visible.length} of ${2 * MOVES} changes seen)`);
    console.log(`  click to next slide editable:  prepared ${fmt(got.on.editable)}, not prepared ${fmt(got.off.editable)}`);
    console.log(`  next slide (scripted, split):  prepared ${fmt(got.onScripted)}, not prepared ${fmt(got.offScripted)}`);
  }
  console.log(`over ${RUNS} runs: first slide ${median(all.first).toFixed(0)} ms (target 1500); `
    + `the screen's own delay ${fmt(all.screen)}; `
    + `click to first visible change ${fmt(all.onVisible)} (not prepared ${fmt(all.offVisible)}; target 33); `
    + `click to next slide editable ${fmt(all.onEditable)} (not prepared ${fmt(all.offEditable)}; target 100); `
    + `next slide scripted ${fmt(all.onScripted)} (not prepared ${fmt(all.offScripted)}; target 100)`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
