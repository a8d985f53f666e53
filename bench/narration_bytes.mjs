// How fast a narration track crosses the real page bridge, and how soon a show's audio starts: in the real
// program driven by WebKitWebDriver, a 60 MB WAV recording is saved with save_recording (page -> back end)
// and read back with read_narration_bytes (back end -> page), best of 3 each, beside the command interface's
// own floor for byte arrays (bench_byte_arrays, run in the same run: decoding a call's array and writing an
// answer's). Targets: each way at least 50 % of the floor. Then, in a deck whose track plays on its own,
// from the show's start (what F5 calls) to the track's first time update, best of 3; target at most 1 s.
// An audio server of its own with a null sink stands in for a sound card. Run after building quorvine and
// bench_byte_arrays:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node bench/narration_bytes.mjs
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, withSession } from '../web/test/e2e/driver.mjs';
import { sleep } from './bench-util.mjs';

const MEGABYTES = 60;
const RUNS = 3;
const BYTE_TARGET = 0.5;
const START_TARGET_MS = 1000;

function floor() {
  const binary = process.env.QUORVINE_BENCH_BYTE_ARRAYS || path.join(ROOT, 'build/default/bench/bench_byte_arrays');
  const out = execFileSync(binary, { encoding: 'utf8' });
  const figure = (label) => {
    const line = out.split('\n').find((l) => l.startsWith(label));
    if (!line) throw new Error(`bench_byte_arrays printed no "${label}" line`);
    return Number(/([\d.]+) MB\/s of bytes/.exec(line)[1]);
  };
  return { in: figure('decode: call payload -> bytes argument'), out: figure('encode: append_byte_array') };
}

async function startPulse(dir) {
  const runtime = path.join(dir, 'pulse');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const socket = path.join(runtime, 'native');
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--use-pid-file=no',
    '-L', 'module-null-sink', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: runtime, PULSE_RUNTIME_PATH: runtime }, stdio: 'ignore' });
  const end = Date.now() + 30000;
  while (!fs.existsSync(socket) && Date.now() < end) await sleep(100);
  if (!fs.existsSync(socket)) throw new Error('the audio server did not start');
  return { server, env: { PULSE_SERVER: `unix:${socket}` } };
}

function writeDeck(folder) {
  fs.mkdirSync(folder);
  const manifest = { version: '1.0.0', title: 'Bench', slides: [0, 1].map((i) => ({ index: i, file: `s${i}.html`, title: `S${i}` })) };
  fs.writeFileSync(path.join(folder, 'manifest.json'), JSON.stringify(manifest));
  for (const i of [0, 1]) fs.writeFileSync(path.join(folder, `s${i}.html`), `<!DOCTYPE html><html><body><h1>Slide ${i + 1}</h1></body></html>`);
}

// Each step is a script of its own: one 60 MB crossing can take a while on a loaded machine.
const MAKE_SCRIPT = `
const n = ${MEGABYTES} * 1000 * 1000;
const rate = 8000;
const bytes = new Uint8Array(n);
const view = new DataView(bytes.buffer);
const text = (at, s) => { for (let i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
text(0, 'RIFF'); view.setUint32(4, n - 8, true); text(8, 'WAVEfmt '); view.setUint32(16, 16, true);
view.setUint16(20, 1, true); view.setUint16(22, 1, true); view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true);
view.setUint16(32, 2, true); view.setUint16(34, 16, true); text(36, 'data'); view.setUint32(40, n - 44, true);
for (let i = 44; i + 1 < n; i += 2) view.setInt16(i, Math.round(500 * Math.sin(i / 12)), true);
window.__benchTrack = bytes;
return (n - 44) / (rate * 2);`;

const SAVE_SCRIPT = `
const done = arguments[arguments.length - 1];
const t0 = performance.now();
QuorShell.core.invoke('save_recording', { bytes: window.__benchTrack, ext: 'wav' })
  .then((name) => done({ ms: performance.now() - t0, name }), (e) => done({ error: String(e) }));`;

const READ_SCRIPT = `
const done = arguments[arguments.length - 1];
const t0 = performance.now();
QuorShell.core.invoke('read_narration_bytes').then((back) => {
  const ms = performance.now() - t0;
  done(back.length === window.__benchTrack.length ? { ms } : { error: 'read_narration_bytes answered ' + back.length + ' bytes' });
}, (e) => done({ error: String(e) }));`;

