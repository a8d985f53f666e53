// What a PowerPoint file's master and layout draw, in the real program. A package written here by python's
// zipfile: a master with a red picture and a title prompt, a layout with a blue band, three slides of which
// the second hides its master's shapes (showMasterSp="0"). The picture and the band are on the screen in the
// show and on the PDF's pages of slides 1 and 3 only, and the prompt nowhere. Slide 3 edited and saved over
// the file (Ctrl+S) onto the kept original: every part the original keeps is the original's to the byte,
// the edited slide holds no shape of the master or the layout (they draw them still), and LibreOffice reads
// every slide's text from the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BINARY, hasCommand, withSession } from './driver.mjs';

let dir;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-pptx-masters-'));
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const TEXTS = ['Alpha slide', 'Beta slide', 'Gamma slide'];
// Where the master's picture and the layout's band stand, as fractions of the slide.
const PICTURE_AT = [0.8, 0.2];
const BAND_AT = [0.5, 0.94];
const PLAIN_AT = [0.5, 0.6];

// pptx_package.py beside this file writes the package around the shapes made here.
const PYTHON_PATH = [path.dirname(fileURLToPath(import.meta.url)), process.env.PYTHONPATH].filter(Boolean).join(path.delimiter);

function makePptx(file) {
  execFileSync('python3', ['-c', `
import sys
from pptx_package import layout, master, png, slide, text, title_prompt, words, write, xfrm
title_ph = title_prompt(3200)
picture = ('<p:pic><p:nvPicPr><p:cNvPr id="3" name="Logo"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>'
           '<a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>' + xfrm(8500000, 400000, 2600000, 2000000)
           + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
band = ('<p:sp><p:nvSpPr><p:cNvPr id="4" name="Band"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>' + xfrm(0, 6100000, 12192000, 758000)
        + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="1F4E9F"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>')
def words_slide(w, hide):
    return (slide(text(5, words(w, 3200), (600000, 2800000, 6000000, 800000)), hide), [])
write(sys.argv[1], (12192000, 6858000), master(picture + title_ph), 'image1.png', layout(band + title_ph),
      {'image1.png': png(16, 16, lambda x: (230, 20, 20))}, [],
      [words_slide('${TEXTS[0]}', False), words_slide('${TEXTS[1]}', True), words_slide('${TEXTS[2]}', False)])
`, file], { env: { ...process.env, PYTHONPATH: PYTHON_PATH } });
}

// Every part of a package by name, as hex, as python's zipfile reads them.
function partsOf(file) {
  return JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({'bad': z.testzip(), 'parts': {n: z.read(n).hex() for n in z.namelist()}}))
