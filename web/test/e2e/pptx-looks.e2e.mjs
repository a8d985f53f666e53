// A PowerPoint file's look in the real program: its page size, shapes filled with a picture, stretched
// pictures, its date placeholder and its chart's value axis. Packages written here by python's zipfile: a
// 4:3 page whose master has a rectangle filled with a magenta picture; slide 1 a diamond filled with a
// picture that is green on its left half and blue on its right, and a wide orange picture in a square box;
// slide 2 a column chart of 10, 42 and 7; both a date placeholder of PowerPoint's first form. The show
// letterboxes the 4:3 page, the slide list and the canvas take its shape, the diamond and the rectangle
// show their pictures inside their outlines and the wide picture fills its box, on screen and on the PDF's
// pages; the slides' words hold today's date (on screen and in the PDF) and the chart's value axis numbers
// as office programs number it. An unchanged deck of a 4:3 page and of a page no preset names goes back to
// PowerPoint on the original's page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BINARY, withSession } from './driver.mjs';
import { readPackage, assertSound } from './export-helpers.mjs';

let dir;
let home;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-pptx-looks-'));
  home = path.join(dir, 'home');
  fs.mkdirSync(home);
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const FOUR_BY_THREE = [9144000, 6858000];
// pptx_package.py beside this file writes the package around the shapes made here.
const PYTHON_PATH = [path.dirname(fileURLToPath(import.meta.url)), process.env.PYTHONPATH].filter(Boolean).join(path.delimiter);

function makePptx(file, [cx, cy]) {
  execFileSync('python3', ['-c', `
import sys
from pptx_package import layout, master, png, slide, text, title_prompt, words, write, xfrm, H
cx, cy = int(sys.argv[2]), int(sys.argv[3])
def filled(id, geom, box, rel):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="Filled %d"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>%s'
            '<a:prstGeom prst="%s"><a:avLst/></a:prstGeom><a:blipFill><a:blip r:embed="%s"/><a:stretch><a:fillRect/>'
            '</a:stretch></a:blipFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>') % (id, id, xfrm(*box), geom, rel)
def picture(id, box, rel):
    return ('<p:pic><p:nvPicPr><p:cNvPr id="%d" name="Picture %d"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>'
            '<a:blip r:embed="%s"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>%s'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>') % (id, id, rel, xfrm(*box))
BOX = (600000, 5400000, 6000000, 800000)
title_ph = title_prompt(2400)
diamond = filled(4, 'diamond', (cx // 2 - 1500000, cy // 2 - 1500000, 3000000, 3000000), 'rId2')
date = text(5, '<a:fld id="{B4F0E2A1-2C1D-4E55-9A0B-6B7C4A1F3E21}" type="datetime1"><a:rPr lang="en-US" sz="1800"/><a:t>1/2/1999</a:t></a:fld>',
            (600000, cy - 700000, 3000000, 500000), '<p:ph type="dt" idx="4"/>')
chart_frame = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="6" name="Chart"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
    '<p:xfrm><a:off x="1000000" y="1000000"/><a:ext cx="6000000" cy="4000000"/></p:xfrm><a:graphic>'
    '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId2"/>'
    '</a:graphicData></a:graphic></p:graphicFrame>')
def cache(kind, values):
    return ('<c:%sCache>%s<c:ptCount val="%d"/>' % (kind, '<c:formatCode>General</c:formatCode>' if kind == 'num' else '', len(values))
        + ''.join('<c:pt idx="%d"><c:v>%s</c:v></c:pt>' % (i, v) for i, v in enumerate(values)) + '</c:%sCache>' % kind)
chart = (H + '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
    '<c:chart><c:autoTitleDeleted val="1"/><c:plotArea><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>'
    '<c:ser><c:idx val="0"/><c:order val="0"/><c:cat><c:strRef><c:f>Sheet1!$A$2:$A$4</c:f>' + cache('str', ['North', 'South', 'West'])
    + '</c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f>' + cache('num', ['10', '42', '7']) + '</c:numRef></c:val></c:ser>'
    '<c:axId val="1"/><c:axId val="2"/></c:barChart>'
    '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="b"/><c:crossAx val="2"/></c:catAx>'
    '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="l"/><c:majorGridlines/>'
    '<c:numFmt formatCode="General" sourceLinked="1"/><c:crossAx val="1"/></c:valAx></c:plotArea></c:chart></c:chartSpace>')
wide = picture(8, (7300000, 700000, 1200000, 1200000), 'rId3')
write(sys.argv[1], (cx, cy), master(filled(3, 'rect', (300000, 300000, 1200000, 900000), 'rId2') + title_ph), 'magenta.png', layout(title_ph),
      {'magenta.png': png(8, 8, lambda x: (210, 30, 200)),
       'halves.png': png(16, 16, lambda x: (20, 170, 40) if x < 8 else (30, 60, 220)),
       'wide.png': png(16, 4, lambda x: (240, 140, 20))},
      [('ppt/charts/chart1.xml', chart, 'application/vnd.openxmlformats-officedocument.drawingml.chart+xml')],
      [(slide(diamond + wide + text(7, words('Filled shapes', 2400), BOX) + date),
        [('rId2', 'image', '../media/halves.png'), ('rId3', 'image', '../media/wide.png')]),
       (slide(chart_frame + date), [('rId2', 'chart', '../charts/chart1.xml')])])
`, file, String(cx), String(cy)], { env: { ...process.env, PYTHONPATH: PYTHON_PATH } });
}

