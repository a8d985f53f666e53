// Model3D: the 3D model element of a slide (a sized box holding the canvas the viewer draws into), reading
// and changing one in place so its live canvas survives, and turning drawn models into pictures for an
// export. `markup` is pure; the rest works on nodes it is given.
'use strict';

const Model3D = (() => {
  const ROLE = 'model';
  const DEFAULT_SIZE = Object.freeze({ width: '60vmin', height: '42vmin' });
  const CANVAS_STYLE = 'width: 100%; height: 100%; display: block;';

  const escapeAttr = (v) => String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const length = (v, dflt) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : dflt);

  function markup(path, options = {}) {
    const o = options || {};
    const w = length(o.width, DEFAULT_SIZE.width);
    const h = length(o.height, DEFAULT_SIZE.height);
    const parts = String(path).split('/');
    const label = typeof o.label === 'string' && o.label !== '' ? o.label : parts[parts.length - 1];
    // The host is never statically placed: the viewer's notes sit absolutely inside it.
    const place = o.onSlide
      ? `position: absolute; left: calc(50% - (${w}) / 2); top: calc(50% - (${h}) / 2); display: block;`
      : 'margin: 2vmin auto; position: relative; display: block;';
    const style = `width: ${w}; height: ${h}; ${place}`;
    return `<div data-qv-role="${ROLE}" data-qv-model="${escapeAttr(path)}"${o.autoRotate ? ' data-qv-model-autorotate="1"' : ''}`
      + ` aria-label="${escapeAttr('3D model: ' + label)}" style="${escapeAttr(style)}">`
      + `<canvas style="${CANVAS_STYLE}"></canvas></div>`;
  }

  const isModel = (node) => !!node && typeof node.getAttribute === 'function' && node.getAttribute('data-qv-role') === ROLE;

  function read(node) {
    if (!isModel(node)) return null;
    const style = node.style || {};
    return {
      path: node.getAttribute('data-qv-model') || '',
      autoRotate: node.getAttribute('data-qv-model-autorotate') === '1',
      width: style.width || DEFAULT_SIZE.width,
      height: style.height || DEFAULT_SIZE.height,
    };
  }

  function apply(node, settings = {}) {
    if (!isModel(node)) return false;
    const s = settings || {};
    if (typeof s.width === 'string' && s.width.trim()) node.style.width = s.width.trim();
    if (typeof s.height === 'string' && s.height.trim()) node.style.height = s.height.trim();
    if (s.autoRotate === true) node.setAttribute('data-qv-model-autorotate', '1');
    else if (s.autoRotate === false) node.removeAttribute('data-qv-model-autorotate');
    return true;
  }

  // A canvas serialised into markup comes out blank: each drawn one becomes a picture of its frame.
  function flattenForCapture(doc) {
    let replaced = 0;
    for (const host of doc.querySelectorAll('[data-qv-role="model"]')) {
      const canvas = host.querySelector('canvas');
      if (!canvas || !canvas.width || !canvas.height) continue;
      let url;
      try {
        url = canvas.toDataURL('image/png');
      } catch (e) {
        continue; // a tainted canvas
      }
      if (typeof url !== 'string' || !url.startsWith('data:image/png')) continue;
      const img = doc.createElement('img');
      img.setAttribute('src', url);
      img.setAttribute('data-qv-model-capture', '1');
      img.setAttribute('style', 'width:100%;height:100%;display:block;object-fit:contain;');
      canvas.replaceWith(img);
      replaced++;
    }
    return replaced;
  }

  return Object.freeze({ ROLE, DEFAULT_SIZE, markup, isModel, read, apply, flattenForCapture });
})();

if (typeof window !== 'undefined') window.Model3D = Model3D;
