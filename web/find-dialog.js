// FindDialog: the Find and Replace dialog over every slide's text, notes and title. It does not block
// editing, so every search and every replacement reads the slides afresh, and a listed match that no longer
// stands is refused rather than applied somewhere else. The texts are pure; create() wires a dialog.
'use strict';

const FindDialog = (() => {
  const FIELD_LABELS = Object.freeze({ title: 'Title', text: 'Text', notes: 'Notes' });
  const SEARCH_DELAY_MS = 200;
  // A selection longer than this, or over several lines, is not what someone wants to find.
  const SEEDED_MAX = 60;

  const counted = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const rowKey = (r) => [r.slide, r.field, r.occurrence, r.before, r.match, r.after].join('\0');

  function statusText(total, listed, slides) {
    if (total === 0) return 'No matches.';
    const head = counted(total, 'match', 'matches');
    return listed < total ? `${head}, the first ${listed} are listed` : `${head} in ${counted(slides, 'slide', 'slides')}`;
  }
  const confirmText = (count, k) => `Replace ${counted(count, 'match', 'matches')} in ${counted(k, 'slide', 'slides')}?`;
  const replacedToast = (count, k) => `Replaced ${counted(count, 'match', 'matches')} in ${counted(k, 'slide', 'slides')}`;
  const replacedPrefix = (count, k) => `Replaced ${count} in ${counted(k, 'slide', 'slides')}. `;
  const seededQuery = (text) => (typeof text === 'string' && text !== '' && text.length < SEEDED_MAX && !/[\r\n]/.test(text) ? text : null);
  const errText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  const MARKUP = `
  <div class="modal-content" role="dialog" aria-label="Find and Replace">
    <div class="modal-header"><h3>Find and Replace</h3><button type="button" id="find-close" class="modal-close" aria-label="Close">×</button></div>
    <div class="modal-body">
      <label for="find-query">Find</label>
      <input type="text" id="find-query" autocomplete="off" spellcheck="false">
      <label for="find-replacement">Replace with</label>
      <input type="text" id="find-replacement" autocomplete="off" spellcheck="false">
      <div class="find-options">
        <label><input type="checkbox" id="find-case"> Match case</label>
        <label><input type="checkbox" id="find-word"> Whole word</label>
      </div>
      <div id="find-status" class="find-status" aria-live="polite"></div>
      <ul id="find-results" class="find-results"></ul>
    </div>
    <div class="modal-footer">
      <button type="button" id="find-replace-all" class="btn-primary" disabled>Replace all</button>
      <button type="button" id="find-done" class="btn-secondary">Close</button>
    </div>
  </div>`;

  // options: modal, invoke, model (FindReplace), commitPanes() → bool, currentSlide(), openSlide(i),
  // afterWrite(), toast, confirm(question, {message, ok}), effectsCss(slide), selectionText(), delayMs.
  function create(options) {
    const o = options;
    const modal = o.modal;
    if (!modal.querySelector('#find-query')) modal.innerHTML = MARKUP;
    const q = (id) => modal.querySelector('#' + id);
    const query = q('find-query');
    const replacement = q('find-replacement');
    const status = q('find-status');
    const results = q('find-results');
    const replaceAllButton = q('find-replace-all');
    const delay = o.delayMs ?? SEARCH_DELAY_MS;
    let timer = null;
    let run = 0;

    const opts = () => ({ matchCase: q('find-case').checked, wholeWord: q('find-word').checked });
    const isOpen = () => !modal.hidden && !modal.classList.contains('hidden');

    async function readDeck() {
      const total = await o.invoke('get_total_slides');
      const slides = [];
      for (let i = 0; i < total; i += 1) slides.push(await o.invoke('get_slide_raw', { index: i }));
      return slides;
    }

    function showRows(rows) {
      results.textContent = '';
      for (const row of rows) {
        const li = document.createElement('li');
        li.className = 'find-row';
        const go = document.createElement('button');
        go.type = 'button';
        go.className = 'find-row-go';
        const where = document.createElement('span');
        where.className = 'find-row-where';
        where.textContent = `Slide ${row.slide + 1} · ${FIELD_LABELS[row.field] || row.field}`;
        const text = document.createElement('span');
        text.className = 'find-row-text';
        const mark = document.createElement('mark');
        mark.textContent = row.match;
        text.append(document.createTextNode(row.before), mark, document.createTextNode(row.after));
        go.append(where, text);
        go.addEventListener('click', () => {
          if (row.slide !== o.currentSlide()) o.openSlide(row.slide);
        });
        const one = document.createElement('button');
        one.type = 'button';
        one.className = 'find-row-replace';
        one.textContent = 'Replace';
        one.addEventListener('click', () => replaceOne(rowKey(row), row));
        li.append(go, one);
        results.appendChild(li);
      }
    }

    function clear(text) {
      results.textContent = '';
      status.textContent = text || '';
      replaceAllButton.disabled = true;
    }

    async function search(prefix) {
      clearTimeout(timer);
      timer = null;
      const mine = ++run;
      const text = query.value;
      if (text === '') return clear('');
      try {
        if (!(await o.commitPanes())) return clear('The search did not run because the open slide could not be saved.');
        const slides = await readDeck();
        if (mine !== run) return;
        const found = o.model.findInDeck(slides, text, opts());
        showRows(found.rows);
        const k = new Set(found.rows.map((r) => r.slide)).size;
        status.textContent = (prefix || '') + statusText(found.total, found.rows.length, k);
        replaceAllButton.disabled = found.total === 0;
      } catch (e) {
        if (mine === run) o.toast('Search failed: ' + errText(e), 'error');
      }
    }

    function schedule() {
      clearTimeout(timer);
      timer = setTimeout(() => search(), delay);
    }

    async function writeSlides(slides, changed) {
      for (const index of changed) {
        const s = slides[index];
        await o.invoke('save_slide', {
          index,
          html: s.html,
          title: s.title,
          notes: s.notes ? s.notes : null,
          transition: s.transition ?? null,
          effectsCss: o.effectsCss(s),
        });
      }
      await o.afterWrite();
    }

    async function replaceAll() {
      const text = query.value;
      if (text === '') return;
      try {
        if (!(await o.commitPanes())) return clear('The search did not run because the open slide could not be saved.');
        const slides = await readDeck();
        const done = o.model.replaceInDeck(slides, text, replacement.value, opts());
        if (done.count === 0) return search();
        const k = done.changed.length;
        const yes = await o.confirm(confirmText(done.count, k), { message: 'Undo cannot bring them back.', ok: 'Replace' });
        if (!yes) return;
        await writeSlides(done.slides, done.changed);
        o.toast(replacedToast(done.count, k), 'success');
        await search(replacedPrefix(done.count, k));
      } catch (e) {
        o.toast('Search failed: ' + errText(e), 'error');
      }
    }

    async function replaceOne(key, row) {
      try {
        if (!(await o.commitPanes())) return clear('The search did not run because the open slide could not be saved.');
        const slides = await readDeck();
        const found = o.model.findInDeck(slides, query.value, opts());
        const still = found.rows.find((r) => rowKey(r) === key);
        if (!still) {
          o.toast('That slide has changed, so the list was updated', 'info');
          return search();
        }
        const where = { slide: still.slide, field: still.field, occurrence: still.occurrence };
        const done = o.model.replaceInDeck(slides, query.value, replacement.value, opts(), where);
        await writeSlides(done.slides, done.changed);
        await search();
      } catch (e) {
        o.toast('Search failed: ' + errText(e), 'error');
      }
      return row;
    }

    function open(focus) {
      if (query.value === '') {
        const seed = seededQuery(o.selectionText ? o.selectionText() : null);
        if (seed) query.value = seed;
      }
      modal.classList.remove('hidden');
      modal.hidden = false;
      if (focus === 'replace') replacement.focus();
      else {
        query.focus();
        query.select();
      }
      schedule();
    }
    function close() {
      modal.classList.add('hidden');
      modal.hidden = true;
    }

    query.addEventListener('input', schedule);
    query.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        search();
      }
    });
    q('find-case').addEventListener('change', schedule);
    q('find-word').addEventListener('change', schedule);
    replaceAllButton.addEventListener('click', replaceAll);
    q('find-done').addEventListener('click', close);
    q('find-close').addEventListener('click', close);
    modal.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        close();
      }
    });

    return Object.freeze({ open, close, isOpen, search, replaceAll });
  }

  return Object.freeze({
    FIELD_LABELS, SEARCH_DELAY_MS, rowKey, statusText, confirmText, replacedToast, replacedPrefix, seededQuery, create,
  });
})();
