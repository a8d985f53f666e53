// How fast the real program exports a deck imported from a LibreOffice-made PowerPoint file as a 1080p PDF,
// against LibreOffice converting that same file to PDF in the same run. The decks (1 and 50 slides: a
// title, bullets and a table on each, a picture on every other) are made with PptxGenJS and saved again by
// LibreOffice (through ODP), so the program imports LibreOffice's own output. Ours: the program opens the
// file (`quorvine --automation deck.pptx`), and the page's exporter runs its PDF export at 1080p, timed in
// the page from the call until every page is written and the save dialog is asked for (the dialog is then
// answered from outside, so no person's wait is counted). LibreOffice: `soffice --headless --convert-to pdf` with a profile of its own, made by a
// first, untimed conversion. Per slide is the difference between the two decks divided by 49, so start-up
// cancels out. Target: at most 0.8 s a slide. Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/pdf_export.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { makeExporter, runSavingTo } from '../web/test/e2e/export-helpers.mjs';
import { makePptxDecks, perSlideAB, sofficeConvertMs } from './bench-util.mjs';

const SLIDES = 50;
const RUNS = Number(process.env.RUNS || 3);

function makeDecks(dir) {
  const made = path.join(dir, 'made');
  fs.mkdirSync(made);
  makePptxDecks([[path.join(made, 'deck1.pptx'), 1], [path.join(made, `deck${SLIDES}.pptx`), SLIDES]]);
  const profile = `-env:UserInstallation=file://${path.join(dir, 'profile')}`;
  const odp = path.join(dir, 'odp');
  const decks = {};
  for (const name of ['deck1', `deck${SLIDES}`]) {
    execFileSync('soffice', [profile, '--headless', '--convert-to', 'odp', '--outdir', odp, path.join(made, name + '.pptx')], { stdio: 'ignore' });
    execFileSync('soffice', [profile, '--headless', '--convert-to', 'pptx', '--outdir', dir, path.join(odp, name + '.odp')], { stdio: 'ignore' });
    decks[name] = path.join(dir, name + '.pptx');
  }
  return { one: decks.deck1, many: decks[`deck${SLIDES}`] };
}

// Milliseconds the page's PDF export of the opened deck takes at 1080p, and the pages it wrote.
async function quorvine(deck, slides, tmp) {
  let took;
  await withSession({ args: [deck], env: { TMPDIR: tmp } }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).value === slides, { timeout: 120000, what: 'the imported deck' });
    await s.waitFor(() => s.execute('return typeof Exporter === "object";'), { timeout: 60000, what: 'the exporter' });
    await makeExporter(s, { pdf_pages_save: 'window.__exp.asked = performance.now(); return real("pdf_pages_save", a);' });
    const r = await runSavingTo(s, `
      const ex = window.__exp.ex;
      await ex.showPdfExportModal();
      document.getElementById('pdf-export-size').value = '0';
      const t0 = performance.now();
      await ex.exportToPdf();
      if (!window.__exp.asked) throw new Error('no PDF: ' + JSON.stringify(window.__exp.toasts));
      return window.__exp.asked - t0;`, path.join(tmp, 'bench.pdf'), 30 * 60 * 1000);
    if (!r.ok) throw new Error(r.e);
    took = r.v;
  });
  return took;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-pdf-export-'));
try {
  const { one, many } = makeDecks(dir);
  const tmp = path.join(dir, 'tmp');
  fs.mkdirSync(tmp);
  sofficeConvertMs(one, 'pdf', dir);
  const { ours: q, office: o } = await perSlideAB({ runs: RUNS, slides: SLIDES, one, many,
    ours: (deck, slides) => quorvine(deck, slides, tmp), office: (deck) => sofficeConvertMs(deck, 'pdf', dir) });
  console.log(`median of ${RUNS} runs, per slide net of the 1-slide file: quorvine PDF at 1080p ${(q / 1000).toFixed(3)} s, `
    + `soffice --convert-to pdf ${(o / 1000).toFixed(3)} s (target: quorvine at most 0.8 s)`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
