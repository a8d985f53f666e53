// Save to a folder in the real program: a deck named on the command line is exported into a folder chosen
// in the native folder dialog (answered from outside with xdotool, as a person would), and the folder opens
// as the same deck: `quorvine --dump` of the folder reads as the dump of the deck's own file, and no staging
// folder is left behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';
import { answerFolderDialog } from './native-dialogs.mjs';

// An archive deck written by python's zipfile, as any ZIP writer would: two slides, a picture, a notes
// companion and shared CSS.
function makeDeck(file) {
  const manifest = {
    version: '1.0.0',
    title: 'Folder Talk',
    slides: [
      { index: 0, file: 'slide-0.html', title: 'One', facilitator: 'slide-0-notes.html' },
      { index: 1, file: 'slide-1.html', title: 'Two' },
    ],
    images: ['images/dot.png'],
  };
  const members = {
    'manifest.json': JSON.stringify(manifest),
    'slide-0.html': '<!DOCTYPE html><html><head><title>One</title></head><body><h1>Opening slide</h1></body></html>',
    'slide-0-notes.html': '<!DOCTYPE html><html><head></head><body><p>Say hello</p></body></html>',
    'slide-1.html': '<!DOCTYPE html><html><head></head><body><h1>Second slide</h1><img src="images/dot.png"></body></html>',
    'images/dot.png': 'not really a picture',
    'global.css': 'h1 { color: teal; }',
  };
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });

test('a deck saved to a chosen folder opens as the same deck', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-export-folder-'));
  try {
    const deck = path.join(dir, 'talk.qvnx');
    const folder = path.join(dir, 'talk folder');
    fs.mkdirSync(folder);
    makeDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open' });
      // The two commands the page's "Save to a folder" makes, called through the page's facade: the
      // chooser is a native dialog, answered while its command waits.
      await s.invoke('save_presentation');
      const chosen = s.invoke('choose_export_folder');
      await answerFolderDialog(s, 'Choose Export Folder', folder);
      assert.equal(await chosen, folder);
      assert.equal(await s.invoke('export_to_folder', { destination: folder }), null);
      // A folder below the chosen one was never chosen.
      fs.mkdirSync(path.join(folder, 'inner'));
      assert.equal((await s.tryInvoke('export_to_folder', { destination: path.join(folder, 'inner') })).error,
        `Destination was not chosen as an export folder: ${path.join(folder, 'inner')}`);
      fs.rmdirSync(path.join(folder, 'inner'));
    });
    // The program saved the deck before exporting, so both are the deck as it stood then; the exported
    // slides also name the program that wrote them.
    const exported = dump(folder);
    const generator = /<meta name="generator" content="[^"]*">/g;
    assert.equal((exported.match(generator) || []).length, 3, exported);
    // The archive's own type marker is no member of a deck folder.
    assert.equal(exported.replace(generator, ''), dump(deck).replace(/^mimetype: .*\n/m, ''));
    assert.deepEqual(fs.readdirSync(folder).filter((n) => n.startsWith('.')), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
