// Command-line conversion jobs, the program started as an outside caller starts it: a job file, --convert
// and --result, then the exit status and the outcome file. Jobs refused at start-up end before any window
// could open (they run here without a display); a LibreOffice-made PowerPoint file becomes a deck and that
// deck, untouched, the same PowerPoint file again; an older deck becomes a current one; and runs that cannot
// report (an outcome that cannot be written, a page that ends or throws while the run is under way) still
// end the process. A job file, an input, an output or an outcome that is no file (a named pipe, a device, a
// link to one), and a path holding a NUL, are refused at once, by what they are, in little memory. A PDF of a
// deck whose slides never give the thread back is written with its other slides.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, ROOT, openSession } from './driver.mjs';
import { readPackage, assertSound } from './export-helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });
const sha = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
// A conversion of a few slides on a loaded machine takes seconds; a run that has lost its way takes for ever.
const RUN_LIMIT_MS = 240000;

let dir;
let home;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-convert-'));
  home = path.join(dir, 'home');
  fs.mkdirSync(home);
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

function env({ display = true } = {}) {
  const e = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'), XDG_STATE_HOME: path.join(home, '.local/state') };
  if (!display) {
    delete e.DISPLAY;
    delete e.WAYLAND_DISPLAY;
  }
  return e;
}

// Runs the program to its end; `during` (given the child) may act on it meanwhile. `measured`: run under
// time(1), which adds the most memory the program held, in kB, as `maxKb`.
function runProgram(args, { display = true, during, measured = false } = {}) {
  return new Promise((resolve, reject) => {
    const child = measured
      ? spawn('/usr/bin/time', ['-f', 'quor-maxrss %M', BINARY, ...args], { env: env({ display }), stdio: ['ignore', 'pipe', 'pipe'] })
      : spawn(BINARY, args, { env: env({ display }), stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const limit = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('the program did not end: ' + stderr.slice(-2000)));
    }, RUN_LIMIT_MS);
    child.on('exit', (status) => {
      clearTimeout(limit);
      const kb = /quor-maxrss (\d+)/.exec(stderr);
      resolve({ status, stdout, stderr, maxKb: kb ? Number(kb[1]) : null });
    });
    if (during) during(child).catch((e) => { child.kill('SIGKILL'); reject(e); });
  });
}

let jobs = 0;
// Writes the job file and runs it; answers the status, the outcome file's text (null without one) and the
// program's output.
// `jobFile`: a job file the test made itself (`job` is then not written).
async function convert(job, { outcome, display = true, flagsFirst = 'convert', during, measured, jobFile: given } = {}) {
  jobs += 1;
  const jobFile = given || path.join(dir, `job-${jobs}.json`);
  if (!given) fs.writeFileSync(jobFile, typeof job === 'string' ? job : JSON.stringify(job));
  const result = outcome || path.join(dir, `result-${jobs}.json`);
  const args = flagsFirst === 'convert' ? ['--convert', jobFile, '--result', result] : ['--result', result, '--convert', jobFile];
  const run = await runProgram(args, { display, during, measured });
  const text = fs.existsSync(result) && fs.statSync(result).isFile() ? fs.readFileSync(result, 'utf8') : null;
  return { ...run, text, outcome: text ? JSON.parse(text) : null };
}

// Two slides by LibreOffice Impress from a flat file: the shapes of the import's producer test, then a slide
// whose words link to an FTP address. The page is LibreOffice's own 16:9 one (28 x 15.75 cm), which none of
// the deck's sizes names.
function makeLibreOffice(file) {
  const fixture = fs.readFileSync(path.join(ROOT, 'src/pptx_import/producer/fixtures/shapes.fodp'), 'utf8');
  const page = `<draw:page draw:name="Links" draw:style-name="dp1" draw:master-page-name="Default">
        <draw:frame draw:style-name="box" svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="4cm">
          <draw:text-box><text:p>Made by LibreOffice, with <text:a xlink:type="simple" xlink:href="ftp://files.example.com/notes.txt">a file server link</text:a></text:p></draw:text-box>
        </draw:frame>
      </draw:page>
    </office:presentation>`;
  const flat = fixture.replace('<office:document ', '<office:document xmlns:xlink="http://www.w3.org/1999/xlink" ')
    .replace('fo:page-width="33.867cm" fo:page-height="19.05cm"', 'fo:page-width="28cm" fo:page-height="15.75cm"')
    .replace('</office:presentation>', page);
  const source = path.join(dir, path.basename(file, '.pptx') + '.fodp');
  fs.writeFileSync(source, flat);
  execFileSync('soffice', [`-env:UserInstallation=file://${path.join(dir, 'profile')}`, '--headless', '--convert-to', 'pptx',
    source, '--outdir', path.dirname(file)], { stdio: 'ignore' });
  if (!fs.existsSync(file)) throw new Error('LibreOffice wrote no ' + file);
}

