// How fast the editor opens a big deck and moves through it, in the real program driven by WebKitWebDriver:
// a 200-slide archive deck named on the command line; the time from the program's start to slide 1 being
// editable in the panes, and the median of 20 moves to the next slide until its panes hold it and the canvas
// frame has loaded it (with the code shown beside the slide, the heavier layout). Targets: 1.5 s and 100 ms.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/editor_open.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from '../web/test/e2e/driver.mjs';

const SLIDES = 200;
const MOVES = 20;
const RUNS = 3;

// A slide of the size people write: its own style sheet, a heading, a list, a small drawing and a script.
function slide(n) {
  const items = Array.from({ length: 6 }, (_, i) => `    <li>Point ${i + 1} of slide ${n}: ${'words '.repeat(8)}</li>`).join('\n');
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<style>
  .slide { width: 100vw; height: 100vh; padding: 6vmin; display: grid; grid-template-rows: auto 1fr; }
  h1 { font-size: 6vmin; color: var(--qv-accent); }
  li { font-size: 2.6vmin; margin: 1vmin 0; }
  svg { width: 30vmin; justify-self: end; }
</style>
</head>
<body>
<div class="slide">
  <h1>Slide ${n} heading</h1>
  <ul>
${items}
  </ul>
  <svg viewBox="0 0 100 60"><rect x="5" y="5" width="40" height="50" fill="#c23049"/><circle cx="75" cy="30" r="20" fill="#5b3fa8"/></svg>
</div>
<script>document.querySelectorAll('li').forEach((li, i) => { li.dataset.i = i; });</script>
</body>
</html>
`;
}

function makeDeck(file) {
  const manifest = { version: '1.0.0', title: 'Big deck', slides: [] };
  const members = {};
  for (let i = 0; i < SLIDES; i += 1) {
    manifest.slides.push({ index: i, file: `slide-${i}.html`, title: `Slide ${i + 1}` });
    members[`slide-${i}.html`] = slide(i + 1);
  }
  members['manifest.json'] = JSON.stringify(manifest);
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

// When the process running `deck` started, in milliseconds since 1970 (to the kernel's 10 ms tick).
function processStart(deck) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const btime = Number(/^btime (\d+)$/m.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]);
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let cmd;
    try {
      cmd = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
    } catch {
      continue;
    }
    if (cmd[0] !== BINARY || !cmd.includes(deck)) continue;
    const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    const start = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
    return (btime + start / ticks) * 1000;
  }
  throw new Error('the program is not running');
}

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
