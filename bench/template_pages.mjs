// Every LibreOffice presentation template, as the PowerPoint file bench/lo-templates.mjs makes of it, converted
// to PDF by the real program (`quorvine --convert job --result outcome`, hidden window): one line per
// template with its slide count (the slides in the .pptx), the PDF's page count (pdfinfo), the time and the
// conversion's notes; the run fails unless every template gives one page per slide.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/template_pages.mjs [cache folder]
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY } from '../web/test/e2e/driver.mjs';
import { templatePptx, DEFAULT_CACHE } from './lo-templates.mjs';

const AT_ONCE = Number(process.env.AT_ONCE || 2);
const LIMIT_MS = 600000;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-templates-'));

const slidesIn = (pptx) => execFileSync('unzip', ['-Z1', pptx], { encoding: 'utf8' }).split('\n')
  .filter((m) => /^ppt\/slides\/slide\d+\.xml$/.test(m)).length;
const pagesIn = (pdf) => Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);

function convert(t) {
  const home = path.join(dir, t.name);
  fs.mkdirSync(home);
  const output = path.join(dir, t.name + '.pdf');
  const job = path.join(dir, t.name + '.json');
  const result = path.join(dir, t.name + '-result.json');
  fs.writeFileSync(job, JSON.stringify({ version: 1, input: t.pptx, output, from: 'pptx', to: 'pdf', hidden_window: true }));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: home };
  const t0 = Date.now();
  return new Promise((resolve) => {
    const child = spawn(BINARY, ['--convert', job, '--result', result], { env, stdio: 'ignore' });
    const limit = setTimeout(() => child.kill('SIGKILL'), LIMIT_MS);
    child.on('exit', (status) => {
      clearTimeout(limit);
      const outcome = fs.existsSync(result) ? JSON.parse(fs.readFileSync(result, 'utf8')) : null;
      const pages = status === 0 && fs.existsSync(output) ? pagesIn(output) : null;
      resolve({ template: t.name, slides: slidesIn(t.pptx), pages, ms: Date.now() - t0,
        notes: outcome ? (outcome.notes || []).map((n) => n.what).join(' ') || outcome.error || '' : `ended with ${status}` });
    });
  });
}

try {
  const templates = templatePptx(process.argv[2] || DEFAULT_CACHE);
  const rows = [];
  let next = 0;
  await Promise.all(Array.from({ length: AT_ONCE }, async () => {
    while (next < templates.length) {
      const row = await convert(templates[next++]);
      console.log(`${row.template}: ${row.slides} slides, ${row.pages ?? 'no'} pages, ${row.ms} ms ${row.notes}`);
      rows.push(row);
    }
  }));
  rows.sort((a, b) => a.template.localeCompare(b.template));
  console.table(rows.map(({ notes, ...r }) => r));
  const short = rows.filter((r) => r.pages !== r.slides);
  console.log(`${rows.length - short.length} of ${rows.length} templates give one page per slide; `
    + `${rows.reduce((n, r) => n + (r.pages || 0), 0)} pages of ${rows.reduce((n, r) => n + r.slides, 0)} slides`);
  if (short.length) process.exitCode = 1;
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