const job = (more) => ({ version: 1, input: path.join(dir, 'in.pptx'), output: path.join(dir, 'never.qvnx'), from: 'pptx', to: 'qvnx', ...more });

test('a refused pair leaves exactly its outcome, status 1 and no window', async () => {
  const r = await convert(job({ from: 'qvnx', to: 'qvnx' }), { display: false });
  assert.equal(r.status, 1, r.stderr);
  assert.equal(r.text, '{"ok":false,"pages":null,"notes":[],"error":"Vine does not convert qvnx to qvnx","code":"job","outputs":[]}');
});

test('jobs that cannot start are refused before any window, whatever the flag order', async () => {
  const existing = path.join(dir, 'existing.qvnx');
  fs.writeFileSync(existing, 'keep me');
  const cases = [
    ['version 2', job({ version: 2 }), 'the job is version 2; this app reads up to 1', 'job'],
    ['no `to`', (() => { const j = job(); delete j.to; return j; })(), /^the job .*job-\d+\.json is not valid: missing field `to`/, 'job'],
    ['not JSON', '{"version":1,', /^the job .* is not valid: /, 'job'],
    ['existing output', job({ output: existing }), existing + ' exists', 'exists'],
    ['PDF to PowerPoint, flags the other way round', job({ from: 'pdf', to: 'pptx' }), 'Vine does not convert pdf to pptx', 'job', 'result'],
  ];
  for (const [what, j, error, code, flagsFirst] of cases) {
    const r = await convert(j, { display: false, flagsFirst: flagsFirst || 'convert' });
    assert.equal(r.status, 1, what + ': ' + r.stderr);
    assert.ok(r.outcome, what);
    assert.equal(r.outcome.ok, false, what);
    assert.equal(r.outcome.pages, null, what);
    assert.equal(r.outcome.code, code, what);
    if (error instanceof RegExp) assert.match(r.outcome.error, error, what);
    else assert.equal(r.outcome.error, error, what);
  }
  assert.equal(fs.readFileSync(existing, 'utf8'), 'keep me');
  // What is no file is neither waited on nor read without end; a path the system would cut at its NUL is
  // not taken. Each run ends at once, in the memory of a program that has read nothing.
  const pipe = path.join(dir, 'pipe');
  execFileSync('mkfifo', [pipe]);
  const zero = path.join(dir, 'zero.pptx');
  fs.symlinkSync('/dev/zero', zero);
  const zeroJob = path.join(dir, 'zero-job.json');
  fs.symlinkSync('/dev/zero', zeroJob);
  const refusals = [
    ['a job file that is a named pipe', { jobFile: pipe }, /^cannot read the job .*pipe: it is a named pipe, not a file$/, 'job'],
    ['a job file linked to /dev/zero', { jobFile: zeroJob }, /^cannot read the job .*zero-job\.json: it is a device, not a file$/, 'job'],
    ['an input that is a named pipe', { job: job({ input: pipe }) }, `Vine could not open ${pipe}: it is a named pipe, not a file`, 'unreadable'],
    ['an input linked to /dev/zero', { job: job({ input: zero }) }, `Vine could not open ${zero}: it is a device, not a file`, 'unreadable'],
    ['an output holding a NUL', { job: job({ output: path.join(dir, 'j5\u0000.pdf'), to: 'pdf' }) },
      /is not valid: `output` holds a NUL character, which no path can$/, 'job'],
    ['an output that is a named pipe', { job: job({ input: existing, from: 'qvnx', to: 'pdf', output: pipe, overwrite: true }) },
      `Vine could not write ${pipe}: it is a named pipe, not a file`, 'export'],
  ];
  for (const [what, { job: j, jobFile }, error, code] of refusals) {
    const r = await convert(j, { display: false, jobFile, measured: true });
    assert.equal(r.status, 1, what + ': ' + r.stderr);
    assert.ok(r.outcome, what);
    assert.equal(r.outcome.code, code, what);
    if (error instanceof RegExp) assert.match(r.outcome.error, error, what);
    else assert.equal(r.outcome.error, error, what);
    assert.ok(r.maxKb < 512 * 1024, `${what}: ${r.maxKb} kB`);
  }
  assert.ok(!fs.existsSync(path.join(dir, 'j5')), 'nothing written where the NUL would have cut the path');
  // An outcome that is a named pipe is not opened, so nothing waits for a reader: status 1, the reason on
  // standard error.
  const toPipe = await convert(job({ from: 'qvnx', to: 'qvnx' }), { display: false, outcome: pipe, measured: true });
  assert.equal(toPipe.status, 1, toPipe.stderr);
  assert.match(toPipe.stderr, /cannot write the result .*pipe: it is a named pipe, not a file/);
  // Half a pair is no job: the program would start as usual (here: no display, so it cannot).
  const half = await runProgram(['--convert', path.join(dir, 'job-1.json')], { display: false });
  assert.equal(half.status, 101, half.stderr);
});

