// The PowerPoint build and its package passes, on packages the real writer library makes.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadScripts } = require('./load.js');

const page = loadScripts(['../node_modules/jszip/dist/jszip.min.js', '../node_modules/pptxgenjs/dist/pptxgen.min.js', 'animations.js', 'slide-describe.js',
  'slide-scan.js', 'pptx-map.js', 'pptx-package.js', 'pptx-passes.js', 'export-engine.js']);
const Engine = page.get('ExportEngine');
const PptxMap = page.get('PptxMap');
const JSZip = page.get('JSZip');
const M = Engine.MARKS;

const VIEW = { w: 1280, h: 720 };
const node = (over) => ({ id: 'e1', tag: 'p', role: 'body', rect: { x: 64, y: 72, w: 640, h: 72 }, ancestors: [],
  style: { color: 'rgb(0, 0, 0)', fontSize: '24px', textAlign: 'left', opacity: 1 }, text: 'Words', ...over });
const mapped = (nodes, extra = {}, options) => ({ ...PptxMap.mapSlide({ viewport: VIEW, nodes }, options), index: 0, ...extra });
async function parts(data) {
  const zip = await JSZip.loadAsync(data);
  const out = {};
  for (const name of Object.keys(zip.files)) if (!zip.files[name].dir) out[name] = await zip.file(name).async('string');
  return out;
}
const plain = (v) => JSON.parse(JSON.stringify(v));
const count = (text, needle) => text.split(needle).length - 1;
const slide1 = async (r) => (await parts(r.data))['ppt/slides/slide1.xml'];

test('the page: a 4:3 deck declares its own size, a 16:9 deck the wide layout; sections come first, in order', async () => {
  const cases = [[{ w: 10, h: 7.5 }, '9144000', '6858000'], [{ w: 13.333, h: 7.5 }, '12191695', '6858000'], [undefined, '12191695', '6858000']];
  for (const [inches, cx, cy] of cases) {
    const r = await Engine.buildPptx([mapped([node()])], { slideInches: inches });
    const pres = (await parts(r.data))['ppt/presentation.xml'];
    assert.match(pres, new RegExp('<p:sldSz cx="' + cx + '" cy="' + cy + '"'), JSON.stringify(inches));
  }
  assert.strictEqual(Engine.layoutFor({ w: 10, h: 7.5 }).name, 'DECK_10000x7500');
  assert.strictEqual(Engine.layoutFor({ w: 13.333, h: 7.5 }).name, 'WIDE16x9');
  const slides = ['B', 'A', 'B'].map((section, i) => mapped([node({ text: 'slide ' + i })], { index: i, section }));
  const pres = (await parts((await Engine.buildPptx(slides, {})).data))['ppt/presentation.xml'];
  const names = [...pres.matchAll(/<p14:section name="([^"]*)"/g)].map((m) => m[1]);
  assert.deepStrictEqual(names, ['B', 'A']);
});

test('paragraphs keep one a:pPr each; columns, shrink-on-overflow and small capitals reach the XML', async () => {
  const r = await Engine.buildPptx([mapped([
    node({ runs: [{ text: 'red', color: 'rgb(255, 0, 0)' }, { text: ' blue', color: 'rgb(0, 0, 255)' }] }),
    node({ id: 'e2', rect: { x: 64, y: 200, w: 640, h: 200 }, text: 'Two columns',
      style: { fontSize: '24px', columnCount: '2', columnGap: '50px', fontVariantCaps: 'small-caps', opacity: 1 } }),
  ], {}, { widthIn: 12.8, heightIn: 7.2 })], {});
  const xml = await slide1(r);
  for (const p of xml.match(/<a:p>[\s\S]*?<\/a:p>/g)) assert.ok(count(p, '<a:pPr') <= 1, p);
  assert.match(xml, /<a:bodyPr[^>]*numCol="2" spcCol="457200"/);
  assert.match(xml, /<a:rPr[^>]*cap="small"[^>]*>(?:(?!<\/a:r>).)*<a:t>Two columns/);
  assert.doesNotMatch(xml, /[\uE000-\uE011]/);
  const list = await slide1(await Engine.buildPptx([mapped([node({ role: 'bullets', text: undefined, items: ['big red', 'plain'],
    itemLooks: [{ color: 'rgb(255, 0, 0)', size: 1.5 }, null] })])], {}));
  const paras = list.match(/<a:p>[\s\S]*?<\/a:p>/g);
  assert.match(paras[0], /<a:pPr[^>]*><a:buClr><a:srgbClr val="FF0000"\/><\/a:buClr><a:buSzPct val="150000"\/><a:buChar [^>]*\/><\/a:pPr>/);
  assert.strictEqual(count(paras[0], 'buSzPct'), 1);
  assert.doesNotMatch(paras[1], /buClr/);
  assert.doesNotMatch(list, /[\uE000-\uE011]/);
  const fits = [
    // shape XML, scale, less, want sz, want autofit attributes
    ['<p:sp><p:txBody><a:bodyPr wrap="square"/><a:p><a:r><a:rPr lang="en-US" sz="1800"/><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>',
      62500, 10000, 'sz="2880"', '<a:normAutofit fontScale="62500" lnSpcReduction="10000"></a:normAutofit>'],
    ['<p:sp><p:txBody><a:bodyPr><a:spAutoFit/></a:bodyPr><a:p><a:pPr><a:lnSpc><a:spcPct val="90000"/></a:lnSpc></a:pPr><a:r><a:rPr sz="1800"/><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>',
      62500, 10000, 'sz="2880"', '<a:normAutofit fontScale="62500"></a:normAutofit>'],
    ['<p:sp><p:txBody><a:bodyPr><a:prstTxWarp prst="textNoShape"/><a:noAutofit/></a:bodyPr><a:p><a:r><a:rPr sz="1800"/></a:r></a:p></p:txBody></p:sp>',
      100000, 20000, 'sz="1800"', '<a:prstTxWarp prst="textNoShape"/><a:normAutofit lnSpcReduction="20000"></a:normAutofit>'],
    ['<p:sp><p:txBody><a:bodyPr/><a:p><a:r><a:rPr sz="1800"/></a:r></a:p></p:txBody></p:sp>', 4000, 0, 'sz="1800"', null],
  ];
  for (const [sp, scale, less, sz, fit] of fits) {
    const out = Engine.fitInShape(sp, scale, less);
    assert.ok(out.includes(sz), out);
    if (fit) { assert.ok(out.includes(fit), out); assert.strictEqual(count(out, 'Autofit'), 2, out); assert.doesNotMatch(out, /spAutoFit|noAutofit/); }
    else assert.strictEqual(out, sp);
  }
});

