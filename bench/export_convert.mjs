// How fast, and in how much memory, the real program converts PowerPoint files to PDF and to PowerPoint,
// against LibreOffice doing the same in the same run. Two kinds of 200-slide deck (and 1-slide ones, whose
// time stands for start-up): one made with PptxGenJS (a title, bullets and a table on each slide, a picture on
// every other), and the same deck saved again by LibreOffice through ODP, so that LibreOffice's own output is
// read too. Ours: a conversion job (`quorvine --convert job --result outcome`, hidden window), whole, from
// start to the end of the process: {"from":"pptx","to":"pdf"}, and {"from":"qvnx","to":"pptx"} of the deck
// the program made of the .pptx (imported once, untimed). LibreOffice:
// `soffice --headless --convert-to pdf` of the same .pptx, and `--convert-to pptx` of its .odp, with a profile
// of its own made by a first, untimed conversion. The runs alternate, ours then LibreOffice's, RUNS times
// (default 3); figures are medians, per slide net of the 1-slide file. Memory: PSS summed over every process
// of each run (the program, its web and network processes; soffice and its children), sampled every 100 ms,
// the peak kept. The load average is printed with each run. Targets: ours no slower per slide.
// BEFORE=<another quorvine> runs that build too in each round (after LibreOffice), for a before and after.
// TO=pdf or TO=pptx times one of the two.
// The memory of the window's own PDF export at 10, 200 and 1,000 slides: bench/pdf_memory.mjs.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/export_convert.mjs
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY } from '../web/test/e2e/driver.mjs';
import { makePptxDecks, median } from './bench-util.mjs';

const RUNS = Number(process.env.RUNS || 3);
const SLIDES = Number(process.env.SLIDES || 200);
const SAMPLE_MS = 100;
const BEFORE = process.env.BEFORE || null;
const TO = (process.env.TO || 'pdf,pptx').split(',');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-export-'));
const profile = `-env:UserInstallation=file://${path.join(dir, 'profile')}`;
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

function makeGenerated(counts) {
  const made = path.join(dir, 'gen');
  fs.mkdirSync(made);
  makePptxDecks(counts.map((n) => [path.join(made, `gen${n}.pptx`), n]));
  return Object.fromEntries(counts.map((n) => [n, path.join(made, `gen${n}.pptx`)]));
}

// The deck saved by LibreOffice through ODP: its .odp and its .pptx.
function resave(file) {
  const odpDir = path.join(dir, 'odp');
  const loDir = path.join(dir, 'lo');
  execFileSync('soffice', [profile, '--headless', '--convert-to', 'odp', '--outdir', odpDir, file], { stdio: 'ignore' });
  const odp = path.join(odpDir, path.basename(file, '.pptx') + '.odp');
  execFileSync('soffice', [profile, '--headless', '--convert-to', 'pptx', '--outdir', loDir, odp], { stdio: 'ignore' });
  return { odp, pptx: path.join(loDir, path.basename(file)) };
}