test('a LibreOffice file becomes a deck with every slide and, untouched, the same PowerPoint file again; an older deck a current one', async () => {
  const input = path.join(dir, 'talk.pptx');
  makeLibreOffice(input);
  const before = sha(input);
  const out = path.join(dir, 'talk.qvnx');
  const r = await convert({ version: 1, input, output: out, from: 'pptx', to: 'qvnx', hidden_window: true });
  assert.equal(r.status, 0, r.stderr + r.text);
  assert.equal(r.outcome.ok, true, r.text);
  assert.equal(r.outcome.error, null);
  const report = dump(out);
  const slides = Number(/^slides: (\d+)$/m.exec(report)[1]);
  assert.ok(slides >= 2, report.slice(0, 400));
  assert.equal(r.outcome.pages, slides);
  assert.equal((report.match(/^=== slide \d+ : /gm) || []).length, slides);
  assert.match(report, /Made by LibreOffice, with/);
  // What the import could not carry comes back as notes of what was lost.
  assert.ok(r.outcome.notes.length > 0, r.text);
  for (const n of r.outcome.notes) assert.ok(n.kind === 'lost' && typeof n.what === 'string' && n.what !== '', JSON.stringify(n));
  assert.ok(r.outcome.notes.some((n) => n.what.includes('a link to outside the file')), r.text);
  // Nothing of the input or the recent list changed.
  assert.equal(sha(input), before);
  const recent = execFileSync('sh', ['-c', `find "${home}" -name 'recent*' -type f -exec cat {} +`], { encoding: 'utf8' });
  assert.doesNotMatch(recent, /talk\.(pptx|qvnx)/);

  // The deck, which nobody edited, back to PowerPoint: the original's page, and its first slide to the byte
  // (the second is written from the deck: its link to a file server was not kept, for safety).
  const back = path.join(dir, 'talk again.pptx');
  const toPptx = await convert({ version: 1, input: out, output: back, from: 'qvnx', to: 'pptx', hidden_window: true });
  assert.equal(toPptx.status, 0, toPptx.stderr + toPptx.text);
  assert.deepEqual(toPptx.outcome.notes.filter((n) => /original was not used/.test(n.what)), [], toPptx.text);
  const original = readPackage(input);
  assert.deepEqual(original.page, [10080625, 5670550]);
  const again = readPackage(back);
  assertSound(again, 'the converted file');
  assert.deepEqual(again.page, original.page);
  const [first, second] = Object.keys(original.slides);
  assert.equal(again.slides[first], original.slides[first], 'slide 1 is the original\'s to the byte');
  assert.doesNotMatch(Buffer.from(again.slides[second], 'hex').toString('utf8'), /ftp:|hlinkClick/);

  // An older deck to a name without an extension: the current deck type's name is added.
  const older = path.join(dir, 'older.qvlg');
  fs.copyFileSync(out, older);
  const named = path.join(dir, 'out');
  const renamed = await convert({ version: 1, input: older, output: named, from: 'qvlg', to: 'qvnx' });
  assert.equal(renamed.status, 0, renamed.stderr + renamed.text);
  assert.equal(renamed.outcome.pages, slides);
  assert.ok(fs.existsSync(named + '.qvnx'));
  assert.ok(!fs.existsSync(named));
  assert.equal((dump(named + '.qvnx').match(/^=== slide \d+ : /gm) || []).length, slides);

  // A deck job under a PowerPoint name writes nothing, so it cannot succeed.
  const pptxName = path.join(dir, 'x.pptx');
  const refused = await convert({ version: 1, input: older, output: pptxName, from: 'qvlg', to: 'qvnx' });
  assert.equal(refused.status, 1, refused.stderr);
  assert.equal(refused.outcome.code, 'export', refused.text);
  assert.match(refused.outcome.error, /^Vine could not write .*x\.pptx: /);
  assert.ok(!fs.existsSync(pptxName));

  // A PDF job writes a page for each slide; a build without the back end's export writes fails it as an
  // export, never as a silent success.
  const pdfFile = path.join(dir, 'x.pdf');
  const pdf = await convert({ version: 1, input: older, output: pdfFile, from: 'qvlg', to: 'pdf' });
  if (pdf.status === 0) {
    assert.equal(pdf.outcome.pages, slides, pdf.text);
    assert.match(execFileSync('pdfinfo', [pdfFile], { encoding: 'utf8' }), new RegExp(`^Pages:\\s+${slides}$`, 'm'));
  } else {
    assert.equal(pdf.status, 1, pdf.stderr);
    assert.equal(pdf.outcome.code, 'export', pdf.text);
    assert.match(pdf.outcome.error, /write_granted_export not found/, pdf.text);
    assert.ok(!fs.existsSync(pdfFile));
  }

  // An outcome that cannot be written still ends the run, with status 1 and the reason on standard error.
  const lost = await convert({ version: 1, input: older, output: path.join(dir, 'lost.qvnx'), from: 'qvlg', to: 'qvnx' },
    { outcome: path.join(dir, 'no-such-folder', 'result.json') });
  assert.equal(lost.status, 1, lost.stderr);
  assert.match(lost.stderr, /cannot write the result .*no-such-folder\/result\.json: /);
});

