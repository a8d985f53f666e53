// QvModel, the slide model viewer's reading half: GLB chunks, accessors held to their bytes, the node
// graph, primitives in world space and computed normals.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const Q = loadScripts(['qv-model.js']).get('QvModel');

// A GLB of a JSON document and a binary chunk, each padded as the format wants (JSON with spaces).
function glb(json, bin = new Uint8Array(0), { version = 2, lengthDelta = 0 } = {}) {
  let text = Buffer.from(JSON.stringify(json));
  const jsonLen = Math.ceil(text.length / 4) * 4;
  text = Buffer.concat([text, Buffer.alloc(jsonLen - text.length, 0x20)]);
  const binLen = Math.ceil(bin.length / 4) * 4;
  const out = Buffer.alloc(12 + 8 + jsonLen + (bin.length ? 8 + binLen : 0));
  out.writeUInt32LE(0x46546C67, 0);
  out.writeUInt32LE(version, 4);
  out.writeUInt32LE(out.length + lengthDelta, 8);
  out.writeUInt32LE(jsonLen, 12);
  out.writeUInt32LE(0x4E4F534A, 16);
  text.copy(out, 20);
  if (bin.length) {
    out.writeUInt32LE(binLen, 20 + jsonLen);
    out.writeUInt32LE(0x004E4942, 24 + jsonLen);
    Buffer.from(bin.buffer, bin.byteOffset, bin.byteLength).copy(out, 28 + jsonLen);
  }
  return new Uint8Array(out);
}

const floats = (...v) => new Uint8Array(new Float32Array(v).buffer);
const plain = (v) => JSON.parse(JSON.stringify(v));

