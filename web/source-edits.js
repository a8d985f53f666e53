// SourceEdits: several elements of a slide body changed in one edit, each spliced at its path. Changes that
// keep the element's children (its start tag, its own text) leave every other path valid, so the paths are
// spliced in any order; removals go last in the document first. Pure (SlideDoc, ElementEdit).
'use strict';

const SourceEdits = (() => {
  // edits: [{path, change(elementSource) → new source}]. Answers the new body, or null when a path is gone.
  function editEach(body, edits) {
    let out = body;
    for (const { path, change } of edits) {
      const r = SlideDoc.findElementRange(out, path);
      if (!r) return null;
      const next = change(out.slice(r.start, r.end));
      if (next === null || next === undefined) return null;
      out = out.slice(0, r.start) + next + out.slice(r.end);
    }
    return out;
  }

  const stylesAt = (body, list) => editEach(body, list.map(({ path, styles }) => ({
    path, change: (src) => ElementEdit.setStyles(src, styles, []),
  })));

  // The element children of the element at path (the body itself for an empty path): their ranges.
  function childRanges(body, path) {
    const out = [];
    for (let i = 0; ; i += 1) {
      const r = SlideDoc.findElementRange(body, [...path, i]);
      if (!r) return out;
      out.push(r);
    }
  }

  // The children of the parent at path put in a new order (old indexes); the text between them stays.
  function reorderChildren(body, parentPath, order) {
    const kids = childRanges(body, parentPath);
    if (kids.length !== order.length) return null;
    let out = '';
    let at = 0;
    kids.forEach((r, slot) => {
      const from = kids[order[slot]];
      out += body.slice(at, r.start) + body.slice(from.start, from.end);
      at = r.end;
    });
    return out + body.slice(at);
  }

  return Object.freeze({ editEach, stylesAt, childRanges, reorderChildren });
})();
