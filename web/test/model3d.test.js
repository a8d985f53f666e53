// Model3D: the model element's markup, escaped and placed as the viewer needs it.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const M = loadScripts(['model3d.js']).get('Model3D');

test('markup: attributes escaped, placed on the slide or in the flow, never statically', () => {
  const rows = [
    [['models/a"b<c>.glb', {}], '<div data-qv-role="model" data-qv-model="models/a&quot;b&lt;c&gt;.glb" aria-label="3D model: a&quot;b&lt;c&gt;.glb"'
      + ' style="width: 60vmin; height: 42vmin; margin: 2vmin auto; position: relative; display: block;">'
      + '<canvas style="width: 100%; height: 100%; display: block;"></canvas></div>'],
    [['models/cube.glb', { label: 'Cube', onSlide: true, autoRotate: true, width: ' 30vmin ', height: '' }],
      '<div data-qv-role="model" data-qv-model="models/cube.glb" data-qv-model-autorotate="1" aria-label="3D model: Cube"'
      + ' style="width: 30vmin; height: 42vmin; position: absolute; left: calc(50% - (30vmin) / 2); top: calc(50% - (42vmin) / 2); display: block;">'
      + '<canvas style="width: 100%; height: 100%; display: block;"></canvas></div>'],
  ];
  for (const [[path, options], want] of rows) assert.strictEqual(M.markup(path, options), want, path);
});

test('read and apply work on the element in place', () => {
  const attrs = { 'data-qv-role': 'model', 'data-qv-model': 'models/m.glb' };
  const node = {
    style: { width: '10vmin', height: '' },
    getAttribute: (k) => (k in attrs ? attrs[k] : null),
    setAttribute: (k, v) => { attrs[k] = v; },
    removeAttribute: (k) => { delete attrs[k]; },
  };
  assert.deepStrictEqual({ ...M.read(node) }, { path: 'models/m.glb', autoRotate: false, width: '10vmin', height: '42vmin' });
  assert.strictEqual(M.apply(node, { height: '20vmin', autoRotate: true }), true);
  assert.deepStrictEqual([node.style.width, node.style.height, attrs['data-qv-model-autorotate']], ['10vmin', '20vmin', '1']);
  M.apply(node, { autoRotate: false });
  assert.strictEqual(attrs['data-qv-model-autorotate'], undefined);
  const other = { getAttribute: () => null };
  assert.strictEqual(M.read(other), null);
  assert.strictEqual(M.apply(other, { width: '1vmin' }), false);
});
