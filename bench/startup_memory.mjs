// Start-up and memory of the real program against LibreOffice Impress, in the same run, on the X screen
// both draw to: the time from launch to the first picture on the screen that already looks like the settled
// start screen (the File page for Vine, the empty presentation for Impress), watched with XGetImage by
// bench_screen_frames; and the resident memory of every process of the program (the process and all its
// descendants: web, network and helper processes; RSS summed and PSS summed, PSS counting shared pages
// once) once idle, with no document and with the 200-slide deck of big-deck.mjs open (for Impress the same
// slides made as a PowerPoint file with PptxGenJS: heading, six points, two shapes). Impress runs with a
// profile of its own made by an untimed first start. Targets: File page drawn within 1.6 s; no more memory
// than Impress with the deck open, at most 300 MiB with none. On a machine without a GPU, Mesa's software GL
// (llvmpipe) is loaded into both the program's process and its web process, ~43 MiB of RSS in each.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/startup_memory.mjs
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { BINARY, ROOT } from '../web/test/e2e/driver.mjs';
import { SLIDES, makeDeck } from './big-deck.mjs';
import { median, sleep } from './bench-util.mjs';

const RUNS = Number(process.env.RUNS || 3);
const WATCHER = path.join(ROOT, 'build', 'default', 'bench', 'bench_screen_frames');
// A picture this close to the settled screen is the start screen drawn (a caret or a late hover may differ).
const LIKE_SETTLED = 0.97;
// Idle long enough for deferred start-up work and the thumbnails to be done before memory is read.
const IDLE_MS = 8000;