// The colour of an sRGB pixel ImageMagick names, by the few this test paints.
function colourOf(text) {
  const m = /\((\d+(?:\.\d+)?)%?,\s*(\d+(?:\.\d+)?)%?,\s*(\d+(?:\.\d+)?)%?/.exec(text);
  if (!m) return text;
  const [r, g, b] = m.slice(1, 4).map((v) => (text.includes('%') ? Number(v) * 2.55 : Number(v)));
  if (r > 200 && g > 200 && b > 200) return 'white';
  if (r > 150 && g < 90 && b > 150) return 'magenta';
  if (g > 120 && r < 90 && b < 90) return 'green';
  if (b > 150 && r < 90 && g < 110) return 'blue';
  if (r > 200 && g > 100 && g < 180 && b < 80) return 'orange';
  return text;
}
const pixel = (png, x, y) => colourOf(execFileSync('convert', [png, '-format', `%[pixel:p{${Math.round(x)},${Math.round(y)}}]`, 'info:'], { encoding: 'utf8' }));
// Slide 1 of the 4:3 deck, as fractions of the slide: the master's rectangle, the diamond's left and right
// of its middle, a corner of the diamond's box outside its outline, and near the top of a square box
// holding a picture four times as wide as it is tall (stretched over the box, as a:stretch says).
const SPOTS = [[0.098, 0.109], [0.45, 0.5], [0.55, 0.5], [0.35, 0.3], [0.864, 0.124]];
const WANT = ['magenta', 'green', 'blue', 'white', 'orange'];
const looks = (png, box) => SPOTS.map(([fx, fy]) => pixel(png, box.x + fx * box.w, box.y + fy * box.h));

// Today in PowerPoint's first date form (M/d/yyyy), as this machine's clock has it.
const today = (d = new Date()) => `${d.getMonth() + 1}/${d.getDate()}/${d.getFullYear()}`;

function run(args) {
  const r = spawnSync(BINARY, args, { encoding: 'utf8', timeout: 600000,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: home } });
  assert.equal(r.status, 0, r.stderr);
  return r;
}

let jobs = 0;
function convert(input, output, from, to) {
  jobs += 1;
  const job = path.join(dir, `job-${jobs}.json`);
  const result = path.join(dir, `result-${jobs}.json`);
  fs.writeFileSync(job, JSON.stringify({ version: 1, input, output, from, to, hidden_window: true }));
  run(['--convert', job, '--result', result]);
  const outcome = JSON.parse(fs.readFileSync(result, 'utf8'));
  assert.equal(outcome.ok, true, JSON.stringify(outcome));
  return outcome;
}

const ratio = (r) => r.width / r.height;
const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.015, `${what}: ${a} is not ${b}`);

