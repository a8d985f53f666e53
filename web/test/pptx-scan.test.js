// The page's package audit: every row counter gives what its regular expression gives under node's own
// engine (the oracle), over the slides of producer decks, the import fuzz corpus and generated mixes of
// nested and unclosed tags; the animation and outline readers on the cases they exist for; the entrance
// table equal to the back end's; and the lines, word for word, from packages made here with JSZip.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const JSZip = require('jszip');
const { loadScripts } = require('./load.js');
const { ROOT } = require('./generated.js');

const page = loadScripts(['zip-limits-values.js', 'zip-limits.js', 'pptx-scan.js']);
const PptxScan = page.get('PptxScan');
const C = PptxScan.counters;
// Values made inside the page's scope, as plain values of this one (the two have different prototypes).
const plain = (v) => JSON.parse(JSON.stringify(v));

// ---- oracles ----

const count = (re, text) => [...text.matchAll(re)].length;
const REGEX_ROWS = {
  group: /<p:grpSp(?=[\s>/])/g,
  equation: /<m:oMath\b/g,
  smartart: /<dgm:relIds\b|\/diagram"/g,
  media: /<a:audioFile\b|<a:videoFile\b|<p14:media\b/g,
  ole: /<p:oleObj\b/g,
  ink: /<p:contentPart\b/g,
  'connector-glue': /<a:(stCxn|endCxn)\b/g,
  'line-style': /<ask:lineSketchStyleProps\b/g,
  effects: /<a:effectLst>\s*(?:<a:outerShdw\b(?:[^>]*\/>|[\s\S]*?<\/a:outerShdw>)\s*)?<a:(innerShdw|glow|reflection|softEdge|blur|prstShdw)/g,
  shadow: /<p:pic\b(?:(?!<\/p:pic>)[\s\S])*?<a:outerShdw\b|<a:rPr\b(?:(?!<\/a:rPr>)[\s\S])*?<a:outerShdw\b/g,
  hyperlink: /<a:tc\b(?:(?!<\/a:tc>)[\s\S])*?<a:rPr(?:\s[^>]*)?(?<!\/)>(?:(?!<\/a:rPr>)[\s\S])*?<a:hlinkClick\b/g,
  'picture-effects': /<a:blip\b[^>]*>(?:(?!<\/a:blip>)[\s\S])*?<a:(?:clrRepl|hsl|alphaBiLevel|alphaCeiling|alphaFloor|alphaInv|alphaRepl|blur|fillOverlay)\b/g,
};

// The gradient rule run over the tag pattern by the engine itself.
function gradientOracle(text) {
  const stack = [];
  let n = 0;
  for (const m of text.matchAll(/<(\/?)([A-Za-z][\w.-]*:?[\w.-]*)(?:\s[^>]*?)?(\/?)>/g)) {
    const [, closing, name, empty] = m;
    if (closing) {
      const at = stack.lastIndexOf(name);
      if (at >= 0) stack.length = at;
      continue;
    }
    if (name === 'a:pattFill') n += 1;
    if (name === 'a:gradFill' && !((stack.at(-1) === 'p:spPr' && stack.at(-2) === 'p:sp') || stack.at(-1) === 'p:bgPr')) n += 1;
    if (!empty && stack.length < 256) stack.push(name);
  }
  return n;
}

function agreesWithOracle(text, where) {
  for (const [id, re] of Object.entries(REGEX_ROWS)) assert.strictEqual(C[id](text), count(re, text), `${id} on ${where}`);
  assert.strictEqual(C.gradient(text), gradientOracle(text), `gradient on ${where}`);
}

// ---- corpora ----

async function slidesOf(bytes) {
  const zip = await JSZip.loadAsync(bytes);
  const names = Object.keys(zip.files).filter((n) => /^ppt\/(slides|slideLayouts|slideMasters)\/[^/]+\.xml$/.test(n));
  return Promise.all(names.map(async (n) => [n, await zip.file(n).async('string')]));
}

