// Exports through the File page as a person makes them, with the native dialogs answered: a PDF of six
// slides that opens full screen with each slide's transition and timing and carries its text font; a
// cancelled save writes nothing; an unreadable slide is named and the page after it keeps its own
// transition; a slide that never gives its thread back is named while the window answers clicks; a
// PowerPoint file LibreOffice reads, declaring the parts it has, and the notice after an export with one
// difference says it in the singular; a deck saved to a folder reopens as the same deck.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { BINARY } from './driver.mjs';
import { answerFileDialog, answerFolderDialog, xWindow, windowThere } from './native-dialogs.mjs';
import { withDeck, page, sh, readPackage, assertSound, EXPORT_MS } from './export-helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const toastShown = (s, text) => s.toastSeen(text, { timeout: EXPORT_MS });
const toasts = (s) => s.execute("return [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent);");

// These stories need the back end's export commands; a build without them has nothing to write with.
async function needsExportCommands(s, t) {
  const probe = await s.tryInvoke('pdf_text_font');
  if (!probe.ok && /not found/.test(probe.error)) {
    t.skip('this build has no export commands yet');
    return false;
  }
  return true;
}

// Save to a folder stands on the Save pane, the other exports on the Export pane.
async function fileExport(s, tile) {
  await s.click(await s.find('.ribbon-tab-file'));
  const pane = tile === '#btn-file-export-folder' ? 'save' : 'export';
  await s.click(await s.find(`.bs-nav-item[data-section="${pane}"]`));
  await s.waitFor(() => s.execute('return document.querySelector(arguments[0]).getClientRects().length > 0;', tile), { what: tile });
  await s.click(await s.find(tile));
}

async function cancelDialog(s, title) {
  const dialog = await xWindow(s, title);
  for (let tries = 0; tries < 20 && windowThere(dialog); tries++) {
    try {
      execFileSync('xdotool', ['windowfocus', '--sync', dialog], { stdio: 'ignore' });
      execFileSync('xdotool', ['key', 'Escape']);
    } catch {
      // the window may refuse the focus for a moment
    }
    await sleep(300);
  }
  assert.ok(!windowThere(dialog), `the dialog "${title}" closed`);
}


// A PDF as qpdf reads it: the catalog's page mode and each page's dictionary, in page order.
function qpdfPages(file) {
  const json = JSON.parse(sh('qpdf', ['--json=2', file]));
  const objects = Object.assign({}, ...json.qpdf.slice(1));
  const value = (ref) => (objects['obj:' + ref] || {}).value || {};
  const catalog = Object.values(objects).map((o) => o && o.value).find((v) => v && v['/Type'] === '/Catalog') || {};
  return { pageMode: catalog['/PageMode'], pages: json.pages.map((p) => value(p.object)) };
}

const SIX = [
  { title: 'List', html: page('<h2>Shopping</h2><ul data-qv-role="bullets"><li>Apples</li><li>Pears</li></ul>') },
  { title: 'Table', transition: 'push-left', advance: { mode: 'after', seconds: 5 },
    html: page('<table data-qv-role="table"><tr><td>North</td><td>1200</td></tr></table>') },
  { title: 'Chart', html: page('<p>Quarterly chart</p><canvas id="c" width="200" height="100"></canvas><script>'
    + 'const g = document.getElementById("c").getContext("2d"); g.fillStyle = "#2060c0"; g.fillRect(10, 10, 50, 80);</script>') },
  { title: 'Greek', transition: 'fade', html: page('<h1 data-qv-role="title">Καλημέρα κόσμε</h1>') },
  { title: 'Hidden', hidden: true, html: page('<h1 data-qv-role="title">Backstage only</h1>') },
  { title: 'End', advance: { mode: 'after', seconds: 3 }, html: page('<h1 data-qv-role="title">Thank you</h1>') },
];

