// The About record as a bug report's lines, and the sentences of the update check.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load');

const UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const { QuorAbout } = loadScripts(['shell/about.js'], { navigator: { userAgent: UA } });

const record = {
  app: 'Vine', version: '0.8.1', suiteVersion: '0.8.1', release: '0.8.1-r20', build: '412', commit: '1a2b3c4d',
  commitDate: '2026-01-02T03:04:05+00:00', modified: false, gitState: 'clean, from git', built: '2026-01-02T04:00:00Z',
  target: 'x86_64-unknown-linux-gnu', profile: 'release', shellVersion: '2.50.6',
};

test('lines for a bug report', () => {
  const rows = [
    [{}, ['Vine 0.8.1', 'Quorstudio 0.8.1 (0.8.1-r20)', 'Build 412, commit 1a2b3c4d',
      'Built 2026-01-02T04:00:00Z for x86_64-unknown-linux-gnu (release)', 'WebKitGTK 2.50.6', UA]],
    [{ release: '', build: '', modified: true, profile: 'debug' },
      ['Vine 0.8.1', 'Quorstudio 0.8.1, development build', 'Build not recorded, commit 1a2b3c4d with uncommitted changes',
        'Built 2026-01-02T04:00:00Z for x86_64-unknown-linux-gnu (debug)', 'WebKitGTK 2.50.6', UA]],
    [{ gitState: 'git failed: not a git repository', modified: true },
      ['Vine 0.8.1', 'Quorstudio 0.8.1 (0.8.1-r20)', 'Build 412, commit unknown (git failed: not a git repository)',
        'Built 2026-01-02T04:00:00Z for x86_64-unknown-linux-gnu (release)', 'WebKitGTK 2.50.6', UA]],
  ];
  for (const [change, expected] of rows) assert.deepStrictEqual(Array.from(QuorAbout.lines({ ...record, ...change })), expected);
});

test('the update check says each outcome in one sentence', () => {
  const rows = [
    ['latest', null, 'You have the latest version'],
    ['unreachable', null, 'Could not reach the update server'],
    ['refused', null, 'The update server\'s answer could not be used'],
    ['managed', 'Your package manager updates Vine.', 'Your package manager updates Vine.'],
    ['unsupported', null, 'This build cannot update itself'],
    ['available', '0.9.0', 'Version 0.9.0 is available'],
    ['something', 'x', ''],
  ];
  for (const [kind, detail, sentence] of rows) assert.strictEqual(QuorAbout.updateWording(kind, detail), sentence);
  assert.strictEqual(QuorAbout.engine(UA), 'AppleWebKit 605.1.15');
  assert.strictEqual(QuorAbout.engine('curl/8'), '');
});
