// Saves through the real program, driven by WebKitWebDriver, against the disk in the same run: a 100 MiB
// archive deck of 200 slides and 50 pictures of 2 MiB (incompressible, as pictures are; the slides do not show
// them, so the page's own loading of pictures stays out of the figures), written by python's zipfile and
// opened on the command line, watched by the file watcher as the page watches it; then the first and the
// later `save_presentation` from the page, each timed in the page from the call to its answer, against
// writing and fsyncing as many bytes over a file of that size beside it, in three runs of the program.
// Target: <= 1.3 x for both. Then that a change by another program is still seen after the saves.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/deck_save_program.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { median, sleep } from './bench-util.mjs';

const SLIDES = 200;
const PICTURES = 50;
const PICTURE_BYTES = 2 * 1024 * 1024;
const RUNS = 3;
const LATER_SAVES = 4;
const OPENED_MS = Number(process.env.OPENED_MS || 3000);
// Between two saves: the watcher's notice of the last one has been handled, as between a person's saves.
const PAUSE_MS = 1200;
const TARGET = 1.3;

function makeDeck(file) {
  execFileSync('python3', ['-c', `
import json, os, random, sys, zipfile
slides, pictures, size = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
manifest = {'version': '1.0.0', 'title': 'Save bench', 'slides': []}
rng = random.Random(7)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.quorstudio.deck', zipfile.ZIP_STORED)
    for i in range(slides):
        name = 'slide-%d.html' % i
        manifest['slides'].append({'index': i, 'file': name, 'title': 'Slide %d' % (i + 1)})
        body = ''.join('<li>Point %d of slide %d: %s</li>\\n' % (k, i + 1, 'words ' * 8) for k in range(6))
        z.writestr(name, '<!DOCTYPE html>\\n<html><body><h1>Slide %d heading</h1><ul>\\n%s</ul>'
                   '</body></html>\\n' % (i + 1, body))
    for p in range(pictures):
        z.writestr('images/picture-%d.png' % (p + 1), b'\\x89PNG\\r\\n\\x1a\\n' + rng.randbytes(size - 8))
    z.writestr('manifest.json', json.dumps(manifest))
# On disk, as a deck a person opens has long been: its pages still being written out would slow the save
# that replaces it and not the floor.
fd = os.open(sys.argv[1], os.O_RDONLY)
os.fsync(fd)
os.close(fd)
`, file, String(SLIDES), String(PICTURES), String(PICTURE_BYTES)]);
}

// Writes `buffer` over the file at `file` and flushes them, as a save replaces a file of that size.
function writeSynced(file, buffer) {
  const t0 = process.hrtime.bigint();
  const fd = fs.openSync(file, 'w');
  for (let done = 0; done < buffer.length;) done += fs.writeSync(fd, buffer, done, buffer.length - done);
  fs.fsyncSync(fd);
  fs.closeSync(fd);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

const SAVE = `
  const done = arguments[arguments.length - 1];
  const t0 = performance.now();
  Promise.resolve(window.QuorShell.core.invoke('save_presentation')).then(
    () => done({ ms: performance.now() - t0 }),
    (e) => done({ error: String(e && e.message ? e.message : e) }));`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-save-'));
try {
  const deck = path.join(dir, 'deck.qvnx');
  makeDeck(deck);
  const size = fs.statSync(deck).size;
  const plain = path.join(dir, 'plain.bin');
  const buffer = Buffer.alloc(size, 0x78);
  writeSynced(plain, buffer);
  console.log(`deck: ${SLIDES} slides, ${PICTURES} pictures of 2 MiB, archive ${(size / 1048576).toFixed(1)} MiB; `
    + `load average ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);

  const saves = [];
  const firsts = [];
  const floors = [];
  let ownReports = 0;
  let seen = true;
  for (let run = 0; run < RUNS; run += 1) {
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { timeout: 60000, what: 'the deck' });
      // The page watches the deck it shows; watching it again here makes sure the watcher is in the save's way.
      await s.invoke('file_watch', { id: deck });
      await s.execute(`
        window.__benchChanged = [];
        window.QuorShell.event.listen('file-changed', (e) => window.__benchChanged.push(e && e.payload));`);
      // A person looks at the deck before saving: the page's own opening work is done by then.
      await sleep(OPENED_MS);
      for (let i = 0; i <= LATER_SAVES; i += 1) {
        const got = await s.executeAsync(SAVE);
        if (got.error) throw new Error(`save_presentation: ${got.error}`);
        (i === 0 ? firsts : saves).push(got.ms);
        floors.push(writeSynced(plain, buffer));
        await sleep(PAUSE_MS);
      }
      // Nothing of our own saves may have been reported; another program's change must be.
      ownReports += await s.execute('return window.__benchChanged.length;');
      const fd = fs.openSync(deck, 'r+');
      fs.writeSync(fd, Buffer.from('changed by another program'), 0, 26, Math.floor(size / 2));
      fs.closeSync(fd);
      const reported = await s.waitFor(() => s.execute('return window.__benchChanged.length > 0;'),
        { timeout: 30000, what: 'the outside change to be reported' }).catch(() => false);
      seen = seen && reported;
    });
    // The next run opens the deck as our last save left it.
    makeDeck(deck);
  }

  const floor = median(floors);
  const first = median(firsts);
  const later = median(saves);
  console.log(`write + fsync of ${(size / 1048576).toFixed(1)} MiB: median ${floor.toFixed(1)} ms `
    + `(${floors.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`first save_presentation after opening, median of ${RUNS} runs: ${first.toFixed(1)} ms   ratio `
    + `${(first / floor).toFixed(2)} (target <= ${TARGET}) ${first / floor <= TARGET ? 'met' : 'missed'}   `
    + `(${firsts.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`later saves, median of ${saves.length}: ${later.toFixed(1)} ms   ratio ${(later / floor).toFixed(2)} `
    + `(target <= ${TARGET}) ${later / floor <= TARGET ? 'met' : 'missed'}   (${saves.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`our own saves reported as outside changes: ${ownReports} (must be 0); `
    + `another program's change afterwards: ${seen ? 'reported' : 'NOT reported'} in every run`);
  console.log(`load average at the end ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