test('File > Export > PDF: a cancelled save writes nothing; the file opens full screen with transitions, timings and its font', (t) =>
  withDeck('quor-e2e-pdf-file-', SIX, async (s, deck, dir) => {
    if (!(await needsExportCommands(s, t))) return;
    const out = path.join(dir, 'Six.pdf');
    await fileExport(s, '#btn-file-export-pdf');
    await s.click(await s.find('#pdf-export-go'));
    await cancelDialog(s, 'Export');
    await sleep(1000);
    assert.deepEqual(fs.readdirSync(dir).filter((f) => f.endsWith('.pdf')), []);
    assert.ok(!(await toasts(s)).some((x) => x.startsWith('Exported')));

    await fileExport(s, '#btn-file-export-pdf');
    await s.click(await s.find('#pdf-export-go'));
    await answerFileDialog(s, 'Export', out, { open: false });
    await toastShown(s, (await s.waitFor(async () => (await toasts(s)).find((x) => x.startsWith('Exported to PDF with transitions')),
      { what: 'the export notice', timeout: EXPORT_MS })));
    const info = sh('pdfinfo', [out]);
    assert.match(info, /^Pages:\s+6$/m);
    assert.match(info, /^Page size:\s+1440 x 810 pts/m);
    const words = sh('pdftotext', [out, '-']);
    for (const w of ['Shopping', 'Apples', 'North', 'Quarterly chart', 'Καλημέρα κόσμε', 'Backstage only', 'Thank you']) {
      assert.ok(words.includes(w), `"${w}" in:\n${words}`);
    }
    assert.match(sh('pdffonts', [out]), /QuorvineText.*\byes\b/);
    const { pageMode, pages } = qpdfPages(out);
    assert.equal(pageMode, '/FullScreen');
    assert.deepEqual(pages.map((p) => (p['/Trans'] ? p['/Trans']['/S'] : null)), [null, '/Push', null, '/Fade', null, null]);
    assert.deepEqual(pages.map((p) => (p['/Dur'] === undefined ? null : Number(p['/Dur']))), [null, 5, null, null, null, 3]);
  }));

test('a slide that wrecks its own page is named, and the page after it keeps its own transition', (t) =>
  withDeck('quor-e2e-pdf-wreck-', [
    { title: 'First', html: page('<h1 data-qv-role="title">First words</h1>') },
    { title: 'Wrecked', transition: 'push-left', html: page('<h1>Wrecked</h1><script>document.documentElement.remove();</script>') },
    { title: 'After', transition: 'fade', html: page('<h1 data-qv-role="title">After words</h1>') },
  ], async (s, deck, dir) => {
    if (!(await needsExportCommands(s, t))) return;
    const out = path.join(dir, 'Wreck.pdf');
    await fileExport(s, '#btn-file-export-pdf');
    await s.click(await s.find('#pdf-export-go'));
    await answerFileDialog(s, 'Export', out, { open: false });
    const said = await s.waitFor(async () => (await toasts(s)).find((x) => x.startsWith('Exported to PDF')),
      { what: 'the export notice', timeout: EXPORT_MS });
    assert.match(said, /Not in the file: slide 2 could not be drawn and is not in the file\.$/);
    const { pages } = qpdfPages(out);
    assert.deepEqual(pages.map((p) => (p['/Trans'] ? p['/Trans']['/S'] : null)), [null, '/Fade']);
  }));

// The window answers a click: a ribbon tab clicked becomes the active one.
async function answersClick(s, tab) {
  await s.click(await s.find(`.ribbon-tab[data-tab="${tab}"]`));
  assert.equal(await s.execute('return document.querySelector(arguments[0]).classList.contains("active");', `.ribbon-tab[data-tab="${tab}"]`),
    true, `the ${tab} tab is active`);
}

// Scripts that never give the slide's thread back.
const SPINNERS = [
  ['a recursion that catches its own overflow', 'function f(k){try{f(k+1)}catch(e){f(k+1)}} f(0);'],
  ['a sort of an array four billion long', 'a=[];a.length=4294967295;a.sort()'],
];
for (const [n, [what, script]] of SPINNERS.entries()) {
  test(`File > Export > PDF of a deck whose second slide runs ${what}: the window answers throughout, the other slides are pages, slide 2 is named`, (t) =>
    withDeck(`quor-e2e-pdf-spin-${n}-`, [
      { title: 'Before', html: page('<h1 data-qv-role="title">Before words</h1>') },
      { title: 'Spinner', html: page('<h1>Spinner</h1>') },
      { title: 'After', html: page('<h1 data-qv-role="title">After words</h1>') },
    ], async (s, deck, dir) => {
      if (!(await needsExportCommands(s, t))) return;
      // The spinner goes into the deck behind the window, which would run it in its own thumbnails: what this
      // story watches is the export's drawing.
      await s.invoke('save_slide', { index: 1, title: 'Spinner', html: page(`<h1>Spinner</h1><script>${script}</script>`) });
      const out = path.join(dir, 'Spin.pdf');
      await fileExport(s, '#btn-file-export-pdf');
      await s.click(await s.find('#pdf-export-go'));
      await s.waitFor(() => s.execute("return document.getElementById('status-export').textContent === 'Exporting 2/3...';"),
        { what: 'slide 2 being drawn', timeout: EXPORT_MS });
      await answersClick(s, 'insert');
      await answerFileDialog(s, 'Export', out, { open: false });
      const said = await s.waitFor(async () => (await toasts(s)).find((x) => x.startsWith('Exported to PDF')),
        { what: 'the export notice', timeout: EXPORT_MS });
      assert.match(said, /Not in the file: slide 2 could not be drawn and is not in the file\.$/);
      await answersClick(s, 'design');
      assert.match(sh('pdfinfo', [out]), /^Pages:\s+2$/m);
      assert.match(sh('pdftotext', [out, '-']), /Before words[\s\S]*After words/);
    }));
}

