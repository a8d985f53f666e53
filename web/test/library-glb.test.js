// The twelve library GLBs the back end writes, read by the Khronos glTF validator: none may carry an error
// or a warning, and the validator must count in each the vertices, triangles, draw calls and materials
// the model is built from. The files come from the program's own writer (quor_write_library_glbs, built
// with the C++ targets; QUOR_WRITE_LIBRARY_GLBS names another copy).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const validator = require('gltf-validator');

const TOOL = process.env.QUOR_WRITE_LIBRARY_GLBS
  || path.join(__dirname, '..', '..', 'build', 'default', 'src', 'model_library', 'quor_write_library_glbs');

// id, vertices, triangles, colours used (one primitive and one material each). Every primitive of a model
// shares its one POSITION accessor, so the validator counts the vertices once per primitive.
const MODELS = [
  ['cube', 24, 12, 1], ['sphere', 1536, 768, 1], ['cylinder', 240, 96, 1], ['cone', 144, 48, 1],
  ['pyramid', 16, 6, 1], ['torus', 1536, 768, 1], ['arrow', 256, 96, 1], ['pin', 918, 450, 1],
  ['person', 680, 340, 3], ['car', 608, 248, 3], ['tree', 288, 104, 2], ['building', 120, 60, 3],
];

test('every library GLB passes the glTF validator with its counts', async (t) => {
  assert.ok(fs.existsSync(TOOL), `${TOOL} is missing: build the target quor_write_library_glbs first`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-library-glb-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync(TOOL, [dir]);
  assert.deepStrictEqual(fs.readdirSync(dir).sort(), MODELS.map(([id]) => `${id}.glb`).sort());
  for (const [id, vertices, triangles, colours] of MODELS) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(path.join(dir, `${id}.glb`))),
      { uri: `${id}.glb`, format: 'glb', writeTimestamp: false, maxIssues: 0 });
    const serious = report.issues.messages.filter((m) => m.severity <= 1);
    assert.deepStrictEqual(serious, [], `${id}: errors or warnings`);
    const { info } = report;
    assert.deepStrictEqual(
      [info.totalVertexCount, info.totalTriangleCount, info.drawCallCount, info.materialCount, info.hasDefaultScene],
      [vertices * colours, triangles, colours, colours, true], id);
  }
});
