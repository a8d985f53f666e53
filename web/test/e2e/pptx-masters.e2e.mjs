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

function makePptx(file) {
  execFileSync('python3', ['-c', `
import struct, sys, zipfile, zlib
P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
T = 'application/vnd.openxmlformats-officedocument.presentationml.'
H = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
def png(w, h, rgb):
    raw = b''.join(b'\\x00' + bytes(rgb) * w for _ in range(h))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
def rels(*items):
    return H + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + ''.join(
        '<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, R, t, target) for i, t, target in items) + '</Relationships>'
def tree(shapes):
    return ('<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            + shapes + '</p:spTree>')
def xfrm(x, y, w, h):
    return '<a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>' % (x, y, w, h)
def text(id, words, ph='', box=(600000, 2800000, 6000000, 800000)):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="Text %d"/><p:cNvSpPr txBox="1"/><p:nvPr>%s</p:nvPr></p:nvSpPr>'
            '<p:spPr>%s<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
            '<a:p><a:r><a:rPr lang="en-US" sz="3200"/><a:t>%s</a:t></a:r></a:p></p:txBody></p:sp>') % (id, id, ph, xfrm(*box), words)
title_ph = text(2, 'Click to edit Master title style', '<p:ph type="title"/>', (600000, 300000, 6000000, 900000))
picture = ('<p:pic><p:nvPicPr><p:cNvPr id="3" name="Logo"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>'
           '<a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>' + xfrm(8500000, 400000, 2600000, 2000000)
           + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
band = ('<p:sp><p:nvSpPr><p:cNvPr id="4" name="Band"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>' + xfrm(0, 6100000, 12192000, 758000)
        + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="1F4E9F"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>')
clrmap = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
          'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>')
master = H + '<p:sldMaster ' + P + '><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>' + tree(picture + title_ph) + '</p:cSld>' + clrmap + '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>'
layout = H + '<p:sldLayout ' + P + ' type="titleOnly"><p:cSld name="Title Only">' + tree(band + title_ph) + '</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>'
def slide(words, hide):
    return H + '<p:sld ' + P + (' showMasterSp="0"' if hide else '') + '><p:cSld>' + tree(text(5, words)) + '</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>'
scheme = ''.join('<a:%s><a:srgbClr val="%s"/></a:%s>' % (n, v, n) for n, v in [('dk1', '000000'), ('lt1', 'FFFFFF'), ('dk2', '44546A'),
    ('lt2', 'E7E6E6'), ('accent1', '4472C4'), ('accent2', 'ED7D31'), ('accent3', 'A5A5A5'), ('accent4', 'FFC000'), ('accent5', '5B9BD5'),
    ('accent6', '70AD47'), ('hlink', '0563C1'), ('folHlink', '954F72')])
fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
theme = (H + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T"><a:themeElements><a:clrScheme name="T">' + scheme
    + '</a:clrScheme><a:fontScheme name="T"><a:majorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
    '<a:minorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="T">'
    '<a:fillStyleLst>' + fill * 3 + '</a:fillStyleLst><a:lnStyleLst>' + ('<a:ln w="6350">' + fill + '</a:ln>') * 3 + '</a:lnStyleLst>'
    '<a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3 + '</a:effectStyleLst><a:bgFillStyleLst>' + fill * 3
    + '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')
slides = [slide('${TEXTS[0]}', False), slide('${TEXTS[1]}', True), slide('${TEXTS[2]}', False)]
types = (H + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
    '<Override PartName="/ppt/presentation.xml" ContentType="' + T + 'presentation.main+xml"/>'
    '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="' + T + 'slideMaster+xml"/>'
    '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="' + T + 'slideLayout+xml"/>'
    '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>'
    + ''.join('<Override PartName="/ppt/slides/slide%d.xml" ContentType="%sslide+xml"/>' % (k, T) for k in (1, 2, 3)) + '</Types>')
presentation = (H + '<p:presentation ' + P + '><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>'
    + ''.join('<p:sldId id="%d" r:id="rId%d"/>' % (255 + k, 10 + k) for k in (1, 2, 3))
    + '</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', rels(('rId1', 'officeDocument', 'ppt/presentation.xml')))
    z.writestr('ppt/presentation.xml', presentation)
    z.writestr('ppt/_rels/presentation.xml.rels', rels(('rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'), ('rId2', 'theme', 'theme/theme1.xml'),
        *[('rId%d' % (10 + k), 'slide', 'slides/slide%d.xml' % k) for k in (1, 2, 3)]))
    z.writestr('ppt/theme/theme1.xml', theme)
    z.writestr('ppt/slideMasters/slideMaster1.xml', master)
    z.writestr('ppt/slideMasters/_rels/slideMaster1.xml.rels', rels(('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'),
        ('rId2', 'image', '../media/image1.png'), ('rId3', 'theme', '../theme/theme1.xml')))
    z.writestr('ppt/slideLayouts/slideLayout1.xml', layout)
    z.writestr('ppt/slideLayouts/_rels/slideLayout1.xml.rels', rels(('rId1', 'slideMaster', '../slideMasters/slideMaster1.xml')))
    z.writestr('ppt/media/image1.png', png(16, 16, (230, 20, 20)))
    for k, s in enumerate(slides, 1):
        z.writestr('ppt/slides/slide%d.xml' % k, s)
        z.writestr('ppt/slides/_rels/slide%d.xml.rels' % k, rels(('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml')))
`, file]);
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
