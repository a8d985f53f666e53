// DeckSections: the section rules as pure functions over plain values. A section is a name stored on the
// slide that opens it and runs to the slide before the next named slide.
'use strict';

const DeckSections = (() => {
  // A name counts only when it is a text that is not blank; the name itself is kept untrimmed.
  const named = (v) => typeof v === 'string' && v.trim() !== '';

  function nameOf(slide) {
    const v = slide == null ? undefined : slide.section;
    return named(v) ? v : null;
  }

  function ranges(names) {
    const runs = [];
    for (let i = 0; i < names.length; i += 1) {
      if (named(names[i])) runs.push({ name: names[i], start: i, end: i + 1, lead: false });
      else if (runs.length) runs[runs.length - 1].end = i + 1;
      else runs.push({ name: null, start: 0, end: i + 1, lead: true });
    }
    return runs;
  }

  const any = (names) => names.some(named);

  function rangeOf(names, index) {
    for (const run of ranges(names)) if (index >= run.start && index < run.end) return run;
    return null;
  }

  function passOn(slides, index) {
    const slide = slides[index];
    const name = nameOf(slide);
    if (name === null) return;
    slide.section = null;
    const next = slides[index + 1];
    // A next slide with a section of its own (or none at all) means the section held only this slide.
    if (next != null && nameOf(next) === null) next.section = name;
  }

  // Moving one slide leaves the others in order, so a candidate is a place whose removal leaves the old
  // indexes never decreasing. Prefix and suffix flags make each candidate an O(1) check.
  function movedOpener(order, slides) {
    const n = order.length;
    if (order.every((v, i) => v === i)) return null;
    const prefixOk = new Array(n).fill(true);
    for (let i = 1; i < n; i += 1) prefixOk[i] = prefixOk[i - 1] && order[i - 1] <= order[i];
    const suffixOk = new Array(n).fill(true);
    for (let i = n - 2; i >= 0; i -= 1) suffixOk[i] = suffixOk[i + 1] && order[i] <= order[i + 1];
    for (let p = 0; p < n; p += 1) {
      if (nameOf(slides[order[p]]) === null) continue;
      const before = p === 0 || prefixOk[p - 1];
      const after = p === n - 1 || suffixOk[p + 1];
      const joins = p === 0 || p === n - 1 || order[p - 1] <= order[p + 1];
      if (before && after && joins) return order[p];
    }
    return null;
  }

  function slidesOf(run) {
    const out = [];
    for (let i = run.start; i < run.end; i += 1) out.push(i);
    return out;
  }

  function moveOrder(names, k, step) {
    const runs = ranges(names);
    const a = runs[k];
    const b = runs[k + step];
    // The slides before the first section are no section and stay where they are.
    if (!a || !b || a.lead || b.lead) return null;
    const [first, second] = step < 0 ? [b, a] : [a, b];
    const order = names.map((_, i) => i);
    const moved = slidesOf(second).concat(slidesOf(first));
    for (let i = 0; i < moved.length; i += 1) order[first.start + i] = moved[i];
    return order;
  }

  // PowerPoint's own name for the group of slides before the first section.
  const DEFAULT_SECTION = 'Default Section';

  function pptxNames(names) {
    if (!any(names)) return [];
    let current = DEFAULT_SECTION;
    return names.map((v) => {
      if (named(v)) current = v;
      return current;
    });
  }

  return Object.freeze({ nameOf, ranges, any, rangeOf, passOn, movedOpener, moveOrder, slidesOf, pptxNames });
})();
