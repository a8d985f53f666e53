// The exporter's PDF commands in a plain browser over a stand-in back end, with slides rendered in real
// isolated frames: the dialog offers the deck's own size, a conversion writes notes pages and names the
// notes lines it had to leave out, pages asked for that the deck lacks fail with its slide count, the
// notice says what the file carries when the font and the presentation pass are missing, and every page
// picture is JPEG on white, from the JPEG worker or, without a working one, from the page.
import test from 'node:test';
import assert from 'node:assert';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openBrowser } from './harness.mjs';

const SIZES = [
  { label: '1440p (2560 \u00d7 1440)', width: 2560, height: 1440, mmWidth: 677.333, mmHeight: 381 },
  { label: '1080p (1920 \u00d7 1080)', width: 1920, height: 1080, mmWidth: 508, mmHeight: 285.75 },
  { label: 'A4 Portrait', width: 794, height: 1122, mmWidth: 210, mmHeight: 297 },
];

// Makes window.ex over a back end answering from `deck`: {slides: [{html, notes?, transition?}], size, narration}.
async function exporterOn(page, deck) {
  await page.evaluate(([d, sizes]) => {
    const back = window.back = { written: null, saved: null, calls: [], toasts: [] };
    const answers = {
      save_presentation: () => null,
      get_total_slides: () => d.slides.length,
      get_slide: (a) => d.slides[a.index].html,
      get_slide_info: (a) => ({ title: 'S', notes: d.slides[a.index].notes || null, transition: d.slides[a.index].transition || null }),
      get_slide_size: () => d.size || null,
      get_narration: () => ({ file: d.narration || null }),
      pdf_text_font: () => { throw new Error('no font here'); },
      add_pdf_presentation_features: () => { throw new Error('no pass here'); },
      write_granted_export: (a) => { back.written = a; return a.path; },
      save_export_file: (a) => { back.saved = a; return '/chosen/' + a.defaultName; },
    };
    const invoke = async (cmd, args) => {
      back.calls.push(cmd);
      if (!answers[cmd]) throw new Error('Command ' + cmd + ' not found');
      return answers[cmd](args || {});
    };
    window.ex = Exporter.createExporter({ invoke, el: (id) => document.getElementById(id), log: () => {},
      toast: (m, t) => back.toasts.push([t, m]), markClean: () => back.calls.push('markClean'), showSaveStatus() {},
      saveCurrentSlide: async () => true, isDirty: () => false, getPresentation: () => ({ title: 'Talk' }), pdfSizes: sizes });
  }, [deck, SIZES]);
}

const slide = (body) => '<!DOCTYPE html><html><head><style>body{margin:0;font-family:sans-serif}</style></head><body>' + body + '</body></html>';

