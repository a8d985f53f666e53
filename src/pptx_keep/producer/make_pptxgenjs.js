// Makes a PowerPoint deck with PptxGenJS and writes into it what PptxGenJS cannot: classic comments with a
// reply on slide 1, a modern comment thread on slide 2, and a timing tree on slide 1 over the shape ids
// PptxGenJS gave. Usage: node make_pptxgenjs.js <folder holding node_modules> <out.pptx> <out.json>
// The JSON names the shape ids the timing tree uses, for the test to compare with what it reads.
'use strict';
const root = process.argv[2];
const PptxGenJS = require(root + '/node_modules/pptxgenjs');
const JSZip = require(root + '/node_modules/jszip');
const fs = require('fs');

const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
const MS_REL = 'http://schemas.microsoft.com/office/2018/10/relationships/';
const P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' +
          'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"';

function effect(id, preset, klass, subtype, node, spid, dur) {
  return `<p:par><p:cTn id="${id}" presetID="${preset}" presetClass="${klass}" presetSubtype="${subtype}" fill="hold" ` +
    `nodeType="${node}"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst><p:set><p:cBhvr>` +
    `<p:cTn id="${id + 1}" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn><p:tgtEl>` +
    `<p:spTgt spid="${spid}"/></p:tgtEl><p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst>` +
    `</p:cBhvr><p:to><p:strVal val="visible"/></p:to></p:set><p:animEffect transition="in" filter="fade"><p:cBhvr>` +
    `<p:cTn id="${id + 2}" dur="${dur}"/><p:tgtEl><p:spTgt spid="${spid}"/></p:tgtEl></p:cBhvr></p:animEffect>` +
    `</p:childTnLst></p:cTn></p:par>`;
}

function clickGroup(id, effects) {
  return `<p:par><p:cTn id="${id}" fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst><p:childTnLst>` +
    `<p:par><p:cTn id="${id + 1}" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>` +
    effects.join('') + '</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>';
}

function timing(ids) {
  const first = clickGroup(3, [effect(10, 10, 'entr', 0, 'clickEffect', ids.fade, 750),
                               effect(20, 2, 'entr', 8, 'withEffect', ids.fly, 1000),
                               effect(30, 22, 'entr', 1, 'afterEffect', ids.wipe, 500)]);
  const second = clickGroup(5, [effect(40, 6, 'emph', 0, 'clickEffect', ids.fade, 500)]);
  return '<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot"><p:childTnLst>' +
    '<p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq"><p:childTnLst>' + first + second +
    '</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt="onPrev" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond>' +
    '</p:prevCondLst><p:nextCondLst><p:cond evt="onNext" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond>' +
    '</p:nextCondLst></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>';
}

function addRel(xml, id, type, target) {
  return xml.replace('</Relationships>', `<Relationship Id="${id}" Type="${type}" Target="${target}"/></Relationships>`);
}

function addType(xml, part, type) {
  return xml.replace('</Types>', `<Override PartName="/${part}" ContentType="${type}"/></Types>`);
}

