// The exports' slide model in the real program: a slide rendered in a sandboxed frame of the page is
// described and scanned there, the description crosses out as a message, and the page maps it and builds a
// PowerPoint package with the writer library it serves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withSession } from './driver.mjs';

const SLIDE = '<!DOCTYPE html><html><head><style>html, body { margin: 0; width: 100%; height: 100%; background: transparent; }'
  + ' .wrap { position: absolute; inset: 0; background: rgb(12, 34, 56); } .wob { animation: wob 1s; }'
  + ' @keyframes wob { from { color: red; } }</style></head><body><div class="wrap">'
  + '<h1 style="margin: 40px">Quarterly <span style="color: rgb(255, 0, 0)">review</span></h1>'
  + '<div style="opacity: 0"><p>hidden words</p></div><p class="wob" style="position: absolute; top: 500px">moving</p>'
  + '<input type="range" min="0" max="100" value="30" style="position: absolute; left: 100px; top: 300px; width: 200px; height: 20px; margin: 0">'
  + '</div></body></html>';

// Runs in the page: the frame gets the slide and the two modules, describes itself and posts the result.
const RUN = `
const [slide, done] = arguments;
(async () => {
  const texts = await Promise.all(['slide-describe.js', 'slide-scan.js'].map((f) => fetch(f).then((r) => r.text())));
  const agent = texts.map((t) => '<script data-qv-agent>' + t.replace(/<\\/script/gi, '<\\\\/script') + '</' + 'script>').join('')
    + '<script data-qv-agent>addEventListener("load", () => parent.postMessage({ qvModelTest: true,'
    + ' described: SlideDescribe.describeSlide(document, { width: 1280, height: 720 }), scan: SlideScan.scanDocument(document) }, "*"));</' + 'script>';
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.style.cssText = 'position: fixed; left: 0; top: 0; width: 1280px; height: 720px; border: 0; opacity: 0.01';
  const got = new Promise((resolve) => addEventListener('message', function on(e) {
    if (e.source === frame.contentWindow && e.data && e.data.qvModelTest) { removeEventListener('message', on); resolve(e.data); }
  }));
  document.body.appendChild(frame);
  frame.srcdoc = slide.replace('</body>', agent + '</body>');
  const { described, scan } = await got;
  frame.remove();
  const mapped = PptxMap.mapSlide(described, { widthIn: 13.333, heightIn: 7.5 });
  mapped.index = 0;
  mapped.slideScan = scan;
  const built = await ExportEngine.buildPptx([mapped], { title: 'Model' });
  const head = Array.from(new Uint8Array(built.data.slice(0, 2)));
  return { described, scan, mapped, stats: built.stats, head, lines: SlideScan.lines(built.stats.slideScan) };
})().then(done, (e) => done({ error: String(e && e.stack || e) }));`;

test('a slide is described in its frame and built into a PowerPoint package by the page', () => withSession({}, async (s) => {
  // The writer library comes in with the page's first PowerPoint export, as the export brings it.
  await s.waitFor(() => s.execute('return typeof EditorLoader === "object" && EditorLoader.loaded && typeof ExportEngine === "object"'),
    { what: 'the page', timeout: 90000 });
  await s.executeAsync('EditorLoader.writers().then(arguments[arguments.length - 1])');
  await s.waitFor(() => s.execute('return typeof PptxGenJS === "function"'), { what: 'the writer library', timeout: 90000 });
  const r = await s.executeAsync(RUN, SLIDE);
  assert.equal(r.error, undefined, r.error);
  const d = r.described;
  assert.equal(d.background, 'rgb(12, 34, 56)');
  const title = d.nodes.find((n) => n.role === 'title');
  assert.equal(title.text, 'Quarterly review');
  assert.deepEqual(title.runs.map((x) => x.color), ['rgb(0, 0, 0)', 'rgb(255, 0, 0)']);
  assert.ok(!d.nodes.some((n) => /hidden/.test(n.text || '')));
  const fill = d.nodes.find((n) => n.id.endsWith('-fill'));
  assert.ok(Math.abs(fill.rect.w - 55.2) < 1e-6, String(fill.rect.w));
  assert.deepEqual(r.scan.rows, { animation: 1, 'form-control': 1 });
  assert.equal(r.mapped.background, '0C2238');
  assert.deepEqual(r.head, [0x50, 0x4b]);
  assert.equal(r.stats.slides, 1);
  assert.deepEqual(r.stats.failed, []);
  assert.deepEqual(r.lines.map((l) => l.id), ['form-control', 'animation']);
}));
