// The rasteriser in the program's own webview: a cleaned snapshot drawn in the one plain frame, with a
// canvas picture in it, is drawn by html2canvas (foreignObject and its own renderer) into a canvas whose
// pixels read back (it is not tainted), its clone frame made and removed without the frame guard refusing
// anything, though the script-free snapshot never fires the load handlers the rasteriser waits for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withSession } from './driver.mjs';

const ANSWER_MS = 60000;

test('html2canvas draws a cleaned snapshot and its pixels read back', () => withSession({}, async (s) => {
  // The rasteriser comes in with the page's first picture of a slide, as an export brings it.
  await s.waitFor(() => s.execute('return typeof EditorLoader === "object" && EditorLoader.loaded'), { what: 'the editor', timeout: ANSWER_MS });
  await s.executeAsync('EditorLoader.writers().then(arguments[arguments.length - 1])');
  await s.waitFor(() => s.execute('return typeof html2canvas === "function" && typeof Snapshot === "object" && typeof DescribePass === "object"'),
    { what: 'the rasteriser and the snapshot module', timeout: ANSWER_MS });
  await s.execute(`
    window.__rasterSteps = [];
    const step = (t) => window.__rasterSteps.push(t);
    const within = (p, ms, what) => Promise.race([p, new Promise((_, no) => setTimeout(() => no(new Error(what + ' did not end')), ms))]);
    (async () => {
      const c = document.createElement('canvas');
      c.width = 40; c.height = 20;
      const g = c.getContext('2d');
      g.fillStyle = '#00ff00'; g.fillRect(0, 0, 40, 20);
      const html = '<!DOCTYPE html><html><head><style>body{margin:0;background:#ff0000}</style></head><body>'
        + '<div style="position:absolute;left:0;top:0;width:100px;height:50px;background:#0000ff"></div>'
        + '<img style="position:absolute;left:200px;top:0;width:40px;height:20px" src="' + c.toDataURL() + '"></body></html>';
      const before = FrameGuard.violations().length;
      const opened = Snapshot.openPlainFrame(html, { w: 320, h: 180 });
      await Promise.all([...opened.doc.images].map((i) => i.decode().catch(() => null)));
      const out = {};
      for (const foreignObjectRendering of [true, false]) {
        try {
          step('drawing ' + foreignObjectRendering);
          const canvas = await within(DescribePass.rasterise(opened.doc.documentElement, { width: 320, height: 180, windowWidth: 320,
            windowHeight: 180, scale: 2, useCORS: true, backgroundColor: null, logging: false, foreignObjectRendering }, 20000), 30000, 'the drawing');
          step('drawn ' + foreignObjectRendering);
          const px = (x, y) => Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data).slice(0, 3).join(',');
          out[foreignObjectRendering ? 'fo' : 'own'] = { w: canvas.width, h: canvas.height, box: px(20, 20),
            page: px(500, 300), picture: px(440, 20), url: canvas.toDataURL('image/jpeg', 0.85).slice(0, 23) };
        } catch (e) {
          out[foreignObjectRendering ? 'fo' : 'own'] = { error: String(e && e.message || e) };
        }
      }
      out.frames = opened.doc.querySelectorAll('iframe').length;
      out.refused = FrameGuard.violations().length - before;
      opened.frame.remove();
      return out;
    })().then((r) => { window.__raster = r; }, (e) => { window.__raster = { error: String(e) }; });
  `);
  const result = await s.waitFor(() => s.execute('return window.__raster || null'), { what: 'the drawing', timeout: ANSWER_MS })
    .catch(async (e) => { throw new Error(e.message + ' after ' + JSON.stringify(await s.execute('return window.__rasterSteps'))); });
  for (const mode of ['fo', 'own']) {
    assert.equal(result[mode].error, undefined, mode + ': ' + result[mode].error);
    assert.deepEqual([result[mode].w, result[mode].h], [640, 360], mode);
    assert.equal(result[mode].box, '0,0,255', mode);
    assert.equal(result[mode].page, '255,0,0', mode);
    assert.equal(result[mode].picture, '0,255,0', mode);
    assert.equal(result[mode].url, 'data:image/jpeg;base64,', mode);
  }
  assert.equal(result.frames, 0, 'the clone frames are gone');
  assert.equal(result.refused, 0, 'the frame guard refused nothing');
}));