// One triangle in the plane z = 0, counter-clockwise seen from +z.
const TRIANGLE = floats(0, 0, 0, 1, 0, 0, 0, 1, 0);
function triangleDoc(extra = {}) {
  return {
    asset: { version: '2.0' },
    buffers: [{ byteLength: TRIANGLE.length }],
    bufferViews: [{ buffer: 0, byteLength: TRIANGLE.length }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3' }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
    nodes: [{ mesh: 0 }],
    scenes: [{ nodes: [0] }],
    ...extra,
  };
}

test('parseGLB reads chunks and refuses what is not a GLB or runs past its bytes', () => {
  const good = glb({ asset: { version: '2.0' } }, new Uint8Array([1, 2, 3, 4]));
  const parsed = Q.parseGLB(good);
  assert.deepStrictEqual(plain(parsed.json), { asset: { version: '2.0' } });
  assert.deepStrictEqual(Array.from(parsed.bin), [1, 2, 3, 4]);

  const truncated = good.slice(0, good.length - 2);
  const lyingChunk = good.slice();
  new DataView(lyingChunk.buffer).setUint32(12, 0x7FFFFFF0, true);
  const rows = [
    [new Uint8Array([1, 2, 3]), 'not a GLB file'],
    [new TextEncoder().encode('{"asset":{}}xxxxxxxxx'), 'not a GLB file'],
    [glb({}, undefined, { version: 1 }), 'unsupported GLB version 1'],
    [lyingChunk, 'a GLB chunk runs past the end of the file'],
    [truncated, 'a GLB chunk runs past the end of the file'],
    [good.slice(0, 12), 'GLB has no JSON chunk'],
  ];
  for (const [bytes, message] of rows) assert.throws(() => Q.parseGLB(bytes), { message }, message);
  // A header that claims less than the file holds ends the walk there.
  const short = glb({ a: 1 }, new Uint8Array([9, 9, 9, 9]), { lengthDelta: -12 });
  assert.strictEqual(Q.parseGLB(short).bin, null);
});

test('readAccessor copies, strides and is held to the bytes the file has', () => {
  const bin = new Uint8Array([1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0]);
  const json = {
    bufferViews: [{ buffer: 0, byteOffset: 0, byteLength: 12 }, { buffer: 0, byteLength: 12, byteStride: 4 },
      { buffer: 0, byteOffset: 8, byteLength: 100 }],
    accessors: [
      { bufferView: 0, componentType: 5123, count: 6, type: 'SCALAR' },
      { bufferView: 1, componentType: 5123, count: 3, type: 'SCALAR' },
      { bufferView: 0, byteOffset: 2, componentType: 5123, count: 6, type: 'SCALAR' },
      { componentType: 5126, count: 2, type: 'VEC3' },
      { componentType: 5126, count: 1e9, type: 'VEC3' },
      { bufferView: 0, componentType: 5126, count: 1, type: 'MAT9' },
      { bufferView: 2, componentType: 5121, count: 1, type: 'SCALAR' },
      { bufferView: 0, componentType: 5123, count: -1, type: 'SCALAR' },
    ],
  };
  const read = (i) => Array.from(Q.readAccessor(json, [bin], i));
  assert.deepStrictEqual(read(0), [1, 2, 3, 4, 5, 6]);
  assert.deepStrictEqual(read(1), [1, 3, 5]);
  assert.deepStrictEqual(read(3), [0, 0, 0, 0, 0, 0]);
  const refusals = [
    [2, 'accessor 2 runs past its data'],
    [4, 'accessor 4 is larger than the file'],
    [5, 'unsupported accessor layout'],
    [6, 'buffer view 2 runs past its buffer'],
    [7, 'accessor 7 has no valid count'],
    [9, 'accessor 9 is missing'],
  ];
  for (const [i, message] of refusals) assert.throws(() => Q.readAccessor(json, [bin], i), { message }, message);
});

test('flattenNodes bakes the hierarchy and steps over a cycle', () => {
  const json = {
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [
      { mesh: 0, translation: [1, 0, 0], children: [1] },
      { mesh: 1, scale: [2, 2, 2], children: [0] },
    ],
  };
  const entries = Q.flattenNodes(json);
  assert.deepStrictEqual(plain(entries.map((e) => e.mesh)), [0, 1]);
  assert.deepStrictEqual(plain(entries[1].matrix), [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1]);
  // A chain deeper than the call stack still reads; without scenes every node is a root.
  assert.deepStrictEqual(plain(Q.flattenNodes({ nodes: [{ mesh: 3 }, { mesh: 4 }] }).map((e) => e.mesh)), [3, 4]);
  const chain = { scenes: [{ nodes: [0] }], nodes: Array.from({ length: 20000 }, (_, i) => (i + 1 < 20000 ? { children: [i + 1] } : { mesh: 0 })) };
  assert.strictEqual(Q.flattenNodes(chain).length, 1);
  // A graph that shares its children over and over is refused rather than walked for ever.
  const wide = { scenes: [{ nodes: [0] }], nodes: Array.from({ length: 40 }, (_, i) => ({ mesh: 0, children: i < 39 ? [i + 1, i + 1] : [] })) };
  assert.throws(() => Q.flattenNodes(wide), { message: 'the scene has too many nodes' });
});

test('buildPrimitives: world positions, normals, colours and what cannot be drawn', () => {
  const moved = triangleDoc({ nodes: [{ mesh: 0, translation: [0, 0, 5], rotation: [0, 1, 0, 0] }] });
  const { prims, bounds } = Q.buildPrimitives(moved, [TRIANGLE]);
  assert.strictEqual(prims.length, 1);
  assert.deepStrictEqual(Array.from(prims[0].positions).map((v) => Math.round(v * 1e6) / 1e6 + 0), [0, 0, 5, -1, 0, 5, 0, 1, 5]);
  // Turned half way round y, the face (and its computed normal) looks along -z.
  assert.deepStrictEqual(Array.from(prims[0].normals).map((v) => Math.round(v) + 0), [0, 0, -1, 0, 0, -1, 0, 0, -1]);
  assert.deepStrictEqual(plain(bounds.max).map((v) => Math.round(v * 1e6) / 1e6), [0, 1, 5]);
  assert.deepStrictEqual(plain(prims[0].colour), [0.82, 0.84, 0.88, 1]);

  // Unmoved, the stored vertices and normals are drawn as they are (the vertex shader gives the normals
  // their unit length); moved, the normals are turned and normalised here.
  const withNormals = (n, nodes) => {
    const bin = new Uint8Array([...TRIANGLE, ...floats(...n)]);
    const doc = triangleDoc({
      bufferViews: [{ buffer: 0, byteLength: 36 }, { buffer: 0, byteOffset: 36, byteLength: 36 }],
      accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3' }, { bufferView: 1, componentType: 5126, count: 3, type: 'VEC3' }],
      meshes: [{ primitives: [{ attributes: { POSITION: 0, NORMAL: 1 } }] }],
      ...(nodes ? { nodes } : {}),
    });
    return Q.buildPrimitives(doc, [bin]);
  };
  const long = [0, 0, 0.5, 0, 0, 1, 0, 0, 3];
  for (const [stored, nodes, drawn, max] of [
    [[0, 0, 1, 0, 1, 0, 1, 0, 0], null, [0, 0, 1, 0, 1, 0, 1, 0, 0], [1, 1, 0]],
    [long, null, long, [1, 1, 0]],
    [long, [{ mesh: 0, scale: [2, 2, 2] }], [0, 0, 1, 0, 0, 1, 0, 0, 1], [2, 2, 0]],
  ]) {
    const built = withNormals(stored, nodes);
    assert.deepStrictEqual(Array.from(built.prims[0].normals), drawn);
    assert.deepStrictEqual([plain(built.bounds.min), plain(built.bounds.max)], [[0, 0, 0], max]);
  }
  assert.deepStrictEqual(Array.from(withNormals(long).prims[0].positions), [0, 0, 0, 1, 0, 0, 0, 1, 0]);

  const coloured = triangleDoc({
    materials: [{ pbrMetallicRoughness: { baseColorFactor: [1, 0, 0, 0.5] }, doubleSided: true }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, material: 0, indices: 1 }, { attributes: { POSITION: 0 }, mode: 1 }] }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3' }, { bufferView: 1, componentType: 5121, count: 3, type: 'SCALAR' }],
    bufferViews: [{ buffer: 0, byteLength: 36 }, { buffer: 1, byteLength: 3 }],
  });
  const built = Q.buildPrimitives(coloured, [TRIANGLE, new Uint8Array([0, 1, 2])]);
  assert.strictEqual(built.prims.length, 1, 'a line primitive is skipped');
  assert.deepStrictEqual(Array.from(built.prims[0].indices), [0, 1, 2]);
  assert.strictEqual(built.prims[0].doubleSided, true);

  const badIndex = triangleDoc({
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3' }, { bufferView: 1, componentType: 5121, count: 3, type: 'SCALAR' }],
    bufferViews: [{ buffer: 0, byteLength: 36 }, { buffer: 1, byteLength: 3 }],
  });
  assert.throws(() => Q.buildPrimitives(badIndex, [TRIANGLE, new Uint8Array([0, 1, 200])]), { message: 'an index points past the vertices' });
  assert.throws(() => Q.buildPrimitives({ meshes: [], nodes: [] }, []), { message: 'the model has no drawable geometry' });
});

