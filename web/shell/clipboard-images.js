// ClipboardImages: the pictures on a data transfer (a paste's clipboard data or a drop's transfer), decoded
// into data URIs. It holds no policy: sizes, messages and where a picture lands are the caller's.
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
  async function imagesFrom(transfer, options) {
    const files = filesOn(transfer); // taken now: a transfer empties once its event has been dispatched
    const Reader = (options && options.FileReader) || globalThis.FileReader;
    if (typeof Reader !== 'function' || !files.length) return [];
    const urls = await Promise.all(files.map((f) => readAsDataUrl(Reader, f)));
    const seen = new Set();
    const out = [];
    files.forEach((file, i) => {
      const url = urls[i];
      // The same bytes of the same type are the same picture, whichever route they came by.
      if (!url || seen.has(url)) return;
      seen.add(url);
      out.push({
        dataUrl: url,
        name: typeof file.name === 'string' ? file.name : '',
        type: typeof file.type === 'string' ? file.type : '',
        bytes: typeof file.size === 'number' ? file.size : 0,
      });
    });
    return out;
  }

  return Object.freeze({ imagesFrom, hasImages, filesOn });
})();
