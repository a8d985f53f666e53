// Narration and facilitator slides in the real program. An audio server with a null sink stands in for a
// sound card. A 30 s WAV added through the native dialog gives the deck a track whose note says its length;
// the timing editor marks the slides while it plays, stepping over a hidden slide; the show then follows
// the track (streamed to the player from the program's loopback server, which is asked from outside what it
// answers and to whom), Next seeks it, and Remove Audio asks about the cues. What was saved is read back with python's
// zipfile and `quorvine --dump`. Recording uses the engine's stand-in microphone under --automation, where
// the engine can record at all. A facilitator slide is edited and saved beside its audience slide and kept
// after a reopen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';
import { answerFileDialog } from './native-dialogs.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// One request as any local program could make it, with the Host it names.
function ask(url, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on('error', reject);
    req.end();
  });
}
const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });

let dir;
let pulse = null;
let pulseEnv = {};

// A PulseAudio server of the test's own, with a null sink, in a runtime folder of its own.
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-narration-'));
  const runtime = path.join(dir, 'pulse-runtime');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const socket = path.join(runtime, 'native');
  pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--use-pid-file=no',
    '-L', 'module-null-sink', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: runtime, PULSE_RUNTIME_PATH: runtime }, stdio: 'ignore' });
  const end = Date.now() + 30000;
  while (!fs.existsSync(socket) && Date.now() < end) await sleep(100);
  assert.ok(fs.existsSync(socket), 'the audio server started');
  pulseEnv = { PULSE_SERVER: `unix:${socket}` };
});
after(() => {
  if (pulse && pulse.exitCode === null) pulse.kill('SIGTERM');
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// A mono 8 kHz WAV of `seconds` of a quiet tone.
function writeWav(file, seconds) {
  const rate = 8000;
  const samples = rate * seconds;
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i += 1) out.writeInt16LE(Math.round(600 * Math.sin((2 * Math.PI * 330 * i) / rate)), 44 + i * 2);
  fs.writeFileSync(file, out);
}

// An archive deck of `count` slides, written by python's zipfile.
function writeDeck(file, count) {
  const manifest = { version: '1.0.0', title: 'Talk', slides: [] };
  const members = {};
  for (let i = 0; i < count; i += 1) {
    manifest.slides.push({ index: i, file: `slide-${i}.html`, title: `Slide ${i + 1}` });
    members[`slide-${i}.html`] = '<!DOCTYPE html><html><head><meta charset="utf-8"><style>h1 { font-size: 9vmin; }</style>'
      + `</head><body><h1>Heading ${i + 1}</h1></body></html>`;
  }
  members['manifest.json'] = JSON.stringify(manifest);
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

const storedManifest = (file) => JSON.parse(execFileSync('python3', ['-c', `
import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).read('manifest.json').decode())
`, file], { encoding: 'utf8' }));

const toasts = (s) => s.execute("return [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent)");
const waitToast = (s, text) => s.waitFor(async () => (await toasts(s)).includes(text), { what: `the toast "${text}"`, timeout: 60000 });
// A ribbon control, clicked where it is, even when a narrow ribbon moved it into a More menu.
const press = (s, id) => s.execute('document.getElementById(arguments[0]).click(); return null;', id);
const note = (s) => s.execute("return document.getElementById('narration-note').textContent");
const position = (s, what) => s.execute(`const a = ${what}; return a ? a.currentTime : -1;`);

// What the show and its track were in, for a wait that ran out: a slide that never came is told apart from
// a track that stalled, paused or was sought away.
async function showState(s) {
  try {
    return await s.execute(`const a = NarrationPlayback.audio;
      return JSON.stringify({ currentTime: a && a.currentTime, paused: a && a.paused, seeking: a && a.seeking,
        readyState: a && a.readyState, ended: a && a.ended, duration: a && a.duration, drives: NarrationPlayback.drives,
        currentIndex: Viewer.currentIndex, shownIndex: Viewer.shownIndex, settled: Viewer.settled,
        seeks: window.__qvSeeks || null });`);
  } catch (e) {
    return `not readable (${e.message})`;
  }
}

async function waitInShow(s, fn, what, cues) {
  try {
    return await s.waitFor(fn, { what, timeout: 60000 });
  } catch (e) {
    e.message = `${e.message}; the page: ${await showState(s)}; cues ${JSON.stringify(cues)}`;
    throw e;
  }
}

async function openShowTab(s) {
  await s.clickWhenShown('.ribbon-tab[data-tab="show"]', 'the Show tab');
}

test('a track added, timed while it plays, followed by the show and saved with its cues', async () => {
  const deck = path.join(dir, 'Talk.qvnx');
  const track = path.join(dir, 'Narration take.wav');
  writeDeck(deck, 4);
  writeWav(track, 30);
  await withSession({ args: [deck], env: pulseEnv }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
    await s.invoke('set_slide_hidden', { index: 1, hidden: true });
    await openShowTab(s);
    await press(s, 'narration-import');
    await answerFileDialog(s, 'Import Audio', track);
    await s.waitFor(async () => (await note(s)).startsWith('0:30. '), { what: 'the note with the track\'s length', timeout: 60000 });
    assert.equal(await note(s), '0:30. The audio plays and the slides stay until you move them. 3 slides have no cue.');

    // Marks while the track plays: slide 1, then slide 3 (the hidden slide 2 is stepped over), then slide 4.
    await press(s, 'narration-time');
    await s.waitFor(() => s.execute("return !document.getElementById('narration-modal').hidden"), { what: 'the timing editor' });
    assert.equal(await s.execute("return document.getElementById('cue-mark').textContent"), 'Mark slide 1');
    await s.click(await s.find('#cue-play'));
    for (const [at, next] of [[0.2, 'Mark slide 3'], [1.2, 'Mark slide 4'], [2.2, 'Mark slide 4']]) {
      // The scrub bar follows the track: its value is the position in thousandths of the 30 s.
      await s.waitFor(() => s.execute("return Number(document.getElementById('cue-scrub').value) / 1000 * 30 >= arguments[0]", at),
        { what: `the track playing past ${at} s`, timeout: 60000 });
      await s.execute("document.getElementById('cue-mark').focus(); return null;");
      await s.press(' ');
      await s.waitFor(async () => (await s.execute("return document.getElementById('cue-mark').textContent")) === next
        && (await s.execute("return document.getElementById('cue-mark').disabled")) === (at > 2), { what: next });
    }
    const n = await s.invoke('get_narration');
    assert.equal(n.cues[1], null, 'the hidden slide gets no cue');
    assert.ok(n.cues[0] >= 0 && n.cues[0] < n.cues[2] && n.cues[2] < n.cues[3], JSON.stringify(n.cues));
    assert.equal(n.timed, true);
    await s.press('Escape');
    await s.waitFor(() => s.execute("return document.getElementById('narration-modal').hidden"), { what: 'the editor closed' });

    // The show: the prompt offers the audio; the slides change at their cues; Next seeks the track.
    await s.execute('document.body.focus(); return null;');
    await s.press('F5');
    await s.waitFor(() => s.execute("return !document.getElementById('narration-prompt').hidden"), { what: 'the prompt' });
    assert.equal(await s.execute("return document.querySelector('#narration-prompt span').textContent"), 'This deck has audio.');
    const stream = await s.execute('return NarrationPlayback.audio.src');
    assert.match(stream, /^http:\/\/127\.0\.0\.1:\d+\/media\/[0-9a-f]{64}$/);
    const { host } = new URL(stream);
    const head = await ask(stream, { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-type'], 'audio/wav');
    assert.equal(head.headers['content-length'], '480044');
    const part = await ask(stream, { headers: { Range: 'bytes=0-3' } });
    assert.deepEqual([part.status, part.body.toString('latin1'), part.headers['content-range']], [206, 'RIFF', 'bytes 0-3/480044']);
    // Ranges named again and again, or apart, never multiply the track: joined into one part, else the whole.
    const ranges = [
      ['bytes=' + Array(2000).fill('0-').join(','), 200, 480044],
      ['bytes=0-3,2-9', 206, 10],
      ['bytes=0-3,100-103', 200, 480044],
      ['bytes=480044-', 416, null],
    ];
    for (const [range, status, length] of ranges) {
      const r = await ask(stream, { headers: { Range: range } });
      assert.equal(r.status, status, range.slice(0, 20));
      if (length !== null) assert.equal(r.body.length, length, range.slice(0, 20));
    }
    const refused = [
      [await ask(stream, { headers: { Host: `localhost:${new URL(stream).port}` } }), 403],
      [await ask(stream, { headers: { Host: 'example.com' } }), 403],
      [await ask(stream, { method: 'POST' }), 405],
      [await ask(`http://${host}/media/${'0'.repeat(64)}`), 404],
      [await ask(`http://${host}/media/${new URL(stream).pathname.slice(7, 40)}`), 404],
    ];
    assert.deepEqual(refused.map(([r]) => r.status), refused.map(([, want]) => want));
    await s.click(await s.find('#narration-play'));
    await waitInShow(s, () => s.execute('return Viewer.currentIndex === 2'), 'slide 3 at its cue', n.cues);
    assert.ok(await position(s, 'NarrationPlayback.audio') >= n.cues[2] - 0.3);
    await waitInShow(s, () => s.execute('return Viewer.currentIndex === 3 && Viewer.settled'), 'slide 4 at its cue', n.cues);
    // Back by hand while the track plays: the track is sought back, which playing on never does. Where each
    // seek landed, and on which slide, is noted in the page as it happens: playing on from slide 1's cue
    // reaches slide 3 again within a second, sooner than a loaded machine may look twice.
    await s.execute(`window.__qvSeeks = [];
      NarrationPlayback.audio.addEventListener('seeked', (e) => window.__qvSeeks.push([Viewer.currentIndex, e.target.currentTime]));
      return null;`);
    await s.press('Home');
    await waitInShow(s, () => s.execute('return window.__qvSeeks.some(([i, at]) => i === 0 && at < arguments[0])', n.cues[2]),
      'Home seeking the track back', n.cues);
    await waitInShow(s, () => s.execute('return Viewer.settled'), 'the show settled', n.cues);
    // Next by hand on a paused track, from slide 1: only the move itself can seek it to slide 3's cue.
    await s.execute('NarrationPlayback.audio.pause(); return null;');
    await waitInShow(s, () => s.execute('return NarrationPlayback.audio.paused'), 'the track paused', n.cues);
    await s.press('Home');
    await waitInShow(s, () => s.execute('return Viewer.currentIndex === 0 && Viewer.settled'), 'slide 1 again', n.cues);
    await s.press('ArrowRight');
    await waitInShow(s, async () => (await s.execute('return Viewer.currentIndex')) === 2
      && Math.abs((await position(s, 'NarrationPlayback.audio')) - n.cues[2]) < 0.1, 'Next seeking to slide 3\'s cue', n.cues);
    await s.press('Escape');
    await s.waitFor(() => s.execute('return !Viewer.on && NarrationPlayback.audio === null'), { what: 'the show and its sound gone' });
    // The show's end let go of the stream.
    await s.waitFor(async () => (await ask(stream)).status === 404, { what: 'the stream let go' });

    await press(s, 'narration-remove');
    await s.waitFor(() => s.execute("return !document.getElementById('confirm-modal').hidden"), { what: 'the question' });
    assert.equal(await s.execute("return document.getElementById('confirm-title').textContent"), 'Remove the audio and 3 cues?');
    await s.click(await s.find('#confirm-cancel'));
    await s.execute('document.body.focus(); return null;');
    await s.press('Control+S');
    await waitToast(s, 'Saved Talk.qvnx');
  });
  const m = storedManifest(deck);
  assert.equal(m.narration.file, 'audio/Narration_take.wav');
  assert.equal(m.narration.duration_seconds, 30);
  assert.deepEqual(m.slides.map((slide) => typeof slide.cue_seconds), ['number', 'undefined', 'number', 'number']);
  assert.match(dump(deck), /^audio\/Narration_take\.wav: 480044 bytes/m);
});

test('recording from the stand-in microphone, where the engine can record', async () => {
  const deck = path.join(dir, 'Recorded.qvnx');
  writeDeck(deck, 2);
  await withSession({ args: [deck], env: pulseEnv }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
    const formats = await s.execute(`return typeof MediaRecorder === 'undefined' ? []
      : Narration.RECORDING_FORMATS.filter((f) => MediaRecorder.isTypeSupported(f.mime)).map((f) => f.mime);`);
    console.log('# recording formats of this engine:', JSON.stringify(formats));
    await openShowTab(s);
    await press(s, 'narration-record');
    if (formats.length === 0) {
      await waitToast(s, 'This system cannot record audio in a format decks can play.');
      assert.equal((await s.invoke('get_narration')).file, null);
      assert.equal(await s.execute("return document.getElementById('narration-record').hidden"), false);
      return;
    }
    await s.waitFor(async () => (await s.execute('return DeckNarration.recording')) || (await toasts(s)).length > 0,
      { what: 'recording to start or be refused', timeout: 60000 });
    const refused = (await toasts(s)).find((t) => t === 'Vine needs permission to use the microphone.');
    assert.equal(refused, undefined, 'the stand-in microphone is granted under --automation');
    await sleep(3000);
    await press(s, 'narration-stop');
    await s.waitFor(async () => (await toasts(s)).some((t) => /^Recording saved|^The recording is empty/.test(t)),
      { what: 'the recording saved or found empty', timeout: 60000 });
    const n = await s.invoke('get_narration');
    if ((await toasts(s)).includes('The recording is empty')) {
      assert.equal(n.file, null, 'an empty recording sets no track');
      return;
    }
    assert.match(n.file, /^audio\/narration-[a-z0-9]{8}\.(webm|m4a|ogg)$/);
    assert.match(dump(deck), new RegExp('^' + n.file.replace('.', '\\.') + ': \\d+ bytes', 'm'));
  });
});

// Through the page's own bridge: a recording's bytes reach the back end whole, and the track comes back as
// the same bytes, an array below 4096 of them and a Uint8Array from there on.
test('a recording crosses the bridge whole both ways', async () => {
  const deck = path.join(dir, 'Bytes.qvnx');
  writeDeck(deck, 1);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
    const rows = await s.executeAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        const out = [];
        for (const n of [1, 4095, 4096, 300001]) {
          const sent = new Uint8Array(n);
          for (let i = 0; i < n; i += 1) sent[i] = (i * 131 + 7) % 256;
          const name = await QuorShell.core.invoke('save_recording', { bytes: sent, ext: 'wav' });
          await QuorShell.core.invoke('set_narration', { file: name, durationSeconds: null });
          const back = await QuorShell.core.invoke('read_narration_bytes');
          const same = back.length === n && Array.prototype.every.call(back, (v, i) => v === sent[i]);
          out.push([n, back instanceof Uint8Array ? 'Uint8Array' : Array.isArray(back) ? 'Array' : typeof back, same]);
        }
        return out;
      })().then(done, (e) => done(String(e)));`);
    assert.deepEqual(rows, [[1, 'Array', true], [4095, 'Array', true], [4096, 'Uint8Array', true], [300001, 'Uint8Array', true]]);
  });
  assert.match(dump(deck), /^audio\/narration-[a-z0-9]{8}\.wav: 300001 bytes/m);
});

test('a facilitator slide is edited and saved beside its audience slide, kept after a reopen, and removed', async () => {
  const deck = path.join(dir, 'Companion.qvnx');
  writeDeck(deck, 2);
  const before = dump(deck);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
    await openShowTab(s);
    await press(s, 'facilitator-add');
    await s.waitFor(() => s.execute('return Editor.editingFacilitator'), { what: 'the facilitator slide open' });
    assert.equal(await s.displayed(await s.find('#facilitator-band')), true);
    assert.deepEqual(await s.execute("return ['slide-title', 'slide-notes'].map((id) => document.getElementById(id).disabled)"), [true, true]);
    await s.execute(`Editor.setCMValue('body', Editor.getCMValue('body').replace('3 min', '5 min, then questions'));
      Editor.markDirty(); document.body.focus(); return null;`);
    await s.press('Control+S');
    await waitToast(s, 'Facilitator slide saved');
  });
  const saved = dump(deck);
  // The audience slide is as it was; the deck now lists a companion member beside it.
  const slideLines = (text) => text.split('\n').filter((l) => l.startsWith('slide-'));
  assert.deepEqual(slideLines(saved), slideLines(before));
  assert.notEqual(saved, before);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck opened again' });
    const raw = await s.invoke('get_facilitator_slide_raw', { index: 0 });
    assert.match(raw.html, /5 min, then questions/);
    assert.equal(raw.title, 'Slide 1');
    assert.match((await s.invoke('get_slide_raw', { index: 0 })).html, /Heading 1/);
    await openShowTab(s);
    await press(s, 'facilitator-remove');
    await s.waitFor(() => s.execute("return !document.getElementById('confirm-modal').hidden"), { what: 'the question' });
    assert.equal(await s.execute("return document.getElementById('confirm-title').textContent"), 'Delete the facilitator slide?');
    await s.click(await s.find('#confirm-ok'));
    await waitToast(s, 'Facilitator slide removed');
    assert.equal(await s.invoke('get_facilitator_slide_raw', { index: 0 }), null);
  });
});