function tree(pid) {
  const out = [pid];
  for (let i = 0; i < out.length; i += 1) {
    try {
      for (const t of fs.readdirSync(`/proc/${out[i]}/task`)) {
        out.push(...fs.readFileSync(`/proc/${out[i]}/task/${t}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
      }
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function pssOf(pids) {
  let kb = 0;
  for (const p of pids) {
    try {
      kb += Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] || 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

// Runs a command to its end: wall milliseconds and the peak PSS (MiB) of its process tree.
function measured(cmd, args, env) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(cmd, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    let peak = 0;
    const sample = setInterval(() => { peak = Math.max(peak, pssOf(tree(child.pid))); }, SAMPLE_MS);
    child.on('exit', (status) => {
      clearInterval(sample);
      const ms = Number(process.hrtime.bigint() - t0) / 1e6;
      if (status !== 0) reject(new Error(`${cmd} ended with ${status}: ${stderr.slice(-1500)}`));
      else resolve({ ms, peak });
    });
  });
}

let runNo = 0;
async function vine(input, to, slides, binary = BINARY, from = 'pptx', keep = null) {
  runNo += 1;
  const output = path.join(dir, `out-${runNo}.${to}`);
  const job = path.join(dir, `job-${runNo}.json`);
  const result = path.join(dir, `result-${runNo}.json`);
  fs.writeFileSync(job, JSON.stringify({ version: 1, input, output, from, to, hidden_window: true }));
  const home = path.join(dir, `home-${runNo}`);
  fs.mkdirSync(home);
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: home };
  const r = await measured(binary, ['--convert', job, '--result', result], env).catch((e) => {
    throw new Error(e.message + (fs.existsSync(result) ? ' ' + fs.readFileSync(result, 'utf8') : ''));
  });
  const outcome = JSON.parse(fs.readFileSync(result, 'utf8'));
  if (!outcome.ok || (to === 'pdf' && outcome.pages !== slides)) throw new Error('the conversion did not write every slide: ' + JSON.stringify(outcome));
  if (keep) fs.renameSync(output, keep);
  fs.rmSync(output, { force: true });
  // The home goes with the run's folder at the end: the web processes may still be writing their caches
  // for a moment after the program ended.
  return r;
}

async function soffice(input, to) {
  runNo += 1;
  const outdir = path.join(dir, `lo-out-${runNo}`);
  const r = await measured('soffice', [profile, '--headless', '--convert-to', to, '--outdir', outdir, input], process.env);
  fs.rmSync(outdir, { recursive: true, force: true });
  return r;
}

async function speed() {
  const gen = makeGenerated([1, SLIDES]);
  // The LibreOffice-made deck is the PptxGenJS one saved by LibreOffice through ODP; both share that .odp.
  const decks = { pptxgenjs: {}, libreoffice: {} };
  for (const n of [1, SLIDES]) {
    const again = resave(gen[n]);
    decks.pptxgenjs[n] = { pptx: gen[n], odp: again.odp };
    decks.libreoffice[n] = again;
  }
  // Our own deck of each, imported once, untimed: the PowerPoint export starts from it as LibreOffice's
  // starts from its .odp.
  for (const kind of Object.keys(decks)) {
    for (const n of [1, SLIDES]) {
      decks[kind][n].qvnx = path.join(dir, `${kind}-${n}.qvnx`);
      await vine(decks[kind][n].pptx, 'qvnx', n, BINARY, 'pptx', decks[kind][n].qvnx);
    }
  }
  await soffice(gen[1], 'pdf');  // the profile, untimed
  const rows = [];
  for (const kind of ['pptxgenjs', 'libreoffice']) {
    for (const to of TO) {
      const ours = { 1: [], [SLIDES]: [] };
      const theirs = { 1: [], [SLIDES]: [] };
      const before = { 1: [], [SLIDES]: [] };
      const peaks = { ours: [], theirs: [], before: [] };
      for (let r = 0; r < RUNS; r += 1) {
        for (const n of [1, SLIDES]) {
          const was = load();
          const input = to === 'pdf' ? [decks[kind][n].pptx, 'pptx'] : [decks[kind][n].qvnx, 'qvnx'];
          const a = await vine(input[0], to, n, BINARY, input[1]);
          const b = await soffice(to === 'pdf' ? decks[kind][n].pptx : decks[kind][n].odp, to);
          const c = BEFORE ? await vine(input[0], to, n, BEFORE, input[1]).catch((e) => ({ ms: NaN, peak: NaN, error: e })) : null;
          ours[n].push(a.ms);
          theirs[n].push(b.ms);
          if (c) before[n].push(c.ms);
          if (n === SLIDES) {
            peaks.ours.push(a.peak);
            peaks.theirs.push(b.peak);
            if (c) peaks.before.push(c.peak);
          }
          console.log(`${kind} ${to} ${n} slides, run ${r + 1}: ours ${a.ms.toFixed(0)} ms (${a.peak.toFixed(0)} MiB), `
            + `LibreOffice ${b.ms.toFixed(0)} ms (${b.peak.toFixed(0)} MiB)`
            + (c ? `, before ${c.ms.toFixed(0)} ms (${c.peak.toFixed(0)} MiB)${c.error ? ' ' + c.error.message.slice(0, 200) : ''}` : '')
            + `; load ${was} -> ${load()}`);
        }
      }
      const per = (x) => (median(x[SLIDES]) - median(x[1])) / (SLIDES - 1);
      const row = { deck: kind, to, oursPerSlideMs: +per(ours).toFixed(1), libreofficePerSlideMs: +per(theirs).toFixed(1),
        oursPeakMiB: Math.round(median(peaks.ours)), libreofficePeakMiB: Math.round(median(peaks.theirs)) };
      if (BEFORE) Object.assign(row, { beforePerSlideMs: +per(before).toFixed(1), beforePeakMiB: Math.round(median(peaks.before)) });
      rows.push(row);
    }
  }
  console.table(rows);
}

try {
  await speed();
} finally {
  await new Promise((r) => setTimeout(r, 2000));
  try {
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 500 });
  } catch (e) {
    console.error(`${dir} is left: ${e.message}`);
  }
}
