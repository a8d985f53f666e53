// The import report and the format-loss notice in a real page: what they show, that hostile names stay
// text, the buttons and Escape.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

let b;
test.before(async () => { b = await openBrowser(); });
test.after(async () => { await b.close(); });

const fixture = () => b.page('test/browser/fixtures/formats.html');

test('import report: title, lines, the back end\'s lines, OK', async () => {
  const page = await fixture();
  await page.evaluate(() => {
    window.reportDone = ImportReport.show(document, {
      slides: 1, images: 0,
      lines: [{ text: 'Animations: 3 exits', fate: 'lost' }, { text: '<img src=x onerror="window.hit=1">' }],
      skipped: ['slide part ppt/slides/<b>x</b>.xml is missing'],
    });
  });
  const dialog = page.locator('dialog.qs-import-report');
  await dialog.waitFor();
  assert.strictEqual(await dialog.getAttribute('class'), 'qs-close-guard qs-format-loss qs-import-report');
  assert.strictEqual(await dialog.getAttribute('aria-labelledby'), 'qs-import-report-title');
  assert.strictEqual(await page.locator('#qs-import-report-title').textContent(),
    'Imported 1 slide. Some of it did not come across as it was.');
  assert.strictEqual(await dialog.locator('p').textContent(),
    'The PowerPoint file is untouched. This is what the new deck does not have, or has in a plainer form:');
  const items = dialog.locator('ul.qs-import-report-list li');
  assert.deepStrictEqual(await items.allTextContents(), ['Animations: 3 exits', '<img src=x onerror="window.hit=1">',
    'The importer could not read slide part ppt/slides/<b>x</b>.xml is missing.']);
  assert.strictEqual(await items.nth(0).getAttribute('data-fate'), 'lost');
  assert.strictEqual(await items.nth(1).getAttribute('data-fate'), null);
  assert.strictEqual(await dialog.locator('img, b').count(), 0);
  assert.strictEqual(await page.evaluate(() => window.hit), undefined);
  assert.strictEqual(await page.evaluate(() => document.activeElement.textContent), 'OK');
  assert.strictEqual(await page.evaluate(() => getComputedStyle(document.querySelector('dialog')).maxWidth), '560px');
  await dialog.locator('button', { hasText: 'OK' }).click();
  assert.strictEqual(await page.evaluate(() => window.reportDone), 'ok');
  assert.strictEqual(await page.locator('dialog').count(), 0);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test('import report: a title and introduction of the caller\'s own; Escape closes it', async () => {
  const page = await fixture();
  await page.evaluate(() => {
    window.reportDone = ImportReport.show(document, { slides: 4, title: 'Exported 4 slides.', intro: 'The deck is untouched.',
      lines: [], skipped: [] });
  });
  await page.locator('dialog').waitFor();
  assert.strictEqual(await page.locator('#qs-import-report-title').textContent(), 'Exported 4 slides.');
  assert.strictEqual(await page.locator('dialog p').textContent(), 'The deck is untouched.');
  await page.keyboard.press('Escape');
  assert.strictEqual(await page.evaluate(() => window.reportDone), 'ok');
  assert.strictEqual(await page.locator('dialog').count(), 0);
  await page.close();
});

test('loss notice: a save over a file, its buttons in order, and each answer', async () => {
  const page = await fixture();
  const ask = (request) => page.evaluate((r) => { window.answer = QuorFormats.confirmLoss(r); }, request);
  await ask({ intent: 'save', losses: ['a'], sentences: ['Not read from the file: <i>charts</i>.'], fileLabel: 'PowerPoint file' });
  const dialog = page.locator('dialog.qs-format-loss');
  await dialog.waitFor();
  assert.strictEqual(await page.locator('#qs-format-loss-title').textContent(), 'Before this replaces the PowerPoint file');
  assert.strictEqual(await dialog.locator('p').textContent(),
    'Saving writes this document over the file, and the file as it is now is replaced. About what goes in:');
  assert.deepStrictEqual(await dialog.locator('li').allTextContents(), ['Not read from the file: <i>charts</i>.']);
  assert.strictEqual(await dialog.locator('i').count(), 0);
  assert.deepStrictEqual(await dialog.locator('button').allTextContents(), ['Save over it', 'Cancel']);
  assert.strictEqual(await page.evaluate(() => document.activeElement.textContent), 'Save over it');
  await dialog.locator('button', { hasText: 'Save over it' }).click();
  assert.strictEqual(await page.evaluate(() => window.answer), 'go');

  await ask({ intent: 'change', targetLabel: 'PDF', offerCopy: true,
    losses: [{ label: 'Footnotes', count: 2, reason: 'PDF pages have none.' }] });
  await dialog.waitFor();
  assert.strictEqual(await page.locator('#qs-format-loss-title').textContent(), 'Before the format changes');
  assert.strictEqual(await dialog.locator('p').textContent(), 'Saved as PDF, about what goes in:');
  assert.deepStrictEqual(await dialog.locator('li').allTextContents(),
    ['Footnotes (2): PDF pages have none, so it would be left out.']);
  assert.deepStrictEqual(await dialog.locator('button').allTextContents(), ['Save as another file', 'Continue', 'Cancel']);
  await dialog.locator('button', { hasText: 'Save as another file' }).click();
  assert.strictEqual(await page.evaluate(() => window.answer), 'copy');

  await ask({ intent: 'save', losses: ['x'], sentences: ['x'] });
  await dialog.waitFor();
  await page.keyboard.press('Escape');
  assert.strictEqual(await page.evaluate(() => window.answer), 'cancel');
  assert.strictEqual(await page.locator('dialog').count(), 0);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});