function descendants(pid) {
  const out = [pid];
  for (let i = 0; i < out.length; i += 1) {
    let kids = [];
    try {
      for (const t of fs.readdirSync(`/proc/${out[i]}/task`)) {
        kids = kids.concat(fs.readFileSync(`/proc/${out[i]}/task/${t}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
      }
    } catch {
      // gone meanwhile
    }
    out.push(...kids);
  }
  return out;
}

// MiB summed over the process tree, and the largest processes by name.
function memory(pid) {
  let rss = 0;
  let pss = 0;
  const each = [];
  for (const p of descendants(pid)) {
    try {
      const status = fs.readFileSync(`/proc/${p}/status`, 'utf8');
      const r = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] || 0) / 1024;
      const s = Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] || 0) / 1024;
      rss += r;
      pss += s;
      each.push(`${fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim()} ${r.toFixed(0)}`);
    } catch {
      // gone meanwhile
    }
  }
  return { rss, pss, each: each.filter((e) => Number(e.split(' ').at(-1)) >= 10).join(', ') };
}

// Starts the watcher, then the program; resolves with the launch time and the watcher's pictures.
async function launch(command, args, env) {
  const watcher = spawn(WATCHER, ['30000', '3000'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: watcher.stdout });
  const pictures = [];
  let ready;
  const isReady = new Promise((r) => { ready = r; });
  lines.on('line', (l) => {
    if (l === 'ready') ready();
    else {
      const [at, like] = l.split(' ').map(Number);
      pictures.push({ at, like });
    }
  });
  const ended = new Promise((r) => watcher.on('exit', r));
  await isReady;
  const t0 = Date.now();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: 'ignore', detached: true });
  await ended;
  const first = pictures.find((p) => p.like >= LIKE_SETTLED);
  return { child, drawn: first ? first.at - t0 : NaN, settled: pictures.length ? pictures.at(-1).at - t0 : NaN };
}

async function end(child) {
  const gone = new Promise((r) => child.on('exit', r));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
  const killed = await Promise.race([gone.then(() => true), sleep(10000).then(() => false)]);
  if (!killed) process.kill(-child.pid, 'SIGKILL');
  // Helpers that left the group (the web processes' sandbox) follow their parent; give them a moment.
  await sleep(1500);
}

async function measure(command, args, env) {
  const { child, drawn } = await launch(command, args, env);
  await sleep(IDLE_MS);
  const mem = memory(child.pid);
  await end(child);
  return { drawn, ...mem };
}

function makePptx(file) {
  const script = path.join(path.dirname(file), 'make.cjs');
  fs.writeFileSync(script, `
const PptxGenJS = require(process.argv[2] + '/node_modules/pptxgenjs');
(async () => {
  const pptx = new PptxGenJS();
  pptx.layout = 'LAYOUT_16x9';
  for (let n = 1; n <= ${SLIDES}; ++n) {
    const slide = pptx.addSlide();
    slide.addText('Slide ' + n + ' heading', { x: 0.5, y: 0.3, w: 9, h: 0.8, fontSize: 30, color: 'C23049' });
    slide.addText(Array.from({ length: 6 }, (_, i) => ({ text: 'Point ' + (i + 1) + ' of slide ' + n + ': ' + 'words '.repeat(8),
      options: { bullet: true, breakLine: true } })), { x: 0.5, y: 1.3, w: 6.5, h: 3.8, fontSize: 14 });
    slide.addShape(pptx.ShapeType.rect, { x: 7.3, y: 2, w: 1, h: 1.3, fill: { color: 'C23049' } });
    slide.addShape(pptx.ShapeType.ellipse, { x: 8.4, y: 2.2, w: 1, h: 1, fill: { color: '5B3FA8' } });
  }
  require('fs').writeFileSync(process.argv[3], Buffer.from(await pptx.write({ outputType: 'STREAM', compression: true })));
})().catch((e) => { console.error(e); process.exit(1); });
`);
  execFileSync('node', [script, ROOT, file]);
}

// Impress with its first-start dialogs (template picker, tip of the day) off, as a person who has used it.
function officeProfile(dir) {
  const user = path.join(dir, 'user');
  fs.mkdirSync(user, { recursive: true });
  const item = (p, prop, v) => `<item oor:path="${p}"><prop oor:name="${prop}" oor:op="fuse"><value>${v}</value></prop></item>`;
  fs.writeFileSync(path.join(user, 'registrymodifications.xcu'), `<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
${item('/org.openoffice.Office.Common/Misc', 'ShowTipOfTheDay', 'false')}
${item('/org.openoffice.Office.Common/Misc', 'FirstRun', 'false')}
${item('/org.openoffice.Office.Impress/Misc', 'StartWithTemplate', 'false')}
${item('/org.openoffice.Setup/Product', 'ooSetupLastVersion', '99.0')}
</oor:items>
`);
  return `-env:UserInstallation=file://${dir}`;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-start-'));
try {
  const deck = path.join(dir, 'big.qvnx');
  makeDeck(deck);
  const pptx = path.join(dir, 'big.pptx');
  makePptx(pptx);
  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  const vineEnv = { HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache') };
  const profile = officeProfile(path.join(dir, 'office'));
  const office = ['--impress', '--norestore', '--nologo', profile];
  // Untimed first starts: caches, fonts and the profiles are made.
  await measure(BINARY, [], vineEnv);
  await measure('soffice', office, {});
  const results = { vine: [], vineDeck: [], office: [], officeDeck: [] };
  for (let r = 0; r < RUNS; r += 1) {
    const v = await measure(BINARY, [], vineEnv);
    const vd = await measure(BINARY, [deck], vineEnv);
    const o = await measure('soffice', office, {});
    const od = await measure('soffice', [...office, pptx], {});
    results.vine.push(v);
    results.vineDeck.push(vd);
    results.office.push(o);
    results.officeDeck.push(od);
    const f = (m) => `RSS ${m.rss.toFixed(0)} MiB (PSS ${m.pss.toFixed(0)})`;
    console.log(`run ${r + 1}: Vine File page drawn ${v.drawn.toFixed(0)} ms, ${f(v)} [${v.each}]; with the deck ${f(vd)} [${vd.each}]; `
      + `Impress drawn ${o.drawn.toFixed(0)} ms, ${f(o)}; with the deck ${f(od)} [${od.each}]`);
  }
  const m = (k, f) => median(results[k].map(f)).toFixed(0);
  console.log(`median over ${RUNS} runs: launch to File page drawn ${m('vine', (x) => x.drawn)} ms (target 1600), Impress ${m('office', (x) => x.drawn)} ms; `
    + `memory with no document RSS ${m('vine', (x) => x.rss)} MiB / PSS ${m('vine', (x) => x.pss)} (target 300), Impress ${m('office', (x) => x.rss)} / ${m('office', (x) => x.pss)}; `
    + `with the ${SLIDES}-slide deck ${m('vineDeck', (x) => x.rss)} / ${m('vineDeck', (x) => x.pss)}, Impress ${m('officeDeck', (x) => x.rss)} / ${m('officeDeck', (x) => x.pss)}`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
