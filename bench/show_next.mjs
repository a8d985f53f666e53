// How fast the show moves to the next slide, in the real program driven by WebKitWebDriver: a 200-slide
// archive deck whose slides carry a 0.4 s fade and two animated elements; the show runs full-window from
// slide 1, and each move is a Right press handed to the page. Measured per move: from the press to the
// first frame painted after the new slide's frame was swapped in (where its transition starts), the median
// of 30 moves per run, once with the next and previous slides handed over ahead and once without (the page
// switch `__qvPrepareAhead`), in the same session. Target: at most 50 ms; the transition then plays its own 0.4 s.
// With --presenter the same session then runs presenter view: each move is a Right press handed to the
// presenter window, measured to the room display's first frame painted after its swap (both read the same
// clock, `performance.timeOrigin` + `performance.now()`), against the local show's figure with the slides
// prepared ahead and the same pause before each press (a person reads a slide before the next press; by then
// both windows' slides have played their transitions and animations), and again pressed without pauses: each
// press as soon as the presenter window shows the previous move and the room display has painted it and
// prepared the slide after it, while that slide still plays its transition and animations, against the local
// show's figure with the slides prepared ahead. Target: at most 50 ms beyond it, both ways.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/show_next.mjs [--presenter]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { median, sleep, writeZip } from './bench-util.mjs';

const SLIDES = 200;
const MOVES = 30;
const RUNS = 3;
const TARGET_MS = 50;
const TRANSITION = '0.4s';

const EFFECTS = `/* === QUORVINE EFFECTS === */
@keyframes qv-t-fade {
  from { opacity: 0 }
  to { opacity: 1 }
}
body { animation: qv-t-fade ${TRANSITION} both }
@keyframes qv-a-rise {
  from { opacity: 0; transform: translateY(3vmin) }
  to { opacity: 1; transform: none }
}
[data-qv-anim="rise"] { animation: qv-a-rise 0.6s both }
/* === END EFFECTS === */`;