test('buildPrimitives on a large mesh: bounds of every vertex, stored normals kept, every index checked', () => {
  // An odd count, so that the bounds' two-vertex steps leave one over; the extremes at the first vertices,
  // a middle one and the last, on either side of a pair.
  const count = 5001;
  const mesh = ({ badIndexAt = -1 } = {}) => {
    const pos = new Float32Array(count * 3).map((_, i) => Math.sin(i) / 2);
    pos.set([-5, 0, 0], 0); pos.set([0, -4, 8], 3); pos.set([0, 7, 0], 3 * 3000); pos.set([3, 0, -9], 3 * (count - 1));
    const ns = new Float32Array(count * 3);
    for (let v = 0; v < count; v++) ns.set([0.6, 0, v % 7 ? 0.805 : 2], v * 3);
    const idx = Uint32Array.from({ length: 3 * count }, (_, i) => i % count);
    if (badIndexAt >= 0) idx[badIndexAt] = count;
    const bin = new Uint8Array([...new Uint8Array(pos.buffer), ...new Uint8Array(ns.buffer), ...new Uint8Array(idx.buffer)]);
    const doc = triangleDoc({
      bufferViews: [{ buffer: 0, byteLength: pos.byteLength }, { buffer: 0, byteOffset: pos.byteLength, byteLength: ns.byteLength },
        { buffer: 0, byteOffset: 2 * pos.byteLength, byteLength: idx.byteLength }],
      accessors: [{ bufferView: 0, componentType: 5126, count, type: 'VEC3' }, { bufferView: 1, componentType: 5126, count, type: 'VEC3' },
        { bufferView: 2, componentType: 5125, count: idx.length, type: 'SCALAR' }],
      meshes: [{ primitives: [{ attributes: { POSITION: 0, NORMAL: 1 }, indices: 2 }] }],
    });
    return { build: () => Q.buildPrimitives(doc, [bin]), stored: ns };
  };
  const { build, stored } = mesh();
  const { prims, bounds } = build();
  assert.deepStrictEqual([plain(bounds.min), plain(bounds.max)], [[-5, -4, -9], [3, 7, 8]]);
  assert.deepStrictEqual(Array.from(prims[0].normals), Array.from(stored));
  for (const badIndexAt of [0, 7501, 7502, 7503, 14000, 3 * count - 1]) {
    assert.throws(mesh({ badIndexAt }).build, { message: 'an index points past the vertices' }, `bad index at ${badIndexAt}`);
  }
});

test('computeNormals sums face normals and leaves a lone point at zero', () => {
  const pos = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 9, 9, 9]);
  const n = Array.from(Q.computeNormals(pos, new Uint32Array([0, 1, 2, 0, 3, 1])));
  const r = n.map((v) => Math.round(v * 1000) / 1000 + 0);
  assert.deepStrictEqual(r.slice(0, 3), [0, 0.707, 0.707]);
  assert.deepStrictEqual(r.slice(6, 9), [0, 0, 1]);
  assert.deepStrictEqual(r.slice(12, 15), [0, 0, 0]);
});

test('the viewer script can be put inline in a page', () => {
  const text = require('node:fs').readFileSync(require('node:path').join(__dirname, '..', 'qv-model.js'), 'utf8');
  assert.ok(!/<\/script/i.test(text));
  assert.ok(!/<!--/.test(text));
});