// A PptxGenJS deck with the constructs its writer makes that the rows count: shadows, a table with a
// linked cell, dashed and flipped shapes, a picture.
async function pptxGenJsDeck() {
  const PptxGenJS = require('pptxgenjs');
  const pptx = new PptxGenJS();
  const s = pptx.addSlide();
  s.addShape(pptx.ShapeType.rect, { x: 1, y: 1, w: 2, h: 1, flipH: true, line: { color: '333333', dashType: 'lgDash' },
    shadow: { type: 'outer', blur: 3, offset: 2, angle: 45, color: '000000' } });
  s.addShape(pptx.ShapeType.chevron, { x: 4, y: 1, w: 2, h: 1, flipV: true });
  s.addText([{ text: 'linked', options: { hyperlink: { url: 'https://example.com/' } } }], { x: 1, y: 3, w: 4, h: 1,
    shadow: { type: 'outer', blur: 2, offset: 1, angle: 45, color: '000000' } });
  s.addTable([[{ text: 'cell', options: { hyperlink: { url: 'https://example.com/' } } }, { text: 'plain' }]], { x: 1, y: 4, w: 5 });
  s.addImage({ data: 'image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
    x: 6, y: 3, w: 1, h: 1, sizing: { type: 'crop', w: 0.5, h: 0.5 } });
  return pptx.write({ outputType: 'nodebuffer' });
}

