// RibbonFit: makes every ribbon panel fit its width without sideways scrolling. As the ribbon narrows,
// controls move out of their groups, one at a time and spread evenly, into each group's own More menu; as
// it widens they go back. Nothing is dropped or copied: a shed control is the same element, with its id,
// listeners and state. The More menus behave as one set (one open at a time, Escape innermost first).
'use strict';

const RibbonFit = (() => {
  const EDGE = 8; // an open More menu keeps this far inside the window
  const records = new WeakMap(); // group element -> record; a group removed from the page takes its record along
  const titles = new WeakMap(); // summary -> the tooltip it had before its group emptied
  let scheduled = false;
  let working = false;
  let escapeTarget = null;
  let moresWired = false;

  const shedOrder = (el) => {
    const n = parseFloat(el.getAttribute('data-shed'));
    return Number.isFinite(n) ? n : Infinity; // a value that is no number leaves last
  };

  function floorOf(group) {
    const n = parseFloat(group.getAttribute('data-floor'));
    return Number.isFinite(n) ? Math.max(1, n) : 1;
  }

  const labelOf = (group) => group.querySelector(':scope > .ribbon-group-label') || group.querySelector('.ribbon-group-label');

  // ---- records ----

  function record(group) {
    const total = group.querySelectorAll('[data-shed]').length;
    const old = records.get(group);
    if (old && old.total === total) return old; // shedding moves controls within the group: the count holds
    if (old) restoreAll(old);
    const menu = group.querySelector('[data-more-menu]');
    const details = menu ? menu.closest('details') : null;
    const more = details && group.contains(details) ? details : null;
    const items = [];
    for (const el of group.querySelectorAll('[data-shed]')) {
      if (menu && menu.contains(el)) continue;
      const parent = el.parentNode;
      items.push({ el, order: shedOrder(el), parent, next: el.nextSibling, at: Array.prototype.indexOf.call(parent.childNodes, el) });
    }
    items.sort((a, b) => a.order - b.order); // stable: equal orders leave in document order
    const r = { group, menu, more, items, floor: floorOf(group), total, shed: [], queue: items.slice() };
    records.set(group, r);
    if (more && !more.hasAttribute('data-fit-placed')) {
      more.addEventListener('toggle', () => {
        if (more.open) place(more);
      });
      more.setAttribute('data-fit-placed', '');
    }
    return r;
  }

  // Back by former position, highest first, so the sibling a control goes in front of is already there.
  // A row rebuilt meanwhile takes its control at the end rather than stranding it in the More.
  function restoreAll(r) {
    const back = r.shed.slice().sort((a, b) => b.at - a.at);
    for (const it of back) {
      if (it.next && it.next.parentNode === it.parent) it.parent.insertBefore(it.el, it.next);
      else it.parent.appendChild(it.el);
    }
    r.shed = [];
  }

  // Whitespace text does not count, which is why the stylesheet's :empty cannot do this.
  function syncRows(r) {
    for (const row of r.group.querySelectorAll('.ribbon-row')) row.toggleAttribute('hidden', !row.firstElementChild);
  }

  // A control with no layout box was hidden by the application: moving it into a More would show it.
  const queueOf = (r) => r.items.filter((it) => it.el.getClientRects().length > 0);

  function syncMore(r) {
    if (!r.more) return;
    const more = r.more;
    const permanent = more.hasAttribute('data-permanent');
    if (!r.shed.length) {
      if (!permanent) more.hidden = true;
      more.open = false;
    } else if (!permanent) {
      more.hidden = false;
    }
    const emptied = r.queue.length > 0 && r.queue.every((it) => r.shed.includes(it));
    more.classList.toggle('collapsed', emptied);
    const label = labelOf(r.group);
    if (label) label.hidden = emptied;
    const summary = more.querySelector(':scope > summary');
    if (!summary) return;
    let name = summary.querySelector(':scope > .more-name');
    if (emptied) {
      const text = (label && label.textContent.trim()) || 'More';
      if (!name) {
        if (!titles.has(summary)) titles.set(summary, summary.getAttribute('title'));
        name = summary.ownerDocument.createElement('span');
        name.className = 'more-name';
        summary.appendChild(name);
      }
      name.textContent = text;
      summary.title = text;
    } else if (name) {
      // A name left in place would show under the chevron at every width once the window had been narrow.
      name.remove();
      const was = titles.has(summary) ? titles.get(summary) : 'More';
      if (was === null) summary.removeAttribute('title');
      else summary.title = was;
    }
  }

  // ---- one pass ----

  const fits = (panel) => panel.scrollWidth <= panel.clientWidth;

  function shedOne(r) {
    const it = r.queue[r.shed.length];
    let box = r.menu.querySelector(':scope > .more-shed');
    if (!box) {
      box = r.menu.ownerDocument.createElement('div');
      box.className = 'more-shed';
      r.menu.insertBefore(box, r.menu.firstChild);
    }
    box.appendChild(it.el);
    r.shed.push(it);
    syncMore(r);
    syncRows(r);
  }

  // The order controls leave in, each with the group it leaves: one control per group per cycle, leftmost
  // group first; the floors hold in stage one only, and stage two starts a fresh cycle at the first group so
  // the groups empty together. Worked out from the counts alone: it asks the engine for no layout.
  function shedSequence(recs) {
    const taken = new Map(recs.map((r) => [r, 0]));
    const seq = [];
    for (const keepFloors of [true, false]) {
      for (;;) {
        let moved = false;
        for (const r of recs) {
          if (!r.menu) continue;
          const n = taken.get(r);
          if (n >= (keepFloors ? r.queue.length - r.floor : r.queue.length)) continue;
          seq.push({ r, it: r.queue[n] });
          taken.set(r, n + 1);
          moved = true;
        }
        if (!moved) break;
      }
    }
    return seq;
  }

  // The most a control's leaving can give back: its box, its margins and one gap of its row. A More that
  // shows, or a row that keeps a wider neighbour, gives back less.
  function roomOf(el) {
    const style = getComputedStyle(el);
    const gap = parseFloat(getComputedStyle(el.parentNode).columnGap) || 0;
    // A pixel more for the rounding of widths the engine answers in whole pixels.
    return el.getBoundingClientRect().width + (parseFloat(style.marginLeft) || 0) + (parseFloat(style.marginRight) || 0) + gap + 1;
  }

  // The fewest controls, taken in order, that make the panel fit. Every check of the fit makes the engine
  // lay the ribbon out, so rather than one check per control shed, each round reads once how far the panel
  // still runs over and what the controls still in place could give back, and sheds as many as it takes
  // even if each gave back all it could: never more than the fewest, so the pass still ends at the fit.
  function shedPass(panel, recs) {
    const seq = shedSequence(recs);
    let k = 0;
    for (;;) {
      const over = panel.scrollWidth - panel.clientWidth;
      if (over <= 0) return true;
      if (k >= seq.length) return false;
      const from = k;
      const room = seq.slice(from).map((s) => roomOf(s.it.el));
      for (let freed = 0; k < seq.length && (k === from || freed < over); k++) freed += room[k - from];
      for (let i = from; i < k; i++) shedOne(seq[i].r);
    }
  }

  function layoutPanel(panel) {
    panel.classList.remove('ribbon-overflowing'); // measured unscrolled
    let wasOpen = [];
    try {
      const recs = [...panel.querySelectorAll('.ribbon-group')].map(record);
      wasOpen = recs.filter((r) => r.more && r.more.open).map((r) => r.more);
      // Rows before the queue (an emptied row must show before its controls are asked for a box), the queue
      // before the More (which needs it to tell an emptied group).
      for (const r of recs) {
        restoreAll(r);
        syncRows(r);
        r.queue = queueOf(r);
        syncMore(r);
      }
      if (!fits(panel)) shedPass(panel, recs);
    } finally {
      // Restoring closed every More for a moment: a resize or a tab click must not shut one somebody had open.
      for (const more of wasOpen) {
        if (more.hidden) continue;
        more.open = true;
        place(more);
      }
      panel.classList.toggle('ribbon-overflowing', !fits(panel));
    }
  }

  function layout() {
    if (working || typeof document === 'undefined') return;
    working = true;
    try {
      for (const panel of document.querySelectorAll('.ribbon-panel')) layoutPanel(panel);
    } catch (e) {
      console.warn('[quorvine] ribbon fitting stopped:', e); // the panels after it wait for the next pass
    } finally {
      working = false;
    }
  }

  function relayout() {
    if (scheduled || working) return;
    scheduled = true;
    const run = () => {
      scheduled = false;
      layout();
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
    else setTimeout(run, 16);
  }

  // ---- More menus ----

  // Right-aligned under its button, never closer than EDGE to either window edge; left rather than a
  // transform, so the menu keeps its own scrolling and hit box.
  function place(more) {
    const menu = more.querySelector('[data-more-menu]');
    if (!menu) return;
    menu.style.left = '';
    menu.style.right = '';
    const w = menu.getBoundingClientRect().width;
    const a = more.getBoundingClientRect();
    const vw = more.ownerDocument.defaultView.innerWidth;
    const left = Math.min(Math.max(a.right - w, EDGE), Math.max(EDGE, vw - w - EDGE));
    menu.style.right = 'auto';
    menu.style.left = (left - a.left) + 'px';
  }

  const openMores = (doc) => [...doc.querySelectorAll('details.group-more[open]')];

  function innermostOpen(doc) {
    const open = [];
    for (const more of openMores(doc)) {
      open.push(more);
      for (const d of more.querySelectorAll('details[open]')) if (!open.includes(d)) open.push(d);
    }
    return open.find((d) => !d.querySelector('details[open]')) || null;
  }

  function wireMores(doc) {
    if (moresWired) return;
    moresWired = true;
    // The opening event does not bubble: caught on the way down.
    doc.addEventListener('toggle', (e) => {
      const opened = e.target;
      if (!opened || !opened.matches || !opened.matches('details.group-more') || !opened.open) return;
      for (const other of openMores(doc)) if (other !== opened && !other.contains(opened)) other.open = false;
    }, true);
    // Neither stopped nor prevented: the click still reaches what was clicked.
    doc.addEventListener('click', (e) => {
      for (const more of openMores(doc)) if (!more.contains(e.target)) more.open = false;
    });
    // A click into the slide preview never reaches the page as a click.
    doc.defaultView.addEventListener('blur', () => {
      const active = doc.activeElement;
      if (active && active.tagName === 'IFRAME') for (const more of openMores(doc)) more.open = false;
    });
    doc.addEventListener('keydown', (e) => {
      escapeTarget = e.key === 'Escape' && !e.isComposing ? innermostOpen(doc) : null;
    }, true);
    // On the way back up, only if nobody claimed the key (the collapsed ribbon's overlay, a menu).
    doc.addEventListener('keydown', (e) => {
      const target = escapeTarget;
      escapeTarget = null;
      if (!target || e.key !== 'Escape' || !target.open || e.defaultPrevented) return;
      target.open = false;
      const summary = target.querySelector(':scope > summary');
      if (summary) summary.focus();
      e.preventDefault();
    });
  }

  // ---- start ----

  function start() {
    const content = document.querySelector('.ribbon-content');
    if (!content) return;
    wireMores(document);
    layout();
    // The content box, not the window: every change of the ribbon's own width counts, whatever caused it.
    if (typeof ResizeObserver === 'function') new ResizeObserver(() => relayout()).observe(content);
    else window.addEventListener('resize', relayout);
    document.addEventListener('click', (e) => {
      if (e.target && e.target.closest && e.target.closest('.ribbon-tab')) relayout();
    });
    if (document.fonts && document.fonts.ready) document.fonts.ready.then(relayout, () => {});
  }

  if (typeof document !== 'undefined') {
    // With the editor's loader, once the page's scripts are in (the editor's start-up has run by then).
    if (typeof EditorLoader !== 'undefined') EditorLoader.whenLoaded(start);
    else if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  }

  return Object.freeze({ relayout, layout });
})();
