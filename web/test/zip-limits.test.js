// The page's package limits: the back end's numbers and its rule for which parts are media, refusals in
// their exact sentences from the directory alone, and a part whose header understates it refused while it
// unpacks.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const JSZip = require('jszip');
const { loadScripts } = require('./load.js');
const { ROOT } = require('./generated.js');
const { rawZip } = require('./zip-fixtures.js');

const page = loadScripts(['zip-limits-values.js', 'zip-limits.js']);
const ZipLimits = page.get('ZipLimits');
const KIB = 1024;
const MIB = 1024 * KIB;

// A loaded archive as the check sees it: only the directory's declared sizes.
const directory = (parts) => ({
  files: Object.fromEntries(parts.map(([name, unpacked, packed]) => [name,
    name.endsWith('/') ? { dir: true } : { dir: false, _data: { uncompressedSize: unpacked, compressedSize: packed } }])),
});
const refusalOf = (fn) => {
  try {
    fn();
    return null;
  } catch (e) {
    return { message: e.message, refusal: e.refusal === true, part: e.part };
  }
};

test('the limits are the back end\'s', () => {
  const file = JSON.parse(fs.readFileSync(path.join(ROOT, 'libs/quor-container/package_limits.json'), 'utf8'));
  assert.deepStrictEqual({ ...ZipLimits.DEFAULT }, {
    part: file.part_bytes, media: file.media_bytes, package: file.package_bytes, entries: file.entries, ratio: file.ratio,
    ratioFrom: file.ratio_from_bytes,
  });
  assert.deepStrictEqual({ ...ZipLimits.DEFAULT }, {
    part: 128 * MIB, media: 512 * MIB, package: 2048 * MIB, entries: 20000, ratio: 200, ratioFrom: MIB });
  assert.strictEqual(ZipLimits.make({ part: 5 }).part, 5);
  assert.strictEqual(ZipLimits.make({ part: 5 }).media, 512 * MIB);
});

test('a part gets the limit the back end gives it', () => {
  const table = JSON.parse(fs.readFileSync(path.join(ROOT, 'libs/quor-container/test/limit_names.json'), 'utf8')).names;
  for (const [name, kind] of table) {
    assert.strictEqual(ZipLimits.limitFor(name), kind === 'media' ? 512 * MIB : 128 * MIB, name);
  }
});

test('sizes in words', () => {
  const cases = [[900, '900 bytes'], [1023, '1023 bytes'], [1024, '1 KB'], [1536, '2 KB'], [1048576, '1 MB'],
    [1048577, '2 MB'], [1610612736, '1.5 GB'], [2 * 1024 * MIB, '2.0 GB']];
  for (const [bytes, words] of cases) assert.strictEqual(ZipLimits.size(bytes), words, String(bytes));
});

test('the directory alone refuses, at the first limit passed, naming the part to blame', () => {
  const cases = [
    ['a picture may be larger than a slide', [['ppt/media/image1.png', 300 * MIB, 299 * MIB]], null],
    ['a slide part over 128 MB', [['ppt/slides/slide1.XML', 129 * MIB, 128 * MIB]],
      { message: 'The part ppt/slides/slide1.XML unpacks to 129 MB (the limit is 128 MB).', refusal: true, part: 'ppt/slides/slide1.XML' }],
    ['ratio 204 on 2 MB', [['ppt/slides/slide1.xml', 2 * MIB, 10 * KIB]],
      { message: 'The part ppt/slides/slide1.xml is 10 KB packed and 2 MB unpacked, more than 200 to 1.', refusal: true, part: 'ppt/slides/slide1.xml' }],
    ['ratio 186 passes', [['ppt/slides/slide1.xml', 2 * MIB, 11 * KIB]], null],
    ['a small part is exempt from the ratio', [['ppt/slides/slide1.xml', MIB, 1]], null],
    ['a packed size of 0 counts as 1', [['ppt/slides/slide1.xml', MIB + 1, 0]],
      { message: 'The part ppt/slides/slide1.xml is 0 bytes packed and 2 MB unpacked, more than 200 to 1.', refusal: true, part: 'ppt/slides/slide1.xml' }],
    ['the total over 2 GB', [['ppt/media/a.mp4', 500 * MIB, 499 * MIB], ['ppt/media/b.mp4', 500 * MIB, 499 * MIB],
      ['ppt/media/c.mp4', 500 * MIB, 499 * MIB], ['ppt/media/d.mp4', 500 * MIB, 499 * MIB], ['ppt/media/e.mp4', 100 * MIB, 99 * MIB]],
    { message: 'The file unpacks to 2.1 GB (the limit is 2.0 GB).', refusal: true, part: undefined }],
    ['the part limit comes before the total', [['ppt/media/a.mp4', 3000 * MIB, 2999 * MIB]],
      { message: 'The part ppt/media/a.mp4 unpacks to 2.9 GB (the limit is 512 MB).', refusal: true, part: 'ppt/media/a.mp4' }],
  ];
  for (const [what, parts, want] of cases) assert.deepStrictEqual(refusalOf(() => ZipLimits.check(directory(parts))), want, what);
});