test('marks on a run go in the order bullet look, small capitals, link; a name ends with its group and then its action', () => {
  const added = [];
  const fake = { ShapeType: { rect: 'rect' }, ChartType: {} };
  const slide = { addText: (t, o) => added.push({ t, o }), addShape: (k, o) => added.push({ k, o }) };
  const lists = { equations: [], actions: [], groups: [], anims: [], bulletLooks: [], pictures: [], backgrounds: [], degraded: {} };
  const text = { type: 'text', id: 'e1', opts: { x: 0, y: 0, w: 1, h: 1 }, text: 'go', look: { smallCaps: true },
    runs: [{ text: 'go', options: { bullet: true }, li: {}, link: { action: 'next' }, bulletLook: { color: 'FF0000' } }] };
  const shape = { type: 'shape', id: 'e2', shapeType: 'rect', opts: { x: 0, y: 0, w: 1, h: 1 }, group: 'e9', action: 'first' };
  const failures = Engine.emitSlide(fake, slide, { shapes: [text, shape, { ...shape, id: 'e3', shapeType: 'triangle-ish' }] }, lists, false);
  assert.strictEqual(added[0].t[0].text, M.BU_OPEN + '0' + M.BU_CLOSE + M.SC_MARK + M.ACT_OPEN + '0' + M.ACT_CLOSE + 'go');
  assert.strictEqual(added[1].o.objectName, M.GRP_OPEN + '0' + M.GRP_CLOSE + M.ACT_OPEN + '1' + M.ACT_CLOSE);
  assert.deepStrictEqual(plain(failures).map((f) => f.error), ['no PowerPoint shape named triangle-ish']);
  // The caller's options are copied, never converted in place.
  assert.strictEqual(shape.opts.objectName, undefined);
});

test('a shape a PowerPoint master drew is marked for the keep writer only when the deck keeps its original', () => {
  const names = (keep) => {
    const added = [];
    const slide = { addShape: (k, o) => added.push(o.objectName) };
    const lists = { equations: [], actions: [], groups: [], anims: [], bulletLooks: [], pictures: [], backgrounds: [], degraded: {} };
    const band = { type: 'shape', id: 'e1', shapeType: 'rect', opts: { x: 0, y: 0, w: 1, h: 1 }, inherited: true };
    const own = { type: 'shape', id: 'e2', shapeType: 'rect', opts: { x: 0, y: 0, w: 1, h: 1 }, pptx: 'd/1/4#0' };
    Engine.emitSlide({ ShapeType: { rect: 'rect' }, ChartType: {} }, slide, { shapes: [band, own] }, lists, keep);
    return added;
  };
  assert.deepStrictEqual(names(true), [M.PPX_OPEN + 'inherited' + M.PPX_CLOSE, M.PPX_OPEN + 'd/1/4#0' + M.PPX_CLOSE]);
  assert.deepStrictEqual(names(false), [undefined, undefined]);
});

test('a shadow emitted by the first build and again by the rescue build keeps its size', async () => {
  const panel = node({ role: 'panel', text: undefined, paint: { fill: 'rgb(1, 2, 3)', radius: 0,
    shadow: { offsetX: 0, offsetY: 8, blur: 8, color: 'rgba(0, 0, 0, 0.5)' } } });
  const m = mapped([panel], {}, { widthIn: 12.8, heightIn: 7.2 });
  const first = await slide1(await Engine.buildPptx([m], {}));
  const again = await slide1(await Engine.buildPptx([m], {}));
  const blur = (x) => (/<a:outerShdw[^>]*blurRad="(\d+)"/.exec(x) || [])[1];
  assert.strictEqual(blur(first), String(Math.round(8 * 0.01 * 72) * 12700));
  assert.strictEqual(blur(again), blur(first));
});

