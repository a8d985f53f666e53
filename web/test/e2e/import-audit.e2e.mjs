// The page's audit of an imported PowerPoint file, in the real program. A LibreOffice file with a group on
// its second slide and a PptxGenJS file with a flipped rectangle on its second slide, each with a web add-in
// part added here, opened with `quorvine file.pptx`: the import report names the group or the flip on slide
// 2 with the note that the kept original writes it back, and lists the add-in part as other content; the
// notice before the first save over the file says the same. A copy whose master runs a program from a link
// keeps no original: the same line without the note.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, hasCommand, withSession } from './driver.mjs';

const KEPT_NOTE = 'Saved to PowerPoint, it is written back as it was, unless what it is on is changed here.';
const GROUP = '1 group on slide 2: each becomes one Vine group; a group inside a group is merged into it.';
const FLIP = '1 flipped shape on slide 2: drawn unflipped.';
const ADD_IN = 'ppt/webextensions/webextensionN.xml (1)';

let dir;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-audit-'));
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Two slides by PptxGenJS; the second holds a rectangle flipped left to right.
function makePptxGenJs(file) {
  const script = path.join(dir, 'make.cjs');
  fs.writeFileSync(script, `
const PptxGenJS = require(process.argv[2] + '/node_modules/pptxgenjs');
(async () => {
  const pptx = new PptxGenJS();
  pptx.addSlide().addText('Plain slide', { x: 0.5, y: 0.3, w: 9, h: 0.8 });
  const s = pptx.addSlide();
  s.addText('Flipped below', { x: 0.5, y: 0.3, w: 9, h: 0.8 });
  s.addShape(pptx.ShapeType.rect, { x: 1, y: 1.5, w: 3, h: 1, flipH: true, fill: { color: '4472C4' } });
  require('fs').writeFileSync(process.argv[3], Buffer.from(await pptx.write({ outputType: 'nodebuffer' })));
})().catch((e) => { console.error(e); process.exit(1); });
`);
  execFileSync('node', [script, ROOT, file]);
}

// Two slides by LibreOffice Impress from a flat file: the import's producer shapes, then two rectangles
// grouped.
function makeLibreOffice(file) {
  const fixture = fs.readFileSync(path.join(ROOT, 'src/pptx_import/producer/fixtures/shapes.fodp'), 'utf8');
  const page = `<draw:page draw:name="Grouped" draw:style-name="dp1" draw:master-page-name="Default">
        <draw:g>
          <draw:rect draw:style-name="red" svg:x="2cm" svg:y="2cm" svg:width="4cm" svg:height="3cm"/>
          <draw:rect draw:style-name="red" svg:x="8cm" svg:y="2cm" svg:width="4cm" svg:height="3cm"/>
        </draw:g>
      </draw:page>
    </office:presentation>`;
  const source = path.join(dir, path.basename(file, '.pptx') + '.fodp');
  fs.writeFileSync(source, fixture.replace('</office:presentation>', page));
  execFileSync('soffice', [`-env:UserInstallation=file://${path.join(dir, 'profile')}`, '--headless', '--convert-to', 'pptx',
    source, '--outdir', path.dirname(file)], { stdio: 'ignore' });
  if (!fs.existsSync(file)) throw new Error('LibreOffice wrote no ' + file);
}

// Python's zipfile rewrites the package: a web add-in part is added and, for `runsProgram`, the first
// master's first shape name gets a link that runs a program.
function finish(file, { runsProgram = false } = {}) {
  execFileSync('python3', ['-c', `
import re, shutil, sys, zipfile
src, runs = sys.argv[1], sys.argv[2] == '1'
tmp = src + '.tmp'
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(tmp, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if runs and item.filename == 'ppt/slideMasters/slideMaster1.xml':
            text = data.decode('utf-8')
            text, n = re.subn(r'<p:cNvPr([^>]*?)/>', r'<p:cNvPr\\1><a:hlinkClick r:id="" action="ppaction://program"/></p:cNvPr>', text, count=1)
            assert n == 1, 'no shape name in the master'
            data = text.encode('utf-8')
        zout.writestr(item, data)
    zout.writestr('ppt/webextensions/webextension1.xml',
        '<we:webextension xmlns:we="http://schemas.microsoft.com/office/webextensions/webextension/2010/11" id="{00000000-0000-0000-0000-000000000001}"/>')
shutil.move(tmp, src)
`, file, runsProgram ? '1' : '0']);
}