test('a 4:3 deck is shown, listed and printed at 4:3, with its picture fills, its date and its chart\'s axis', async () => {
  const file = path.join(dir, 'looks.pptx');
  makePptx(file, FOUR_BY_THREE);
  const from = today();
  await withSession({ args: [file] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the imported deck' });
    const audited = () => s.executeAsync(`const done = arguments[0];
      QuorShell.core.invoke('import_source_bytes').then(() => done(false), () => done(true));`);
    await s.waitFor(audited, { what: 'the audit of the file' });
    if ((await s.findAll('dialog.qs-import-report')).length) {
      await s.click(await s.findText('OK', { css: 'dialog.qs-import-report button' }));
    }
    assert.deepEqual(await s.invoke('get_slide_size'), { mode: 'fixed', width: 1024, height: 768, preset: '4-3' });
    // The slide list and the canvas take the page's shape.
    await s.waitFor(async () => {
      const thumb = await s.rect(await s.find('#slide-list .slide-item[data-index="0"] .thumb'));
      const canvas = await s.rect(await s.find('#canvas-frame'));
      return Math.abs(ratio(thumb) - 4 / 3) < 0.02 && Math.abs(ratio(canvas) - 4 / 3) < 0.02;
    }, { what: 'the slide list and the canvas at 4:3' });

    await s.execute('document.body.focus(); return null;');
    await s.press('F5');
    await s.waitFor(() => s.execute('return Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'slide 1 in the show' });
    const frame = await s.rect(await s.find('#viewport > iframe.active'));
    const win = await s.execute('return { w: innerWidth, h: innerHeight };');
    // Letterboxed: the whole height, 4:3, in the middle of a wider window.
    near(ratio(frame), 4 / 3, 'the shown slide\'s shape');
    assert.ok(Math.abs(frame.height - win.h) < 1.5 && frame.width < win.w - 10, JSON.stringify({ frame, win }));
    assert.ok(Math.abs(frame.x * 2 + frame.width - win.w) < 1.5, JSON.stringify({ frame, win }));
    await s.waitFor(async () => {
      // Read off the X screen as the person sees it (the show fills it).
      const png = await s.screenshot('pptx-looks-show-1');
      const { dpr, sx, sy } = await s.execute('return { dpr: window.devicePixelRatio || 1, sx: screenX, sy: screenY };');
      const box = { x: sx + frame.x * dpr, y: sy + frame.y * dpr, w: frame.width * dpr, h: frame.height * dpr };
      // The bands beside the page are black.
      return JSON.stringify(looks(png, box)) === JSON.stringify(WANT) && /\(0,0,0\)|\(0%,0%,0%\)|black/.test(
        execFileSync('convert', [png, '-format', `%[pixel:p{${Math.round(box.x / 2)},${Math.round(box.y + box.h / 2)}}]`, 'info:'],
          { encoding: 'utf8' }).replace(/\s/g, ''));
    }, { what: `slide 1 showing ${WANT}` });
    // Slide 2's words as the show draws them: the date, and the value axis up to 45 (one step past 42 and
    // its twentieth), as office programs number it.
    await s.press('ArrowRight');
    await s.waitFor(() => s.execute('return Viewer.shownIndex === 1 && Viewer.settled;'), { what: 'slide 2 in the show' });
    await s.request('POST', '/frame', { id: await s.find('#viewport > iframe.active') });
    let shown;
    try {
      shown = await s.execute('return document.body.innerText;');
    } finally {
      await s.request('POST', '/frame/parent', {});
    }
    assert.ok(shown.includes(from) || shown.includes(today()), `today's date in slide 2's words:\n${shown}`);
    const numbers = shown.split(/\s+/).filter((t) => /^\d+$/.test(t)).map(Number);
    assert.deepEqual(numbers.filter((n) => n % 5 === 0).sort((a, b) => a - b), [0, 5, 10, 15, 20, 25, 30, 35, 40, 45], shown);
    await s.press('Escape');
  });

  const pdf = path.join(dir, 'looks.pdf');
  convert(file, pdf, 'pptx', 'pdf');
  const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }));
  near(Number(size[1]) / Number(size[2]), 4 / 3, 'the PDF\'s page');
  const stem = path.join(dir, 'page');
  execFileSync('pdftoppm', ['-r', '30', '-f', '1', '-l', '1', '-png', pdf, stem]);
  const png = fs.readdirSync(dir).map((n) => path.join(dir, n)).find((n) => n.startsWith(stem) && n.endsWith('.png'));
  const [w, h] = execFileSync('identify', ['-format', '%w %h', png], { encoding: 'utf8' }).split(' ').map(Number);
  assert.deepEqual(looks(png, { x: 0, y: 0, w, h }), WANT, 'page 1');
  // The date is words on the page, not a picture of them. (The invisible layer wraps words in the width of
  // their box in its own font, which may break a date in a box as narrow as the date.)
  const words = execFileSync('pdftotext', ['-f', '2', '-l', '2', pdf, '-'], { encoding: 'utf8' });
  const joined = words.replace(/\s+/g, '');
  assert.ok(joined.includes(from) || joined.includes(today()), `today's date in page 2's words:\n${words}`);
  assert.ok(!words.includes('1/2/1999'), words);
});

test('an unchanged deck goes back to PowerPoint on the original\'s page, a preset\'s or one no preset names', () => {
  const rows = [
    { what: '4:3', page: FOUR_BY_THREE, size: { mode: 'fixed', width: 1024, height: 768, preset: '4-3' } },
    { what: 'no preset', page: [7000000, 5000000], size: { mode: 'fixed', width: 735, height: 525, preset: 'custom' } },
  ];
  for (const row of rows) {
    const input = path.join(dir, `${row.page[0]}.pptx`);
    makePptx(input, row.page);
    const deck = path.join(dir, `${row.page[0]}.qvnx`);
    convert(input, deck, 'pptx', 'qvnx');
    const report = run(['--dump', deck]).stdout;
    assert.deepEqual(JSON.parse(/^slide_size: (.*)$/m.exec(report)[1]), row.size, row.what);
    const back = path.join(dir, `${row.page[0]} again.pptx`);
    const outcome = convert(deck, back, 'qvnx', 'pptx');
    assert.deepEqual(outcome.notes.filter((n) => /original was not used/.test(n.what)), [], row.what);
    const original = readPackage(input);
    const again = readPackage(back);
    assertSound(again, row.what);
    assert.deepEqual(again.page, row.page, row.what);
    for (const name of Object.keys(original.slides)) assert.equal(again.slides[name], original.slides[name], `${row.what}: ${name}`);
  }
});
