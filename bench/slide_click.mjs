// A click on another slide in the slide list, to that slide's first change on the screen, in the real program
// and in LibreOffice Impress, A B A B in the same run: 24 clicks through XTest (the X server's own pointer, as
// a person clicks) on a 200-slide deck, among them jumps to far slides (the list scrolled there first, as a
// person scrolls before such a click). For each click screen_watch.py reports two times from the click:
// - slide: the first changed pixel of the editing view (Vine's canvas, Impress's slide view);
// - row: the first changed pixel of the clicked row of the list (marked as the open slide).
// Between clicks the bench waits, as a person reading the slide would, until the screen is quiet. The
// pointer is over the row before each click and the screen quiet again, so a hover is never counted
// (REST=0 clicks as soon as the pointer is there).
// Vine: the deck of big-deck.mjs, driven by WebKitWebDriver only to learn where the rows are; Impress: the
// same slides as a PowerPoint file (startup_memory.mjs), with a fresh profile, its rows found on the screen
// by the red mark every slide carries; the engine's floor: bench_bare_window's slide page (two frames
// stacked, a click brings the one under to the top), the same window and canvas sizes. Target: slide's first change <= 33 ms median (two frames).
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -n 157 -s "-screen 0 1600x1000x24 -noreset" node bench/slide_click.mjs
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { SLIDES, makeDeck } from './big-deck.mjs';
import { median, screenWatch, sleep } from './bench-util.mjs';
import { BARE, end, load, makePptx, officeProfile } from './startup_memory.mjs';

const RUNS = Number(process.env.RUNS || 2);
// Steps in slides: ±1 is the row beside the open one; a larger step is a far jump.
const STEPS = [1, 1, 90, 1, -1, -60, 1, 1, 80, -1, -100, 1, 1, 70, 1, -40, -1, 1, 55, 1, -150, 1, 30, -1];
// Impress's list moves about 0.8 of a row per wheel notch (58 of its 72 pixels).
const ROWS_PER_NOTCH = 0.8;
const QUIET_MS = 400;
// REST=0: the click comes as soon as the pointer is on the row (no hover settled first; the row's time then
// may count its hover).
const REST = process.env.REST !== '0';

const fmt = (xs) => (xs.length ? `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}, ${xs.length} seen)` : 'none seen');
const box = (r, inset = 0) => `${Math.round(r.x + inset)} ${Math.round(r.y + inset)} ${Math.round(r.w - 2 * inset)} ${Math.round(r.h - 2 * inset)}`;

// The screen has been the same for a while (the page and its thumbnails done).
const quiet = (watch, r, ms = QUIET_MS) => watch.ask(`quiet ${box(r)} ${ms}`);

// One click on a row at (x, y) of the screen, the pointer moved there first (and the screen let settle,
// unless REST=0), into `got`: the first change in `view` (a box's text) as the slide's time, in `row` as
// the row's, a click that changed no slide as missed.
async function clickRow(watch, whole, [x, y], view, row, got) {
  await watch.ask(`move ${x} ${y}`);
  if (REST) await quiet(watch, whole);
  const answer = (await watch.ask(`click ${x} ${y} ${view} ${box(row)}`)).split(' ');
  if (answer[0] === 'none') got.missed += 1;
  else got.slide.push(Number(answer[0]));
  if (answer[1] !== 'none') got.row.push(Number(answer[1]));
}