test('20,000 entries pass and 20,001 are refused; folder entries count', async () => {
  const zip = new JSZip();
  for (let k = 0; k < 19999; ++k) zip.file('p/' + k, '');
  zip.folder('p');
  const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'STORE' });
  const loaded = await JSZip.loadAsync(bytes);
  assert.strictEqual(Object.keys(loaded.files).length, 20000);
  assert.strictEqual(refusalOf(() => ZipLimits.check(loaded)), null);
  loaded.file('one-more', '');
  assert.deepStrictEqual(refusalOf(() => ZipLimits.check(loaded)),
    { message: 'The file has 20001 parts; the most it may have is 20000.', refusal: true, part: undefined });
});

test('reading gives a part\'s bytes and text; a missing part is not a refusal', async () => {
  const zip = await JSZip.loadAsync(rawZip([{ name: 'ppt/slides/slide1.xml', data: Buffer.from('<p:sld>\u00e9</p:sld>') },
    { name: 'bad.xml', data: Buffer.from([0x3c, 0xff, 0x3e]) }]));
  assert.strictEqual(await ZipLimits.readText(zip, 'ppt/slides/slide1.xml'), '<p:sld>\u00e9</p:sld>');
  assert.strictEqual(await ZipLimits.readText(zip, 'bad.xml'), '<\ufffd>');
  await assert.rejects(ZipLimits.readBytes(zip, 'ppt/slides/slide2.xml'),
    (e) => e.message === 'The part ppt/slides/slide2.xml is not in the file.' && e.refusal === undefined);
});

test('a header that claims 1 KB of a part that unpacks to 200 MB is refused while reading', async () => {
  const name = 'ppt/slides/slide1.xml';
  const zip = await JSZip.loadAsync(rawZip([{ name, data: Buffer.alloc(200 * MIB, 0x20), claim: KIB }]));
  assert.strictEqual(refusalOf(() => ZipLimits.check(zip)), null);
  // What the unpacking hands over, counted outside the reader: it stops within one input block's output of
  // the limit (JSZip inflates 16 KB of input at a time, here about 16 MB out), far short of the whole part.
  const entry = zip.files[name];
  const open = entry.internalStream.bind(entry);
  let delivered = 0;
  entry.internalStream = (type) => {
    const s = open(type);
    s.on('data', (chunk) => { delivered += chunk.length; });
    return s;
  };
  const limits = ZipLimits.make({ part: 4 * MIB });
  await assert.rejects(ZipLimits.readBytes(zip, name, limits), (e) => {
    assert.deepStrictEqual([e.message, e.refusal, e.part],
      ['The part ppt/slides/slide1.xml unpacks to more than 4 MB (the limit is 4 MB).', true, name]);
    return true;
  });
  assert.ok(delivered > 4 * MIB && delivered < 40 * MIB, `unpacked ${delivered} bytes`);
  // The same with the back end's own limit.
  delivered = 0;
  await assert.rejects(ZipLimits.readText(zip, name),
    { message: 'The part ppt/slides/slide1.xml unpacks to more than 128 MB (the limit is 128 MB).' });
  assert.ok(delivered > 128 * MIB && delivered < 180 * MIB, `unpacked ${delivered} bytes`);
});
