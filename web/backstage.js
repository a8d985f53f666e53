// Backstage: the File page, the program's start screen and File menu in one. A rail of sections, one pane
// at a time, and the recent list read afresh at every opening. Every action tile is the editor's own
// button or forwards its click to one; what the page needs of the application comes in the context that
// `init` is given.
(function (root) {
  'use strict';

  const SECTIONS = Object.freeze(['start', 'new', 'open', 'save', 'export', 'join', 'account', 'about']);
  const BUCKETS = Object.freeze(['Today', 'Yesterday', 'Earlier this week', 'Earlier this month', 'Older']);
  const EMPTY = 'Nothing opened yet. Anything you make or open shows up here.';
  const MINUTE = 60 * 1000;
  const HOUR = 60 * MINUTE;
  const DAY = 24 * HOUR;
  // Calendar days back from today's local midnight where "Earlier this week" and "Earlier this month" begin.
  const WEEK_DAYS = 6;
  const MONTH_DAYS = 30;
  // RFC 3339 as the back end writes it: up to nine fractional digits, which not every engine's Date reads.
  const RFC3339 = /^(\d{4})-(\d\d)-(\d\d)[Tt ](\d\d):(\d\d):(\d\d)(?:\.(\d+))?([Zz]|[+-]\d\d:\d\d)$/;
  const DECK_FILE = /\.(qvnx|qvlg)$/i;

  const SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor"'
    + ' stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"';
  const CROSS = SVG_OPEN + ' width="14" height="14" stroke-width="2.2"><path d="M6 6l12 12M18 6 6 18"/></svg>';
  const BACK = SVG_OPEN + ' width="20" height="20" stroke-width="2.2"><path d="M19 12H5M11 6l-6 6 6 6"/></svg>';
  // The tiles' drawings, by the button a tile is or forwards to.
  const PAGE = '<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><path d="M14 3v6h6"/>';
  const TILE_GLYPHS = {
    'btn-file-new': PAGE + '<path d="M12 12v6M9 15h6"/>',
    'btn-file-open-qvlg': '<path d="M3 19V6a2 2 0 0 1 2-2h4l2 2h7a2 2 0 0 1 2 2v2"/><path d="M3 19l3-8h16l-3 8z"/>',
    'btn-file-open-folder': '<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
    'btn-file-import-pptx': PAGE + '<path d="M9 17v-5h2a1.5 1.5 0 0 1 0 3H9"/>',
    'bs-join-open': '<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/>',
    'btn-file-save': '<path d="M5 3h11l3 3v13a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2z"/><path d="M8 3v5h7V3M8 21v-7h8v7"/>',
    'btn-file-save-qvlg': '<path d="M5 3h11l3 3v6"/><path d="M5 3v16a2 2 0 0 0 2 2h5M8 3v5h7V3"/><path d="M15 19h6M18 16l3 3-3 3"/>',
    'btn-file-export-folder': '<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/><path d="M12 11v6M9 14l3 3 3-3"/>',
    'btn-file-export-pdf': PAGE + '<path d="M8 13h8M8 17h5"/>',
    'btn-file-export-pptx': PAGE + '<rect x="8" y="12" width="8" height="6" rx="1"/>',
    'btn-file-export-audio': '<path d="M9 18V5l11-2v13"/><circle cx="6" cy="18" r="3"/><circle cx="17" cy="16" r="3"/>',
  };

  const state = {
    open: false,
    section: 'start',
    query: '',
    entries: [],
    returnFocus: null,
    context: {},
    wired: false,
  };

  // ---- the pure rules ----

  function parseTime(text) {
    if (typeof text !== 'string') return NaN;
    const m = RFC3339.exec(text.trim());
    if (!m) return NaN;
    const ms = m[7] ? (m[7] + '00').slice(0, 3) : '000';
    const zone = m[8] === 'z' ? 'Z' : m[8];
    return Date.parse(`${m[1]}-${m[2]}-${m[3]}T${m[4]}:${m[5]}:${m[6]}.${ms}${zone}`);
  }

  function nowMs(now) {
    if (now instanceof Date) return now.getTime();
    if (typeof now === 'number') return now;
    return Date.now();
  }

  // Local midnight `days` calendar days before the day of `now`: a daylight-saving day is 23 or 25 hours
  // long, so days are counted on the calendar, never as 24-hour steps.
  function midnightBefore(now, days) {
    const d = new Date(now);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate() - days).getTime();
  }

  function bucketOf(time, now) {
    const t = parseTime(time);
    if (Number.isNaN(t)) return 'Older';
    const n = nowMs(now);
    if (t >= midnightBefore(n, 0)) return 'Today';
    if (t >= midnightBefore(n, 1)) return 'Yesterday';
    if (t >= midnightBefore(n, WEEK_DAYS)) return 'Earlier this week';
    if (t >= midnightBefore(n, MONTH_DAYS)) return 'Earlier this month';
    return 'Older';
  }

  function relativeTime(time, now) {
    const t = parseTime(time);
    if (Number.isNaN(t)) return '';
    const elapsed = nowMs(now) - t;
    const minutes = Math.floor(elapsed / MINUTE);
    if (minutes < 1) return 'Just now';
    if (minutes < 60) return minutes + 'm ago';
    const hours = Math.floor(elapsed / HOUR);
    if (hours < 24) return hours + 'h ago';
    const days = Math.floor(elapsed / DAY);
    if (days < 7) return days + 'd ago';
    return new Date(t).toLocaleDateString();
  }

  function matches(entry, term) {
    const q = String(term == null ? '' : term).trim().toLowerCase();
    if (!q) return true;
    const title = String((entry && entry.title) || '').toLowerCase();
    const path = String((entry && entry.path) || '').toLowerCase();
    return title.includes(q) || path.includes(q);
  }

  function nameOf(entry) {
    const title = entry && typeof entry.title === 'string' ? entry.title : '';
    if (title) return title;
    const path = entry && typeof entry.path === 'string' ? entry.path : '';
    const parts = path.split(/[\\/]/).filter((p) => p !== '');
    return parts.length ? parts[parts.length - 1] : path;
  }

  // ---- the page ----

  const doc = () => root.document;
  const page = () => (doc() ? doc().getElementById('backstage') : null);

  function log(...args) {
    const fn = state.context.log;
    if (typeof fn === 'function') {
      try {
        fn(...args);
      } catch (_) {
        // a logger that fails says nothing
      }
    }
  }

  function call(name, ...args) {
    const fn = state.context[name];
    return typeof fn === 'function' ? fn(...args) : undefined;
  }

  function hasDeck() {
    const fn = state.context.hasDeck;
    return typeof fn !== 'function' || !!fn();
  }

  function iconMarkup(path) {
    const set = root.Icons;
    if (!set) return '';
    const name = DECK_FILE.test(String(path)) ? 'fileOpen' : 'folderOpen';
    const found = set.ICONS && typeof set.ICONS[name] === 'string' ? set.ICONS[name] : set[name];
    return typeof found === 'string' ? found : '';
  }

  function recentRow(entry) {
    const d = doc();
    const name = nameOf(entry);
    const row = d.createElement('div');
    row.className = 'bs-recent';
    row.tabIndex = 0;
    row.setAttribute('role', 'button');

    const icon = d.createElement('span');
    icon.className = 'bs-recent-icon';
    icon.setAttribute('aria-hidden', 'true');
    // Only the constant glyph is markup; everything from the entry is text.
    icon.innerHTML = iconMarkup(entry.path);

    const info = d.createElement('span');
    info.className = 'bs-recent-info';
    const title = d.createElement('span');
    title.className = 'bs-recent-title';
    title.textContent = name;
    const path = d.createElement('span');
    path.className = 'bs-recent-path';
    path.textContent = String(entry.path);
    path.title = String(entry.path);
    info.append(title, path);

    const when = d.createElement('span');
    when.className = 'bs-recent-when';
    when.textContent = relativeTime(entry.last_opened, Date.now());

    const forget = d.createElement('button');
    forget.type = 'button';
    forget.className = 'bs-recent-forget';
    forget.title = 'Remove from recent';
    forget.setAttribute('aria-label', 'Remove ' + name + ' from recent');
    forget.innerHTML = CROSS;

    const choose = () => {
      dismiss();
      call('openDeck', entry.path);
    };
    row.addEventListener('click', choose);
    row.addEventListener('keydown', (e) => {
      if (e.target !== row) return;
      if (e.key === 'Enter' || e.key === ' ' || e.key === 'Spacebar') {
        e.preventDefault();
        choose();
      }
    });
    forget.addEventListener('click', (e) => {
      e.stopPropagation();
      Promise.resolve()
        .then(() => call('forgetRecent', entry.path))
        .then(() => refresh(), (err) => log('backstage: could not forget a recent:', err));
    });
    // Keys on the remove button are the button's alone: removing never opens.
    forget.addEventListener('keydown', (e) => e.stopPropagation());

    row.append(icon, info, when, forget);
    return row;
  }

  function draw() {
    const d = doc();
    if (!d) return;
    const shown = state.entries.filter((e) => matches(e, state.query));
    const term = state.query.trim();
    for (const host of d.querySelectorAll('[data-bs-recents]')) {
      host.replaceChildren();
      if (!state.entries.length || !shown.length) {
        const note = d.createElement('p');
        note.className = 'bs-empty';
        note.textContent = state.entries.length ? 'Nothing matches "' + term + '".' : EMPTY;
        host.appendChild(note);
        continue;
      }
      const now = Date.now();
      for (const bucket of BUCKETS) {
        const inBucket = shown.filter((e) => bucketOf(e.last_opened, now) === bucket);
        if (!inBucket.length) continue;
        const heading = d.createElement('h3');
        heading.className = 'bs-recent-bucket';
        heading.textContent = bucket;
        host.appendChild(heading);
        for (const entry of inBucket) host.appendChild(recentRow(entry));
      }
    }
    const count = term && state.entries.length ? shown.length + ' of ' + state.entries.length : '';
    for (const label of d.querySelectorAll('[data-bs-count]')) label.textContent = count;
  }

  function refresh() {
    const read = state.context.recentFiles;
    if (typeof read !== 'function') {
      state.entries = [];
      draw();
      return Promise.resolve();
    }
    let pending;
    try {
      pending = Promise.resolve(read());
    } catch (e) {
      pending = Promise.reject(e);
    }
    try {
      call('onRefresh');
    } catch (e) {
      log('backstage: onRefresh failed:', e);
    }
    return pending.then(
      (list) => {
        state.entries = Array.isArray(list) ? list.filter((e) => e && typeof e.path === 'string') : [];
        draw();
      },
      (e) => {
        log('backstage: could not read recents:', e);
        state.entries = [];
        draw();
      },
    );
  }

  function show(section) {
    const name = SECTIONS.includes(section) ? section : 'start';
    state.section = name;
    const el = page();
    if (!el) return;
    for (const item of el.querySelectorAll('.bs-nav-item')) {
      const on = item.dataset.section === name;
      item.classList.toggle('active', on);
      item.setAttribute('aria-selected', on ? 'true' : 'false');
    }
    for (const pane of el.querySelectorAll('.bs-pane')) pane.classList.toggle('active', pane.dataset.section === name);
    if (name === 'about' && root.QuorAbout && typeof root.QuorAbout.fill === 'function') {
      const host = doc().getElementById('about-body');
      if (host) {
        try {
          Promise.resolve(root.QuorAbout.fill(host)).catch((e) => log('backstage: About failed:', e));
        } catch (e) {
          log('backstage: About failed:', e);
        }
      }
    }
  }

  function open(section) {
    const el = page();
    if (!el) return;
    if (state.open) {
      show(section || 'start');
      refresh();
      return;
    }
    state.returnFocus = doc().activeElement;
    state.open = true;
    el.classList.remove('hidden');
    show(section || 'start');
    refresh();
    try {
      el.focus({ preventScroll: true });
    } catch (_) {
      // a page that cannot take focus still opens
    }
    call('onOpen');
  }

  function dismiss() {
    const el = page();
    state.open = false;
    if (el) el.classList.add('hidden');
    const back = state.returnFocus;
    state.returnFocus = null;
    try {
      if (back && typeof back.focus === 'function') back.focus();
    } catch (_) {
      // the element may be gone
    }
    call('onClose');
  }

  function close() {
    if (hasDeck()) {
      dismiss();
      return Promise.resolve();
    }
    if (typeof state.context.startBlank !== 'function') return Promise.resolve();
    let started;
    try {
      started = Promise.resolve(state.context.startBlank());
    } catch (e) {
      started = Promise.reject(e);
    }
    // Leaving never lands on an editor with nothing in it.
    return started.then(
      () => {
        if (state.open && hasDeck()) dismiss();
      },
      (e) => log('backstage: could not start a blank deck:', e),
    );
  }

  function setQuery(text) {
    state.query = String(text == null ? '' : text);
    const d = doc();
    if (d) for (const box of d.querySelectorAll('[data-bs-search]')) if (box.value !== state.query) box.value = state.query;
    draw();
  }

  function addTileGlyphs(el) {
    for (const tile of el.querySelectorAll('.bs-tile')) {
      if (tile.querySelector('.bs-tile-glyph')) continue;
      const key = tile.id || tile.dataset.bsProxy;
      const body = TILE_GLYPHS[key];
      if (!body) continue;
      const glyph = doc().createElement('span');
      glyph.className = 'bs-tile-glyph';
      glyph.setAttribute('aria-hidden', 'true');
      glyph.innerHTML = SVG_OPEN + ' width="26" height="26" stroke-width="1.8">' + body + '</svg>';
      tile.insertBefore(glyph, tile.firstChild);
    }
  }

  function wire(el) {
    addTileGlyphs(el);
    const back = doc().getElementById('bs-back');
    if (back) {
      if (!back.querySelector('svg')) back.innerHTML = BACK;
      back.addEventListener('click', () => close());
    }

    el.addEventListener('click', (e) => {
      const t = e.target;
      if (!t || typeof t.closest !== 'function') return;
      const proxy = t.closest('[data-bs-proxy]');
      if (proxy && el.contains(proxy)) {
        e.preventDefault();
        const target = doc().getElementById(proxy.dataset.bsProxy);
        if (target) target.click();
        return;
      }
      const closer = t.closest('[data-bs-close]');
      // The button's own handler has run by now (it is nearer the target); with nothing open, a
      // cancelled dialog must not leave an empty editor behind.
      if (closer && el.contains(closer) && hasDeck()) dismiss();
    });

    const items = () => [...el.querySelectorAll('.bs-nav-item')];
    for (const item of items()) {
      item.addEventListener('click', () => show(item.dataset.section));
      item.addEventListener('keydown', (e) => {
        if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
        e.preventDefault();
        const list = items();
        const i = list.indexOf(item);
        const next = list[(i + (e.key === 'ArrowDown' ? 1 : -1) + list.length) % list.length];
        next.focus();
        show(next.dataset.section);
      });
    }

    for (const box of el.querySelectorAll('[data-bs-search]')) {
      box.value = state.query;
      box.addEventListener('input', () => setQuery(box.value));
    }

    const join = doc().getElementById('bs-join-open');
    if (join) {
      join.addEventListener('click', () => {
        dismiss();
        if (typeof root.openJoinDialog === 'function') root.openJoinDialog();
      });
    }
  }

  // Called by whoever sets the page up: the boot page with its own answers, then the editor with its.
  // Each call adds its keys over the ones before; the page is wired once.
  function init(context) {
    state.context = Object.assign({}, state.context, context || {});
    const el = page();
    if (!el) return;
    if (!state.wired) {
      state.wired = true;
      wire(el);
    }
    // An opening before init drew an empty list.
    if (state.open) refresh();
  }

  root.Backstage = {
    SECTIONS,
    BUCKETS,
    init,
    open,
    close,
    dismiss,
    show,
    refresh,
    isOpen: () => state.open,
    setQuery,
    bucketOf,
    relativeTime,
    matches,
    nameOf,
  };
})(typeof window !== 'undefined' ? window : globalThis);
