// A deck named on the command line is open once the page has started.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';

// A three-slide archive deck, written by python's zipfile as any ZIP writer would.
function makeDeck(file, slides) {
  const manifest = {
    version: '1.0.0',
    title: 'Launch',
    slides: slides.map((title, index) => ({ index, file: `slide-${index}.html`, title })),
  };
  const members = { 'manifest.json': JSON.stringify(manifest) };
  slides.forEach((title, i) => { members[`slide-${i}.html`] = `<!DOCTYPE html><html><body><h1>${title}</h1></body></html>`; });
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

test('a deck named on the command line is opened', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-deck-'));
  try {
    const deck = path.join(dir, 'launch.qvnx');
    makeDeck(deck, ['One', 'Two', 'Three']);
    await withSession({ args: [deck] }, async (s) => {
      // The page opens the deck after start-up; until then there is none.
      const count = await s.waitFor(async () => {
        const r = await s.tryInvoke('get_total_slides');
        return r.ok ? r : null;
      }, { what: 'the deck to open' });
      assert.equal(count.value, 3);
      assert.equal(await s.invoke('deck_file'), deck);
      await s.screenshot('boot-deck-on-command-line');
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