// Armed before F5 is pressed: the press's moment, then the track's first time update.
const ARM_SCRIPT = `
window.__benchStart = null;
window.__benchFirst = null;
window.addEventListener('keydown', (e) => { if (e.key === 'F5' && window.__benchStart === null) window.__benchStart = performance.now(); },
  { capture: true, once: true });
const watch = () => {
  const a = NarrationPlayback.audio;
  if (!a) return setTimeout(watch, 0);
  a.addEventListener('timeupdate', () => { window.__benchFirst = performance.now(); }, { once: true });
  return undefined;
};
watch();
return null;`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-narration-'));
let pulse = null;
try {
  const base = floor();
  pulse = await startPulse(dir);
  const deck = path.join(dir, 'deck');
  writeDeck(deck);
  await withSession({ args: [deck], env: pulse.env }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
    await s.waitFor(() => s.execute("return typeof Editor !== 'undefined' && currentMode === 'editor'"), { what: 'the editor' });
    const seconds = await s.execute(MAKE_SCRIPT);
    const timed = async (script) => {
      const r = await s.executeAsync(script);
      if (r.error) throw new Error(r.error);
      return r;
    };
    const bytes = { save: Infinity, read: Infinity };
    let name = null;
    for (let r = 0; r < RUNS; r++) {
      const saved = await timed(SAVE_SCRIPT);
      bytes.save = Math.min(bytes.save, saved.ms);
      name = saved.name;
    }
    await s.invoke('set_narration', { file: name, durationSeconds: seconds });
    await s.invoke('set_narration_autoplay', { autoplay: true });
    for (let r = 0; r < RUNS; r++) bytes.read = Math.min(bytes.read, (await timed(READ_SCRIPT)).ms);
    const mbps = (ms) => MEGABYTES / (ms / 1000);
    const saveRate = mbps(bytes.save);
    const readRate = mbps(bytes.read);
    console.log(`floor (bench_byte_arrays): decode ${base.in.toFixed(1)} MB/s, encode ${base.out.toFixed(1)} MB/s`);
    console.log(`save_recording, ${MEGABYTES} MB page -> back end     ${saveRate.toFixed(1)} MB/s (${bytes.save.toFixed(0)} ms), `
      + `${((saveRate / base.in) * 100).toFixed(0)} % of the floor (target ${BYTE_TARGET * 100} %)`);
    console.log(`read_narration_bytes, ${MEGABYTES} MB back end -> page ${readRate.toFixed(1)} MB/s (${bytes.read.toFixed(0)} ms), `
      + `${((readRate / base.out) * 100).toFixed(0)} % of the floor (target ${BYTE_TARGET * 100} %)`);
    const starts = [];
    for (let r = 0; r < RUNS; r++) {
      await s.execute(ARM_SCRIPT);
      await s.execute('document.body.focus(); return null;');
      await s.press('F5');
      await s.waitFor(() => s.execute('return window.__benchFirst !== null'), { what: 'the track\'s first time update', timeout: 60000 })
        .catch(async (e) => {
          const a = await s.execute(`const a = NarrationPlayback.audio; return JSON.stringify(a && { paused: a.paused,
            readyState: a.readyState, networkState: a.networkState, error: a.error && a.error.code, currentTime: a.currentTime,
            prompt: !document.getElementById('narration-prompt').hidden });`).catch(() => 'unreadable');
          throw new Error(`${e.message} (run ${r + 1}; the audio: ${a})`);
        });
      starts.push(await s.execute('return window.__benchFirst - window.__benchStart'));
      await s.press('Escape');
      await s.waitFor(() => s.execute('return !Viewer.on'), { what: 'the show left' });
    }
    const start = Math.min(...starts);
    console.log(`show start to the track's first time update            ${start.toFixed(0)} ms `
      + `(runs ${starts.map((m) => m.toFixed(0)).join(', ')}; target at most ${START_TARGET_MS} ms)`);
  });
} finally {
  if (pulse && pulse.server.exitCode === null) pulse.server.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
}