function libreOfficeDeck() {
  try {
    execFileSync('sh', ['-c', 'command -v soffice'], { stdio: 'ignore' });
  } catch {
    return null;
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-scan-lo-'));
  try {
    const source = path.join(dir, 'shapes.fodp');
    fs.copyFileSync(path.join(ROOT, 'src/pptx_import/producer/fixtures/shapes.fodp'), source);
    execFileSync('soffice', [`-env:UserInstallation=file://${path.join(dir, 'profile')}`, '--headless', '--convert-to', 'pptx',
      source, '--outdir', dir], { stdio: 'ignore', timeout: 240000 });
    return fs.readFileSync(path.join(dir, 'shapes.pptx'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A small seeded generator, so a failing mix can be made again.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const PIECES = ['<a:tc>', '</a:tc>', '<a:tc ', '<a:tc', '<a:rPr>', '<a:rPr lang="en"/>', '<a:rPr b="1">', '<a:rPr', '</a:rPr>',
  '<a:hlinkClick r:id="x"/>', '<p:pic>', '</p:pic>', '<a:outerShdw blurRad="1"/>', '<a:outerShdw>', '</a:outerShdw>',
  '<a:outerShdw', '<a:effectLst>', '</a:effectLst>', '<a:glow rad="3"/>', '<a:blur/>', '<a:innerShdw>', '<a:blip r:embed="x">',
  '<a:blip r:embed="x"/>', '<a:blip', '</a:blip>', '<a:clrRepl>', '<a:hsl/>', '<a:blipFill>', '<p:grpSp>', '<p:grpSpPr>',
  '<m:oMath>', '<m:oMathPara>', ' ', '\n', 'x', '>', '/>', '"', '<', '<p:sp>', '</p:sp>', '<p:spPr>', '</p:spPr>', '<a:gradFill>',
  '</a:gradFill>', '<a:pattFill/>', '<a:ln w="3">', '</a:ln>', '<p:bgPr>', '</p:bgPr>', '<a:gradFill/>', '<a:x.y-z:w q>'];
function mixes(n, seed) {
  const next = random(seed);
  const out = [];
  for (let k = 0; k < n; ++k) {
    let s = '';
    const len = Math.floor(next() * 60);
    for (let j = 0; j < len; ++j) s += PIECES[Math.floor(next() * PIECES.length)];
    out.push(s);
  }
  return out;
}

function fuzzCorpusTexts() {
  const out = [];
  for (const name of ['pptx_import', 'pptx_anim', 'cust_geom', 'pptx_slide_text']) {
    const dir = path.join(ROOT, 'fuzz/corpus', name);
    if (!fs.existsSync(dir)) continue;
    for (const f of fs.readdirSync(dir)) out.push([path.join(name, f), fs.readFileSync(path.join(dir, f))]);
  }
  return out;
}

test('row counters agree with their regular expressions on producer decks, the fuzz corpus and mixes', async () => {
  const texts = [];
  for (const [n, t] of await slidesOf(await pptxGenJsDeck())) texts.push(['PptxGenJS ' + n, t]);
  const lo = libreOfficeDeck();
  if (lo) for (const [n, t] of await slidesOf(lo)) texts.push(['LibreOffice ' + n, t]);
  for (const [n, bytes] of fuzzCorpusTexts()) {
    if (bytes[0] === 0x50 && bytes[1] === 0x4b) {
      try {
        for (const [s, t] of await slidesOf(bytes)) texts.push([n + ' ' + s, t]);
      } catch {
        // A damaged package in the corpus has no slides to give.
      }
    } else {
      texts.push([n, bytes.toString('utf8')]);
    }
  }
  mixes(600, 7).forEach((t, k) => texts.push(['mix ' + k, t]));
  // Deep unclosed nesting, kept small enough for the oracle's own square-time reading.
  for (const unit of ['<a:tc><a:rPr>', '<a:tc><a:rPr b="1"><a:hlinkClick/></a:tc>', '<p:pic><a:rPr>', '<a:blip ', '<a:blip>',
    '<a:effectLst><a:outerShdw>', '<p:sp><p:spPr><a:gradFill>', '<a:effectLst> <a:outerShdw/></a:outerShdw> ']) {
    texts.push(['repeated ' + unit, unit.repeat(300) + '<a:hlinkClick/><a:outerShdw/><a:glow/><a:hsl/>']);
  }
  assert.ok(texts.some(([n]) => n.startsWith('PptxGenJS')) && texts.some(([n]) => n.startsWith('pptx_import')));
  const counted = new Set();
  for (const [where, text] of texts) {
    agreesWithOracle(text, where);
    for (const id of Object.keys(REGEX_ROWS)) if (C[id](text) > 0) counted.add(id);
  }
  // The corpus reaches the lazy patterns, not only their failures.
  for (const id of ['effects', 'shadow', 'hyperlink', 'picture-effects']) assert.ok(counted.has(id), id);
});

test('the counting rules read hostile slides to a count, not to a timeout', () => {
  // A square-time reading of 4 MB would not end within a test run; these must end and count nothing.
  const big = (unit) => unit.repeat(Math.ceil((4 << 20) / unit.length));
  const cases = [['<a:tc ', 'hyperlink'], ['<a:tc><a:rPr>', 'hyperlink'], ['<p:pic ', 'shadow'], ['<a:rPr>', 'shadow'],
    ['<a:blip ', 'picture-effects'], ['<a:blip>', 'picture-effects'], ['<a:effectLst><a:outerShdw>', 'effects'],
    ['<p:sp><a:ln ', 'gradient'], ['<p:sp><p:spPr><a:custGeom><a:pathLst><a:path ', 'custom-shape-other', 1],
    ['<p:timing><p:cTn presetClass="entr" x="', 'animation'], ['<p:timing><p:par ', 'animation'], ['<p:sp><p:spPr><a:ln ', 'line-dash'],
    ['<p:pic><a:srcRect ', 'picture-crop']];
  for (const [unit, id, want = 0] of cases) assert.strictEqual(C[id](big(unit)), want, unit);
});

// ---- the readers ----

const timing = (body) => `<p:sld><p:timing><p:tnLst><p:par><p:cTn id="1" nodeType="tmRoot"><p:childTnLst>${body}</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing></p:sld>`;
const mainSeq = (effects) => `<p:seq><p:cTn id="2" nodeType="mainSeq"><p:childTnLst>${effects}</p:childTnLst></p:cTn></p:seq>`;
const effect = ({ cls = 'entr', id = 2, sub = 4, node = 'afterEffect', spid = '5', para = false }) => `<p:par><p:cTn id="9" presetID="${id}" presetClass="${cls}" presetSubtype="${sub}" nodeType="${node}"><p:childTnLst><p:set><p:cBhvr><p:tgtEl><p:spTgt spid="${spid}">${para ? '<p:txEl><p:pRg st="0" end="0"/></p:txEl>' : ''}</p:spTgt></p:tgtEl></p:cBhvr></p:set></p:childTnLst></p:cTn></p:par>`;

test('animations: what plays, what starts differently, what does not play', () => {
  const cases = [
    ['fly in from below on shape 5', timing(mainSeq(effect({}))), { unplayed: 0, changed: 0 }],
    ['a second entrance on shape 5', timing(mainSeq(effect({}) + effect({}))), { unplayed: 1, changed: 0 }],
    ['an entrance outside the main sequence', timing(`<p:seq><p:cTn id="3" nodeType="interactiveSeq"><p:childTnLst>${effect({})}</p:childTnLst></p:cTn></p:seq>`),
      { unplayed: 1, changed: 0 }],
    ['an emphasis', timing(mainSeq(effect({ cls: 'emph' }))), { unplayed: 1, changed: 0 }],
    ['a subtype with no row', timing(mainSeq(effect({ sub: 3 }))), { unplayed: 1, changed: 0 }],
    ['a preset of any subtype', timing(mainSeq(effect({ id: 10, sub: 77 }))), { unplayed: 0, changed: 0 }],
    ['started by a click', timing(mainSeq(effect({ node: 'clickEffect' }))), { unplayed: 0, changed: 1 }],
    ['by paragraph', timing(mainSeq(effect({ para: true }))), { unplayed: 0, changed: 1 }],
    ['no timing at all', '<p:sld><p:cTn presetClass="exit"/></p:sld>', { unplayed: 0, changed: 0 }],
    ['a quoted ">" inside a tag', timing(mainSeq(effect({}).replace('nodeType="afterEffect"', 'nodeType="afterEffect" note="a>b"'))),
      { unplayed: 0, changed: 0 }],
  ];
  for (const [what, text, want] of cases) assert.deepStrictEqual(plain(PptxScan.animations(text)), want, what);
});

const shape = (geom, { flip = '', ext = '<a:ext cx="100" cy="100"/>' } = {}) => `<p:sp><p:spPr><a:xfrm${flip}><a:off x="0" y="0"/>${ext}</a:xfrm>${geom}</p:spPr></p:sp>`;
const outline = (paths) => `<a:custGeom><a:avLst/><a:pathLst>${paths}</a:pathLst></a:custGeom>`;
const path100 = (body, head = 'w="100" h="100"') => `<a:path ${head}>${body}</a:path>`;
const square = '<a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="100" y="0"/></a:lnTo><a:lnTo><a:pt x="100" y="100"/></a:lnTo><a:close/>';
const commands = (n) => '<a:moveTo><a:pt x="0" y="0"/></a:moveTo>' + '<a:lnTo><a:pt x="1" y="1"/></a:lnTo>'.repeat(n - 1);

test('outlines: drawn, worked out from formulas, or something else; flips of what is not drawn flipped', () => {
  const cases = [
    ['a square', shape(outline(path100(square))), { formula: 0, other: 0, flipped: 0 }],
    ['a guide name for a point', shape(outline(path100('<a:moveTo><a:pt x="x1" y="0"/></a:moveTo><a:lnTo><a:pt x="1" y="1"/></a:lnTo>'))),
      { formula: 1, other: 0, flipped: 0 }],
    ['a point 20 box-widths away', shape(outline(path100('<a:moveTo><a:pt x="2000" y="0"/></a:moveTo><a:lnTo><a:pt x="1" y="1"/></a:lnTo>'))),
      { formula: 0, other: 1, flipped: 0 }],
    ['4,000 commands', shape(outline(path100(commands(4000)))), { formula: 0, other: 0, flipped: 0 }],
    ['4,001 commands', shape(outline(path100(commands(4001)))), { formula: 0, other: 1, flipped: 0 }],
    ['paths that differ in fill', shape(outline(path100(square) + path100(square, 'w="100" h="100" fill="none"'))),
      { formula: 0, other: 1, flipped: 0 }],
    ['only a move', shape(outline(path100('<a:moveTo><a:pt x="0" y="0"/></a:moveTo>'))), { formula: 0, other: 1, flipped: 0 }],
    ['the box when the path has no size', shape(outline(path100(square, 'fill="norm"'))), { formula: 0, other: 0, flipped: 0 }],
    ['an arc within the box', shape(outline(path100('<a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:arcTo wR="50" hR="50" stAng="0" swAng="21600000"/>'))),
      { formula: 0, other: 0, flipped: 0 }],
    ['an arc with a guide', shape(outline(path100('<a:arcTo wR="50" hR="50" stAng="adj" swAng="5400000"/>'))), { formula: 1, other: 0, flipped: 0 }],
    ['a flipped rectangle', shape('<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>', { flip: ' flipH="1"' }), { formula: 0, other: 0, flipped: 1 }],
    ['a flipped chevron', shape('<a:prstGeom prst="chevron"><a:avLst/></a:prstGeom>', { flip: ' flipV="true"' }), { formula: 0, other: 0, flipped: 0 }],
    ['a flipped outline from formulas', shape(outline(path100('<a:moveTo><a:pt x="x1" y="0"/></a:moveTo>')), { flip: ' flipH="1"' }),
      { formula: 1, other: 0, flipped: 1 }],
    ['a flipped outline that is drawn', shape(outline(path100(square)), { flip: ' flipV="1"' }), { formula: 0, other: 0, flipped: 0 }],
    ['a self-closed outline', shape('<a:custGeom/><a:prstGeom prst="rect"/>', { flip: ' flipH="1"' }), { formula: 0, other: 0, flipped: 1 }],
  ];
  for (const [what, text, want] of cases) assert.deepStrictEqual(plain(PptxScan.outlines(text)), want, what);
  // Six outlines of 4,000 commands: five fill the slide's 20,000, the sixth is too many.
  const six = shape(outline(path100(commands(4000)))).repeat(6);
  assert.deepStrictEqual(plain(PptxScan.outlines(six)), { formula: 0, other: 1, flipped: 0 });
});

test('gradients, dashes, crops and effect lists count where the rules say', () => {
  const sp = (inner) => `<p:sp>${inner}</p:sp>`;
  const cases = [
    ['gradient', sp('<p:spPr><a:gradFill><a:gsLst/></a:gradFill></p:spPr>'), 0],
    ['gradient', '<p:bg><p:bgPr><a:gradFill/></p:bgPr></p:bg>', 0],
    ['gradient', sp('<p:spPr><a:ln><a:gradFill/></a:ln></p:spPr>'), 1],
    ['gradient', '<a:r><a:rPr><a:gradFill/></a:rPr></a:r>', 1],
    ['gradient', sp('<p:spPr><a:pattFill prst="dkDnDiag"/></p:spPr>'), 1],
    ['line-dash', sp('<p:spPr><a:prstGeom prst="rect"/><a:ln w="12700"><a:prstDash val="lgDash"/></a:ln></p:spPr>'), 1],
    ['line-dash', sp('<p:spPr><a:prstGeom prst="rect"/><a:ln w="12700"><a:prstDash val="dash"/></a:ln></p:spPr>'), 0],
    ['line-dash', sp('<p:spPr><a:prstGeom prst="star5"/><a:ln><a:prstDash val="lgDash"/></a:ln></p:spPr>'), 0],
    ['line-dash', sp('<p:spPr><a:custGeom><a:pathLst/></a:custGeom><a:ln><a:prstDash val="sysDash"/></a:ln></p:spPr>'), 1],
    ['picture-crop', '<p:pic><p:blipFill><a:srcRect l="50000" r="49000"/></p:blipFill></p:pic>', 1],
    ['picture-crop', '<p:pic><p:blipFill><a:srcRect l="50000" r="48999"/></p:blipFill></p:pic>', 0],
    ['picture-crop', '<p:pic><a:srcRect t="-1000000"/></p:pic>', 1],
    ['effects', '<a:effectLst><a:outerShdw blurRad="40000"/></a:effectLst>', 0],
    ['effects', '<a:effectLst><a:outerShdw blurRad="40000"><a:srgbClr val="000000"/></a:outerShdw><a:glow rad="1"/></a:effectLst>', 1],
  ];
  for (const [id, text, want] of cases) assert.strictEqual(C[id](text), want, `${id}: ${text}`);
});

test('the entrance table is the back end\'s, row for row', () => {
  const header = fs.readFileSync(path.join(ROOT, 'src/pptx_anim/include/quor/pptx_anim/read.h'), 'utf8');
  const table = /kEntrances = \{\{([\s\S]*?)\}\};/.exec(header)[1];
  const rows = [...table.matchAll(/\{(\d+), (std::nullopt|\d+), "([^"]+)", (?:std::nullopt|\d+)\}/g)]
    .map(([, preset, subtype, effect]) => ({ preset: Number(preset), subtype: subtype === 'std::nullopt' ? null : Number(subtype), effect }));
  assert.strictEqual(rows.length, 22);
  assert.deepStrictEqual(plain(PptxScan.ENTRANCES), rows);
});

// ---- packages and lines ----

// A package made with JSZip: slides as { name, xml }, in the presentation's slide list in the order given
// (none when `list` is false), with further parts.
async function pkg({ slides = [], list = true, parts = {} }) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<Types/>');
  const ids = slides.map((s, k) => `<p:sldId id="${256 + k}" r:id="rId${k + 10}"/>`).join('');
  if (list) {
    zip.file('ppt/presentation.xml', `<p:presentation><p:sldIdLst>${ids}</p:sldIdLst></p:presentation>`);
    zip.file('ppt/_rels/presentation.xml.rels', '<Relationships>' + slides.map((s, k) =>
      `<Relationship Id="rId${k + 10}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="${s.name.replace('ppt/', '')}"/>`).join('') + '</Relationships>');
  }
  for (const s of slides) if (!s.missing) zip.file(s.name, s.xml);
  for (const [name, data] of Object.entries(parts)) zip.file(name, data);
  return zip.generateAsync({ type: 'uint8array' });
}
const slide = (n, body = '') => ({ name: `ppt/slides/slide${n}.xml`, xml: `<p:sld><p:cSld><p:spTree>${body}</p:spTree></p:cSld></p:sld>` });
const group = '<p:grpSp><p:nvGrpSpPr/><p:grpSpPr/></p:grpSp>';
const texts = (ls) => plain(ls.map((l) => l.text));

test('lines, word for word', async () => {
  const one = await PptxScan.scan(await pkg({ slides: [slide(1), slide(2, group)] }), JSZip);
  assert.strictEqual(one.slides, 2);
  assert.deepStrictEqual(plain(PptxScan.lines(one, { design: false })),
    [{ id: 'group', fate: 'degraded', text: '1 group on slide 2: each becomes one Vine group; a group inside a group is merged into it.' }]);
  assert.deepStrictEqual(plain(PptxScan.lines(one, { design: false, kept: true })), [{ id: 'group', fate: 'kept',
    text: '1 group on slide 2: each becomes one Vine group; a group inside a group is merged into it. ' + PptxScan.KEPT_NOTE }]);

  const nine = await PptxScan.scan(await pkg({ slides: [1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => slide(n, group + '<m:oMath/>')) }), JSZip);
  assert.deepStrictEqual(texts(PptxScan.lines(nine, { design: false, kept: true })), [
    '9 groups on slides 1, 2, 3, 4, 5, 6 and 3 more: each becomes one Vine group; a group inside a group is merged into it. ' + PptxScan.KEPT_NOTE,
    '9 equations on slides 1, 2, 3, 4, 5, 6 and 3 more: drawn from PowerPoint\'s equations, and written back to PowerPoint as they were; check how they look on those slides.']);
  assert.strictEqual(PptxScan.lines(nine, { kept: true })[1].fate, 'unverified');

  // Without a slide list, part numbers decide: 9 before 10.
  const unlisted = await PptxScan.scan(await pkg({ list: false, slides: [slide(10, group), slide(9)] }), JSZip);
  assert.deepStrictEqual(plain(unlisted.rows.find((r) => r.id === 'group').slides), [2]);

  const cases = [
    ['a macro part, without a kept original', { 'ppt/vbaProject.bin': 'x' }, false,
      ['Other content this program does not recognise, so it is not kept: ppt/vbaProject.bin (1).']],
    ['a macro part, with one', { 'ppt/vbaProject.bin': 'x', 'ppt/activeX/activeX1.xml': '<a/>', 'ppt/activeX/activeX2.xml': '<a/>' }, true,
      ['Macros and ActiveX controls in the file are not kept, for safety: ppt/vbaProject.bin (1), ppt/activeX/activeXN.xml (2).']],
    ['ink parts with no ink on a slide', { 'ppt/ink/ink1.xml': '<i/>', 'ppt/ink/ink2.xml': '<i/>' }, false, ['2 ink parts in the file: not kept.']],
    ['comments, kept or not', { 'ppt/comments/comment1.xml': '<c/>', 'ppt/tags/tag1.xml': '<t/>' }, true,
      ['1 tags part in the file: written back to PowerPoint as they were.']],
    ['comments without a kept original', { 'ppt/commentAuthors.xml': '<c/>' }, false, ['1 comments part in the file: not kept.']],
  ];
  for (const [what, parts, kept, want] of cases) {
    const r = await PptxScan.scan(await pkg({ slides: [slide(1)], parts }), JSZip);
    assert.deepStrictEqual(texts(PptxScan.lines(r, { design: false, kept })), want, what);
  }

  // Ink on a slide: only the row speaks.
  const ink = await PptxScan.scan(await pkg({ slides: [slide(1, '<p:contentPart r:id="x"/>')], parts: { 'ppt/ink/ink1.xml': '<i/>' } }), JSZip);
  assert.deepStrictEqual(texts(PptxScan.lines(ink, { design: false })), ['Ink drawings on slide 1: not kept.']);

  // Other content: elements by count, then part kinds, in order of first appearance; names are text.
  const other = await PptxScan.scan(await pkg({
    slides: [slide(1, '<x:odd/><x:odd/><q:once/><x:odd/><p:sp/>')],
    parts: { 'ppt/webextensions/webextension1.xml': '<w/>', 'docProps/app.xml': '<a/>', 'customXml/item1.xml': '<c/>',
      'ppt/slideMasters/slideMaster1.xml': '<m/>', 'ppt/slideLayouts/slideLayout1.xml': '<l/>', 'ppt/slideLayouts/slideLayout2.xml': '<l/>',
      'ppt/theme/theme1.xml': '<t/>' },
  }), JSZip);
  assert.deepStrictEqual(texts(PptxScan.lines(other, {})), [
    "The slide design is replaced: this deck's 1 master, 2 layouts and theme are not kept, nor are its document properties (author, dates) or its 1 document-management part; the slides are rebuilt on a plain design.",
    'Other content this program does not recognise, so it is not kept: x:odd (3), q:once (1), ppt/webextensions/webextensionN.xml (1).']);
  assert.deepStrictEqual(texts(PptxScan.lines(other, { kept: true })), [
    'Other content this program does not recognise: x:odd (3), q:once (1), ppt/webextensions/webextensionN.xml (1). ' + PptxScan.KEPT_NOTE]);

  // A deck with no slides says nothing at import.
  const empty = await PptxScan.scan(await pkg({ slides: [] }), JSZip);
  assert.strictEqual(empty.slides, 0);
  assert.deepStrictEqual(plain(PptxScan.lines(empty, { design: false })), []);
});

test('names it does not know are counted as the tag pattern finds them, known ones are not', async () => {
  const known = new Set([...PptxScan.CARRIED, ...PptxScan.ROUTINE.keys(), ...PptxScan.ROW_ELEMENTS]);
  const body = ['<p:sp>', '<p:spX/>', '<p:s a="1">', '<a:t2>', '<a:tb/>', '<x:y>', '<x:y\n>', '<x:y-z/>', '<1:2/>',
    '<a:b:c/>', '</x:z>', '<<q:r>', '<\u00e9:x>', '<x:>', '<:x>', '<x:y>', '<a:T/>', '<A:t/>', '<p14:media/>', 'text<u:v'].join('');
  const s = slide(1, body);
  const r = await PptxScan.scan(await pkg({ slides: [s] }), JSZip);
  const want = {};
  for (const m of s.xml.matchAll(/<([a-zA-Z0-9]+:[A-Za-z0-9]+)[ />]/g)) if (!known.has(m[1])) want[m[1]] = (want[m[1]] || 0) + 1;
  assert.deepStrictEqual(plain(r.unaccounted), want);
  assert.strictEqual(want['x:y'], 2);
});

test('slides are named by their place in the show, not by their part numbers', async () => {
  // The show runs slide3.xml, slide1.xml, slide2.xml; a listed slide that is not in the file takes no number.
  const bytes = await pkg({ slides: [slide(3, group), { name: 'ppt/slides/slide7.xml', missing: true }, slide(1), slide(2, group + group)] });
  const r = await PptxScan.scan(bytes, JSZip);
  assert.strictEqual(r.slides, 3);
  assert.deepStrictEqual(texts(PptxScan.lines(r, { design: false })),
    ['3 groups on slides 1, 3: each becomes one Vine group; a group inside a group is merged into it.']);
});

test('a package the limits refuse, or no package at all, rejects the scan', async () => {
  const zip = new JSZip();
  for (let k = 0; k <= 20000; ++k) zip.file('p' + k, '');
  const many = await zip.generateAsync({ type: 'uint8array', compression: 'STORE' });
  await assert.rejects(PptxScan.scan(many, JSZip), (e) => e.refusal === true && e.message === 'The file has 20001 parts; the most it may have is 20000.');
  await assert.rejects(PptxScan.scan(new Uint8Array([1, 2, 3]), JSZip), (e) => e.refusal === undefined);
  await assert.rejects(PptxScan.scan(new Uint8Array(0)), { message: 'no JSZip to read the package with' });
});
