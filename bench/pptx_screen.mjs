// A 200-slide PowerPoint file named on the command line, from the launch to its first slide and slide list
// drawn on the screen, in the real program and in LibreOffice Impress, A B A B in the same run: the first
// picture of the X screen that already looks like the settled one (bench_screen_frames, as in
// startup_memory.mjs), with the first change of the screen beside it. The file is the deck of
// startup_memory.mjs (a heading, six points and two shapes on every slide, made with PptxGenJS). Vine runs
// with a fresh HOME, Impress with a fresh profile of its own, each started once untimed first.
// Target: Vine at most 0.4 x Impress.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -n 157 -s "-screen 0 1600x1000x24 -noreset" node bench/pptx_screen.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY } from '../web/test/e2e/driver.mjs';
import { median, sleep } from './bench-util.mjs';
import { end, freshHome, launch, load, makePptx, officeProfile } from './startup_memory.mjs';

const RUNS = Number(process.env.RUNS || 5);
// Long enough that a program still reading the file is not taken for settled.
const QUIET_MS = 5000;

async function open(command, args, env) {
  const got = await launch(command, args, env, QUIET_MS);
  await end(got.child);
  return got;
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-pptx-screen-'));
  try {
    const pptx = path.join(dir, 'big.pptx');
    makePptx(pptx);
    const vineEnv = freshHome(dir);
    const office = ['--impress', '--norestore', '--nologo', officeProfile(path.join(dir, 'office'))];
    await open(BINARY, [pptx], vineEnv);
    await open('soffice', [...office, pptx], {});
    const vine = [];
    const impress = [];
    for (let r = 0; r < RUNS; r += 1) {
      const at = load();
      const v = await open(BINARY, [pptx], vineEnv);
      await sleep(500);
      const o = await open('soffice', [...office, pptx], {});
      vine.push(v);
      impress.push(o);
      console.log(`run ${r + 1} (load ${at} .. ${load()}): drawn Vine ${v.drawn.toFixed(0)} ms (first change ${v.first.toFixed(0)}), `
        + `Impress ${o.drawn.toFixed(0)} ms (first change ${o.first.toFixed(0)})`);
    }
    const v = median(vine.map((x) => x.drawn));
    const o = median(impress.map((x) => x.drawn));
    console.log(`median over ${RUNS} runs (load ${load()}): first slide and list drawn: Vine ${v.toFixed(0)} ms, `
      + `Impress ${o.toFixed(0)} ms (${(v / o).toFixed(2)}x, target 0.4x)`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

await main();
