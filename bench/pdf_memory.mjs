// Peak memory of a PDF export against LibreOffice converting the same file, in the same run: decks of 10,
// 200 and 1,000 slides (a heading, points and a table on each, a picture on every other, made with
// PptxGenJS). Ours: the program opens the PowerPoint file (`quorvine --automation deck.pptx`, a fresh HOME
// each time), the page's exporter runs its PDF export at 1080p and its save dialog is answered from
// outside; LibreOffice: `soffice --headless --convert-to pdf` with a fresh profile each time. Memory is
// PSS summed over every process of the program (the process and all its descendants: web, network and
// helper processes), sampled every 200 ms from the export's start to its end; for LibreOffice over the
// conversion's whole run. Per slide is the growth from 10 to 1,000 slides over 990. Target: at most 1 GiB
// at 1,000 slides, and the same per slide at each size. The load is printed beside each figure.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/pdf_memory.mjs
// SIZES=10,200 limits the decks; RUNS=2 alternates each pair twice.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { makeExporter, runSavingTo } from '../web/test/e2e/export-helpers.mjs';
import { makePptxDecks, median } from './bench-util.mjs';

const SIZES = (process.env.SIZES || '10,200,1000').split(',').map(Number);
const RUNS = Number(process.env.RUNS || 1);
const SAMPLE_MS = 200;
// A 1,000-slide deck takes minutes to import and to export on a loaded machine.
const LONG_MS = 60 * 60 * 1000;

function descendants(pids) {
  const out = [...pids];
  for (let i = 0; i < out.length; i += 1) {
    try {
      for (const t of fs.readdirSync(`/proc/${out[i]}/task`)) {
        out.push(...fs.readFileSync(`/proc/${out[i]}/task/${t}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
      }
    } catch {
      // gone meanwhile
    }
  }
  return [...new Set(out)];
}

// MiB of PSS summed over the processes and their descendants.
function pss(pids) {
  let kib = 0;
  for (const p of descendants(pids)) {
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] || 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

// Samples `pidsOf()` until `stop()` is called; answers the peak.
function sampler(pidsOf) {
  let peak = 0;
  const timer = setInterval(() => { peak = Math.max(peak, pss(pidsOf())); }, SAMPLE_MS);
  return () => {
    clearInterval(timer);
    peak = Math.max(peak, pss(pidsOf()));
    return peak;
  };
}

const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

async function quorvine(deck, slides, dir) {
  let result;
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).value === slides, { timeout: LONG_MS, what: 'the imported deck' });
    await s.waitFor(() => s.execute('return typeof Exporter === "object";'), { timeout: 60000, what: 'the exporter' });
    await makeExporter(s, {});
    const file = path.join(dir, `ours-${slides}.pdf`);
    fs.rmSync(file, { force: true });
    const before = pss(s.programPids());
    const stop = sampler(() => s.programPids());
    const t0 = Date.now();
    const r = await runSavingTo(s, `
      const ex = window.__exp.ex;
      await ex.showPdfExportModal();
      await ex.exportToPdf();
      return window.__exp.toasts;`, file, LONG_MS);
    const ms = Date.now() - t0;
    const peak = stop();
    if (!r.ok) throw new Error(r.e);
    const pages = Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))?.[1] || 0);
    if (pages !== slides) throw new Error(`${pages} pages for ${slides} slides: ${JSON.stringify(r.v)}`);
    result = { peak, before, ms, bytes: fs.statSync(file).size, load: load() };
  });
  return result;
}

async function soffice(deck, slides, dir, run) {
  const profile = path.join(dir, `lo-profile-${slides}-${run}`);
  const out = path.join(dir, `lo-${slides}-${run}`);
  const t0 = Date.now();
  const child = spawn('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', out, deck],
    { stdio: 'ignore' });
  const stop = sampler(() => [child.pid]);
  await new Promise((r) => child.on('exit', r));
  const peak = stop();
  const file = path.join(out, path.basename(deck, '.pptx') + '.pdf');
  const pages = Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))?.[1] || 0);
  if (pages !== slides) throw new Error(`LibreOffice wrote ${pages} pages for ${slides} slides`);
  return { peak, ms: Date.now() - t0, bytes: fs.statSync(file).size, load: load() };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-pdf-memory-'));
try {
  const decks = Object.fromEntries(SIZES.map((n) => [n, path.join(dir, `deck${n}.pptx`)]));
  makePptxDecks(SIZES.map((n) => [decks[n], n]));
  const ours = {};
  const office = {};
  for (let run = 0; run < RUNS; run += 1) {
    for (const n of SIZES) {
      (ours[n] ||= []).push(await quorvine(decks[n], n, dir));
      (office[n] ||= []).push(await soffice(decks[n], n, dir, run));
      const o = ours[n].at(-1);
      const l = office[n].at(-1);
      console.log(`run ${run + 1}, ${n} slides: quorvine peak PSS ${o.peak.toFixed(0)} MiB (${o.before.toFixed(0)} before the export), `
        + `${(o.ms / 1000).toFixed(1)} s, ${(o.bytes / 1048576).toFixed(1)} MB [load ${o.load}]; `
        + `soffice peak PSS ${l.peak.toFixed(0)} MiB, ${(l.ms / 1000).toFixed(1)} s, ${(l.bytes / 1048576).toFixed(1)} MB [load ${l.load}]`);
    }
  }
  const peak = (x, n) => median(x[n].map((r) => r.peak));
  const line = SIZES.map((n) => `${n}: ${peak(ours, n).toFixed(0)} / ${peak(office, n).toFixed(0)}`).join(', ');
  console.log(`median peak PSS in MiB, quorvine / soffice: ${line}`);
  const lo = SIZES[0];
  for (const n of SIZES.slice(1)) {
    const per = (x) => ((peak(x, n) - peak(x, lo)) / (n - lo) * 1024).toFixed(0);
    console.log(`per slide from ${lo} to ${n} slides: quorvine ${per(ours)} KiB, soffice ${per(office)} KiB`);
  }
  if (SIZES.includes(1000)) console.log(`target: at most 1024 MiB at 1000 slides: ${peak(ours, 1000) <= 1024 ? 'met' : 'not met'}`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