async function vine(deck, watch, geometry) {
  const got = { slide: [], row: [], missed: 0 };
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(() => s.execute(`return document.querySelectorAll('#slide-list .slide-item').length === ${SLIDES}
      && typeof Editor !== 'undefined' && Editor.currentSlideIndex === 0 && Editor.canvas.ready;`), { timeout: 60000, what: 'the deck open' });
    // The window's page is where the screen is: no window manager moves it.
    const screen = await s.execute('return { x: window.screenX, y: window.screenY, w: window.innerWidth, h: window.innerHeight };');
    const whole = { x: screen.x, y: screen.y, w: screen.w, h: screen.h };
    const c = await s.execute(`const c = document.getElementById('canvas-frame').getBoundingClientRect();
      return { x: c.left, y: c.top, w: c.width, h: c.height };`);
    Object.assign(geometry, { window: screen, canvas: c });
    await quiet(watch, whole, 1500);
    let at = 0;
    for (const step of STEPS) {
      const target = Math.max(0, Math.min(SLIDES - 1, at + step));
      const where = await s.execute(`
        const row = document.querySelector('#slide-list .slide-item[data-index="' + arguments[0] + '"]');
        row.scrollIntoView({ block: Math.abs(arguments[1]) > 1 ? 'center' : 'nearest' });
        const r = row.getBoundingClientRect();
        const c = document.getElementById('canvas-frame').getBoundingClientRect();
        return { row: { x: r.left, y: r.top, w: r.width, h: r.height }, canvas: { x: c.left, y: c.top, w: c.width, h: c.height } };`, target, step);
      const shift = (r) => ({ x: r.x + screen.x, y: r.y + screen.y, w: r.w, h: r.h });
      const row = shift(where.row);
      const canvas = shift(where.canvas);
      await clickRow(watch, whole, [Math.round(row.x + row.w / 2), Math.round(row.y + row.h / 2)], box(canvas, 2), row, got);
      await s.waitFor(() => s.execute(`return Editor.currentSlideIndex === arguments[0] && Editor.canvas.ready
        && SlideFrame.shownIn(document.getElementById('visual-preview')).includes('Slide ' + (arguments[0] + 1) + ' heading');`, target),
      { timeout: 30000, what: `slide ${target + 1} open` });
      await quiet(watch, whole);
      at = target;
    }
  });
  return got;
}

// The engine's floor: bench_bare_window's slide page, the same window and canvas sizes as Vine's, its rows
// 30 pixels apart from y = 20 (the window at the screen's corner: no window manager moves it).
async function bare(watch, geometry) {
  const got = { slide: [], row: [], missed: 0 };
  const { window: w, canvas: c } = geometry;
  const args = [`--size=${w.w}x${w.h}`, `--slides=${[c.x, c.y, c.w, c.h].map(Math.round).join(',')}`];
  const child = spawn(BARE, args, { stdio: 'ignore', detached: true });
  try {
    const whole = { x: 0, y: 0, w: w.w, h: w.h };
    const rowOf = (i) => ({ x: 10, y: 20 + 30 * i, w: 164, h: 30 });
    for (let tries = 0; (await watch.ask(`pixel 20 ${20 + 20}`)) !== '3a3d45'; tries += 1) {
      if (tries > 600) throw new Error('the bare window did not show its rows');
      await sleep(100);
    }
    await quiet(watch, whole, 1500);
    let at = 0;
    for (const step of STEPS) {
      // A far jump is any other row: the page holds one slide ready under the shown one.
      const target = (((at + step) % 24) + 24) % 24 === at ? (at + 1) % 24 : (((at + step) % 24) + 24) % 24;
      const row = rowOf(target);
      await clickRow(watch, whole, [Math.round(row.x + row.w / 2), Math.round(row.y + row.h / 2)], box(c, 2), row, got);
      await quiet(watch, whole);
      at = target;
    }
  } finally {
    await end(child);
  }
  return got;
}

// Impress at 1600 x 1000 with a fresh profile: the list at the left, its rows 72 pixels apart with the red
// mark of each slide in the column x = 110; the slide view right of it.
const OFFICE = { markX: 110, rowX: 87, listTop: 80, listHeight: 880, view: { x: 200, y: 150, w: 1000, h: 700 }, rowHalf: 34 };

async function rows(watch) {
  const answer = await watch.ask(`runs ${OFFICE.markX} ${OFFICE.listTop} ${OFFICE.listHeight} c23049`);
  if (answer === 'none') return [];
  return answer.split(' ').map((r) => {
    const [a, b] = r.split('-').map(Number);
    return (a + b) / 2;
  });
}

