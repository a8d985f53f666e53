// The page's package audit: `PptxScan.scan` of 200-slide packages made here by PptxGenJS and LibreOffice,
// against the floor of JSZip alone loading the package and unpacking the same slide parts as text; then
// every row counter over 1, 2, 4 and 8 MiB of hostile slides (unclosed tags, deep nesting), with the ratio
// of each size's time to the one before: a linear counter keeps it near 2.
// Run: node bench/pptx_scan.mjs   (the LibreOffice deck is left out when soffice is not installed)
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { median, timeOf } from './bench-util.mjs';

const require = createRequire(import.meta.url);
const { loadScripts } = require('../web/test/load.js');
const { ROOT } = require('../web/test/generated.js');
const JSZip = require('jszip');
const PptxGenJS = require('pptxgenjs');
const PptxScan = loadScripts(['zip-limits-values.js', 'zip-limits.js', 'pptx-scan.js']).get('PptxScan');

const SLIDES = 200;

async function pptxGenJsDeck() {
  const pptx = new PptxGenJS();
  for (let n = 1; n <= SLIDES; n += 1) {
    const s = pptx.addSlide();
    s.addText('Slide ' + n, { x: 0.5, y: 0.3, w: 9, h: 0.8, fontSize: 28 });
    s.addText([{ text: 'Point one', options: { bullet: true } }, { text: 'Point two', options: { bullet: true } }], { x: 0.5, y: 1.3, w: 5, h: 2 });
    s.addShape(pptx.ShapeType.rect, { x: 6, y: 1.3, w: 2, h: 1, flipH: n % 2 === 0, line: { dashType: 'lgDash' } });
    s.addTable([[{ text: 'a' }, { text: 'b', options: { hyperlink: { url: 'https://example.com/' } } }], [{ text: 'c' }, { text: 'd' }]], { x: 0.5, y: 3.5, w: 6 });
  }
  return pptx.write({ outputType: 'nodebuffer' });
}

function libreOfficeDeck(dir) {
  try {
    execFileSync('sh', ['-c', 'command -v soffice'], { stdio: 'ignore' });
  } catch {
    return null;
  }
  const fixture = fs.readFileSync(path.join(ROOT, 'src/pptx_import/producer/fixtures/shapes.fodp'), 'utf8');
  const m = /<draw:page [\s\S]*?<\/draw:page>/.exec(fixture);
  const pages = Array.from({ length: SLIDES }, (_, k) => m[0].replace(/draw:name="[^"]*"/, `draw:name="Page ${k + 1}"`)).join('\n');
  const source = path.join(dir, 'many.fodp');
  fs.writeFileSync(source, fixture.replace(m[0], pages));
  execFileSync('soffice', [`-env:UserInstallation=file://${path.join(dir, 'profile')}`, '--headless', '--convert-to', 'pptx', source,
    '--outdir', dir], { stdio: 'ignore' });
  return fs.readFileSync(path.join(dir, 'many.pptx'));
}

// JSZip alone: load, then every slide part as text, one at a time.
async function floor(bytes) {
  const zip = await JSZip.loadAsync(bytes);
  for (const name of Object.keys(zip.files).filter((n) => /^ppt\/slides\/slide\d+\.xml$/.test(n))) await zip.file(name).async('string');
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-scan-'));
try {
  const decks = [['PptxGenJS', await pptxGenJsDeck()], ['LibreOffice', libreOfficeDeck(dir)]];
  for (const [maker, bytes] of decks) {
    if (!bytes) {
      console.log(`${maker}: skipped (soffice is not installed)`);
      continue;
    }
    const report = await PptxScan.scan(bytes, JSZip);
    // Taken in turns, so that both see the same load on a shared machine.
    const floors = [];
    const scans = [];
    for (let i = 0; i < 11; i += 1) {
      floors.push(await timeOf(() => floor(bytes), 1));
      scans.push(await timeOf(() => PptxScan.scan(bytes, JSZip), 1));
    }
    const base = median(floors);
    const scan = median(scans);
    console.log(`${maker} ${report.slides} slides, ${(bytes.length / 1024).toFixed(0)} KiB: scan ${scan.toFixed(1)} ms, `
      + `JSZip floor ${base.toFixed(1)} ms, ×${(scan / base).toFixed(2)}`);
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

const HOSTILE = {
  'unclosed a:tc': '<a:tc><a:txBody><a:p><a:r><a:rPr lang="en"> ',
  'unclosed p:pic': '<p:pic><p:blipFill><a:blip r:embed="rId1"> ',
  'unclosed a:blip': '<a:blip r:embed="rId2" ',
  'unclosed a:rPr': '<a:rPr b="1" ',
  'unclosed p:sp': '<p:sp><p:spPr><a:custGeom><a:pathLst><a:path w="10"><a:lnTo><a:pt x="1" ',
  'outer shadows': '<a:effectLst><a:outerShdw blurRad="1"><a:srgbClr val="000000"/></a:outerShdw> ',
  'deep nesting': '<p:grpSp><p:timing><p:cTn presetClass="entr" presetID="2"><a:ln><a:gradFill><p:txBody x="',
};
const SIZES = [1, 2, 4, 8];
let fresh = 0;
for (const [shape, unit] of Object.entries(HOSTILE)) {
  const texts = SIZES.map((mib) => unit.repeat(Math.ceil((mib << 20) / unit.length)));
  const rows = [];
  for (const [id, count] of Object.entries(PptxScan.counters)) {
    let before = null;
    const cells = [];
    for (let k = 0; k < SIZES.length; k += 1) {
      // A fresh copy each run, so that the readers' one-slide memory does not answer.
      const ms = await timeOf(() => count(texts[k] + ' '.repeat(1 + (fresh++ % 2))), 3);
      cells.push(`${ms.toFixed(1)}${before ? ` ×${(ms / before).toFixed(2)}` : ''}`);
      before = ms;
    }
    rows.push(`  ${id.padEnd(19)} ${cells.join(', ')}`);
  }
  console.log(`${shape} (ms at ${SIZES.join(', ')} MiB):\n${rows.join('\n')}`);
}
