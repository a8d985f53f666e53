import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { withDeck, page, makeExporter, keptBytes, runInPage, sh } from './export-helpers.mjs';

test('smoke', () => withDeck('exp-smoke-', [
  { title: 'One', html: page('<h1 data-qv-role="title">Hello export</h1>') },
  { title: 'Two', html: page('<ul data-qv-role="bullets"><li>Apples</li><li>Pears</li></ul>') },
  { title: 'Three', html: page('<canvas id="c" width="200" height="100"></canvas><p>Drawn</p><script>const g=document.getElementById("c").getContext("2d");g.fillStyle="#f00";g.fillRect(0,0,200,100);</script>') },
], async (s, deck, dir) => {
  await makeExporter(s, { save_export_file: 'window.__exp.written = a.data; return "/x.pdf";', pdf_text_font: 'return null;',
    add_pdf_presentation_features: 'window.__exp.deckIndices = a.deckIndices; return a.data;' });
  const r = await runInPage(s, 'const ex = window.__exp.ex; await ex.showPdfExportModal(); await ex.exportToPdf(); return window.__exp.toasts;');
  console.log(JSON.stringify(r), JSON.stringify(await s.execute('return window.__exp.deckIndices')));
  const file = path.join(dir, 'out.pdf');
  assert.ok(await keptBytes(s, file));
  console.log(sh('pdfinfo', [file]));
  console.log(sh('pdftotext', [file, '-']));
}));
