// PDF conversion jobs as an outside caller runs them (a job file, --convert and --result, then the outcome and
// the file): every slide that can be drawn is a page, a plain one included, and a slide whose script never
// gives its thread back is given up on, named, while every other slide is written.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY } from './driver.mjs';
import { writeDeck, page } from './export-helpers.mjs';

// A run of a few slides on a loaded machine takes seconds; one that has lost its way takes for ever.
const RUN_LIMIT_MS = 300000;

let dir;
let home;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-convert-pdf-'));
  home = path.join(dir, 'home');
  fs.mkdirSync(home);
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

let jobs = 0;
// Runs the program on a job to its end: the status, the outcome and the program's output.
function convert(job) {
  jobs += 1;
  const jobFile = path.join(dir, `job-${jobs}.json`);
  const result = path.join(dir, `result-${jobs}.json`);
  fs.writeFileSync(jobFile, JSON.stringify({ version: 1, hidden_window: true, ...job }));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache') };
  return new Promise((resolve, reject) => {
    const child = spawn(BINARY, ['--convert', jobFile, '--result', result], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stdout.resume();
    child.stderr.on('data', (d) => { stderr += d; });
    const limit = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('the program did not end: ' + stderr.slice(-2000)));
    }, RUN_LIMIT_MS);
    child.on('exit', (status) => {
      clearTimeout(limit);
      const text = fs.existsSync(result) ? fs.readFileSync(result, 'utf8') : null;
      resolve({ status, stderr, text, outcome: text ? JSON.parse(text) : null });
    });
  });
}

const pages = (file) => Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
const words = (file) => execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });

test('a blank slide and one that holds a single small full stop are pages like any other', async () => {
  const deck = path.join(dir, 'plain.qvnx');
  writeDeck(deck, [
    { title: 'Intro', html: page('<h1>Intro</h1>') },
    { title: 'Pause', html: page('') },
    { title: 'Dot', html: page('<p style="font-size:10px;margin:40px">.</p>') },
  ]);
  const output = path.join(dir, 'plain.pdf');
  const r = await convert({ input: deck, output, from: 'qvnx', to: 'pdf' });
  assert.equal(r.status, 0, r.stderr + r.text);
  assert.equal(r.outcome.pages, 3, r.text);
  assert.deepEqual(r.outcome.notes, []);
  assert.equal(pages(output), 3);
  assert.match(words(output), /Intro/);
  // The full stop is on its page: the page is not one colour.
  const png = path.join(dir, 'dot');
  execFileSync('pdftoppm', ['-f', '3', '-l', '3', '-r', '72', '-gray', '-png', output, png]);
  const darkest = Number(execFileSync('convert', [png + '-3.png', '-format', '%[fx:minima]', 'info:'], { encoding: 'utf8' }));
  assert.ok(darkest < 0.8, `the darkest point of the dot's page is ${darkest}`);
});

// Scripts that never give the slide's thread back, each as slide 2 of three.
const SPINNERS = [
  ['a recursion that catches its own overflow', 'function f(k){try{f(k+1)}catch(e){f(k+1)}} f(0);'],
  ['a sort of an array four billion long', 'a=[];a.length=4294967295;a.sort()'],
  ['an endless for await over an async generator', 'async function* g(){for(;;) yield 1} (async()=>{for await (const x of g()){}})()'],
];
for (const [n, [what, script]] of SPINNERS.entries()) {
  test(`a slide running ${what} is given up on and named; the others are pages`, async () => {
    const deck = path.join(dir, `spin-${n}.qvnx`);
    writeDeck(deck, [
      { title: 'Before', html: page('<h1>Before</h1>') },
      { title: 'Spinner', html: page(`<h1>Spinning</h1><script>${script}</script>`) },
      { title: 'After', html: page('<h1>After</h1>') },
    ]);
    const output = path.join(dir, `spin-${n}.pdf`);
    const r = await convert({ input: deck, output, from: 'qvnx', to: 'pdf' });
    assert.equal(r.status, 0, r.stderr + r.text);
    assert.equal(r.outcome.pages, 2, r.text);
    assert.equal(pages(output), 2);
    assert.match(words(output), /Before[\s\S]*After/);
    assert.ok(r.outcome.notes.some((n) => /^Slide 2 /.test(n.what)), r.text);
  });
}

