// The editor's PowerPoint import on the page's in-memory deck: the report of what did not come across
// (none when there is nothing to say), the page's own audit of the package the stand-in back end hands
// over (or a stand-in audit), and the notice before the first save over the PowerPoint file.
import test from 'node:test';
import assert from 'node:assert';
import { createRequire } from 'node:module';
import { openBrowser } from './harness.mjs';

const JSZip = createRequire(import.meta.url)('jszip');
// Packages the stand-in back end hands over as the imported file, made here by JSZip.
async function packageOf(parts) {
  const zip = new JSZip();
  for (const [name, data] of Object.entries(parts)) zip.file(name, data);
  return [...await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })];
}

const settle = (page, ms = 30) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const reportItems = (page) => page.evaluate(() => [...document.querySelectorAll('dialog.qs-import-report li')]
  .map((li) => [li.textContent, li.getAttribute('data-fate')]));

// A stand-in PowerPoint writer, so that a save over the imported file gets as far as its notice.
function installWriter() {
  window.Exporter = { createExporter: () => ({ exportToPptx: async () => true }) };
}
// A stand-in audit: answers the given lines, or fails with the given error; records what it was given.
function installScan({ lines, fail }) {
  window.scanCalls = [];
  window.PptxScan = {
    async scan(bytes, zip) {
      window.scanCalls.push(['scan', bytes, zip === undefined ? 'no zip' : 'zip']);
      if (fail) {
        const e = new Error(fail.message);
        if (fail.refusal) e.refusal = true;
        throw e;
      }
      return { slides: 1 };
    },
    lines(report, options) {
      window.scanCalls.push(['lines', options]);
      return options.design ? [{ id: 'design', text: 'The slide design is replaced.' }, ...lines] : lines;
    },
  };
}

async function importFile(page, setup) {
  return page.evaluate(async (s) => {
    await DeckIO.invoke('standin_setup', s);
    const made = await Editor.importPptx('/in/talk.pptx');
    document.getElementById('editor').hidden = false;
    await new Promise((r) => setTimeout(r, 30));
    return made;
  }, setup);
}

