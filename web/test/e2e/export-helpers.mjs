// Shared pieces of the export tests: decks written by python's zipfile, and an exporter made in the
// program's page whose bridge passes every command to the back end except those a test answers itself.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';
import { answerFileDialog, windowThere } from './native-dialogs.mjs';

// A deck on a loaded machine may take long to open; an export of a few slides longer still.
export const OPEN_MS = 60000;
export const EXPORT_MS = 300000;

// An archive deck: `slides` are {html, and the manifest entry's own fields: title, hidden, transition, notes...}.
export function writeDeck(file, slides, extra = {}) {
  const manifest = { version: '1.0.0', title: extra.title || 'Export', ...extra.manifest,
    slides: slides.map(({ html, ...entry }, index) => ({ index, file: `slide-${index}.html`, ...entry })) };
  const members = { 'manifest.json': JSON.stringify(manifest) };
  slides.forEach(({ html }, i) => { members[`slide-${i}.html`] = html; });
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

export const page = (body, head = '') => '<!DOCTYPE html><html><head><meta charset="utf-8">' + head
  + '<style>body{margin:0;font-family:sans-serif}</style></head><body>' + body + '</body></html>';

export async function withDeck(prefix, slides, fn, options = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  try {
    const deck = path.join(dir, 'Export.qvnx');
    writeDeck(deck, slides, options.deck || {});
    await withSession({ ...options.session, args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open', timeout: OPEN_MS });
      await s.waitFor(() => s.execute('return typeof Exporter === "object" && typeof RenderFrame === "object"'),
        { what: 'the exporter', timeout: OPEN_MS });
      await fn(s, deck, dir);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Makes `window.__exp.ex`, an exporter over the page's own bridge; the commands named in `answers` (each a
// function body given `a`, the arguments) are answered in the page instead. Notices land in `__exp.toasts`.
export async function makeExporter(s, answers = {}) {
  const stubs = Object.entries(answers).map(([k, body]) => JSON.stringify(k) + ': (a) => {' + body + '}').join(',');
  await s.execute(`
    const real = window.QuorShell.core.invoke;
    const stub = {${stubs}};
    const exp = window.__exp = { toasts: [], calls: [], written: null };
    const invoke = (cmd, args) => {
      exp.calls.push([cmd, args && typeof args === 'object' ? Object.keys(args) : []]);
      return Object.prototype.hasOwnProperty.call(stub, cmd) ? Promise.resolve(stub[cmd](args || {})) : real(cmd, args);
    };
    exp.invoke = invoke;
    exp.ex = Exporter.createExporter({ invoke, el: (id) => document.getElementById(id), log: (...a) => console.log(...a),
      toast: (m, t) => exp.toasts.push([t, String(m)]), markClean() {}, showSaveStatus() {},
      saveCurrentSlide: async () => true, isDirty: () => false, getPresentation: () => ({ title: 'Export' }),
      pdfSizes: [{ label: '1080p (1920 \u00d7 1080)', width: 1920, height: 1080, mmWidth: 508, mmHeight: 285.75 }] });
  `);
}

// Bytes a stub kept, as a file.
export async function keptBytes(s, file) {
  const b64 = await s.execute(`
    const d = window.__exp.written;
    if (!d) return null;
    let bin = '';
    for (let i = 0; i < d.length; i += 0x8000) bin += String.fromCharCode.apply(null, d.slice(i, i + 0x8000));
    return btoa(bin);
  `);
  if (!b64) return false;
  fs.writeFileSync(file, Buffer.from(b64, 'base64'));
  return true;
}

// Runs `script` (async, in the page) and waits for it to settle, however long the export takes.
export async function runInPage(s, script, timeout = EXPORT_MS) {
  await s.execute(`
    window.__run = null;
    (async () => { ${script} })().then((v) => { window.__run = { ok: true, v: v === undefined ? null : v }; },
      (e) => { window.__run = { ok: false, e: String(e && e.message || e) }; });
  `);
  return s.waitFor(() => s.execute('return window.__run'), { what: 'the export', timeout });
}

export const sh = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' });

// What python's zipfile finds in a PowerPoint package: whether it reads whole, its page (`sldSz`, in EMU),
// each slide part's bytes in hex, the parts holding an origin mark, the XML parts stored uncompressed, and what
// its content types get wrong: parts they name that are not there, and parts there that they give no type.
export function readPackage(file) {
  return JSON.parse(execFileSync('python3', ['-c', `
import json, re, sys, urllib.parse, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = [n for n in z.namelist() if not n.endswith('/')]
    slides = sorted((n for n in names if re.fullmatch(r'ppt/slides/slide\\d+\\.xml', n)), key=lambda n: int(re.findall(r'\\d+', n)[0]))
    size = re.search(r'<p:sldSz cx="(\\d+)" cy="(\\d+)"', z.read('ppt/presentation.xml').decode('utf-8'))
    types = z.read('[Content_Types].xml').decode('utf-8')
    over = {urllib.parse.unquote(p).lstrip('/').lower() for p in re.findall(r'<Override[^>]*PartName="([^"]*)"', types)}
    defaults = {e.lower() for e in re.findall(r'<Default[^>]*Extension="([^"]*)"', types)}
    parts = [n for n in names if n != '[Content_Types].xml']
    print(json.dumps({'bad': z.testzip(), 'page': [int(size[1]), int(size[2])] if size else None,
        'slides': {n: z.read(n).hex() for n in slides},
        'marked': [n for n in names if '\\ue006'.encode('utf-8') in z.read(n)],
        'stored': [i.filename for i in z.infolist() if i.compress_type == zipfile.ZIP_STORED and re.search(r'\\.(xml|rels)$', i.filename)],
        'absent': sorted(over - {n.lower() for n in parts}),
        'undeclared': sorted(n for n in parts if n.lower() not in over and n.rsplit('.', 1)[-1].lower() not in defaults)}))
`, file], { encoding: 'utf8' }));
}

// A package that declares exactly the parts it holds, read whole.
export function assertSound(facts, what) {
  if (facts.bad !== null || facts.absent.length || facts.undeclared.length) {
    throw new Error(`${what}: damaged member ${facts.bad}; declared but absent ${JSON.stringify(facts.absent)}; `
      + `present but undeclared ${JSON.stringify(facts.undeclared)}`);
  }
}

// Runs `script` (async, in the page) as runInPage does, and answers the save dialog titled "Export" with
// `file` when the script opens it, as a person would; a script that ends without asking is answered too.
export async function runSavingTo(s, script, file, timeout = EXPORT_MS) {
  await s.execute(`
    window.__run = null;
    (async () => { ${script} })().then((v) => { window.__run = { ok: true, v: v === undefined ? null : v }; },
      (e) => { window.__run = { ok: false, e: String(e && e.message || e) }; });
  `);
  const end = Date.now() + timeout;
  let answered = false;
  while (Date.now() < end) {
    const run = await s.execute('return window.__run');
    if (run) return run;
    if (!answered) {
      let dialog = null;
      try {
        dialog = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Export$'], { encoding: 'utf8' }).trim().split('\n')[0];
      } catch {
        dialog = null;
      }
      if (dialog && windowThere(dialog)) {
        await answerFileDialog(s, 'Export', file, { open: false });
        answered = true;
      }
    }
    await new Promise((r) => setTimeout(r, 250));
  }
  throw new Error('the export did not end within ' + timeout + ' ms');
}
