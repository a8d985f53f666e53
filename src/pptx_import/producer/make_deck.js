// Makes a PowerPoint deck with PptxGenJS for the import's producer test and benchmark: every slide has a
// title placeholder, a bulleted text box, a filled rectangle, a picture, a bar chart, a table and speaker
// notes. Usage: node make_deck.js <folder holding node_modules> <out.pptx> <out.json> [slides, default 3]
// [deflate]. PptxGenJS stores its members uncompressed unless told (and deflates only its STREAM output): each chart's embedded workbook then
// shows its own end-of-directory record, and the import refuses a file with more than 128 of those.
// The JSON says what PptxGenJS was told, slide by slide, for the test to compare with what it imports.
'use strict';
const root = process.argv[2];
const PptxGenJS = require(root + '/node_modules/pptxgenjs');
const fs = require('fs');

const slides = Number(process.argv[5] || 3);
const compression = process.argv[6] === 'deflate';
// A 2 x 2 PNG, red and blue pixels.
const PNG = 'image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR42mP4z8DwHwwYGBgYGP4zAABL8gX7Gm0GdgAAAABJRU5ErkJggg==';
const FILLS = ['FF0000', '00B050', '7030A0'];

(async () => {
  const pptx = new PptxGenJS();
  pptx.layout = 'LAYOUT_16x9';  // 10 x 5.625 inches
  pptx.defineSlideMaster({
    title: 'TITLED',
    objects: [{placeholder: {options: {name: 'title', type: 'title', x: 0.5, y: 0.2, w: 9, h: 0.8}, text: ''}}],
  });
  const told = {width: 10, height: 5.625, slides: []};
  for (let n = 1; n <= slides; ++n) {
    const slide = pptx.addSlide({masterName: 'TITLED'});
    const fill = FILLS[n % FILLS.length];
    const sales = [3 + n, 7.5, 2 * n];
    const t = {title: `Quarter ${n} results`, shapes: []};
    slide.addText(t.title, {placeholder: 'title'});
    const text = {x: 0.5, y: 1.2, w: 4, h: 1.5};
    slide.addText([{text: `Point ${n}`, options: {bullet: true}}, {text: 'Second point', options: {bullet: true}}],
                  {...text, fontSize: 20, color: '1F3864'});
    t.shapes.push({kind: 'body', ...text, texts: [`Point ${n}`, 'Second point'], colour: '#1F3864', size: 20});
    const rect = {x: 5, y: 1.2, w: 1.5, h: 1};
    slide.addShape(pptx.ShapeType.rect, {...rect, fill: {color: fill}});
    t.shapes.push({kind: 'shape', ...rect, fill: '#' + fill});
    const picture = {x: 7, y: 1.2, w: 1, h: 1};
    slide.addImage({data: PNG, ...picture});
    t.shapes.push({kind: 'image', ...picture});
    const chart = {x: 0.5, y: 3, w: 4.5, h: 2.4};
    slide.addChart(pptx.ChartType.bar, [{name: 'North', labels: ['Q1', 'Q2', 'Q3'], values: sales},
                                        {name: 'South', labels: ['Q1', 'Q2', 'Q3'], values: [1, 2, 3]}],
                   {...chart, barDir: 'col'});
    t.shapes.push({kind: 'chart', ...chart, series: {North: sales, South: [1, 2, 3]}, labels: ['Q1', 'Q2', 'Q3']});
    const table = {x: 5.5, y: 3, w: 4, h: 1};
    const rows = [['Region', 'Sales'], ['North', String(sales[0])]];
    slide.addTable(rows.map(r => r.map(text => ({text}))), {...table, colW: [2, 2], rowH: [0.5, 0.5]});
    t.shapes.push({kind: 'table', ...table, rows});
    slide.addNotes(`Notes for slide ${n}`);
    t.notes = `Notes for slide ${n}`;
    told.slides.push(t);
  }
  fs.writeFileSync(process.argv[3], Buffer.from(await pptx.write(compression ? {outputType: 'STREAM', compression} : {outputType: 'nodebuffer'})));
  fs.writeFileSync(process.argv[4], JSON.stringify(told));
})().catch(e => {
  console.error(e);
  process.exit(1);
});