test('a slide whose object will not go on is written again as one picture of the whole slide', async () => {
  const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  const good = mapped([node({ text: 'fine' })], { index: 0 });
  const bad = { ...mapped([node({ text: 'lost' })], { index: 1, notes: 'keep me', hidden: true }),
    shapes: [{ type: 'chart', id: 'e1', chartType: 'radar-ish', data: [], opts: { x: 0, y: 0, w: 1, h: 1 } }] };
  const list = [good, bad];
  list.pictured = [];
  const asked = [];
  list.pictureOf = async (i) => { asked.push(i); return Engine.pictureSlide(PIXEL, i, Engine.layoutFor()); };
  const r = await Engine.buildPptx(list, {});
  assert.deepStrictEqual(asked, [1]);
  assert.deepStrictEqual(plain(r.stats).rescued, [1]);
  assert.deepStrictEqual(plain(r.stats).pictured, [1]);
  assert.deepStrictEqual(plain(r.stats).failed, []);
  assert.deepStrictEqual(plain(r.stats).rescuedFrom.map((f) => [f.slide, f.error]), [[1, 'no PowerPoint chart type named radar-ish']]);
  const p = await parts(r.data);
  assert.match(p['ppt/slides/slide2.xml'], /<p:pic>/);
  assert.match(p['ppt/slides/slide2.xml'], /show="0"/);
  assert.match(p['ppt/notesSlides/notesSlide2.xml'], /keep me/);
  // A picture that cannot be drawn leaves the failure as the caller's.
  const none = [good, bad];
  none.pictureOf = async () => { throw new Error('no frame'); };
  assert.deepStrictEqual(plain((await Engine.buildPptx(none, {})).stats).rescued, []);
  const missing = await Engine.buildPptx([{ ...good, shapes: [{ type: 'fallbackImage', id: 'e1', box: { x: 0, y: 0, w: 1, h: 1 } }] }], {});
  assert.deepStrictEqual(plain(missing.stats.failed), [{ slide: 0, id: 'e1', type: 'fallbackImage', reason: 'role-unmapped', error: 'no picture could be made' }]);
  // Without a way to draw the slide the failure is what the caller gets.
  const only = await Engine.buildPptx([good, bad], {});
  assert.deepStrictEqual(plain(only.stats).failed.map((f) => f.slide), [1]);
  assert.deepStrictEqual(plain(only.stats).rescued, []);
});

test('entrance effects: presets, Appear for a 0 ms fade, timing after the colour map', async () => {
  const effects = [
    ['fade-in', 0, 'presetID="1" presetClass="entr" presetSubtype="0"'],
    ['fade-in', 400, 'presetID="10" presetClass="entr" presetSubtype="0"'],
    ['fly-in-left', null, 'presetID="2" presetClass="entr" presetSubtype="8"'],
    ['swivel', null, 'presetID="10" presetClass="entr" presetSubtype="0"'],
    ['slide-in', null, 'presetID="2" presetClass="entr" presetSubtype="8"'],
  ];
  for (const [name, durMs, want] of effects) {
    const xml = await slide1(await Engine.buildPptx([mapped([node({ qvAnim: { name, delayMs: 250, durMs } })])], {}));
    assert.ok(xml.includes(want), name + ' ' + durMs);
    assert.ok(xml.indexOf('<p:timing>') > xml.indexOf('</p:clrMapOvr>'));
    assert.match(xml, /<p:cond delay="250"\/>/);
    if (durMs === 0) assert.doesNotMatch(xml, /<p:animEffect/);
  }
  const none = await slide1(await Engine.buildPptx([mapped([node({ qvAnim: { name: 'wobble', delayMs: null, durMs: null } })])], {}));
  assert.doesNotMatch(none, /<p:timing>/);
});

test('gradients: a CSS 180-degree gradient is ang 5400000, on a box and as the slide background', async () => {
  const g = { type: 'linear', angle: 180, stops: [{ color: 'rgb(255, 0, 0)', pos: 0 }, { color: 'rgba(0, 0, 255, 0.5)', pos: 1 }] };
  const panel = node({ role: 'panel', text: undefined, paint: { fill: 'rgb(255, 0, 0)', gradient: g, radius: 0 } });
  const m = { ...mapped([panel]), backgroundGradient: PptxMap.gradientSpec(g) };
  const xml = await slide1(await Engine.buildPptx([m], {}));
  assert.strictEqual(count(xml, '<a:lin ang="5400000" scaled="0"/>'), 2);
  assert.match(xml, /<p:bgPr><a:gradFill/);
  assert.match(xml, /<a:srgbClr val="0000FF"><a:alpha val="50000"\/>/);
  const makers = [
    [{ type: 'linear', angle: 90, stops: [{ color: 'FF0000', pos: 0 }, { color: '00FF00', pos: 1 }] }, /<a:lin ang="0" scaled="0"\/>/],
    [{ type: 'radial', circle: true, cx: 0.25, cy: 0.5, stops: [{ color: 'FF0000', pos: 0 }, { color: '00FF00', pos: 1 }] },
      /<a:path path="circle"><a:fillToRect l="25000" t="50000" r="75000" b="50000"\/>/],
    [{ type: 'linear', angle: 90, stops: [{ color: 'red', pos: 0 }, { color: '00FF00', pos: 1 }] }, /^$/],
    [{ type: 'linear', angle: 90, stops: [{ color: 'FF0000', pos: 0 }] }, /^$/],
  ];
  for (const [grad, want] of makers) assert.match(Engine.gradFillXml(grad), want);
});

