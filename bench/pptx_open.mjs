// How fast a PowerPoint file named on the command line becomes the open deck in the real program, driven by
// WebKitWebDriver, against LibreOffice converting the same file to ODP in the same run: a 200-slide and a
// 1-slide PptxGenJS deck made here (a title, bullets and a table on every slide, a chart on two slides of
// five, a picture on two others), each opened as `quorvine --automation deck.pptx` until `get_total_slides`
// answers its slide count, counted from the program's start; LibreOffice as `soffice --headless
// --convert-to odp` with a profile of its own (made by a first, untimed conversion). Per slide is the
// difference between the two decks divided by 199, so start-up and the page's boot cancel out. Target: 20x.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/pptx_open.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { processStart } from './big-deck.mjs';
import { makePptxDecks, perSlideAB, sofficeConvertMs } from './bench-util.mjs';

const SLIDES = 200;
const RUNS = Number(process.env.RUNS || 5);

function makeDecks(dir) {
  const one = path.join(dir, 'deck1.pptx');
  const many = path.join(dir, `deck${SLIDES}.pptx`);
  makePptxDecks([[one, 1], [many, SLIDES]], { charts: true });
  return { one, many };
}

// Milliseconds from the program's start until the page's get_total_slides answers `slides`.
// The program's temporary folder is the bench's own, so the deck folders its imports make go with it.
async function quorvine(deck, slides, tmp) {
  let took;
  await withSession({ args: [deck], env: { TMPDIR: tmp } }, async (s) => {
    await s.waitFor(() => s.execute('return !!(window.QuorShell && window.QuorShell.core);'), { timeout: 60000, what: 'the shell' });
    const at = await s.executeAsync(`
      const [want, done] = arguments;
      const ask = () => Promise.resolve(window.QuorShell.core.invoke('get_total_slides', {})).then(
        (n) => (n === want ? done(Date.now()) : setTimeout(ask, 1)), () => setTimeout(ask, 1));
      ask();`, slides);
    took = at - processStart(deck);
    if (!(await s.invoke('deck_origin'))) throw new Error('the deck open is not the imported file');
  });
  return took;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-pptx-open-'));
try {
  const { one, many } = makeDecks(dir);
  const tmp = path.join(dir, 'tmp');
  fs.mkdirSync(tmp);
  console.log(`decks: 1 slide ${(fs.statSync(one).size / 1024).toFixed(0)} KiB, ${SLIDES} slides ${(fs.statSync(many).size / 1024).toFixed(0)} KiB`);
  sofficeConvertMs(one, 'odp', dir);
  const { ours: q, office: o } = await perSlideAB({ runs: RUNS, slides: SLIDES, one, many,
    ours: (deck, slides) => quorvine(deck, slides, tmp), office: (deck) => sofficeConvertMs(deck, 'odp', dir) });
  console.log(`median of ${RUNS} runs, per slide net of the 1-slide file: quorvine ${q.toFixed(2)} ms, `
    + `soffice --convert-to odp ${o.toFixed(2)} ms: ${(o / q).toFixed(1)}x (target 20x)`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
