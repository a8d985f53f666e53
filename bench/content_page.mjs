// The page's content modules on large inputs, each beside a peer doing the same job in the same run:
// Equations.toMathML over the presets and a 200 KB source against temml, and over sources from 64 KiB to
// 4 MiB (the ratio per doubling; a linear parser stays near 2); QvModel reading a GLB of a million vertices
// against glTF-Transform reading the same bytes; Charts reading a 2 MiB CSV against python's csv module.
// Run: node bench/content_page.mjs
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import v8 from 'node:v8';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

// In this script's own realm, as a page runs them: a separate vm context would make every global lookup
// (String, Number, Math) go through its interceptors and measure those instead.
const WEB = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'web');
globalThis.window = globalThis;
for (const f of ['equations.js', 'qv-model.js', 'shell/charts.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(WEB, f), 'utf8'), { filename: f });
}
const { Equations, QvModel, Charts } = globalThis;
const require = createRequire(import.meta.url);
const temml = require('temml');
const { WebIO } = require('@gltf-transform/core');

// Each run starts on a collected heap, so that one run's garbage is not cleared on the next one's time.
v8.setFlagsFromString('--expose-gc');
const collect = vm.runInNewContext('gc');

// The sorted times of a few runs after one to warm up; fn may be async.
async function timings(fn, runs) {
  await fn();
  const times = [];
  for (let i = 0; i < runs; i++) {
    collect();
    const t0 = process.hrtime.bigint();
    await fn();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return times.sort((a, b) => a - b);
}
const median = async (fn, runs = 5) => (await timings(fn, runs))[runs >> 1];
const versus = (ours, peer) => `${ours.toFixed(1)} ms; ${peer.name}: ${peer.ms.toFixed(1)} ms (×${(ours / peer.ms).toFixed(2)})`;

// ---- equations ----
// Both results are made flat (a string built by concatenation stays a rope until read), as the page's
// next step, putting the markup into the element, would.
const flat = (s) => s.charCodeAt(s.length >> 1);
const presetsOf = (render) => () => { for (let i = 0; i < 1000; i++) for (const p of Equations.PRESETS) flat(render(p.source)); };
const ours = (s) => Equations.toMathML(s);
const theirs = (s) => temml.renderToString(s, { displayMode: true });
console.log(`toMathML: the ten presets ×1000 ${versus(await median(presetsOf(ours)), { name: 'temml', ms: await median(presetsOf(theirs)) })}`);
const unit = '\\frac{a_{1}}{b^{2}} + \\sqrt{x} \\cdot \\alpha - \\text{rate} ';
const source = (bytes) => unit.repeat(Math.ceil(bytes / unit.length));
const big = source(200 * 1000);
console.log(`toMathML: a 200 KB source ${versus(await median(() => flat(ours(big))), { name: 'temml', ms: await median(() => flat(theirs(big))) })}`);
for (const shape of ['flat', 'nested']) {
  // The growth is read from the best of seven runs (other processes on the machine only ever add time,
  // and a shared machine's load swings a single step's median by half), with the medians beside them.
  let before = null, first = null;
  const row = [];
  for (let kib = 64; kib <= 4096; kib *= 2) {
    const text = shape === 'flat' ? source(kib * 1024) : '{'.repeat(kib * 512) + 'x' + '}'.repeat(kib * 512);
    const times = await timings(() => flat(Equations.toMathML(text)), 7);
    const ms = times[0];
    row.push(`${kib} KiB ${ms.toFixed(1)} ms${before ? ` (×${(ms / before).toFixed(2)})` : ''} [median ${times[3].toFixed(1)}]`);
    before = ms;
    first ??= ms;
  }
  console.log(`toMathML ${shape}, best of 7: ${row.join(', ')}; ×${((before / first) ** (1 / 6)).toFixed(2)} per doubling overall`);
}

// ---- a GLB of a million vertices ----
function bigGlb(vertices) {
  const pos = new Float32Array(vertices * 3);
  for (let i = 0; i < pos.length; i++) pos[i] = Math.sin(i);
  const normals = new Float32Array(vertices * 3).fill(0.577);
  const indices = new Uint32Array(vertices);
  for (let i = 0; i < vertices; i++) indices[i] = i;
  const bin = Buffer.concat([Buffer.from(pos.buffer), Buffer.from(normals.buffer), Buffer.from(indices.buffer)]);
  const p = pos.byteLength;
  const json = {
    asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0] }], nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0, NORMAL: 1 }, indices: 2 }] }],
    buffers: [{ byteLength: bin.length }],
    bufferViews: [{ buffer: 0, byteLength: p }, { buffer: 0, byteOffset: p, byteLength: p }, { buffer: 0, byteOffset: 2 * p, byteLength: indices.byteLength }],
    accessors: [{ bufferView: 0, componentType: 5126, count: vertices, type: 'VEC3' },
      { bufferView: 1, componentType: 5126, count: vertices, type: 'VEC3' }, { bufferView: 2, componentType: 5125, count: vertices, type: 'SCALAR' }],
  };
  let text = Buffer.from(JSON.stringify(json));
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);
  const out = Buffer.alloc(28 + text.length + bin.length);
  out.writeUInt32LE(0x46546C67, 0); out.writeUInt32LE(2, 4); out.writeUInt32LE(out.length, 8);
  out.writeUInt32LE(text.length, 12); out.writeUInt32LE(0x4E4F534A, 16); text.copy(out, 20);
  out.writeUInt32LE(bin.length, 20 + text.length); out.writeUInt32LE(0x004E4942, 24 + text.length); bin.copy(out, 28 + text.length);
  return new Uint8Array(out);
}
const glb = bigGlb(1000000);
const glbMs = await median(() => {
  const { json, bin } = QvModel.parseGLB(glb);
  QvModel.buildPrimitives(json, [bin]);
});
const io = new WebIO();
const transformMs = await median(() => io.readBinary(glb));
console.log(`QvModel.parseGLB + buildPrimitives, 1,000,000 vertices: ${versus(glbMs, { name: 'glTF-Transform readBinary', ms: transformMs })}`);

// ---- a 2 MiB CSV ----
const lines = ['Month,Rain,Flow,Notes'];
for (let i = 0; lines.join('\n').length < 2 * 1024 * 1024 - 64; i++) {
  for (let k = 0; k < 1000; k++) lines.push(`M${i}-${k},${(k * 1.5).toFixed(2)},${k},"note, ${k} ""q"""`);
}
const csv = lines.join('\n').slice(0, 2 * 1024 * 1024);
const csvMs = await median(() => {
  const recs = Charts.toRecords(Charts.parseCsv(csv));
  Charts.buildSeries(recs, { type: 'line', x: 'Month', y: ['Rain', 'Flow'] });
});
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-csv-'));
const file = path.join(dir, 'data.csv');
fs.writeFileSync(file, csv);
const py = execFileSync('python3', ['-c', `
import csv, sys, time
times = []
for _ in range(5):
    t0 = time.perf_counter()
    with open(sys.argv[1], newline='') as f:
        rows = list(csv.reader(f))
    times.append((time.perf_counter() - t0) * 1000)
print(sorted(times)[2])`, file], { encoding: 'utf8' });
fs.rmSync(dir, { recursive: true, force: true });
console.log(`Charts.parseCsv + buildSeries, 2 MiB: ${csvMs.toFixed(1)} ms; python csv: ${Number(py).toFixed(1)} ms`);