test('pictures: recolouring and crops from checked values only', async () => {
  const rec = [
    [{ grey: true, lum: [0.2, -0.1] }, '<a:grayscl/><a:lum bright="20000" contrast="-10000"/>'],
    [{ clr: ['FFFFFF', '000000', 0.5], bilevel: 0.5 }, '<a:clrChange><a:clrFrom><a:srgbClr val="FFFFFF"/></a:clrFrom><a:clrTo><a:srgbClr val="000000"><a:alpha val="50000"/></a:srgbClr></a:clrTo></a:clrChange><a:biLevel thresh="50000"/>'],
    [{ duotone: ['"/><x', '000000'], lum: [2, 0] }, ''],
  ];
  for (const [r, want] of rec) assert.strictEqual(Engine.recolourXml(r), want);
  const crops = [[{ l: 0.25, t: 0, r: 0.25, b: 0 }, '<a:srcRect l="25000" r="25000"/>'], [{ l: 0.5, t: 0, r: 0.5, b: 0 }, ''],
    [{ l: -0.1, t: 0.1, r: 0, b: 0 }, '<a:srcRect l="-10000" t="10000"/>'], [{ l: NaN, t: 0, r: 0, b: 0 }, '']];
  for (const [c, want] of crops) assert.strictEqual(Engine.cropXml(c), want);
  const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  const img = node({ role: 'image', tag: 'img', text: undefined, src: PIXEL, recolour: { grey: true, alpha: 0.5 }, crop: { l: 0.25, t: 0, r: 0.25, b: 0 } });
  const xml = await slide1(await Engine.buildPptx([mapped([img])], {}));
  assert.match(xml, /<a:blip r:embed="[^"]+"><a:alphaModFix amt="50000"\/><a:grayscl\/><\/a:blip>/);
  assert.match(xml, /<\/a:blip><a:srcRect l="25000" r="25000"\/>/);
});

test('groups: neighbours of one group become one p:grpSp; a shape between them keeps its place', () => {
  const sp = (id, g, x) => '<p:sp><p:nvSpPr><p:cNvPr id="' + id + '" name="s' + (g == null ? '' : M.GRP_OPEN + g + M.GRP_CLOSE)
    + '"/></p:nvSpPr><p:spPr><a:xfrm><a:off x="' + x + '" y="10"/><a:ext cx="100" cy="50"/></a:xfrm></p:spPr></p:sp>';
  const pic = '<p:pic><p:nvPicPr><p:cNvPr id="9" name="pic"/></p:nvPicPr></p:pic>';
  const xml = '<p:spTree>' + sp(2, 0, 0) + ' ' + sp(3, 0, 200) + pic + sp(4, 0, 400) + '\n' + sp(5, 0, 600) + sp(6, 1, 800) + '</p:spTree>';
  const out = Engine.groupsInSlide(xml, ['e1', 'group:mine']);
  const groups = [...out.matchAll(/<p:grpSp>[\s\S]*?<\/p:grpSp>/g)].map((m) => m[0]);
  assert.strictEqual(groups.length, 2);
  assert.match(groups[0], /<p:cNvPr id="10" name="Diagram 1"\/>[\s\S]*<a:off x="0" y="10"\/><a:ext cx="300" cy="50"\/>/);
  assert.match(groups[1], /<p:cNvPr id="11" name="Diagram 1"\/>[\s\S]*<a:off x="400" y="10"\/><a:ext cx="300" cy="50"\/>/);
  assert.ok(out.indexOf(pic) > out.indexOf(groups[0]) && out.indexOf(pic) < out.indexOf(groups[1]));
  assert.doesNotMatch(out, /[\uE004\uE005]/);
  assert.match(Engine.groupsInSlide('<x>' + sp(2, 1, 0) + sp(3, 1, 5) + '</x>', ['e1', 'group:mine']), /name="Group 2"/);
});

