// Small pieces every JavaScript benchmark here uses: the median of a list of figures, a pause, the median time
// of a few runs of a step, a deck archive written by python's zipfile (an archive another program made,
// as a person's decks are), PowerPoint decks written by PptxGenJS, and a 1-slide against a many-slide deck
// timed in ours and in LibreOffice in the same run.
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The middle figure; for an even count, the mean of the two middle ones.
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Milliseconds: the median of `times` runs of `fn` (awaited when it answers a promise).
export async function timeOf(fn, times = 5) {
  const runs = [];
  for (let i = 0; i < times; i += 1) {
    const t0 = process.hrtime.bigint();
    await fn();
    runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return median(runs);
}

// Writes `members` ({name: text}) as a deflated ZIP archive at `file`.
export function writeZip(file, members) {
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members), maxBuffer: 1 << 30 });
}

// The maker runs in a node of its own, fed on stdin, so its memory and time stay out of the bench's process.
// PptxGenJS stores members unless told to deflate; stored, every chart's embedded workbook shows an
// end-of-directory record of its own, and the import refuses a file with that many.
const PPTX_MAKER = `
const { root, decks, charts } = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const PptxGenJS = require(root + '/node_modules/pptxgenjs');
const PNG = 'image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR42mP4z8DwHwwYGBgYGP4zAABL8gX7Gm0GdgAAAABJRU5ErkJggg==';
async function make(file, count) {
  const pptx = new PptxGenJS();
  pptx.layout = 'LAYOUT_16x9';
  for (let n = 1; n <= count; ++n) {
    const slide = pptx.addSlide();
    slide.addText('Quarter ' + n + ' results', { x: 0.5, y: 0.2, w: 9, h: 0.8, fontSize: 28, bold: true });
    const points = [{ text: 'Point ' + n, options: { bullet: true } }, { text: 'Second point', options: { bullet: true } }];
    if (charts) {
      points.push({ text: 'Third point, a little longer than the others', options: { bullet: { indent: 20 }, indentLevel: 1 } });
    }
    slide.addText(points, { x: 0.5, y: 1.1, w: 4.5, h: 1.6, fontSize: 18, color: '1F3864' });
    slide.addTable([['Region', 'Sales'], ['North', String(3 + n)], ['South', String(2 * n)]].map((r) => r.map((text) => ({ text }))),
      { x: 5.5, y: 1.1, w: 4, h: 1.2, colW: [2, 2] });
    if (!charts) {
      if (n % 2 === 0) slide.addImage({ data: PNG, x: 1, y: 3, w: 2, h: 2 });
    } else {
      if (n % 5 === 1 || n % 5 === 3) {
        slide.addChart(pptx.ChartType.bar, [{ name: 'North', labels: ['Q1', 'Q2', 'Q3'], values: [3 + n, 7.5, 2 * n] },
          { name: 'South', labels: ['Q1', 'Q2', 'Q3'], values: [1, 2, 3] }], { x: 0.5, y: 3, w: 4.5, h: 2.4, barDir: 'col' });
      } else if (n % 5 === 2 || n % 5 === 4) {
        slide.addImage({ data: PNG, x: 1, y: 3, w: 2, h: 2 });
      }
      slide.addNotes('Notes for slide ' + n);
    }
  }
  require('fs').writeFileSync(file, Buffer.from(await pptx.write({ outputType: 'STREAM', compression: true })));
}
(async () => { for (const [file, count] of decks) await make(file, count); })()
  .catch((e) => { console.error(e); process.exit(1); });
`;

// Writes PptxGenJS decks, `decks` a list of [file, slide count]. Every slide holds a title, two points and a
// table, and every other slide a picture. With `charts`, the slides are richer: a third, indented point, a bar
// chart on two slides of five and a picture on two others, and speaker notes on each.
export function makePptxDecks(decks, { charts = false } = {}) {
  execFileSync('node', ['-e', PPTX_MAKER], { input: JSON.stringify({ root: ROOT, decks, charts }) });
}

// Milliseconds LibreOffice takes to convert `deck` to `to` (into dir/<to>), with its profile under dir/profile
// (made by the first call, which a bench leaves untimed).
export function sofficeConvertMs(deck, to, dir) {
  const t0 = process.hrtime.bigint();
  execFileSync('soffice', [`-env:UserInstallation=file://${path.join(dir, 'profile')}`, '--headless', '--convert-to', to,
    '--outdir', path.join(dir, to), deck], { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// A 1-slide and a `slides`-slide deck timed in the same run, `runs` rounds of ours on each then LibreOffice
// on each (`ours(deck, slides)`, `office(deck)`: milliseconds), each round printed. Answers each one's
// milliseconds a slide: the medians' difference between the two decks over slides - 1, so start-up cancels.
export async function perSlideAB({ runs, slides, one, many, ours: oursMs, office: officeMs }) {
  const ours = { one: [], many: [] };
  const office = { one: [], many: [] };
  for (let r = 0; r < runs; r += 1) {
    ours.one.push(await oursMs(one, 1));
    ours.many.push(await oursMs(many, slides));
    office.one.push(officeMs(one));
    office.many.push(officeMs(many));
    console.log(`run ${r + 1}: quorvine ${ours.one.at(-1).toFixed(0)} / ${ours.many.at(-1).toFixed(0)} ms, `
      + `soffice ${office.one.at(-1).toFixed(0)} / ${office.many.at(-1).toFixed(0)} ms (1 / ${slides} slides)`);
  }
  const perSlide = (x) => (median(x.many) - median(x.one)) / (slides - 1);
  return { ours: perSlide(ours), office: perSlide(office) };
}

// The XTest clicker and screen watcher of screen_watch.py, one line per command.
export function screenWatch() {
  const child = spawn('python3', [fileURLToPath(new URL('./screen_watch.py', import.meta.url))], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  // A line that comes before anyone asks for it (a change the screen showed before the page's call that
  // made it returned) is kept for the next reader.
  const early = [];
  lines.on('line', (l) => (waiting.length ? waiting.shift()(l) : early.push(l)));
  const nextLine = () => new Promise((resolve) => (early.length ? resolve(early.shift()) : waiting.push(resolve)));
  return {
    ask: (command) => {
      const line = nextLine();
      child.stdin.write(command + '\n');
      return line;
    },
    // The next line of an answer that comes in two.
    next: nextLine,
    close: () => child.stdin.end(),
  };
}