// The program's processes, itself first: the web engine's processes are its descendants.
function descendants(pid) {
  const parents = new Map();
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(p), { ppid, comm: fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim() });
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (id) => {
    for (const [p, info] of parents) if (info.ppid === id) { out.push({ pid: p, comm: info.comm }); walk(p); }
  };
  walk(pid);
  return out;
}

// A deck file of the given slides (title and whole HTML each), made by python's zipfile.
function deckFile(name, slides) {
  const file = path.join(dir, name);
  execFileSync('python3', ['-c', `
import json, sys, zipfile
slides = json.loads(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('manifest.json', json.dumps({'version': '1.0.0', 'title': 'Deck', 'slides': [{'index': i, 'file': 's%d.html' % i, 'title': s['title']} for i, s in enumerate(slides)]}))
    for i, s in enumerate(slides):
        z.writestr('s%d.html' % i, s['html'])
`, file, JSON.stringify(slides)]);
  return file;
}
const slidePage = (words, script = '') => `<!DOCTYPE html><html><body><div class="slide"><h1>${words}</h1></div>${script}</body></html>`;

// A deck of many slides, whose PDF takes the run a good while: it is still going when the test ends its page.
const longDeck = (name) => deckFile(name, Array.from({ length: 400 }, (_, i) => ({ title: 'S' + i, html: slidePage('Slide ' + i) })));