test('click actions and links: what is written, and what keeps only its name', () => {
  const rels = '<Relationships xmlns="x"><Relationship Id="rId1"/></Relationships>';
  const shape = (name) => '<p:sp><p:nvSpPr><p:cNvPr id="2" name="' + name + '"></p:cNvPr></p:nvSpPr></p:sp>';
  const act = (n) => M.ACT_OPEN + n + M.ACT_CLOSE;
  const actions = [{ action: 'slide:b', tip: 'to "B"' }, { action: 'slide:gone' }, { action: 'url:https://example.org/?a=1&b=2' },
    { action: 'url:javascript:alert(1)' }, { action: 'slide:#9' }, { action: 'previous' }];
  const cases = [
    // name, with relationships, want in the slide, want in the relationships
    ['Box' + act(0), true, /name="Box"><a:hlinkClick xmlns:r="[^"]+" r:id="rIdAct1" action="ppaction:\/\/hlinksldjump" tooltip="to &quot;B&quot;"\/><\/p:cNvPr>/,
      /<Relationship Id="rIdAct1" Type="[^"]+\/slide" Target="slide2.xml"\/>/],
    ['Box' + act(1), true, /name="Box"><\/p:cNvPr>/, null],
    [act(2), true, /name="Link 3"><a:hlinkClick [^>]*r:id="rIdAct3"\/>/, /Target="https:\/\/example.org\/\?a=1&amp;b=2" TargetMode="External"/],
    ['Box' + act(3), true, /name="Box"><\/p:cNvPr>/, null],
    ['Box' + act(4), true, /name="Box"><\/p:cNvPr>/, null],
    ['Box' + act(5), false, /r:id="" action="ppaction:\/\/hlinkshowjump\?jump=previousslide"/, null],
    ['Box' + act(0), false, /name="Box"><\/p:cNvPr>/, null],
  ];
  for (const [name, withRels, want, wantRel] of cases) {
    const r = Engine.actionsInSlide(shape(name), withRels ? rels : null, actions, ['a', 'b', 'c']);
    assert.match(r.xml, want, name);
    assert.doesNotMatch(r.xml, /[\uE002\uE003]/);
    if (wantRel) assert.match(r.rels, wantRel); else assert.strictEqual(r.rels, withRels ? rels : null);
  }
  const word = '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="old"/><a:latin typeface="X"/></a:rPr><a:t>' + act(5) + 'go</a:t></a:r>';
  const r = Engine.actionsInSlide(word, rels, actions, null);
  assert.strictEqual(r.xml, '<a:r><a:rPr lang="en-US"><a:latin typeface="X"/><a:hlinkClick xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="" action="ppaction://hlinkshowjump?jump=previousslide"/></a:rPr><a:t>go</a:t></a:r>');
});

test('notes: one paragraph per line, an empty line only its end properties', () => {
  const body = (t) => '<p:sp><p:nvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:rPr lang="en-US"/><a:t>' + t + '</a:t></a:r></a:p></p:txBody></p:sp>';
  const cases = [
    ['one&#10;&#10;three', ['<a:r><a:rPr lang="en-US"/><a:t>one</a:t></a:r>', '<a:endParaRPr lang="en-US"/>', '<a:r><a:rPr lang="en-US"/><a:t>three</a:t></a:r>']],
    ['a\r\nb', ['<a:r><a:rPr lang="en-US"/><a:t>a</a:t></a:r>', '<a:r><a:rPr lang="en-US"/><a:t>b</a:t></a:r>']],
    ['a&#xA;b', ['<a:r><a:rPr lang="en-US"/><a:t>a</a:t></a:r>', '<a:r><a:rPr lang="en-US"/><a:t>b</a:t></a:r>']],
    ['single', ['<a:r><a:rPr lang="en-US"/><a:t>single</a:t></a:r>']],
  ];
  for (const [t, paras] of cases) {
    const out = Engine.notesInSlide(body(t));
    assert.deepStrictEqual([...out.matchAll(/<a:p>([\s\S]*?)<\/a:p>/g)].map((m) => m[1]), paras, t);
  }
  const other = body('a&#10;b').replace('type="body"', 'type="sldImg"');
  assert.strictEqual(Engine.notesInSlide(other), other);
});

