// How fast a command-line conversion turns a LibreOffice-made PowerPoint file into a deck, against
// LibreOffice turning the same file into its own presentation format, in the same run. Both tools are timed
// on a 50-slide file and on a 1-slide file; the 1-slide time stands for start-up, so the figure compared is
// the time per slide net of it. Target: Vine no slower per slide than soffice.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/convert_pptx.mjs
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, ROOT } from '../web/test/e2e/driver.mjs';

const SLIDES = 50;
// The least of several runs: on a shared machine the other programs only ever add time.
const RUNS = 5;


const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-convert-'));
const profile = `-env:UserInstallation=file://${path.join(dir, 'profile')}`;

// A flat presentation of `n` slides, each with a title and a few lines of text, saved as PowerPoint by
// LibreOffice itself.
function makePptx(n) {
  const fixture = fs.readFileSync(path.join(ROOT, 'src/pptx_import/producer/fixtures/shapes.fodp'), 'utf8');
  let pages = '';
  for (let i = 1; i <= n; i += 1) {
    pages += `<draw:page draw:name="S${i}" draw:style-name="dp1" draw:master-page-name="Default">
      <draw:frame draw:style-name="box" svg:x="1cm" svg:y="1cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>Slide ${i} heading</text:p></draw:text-box></draw:frame>
      <draw:frame draw:style-name="box" svg:x="1cm" svg:y="5cm" svg:width="24cm" svg:height="10cm"><draw:text-box>
        <text:p>First point of slide ${i}</text:p><text:p>Second point, a little longer than the first one</text:p><text:p>Third point</text:p>
      </draw:text-box></draw:frame>
      <draw:custom-shape draw:style-name="box" svg:x="18cm" svg:y="12cm" svg:width="4cm" svg:height="3cm"><draw:enhanced-geometry draw:type="ellipse"/></draw:custom-shape>
    </draw:page>`;
  }
  const start = fixture.indexOf('<draw:page ');
  const end = fixture.lastIndexOf('</office:presentation>');
  const flat = fixture.slice(0, start) + pages + fixture.slice(end);
  const source = path.join(dir, `deck-${n}.fodp`);
  fs.writeFileSync(source, flat);
  execFileSync('soffice', [profile, '--headless', '--convert-to', 'pptx', source, '--outdir', dir], { stdio: 'ignore' });
  return path.join(dir, `deck-${n}.pptx`);
}

function timed(cmd, args, env) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(cmd, args, { env, stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.status !== 0) throw new Error(`${cmd} ended with ${r.status}: ${(r.stderr || '').slice(-1000)}`);
  return ms;
}

let runNo = 0;
function vine(input, slides) {
  runNo += 1;
  const out = path.join(dir, `out-${runNo}.qvnx`);
  const job = path.join(dir, `job-${runNo}.json`);
  fs.writeFileSync(job, JSON.stringify({ version: 1, input, output: out, from: 'pptx', to: 'qvnx', hidden_window: true }));
  const home = path.join(dir, `home-${runNo}`);
  fs.mkdirSync(home);
  const result = path.join(dir, `result-${runNo}.json`);
  const ms = timed(BINARY, ['--convert', job, '--result', result], { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: home });
  const outcome = JSON.parse(fs.readFileSync(result, 'utf8'));
  if (!outcome.ok || outcome.pages !== slides) throw new Error('the conversion did not write every slide: ' + JSON.stringify(outcome));
  return ms;
}

function soffice(input) {
  runNo += 1;
  const outdir = path.join(dir, `odp-${runNo}`);
  return timed('soffice', [profile, '--headless', '--convert-to', 'odp', input, '--outdir', outdir], process.env);
}

try {
  const one = makePptx(1);
  const many = makePptx(SLIDES);
  const figures = {};
  for (const [name, fn] of [['vine', vine], ['soffice', soffice]]) {
    fn(one, 1);  // warms the file cache and the profile
    const small = Math.min(...Array.from({ length: RUNS }, () => fn(one, 1)));
    const big = Math.min(...Array.from({ length: RUNS }, () => fn(many, SLIDES)));
    figures[name] = { oneSlideMs: Math.round(small), manySlidesMs: Math.round(big), perSlideMs: +((big - small) / (SLIDES - 1)).toFixed(1) };
  }
  console.log(JSON.stringify({ slides: SLIDES, runs: RUNS, ...figures }, null, 2));
  console.log(`per slide net of start-up: vine ${figures.vine.perSlideMs} ms, soffice ${figures.soffice.perSlideMs} ms`
    + ` (target: vine no slower): ${figures.vine.perSlideMs <= figures.soffice.perSlideMs ? 'met' : 'NOT met'}`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