// Slides with no script of their own are shown one after another in one document: nothing of the slide
// before stays, neither its marks nor its words nor its look.
test('each page has its own slide only', async () => {
  const deck = path.join(dir, 'after.qvnx');
  writeDeck(deck, [
    { title: 'Red', html: page('<div style="position:absolute;left:0;top:0;width:960px;height:540px;background:#c00"></div><h1>Alpha</h1>',
      '<style>html{filter:grayscale(0)}</style>') },
    { title: 'Plain', html: page('<h1>Beta</h1>') },
    { title: 'Script', html: page('<h1 id="g">Gamma</h1><script>document.getElementById("g").textContent = "Gamma drawn"</script>') },
    { title: 'Plain again', html: page('<h1>Delta</h1>') },
  ]);
  const output = path.join(dir, 'after.pdf');
  const r = await convert({ input: deck, output, from: 'qvnx', to: 'pdf' });
  assert.equal(r.status, 0, r.stderr + r.text);
  assert.equal(r.outcome.pages, 4, r.text);
  const text = (n) => execFileSync('pdftotext', ['-f', String(n), '-l', String(n), output, '-'], { encoding: 'utf8' }).trim();
  assert.deepEqual([1, 2, 3, 4].map(text), ['Alpha', 'Beta', 'Gamma drawn', 'Delta']);
  // No red on the plain slides' pages.
  const png = path.join(dir, 'after');
  execFileSync('pdftoppm', ['-r', '20', '-png', output, png]);
  for (const n of [2, 4]) {
    const reddest = Number(execFileSync('convert', [`${png}-${n}.png`, '-fx', 'r-g', '-format', '%[fx:maxima]', 'info:'], { encoding: 'utf8' }));
    assert.ok(reddest < 0.2, `page ${n} has red: ${reddest}`);
  }
});

// Slides that run no script are drawn off the window; one whose scripts run, after them, still finds a page
// that is shown: its visibility, and the observers of its layout called.
test('a slide whose scripts run finds a shown page, after slides drawn off the window', async () => {
  const deck = path.join(dir, 'shown.qvnx');
  const observed = '<h1><span id="v">unseen</span> <span id="c">uncrossed</span> <span id="z">unsized</span></h1><script>'
    + 'const at = (id) => document.getElementById(id); at("v").textContent = document.visibilityState;'
    + 'new IntersectionObserver((e) => { at("c").textContent = "crossed " + e[0].isIntersecting; }).observe(at("v"));'
    + 'new ResizeObserver((e) => { at("z").textContent = "sized " + Math.round(e[0].contentRect.width); }).observe(document.body);</script>';
  writeDeck(deck, [
    ...['One', 'Two', 'Three', 'Four'].map((w) => ({ title: w, html: page(`<h1>${w}</h1>`) })),
    { title: 'Observed', html: page(observed) },
  ]);
  const output = path.join(dir, 'shown.pdf');
  const r = await convert({ input: deck, output, from: 'qvnx', to: 'pdf' });
  assert.equal(r.status, 0, r.stderr + r.text);
  assert.equal(r.outcome.pages, 5, r.text);
  const text = (n) => execFileSync('pdftotext', ['-f', String(n), '-l', String(n), output, '-'], { encoding: 'utf8' }).trim();
  assert.deepEqual([4, 5].map(text), ['Four', 'visible crossed true sized 960']);
});

// A slide drawn for an export is a document of no origin: the page's storage is not its to read or write.
test('a slide drawn for an export has no origin and no storage', async () => {
  const deck = path.join(dir, 'origin.qvnx');
  writeDeck(deck, [{ title: 'Origin', html: page('<h1 id="o">unread</h1><script>let t = "origin " + self.origin;'
    + ' try { localStorage.setItem("k", "v"); t += " storage open"; } catch (e) { t += " storage refused"; }'
    + ' document.getElementById("o").textContent = t;</script>') }]);
  const output = path.join(dir, 'origin.pdf');
  const r = await convert({ input: deck, output, from: 'qvnx', to: 'pdf' });
  assert.equal(r.status, 0, r.stderr + r.text);
  assert.equal(words(output).trim(), 'origin null storage refused');
});