test('the exporter\'s PDF commands', async (t) => {
  const b = await openBrowser();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-exporter-'));
  try {
    const page = await b.page('index.html');
    await page.waitForFunction(() => typeof Exporter === 'object' && typeof RenderFrame === 'object');

    await t.test('the dialog opens on the deck\'s own size', async () => {
      const cases = [
        ['a 4:3 deck', { mode: 'fixed', preset: 'custom', width: 1024, height: 768 }, null,
          { select: 'custom', w: '1024', h: '768', custom: true, warning: true, size: { pxW: 1024, pxH: 768 } }],
        ['a 1080p deck', { mode: 'fixed', preset: 'custom', width: 1920, height: 1080 }, 'audio/track.mp3',
          { select: '1', w: '1920', h: '1080', custom: false, warning: false, size: { pxW: 1920, pxH: 1080 } }],
        ['no size', null, null, { select: '1', w: '1920', h: '1080', custom: false, warning: true, size: { pxW: 1920, pxH: 1080 } }],
      ];
      for (const [what, size, narration, want] of cases) {
        await exporterOn(page, { slides: [], size, narration });
        const got = await page.evaluate(async () => {
          await window.ex.showPdfExportModal();
          const $ = (id) => document.getElementById(id);
          const s = window.ex.getPdfExportSize();
          const out = { select: $('pdf-export-size').value, w: $('pdf-export-width').value, h: $('pdf-export-height').value,
            custom: !$('pdf-export-custom').hidden, warning: $('pdf-export-warning').hidden, size: { pxW: s.pxW, pxH: s.pxH },
            shown: !$('pdf-export-modal').hidden, title: $('pdf-export-title').textContent };
          $('pdf-export-cancel').click();
          out.closed = $('pdf-export-modal').hidden;
          return out;
        });
        assert.deepStrictEqual(got, { ...want, shown: true, title: 'Export as PDF', closed: true }, what);
      }
      // A custom width left empty is 1920 wide.
      const empty = await page.evaluate(() => {
        document.getElementById('pdf-export-size').value = 'custom';
        document.getElementById('pdf-export-width').value = '';
        document.getElementById('pdf-export-height').value = '600';
        const s = window.ex.getPdfExportSize();
        return [s.pxW, s.pxH, Math.round(s.mmW * 1000) / 1000];
      });
      assert.deepStrictEqual(empty, [1920, 600, 508]);
    });

    await t.test('a conversion writes notes pages and names the notes lines it left out', async () => {
      const long = Array.from({ length: 80 }, (_, i) => 'Line ' + (i + 1) + ' of what to say.').join('\n');
      await exporterOn(page, { slides: [{ html: slide('<h1 data-qv-role="title">Notes slide</h1>'), notes: long },
        { html: slide('<h1 data-qv-role="title">Short</h1>'), notes: 'Just this.' }] });
      const got = await page.evaluate(async () => {
        const collect = [];
        const r = await window.ex.exportToPdf({ convert: true, path: '/out/notes.pdf', notes: true, collect });
        return { r, collect, path: window.back.written.path, data: Array.from(window.back.written.data) };
      });
      assert.deepStrictEqual(got.r, { pages: 2 });
      assert.strictEqual(got.path, '/out/notes.pdf');
      const file = path.join(dir, 'notes.pdf');
      fs.writeFileSync(file, Buffer.from(got.data));
      assert.match(execFileSync('pdfinfo', [file], { encoding: 'utf8' }), /Page size:\s+595\.\d* x 841\.\d* pts/);
      const words = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
      assert.ok(words.includes('Line 1 of what to say.') && words.includes('Just this.'), words);
      const kept = (words.match(/Line \d+ of what to say\./g) || []).length;
      assert.ok(kept > 10 && kept < 80, `${kept} lines kept`);
      assert.deepStrictEqual(got.collect, [{ kind: 'lost',
        what: `The notes of slide 1 do not fit on its page: ${80 - kept} lines are left out.` }]);
    });

    await t.test('pages the deck does not have fail with its slide count', async () => {
      await exporterOn(page, { slides: Array.from({ length: 5 }, (_, i) => ({ html: slide('<p>' + i + '</p>') })) });
      const got = await page.evaluate(() => window.ex.exportToPdf({ convert: true, path: '/o.pdf', pages: [7] }).then(() => 'written', (e) => e.message));
      assert.strictEqual(got, 'none of the pages asked for is in the deck, which has 5 slides');
      assert.strictEqual(await page.evaluate(() => window.back.written), null);
    });

    await t.test('without the font and the presentation pass the notice says only what the file carries', async () => {
      const cases = [
        ['words', slide('<h1 data-qv-role="title">Words here</h1><p>And here</p>'), /^Exported to PDF with 2 searchable text runs$/],
        ['no words', slide('<div style="width:200px;height:100px;background:#c33"></div>'), /^Exported to PDF$/],
      ];
      for (const [what, html, want] of cases) {
        await exporterOn(page, { slides: [{ html }] });
        const got = await page.evaluate(async () => {
          await window.ex.showPdfExportModal();
          await window.ex.exportToPdf();
          return { toasts: window.back.toasts, saved: window.back.saved && [window.back.saved.defaultName, window.back.saved.filterName,
            window.back.saved.filterExt], clean: window.back.calls.includes('markClean') };
        });
        assert.deepStrictEqual(got.toasts[0], ['info', 'Rendering slides for PDF...'], what);
        assert.match(got.toasts[got.toasts.length - 1][1], want, what);
        assert.strictEqual(got.toasts[got.toasts.length - 1][0], 'success', what);
        assert.deepStrictEqual(got.saved, ['Talk.pdf', 'PDF Document', ['pdf']], what);
        assert.strictEqual(got.clean, true, what);
      }
    });

    await t.test('page pictures are JPEG on white whether the JPEG worker encodes them, is missing, or fails', async () => {
      // A red box on a slide without a background of its own; the page is at 1080p.
      const html = slide('<div style="position:absolute;left:0;top:0;width:480px;height:270px;background:#d02020"></div>');
      const cases = [
        ['the worker', () => {}],
        ['no worker in this browser', () => { window.Worker = undefined; }],
        ['a worker that does not load', () => {
          const Real = window.Worker;
          window.Worker = class extends Real { constructor() { super('no-such-worker.js'); } };
        }],
        ['a worker that answers nothing usable', () => {
          const Real = window.Worker;
          window.Worker = class extends Real {
            constructor(url) {
              super(url);
              this.postMessage = (m) => { m.bitmap.close(); this.dispatchEvent(new MessageEvent('message', { data: { id: m.id, bytes: 'no' } })); };
            }
          };
        }],
      ];
      for (const [what, setUp] of cases) {
        await exporterOn(page, { slides: [{ html }, { html }] });
        const data = await page.evaluate(async (prepare) => {
          const Real = window.Worker;
          try {
            (0, eval)('(' + prepare + ')')();
            await window.ex.exportToPdf({ convert: true, path: '/o.pdf' });
          } finally {
            window.Worker = Real;
          }
          return window.back.written && Array.from(window.back.written.data);
        }, setUp.toString());
        assert.ok(data, what);
        const file = path.join(dir, 'white.pdf');
        fs.writeFileSync(file, Buffer.from(data));
        assert.match(execFileSync('pdfinfo', [file], { encoding: 'utf8' }), /^Pages:\s+2$/m, what);
        for (const n of [1, 2]) {
          execFileSync('pdftoppm', ['-f', String(n), '-l', String(n), '-r', '10', '-png', file, path.join(dir, 'white')]);
          const png = fs.readdirSync(dir).find((f) => f.startsWith('white-') && f.endsWith(n + '.png'));
          const at = (x, y) => execFileSync('convert', [path.join(dir, png), '-format', `%[pixel:p{${x},${y}}]`, 'info:'], { encoding: 'utf8' });
          // The box covers the page's top left quarter; the rest is the white it was drawn on.
          assert.match(at(10, 10), /^srgb\(2[01]\d,3\d,3\d\)$/, what + ', page ' + n);
          assert.match(at(150, 60), /^srgb\(25[0-5],25[0-5],25[0-5]\)$/, what + ', page ' + n);
          fs.rmSync(path.join(dir, png));
        }
      }
    });
  } finally {
    await b.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
