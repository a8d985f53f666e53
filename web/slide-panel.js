// SlidePanel: the editor's list of slides down the left side, with thumbnails, section headings that
// fold, picking several slides for Layout and Reset, dragging to reorder, the section menu and the section
// name dialog. The slide operations it starts are the editor's (host); the list is rebuilt from the deck.
// Needs DeckSections; uses SlideFrame, ContextMenu and Icons where the page has them.
'use strict';

const SlidePanel = (() => {
  const LAZY_MS = 200;
  const SECTION_NAME_MAX = 200;
  const HEADING_TITLE = 'Click to fold or unfold this section, right-click for its menu';

  const state = {
    slideSelection: new Set(),
    slidePanelRun: 0,
    sectionNames: [],
    collapsedSections: new Set(),
    // Thumbnail texts written into frames since the page loaded: a rebuild rewrites only changed ones.
    thumbnailsDrawn: 0,
    rebuilds: 0,
  };
  let host = null;
  let lazyTimer = null;

  const $ = (id) => document.getElementById(id);
  const list = () => $('slide-list');
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const log = (...args) => console.log('[quorvine]', ...args);
  // Top-level declarations of other scripts are not properties of the window: each is looked up by name.
  const PIECES = {
    CanvasBridge: () => (typeof CanvasBridge !== 'undefined' ? CanvasBridge : null),
    ContextMenu: () => (typeof ContextMenu !== 'undefined' ? ContextMenu : null),
    DeckSections: () => (typeof DeckSections !== 'undefined' ? DeckSections : null),
    ShellIcons: () => (typeof ShellIcons !== 'undefined' ? ShellIcons : null),
    SlideFrame: () => (typeof SlideFrame !== 'undefined' ? SlideFrame : null),
    ViewLayout: () => (typeof ViewLayout !== 'undefined' ? ViewLayout : null),
  };
  const piece = (name) => PIECES[name]() || null;
  const current = () => host.currentSlideIndex();
  const total = () => host.totalSlides();
  const countText = (n) => (n === 1 ? '1 slide' : n + ' slides');
  const rowsOf = (el) => [...el.children].filter((c) => c.classList.contains('slide-item'));

  function icon(name) {
    const icons = piece('ShellIcons');
    return icons && icons.ICONS && icons.ICONS[name] ? icons.ICONS[name] : '';
  }

  // ---- picking several slides ----

  function showPicks() {
    const el = list();
    if (!el) return;
    for (const row of rowsOf(el)) row.classList.toggle('selected', state.slideSelection.has(Number(row.dataset.index)));
  }

  function clearPicks() {
    state.slideSelection.clear();
    showPicks();
  }

  function togglePick(index) {
    const picks = state.slideSelection;
    if (picks.size === 0) picks.add(current());
    if (picks.has(index)) picks.delete(index);
    else picks.add(index);
    // One slide picked is no selection: it is the slide on screen.
    if (picks.size <= 1) picks.clear();
    showPicks();
  }

  function pickRange(index) {
    const picks = state.slideSelection;
    picks.clear();
    const open = current();
    if (index !== open) {
      const [a, b] = index < open ? [index, open] : [open, index];
      for (let i = a; i <= b; i += 1) picks.add(i);
    }
    showPicks();
  }

  // Opening a slide outside the picked set clears it.
  function keepPicksFor(index) {
    if (!state.slideSelection.has(index)) clearPicks();
  }

  function layoutTargets() {
    const n = total();
    const picked = [...state.slideSelection].filter((i) => Number.isInteger(i) && i >= 0 && i < n).sort((a, b) => a - b);
    return picked.length ? picked : [current()];
  }

  // ---- rebuilding ----

  // Only rows whose mark changes are written: every write to a row makes the engine look at its style
  // again, and a long deck's list would then cost more than the slide being opened.
  // `options.scroll` false leaves the scrolling to a later call: finding whether the row is in view lays
  // the page out, which a move shown at once does after its first paint. `options.index` marks that row
  // instead of the open slide's: the slide a click is opening, before it is open.
  function highlightActiveSlide(options) {
    const el = list();
    if (!el) return;
    const open = options && Number.isInteger(options.index) ? options.index : current();
    let activeRow = null;
    for (const row of rowsOf(el)) {
      const on = Number(row.dataset.index) === open;
      if (on) activeRow = row;
      if (row.classList.contains('active') !== on) row.classList.toggle('active', on);
      if (row.tabIndex !== (on ? 0 : -1)) row.tabIndex = on ? 0 : -1;
      if (row.getAttribute('aria-selected') !== String(on)) row.setAttribute('aria-selected', String(on));
    }
    if (!activeRow || (options && options.scroll === false)) return;
    // Scrolled only when it is not in view; the heading of a section the slide opens comes with it.
    const box = el.getBoundingClientRect();
    const before = activeRow.previousElementSibling;
    const first = before && before.classList.contains('slide-section') ? before : activeRow;
    const top = first.getBoundingClientRect().top;
    const bottom = activeRow.getBoundingClientRect().bottom;
    if (top < box.top || bottom > box.bottom) {
      if (first !== activeRow) first.scrollIntoView({ block: 'nearest' });
      activeRow.scrollIntoView({ block: 'nearest' });
    }
  }

  function makeRow() {
    const row = document.createElement('div');
    row.className = 'slide-item';
    row.draggable = true;
    row.setAttribute('role', 'option');
    const info = document.createElement('div');
    info.className = 'slide-info';
    const number = document.createElement('span');
    number.className = 'slide-number';
    const title = document.createElement('span');
    title.className = 'slide-title';
    info.append(number, title);
    row.appendChild(info);
    if (nearObserver) {
      // Unknown until the observer's first answer, which comes for every row it is given.
      row.nearView = false;
      nearObserver.observe(row);
    }
    return row;
  }

  // The box keeps the thumbnail's place and paper colour; the frame in it exists only while the row is
  // near the list's visible part (see watchNearView).
  function showThumbnail(row, html) {
    let box = row.querySelector(':scope > .thumb');
    if (!box) {
      box = document.createElement('div');
      box.className = 'thumb';
      row.insertBefore(box, row.firstChild);
      row.thumbHtml = undefined;
    }
    row.thumbWanted = html;
    if (row.nearView !== false) drawThumbnail(row);
  }

  // A row keeps its one frame element for its whole life, in the box or put aside: SlideFrame knows a frame
  // by its element (the document the back end keeps for it, a slide that flooded and stays stopped), so a
  // thumbnail that comes back into view is the same frame shown again, never a fresh one that forgot.
  function frameOf(row) {
    if (!row.thumbFrame) {
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.setAttribute('tabindex', '-1');
      frame.setAttribute('aria-hidden', 'true');
      frame.setAttribute('scrolling', 'no');
      // The slide's 3D models are drawn once there and kept as pictures (see the model viewer).
      frame.name = 'qv-model-still';
      row.thumbFrame = frame;
    }
    return row.thumbFrame;
  }

  // A thumbnail is written into its frame when its row comes near the list's visible part: a deck of
  // hundreds of slides lays out only the few documents a person can see.
  function drawThumbnail(row) {
    const box = row.querySelector(':scope > .thumb');
    if (!box || row.thumbWanted === undefined) return;
    const frame = frameOf(row);
    frame.title = 'Slide ' + (Number(row.dataset.index) + 1);
    if (frame.parentNode !== box) {
      box.appendChild(frame);
      row.thumbHtml = undefined;
    }
    if (row.thumbHtml === row.thumbWanted) return;
    const html = row.thumbWanted;
    row.thumbHtml = html;
    // The slide that stopped the page runs no script here either, until it is mended or deleted.
    const off = !!(host && typeof host.scriptsOff === 'function' && host.scriptsOff(Number(row.dataset.index)));
    frame.setAttribute('sandbox', off ? '' : 'allow-scripts');
    state.thumbnailsDrawn += 1;
    // Thumbnails run the slide's script like the canvas does; SlideFrame gives them the loop guard too: a
    // slide that loops for ever must not hold the whole window.
    const policy = piece('SlideFrame');
    if (policy) policy.show(frame, html === null ? '' : html, { slide: Number(row.dataset.index) });
  }

  // The open slide as the canvas shows it, edits and all: its row's thumbnail follows it between rebuilds.
  function showSlideThumbnail(index, html) {
    const el = list();
    if (!el || typeof html !== 'string') return;
    const row = rowsOf(el).find((r) => Number(r.dataset.index) === index);
    if (row && row.classList.contains('has-thumbnail')) showThumbnail(row, html);
  }

  // Out of reach, the frame leaves the page and its document goes with it; it is drawn again on the way
  // back. Every thumbnail a person can see is the slide itself, and a long deck holds a dozen documents
  // rather than hundreds.
  function releaseThumbnail(row) {
    const frame = row.thumbFrame;
    if (!frame || !frame.parentNode) return;
    frame.remove();
    // Put aside without an address: put back, it loads nothing until SlideFrame hands it its slide.
    frame.removeAttribute('src');
    row.thumbHtml = undefined;
  }

  let nearObserver = null;

  function watchNearView(el) {
    if (typeof IntersectionObserver === 'undefined') return;
    // A screen's height beyond each edge: what a person scrolls to next is drawn before it shows.
    nearObserver = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        entry.target.nearView = entry.isIntersecting;
        if (entry.isIntersecting) drawThumbnail(entry.target);
        else releaseThumbnail(entry.target);
      }
    }, { root: el, rootMargin: '100% 0px' });
  }

  function fillRow(row, index, info, html, thumbs) {
    const n = index + 1;
    row.dataset.index = String(index);
    const title = info && typeof info.title === 'string' && info.title !== '' ? info.title : 'Slide ' + n;
    row.querySelector('.slide-number').textContent = String(n);
    row.querySelector('.slide-title').textContent = title;
    row.setAttribute('aria-label', n + '. ' + title);
    row.classList.toggle('has-thumbnail', thumbs);
    if (thumbs) showThumbnail(row, html);
    else {
      const box = row.querySelector(':scope > .thumb');
      if (box) box.remove();
      row.thumbFrame = undefined;
      row.thumbHtml = undefined;
      row.thumbWanted = undefined;
    }
  }

  function makeHeading(run) {
    const h = document.createElement('div');
    h.className = 'slide-section';
    h.dataset.name = run.name;
    h.dataset.start = String(run.start);
    h.tabIndex = 0;
    h.setAttribute('role', 'button');
    h.setAttribute('aria-expanded', 'true');
    h.title = HEADING_TITLE;
    const name = document.createElement('span');
    name.className = 'section-name';
    name.textContent = run.name;
    const count = document.createElement('span');
    count.className = 'section-count';
    count.textContent = countText(run.end - run.start);
    h.append(name, count);
    return h;
  }

  function makeAddButton() {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'btn-list-new-slide';
    b.className = 'slide-list-add';
    b.title = 'New slide at the end of the deck';
    b.innerHTML = icon('newSlide');
    const words = document.createElement('span');
    words.textContent = 'New slide';
    b.appendChild(words);
    return b;
  }

  const readAll = (n, cmd, fallback) => Promise.all(Array.from({ length: n }, (_, index) => (
    Promise.resolve().then(() => host.invoke(cmd, { index })).catch(() => fallback))));

  // Every row's slide in one reading (with the thumbnails' slides when they are on); a back end that does
  // not answer that is asked slide by slide, all at once.
  async function readList(run) {
    const thumbs = host.thumbnailsEnabled();
    const listed = await host.invoke('get_slide_list', { thumbnails: thumbs });
    if (Array.isArray(listed)) {
      const infos = listed.map((row) => (row && typeof row === 'object' ? row : {}));
      return { n: listed.length, thumbs, infos, htmls: thumbs ? infos.map((row) => (typeof row.html === 'string' ? row.html : null)) : [] };
    }
    let n = await host.invoke('get_total_slides');
    if (run !== state.slidePanelRun) return null;
    n = Number.isInteger(n) && n > 0 ? n : 0;
    const [infos, htmls] = await Promise.all([
      readAll(n, 'get_slide_info', {}),
      thumbs ? readAll(n, 'get_slide', null) : Promise.resolve([]),
    ]);
    return { n, thumbs, infos, htmls };
  }

  // The newest rebuild wins, and the list changes in one synchronous pass: two rebuilds in flight once
  // showed every slide twice. Rows stay where they are and are filled anew, because a frame moved in the
  // document loads its slide again: only a thumbnail whose slide changed is drawn again.
  async function refreshSlidePanel() {
    if (!host) return;
    const run = ++state.slidePanelRun;
    let read;
    try {
      // The slides whose scripts are off may stand elsewhere now: known before any row is drawn.
      [read] = await Promise.all([readList(run), typeof host.slidesMoved === 'function' ? host.slidesMoved() : null]);
    } catch (e) {
      log('the slide list could not be read:', e);
      return;
    }
    if (!read || run !== state.slidePanelRun) return;
    const { n, thumbs, infos, htmls } = read;
    state.sectionNames = infos.map((info) => piece('DeckSections').nameOf(info || {}));
    host.setTotalSlides(n);
    const el = list();
    if (!el) return;
    const hadFocus = el.contains(document.activeElement);
    const rows = rowsOf(el);
    for (const child of [...el.children]) if (!child.classList.contains('slide-item')) child.remove();
    while (rows.length > n) {
      const gone = rows.pop();
      if (nearObserver) nearObserver.unobserve(gone);
      gone.remove();
    }
    const starts = new Map();
    for (const r of piece('DeckSections').ranges(state.sectionNames)) if (!r.lead) starts.set(r.start, r);
    for (let i = 0; i < n; i += 1) {
      let row = rows[i];
      if (!row) {
        row = makeRow();
        el.appendChild(row);
      }
      fillRow(row, i, infos[i], typeof htmls[i] === 'string' ? htmls[i] : null, thumbs);
      if (starts.has(i)) el.insertBefore(makeHeading(starts.get(i)), row);
    }
    el.appendChild(makeAddButton());
    state.rebuilds += 1;
    // For measurements from outside: the moment the list shows every slide of this rebuild.
    if (typeof performance !== 'undefined' && typeof performance.mark === 'function') {
      performance.mark('quorvine:slide-panel-built', { detail: { slides: n } });
    }
    highlightActiveSlide();
    showPicks();
    if (hadFocus) {
      const active = el.querySelector('.slide-item.active');
      if (active) active.focus({ preventScroll: true });
    }
    applySectionCollapse();
    host.showSlideStatus();
    const view = piece('ViewLayout');
    const sorter = $('slide-sorter');
    if (view && typeof view.renderSorter === 'function' && sorter && !sorter.hidden) view.renderSorter();
  }

  function refreshSlidePanelLazy() {
    if (lazyTimer) clearTimeout(lazyTimer);
    lazyTimer = setTimeout(() => {
      lazyTimer = null;
      refreshSlidePanel();
    }, LAZY_MS);
  }

  // ---- folding sections ----

  function applySectionCollapse() {
    const el = list();
    if (!el) return;
    let folded = false;
    for (const child of el.children) {
      if (child.classList.contains('slide-section')) {
        folded = state.collapsedSections.has(child.dataset.name);
        child.classList.toggle('collapsed', folded);
        child.setAttribute('aria-expanded', String(!folded));
      } else if (child.classList.contains('slide-item')) {
        child.classList.toggle('section-collapsed', folded);
      }
    }
  }

  function toggleSection(name) {
    if (state.collapsedSections.has(name)) state.collapsedSections.delete(name);
    else state.collapsedSections.add(name);
    applySectionCollapse();
  }

  function setAllSectionsFolded(folded) {
    state.collapsedSections.clear();
    if (folded) for (const r of piece('DeckSections').ranges(state.sectionNames)) if (!r.lead) state.collapsedSections.add(r.name);
    applySectionCollapse();
  }

  // ---- the section menu ----

  async function setSectionName(index, name) {
    if (host.isDirty() && !(await host.saveCurrentSlide())) return false;
    try {
      await host.invoke('set_slide_section', { index, name });
    } catch (e) {
      host.toast('Could not change the section: ' + errText(e), 'error');
      return false;
    }
    await refreshSlidePanel();
    return true;
  }

  async function moveSection(order) {
    if (host.isDirty() && !(await host.saveCurrentSlide())) return false;
    try {
      await host.invoke('reorder_slides', { newOrder: order });
    } catch (e) {
      host.toast('Failed to move the section: ' + errText(e), 'error');
      return false;
    }
    host.followOpenSlide(order.indexOf(current()));
    await refreshSlidePanel();
    return true;
  }

  function sectionMenuItems(index) {
    const S = piece('DeckSections');
    const names = state.sectionNames;
    const runs = S.ranges(names);
    const k = runs.findIndex((r) => index >= r.start && index < r.end);
    const run = k >= 0 ? runs[k] : null;
    const opens = S.nameOf({ section: names[index] }) !== null;
    const inSection = run && !run.lead;
    const notIn = 'This slide is not in a section.';
    const up = inSection ? S.moveOrder(names, k, -1) : null;
    const down = inSection ? S.moveOrder(names, k, 1) : null;
    const anySection = S.any(names);
    const noSections = 'The deck has no sections.';
    return [
      { label: 'Add section here', icon: 'section', disabled: opens ? 'This slide already opens a section.' : false,
        action: () => askSectionName({ title: 'Add section', ok: 'Add', value: '' }).then((name) => (name === null ? null : setSectionName(index, name))) },
      { label: 'Rename section', icon: 'rename', disabled: inSection ? false : notIn,
        action: () => askSectionName({ title: 'Rename section', ok: 'Rename', value: run.name }).then((name) => (name === null ? null : setSectionName(run.start, name))) },
      { label: 'Remove section', icon: 'clear', disabled: inSection ? false : notIn, action: () => setSectionName(run.start, null) },
      { separator: true },
      { label: 'Move section up', icon: 'up', disabled: !inSection ? notIn : up ? false : 'It is already the first section.', action: () => moveSection(up) },
      { label: 'Move section down', icon: 'down', disabled: !inSection ? notIn : down ? false : 'It is already the last section.', action: () => moveSection(down) },
      { separator: true },
      { label: 'Fold all sections', icon: 'zoomOut', disabled: anySection ? false : noSections, action: () => setAllSectionsFolded(true) },
      { label: 'Unfold all sections', icon: 'zoomIn', disabled: anySection ? false : noSections, action: () => setAllSectionsFolded(false) },
    ];
  }

  function showSectionMenu(x, y, index) {
    const menu = piece('ContextMenu');
    if (!menu) return;
    menu.open(sectionMenuItems(index), { x, y, label: 'Section' });
  }

  // ---- the section name dialog ----

  let answerName = null;

  function closeSectionDialog(name) {
    const modal = $('section-modal');
    if (modal) {
      modal.classList.add('hidden');
      modal.hidden = true;
    }
    const answer = answerName;
    answerName = null;
    if (answer) answer(name);
  }

  // Resolves with the trimmed name, or null when the dialog was closed without one.
  function askSectionName(options) {
    const o = options || {};
    const modal = $('section-modal');
    const field = $('section-name');
    if (!modal || !field) return Promise.resolve(null);
    if (answerName) closeSectionDialog(null);
    $('section-modal-title').textContent = o.title || 'Add section';
    $('section-ok').textContent = o.ok || 'Add';
    field.value = typeof o.value === 'string' ? o.value : '';
    modal.classList.remove('hidden');
    modal.hidden = false;
    field.focus();
    field.select();
    return new Promise((resolve) => {
      answerName = resolve;
    });
  }

  function confirmSectionDialog() {
    const field = $('section-name');
    const name = field.value.trim();
    if (name === '') {
      field.focus();
      return;
    }
    closeSectionDialog(name);
  }

  function initSectionDialog() {
    const field = $('section-name');
    if (!field) return;
    field.maxLength = SECTION_NAME_MAX;
    $('section-ok').addEventListener('click', confirmSectionDialog);
    for (const id of ['section-cancel', 'section-close']) {
      const b = $(id);
      if (b) b.addEventListener('click', () => closeSectionDialog(null));
    }
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        confirmSectionDialog();
      } else if (e.key === 'Escape') {
        // The dialog's own Escape goes no further: the editor's would close every other dialog too.
        e.preventDefault();
        e.stopPropagation();
        closeSectionDialog(null);
      }
    });
  }

  // ---- events of the list, wired once ----

  const rowOf = (t) => (t && t.closest ? t.closest('.slide-item') : null);
  const headingOf = (t) => (t && t.closest ? t.closest('.slide-section') : null);
  const indexOf = (row) => Number(row.dataset.index);
  let dragged = null;

  function initList() {
    const el = list();
    if (!el) throw new Error('the slide list is missing');
    watchNearView(el);
    el.addEventListener('click', (e) => {
      if (e.target.closest('#btn-list-new-slide')) {
        host.addSlideAfter(total() - 1);
        return;
      }
      const heading = headingOf(e.target);
      if (heading) {
        toggleSection(heading.dataset.name);
        return;
      }
      const row = rowOf(e.target);
      if (!row) return;
      const index = indexOf(row);
      if (e.ctrlKey || e.metaKey) togglePick(index);
      else if (e.shiftKey) pickRange(index);
      else {
        clearPicks();
        host.loadSlide(index);
      }
    });
    // Where the pointer rests, and where it is pressed, the editor prepares the slide a click would open.
    const point = (e, pressed) => {
      const row = rowOf(e.target);
      if (row && typeof host.pointAt === 'function') host.pointAt(indexOf(row), pressed);
    };
    el.addEventListener('pointerover', (e) => point(e, false));
    el.addEventListener('pointerdown', (e) => point(e, true));
    el.addEventListener('keydown', (e) => {
      // The menu key and Shift+F10 open the focused row's or heading's menu beside it.
      if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
        const on = headingOf(e.target) || rowOf(e.target);
        if (!on) return;
        e.preventDefault();
        e.stopPropagation();
        const r = on.getBoundingClientRect();
        const x = r.left + Math.min(16, r.width / 2);
        const y = r.top + Math.min(16, r.height / 2);
        if (on.classList.contains('slide-section')) showSectionMenu(x, y, Number(on.dataset.start));
        else host.showContextMenu(x, y, indexOf(on));
        return;
      }
      const heading = headingOf(e.target);
      if (heading && e.target === heading && (e.key === 'Enter' || e.key === ' ')) {
        e.preventDefault();
        toggleSection(heading.dataset.name);
        return;
      }
      const row = rowOf(e.target);
      if (row && e.target === row && e.key === 'Enter' && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey) {
        e.preventDefault();
        host.addSlideAfter(indexOf(row));
      }
    });
    el.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      const heading = headingOf(e.target);
      if (heading) showSectionMenu(e.clientX, e.clientY, Number(heading.dataset.start));
      else if (rowOf(e.target)) host.showContextMenu(e.clientX, e.clientY, indexOf(rowOf(e.target)));
      else if (!e.target.closest('#btn-list-new-slide')) host.showSlideListMenu(e.clientX, e.clientY);
    });
    el.addEventListener('dragstart', (e) => {
      const row = rowOf(e.target);
      if (!row) return;
      dragged = row;
      e.dataTransfer.setData('text/plain', row.dataset.index);
      e.dataTransfer.effectAllowed = 'move';
      row.style.opacity = '0.5';
    });
    el.addEventListener('dragend', () => {
      if (dragged) dragged.style.opacity = '';
      dragged = null;
      for (const r of el.querySelectorAll('.drag-over')) r.classList.remove('drag-over');
    });
    el.addEventListener('dragover', (e) => {
      const row = rowOf(e.target);
      if (!row) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'move';
      row.classList.add('drag-over');
    });
    el.addEventListener('dragleave', (e) => {
      const row = rowOf(e.target);
      if (row && !row.contains(e.relatedTarget)) row.classList.remove('drag-over');
    });
    el.addEventListener('drop', (e) => {
      const row = rowOf(e.target);
      if (!row) return;
      e.preventDefault();
      row.classList.remove('drag-over');
      const from = Number.parseInt(e.dataTransfer.getData('text/plain'), 10);
      const to = indexOf(row);
      if (Number.isInteger(from) && from !== to) host.reorderSlide(from, to);
    });
  }

  function initSectionButton() {
    const b = $('btn-section');
    if (!b) return;
    b.addEventListener('click', () => {
      const r = b.getBoundingClientRect();
      showSectionMenu(r.left, r.bottom, current());
    });
  }

  // host: the editor's side (see editor-ribbon.js initSections).
  function initSections(editorHost) {
    host = editorHost;
    initList();
    initSectionDialog();
    initSectionButton();
  }

  return Object.freeze({
    initSections,
    refreshSlidePanel,
    refreshSlidePanelLazy,
    highlightActiveSlide,
    showSlideThumbnail,
    layoutTargets,
    keepPicksFor,
    clearPicks,
    togglePick,
    pickRange,
    setAllSectionsFolded,
    toggleSection,
    applySectionCollapse,
    sectionMenuItems,
    showSectionMenu,
    askSectionName,
    get slideSelection() {
      return [...state.slideSelection].sort((a, b) => a - b);
    },
    get sectionNames() {
      return state.sectionNames.slice();
    },
    get collapsedSections() {
      return [...state.collapsedSections];
    },
    get stats() {
      return { thumbnailsDrawn: state.thumbnailsDrawn, rebuilds: state.rebuilds, run: state.slidePanelRun };
    },
  });
})();
