// What handing the unsaved state to the back end costs the page per keystroke, in the real program driven by
// WebKitWebDriver on the 200-slide deck: the page time of a typed character in the slide title (the input
// event with everything the editor does for it, the hand-over's timer included) and the page time of one
// hand-over itself (the slide's panes and fields gathered and posted), then spread over the keystrokes of
// one hand-over interval at a brisk 10 keys a second. Target: at most 1 ms a keystroke.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/unsaved_handover.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { makeDeck } from './big-deck.mjs';

const KEYS = 400;
const HANDOVERS = 50;
// The page's hand-over interval (KEEP_UNSAVED_MS in editor-unsaved.js) and a fast typist's rate.
const INTERVAL_MS = 400;
const KEYS_PER_SECOND = 10;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-handover-'));
try {
  const deck = path.join(dir, 'big.qvnx');
  makeDeck(deck);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(() => s.execute("return document.getElementById('slide-title').value !== ''"), { timeout: 30000, what: 'slide 1' });
    const got = await s.executeAsync(`
      const [keys, handovers, done] = arguments;
      const title = document.getElementById('slide-title');
      const t0 = performance.now();
      for (let i = 0; i < keys; i += 1) {
        title.value += 'x';
        title.dispatchEvent(new InputEvent('input', { bubbles: true, data: 'x', inputType: 'insertText' }));
      }
      const perKey = (performance.now() - t0) / keys;
      (async () => {
        let spent = 0;
        for (let i = 0; i < handovers; i += 1) {
          const t = performance.now();
          const sent = Editor.keepUnsavedNow();
          spent += performance.now() - t;
          await sent;
        }
        done({ perKey, perHandover: spent / handovers });
      })();`, KEYS, HANDOVERS);
    const keysPerHandover = (INTERVAL_MS / 1000) * KEYS_PER_SECOND;
    const total = got.perKey + got.perHandover / keysPerHandover;
    console.log(`typed character: ${got.perKey.toFixed(3)} ms of page time; one hand-over: ${got.perHandover.toFixed(3)} ms; `
      + `per keystroke at ${KEYS_PER_SECOND} keys/s: ${total.toFixed(3)} ms (target 1)`);
  });
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
