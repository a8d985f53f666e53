// How SlideDoc's scan grows with the text: parse, element lookup and splice of slides from 64 KiB to
// 4 MiB, written plainly and in the shapes that make naive scanners quadratic (deep nesting, runs of
// comments and quotes, unclosed tags). Prints the time per size and the ratio to the size before; a linear
// scan keeps the ratio near 2. Run: node bench/slide_doc_scan.mjs
import { createRequire } from 'node:module';
import { timeOf } from './bench-util.mjs';

const require = createRequire(import.meta.url);
const { loadScripts } = require('../web/test/load.js');
const SlideDoc = loadScripts(['slide-doc.js']).get('SlideDoc');

const SHAPES = {
  plain: (n) => '<div class="slide">' + '<p class="x" data-a=\'1\'>text &amp; more</p>\n'.repeat(n / 48) + '</div>',
  nested: (n) => '<div>'.repeat(n / 11) + 'x' + '</div>'.repeat(n / 11),
  comments: (n) => '<!-- <p> -->'.repeat(n / 12),
  quotes: (n) => '<p a="x>y" b=\'>\'>'.repeat(n / 18),
  unclosed: (n) => '<p>one<li>two'.repeat(n / 14),
};

for (const [shape, make] of Object.entries(SHAPES)) {
  let before = null;
  const row = [];
  for (let kib = 64; kib <= 4096; kib *= 2) {
    const body = make(kib * 1024);
    // A fresh copy each run, so that the one-text cache does not answer.
    const ms = await timeOf(() => {
      const text = '<!DOCTYPE html><html><head><style>a{}</style></head><body>' + body + '</body></html>' + ' '.repeat(Math.random() * 4);
      const parts = SlideDoc.parseSlideDocument(text);
      SlideDoc.assembleSlideDocument({ ...parts, body: parts.body + '<p>added</p>' });
      SlideDoc.findElementRange(parts.body, [0, 0, 0]);
      SlideDoc.spliceElementAt(parts.body, [0], '<p/>');
    });
    row.push(`${kib} KiB ${ms.toFixed(1)} ms${before ? ` (×${(ms / before).toFixed(2)})` : ''}`);
    before = ms;
  }
  console.log(`${shape.padEnd(9)} ${row.join(', ')}`);
}