`, file], { encoding: 'utf8', maxBuffer: 1 << 26 }));
}
const utf8 = (hex) => Buffer.from(hex, 'hex').toString('utf8');

// Red, blue or white, of an sRGB pixel ImageMagick names.
function colourOf(text) {
  const m = /\((\d+(?:\.\d+)?)%?,\s*(\d+(?:\.\d+)?)%?,\s*(\d+(?:\.\d+)?)%?/.exec(text);
  if (!m) return text;
  const [r, g, b] = m.slice(1, 4).map((v) => (text.includes('%') ? Number(v) * 2.55 : Number(v)));
  if (r > 200 && g > 200 && b > 200) return 'white';
  if (r > 150 && g < 90 && b < 90) return 'red';
  if (b > 120 && r < 90) return 'blue';
  return text;
}
const pixel = (png, x, y) => colourOf(execFileSync('convert', [png, '-format', `%[pixel:p{${Math.round(x)},${Math.round(y)}}]`, 'info:'], { encoding: 'utf8' }));
// What the master's picture, the layout's band and an empty place show, on a picture of a slide at (x, y, w, h).
const looks = (png, box) => [PICTURE_AT, BAND_AT, PLAIN_AT].map(([fx, fy]) => pixel(png, box.x + fx * box.w, box.y + fy * box.h));
const WANT = [['red', 'blue', 'white'], ['white', 'white', 'white'], ['red', 'blue', 'white']];

const toasts = (s) => s.execute("return [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent)");

async function closeReport(s) {
  const audited = () => s.executeAsync(`const done = arguments[0];
    QuorShell.core.invoke('import_source_bytes').then(() => done(false), () => done(true));`);
  await s.waitFor(audited, { what: 'the audit of the file' });
  if (!(await s.findAll('dialog.qs-import-report')).length) return;
  await s.click(await s.findText('OK', { css: 'dialog.qs-import-report button' }));
  await s.waitFor(async () => (await s.findAll('dialog.qs-import-report')).length === 0, { what: 'the report to close' });
}

test('a master\'s picture and a layout\'s band are drawn on the slides that show them, on screen and on the PDF\'s pages', async () => {
  const file = path.join(dir, 'masters.pptx');
  makePptx(file);
  await withSession({ args: [file] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the imported deck' });
    await closeReport(s);
    // The stored slides: the master's and the layout's shapes under the slide's own, never the prompt.
    for (let i = 0; i < 3; i += 1) {
      const html = (await s.invoke('get_slide_raw', { index: i })).html;
      assert.equal((html.match(/data-qv-inherited="master"/g) || []).length, i === 1 ? 0 : 1, html);
      assert.equal((html.match(/data-qv-inherited="layout"/g) || []).length, i === 1 ? 0 : 1, html);
      assert.ok(html.includes(TEXTS[i]) && !html.includes('Click to edit'), html);
    }
    await s.execute('document.body.focus(); return null;');
    await s.press('F5');
    for (let i = 0; i < 3; i += 1) {
      if (i > 0) await s.press('ArrowRight');
      await s.waitFor(() => s.execute('return Viewer.shownIndex === arguments[0] && Viewer.settled;', i), { what: `slide ${i + 1} in the show` });
      const frame = await s.rect(await s.find('#viewport > iframe.active'));
      // Read off the X screen as the person sees it (the show fills it).
      await s.waitFor(async () => {
        const png = await s.screenshot(`pptx-masters-show-${i + 1}`);
        const { dpr, sx, sy } = await s.execute('return { dpr: window.devicePixelRatio || 1, sx: screenX, sy: screenY };');
        const box = { x: sx + frame.x * dpr, y: sy + frame.y * dpr, w: frame.width * dpr, h: frame.height * dpr };
        return JSON.stringify(looks(png, box)) === JSON.stringify(WANT[i]);
      }, { what: `slide ${i + 1} showing ${WANT[i]}` });
    }
    await s.press('Escape');
  });

  // The PDF of the same file, by a conversion job.
  const pdf = path.join(dir, 'masters.pdf');
  const job = path.join(dir, 'job.json');
  const result = path.join(dir, 'result.json');
  fs.writeFileSync(job, JSON.stringify({ version: 1, input: file, output: pdf, from: 'pptx', to: 'pdf', hidden_window: true }));
  const home = path.join(dir, 'home');
  fs.mkdirSync(home, { recursive: true });
  const run = spawnSync(BINARY, ['--convert', job, '--result', result], { encoding: 'utf8', timeout: 600000,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: home } });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(JSON.parse(fs.readFileSync(result, 'utf8')).ok, true, fs.readFileSync(result, 'utf8'));
  assert.match(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }), /^Pages:\s+3$/m);
  const stem = path.join(dir, 'page');
  execFileSync('pdftoppm', ['-r', '20', '-png', pdf, stem]);
  for (let i = 0; i < 3; i += 1) {
    const png = `${stem}-${i + 1}.png`;
    const [w, h] = execFileSync('identify', ['-format', '%w %h', png], { encoding: 'utf8' }).split(' ').map(Number);
    assert.deepEqual(looks(png, { x: 0, y: 0, w, h }), WANT[i], `page ${i + 1}`);
  }
});

test('slide 3 edited and saved over the file: the original\'s parts stay, the edited slide draws no master shape', async (t) => {
  if (!hasCommand('soffice')) {
    t.skip('soffice is not installed');
    return;
  }
  const file = path.join(dir, 'saved.pptx');
  makePptx(file);
  const original = partsOf(file).parts;
  await withSession({ args: [file] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the imported deck' });
    await closeReport(s);
    await s.click(await s.find('#slide-list .slide-item[data-index="2"]'));
    await s.waitFor(() => s.execute("return SlideFrame.shownIn(document.getElementById('visual-preview')).includes('Gamma slide')"),
      { what: 'slide 3 on the canvas' });
    await s.clickControl('view-split');
    await s.waitFor(() => s.execute("const cm = document.querySelector('#pane-body .CodeMirror'); return !!cm && cm.CodeMirror.getValue().includes('Gamma slide');"),
      { what: 'slide 3 in the body pane' });
    await s.click(await s.find('#pane-body .CodeMirror-lines'));
    await s.execute(`const cm = document.querySelector('#pane-body .CodeMirror').CodeMirror;
      cm.focus(); cm.setCursor(cm.posFromIndex(cm.getValue().indexOf('Gamma slide') + 'Gamma slide'.length));`);
    const actions = [...' edited'].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]);
    await s.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await s.waitFor(() => s.execute("return document.querySelector('#pane-body .CodeMirror').CodeMirror.getValue().includes('Gamma slide edited');"),
      { what: 'the typed text in the body pane' });
    await s.press('Control+S');
    await s.waitFor(async () => {
      if ((await s.findAll('dialog.qs-format-loss:not(.qs-import-report)')).length) {
        await s.click(await s.findText('Save over it', { css: 'dialog.qs-format-loss button' }));
      }
      if ((await s.findAll('dialog.qs-import-report')).length) {
        await s.click(await s.findText('OK', { css: 'dialog.qs-import-report button' }));
      }
      return (await toasts(s)).includes('Saved saved.pptx');
    }, { what: '"Saved saved.pptx"' });
  });

  const { bad, parts } = partsOf(file);
  assert.equal(bad, null);
  // What the kept original holds comes back as it was: the master, the layout, the theme, the picture and
  // the slides that were not edited. (Relationship parts and the lists of parts and slides are written anew.)
  for (const name of ['ppt/slideMasters/slideMaster1.xml', 'ppt/slideLayouts/slideLayout1.xml', 'ppt/theme/theme1.xml',
    'ppt/media/image1.png', 'ppt/slides/slide1.xml', 'ppt/slides/slide2.xml']) {
    assert.equal(parts[name], original[name], `${name} is the original's to the byte`);
  }
  const edited = utf8(parts['ppt/slides/slide3.xml']);
  assert.ok(edited.includes('Gamma slide edited'), edited);
  assert.ok(!edited.includes('<p:pic') && !edited.includes('1F4E9F') && !edited.includes('\uE006'), edited);
  assert.ok(!edited.includes('showMasterSp'), edited);
  assert.ok(utf8(parts['ppt/slides/_rels/slide3.xml.rels']).includes('slideLayouts/slideLayout1.xml'));

  execFileSync('soffice', [`-env:UserInstallation=file://${path.join(dir, 'lo')}`, '--headless', '--convert-to', 'pdf', '--outdir', dir, file],
    { stdio: 'ignore' });
  const words = execFileSync('pdftotext', [path.join(dir, 'saved.pdf'), '-'], { encoding: 'utf8' });
  for (const w of ['Alpha slide', 'Beta slide', 'Gamma slide edited']) assert.ok(words.includes(w), `"${w}" in LibreOffice's reading:\n${words}`);
});
