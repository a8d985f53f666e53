// How the PowerPoint package passes grow with a slide part: each per-part rewrite on parts from 64 KiB to
// 2 MiB, written as the writer writes them and as parts of unclosed tags (the shape that makes a scanner
// that reads on to the end from every start quadratic). Prints the time per size and the ratio to the size
// before; a pass that reads forward once keeps the ratio near 2. Run: node bench/pptx_passes.mjs
import { createRequire } from 'node:module';
import { timeOf } from './bench-util.mjs';

const require = createRequire(import.meta.url);
const { loadScripts } = require('../web/test/load.js');
const Engine = loadScripts(['animations.js', 'pptx-package.js', 'pptx-passes.js', 'export-engine.js']).get('ExportEngine');
const M = Engine.MARKS;

const SHAPES = {
  written: (n) => ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="s' + M.GRP_OPEN + '0' + M.GRP_CLOSE + M.ACT_OPEN + '0' + M.ACT_CLOSE
    + '"></p:cNvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="9" cy="9"/></a:xfrm><a:noFill/></p:spPr>'
    + '<p:txBody><a:bodyPr/><a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t>' + M.SC_MARK + 'words</a:t></a:r><a:pPr/></a:p>'
    + '</p:txBody></p:sp>').repeat(Math.ceil(n / 330)),
  unclosed: (n) => ('<a:p <a:pPr <a:r <a:rPr <a:t>' + M.SC_MARK + M.BU_OPEN + '<p:sp <p:cNvPr name="' + M.ACT_OPEN + '1'
    + M.GRP_OPEN + M.PIC_OPEN + M.ANIM_OPEN + '<a:bodyPr <a:blip ').repeat(Math.ceil(n / 90)),
};
const PASSES = {
  paragraphs: (x) => Engine.onePprEach(x),
  looks: (x) => Engine.looksInSlide(x, [{ color: 'FF0000' }]),
  groups: (x) => Engine.groupsInSlide(x, ['e1']),
  pictures: (x) => Engine.picturesInSlide(x, [{ effects: '<a:grayscl/>' }]),
  effects: (x) => Engine.animsInSlide(x, [{ name: 'fade-in' }]),
  actions: (x) => Engine.actionsInSlide(x, '<Relationships></Relationships>', [{ action: 'next' }], null),
  equations: (x) => Engine.equationsInSlide(x, [{ omml: '<m:oMath/>', text: 'x' }]),
  notes: (x) => Engine.notesInSlide(x),
};

for (const [shape, make] of Object.entries(SHAPES)) {
  for (const [pass, run] of Object.entries(PASSES)) {
    let before = null;
    const row = [];
    for (let kib = 64; kib <= 2048; kib *= 2) {
      const part = '<p:sld><p:cSld><p:spTree>' + make(kib * 1024) + '</p:spTree></p:cSld></p:sld>';
      const ms = await timeOf(() => run(part));
      row.push(`${kib} KiB ${ms.toFixed(1)} ms${before ? ` (×${(ms / before).toFixed(2)})` : ''}`);
      before = ms;
    }
    console.log(`${(shape + ' ' + pass).padEnd(20)} ${row.join(', ')}`);
  }
}