(async () => {
  const pptx = new PptxGenJS();
  const s1 = pptx.addSlide();
  s1.addText('Fades in', {x: 0.5, y: 0.5, w: 5, h: 1});
  s1.addText('Flies in', {x: 0.5, y: 2, w: 5, h: 1, hyperlink: {url: 'https://example.com/'}});
  s1.addShape(pptx.ShapeType.rect, {x: 6, y: 2, w: 2, h: 1, fill: {color: 'FF0000'}});
  s1.addNotes('Speaker notes');
  const s2 = pptx.addSlide();
  s2.addText('Second', {x: 1, y: 1, w: 4, h: 1});
  s2.addTable([[{text: 'a'}, {text: 'b'}], [{text: 'c'}, {text: 'd'}]], {x: 1, y: 3, w: 4});
  const zip = await JSZip.loadAsync(await pptx.write({outputType: 'nodebuffer'}));

  let slide1 = await zip.file('ppt/slides/slide1.xml').async('string');
  const idOf = name => slide1.match(new RegExp(`<p:cNvPr id="(\\d+)" name="${name}"`))[1];
  const ids = {fade: idOf('Text 0'), fly: idOf('Text 1'), wipe: idOf('Shape 2')};
  zip.file('ppt/slides/slide1.xml', slide1.replace('</p:sld>', timing(ids) + '</p:sld>'));

  zip.file('ppt/commentAuthors.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:cmAuthorLst ${P}>` +
    '<p:cmAuthor id="0" name="Ann" initials="A" lastIdx="1" clrIdx="0"/>' +
    '<p:cmAuthor id="1" name="Bob &amp; Co" initials="B" lastIdx="1" clrIdx="1"/></p:cmAuthorLst>');
  zip.file('ppt/comments/comment1.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:cmLst ${P}>` +
    '<p:cm authorId="0" dt="2024-05-06T07:08:09.100" idx="1"><p:pos x="10" y="10"/>' +
    '<p:text>[Resolved] Please check &lt;this&gt;</p:text></p:cm>' +
    '<p:cm authorId="1" dt="2024-05-06T08:00:00Z" idx="1"><p:pos x="10" y="10"/><p:text>Checked &amp; done</p:text>' +
    '<p:extLst><p:ext uri="{C676402C-5697-4E1C-873F-D02D1690AC5C}"><p15:threadingInfo ' +
    'xmlns:p15="http://schemas.microsoft.com/office/powerpoint/2012/main" timeZoneBias="0">' +
    '<p15:parentCm authorId="0" idx="1"/></p15:threadingInfo></p:ext></p:extLst></p:cm></p:cmLst>');
  zip.file('ppt/authors.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p188:authorLst ' +
    'xmlns:p188="http://schemas.microsoft.com/office/powerpoint/2018/8/main">' +
    '<p188:author id="{AAAA-1}" name="Ann" initials="A" userId="Ann" providerId="None"/>' +
    '<p188:author id="{BBBB-2}" name="Bob &amp; Co" initials="B" userId="Bob" providerId="None"/></p188:authorLst>');
  zip.file('ppt/comments/modernComment_101_1B2C.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
    '<p188:cmLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
    'xmlns:p188="http://schemas.microsoft.com/office/powerpoint/2018/8/main">' +
    '<p188:cm id="{1B2C3D4E-0000-4000-8000-000000000001}" authorId="{AAAA-1}" created="2024-05-07T10:00:00.000" status="active">' +
    '<p188:replyLst><p188:reply id="{1B2C3D4E-0000-4000-8000-000000000002}" authorId="{BBBB-2}" ' +
    'created="2024-05-07T11:00:00.000+02:00"><p188:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Agreed</a:t></a:r></a:p>' +
    '</p188:txBody></p188:reply></p188:replyLst><p188:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Line one</a:t></a:r>' +
    '</a:p><a:p><a:r><a:t>Line two</a:t></a:r></a:p></p188:txBody></p188:cm></p188:cmLst>');

  const relsOf = async (name, change) => zip.file(name, change(await zip.file(name).async('string')));
  await relsOf('ppt/slides/_rels/slide1.xml.rels', x => addRel(x, 'rId100', REL + 'comments', '../comments/comment1.xml'));
  await relsOf('ppt/slides/_rels/slide2.xml.rels',
               x => addRel(x, 'rId100', MS_REL + 'comments', '../comments/modernComment_101_1B2C.xml'));
  await relsOf('ppt/_rels/presentation.xml.rels', x => addRel(addRel(x, 'rId100', REL + 'commentAuthors', 'commentAuthors.xml'),
                                                                 'rId101', MS_REL + 'authors', 'authors.xml'));
  await relsOf('[Content_Types].xml', x => {
    x = addType(x, 'ppt/commentAuthors.xml', 'application/vnd.openxmlformats-officedocument.presentationml.commentAuthors+xml');
    x = addType(x, 'ppt/comments/comment1.xml', 'application/vnd.openxmlformats-officedocument.presentationml.comments+xml');
    x = addType(x, 'ppt/authors.xml', 'application/vnd.ms-powerpoint.authors+xml');
    return addType(x, 'ppt/comments/modernComment_101_1B2C.xml', 'application/vnd.ms-powerpoint.comments+xml');
  });
  fs.writeFileSync(process.argv[3], await zip.generateAsync({type: 'nodebuffer', compression: 'DEFLATE'}));
  fs.writeFileSync(process.argv[4], JSON.stringify(ids));
})().catch(e => {
  console.error(e);
  process.exit(1);
});
