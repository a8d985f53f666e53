// Start-up and memory of the real program beside the engine's floor and LibreOffice Impress, in the same
// run, on the X screen all three draw to, A B C A B C:
// - launch to drawn: from the launch to the first picture on the screen that already looks like the
//   settled start screen (the File page for Vine, the heading of bench_bare_window for the bare WebKitGTK
//   window set up as Vine's, the empty presentation for Impress), watched with XGetImage by
//   bench_screen_frames;
// - memory: PSS summed over every process of the program (the process and all its descendants: web,
//   network and helper processes; PSS counts shared pages once), and RSS beside it, once idle, with no
//   document and with the 200-slide deck of big-deck.mjs open (for Impress the same slides made as a
//   PowerPoint file with PptxGenJS: heading, six points, two shapes).
// Vine runs with a fresh HOME and Impress with a fresh profile of its own, each started once untimed first
// (caches, fonts and the profile are made). The load (/proc/loadavg) is printed with every run.
// Targets: launch to File page drawn at most 1.5 x the bare window's; PSS with no document at most
// Impress's with no document, and with the deck open at most Impress's with the deck open.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -n 157 -s "-screen 0 1600x1000x24 -noreset" node bench/startup_memory.mjs
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { BINARY, ROOT } from '../web/test/e2e/driver.mjs';
import { SLIDES, makeDeck } from './big-deck.mjs';
import { median, sleep } from './bench-util.mjs';

const RUNS = Number(process.env.RUNS || 5);
const BENCH_BIN = path.join(ROOT, 'build', 'default', 'bench');
const WATCHER = path.join(BENCH_BIN, 'bench_screen_frames');
export const BARE = path.join(BENCH_BIN, 'bench_bare_window');
// A picture this close to the settled screen is the start screen drawn (a caret or a late hover may differ).
const LIKE_SETTLED = 0.97;
// Idle long enough for deferred start-up work and the thumbnails to be done before memory is read.
const IDLE_MS = Number(process.env.IDLE_MS || 8000);

export const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

export function descendants(pid) {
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

// MiB summed over the process tree, and each process of 10 MiB PSS or more by name. `own`: the pages no other
// process maps (private clean and dirty): PSS also counts a share of the libraries, and that share grows
// when fewer other programs of the same engine run on the machine at the time.
export function memory(pid) {
  let rss = 0;
  let pss = 0;
  let own = 0;
  const each = [];
  for (const p of descendants(pid)) {
    try {
      const status = fs.readFileSync(`/proc/${p}/status`, 'utf8');
      const r = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] || 0) / 1024;
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] || 0);
      const s = kib('Pss') / 1024;
      rss += r;
      pss += s;
      own += (kib('Private_Clean') + kib('Private_Dirty')) / 1024;
      if (s >= 10) each.push(`${fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim()} ${s.toFixed(0)}`);
    } catch {
      // gone meanwhile
    }
  }
  return { rss, pss, own, each: each.join(', ') };
}

// Starts the watcher, then the program; resolves with the time from the launch to the first picture like
// the settled one (`drawn`) and to the first change of the screen (`first`). `quietMs`: how long the screen
// stays the same before it counts as settled.
export async function launch(command, args, env, quietMs = 3000) {
  const watcher = spawn(WATCHER, ['60000', String(quietMs)], { stdio: ['ignore', 'pipe', 'inherit'] });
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
  const like = pictures.find((p) => p.like >= LIKE_SETTLED);
  return { child, drawn: like ? like.at - t0 : NaN, first: pictures.length ? pictures[0].at - t0 : NaN, pictures, t0 };
}

export async function end(child) {
  const gone = new Promise((r) => child.on('exit', r));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
  const killed = await Promise.race([gone.then(() => true), sleep(10000).then(() => false)]);
  if (!killed) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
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

// The deck of big-deck.mjs as a PowerPoint file, for Impress.
export function makePptx(file) {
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
export function officeProfile(dir) {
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

export function freshHome(dir) {
  const home = path.join(dir, 'home');
  fs.mkdirSync(home, { recursive: true });
  return { HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache') };
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-start-'));
  try {
    const deck = path.join(dir, 'big.qvnx');
    makeDeck(deck);
    const pptx = path.join(dir, 'big.pptx');
    makePptx(pptx);
    const vineEnv = freshHome(dir);
    const office = ['--impress', '--norestore', '--nologo', officeProfile(path.join(dir, 'office'))];
    const bare = [process.env.BARE_ACCEL ? `--accel=${process.env.BARE_ACCEL}` : null].filter(Boolean);
    // Untimed first starts: caches, fonts and the profiles are made.
    await measure(BINARY, [], vineEnv);
    await measure(BARE, bare, vineEnv);
    await measure('soffice', office, {});
    const results = { vine: [], vineDeck: [], bare: [], office: [], officeDeck: [] };
    const f = (m) => `PSS ${m.pss.toFixed(0)} MiB (own ${m.own.toFixed(0)}, RSS ${m.rss.toFixed(0)}) [${m.each}]`;
    for (let r = 0; r < RUNS; r += 1) {
      const at = load();
      const v = await measure(BINARY, [], vineEnv);
      const b = await measure(BARE, bare, vineEnv);
      const o = await measure('soffice', office, {});
      const vd = await measure(BINARY, [deck], vineEnv);
      const od = await measure('soffice', [...office, pptx], {});
      results.vine.push(v);
      results.bare.push(b);
      results.office.push(o);
      results.vineDeck.push(vd);
      results.officeDeck.push(od);
      console.log(`run ${r + 1} (load ${at} .. ${load()}): drawn Vine ${v.drawn.toFixed(0)} ms, bare window ${b.drawn.toFixed(0)} ms, Impress ${o.drawn.toFixed(0)} ms`);
      console.log(`  no document: Vine ${f(v)}; bare window ${f(b)}; Impress ${f(o)}`);
      console.log(`  ${SLIDES}-slide deck: Vine ${f(vd)}; Impress ${f(od)}`);
    }
    const m = (k, fn) => median(results[k].map(fn));
    const drawn = m('vine', (x) => x.drawn);
    const bareDrawn = m('bare', (x) => x.drawn);
    console.log(`median over ${RUNS} runs (load ${load()}):`);
    console.log(`  launch to drawn: Vine File page ${drawn.toFixed(0)} ms, bare window ${bareDrawn.toFixed(0)} ms (${(drawn / bareDrawn).toFixed(2)}x, target 1.5x), Impress ${m('office', (x) => x.drawn).toFixed(0)} ms`);
    console.log(`  PSS with no document: Vine ${m('vine', (x) => x.pss).toFixed(0)} MiB, bare window ${m('bare', (x) => x.pss).toFixed(0)}, Impress ${m('office', (x) => x.pss).toFixed(0)} (target: at most Impress); `
      + `own pages: Vine ${m('vine', (x) => x.own).toFixed(0)}, bare window ${m('bare', (x) => x.own).toFixed(0)}, Impress ${m('office', (x) => x.own).toFixed(0)}`);
    console.log(`  PSS with the ${SLIDES}-slide deck: Vine ${m('vineDeck', (x) => x.pss).toFixed(0)} MiB, Impress ${m('officeDeck', (x) => x.pss).toFixed(0)} (target: at most Impress); `
      + `own pages: Vine ${m('vineDeck', (x) => x.own).toFixed(0)}, Impress ${m('officeDeck', (x) => x.own).toFixed(0)}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) await main();
