// PptxGenJS decks for the keep writer's producer tests. Usage:
//   node make_decks.js <folder holding node_modules> original <out.pptx>
//     three slides: a title and a box linking to slide 3; a box and a picture only slide 2 uses; a box.
//   node make_decks.js <folder holding node_modules> export <layout.json> <out.pptx>
//     the page's kind of export: per slide of the layout file, one text box per element, with the name it
//     gives (origin marks included) and its text, on slides of the file's size in inches.
'use strict';
const root = process.argv[2];
const PptxGenJS = require(root + '/node_modules/pptxgenjs');

// An 8x8 red PNG, so the picture part is a real one.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEklEQVR4nGP4z8CAFWEXHbQSACj/P8Fu7N9hAAAAAElFTkSuQmCC';

async function original(out) {
  const pptx = new PptxGenJS();
  pptx.layout = 'LAYOUT_16x9';
  const s1 = pptx.addSlide();
  s1.addText('Alpha title', { x: 0.5, y: 0.3, w: 8, h: 1, fontSize: 32 });
  s1.addText('Go to Gamma', { x: 0.5, y: 2, w: 4, h: 1, hyperlink: { slide: 3 } });
  const s2 = pptx.addSlide();
  s2.addText('Beta box', { x: 0.5, y: 0.5, w: 6, h: 1 });
  s2.addImage({ data: 'image/png;base64,' + PNG, x: 6, y: 2, w: 2, h: 2 });
  const s3 = pptx.addSlide();
  s3.addText('Gamma box', { x: 1, y: 1, w: 6, h: 1 });
  await pptx.writeFile({ fileName: out });
}

async function exported(layoutFile, out) {
  const layout = JSON.parse(require('fs').readFileSync(layoutFile, 'utf8'));
  const pptx = new PptxGenJS();
  // The deck's own slide size, as the page's export writes it.
  pptx.defineLayout({ name: 'DECK', width: layout.width, height: layout.height });
  pptx.layout = 'DECK';
  for (const slide of layout.slides) {
    const s = pptx.addSlide();
    slide.elements.forEach((e, i) => {
      s.addText(e.text || ' ', { x: 0.5, y: 0.3 + 0.9 * i, w: 8, h: 0.8, objectName: e.name });
    });
  }
  await pptx.writeFile({ fileName: out });
}

const mode = process.argv[3];
(mode === 'original' ? original(process.argv[4]) : exported(process.argv[4], process.argv[5])).catch((e) => {
  console.error(e);
  process.exit(1);
});
