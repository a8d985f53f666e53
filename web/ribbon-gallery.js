// RibbonGallery: a few items as a strip of tiles in the ribbon, and an expander beside them that opens the
// whole library in a drop-down. It draws tiles and reports picks; what a pick does is the editor's.
'use strict';

const RibbonGallery = (() => {
  const INLINE_COUNT = 6; // two rows of three: what fits the ribbon's height

  // Ids rather than a second item list, so strip and library can never disagree about what exists.
  function featuredItems(items, featured, inline) {
    const list = Array.isArray(items) ? items : [];
    if (!Array.isArray(featured) || !featured.length) {
      return list.slice(0, typeof inline === 'number' && Number.isFinite(inline) ? inline : INLINE_COUNT);
    }
    const out = [];
    for (const id of featured) {
      const item = list.find((it) => it && it.id === id);
      if (item && !out.includes(item)) out.push(item);
    }
    return out;
  }

  function create(options) {
    const o = options || {};
    const { strip, expander, panel, items, onPick } = o;
    if (!expander || !panel || !Array.isArray(items) || !items.length) return null;
    const doc = panel.ownerDocument;
    const prefix = typeof o.idPrefix === 'string' ? o.idPrefix : '';
    const pick = (item) => {
      if (typeof onPick === 'function') onPick(item);
    };
    let built = false;
    let off = null;

    function tile(item, kind) {
      const el = doc.createElement('button');
      el.type = 'button';
      el.className = kind === 'strip' ? 'ribbon-strip-tile' : 'gallery-tile';
      if (item.id !== undefined && item.id !== null && item.id !== '') el.id = (kind === 'strip' ? 'strip-' : 'tile-') + prefix + item.id;
      const name = item.name === undefined || item.name === null ? '' : String(item.name);
      el.title = name;
      el.setAttribute('aria-label', name);
      const icon = doc.createElement('span');
      icon.className = 'gallery-icon';
      // Icon markup comes only from the program's own libraries and icon sets.
      icon.innerHTML = typeof item.icon === 'string' ? item.icon : '';
      el.appendChild(icon);
      if (typeof o.decorate === 'function') o.decorate(el, item);
      if (kind === 'strip' && strip.classList.contains('labelled')) {
        const label = doc.createElement('span');
        label.className = 'strip-tile-label';
        label.textContent = name;
        el.appendChild(label);
      } else if (kind !== 'strip') {
        el.setAttribute('role', 'menuitem');
        const label = doc.createElement('span');
        label.className = 'gallery-label';
        label.textContent = name;
        el.appendChild(label);
      }
      return el;
    }

    function build() {
      if (built) return;
      built = true;
      const groups = Array.isArray(o.groups) && o.groups.length ? o.groups : null;
      const sections = groups
        ? groups.map((g) => ({ name: g, members: items.filter((it) => it && it.category === g) }))
        : [{ name: null, members: items.filter(Boolean) }];
      for (const section of sections) {
        if (!section.members.length) continue;
        if (section.name !== null) {
          const head = doc.createElement('div');
          head.className = 'gallery-group';
          head.textContent = String(section.name);
          panel.appendChild(head);
        }
        const row = doc.createElement('div');
        row.className = 'gallery-row';
        for (const item of section.members) {
          const el = tile(item, 'panel');
          el.addEventListener('click', () => {
            close();
            pick(item);
          });
          row.appendChild(el);
        }
        panel.appendChild(row);
      }
    }

    // The host is what the drop-down hangs from; a click on the expander itself toggles instead of
    // closing and reopening.
    const host = () => expander.closest('.ribbon-menu') || expander.parentElement;

    function open() {
      build();
      panel.classList.remove('hidden');
      expander.setAttribute('aria-expanded', 'true');
      if (off) return;
      const onClick = (e) => {
        const h = host();
        if (!h || !h.contains(e.target)) close();
      };
      const onKey = (e) => {
        if (e.key === 'Escape') close();
      };
      doc.addEventListener('click', onClick, true);
      doc.addEventListener('keydown', onKey, true);
      off = () => {
        doc.removeEventListener('click', onClick, true);
        doc.removeEventListener('keydown', onKey, true);
      };
    }

    function close() {
      panel.classList.add('hidden');
      expander.setAttribute('aria-expanded', 'false');
      if (off) off();
      off = null;
    }

    if (strip) {
      strip.textContent = '';
      for (const item of featuredItems(items, o.featured, o.inline)) {
        const el = tile(item, 'strip');
        el.addEventListener('click', () => pick(item));
        strip.appendChild(el);
      }
    }

    expander.addEventListener('click', (e) => {
      // Page-wide rules that act on a click's way back up (closing the open More menus) never see it.
      e.stopPropagation();
      if (panel.classList.contains('hidden')) open();
      else close();
    });

    return Object.freeze({ open, close, build });
  }

  return Object.freeze({ INLINE_COUNT, create, featuredItems });
})();