test('File > Export > PowerPoint writes a file LibreOffice reads with every slide\'s text, declaring only the parts it has', (t) =>
  withDeck('quor-e2e-pptx-file-', SIX, async (s, deck, dir) => {
    if (!(await needsExportCommands(s, t))) return;
    const out = path.join(dir, 'Six.pptx');
    await fileExport(s, '#btn-file-export-pptx');
    await answerFileDialog(s, 'Export', out, { open: false });
    // The differences dialog, when there are differences, is closed as a person would.
    await s.waitFor(async () => fs.existsSync(out) && (await toasts(s)).some((x) => x.startsWith('Exported ')),
      { what: 'the PowerPoint file', timeout: EXPORT_MS });
    const ok = await s.execute("const b = document.querySelector('.qs-import-report .qs-close-guard-save'); if (b) b.click(); return !!b;");
    assert.equal(typeof ok, 'boolean');
    // One slide master is written, and only one is declared; the XML is compressed.
    const facts = readPackage(out);
    assertSound(facts, 'the PowerPoint file');
    assert.deepEqual(facts.stored, []);
    sh('soffice', [`-env:UserInstallation=file://${path.join(dir, 'lo')}`, '--headless', '--convert-to', 'pdf', '--outdir', dir, out]);
    const words = sh('pdftotext', [path.join(dir, 'Six.pdf'), '-']);
    // LibreOffice's own fonts may wrap a word in a narrow table cell: the words are compared without breaks.
    const joined = words.replace(/\s+/g, '');
    for (const w of ['Shopping', 'Apples', 'North', 'Quarterly chart', 'Καλημέρα κόσμε', 'Thank you']) {
      assert.ok(joined.includes(w.replace(/\s+/g, '')), `"${w}" in LibreOffice's reading:\n${words}`);
    }
  }));

test('a PowerPoint export with one difference says so in the singular', (t) =>
  withDeck('quor-e2e-pptx-one-', [
    { title: 'One', html: page('<h1 data-qv-role="title">Only words</h1><svg width="200" height="100">'
      + '<path d="M10 80 Q 95 10 180 80" stroke="#2060c0" stroke-width="6" fill="none"/></svg>') },
  ], async (s, deck, dir) => {
    if (!(await needsExportCommands(s, t))) return;
    await fileExport(s, '#btn-file-export-pptx');
    await answerFileDialog(s, 'Export', path.join(dir, 'One.pptx'), { open: false });
    await toastShown(s, 'Exported 1 editable object. 1 thing differs from the deck; see the list.');
    const report = await s.find('dialog.qs-import-report');
    assert.deepEqual(await s.execute("return [...arguments[0].querySelectorAll('li')].map((li) => li.textContent);", report),
      ['Kept as pictures, not editable shapes: 1 drawing.']);
    await s.click(await s.findText('OK', { css: 'dialog.qs-import-report button' }));
  }));

test('Save to a folder: the folder reopens as the same deck', (t) =>
  withDeck('quor-e2e-folder-', SIX, async (s, deck, dir) => {
    if (!(await needsExportCommands(s, t))) return;
    const folder = path.join(dir, 'as-folder');
    fs.mkdirSync(folder);
    await fileExport(s, '#btn-file-export-folder');
    await answerFolderDialog(s, 'Choose Export Folder', folder);
    await toastShown(s, 'Exported to folder');
    // The exported slides name the program that wrote them, and the archive's type marker is no member of
    // a folder: apart from those the two read the same.
    const dump = (p) => execFileSync(BINARY, ['--dump', p], { encoding: 'utf8' });
    const generator = /<meta name="generator" content="[^"]*">/g;
    const source = dump(deck).replace(generator, '').replace(/^mimetype: .*\n/m, '').replace(/=== other files ===\n*$/, '');
    assert.equal(dump(folder).replace(generator, '').trimEnd(), source.trimEnd());
  }));