test('kept Office Math: one equation written again, anything else as the equation\'s text', async () => {
  const MATH = 'http://schemas.openxmlformats.org/officeDocument/2006/math';
  const cases = [
    // omml, what the equation becomes
    ['<m:oMath xmlns:m="' + MATH + '" xmlns:m="' + MATH + '"><m:r><m:t>x&lt;1</m:t></m:r></m:oMath>',
      '<m:oMath xmlns:m="' + MATH + '"><m:r><m:t>x&lt;1</m:t></m:r></m:oMath>'],
    ['<m:oMathPara xmlns:m="' + MATH + '"><m:oMath><m:r><m:t>&#x3B1;</m:t></m:r></m:oMath></m:oMathPara>',
      '<m:oMathPara xmlns:m="' + MATH + '"><m:oMath><m:r><m:t>\u03B1</m:t></m:r></m:oMath></m:oMathPara>'],
    ['<m:oMath xmlns:m="' + MATH + '"/><m:oMath xmlns:m="' + MATH + '"/>', null],
    ['<m:oMath xmlns:m="urn:other"><m:r/></m:oMath>', null],
    ['<m:oMath><m:r/></m:oMath>', null],
    ['<!DOCTYPE x [<!ENTITY e "boom">]><m:oMath xmlns:m="' + MATH + '">&e;</m:oMath>', null],
    ['<m:oMath xmlns:m="' + MATH + '"><m:t>a</m:t></a:t></a:r></a:p><p:sp>injected</p:sp><a:p><a:r><a:t></m:oMath>', null],
    ['<m:oMath xmlns:m="' + MATH + '"><x:evil/></m:oMath>', null],
    ['<m:oMath xmlns:m="' + MATH + '"><?php ?></m:oMath>', null],
    ['<m:oMath xmlns:m="' + MATH + '" a="1" a="2"><m:r b="1" b="2"/></m:oMath>', null],
    ['<m:oMath xmlns:m="' + MATH + '"><m:t>&bogus;</m:t></m:oMath>', null],
    ['<m:oMath xmlns:m="' + MATH + '">', null],
  ];
  for (const [omml, want] of cases) {
    const equation = node({ runs: [{ text: 'x<1', omml }, { text: ' then', color: 'rgb(255, 0, 0)' }] });
    const r = await Engine.buildPptx([mapped([equation])], {});
    const xml = await slide1(r);
    const label = omml.slice(0, 60);
    if (want) {
      assert.strictEqual(count(xml, '<a14:m>'), 1, label);
      assert.ok(xml.includes('<a14:m>' + want + '</a14:m>'), label);
      assert.match(xml, /<mc:Fallback>[\s\S]*<a:t>x&lt;1<\/a:t>[\s\S]*<\/mc:Fallback>/);
      assert.strictEqual(r.stats.degraded['equation-source'], undefined, label);
    } else {
      assert.strictEqual(count(xml, '<a14:m>'), 0, label);
      assert.strictEqual(count(xml, '<p:sp>'), 1, label);
      assert.match(xml, /<a:t>x&lt;1<\/a:t>/, label);
      assert.strictEqual(r.stats.degraded['equation-source'], 1, label);
    }
    assert.doesNotMatch(xml, /injected|boom|evil/);
  }
});

test('kept Office Math under random damage: refused, or one equation that reads back as itself', () => {
  const MATH = 'http://schemas.openxmlformats.org/officeDocument/2006/math';
  const seed = '<m:oMathPara xmlns:m="' + MATH + '"><m:oMath><m:f><m:num><m:r><m:t>a &amp; b</m:t></m:r></m:num>'
    + '<m:den><m:r><m:t>&lt;c&gt;</m:t></m:r></m:den></m:f></m:oMath></m:oMathPara>';
  const pieces = ['<', '>', '/', '"', "'", '&', ';', '=', ' ', '<![CDATA[', ']]>', '<!--', '-->', '</a:t>', '<p:sp>', 'xmlns:m="x"', '\u0001', '&#0;'];
  let state = 7;
  const rand = (n) => { state = (state * 1103515245 + 12345) % 2147483648; return state % n; };
  for (let i = 0; i < 3000; i++) {
    let text = seed;
    for (let k = 1 + rand(3); k > 0; k--) {
      const at = rand(text.length + 1);
      const cut = rand(4);
      text = text.slice(0, at) + (rand(2) ? pieces[rand(pieces.length)] : '') + text.slice(at + cut);
    }
    const out = Engine.cleanOmml(text);
    if (out == null) continue;
    assert.strictEqual(Engine.cleanOmml(out), out, text);
    assert.match(out, /^<m:oMath(Para)? /, text);
    assert.doesNotMatch(out, /<p:|<a:|\u0001|<!|]]>/, text);
  }
});

test('a shape with an equation, written twice, is still one group member, one effect and one link', async () => {
  const MATH = 'http://schemas.openxmlformats.org/officeDocument/2006/math';
  const eq = node({ qvGroup: 'g', qvAnim: { name: 'fade-in', delayMs: null, durMs: null }, action: 'next',
    runs: [{ text: 'x', omml: '<m:oMath xmlns:m="' + MATH + '"><m:r><m:t>x</m:t></m:r></m:oMath>' }, { text: ' y' }] });
  const other = node({ id: 'e2', rect: { x: 64, y: 300, w: 640, h: 72 }, qvGroup: 'g' });
  const xml = await slide1(await Engine.buildPptx([mapped([eq, other])], {}));
  assert.doesNotMatch(xml, /[\uE000-\uE011]/);
  assert.strictEqual(count(xml, '<p:grpSp>'), 1);
  assert.match(xml, /<p:grpSp>[\s\S]*<mc:AlternateContent[\s\S]*<\/mc:AlternateContent><p:sp>[\s\S]*<\/p:grpSp>/);
  assert.strictEqual(count(xml, 'presetClass="entr"'), 1);
  assert.strictEqual(count(xml, 'jump=nextslide'), 2);
});

