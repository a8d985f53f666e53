// Reading a package somebody else made, in the page, within the back end's own limits (ZipLimitValues,
// generated from the container library's published numbers): refused from the archive's directory before
// anything is unpacked, and each part counted as it unpacks, because a header can understate a size.
// Pure: it is handed a loaded JSZip archive and touches no page and no back end.
// Needs ZipLimitValues.
(function (root) {
  'use strict';

  const KIB = 1024;
  const MIB = 1024 * KIB;
  const GIB = 1024 * MIB;

  const V = ZipLimitValues;
  // The back end gives the media limit by folder and by extension; the page follows the same lists.
  const MEDIA_FOLDERS = Object.freeze([...V.media_folders]);
  const MEDIA_EXTENSIONS = new Set(V.media_extensions);

  function make(overrides) {
    const o = overrides || {};
    const pick = (key, fallback) => (Object.prototype.hasOwnProperty.call(o, key) ? o[key] : fallback);
    return Object.freeze({
      part: pick('part', V.part_bytes),
      media: pick('media', V.media_bytes),
      package: pick('package', V.package_bytes),
      entries: pick('entries', V.entries),
      ratio: pick('ratio', V.ratio),
      ratioFrom: pick('ratioFrom', V.ratio_from_bytes),
    });
  }

  const DEFAULT = make();

  function size(bytes) {
    if (bytes >= GIB) return (bytes / GIB).toFixed(1) + ' GB';
    if (bytes >= MIB) return Math.ceil(bytes / MIB) + ' MB';
    if (bytes >= KIB) return Math.ceil(bytes / KIB) + ' KB';
    return bytes + ' bytes';
  }

  // ASCII letters only, as the back end lower-cases names.
  const asciiLower = (s) => s.replace(/[A-Z]+/g, (m) => m.toLowerCase());

  function limitFor(name, limits) {
    const l = limits || DEFAULT;
    const lower = asciiLower(String(name));
    if (MEDIA_FOLDERS.some((folder) => lower.includes(folder))) return l.media;
    const dot = lower.lastIndexOf('.');
    const ext = dot < 0 ? lower : lower.slice(dot + 1);
    return MEDIA_EXTENSIONS.has(ext) ? l.media : l.part;
  }

  function refusal(message, part) {
    const e = new Error(message);
    e.refusal = true;
    if (part !== undefined) e.part = part;
    return e;
  }

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const entryNames = (zip) => Object.keys(zip.files);
  const fileEntry = (zip, name) => (own(zip.files, name) && !zip.files[name].dir ? zip.files[name] : null);

  // The sizes the directory declares, where this JSZip exposes them.
  function declared(entry) {
    const d = entry && entry._data;
    if (!d || !Number.isFinite(d.uncompressedSize) || !Number.isFinite(d.compressedSize)) return null;
    return { unpacked: d.uncompressedSize, packed: d.compressedSize };
  }

  function check(zip, limits) {
    const l = limits || DEFAULT;
    // Folder entries count, as the back end counts every entry of the directory.
    const names = entryNames(zip);
    if (names.length > l.entries) {
      throw refusal('The file has ' + names.length + ' parts; the most it may have is ' + l.entries + '.');
    }
    let total = 0;
    for (const name of names) {
      const entry = zip.files[name];
      if (entry.dir) continue;
      const sizes = declared(entry);
      if (!sizes) continue;
      total += sizes.unpacked;
      const limit = limitFor(name, l);
      if (sizes.unpacked > limit) {
        throw refusal('The part ' + name + ' unpacks to ' + size(sizes.unpacked) + ' (the limit is ' + size(limit) + ').', name);
      }
      if (sizes.unpacked > l.ratioFrom && Math.floor(sizes.unpacked / Math.max(sizes.packed, 1)) > l.ratio) {
        throw refusal('The part ' + name + ' is ' + size(sizes.packed) + ' packed and ' + size(sizes.unpacked)
          + ' unpacked, more than ' + l.ratio + ' to 1.', name);
      }
    }
    if (total > l.package) throw refusal('The file unpacks to ' + size(total) + ' (the limit is ' + size(l.package) + ').');
  }

  function readBytes(zip, name, limits) {
    const l = limits || DEFAULT;
    const entry = fileEntry(zip, name);
    if (!entry) return Promise.reject(new Error('The part ' + name + ' is not in the file.'));
    const limit = limitFor(name, l);
    return new Promise((resolve, reject) => {
      const chunks = [];
      let count = 0;
      let settled = false;
      const stream = entry.internalStream('uint8array');
      stream.on('data', (chunk) => {
        if (settled) return;
        count += chunk.length;
        if (count > limit) {
          // The chunk that passes the limit is not kept: at most the limit is ever held.
          settled = true;
          chunks.length = 0;
          stream.pause();
          reject(refusal('The part ' + name + ' unpacks to more than ' + size(limit) + ' (the limit is ' + size(limit) + ').', name));
          return;
        }
        chunks.push(chunk);
      });
      stream.on('error', (e) => {
        if (settled) return;
        settled = true;
        reject(e);
      });
      stream.on('end', () => {
        if (settled) return;
        settled = true;
        const out = new Uint8Array(count);
        let at = 0;
        for (const c of chunks) {
          out.set(c, at);
          at += c.length;
        }
        resolve(out);
      });
      stream.resume();
    });
  }

  async function readText(zip, name, limits) {
    return new TextDecoder('utf-8').decode(await readBytes(zip, name, limits));
  }

  root.ZipLimits = Object.freeze({ make, DEFAULT, check, readBytes, readText, limitFor, size });
})(typeof window !== 'undefined' ? window : globalThis);
