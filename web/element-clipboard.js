// ElementClipboard: the editor's own clipboard of slide objects as their exact source markup: what a
// selection copies, what cutting leaves, fresh group names for a paste, and the markup of pictures that
// arrive. Kept apart from the system clipboard: markup from elsewhere would need making safe first, and slide
// markup pasted elsewhere is noise. Pure functions (SlideDoc, Arrange, ElementEdit).
'use strict';

const ElementClipboard = (() => {
  // Document order of element paths: element by element, a shorter path first when it is a prefix.
  function comparePaths(a, b) {
    for (let i = 0; i < Math.min(a.length, b.length); i += 1) if (a[i] !== b[i]) return a[i] - b[i];
    return a.length - b.length;
  }
  const inOrder = (paths) => [...paths].sort(comparePaths);

  // The selected objects' source ranges in document order, joined by a newline; null when any is gone.
  function selectionMarkup(body, paths) {
    const parts = [];
    for (const p of inOrder(paths)) {
      const r = SlideDoc.findElementRange(body, p);
      if (!r) return null;
      parts.push(body.slice(r.start, r.end));
    }
    return parts.length ? parts.join('\n') : null;
  }

  // The body without the objects, spliced out last first so the others' paths stay right; null when any is gone.
  function cutBody(body, paths) {
    let out = body;
    for (const p of inOrder(paths).reverse()) {
      const r = SlideDoc.findElementRange(out, p);
      if (!r) return null;
      out = out.slice(0, r.start) + out.slice(r.end);
    }
    return out;
  }

  const GROUP_ATTR = /(\sdata-qv-group\s*=\s*)(?:"([^"]*)"|'([^']*)'|([^\s>"']+))/gi;

  function groupsIn(text) {
    const found = new Set();
    for (const m of String(text).matchAll(GROUP_ATTR)) found.add(m[2] ?? m[3] ?? m[4]);
    return [...found];
  }

  // Every group name in the pasted markup gets a new one, the same for all its members, used by no element of
  // the body and by no earlier rename, so a pasted group is a group of its own.
  function freshGroups(markup, body) {
    const taken = new Set(groupsIn(body));
    const renames = new Map();
    return String(markup).replace(GROUP_ATTR, (all, lead, dq, sq, bare) => {
      const old = dq ?? sq ?? bare;
      if (!renames.has(old)) {
        const name = Arrange.newGroupId(taken);
        taken.add(name);
        renames.set(old, name);
      }
      return `${lead}"${renames.get(old)}"`;
    });
  }

  function imageMarkup(src, alt, style) {
    let img = `<img src="${ElementEdit.escapeAttr(src)}" alt="${ElementEdit.escapeAttr(alt)}">`;
    if (style) img = ElementEdit.setAttr(img, 'style', style);
    return img;
  }

  // A stored picture's name as the slide refers to it.
  const storedSrc = (name) => './' + String(name).replace(/^\.\//, '');

  const pastedText = (n) => (n === 1 ? 'Image pasted' : `${n} images pasted`);

  return Object.freeze({ comparePaths, inOrder, selectionMarkup, cutBody, groupsIn, freshGroups, imageMarkup, storedSrc, pastedText });
})();