const reportItems = async (s) => {
  await s.find('dialog.qs-import-report');
  return s.execute("return [...document.querySelectorAll('dialog.qs-import-report li')].map((li) => [li.textContent, li.getAttribute('data-fate')]);");
};

// Answers the report's items and the sentences of the notice that File > Save over the file shows first
// (cancelled there, so the file stays as it was).
async function importedReport(file) {
  let items;
  let notice;
  const before = fs.readFileSync(file);
  await withSession({ args: [file] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the imported deck' });
    assert.equal(await s.invoke('get_total_slides'), 2);
    items = await reportItems(s);
    await s.screenshot(`import-audit-${path.basename(file, '.pptx')}`);
    // The page let the file's bytes go after its audit (asked in the page: a byte array would cross the
    // driver as an object of tens of thousands of keys).
    const held = await s.executeAsync(`const done = arguments[0];
      QuorShell.core.invoke('import_source_bytes').then(() => done(true), () => done(false));`);
    assert.equal(held, false);
    await s.click(await s.findText('OK', { css: 'dialog.qs-import-report button' }));
    await s.waitFor(async () => (await s.findAll('dialog.qs-import-report')).length === 0, { what: 'the report to close' });
    await s.press('Control+S');
    await s.find('dialog.qs-format-loss:not(.qs-import-report)');
    notice = await s.execute("return [...document.querySelectorAll('dialog.qs-format-loss li')].map((li) => li.textContent);");
    await s.screenshot(`import-audit-notice-${path.basename(file, '.pptx')}`);
    await s.click(await s.findText('Cancel', { css: 'dialog.qs-format-loss button' }));
    await s.waitFor(async () => (await s.findAll('dialog.qs-format-loss')).length === 0, { what: 'the notice to close' });
  });
  assert.ok(fs.readFileSync(file).equals(before), 'a cancelled save leaves the file as it was');
  return { items, notice };
}

const MAKERS = [
  { name: 'LibreOffice', make: makeLibreOffice, line: GROUP, needs: 'soffice' },
  { name: 'PptxGenJS', make: makePptxGenJs, line: FLIP },
];

for (const m of MAKERS) {
  test(`a ${m.name} file: the report names what slide 2 loses, with the kept original's note, and the add-in part`, async (t) => {
    if (m.needs && !hasCommand(m.needs)) {
      t.skip(`${m.needs} is not installed`);
      return;
    }
    const file = path.join(dir, m.name + '.pptx');
    m.make(file);
    const copy = path.join(dir, m.name + ' runs a program.pptx');
    fs.copyFileSync(file, copy);
    finish(file);
    finish(copy, { runsProgram: true });

    const { items: kept, notice } = await importedReport(file);
    const texts = kept.map(([text]) => text);
    assert.ok(texts.includes(m.line.replace(/\.$/, '') + '. ' + KEPT_NOTE), texts.join('\n'));
    assert.equal(kept.find(([text]) => text.startsWith(m.line.replace(/\.$/, '')))[1], 'kept');
    const other = texts.filter((x) => x.startsWith('Other content this program does not recognise'));
    assert.equal(other.length, 1, texts.join('\n'));
    assert.ok(other[0].includes(ADD_IN) && other[0].endsWith('. ' + KEPT_NOTE), other[0]);
    // The notice before the first save over the file says the same.
    for (const line of [m.line.replace(/\.$/, '') + '. ' + KEPT_NOTE, other[0]]) assert.ok(notice.includes(line), notice.join('\n'));

    // No original is kept: the line as it is, the add-in part not kept, and no note anywhere.
    const { items: plain, notice: plainNotice } = await importedReport(copy);
    const plainTexts = plain.map(([text]) => text);
    assert.ok(plainNotice.includes(m.line), plainNotice.join('\n'));
    assert.ok(plainTexts.includes(m.line), plainTexts.join('\n'));
    assert.ok(plainTexts.some((x) => x.startsWith('Other content this program does not recognise, so it is not kept: ') && x.includes(ADD_IN)),
      plainTexts.join('\n'));
    assert.ok(plainTexts.every((x) => !x.includes(KEPT_NOTE)), plainTexts.join('\n'));
  });
}