test('the slide\'s own private-use characters come back; scatter charts keep their x format', async () => {
  const xml = await slide1(await Engine.buildPptx([mapped([node({ role: 'title', text: 'Key \uE006 here' })])], {}));
  assert.ok(xml.includes('<a:t>Key \uE006 here</a:t>'));
  assert.doesNotMatch(xml, /\uE00F/);
  const chart = node({ role: 'chart', text: undefined, rect: { x: 0, y: 0, w: 640, h: 360 },
    chart: { type: 'scatter', xDates: true, series: [{ name: 'A', x: [45000, 45001], values: [1, 2] }] } });
  const p = await parts((await Engine.buildPptx([mapped([chart])], {})).data);
  const c = Object.entries(p).find(([n]) => /^ppt\/charts\/chart\d+\.xml$/.test(n))[1];
  assert.match(c, /<c:scatterChart>/);
  const axes = [...c.matchAll(/<c:valAx>[\s\S]*?<\/c:valAx>/g)].map((m) => m[0]);
  const x = axes.find((a) => /<c:axPos val="[bt]"/.test(a));
  const v = axes.find((a) => /<c:axPos val="[lr]"/.test(a));
  assert.match(x, /formatCode="yyyy-mm-dd" sourceLinked="0"/);
  assert.match(v, /formatCode="General"/);
});

test('passes read a part forward once: doubling a part of unclosed tags at most doubles the scanning', () => {
  const junk = (n) => ('<a:p <a:pPr <a:r <a:rPr <a:t>' + M.SC_MARK + M.BU_OPEN + '<p:sp <p:cNvPr name="' + M.ACT_OPEN + '1'
    + M.GRP_OPEN + M.PIC_OPEN + M.ANIM_OPEN + '<a:bodyPr <a:blip ').repeat(n);
  const passes = [
    ['paragraphs', (x) => Engine.onePprEach(x)],
    ['looks', (x) => Engine.looksInSlide(x, [{ color: 'FF0000' }])],
    ['groups', (x) => Engine.groupsInSlide(x, ['e1'])],
    ['pictures', (x) => Engine.picturesInSlide(x, [{ effects: '<a:grayscl/>' }])],
    ['effects', (x) => Engine.animsInSlide(x, [{ name: 'fade-in' }])],
    ['actions', (x) => Engine.actionsInSlide(x, '<Relationships></Relationships>', [{ action: 'next' }], null)],
    ['equations', (x) => Engine.equationsInSlide(x, [{ omml: '<m:oMath/>', text: 'x' }])],
    ['notes', (x) => Engine.notesInSlide(x)],
  ];
  for (const [name, pass] of passes) {
    const steps = (n) => { Engine.counter.steps = 0; pass(junk(n)); return Engine.counter.steps; };
    const small = steps(2000);
    const big = steps(4000);
    assert.ok(big <= 2.2 * small + 1000, name + ': ' + small + ' then ' + big);
  }
});

// Python that fails unless the package \`z\` declares exactly the parts it has: every Override names a part
// that is there, and every part has an Override or a Default for its extension.
const DECLARES_ITS_PARTS = `
import re, urllib.parse
types = z.read('[Content_Types].xml').decode('utf-8')
over = {urllib.parse.unquote(p).lstrip('/').lower() for p in re.findall(r'<Override[^>]*PartName="([^"]*)"', types)}
defaults = {e.lower() for e in re.findall(r'<Default[^>]*Extension="([^"]*)"', types)}
parts = {n for n in z.namelist() if not n.endswith('/') and n != '[Content_Types].xml'}
absent = sorted(over - {n.lower() for n in parts})
undeclared = sorted(n for n in parts if n.lower() not in over and n.rsplit('.', 1)[-1].lower() not in defaults)
assert not absent and not undeclared, 'declared but absent: %s; present but undeclared: %s' % (absent, undeclared)`;