// A slide of the size people write: its style sheet with the effects block, a heading, a list, a drawing.
function slide(n) {
  const items = Array.from({ length: 6 }, (_, i) => `    <li>Point ${i + 1} of slide ${n}: ${'words '.repeat(8)}</li>`).join('\n');
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<style>
${EFFECTS}
  html, body { margin: 0; height: 100%; overflow: hidden; background: #f4f1ea; color: #1d2a44; }
  .slide { width: 100vw; height: 100vh; padding: 6vmin; box-sizing: border-box; display: grid; grid-template-rows: auto 1fr; }
  h1 { font-size: 6vmin; }
  li { font-size: 2.6vmin; margin: 1vmin 0; }
  svg { width: 30vmin; justify-self: end; }
</style>
</head>
<body>
<div class="slide">
  <h1 data-qv-anim="rise">Slide ${n} heading</h1>
  <ul data-qv-anim="rise" style="animation-delay: 0.2s">
${items}
  </ul>
  <svg viewBox="0 0 100 60"><rect x="5" y="5" width="40" height="50" fill="#c23049"/><circle cx="75" cy="30" r="20" fill="#5b3fa8"/></svg>
</div>
</body>
</html>
`;
}

function makeDeck(file) {
  const manifest = { version: '1.0.0', title: 'Big deck', slides: [] };
  const members = {};
  for (let i = 0; i < SLIDES; i += 1) {
    manifest.slides.push({ index: i, file: `slide-${i}.html`, title: `Slide ${i + 1}`, transition: 'fade' });
    members[`slide-${i}.html`] = slide(i + 1);
  }
  members['manifest.json'] = JSON.stringify(manifest);
  writeZip(file, members);
}

async function moves(s, ahead, readMs = 0) {
  const got = [];
  await s.execute('window.__qvPrepareAhead = arguments[0]; enterViewerFromEditor(0); return null;', ahead);
  await s.waitFor(() => s.execute('return Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'the show' });
  for (let i = 1; i <= MOVES; i += 1) {
    // As a person reading the slide would, the press comes once the slides beside it are ready.
    await s.waitFor(() => s.execute('return Viewer.settled;'), { what: 'the move to settle' });
    if (readMs) await sleep(readMs);
    got.push(await s.executeAsync(`
      const [i, done] = arguments;
      const frames = [...document.querySelectorAll('#viewport > iframe')];
      const t0 = performance.now();
      // The swap is the moment the new frame's class changes; the frame after it is the one painted.
      const seen = new MutationObserver(() => {
        if (Viewer.shownIndex !== i) return;
        seen.disconnect();
        requestAnimationFrame(() => done(performance.now() - t0));
      });
      for (const f of frames) seen.observe(f, { attributes: true, attributeFilter: ['class'] });
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));`, i));
    await s.waitFor(() => s.execute('return Viewer.settled && (!arguments[0] || Viewer.preparedSlides.includes(arguments[1]));', ahead, i + 1),
      { what: 'the move to settle' });
  }
  await s.execute('Viewer.leaveToEditor(); return null;');
  await s.waitFor(() => s.execute('return !Viewer.on;'), { what: 'the editor' });
  return median(got);
}

const PRESENTER = process.argv.includes('--presenter');
// Past the slides' 0.4 s transition and their animations' 0.8 s.
const READ_MS = 1000;

// Presenter view: the press in the presenter window, the paint in the room display.
async function presenterMoves(s, readMs) {
  const got = [];
  const inPresenter = (fn) => s.inWindow('/presenter.html', fn);
  await s.execute('window.__qvPrepareAhead = true; enterPresenterMode(0); return null;');
  await s.waitFor(() => s.execute('return PresenterMode.on && Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'presenter view' });
  const home = await s.windowHandle();
  const other = await inPresenter(() => s.windowHandle());
  for (let i = 1; i <= MOVES; i += 1) {
    // Without pauses the room display need not have settled: only painted the previous move and prepared this one.
    await s.waitFor(() => s.execute('return (arguments[1] || Viewer.settled) && Viewer.shownIndex === arguments[0] - 1 '
      + '&& Viewer.preparedSlides.includes(arguments[0]);', i, !readMs), { what: 'the room display to settle' });
    await s.execute(`
      const i = arguments[0];
      window.__painted = null;
      const seen = new MutationObserver(() => {
        if (Viewer.shownIndex !== i) return;
        seen.disconnect();
        requestAnimationFrame(() => { window.__painted = performance.timeOrigin + performance.now(); });
      });
      for (const f of document.querySelectorAll('#viewport > iframe')) seen.observe(f, { attributes: true, attributeFilter: ['class'] });
      return null;`, i);
    await s.switchToWindow(other);
    await s.waitFor(() => s.execute("return Presenter.currentIndex === arguments[0] && document.getElementById('counter').textContent === arguments[1];",
      i - 1, `${i} / ${SLIDES}`), { what: 'the presenter window to settle' });
    // A person reads before the next press: by then both windows' slides, which play their transitions and
    // animations, are still. The local show is measured with the same pause for the comparison.
    if (readMs) await sleep(readMs);
    const pressed = await s.execute(`
      const t0 = performance.timeOrigin + performance.now();
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
      return t0;`);
    await s.switchToWindow(home);
    const painted = await s.waitFor(() => s.execute('return window.__painted;'), { what: 'the room display to paint' });
    got.push(painted - pressed);
  }
  await s.execute('PresenterMode.exitPresenterMode(); return null;');
  await s.waitFor(async () => (await s.execute('return !Viewer.on;')) && (await s.windowHandles()).length === 1, { what: 'the editor' });
  return median(got);
}

// Both roads in one session: the next slides handed over ahead, and each move handing its slide over.
async function run(deck) {
  const got = {};
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { timeout: 30000, what: 'the deck' });
    got.off = await moves(s, false);
    got.on = await moves(s, true);
    if (PRESENTER) {
      got.read = await moves(s, true, READ_MS);
      got.presenter = await presenterMoves(s, READ_MS);
      got.rushed = await presenterMoves(s, 0);
    }
    await s.screenshot('bench-show-next');
  });
  return got;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-show-'));
try {
  const deck = path.join(dir, 'big.qvnx');
  makeDeck(deck);
  console.log(`deck: ${SLIDES} slides, ${(fs.statSync(deck).size / 1024).toFixed(0)} KiB, transition fade ${TRANSITION}`);
  const on = [];
  const off = [];
  const presenter = [];
  const rushed = [];
  for (let r = 0; r < RUNS; r += 1) {
    const got = await run(deck);
    on.push(got.on);
    off.push(got.off);
    console.log(`run ${r + 1}: next slide painted, median of ${MOVES}: ${got.on.toFixed(1)} ms prepared ahead, `
      + `${got.off.toFixed(1)} ms handed over on the move`
      + (PRESENTER ? `; with a ${READ_MS} ms pause before each press: ${got.read.toFixed(1)} ms in the show, `
        + `${got.presenter.toFixed(1)} ms in presenter view (${(got.presenter - got.read).toFixed(1)} ms more); `
        + `without pauses: ${got.rushed.toFixed(1)} ms in presenter view (${(got.rushed - got.on).toFixed(1)} ms more)` : ''));
    if (PRESENTER) {
      presenter.push(got.presenter - got.read);
      rushed.push(got.rushed - got.on);
    }
  }
  if (PRESENTER) {
    console.log(`presenter view: median over ${RUNS} runs ${median(presenter).toFixed(1)} ms beyond the local show's figure `
      + `with the same pause, from a press in the presenter window to the room display's first frame (target ${TARGET_MS} ms); `
      + `without pauses ${median(rushed).toFixed(1)} ms beyond the local show's figure prepared ahead`);
  }
  console.log(`median over ${RUNS} runs: ${median(on).toFixed(1)} ms from the press to the new slide's first frame `
    + `with the next slides prepared ahead, ${median(off).toFixed(1)} ms without (target ${TARGET_MS} ms beyond the `
    + `transition's ${TRANSITION})`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