test('a PDF of a deck whose slides never give the thread back is written with the other slides, those named', async () => {
  // Each is stopped by its frame's guard, or (the sort, one long call inside the engine) its render view ended.
  const spinning = [
    '<script>// a note\u2028for(;;){}</script>',
    '<script><!-- a note\u2029for(;;){}</script>',
    '<script>function f(){var t=Date.now();while(Date.now()-t<300){}Promise.resolve().then(f)}f()</script>',
    '<script>function r(n){return n? r(n-1)+r(n-1):0} r(40)</script>',
    '<script>function f(k){try{f(k+1)}catch(e){f(k+1)}} f(0)</script>',
    '<script>async function* g(){for(let i=0;;i++) yield i} (async()=>{for await (const x of g()){}})()</script>',
    '<script>var a = []; a.length = 4294967295; a.sort();</script>',
  ];
  const input = deckFile('spinning.qvnx', [{ title: 'Keep', html: slidePage('Keep words') },
    ...spinning.map((script, i) => ({ title: 'Spin ' + i, html: slidePage('Spin ' + i, script) })),
    { title: 'After', html: slidePage('After words') }]);
  const output = path.join(dir, 'spinning.pdf');
  const r = await convert({ version: 1, input, output, from: 'qvnx', to: 'pdf' });
  assert.equal(r.status, 0, r.stderr + r.text);
  assert.equal(r.outcome.pages, 2, r.text);
  assert.deepEqual(r.outcome.notes.filter((n) => n.kind === 'lost').map((n) => n.what),
    ['Slides 2, 3, 4, 5, 6, 7, 8 could not be drawn and are not in the file.'], r.text);
  assert.match(execFileSync('pdftotext', [output, '-'], { encoding: 'utf8' }), /Keep words[\s\S]*After words/);
});

test('a PowerPoint file of a deck names only the slides that run scripts of their own as such', async () => {
  // Slides past the first few are read in the document of the one before: the program's own script in
  // their document is no script of theirs.
  const input = deckFile('scripted.qvnx', [...Array.from({ length: 7 }, (_, i) => ({ title: 'P' + i, html: slidePage('Plain ' + i) })),
    { title: 'Run', html: slidePage('Runs', '<script>document.querySelector("h1").textContent = "Ran";</script>') }]);
  const output = path.join(dir, 'scripted.pptx');
  const r = await convert({ version: 1, input, output, from: 'qvnx', to: 'pptx' });
  assert.equal(r.status, 0, r.stderr + r.text);
  assert.deepEqual(r.outcome.notes.filter((n) => /^Scripts on the slide/.test(n.what)).map((n) => / on (slides? [^:]*):/.exec(n.what)[1]),
    ['slide 8'], r.text);
  assertSound(readPackage(output), 'the converted file');
});

test('a run whose page dies ends as failed', async () => {
  const input = longDeck('long-1.qvnx');
  const r = await convert({ version: 1, input, output: path.join(dir, 'dies.pdf'), from: 'qvnx', to: 'pdf' }, {
    during: async (child) => {
      // The export is under way once the web process is up and has asked for the job.
      let web = [];
      for (let i = 0; i < 600 && web.length === 0; i += 1) {
        await sleep(100);
        web = descendants(child.pid).filter((p) => p.comm.startsWith('WebKitWebProces'));
      }
      if (web.length === 0) throw new Error('no web process came up');
      await sleep(2000);
      for (const p of web) process.kill(p.pid, 'SIGKILL');
    },
  });
  assert.equal(r.status, 1, r.stderr);
  assert.equal(r.outcome.ok, false);
  assert.equal(r.outcome.code, 'failed');
  assert.match(r.outcome.error, /ended before it finished/);
});

test('a page that throws while the run waits ends it as failed', async () => {
  const input = longDeck('long-2.qvnx');
  const jobFile = path.join(dir, 'throws.json');
  const result = path.join(dir, 'throws-result.json');
  fs.writeFileSync(jobFile, JSON.stringify({ version: 1, input, output: path.join(dir, 'throws.pdf'), from: 'qvnx', to: 'pdf' }));
  const s = await openSession({ args: ['--convert', jobFile, '--result', result] });
  try {
    await s.waitFor(async () => (await s.execute('return document.readyState')) === 'complete', { what: 'the page' });
    // The run may end, and the program with it, before the driver has answered this call: the outcome
    // file says what happened.
    await s.execute("setTimeout(() => { throw new Error('thrown early'); }, 0); return null;").catch(() => {});
    const text = await s.waitFor(() => (fs.existsSync(result) ? fs.readFileSync(result, 'utf8') : null), { what: 'the outcome', timeout: RUN_LIMIT_MS });
    const outcome = JSON.parse(text);
    assert.equal(outcome.ok, false);
    assert.equal(outcome.code, 'failed');
    assert.match(outcome.error, /thrown early/);
  } finally {
    await s.close().catch(() => {});
  }
});
