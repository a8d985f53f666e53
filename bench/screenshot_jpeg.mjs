// A screen picture too large to keep as PNG: the page's JPEG fallback (`DeckScreenshot.keepable`, decode and
// redraw at quality 0.9) in headless Chromium, against ImageMagick's `convert -quality 90` of the same file.
// The picture is a 7 MB PNG of 1920 × 1215 with a noisy half (a photo or video on screen) and a flat half.
// Run: node bench/screenshot_jpeg.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openBrowser } from '../web/test/browser/harness.mjs';

const RUNS = 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const b = await openBrowser();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-bench-shot-'));
try {
  const page = await b.page('test/browser/fixtures/inserts.html');
  const png = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 1920;
    c.height = 1215;
    const g = c.getContext('2d');
    const img = g.createImageData(c.width, c.height);
    let seed = 2463534242;
    for (let i = 0; i < img.data.length; i += 4) {
      const flat = (i / 4) % c.width < c.width * 0.1;
      seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
      img.data[i] = flat ? 240 : seed & 255;
      img.data[i + 1] = flat ? 240 : (seed >>> 8) & 255;
      img.data[i + 2] = flat ? 245 : (seed >>> 16) & 255;
      img.data[i + 3] = 255;
    }
    g.putImageData(img, 0, 0);
    window.shot = c.toDataURL('image/png');
    return window.shot;
  });
  const file = path.join(dir, 'screen.png');
  fs.writeFileSync(file, Buffer.from(png.slice(png.indexOf(',') + 1), 'base64'));
  const bytes = fs.statSync(file).size;

  const inPage = await page.evaluate(async (runs) => {
    const times = [];
    let out = '';
    for (let i = 0; i < runs; i += 1) {
      const t0 = performance.now();
      out = await DeckScreenshot.keepable(window.shot);
      times.push(performance.now() - t0);
    }
    return { times, type: out.slice(5, out.indexOf(';')), length: out.length };
  }, RUNS);

  const im = [];
  for (let i = 0; i < RUNS; i += 1) {
    const t0 = process.hrtime.bigint();
    execFileSync('convert', [file, '-quality', '90', path.join(dir, 'screen.jpg')]);
    im.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  const page_ms = median(inPage.times);
  const im_ms = median(im);
  console.log(`PNG ${(bytes / 1e6).toFixed(2)} MB (${png.length} characters as a data URL; the deck keeps at most 6990506)`);
  console.log(`page: ${page_ms.toFixed(0)} ms (median of ${RUNS}) to a ${inPage.type} of ${inPage.length} characters`);
  console.log(`convert -quality 90: ${im_ms.toFixed(0)} ms (median of ${RUNS}), ${(fs.statSync(path.join(dir, 'screen.jpg')).size / 1e6).toFixed(2)} MB`);
  console.log(`page / convert: ${(page_ms / im_ms).toFixed(2)}`);
} finally {
  await b.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