async function office(pptx, profile, watch) {
  const got = { slide: [], row: [], missed: 0 };
  const child = spawn('soffice', ['--impress', '--norestore', '--nologo', profile, pptx], { stdio: 'ignore', detached: true });
  try {
    const whole = { x: 0, y: 0, w: 1600, h: 1000 };
    for (let tries = 0; (await rows(watch)).length < 5; tries += 1) {
      if (tries > 600) throw new Error('Impress did not show the deck');
      await sleep(100);
    }
    await quiet(watch, whole, 1500);
    let lastY = null;
    for (const step of STEPS) {
      if (Math.abs(step) > 1) {
        const notches = Math.round(Math.abs(step) / ROWS_PER_NOTCH);
        await watch.ask(`wheel ${OFFICE.rowX} ${OFFICE.listTop + OFFICE.listHeight / 2} ${step > 0 ? 5 : 4} ${notches}`);
        await quiet(watch, whole);
      }
      const ys = await rows(watch);
      // Whole rows only: a mark cut by the list's edge belongs to a row half out of view.
      const inView = ys.filter((y) => y - OFFICE.rowHalf >= OFFICE.listTop && y + OFFICE.rowHalf <= OFFICE.listTop + OFFICE.listHeight);
      let y;
      if (Math.abs(step) > 1 || lastY === null) y = inView[Math.floor(inView.length / 2)];
      else {
        const k = inView.reduce((best, v, i) => (Math.abs(v - lastY) < Math.abs(inView[best] - lastY) ? i : best), 0);
        y = inView[Math.max(0, Math.min(inView.length - 1, k + step))];
        if (Math.abs(y - lastY) < 10) y = inView[k - step] ?? inView[k + 2 * step];
      }
      const row = { x: 10, y: y - OFFICE.rowHalf, w: 125, h: 2 * OFFICE.rowHalf };
      await clickRow(watch, whole, [OFFICE.rowX, Math.round(y)], box(OFFICE.view), row, got);
      await quiet(watch, whole);
      lastY = y;
    }
  } finally {
    await end(child);
  }
  return got;
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-click-'));
  const watch = screenWatch();
  try {
    const deck = path.join(dir, 'big.qvnx');
    makeDeck(deck);
    const pptx = path.join(dir, 'big.pptx');
    makePptx(pptx);
    const profile = officeProfile(path.join(dir, 'office'));
    // An untimed first start of Impress makes its profile.
    const first = spawn('soffice', ['--impress', '--norestore', '--nologo', profile], { stdio: 'ignore', detached: true });
    await sleep(15000);
    await end(first);
    const all = { vine: { slide: [], row: [], missed: 0 }, bare: { slide: [], row: [], missed: 0 }, office: { slide: [], row: [], missed: 0 } };
    const geometry = {};
    const add = (into, got) => {
      into.slide.push(...got.slide);
      into.row.push(...got.row);
      into.missed += got.missed;
    };
    for (let r = 0; r < RUNS; r += 1) {
      const at = load();
      const v = await vine(deck, watch, geometry);
      const b = await bare(watch, geometry);
      const o = await office(pptx, profile, watch);
      add(all.vine, v);
      add(all.bare, b);
      add(all.office, o);
      console.log(`run ${r + 1} (load ${at} .. ${load()}), ${STEPS.length} clicks each:`);
      console.log(`  Vine:        slide ${fmt(v.slide)}, row ${fmt(v.row)}`);
      console.log(`  bare window: slide ${fmt(b.slide)}, row ${fmt(b.row)}`);
      console.log(`  Impress:     slide ${fmt(o.slide)}, row ${fmt(o.row)}`);
    }
    console.log(`over ${RUNS} runs (load ${load()}): click to the clicked slide's first change: Vine ${fmt(all.vine.slide)}, `
      + `bare window ${fmt(all.bare.slide)}, Impress ${fmt(all.office.slide)} (target 33 ms); to its row marked: `
      + `Vine ${fmt(all.vine.row)}, bare window ${fmt(all.bare.row)}, Impress ${fmt(all.office.row)}`);
  } finally {
    watch.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

await main();