test('a package built from a table of slides is sound: zip, XML, declared parts, and LibreOffice keeps every slide\'s text', { timeout: 240000 }, async () => {
  const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  const MATH = 'http://schemas.openxmlformats.org/officeDocument/2006/math';
  const slides = [
    [node({ role: 'title', text: 'Alpha title', qvAnim: { name: 'rise', delayMs: 0, durMs: 500 } }),
      node({ id: 'e2', rect: { x: 64, y: 300, w: 640, h: 200 }, text: 'Alpha body', action: 'next',
        runs: [{ text: 'Alpha', color: 'rgb(255, 0, 0)', li: { level: 0, kind: 'bullet', glyph: '\u2022', look: { color: 'rgb(0, 0, 255)' } } },
          { text: ' body', link: { action: 'url:https://example.org/' }, smallCaps: true }] })],
    [node({ role: 'bullets', text: undefined, items: ['Bravo one', 'Bravo two'], itemLooks: [{ color: 'rgb(255, 0, 0)' }, null] }),
      node({ id: 'e2', role: 'panel', text: undefined, rect: { x: 700, y: 100, w: 300, h: 200 }, qvGroup: 'g',
        paint: { fill: 'rgb(1, 2, 3)', radius: 10, gradient: { type: 'radial', circle: false, cx: 0.5, cy: 0.5,
          stops: [{ color: 'rgb(255, 255, 255)', pos: 0 }, { color: 'rgb(0, 0, 0)', pos: 1 }] } } }),
      node({ id: 'e3', role: 'image', tag: 'img', text: undefined, rect: { x: 700, y: 400, w: 100, h: 100 }, src: PIXEL, qvGroup: 'g',
        recolour: { grey: true } })],
    [node({ role: 'table', text: undefined, rect: { x: 64, y: 72, w: 800, h: 200 }, rows: [['Charlie cell', 'x'], ['y', 'z']] }),
      node({ id: 'e2', rect: { x: 64, y: 400, w: 800, h: 100 }, text: 'Charlie sum',
        runs: [{ text: 'Charlie sum ' }, { text: 'x', omml: '<m:oMath xmlns:m="' + MATH + '"><m:r><m:t>x</m:t></m:r></m:oMath>' }],
        style: { fontSize: '24px', columnCount: '2', columnGap: '24px', opacity: 1 }, fit: { scale: 80000, less: 10000 } })],
    [node({ role: 'chart', text: undefined, rect: { x: 64, y: 72, w: 800, h: 400 },
      chart: { type: 'column', series: [{ name: 'Delta series', labels: ['a', 'b'], values: [1, 2] }] } }),
      node({ id: 'e2', role: 'shape', text: undefined, shape: 'line', rect: { x: 64, y: 600, w: 400, h: 0 },
        style: { stroke: 'rgb(0, 0, 0)', strokeWidth: 2, fill: 'none', opacity: 1 }, tail: 'triangle' }),
      node({ id: 'e3', rect: { x: 64, y: 500, w: 800, h: 60 }, text: 'Delta words', action: 'slide:s1' })],
  ].map((nodes, i) => mapped(nodes, { index: i, notes: 'Notes ' + i + '\nline two', section: i < 2 ? 'First' : 'Second' }));
  const r = await Engine.buildPptx(slides, { title: 'Table deck', slideIds: ['s1', 's2', 's3', 's4'] });
  assert.deepStrictEqual(plain(r.stats).failed, []);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-pptx-'));
  try {
    const file = path.join(dir, 'deck.pptx');
    fs.writeFileSync(file, Buffer.from(r.data));
    const check = `
import sys, zipfile, xml.dom.minidom
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None, z.testzip()
for n in z.namelist():
    if n.endswith('.xml') or n.endswith('.rels'):
        xml.dom.minidom.parseString(z.read(n))
${DECLARES_ITS_PARTS}
print(len(z.namelist()))`;
    execFileSync('python3', ['-c', check, file], { stdio: 'pipe' });
    const profile = path.join(dir, 'profile');
    execFileSync('soffice', ['-env:UserInstallation=file://' + profile, '--headless', '--convert-to', 'pdf', '--outdir', dir, file],
      { stdio: 'pipe', timeout: 200000 });
    const pdfText = execFileSync('pdftotext', [path.join(dir, 'deck.pdf'), '-'], { encoding: 'utf8' });
    const pages = pdfText.split('\f');
    const want = [['Alpha title', 'Alpha', 'body'], ['Bravo one', 'Bravo two'], ['Charlie cell', 'Charlie sum'], ['Delta words']];
    want.forEach((words, i) => { for (const w of words) assert.ok(pages[i].toLowerCase().includes(w.toLowerCase()), 'slide ' + (i + 1) + ' lost "' + w + '": ' + pages[i]); });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Entry compression methods of a package's files (0 stored, 8 deflated), as its central directory gives them.
function methods(data) {
  const b = Buffer.from(data);
  const out = {};
  for (let at = b.lastIndexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02])); at >= 0; at = b.lastIndexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]), at - 1)) {
    const name = b.toString('utf8', at + 46, at + 46 + b.readUInt16LE(at + 28));
    if (!name.endsWith('/')) out[name] = b.readUInt16LE(at + 10);
  }
  return out;
}

test('a package built stored for the back end holds the parts a deflated one holds, and deflates to them', async () => {
  const slides = [0, 1, 2].map((i) => mapped([node({ text: 'slide ' + i })], { index: i, notes: 'notes ' + i }));
  const deflated = (await Engine.buildPptx(slides, {})).data;
  const stored = (await Engine.buildPptx(slides, { stored: true })).data;
  const again = await Engine.deflate(stored);
  // The same parts (the writer stamps each build with the second it was made in).
  const timeless = async (data) => {
    const p = await parts(data);
    p['docProps/core.xml'] = p['docProps/core.xml'].replace(/<dcterms:(created|modified)[^<]*<\/dcterms:\1>/g, '');
    return p;
  };
  assert.deepStrictEqual(await timeless(stored), await timeless(deflated));
  assert.deepStrictEqual(await parts(again), await parts(stored));
  assert.deepStrictEqual([...new Set(Object.values(methods(deflated)))], [8]);
  assert.deepStrictEqual([...new Set(Object.values(methods(stored)))], [0]);
  assert.deepStrictEqual([...new Set(Object.values(methods(again)))], [8]);
  assert.deepStrictEqual([stored, deflated, again].map(Engine.hasStoredParts), [true, false, false]);
  assert.strictEqual(await Engine.deflate(deflated), deflated);
});