test('editor: PowerPoint import', async (t) => {
  const b = await openBrowser();
  const fresh = async (scan, writer = !!scan) => {
    const page = await b.page();
    if (writer) await page.addInitScript(installWriter);
    await page.goto(b.base + 'index.html');
    await settle(page);
    // In place of the page's own audit, once the page has loaded it.
    if (scan) await page.evaluate(installScan, scan);
    return page;
  };
  try {
    await t.test('the back end\'s lines are listed once each with their counts; OK closes the report', async () => {
      const page = await fresh();
      // A package the page's own audit finds nothing in.
      const plain = await packageOf({ '[Content_Types].xml': '<Types/>', 'ppt/slides/slide1.xml': '<p:sld><p:cSld/></p:sld>' });
      const made = await importFile(page, { import_as: '/in/talk.pptx', import_skipped: ['a chart', '<b>x</b>', 'a chart'], import_bytes: plain });
      assert.deepStrictEqual(made, { slides: 1, images: 0 });
      await page.locator('dialog.qs-import-report').waitFor();
      assert.strictEqual(await page.locator('#qs-import-report-title').textContent(),
        'Imported 1 slide. Some of it did not come across as it was.');
      assert.deepStrictEqual(await reportItems(page), [
        ['The importer could not read 2 \u00d7 a chart.', null], ['The importer could not read <b>x</b>.', null]]);
      assert.strictEqual(await page.locator('dialog b').count(), 0);
      await page.locator('dialog.qs-import-report button', { hasText: 'OK' }).click();
      assert.strictEqual(await page.locator('dialog').count(), 0);
      // The editor shows the new deck behind it.
      assert.strictEqual(await page.evaluate(() => Editor.totalSlides), 1);
      assert.deepStrictEqual(await page.evaluate(() => PageErrors.list()), []);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });

    await t.test('an import with nothing to say opens no report', async () => {
      const page = await fresh({ lines: [] });
      assert.deepStrictEqual(await importFile(page, { import_as: '/in/talk.pptx', import_skipped: [] }), { slides: 1, images: 0 });
      await settle(page, 80);
      assert.strictEqual(await page.locator('dialog').count(), 0);
      const calls = await page.evaluate(() => window.scanCalls);
      assert.deepStrictEqual(calls.map((c) => c[0]), ['scan', 'lines', 'lines']);
      assert.deepStrictEqual(calls.slice(1).map((c) => c[1]), [{ design: false, kept: false }, { design: true, kept: false }]);
      await page.close();
    });

    await t.test('the audit\'s lines come before the back end\'s, and the save over the file asks first', async () => {
      const page = await fresh({ lines: [{ id: 'group', fate: 'degraded', text: '1 group on slide 1: merged.' }] });
      await importFile(page, { import_as: '/in/talk.pptx', import_skipped: ['a video'] });
      await page.locator('dialog.qs-import-report').waitFor();
      assert.deepStrictEqual(await reportItems(page), [
        ['1 group on slide 1: merged.', 'degraded'], ['The importer could not read a video.', null]]);
      await page.keyboard.press('Escape');
      assert.strictEqual(await page.locator('dialog').count(), 0);
      // Saving goes back into the PowerPoint file; the notice lists what that leaves out, and Cancel stops it.
      await page.evaluate(() => { window.saved = Editor.saveDeck(); });
      const notice = page.locator('dialog.qs-format-loss');
      await notice.waitFor();
      assert.strictEqual(await page.locator('#qs-format-loss-title').textContent(), 'Before this replaces the PowerPoint file');
      assert.deepStrictEqual(await notice.locator('li').allTextContents(), [
        'Not read from the file, so not written back into it: a video.', 'The slide design is replaced.', '1 group on slide 1: merged.']);
      await notice.locator('button', { hasText: 'Cancel' }).click();
      assert.strictEqual(await page.evaluate(() => window.saved), false);
      await page.close();
    });

    await t.test('a failed audit is said in the report: a refusal in its own words, anything else as a failure', async () => {
      const cases = [
        [{ refusal: true, message: 'The file unpacks to more than 1 GiB.' }, 'The file unpacks to more than 1 GiB.',
          'The file unpacks to more than 1 GiB.'],
        [{ message: 'Corrupted zip: <i>end</i>' }, 'What else the file contains could not be checked.',
          'What the file contained could not be checked, so what a save over it leaves out is not known.'],
      ];
      for (const [fail, line, loss] of cases) {
        const page = await fresh({ lines: [], fail });
        await importFile(page, { import_as: '/in/talk.pptx', import_skipped: [] });
        await page.locator('dialog.qs-import-report').waitFor();
        assert.deepStrictEqual(await reportItems(page), [[line, null]]);
        await page.keyboard.press('Escape');
        await page.evaluate(() => { window.saved = Editor.saveDeck(); });
        await page.locator('dialog.qs-format-loss').waitFor();
        assert.deepStrictEqual(await page.locator('dialog.qs-format-loss li').allTextContents(), [loss]);
        await page.keyboard.press('Escape');
        assert.strictEqual(await page.evaluate(() => window.saved), false);
        await page.close();
      }
    });

    await t.test('the page\'s own audit of the package: its lines in the report, with the design line in the notice', async () => {
      const page = await fresh(null, true);
      const deck = await packageOf({
        '[Content_Types].xml': '<Types/>', 'ppt/slides/slide1.xml': '<p:sld><p:cSld/></p:sld>',
        'ppt/slides/slide2.xml': '<p:sld><p:cSld><p:spTree><p:grpSp><p:grpSpPr/></p:grpSp></p:spTree></p:cSld></p:sld>',
        'ppt/webextensions/webextension1.xml': '<we:webextension/>',
      });
      await importFile(page, { import_as: '/in/talk.pptx', import_skipped: [], import_bytes: deck });
      await page.locator('dialog.qs-import-report').waitFor();
      const group = '1 group on slide 2: each becomes one Vine group; a group inside a group is merged into it.';
      const other = 'Other content this program does not recognise, so it is not kept: ppt/webextensions/webextensionN.xml (1).';
      assert.deepStrictEqual(await reportItems(page), [[group, 'degraded'], [other, null]]);
      await page.keyboard.press('Escape');
      await page.evaluate(() => { window.saved = Editor.saveDeck(); });
      await page.locator('dialog.qs-format-loss').waitFor();
      assert.deepStrictEqual(await page.locator('dialog.qs-format-loss li').allTextContents(), [
        "The slide design is replaced: this deck's 0 masters, 0 layouts and theme are not kept, nor are its document "
          + 'properties (author, dates); the slides are rebuilt on a plain design.', group, other]);
      await page.keyboard.press('Escape');
      assert.strictEqual(await page.evaluate(() => window.saved), false);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });

    await t.test('a package the reading limits refuse is said in the refusal\'s own words, in the report and the notice', async () => {
      const page = await fresh(null, true);
      // 2 MB of one letter packs to a few KB: far above the ratio of 200 to 1 the back end allows too.
      const bomb = await packageOf({ '[Content_Types].xml': '<Types/>', 'ppt/slides/slide1.xml': 'x'.repeat(2 << 20) });
      await importFile(page, { import_as: '/in/talk.pptx', import_skipped: [], import_bytes: bomb });
      await page.locator('dialog.qs-import-report').waitFor();
      const items = await reportItems(page);
      assert.strictEqual(items.length, 1);
      assert.match(items[0][0], /^The part ppt\/slides\/slide1\.xml is \d+ KB packed and 2 MB unpacked, more than 200 to 1\.$/);
      await page.keyboard.press('Escape');
      await page.evaluate(() => { window.saved = Editor.saveDeck(); });
      await page.locator('dialog.qs-format-loss').waitFor();
      assert.deepStrictEqual(await page.locator('dialog.qs-format-loss li').allTextContents(), [items[0][0]]);
      await page.keyboard.press('Escape');
      assert.strictEqual(await page.evaluate(() => window.saved), false);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });
  } finally {
    await b.close();
  }
});
