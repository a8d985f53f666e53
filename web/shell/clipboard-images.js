// ClipboardImages: the pictures on a data transfer (a paste's clipboard data or a drop's transfer), decoded
// into data URIs. It holds no policy: sizes, messages and where a picture lands are the caller's.
// Some engines (WebKitGTK) keep a paste's data behind getData and list no files, types or items at all; for
// them a caller may pass the asynchronous clipboard as a second route, read during the paste.
'use strict';

const ClipboardImages = (() => {
  const isPicture = (file) => !!file && typeof file.type === 'string' && file.type.startsWith('image/');

  // Engines differ on whether a pasted bitmap sits in the files, the items or both: read both, and compare
  // files as objects, never by name (every engine names a pasted bitmap "image.png").
  function filesOn(transfer) {
    const out = [];
    if (!transfer) return out;
    const take = (file) => {
      if (isPicture(file) && !out.includes(file)) out.push(file);
    };
    const files = transfer.files;
    if (files) for (let i = 0; i < files.length; i++) take(files[i]);
    const items = transfer.items;
    if (items) {
      for (let i = 0; i < items.length; i++) {
        const item = items[i];
        if (!item || item.kind !== 'file' || typeof item.getAsFile !== 'function') continue;
        let file = null;
        try {
          file = item.getAsFile();
        } catch (e) {
          file = null;
        }
        take(file);
      }
    }
    return out;
  }

  const hasImages = (transfer) => filesOn(transfer).length > 0;

  // A transfer that lists nothing at all: its engine keeps the data out of reach of files and items.
  function opaque(transfer) {
    if (!transfer) return false;
    const count = (list) => (list && typeof list.length === 'number' ? list.length : 0);
    return count(transfer.files) === 0 && count(transfer.items) === 0 && count(transfer.types) === 0;
  }

  // The pictures the asynchronous clipboard holds, as blobs; nothing when it cannot be read.
  async function clipboardBlobs(clipboard) {
    if (!clipboard || typeof clipboard.read !== 'function') return [];
    let items;
    try {
      items = await clipboard.read();
    } catch (e) {
      return [];
    }
    const out = [];
    for (const item of items || []) {
      for (const type of (item && item.types) || []) {
        if (typeof type !== 'string' || !type.startsWith('image/')) continue;
        try {
          const blob = await item.getType(type);
          if (blob) out.push({ blob, type });
        } catch (e) { /* a type that cannot be had */ }
      }
    }
    return out;
  }

  function readAsDataUrl(Reader, file) {
    return new Promise((resolve) => {
      let reader;
      try {
        reader = new Reader();
        reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
        reader.onerror = () => resolve(null);
        reader.onabort = () => resolve(null);
        reader.readAsDataURL(file);
      } catch (e) {
        resolve(null);
      }
    });
  }

  // Text on the transfer is never read: markup pointing at another server gives no picture, and nothing is
  // ever fetched, so a slide never depends on someone else's server.
  // Options: FileReader, the reader constructor in place of the page's own; clipboard, the asynchronous
  // clipboard as a further route, read after the transfer's files (a caller passes it only during a paste).
  async function imagesFrom(transfer, options) {
    const files = filesOn(transfer); // taken now: a transfer empties once its event has been dispatched
    const o = options || {};
    const Reader = o.FileReader || globalThis.FileReader;
    if (typeof Reader !== 'function') return [];
    const extra = o.clipboard ? await clipboardBlobs(o.clipboard) : [];
    const sources = files.map((f) => ({ file: f, name: typeof f.name === 'string' ? f.name : '', type: f.type, bytes: f.size }))
      .concat(extra.map((x) => ({ file: x.blob, name: '', type: x.type, bytes: x.blob.size })));
    if (!sources.length) return [];
    const urls = await Promise.all(sources.map((s) => readAsDataUrl(Reader, s.file)));
    const seen = new Set();
    const out = [];
    sources.forEach((s, i) => {
      const url = urls[i];
      // The same bytes of the same type are the same picture, whichever route they came by.
      if (!url || seen.has(url)) return;
      seen.add(url);
      out.push({
        dataUrl: url,
        name: s.name,
        type: typeof s.type === 'string' ? s.type : '',
        bytes: typeof s.bytes === 'number' ? s.bytes : 0,
      });
    });
    return out;
  }

  return Object.freeze({ imagesFrom, hasImages, filesOn, opaque });
})();
