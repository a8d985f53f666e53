// How fast the editor opens a big deck and moves through it, in the real program driven by WebKitWebDriver:
// a 200-slide archive deck named on the command line; the time from the program's start to slide 1 being
// editable in the panes, and the median of 20 moves to the next slide until its panes hold it and the canvas
// frame has loaded it (with the code shown beside the slide, the heavier layout). Targets: 1.5 s and 100 ms.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/editor_open.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { SLIDES, makeDeck, processStart } from './big-deck.mjs';

const MOVES = 20;
const RUNS = 3;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function run(deck) {
  let first;
  let moves;
  await withSession({ args: [deck] }, async (s) => {
    const mark = await s.waitFor(() => s.execute(`
      const m = performance.getEntriesByName('quorvine:slide-editable')[0];
      return m ? performance.timeOrigin + m.startTime : null;`), { timeout: 30000, what: 'slide 1 to be editable' });
    first = mark - processStart(deck);
    await s.execute("Editor.setEditMode('split');");
    moves = [];
    for (let i = 1; i <= MOVES; i += 1) {
      moves.push(await s.executeAsync(`
        const [i, done] = arguments;
        const frame = document.getElementById('visual-preview');
        let loaded = false;
        frame.addEventListener('load', () => { loaded = true; }, { once: true });
        const t0 = performance.now();
        Editor.loadSlide(i).then(() => {
          const check = () => {
            if (loaded && Editor.getCMValue('body').includes('Slide ' + (i + 1) + ' heading')) {
              requestAnimationFrame(() => done(performance.now() - t0));
            } else setTimeout(check, 1);
          };
          check();
        });`, i));
    }
    await s.screenshot('bench-editor-open');
  });
  return { first, next: median(moves) };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-editor-'));
try {
  const deck = path.join(dir, 'big.qvnx');
  makeDeck(deck);
  console.log(`deck: ${SLIDES} slides, ${(fs.statSync(deck).size / 1024).toFixed(0)} KiB`);
  const results = [];
  for (let r = 0; r < RUNS; r += 1) {
    const got = await run(deck);
    results.push(got);
    console.log(`run ${r + 1}: first slide editable ${got.first.toFixed(0)} ms after start; next slide median of ${MOVES}: ${got.next.toFixed(1)} ms`);
  }
  console.log(`median over ${RUNS} runs: first slide ${median(results.map((x) => x.first)).toFixed(0)} ms (target 1500), `
    + `next slide ${median(results.map((x) => x.next)).toFixed(1)} ms (target 100)`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
