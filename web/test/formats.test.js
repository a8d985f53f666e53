// The loss notice's words and answers, and the import report's grouping of the back end's lines, without
// a page (the dialogs themselves are checked in headless Chromium).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const QuorFormats = require('../shell/formats.js');
const ImportReport = require('../import-report.js');

test('loss titles', () => {
  const cases = [
    [{ intent: 'save', fileLabel: 'PowerPoint file' }, 'Before this replaces the PowerPoint file'],
    [{ intent: 'save' }, 'Before this replaces the file'],
    [{ intent: 'change', fileLabel: 'PowerPoint file' }, 'Before the format changes'],
    [{}, 'Before the format changes'],
  ];
  for (const [request, want] of cases) assert.strictEqual(QuorFormats.lossTitle(request), want);
});

test('loss sentences', () => {
  assert.deepStrictEqual(QuorFormats.lossSentences([
    { label: 'Footnotes', count: 2, reason: 'the format has no footnotes.' },
    { label: 'A macro', count: 1, reason: 'macros never run here' },
    { label: 'Dots', count: 3, reason: 'two dots..' },
  ]), [
    'Footnotes (2): the format has no footnotes, so it would be left out.',
    'A macro: macros never run here, so it would be left out.',
    'Dots (3): two dots., so it would be left out.',
  ]);
});

test('confirmLoss: nothing lost goes on without asking; otherwise the prompt answers', async () => {
  const asked = [];
  QuorFormats.setPrompt((r) => { asked.push(r); return 'copy'; });
  try {
    assert.strictEqual(await QuorFormats.confirmLoss({ intent: 'save', losses: [] }), 'go');
    assert.strictEqual(await QuorFormats.confirmLoss({}), 'go');
    assert.strictEqual(asked.length, 0);
    const answer = await QuorFormats.confirmLoss({ intent: 'save', losses: ['x'], sentences: ['x'], offerCopy: true,
      fileLabel: 'PowerPoint file' });
    assert.strictEqual(answer, 'copy');
    assert.strictEqual(asked.length, 1);
    assert.strictEqual(asked[0].intent, 'save');
    assert.strictEqual(asked[0].offerCopy, true);
    assert.strictEqual(asked[0].fileLabel, 'PowerPoint file');
    assert.deepStrictEqual(asked[0].losses, ['x']);
  } finally {
    QuorFormats.setPrompt(null);
  }
});

test('import report: repeated back-end lines counted, first seen first', () => {
  assert.deepStrictEqual(ImportReport.skippedLines(['a chart', 'image ppt/media/x.png', 'a chart', '', 7, 'a chart']),
    ['3 \u00d7 a chart', 'image ppt/media/x.png']);
  assert.deepStrictEqual(ImportReport.skippedLines(undefined), []);
  assert.strictEqual(ImportReport.defaultTitle(1), 'Imported 1 slide. Some of it did not come across as it was.');
  assert.strictEqual(ImportReport.defaultTitle(12), 'Imported 12 slides. Some of it did not come across as it was.');
});
