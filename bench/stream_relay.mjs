// How fast a streamed talk reaches a watcher over loopback, in the real program driven by WebKitWebDriver,
// streaming to the test relay (web/test/e2e/fake-relay.mjs) with a node watcher in the room.
//  1. The deck: a 200-slide archive whose slides inline 40 MB of pictures between them. From Start
//     streaming to the watcher holding the deck, against the page's own get_slide reads of the deck plus
//     1.5 times what a node client takes to push the same deck message through the relay to a watcher.
//  2. A move: from a Right press in the show to the watcher receiving the slide index, median of 30 moves.
//     Target: at most 20 ms.
// Run after scripts/build.sh default:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/stream_relay.mjs
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from '../web/test/e2e/driver.mjs';
import { startRelay, connect } from '../web/test/e2e/fake-relay.mjs';
import { median } from './bench-util.mjs';

const SLIDES = 200;
const PICTURE_BYTES = Math.round((40 * 1024 * 1024) / SLIDES * 3 / 4);
const MOVES = 30;
const MOVE_TARGET_MS = 20;
const KEY = 'bench_broadcast_key';
const CODE = 'benchroom';

function makeDeck(file) {
  const manifest = { version: '1.0.0', title: 'Pictures', slides: [] };
  const members = {};
  const pictures = {};
  for (let i = 0; i < SLIDES; i += 1) {
    manifest.slides.push({ index: i, file: `slide-${i}.html`, title: `Slide ${i + 1}` });
    members[`slide-${i}.html`] = '<!DOCTYPE html><html><head><meta charset="utf-8"><style>html, body { margin: 0; height: 100%; }'
      + ' img { width: 60vmin; }</style></head><body>'
      + `<h1>Slide ${i + 1}</h1><img src="images/p${i}.png" alt=""></body></html>`;
    // Random bytes do not compress: the slides carry their full weight, as photographs do.
    pictures[`images/p${i}.png`] = crypto.randomBytes(PICTURE_BYTES).toString('base64');
  }
  members['manifest.json'] = JSON.stringify(manifest);
  execFileSync('python3', ['-c', `
import base64, json, sys, zipfile
data = json.loads(sys.stdin.read())
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for name, text in data['members'].items():
        z.writestr(name, text)
    for name, b64 in data['pictures'].items():
        z.writestr(name, base64.b64decode(b64))
`, file], { input: JSON.stringify({ members, pictures }), maxBuffer: 1 << 30 });
}

const relay = await startRelay();
relay.addRoom({ key: KEY, code: CODE });
relay.addRoom({ key: 'node_client_push_key', code: 'noderoom' });
const ws = relay.url.replace(/^http/, 'ws');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-stream-'));
try {
  const deck = path.join(dir, 'pictures.qvnx');
  makeDeck(deck);
  const config = path.join(dir, 'config');
  fs.mkdirSync(path.join(config, 'dev.quorvine.viewer'), { recursive: true });
  fs.writeFileSync(path.join(config, 'dev.quorvine.viewer', 'settings.json'), JSON.stringify({ accountSite: relay.url }));
  console.log(`deck: ${SLIDES} slides, ${(fs.statSync(deck).size / 1048576).toFixed(1)} MiB`);

  await withSession({ args: [deck], env: { XDG_CONFIG_HOME: config } }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok
      && s.execute("return currentMode === 'editor' && Editor.currentSlideIndex === 0;"), { timeout: 120000, what: 'the deck' });

    // The page's get_slide reads of the deck, one after the other.
    const reads = await s.executeAsync(`const done = arguments[0];
      (async () => {
        const t0 = performance.now();
        for (let i = 0; i < ${SLIDES}; i += 1) await QuorShell.core.invoke('get_slide', { index: i });
        done(performance.now() - t0);
      })();`);

    // The same reads as streaming gathers them (a few in flight).
    const gather = await s.executeAsync(`const done = arguments[0];
      const t0 = performance.now();
      Stream.gatherDeck(null, (c, a) => QuorShell.core.invoke(c, a || {})).then(() => done(performance.now() - t0));`);
    console.log(`reads: ${reads.toFixed(0)} ms one after the other, ${gather.toFixed(0)} ms as the stream gathers them`);

    const watcher = await connect(`${ws}/ws/watch/${CODE}`);
    await watcher.next((m) => m.type === 'waiting');
    const started = await s.execute(`StreamUI.openStreamDialog();
      document.getElementById('stream-url').value = arguments[0];
      const t0 = Date.now();
      StreamUI.startStreaming();
      return t0;`, `${relay.url}/s/${KEY}`);
    const got = await watcher.next((m) => m.type === 'deck');
    const total = watcher.times[watcher.messages.indexOf(got)] - started;
    const atRelay = relay.frames.find((f) => f.from === 'presenter' && f.room === CODE && f.message.type === 'deck').at - started;
    const bytes = JSON.stringify(got).length;

    // The same deck message pushed by a plain node client through the relay to a watcher of its own.
    const pusher = await connect(`${ws}/ws/present/node_client_push_key`);
    const nodeWatcher = await connect(`${ws}/ws/watch/noderoom`);
    await nodeWatcher.next((m) => m.type === 'waiting');
    const p0 = Date.now();
    pusher.send({ type: 'deck', slides: got.slides, shape: got.shape });
    const pushed = await nodeWatcher.next((m) => m.type === 'deck');
    const push = nodeWatcher.times[nodeWatcher.messages.indexOf(pushed)] - p0;
    const bound = reads + 1.5 * push;
    console.log(`deck: ${(bytes / 1048576).toFixed(1)} MiB reached the watcher ${total} ms after Start streaming; `
      + `the page's get_slide reads ${reads.toFixed(0)} ms, the node client's push ${push} ms: bound ${bound.toFixed(0)} ms `
      + `(${total <= bound ? 'within' : 'over'}); parsed by the relay at ${atRelay} ms`);
    pusher.close();
    nodeWatcher.close();

    // Moves in a show: from the press to the watcher holding the index.
    await s.execute('enterViewerFromEditor(0); return null;');
    await s.waitFor(() => s.execute('return Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'the show' });
    const delays = [];
    for (let i = 1; i <= MOVES; i += 1) {
      await s.waitFor(() => s.execute('return Viewer.settled && Viewer.shownIndex === arguments[0];', i - 1), { what: 'the move to settle' });
      const seenBefore = watcher.messages.length;
      const pressed = await s.execute(`const t = Date.now();
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
        return t;`);
      const move = await new Promise((resolve) => {
        const look = () => {
          const at = watcher.messages.findIndex((m, k) => k >= seenBefore && m.type === 'slide' && m.index === i);
          if (at >= 0) resolve(watcher.times[at] - pressed);
          else setTimeout(look, 1);
        };
        look();
      });
      delays.push(move);
    }
    await s.execute('Viewer.leaveToEditor(); StreamUI.stopStreaming(); return null;');
    console.log(`move: median of ${MOVES} presses to the watcher ${median(delays).toFixed(1)} ms `
      + `(min ${Math.min(...delays)}, max ${Math.max(...delays)}; target ${MOVE_TARGET_MS} ms)`);
    watcher.close();
  });
} finally {
  await relay.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
