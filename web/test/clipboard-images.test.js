// ClipboardImages: which files of a transfer are pictures, and their decoding without duplicates, in order.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const C = loadScripts(['shell/clipboard-images.js']).get('ClipboardImages');

// A file is its bytes and type; the stand-in reader encodes them as the page's reader would.
const file = (bytes, type, name) => ({ bytes, type, name, size: bytes.length });
class Reader {
  readAsDataURL(f) {
    setTimeout(() => {
      if (f.unreadable) { this.onerror && this.onerror(); return; }
      this.result = 'data:' + f.type + ';base64,' + Buffer.from(f.bytes).toString('base64');
      this.onload && this.onload();
    }, f.slow ? 20 : 1);
  }
}
const transfer = (files, items) => ({ files: files || [], items: (items || []).map((f) => (f.kind ? f : { kind: 'file', getAsFile: () => f })) });
const plain = (v) => JSON.parse(JSON.stringify(v));

test('filesOn: pictures from the files then the items, each object once, never text', () => {
  const png = file('AAAA', 'image/png', 'image.png');
  const svg = file('<svg/>', 'image/svg+xml', 'a.svg');
  const txt = file('hi', 'text/plain', 'photo.png');
  const untyped = file('x', '', 'x.png');
  const html = { kind: 'string', type: 'text/html', getAsFile: () => null };
  const t = transfer([png, txt, untyped], [png, svg, html]);
  assert.deepStrictEqual(Array.from(C.filesOn(t), (f) => f.name), ['image.png', 'a.svg']);
  assert.strictEqual(C.hasImages(t), true);
  assert.strictEqual(C.hasImages(transfer([txt], [html])), false);
  assert.deepStrictEqual(C.filesOn(null).length, 0);
});

test('imagesFrom: one picture per distinct content, in the order found, unreadable ones left out', async () => {
  const a = file('first screenshot', 'image/png', 'image.png');
  const aAgain = file('first screenshot', 'image/png', 'image.png'); // a fresh object for the second route
  const b = file('second screenshot', 'image/png', 'image.png');
  const bad = { ...file('zzz', 'image/png', 'bad.png'), unreadable: true };
  const slow = { ...file('slow one', 'image/jpeg', 'slow.jpg'), slow: true };
  const got = await C.imagesFrom(transfer([slow, a, bad], [aAgain, b]), { FileReader: Reader });
  assert.deepStrictEqual(plain(got).map((p) => [p.name, p.type, p.bytes]),
    [['slow.jpg', 'image/jpeg', 8], ['image.png', 'image/png', 16], ['image.png', 'image/png', 17]]);
  assert.strictEqual(got[1].dataUrl, 'data:image/png;base64,' + Buffer.from('first screenshot').toString('base64'));
  // bytes is the file's size, not the data URI's length.
  assert.notStrictEqual(got[1].bytes, got[1].dataUrl.length);
});

test('imagesFrom never rejects: no transfer, no reader, no pictures give an empty list', async () => {
  assert.deepStrictEqual(plain(await C.imagesFrom(null, { FileReader: Reader })), []);
  assert.deepStrictEqual(plain(await C.imagesFrom(transfer([file('x', 'image/png', 'a.png')]))), []);
  assert.deepStrictEqual(plain(await C.imagesFrom(transfer([file('<img src="https://x/y.png">', 'text/html', 'a')]), { FileReader: Reader })), []);
  class Throws { readAsDataURL() { throw new Error('no'); } }
  assert.deepStrictEqual(plain(await C.imagesFrom(transfer([file('x', 'image/png', 'a.png')]), { FileReader: Throws })), []);
  const noName = await C.imagesFrom(transfer([{ bytes: 'q', type: 'image/gif' }]), { FileReader: Reader });
  assert.deepStrictEqual(plain(noName).map((p) => [p.name, p.bytes]), [['', 0]]);
});

// An engine that keeps a paste's data lazy (WebKitGTK) lists nothing on the transfer; the asynchronous
// clipboard is then the route by which the picture comes.
const clipboardOf = (entries, fail) => ({
  read: async () => {
    if (fail) throw new Error('NotAllowedError');
    return entries.map((types) => ({ types: Object.keys(types), getType: async (t) => types[t] }));
  },
});

test('the asynchronous clipboard as a second route: its pictures, deduplicated with the transfer\'s', async () => {
  const shot = file('screenshot bytes', 'image/png', 'image.png');
  const sameShot = { ...file('screenshot bytes', 'image/png', undefined) };
  const other = file('another', 'image/jpeg');
  const text = file('words', 'text/plain');
  const clip = clipboardOf([{ 'image/png': sameShot, 'text/plain': text }, { 'image/jpeg': other }]);
  const both = await C.imagesFrom(transfer([shot]), { FileReader: Reader, clipboard: clip });
  assert.deepStrictEqual(plain(both).map((p) => [p.name, p.type, p.bytes]), [['image.png', 'image/png', 16], ['', 'image/jpeg', 7]]);
  const lazy = { files: [], items: [], types: [], getData: () => '' };
  assert.strictEqual(C.opaque(lazy), true);
  assert.strictEqual(C.opaque(transfer([shot])), false);
  assert.strictEqual(C.opaque({ files: [], items: [], types: ['text/plain'] }), false);
  assert.strictEqual(C.opaque(null), false);
  const fromClip = await C.imagesFrom(lazy, { FileReader: Reader, clipboard: clip });
  assert.strictEqual(fromClip.length, 2);
  const refused = await C.imagesFrom(transfer([shot]), { FileReader: Reader, clipboard: clipboardOf([], true) });
  assert.strictEqual(refused.length, 1);
  assert.strictEqual((await C.imagesFrom(lazy, { FileReader: Reader, clipboard: {} })).length, 0);
});
