// The import report: after a PowerPoint import (or an export) one modal list of what the deck and the file
// do not have in common, drawn in whatever document it is given and closed with OK or Escape. Every text
// is set as text: the lines name parts and elements of a file from outside.
(function (root) {
  'use strict';

  const TITLE_ID = 'qs-import-report-title';
  const DEFAULT_INTRO = 'The PowerPoint file is untouched. This is what the new deck does not have, or has in a plainer form:';

  function defaultTitle(slides) {
    return 'Imported ' + (slides === 1 ? '1 slide' : slides + ' slides') + '. Some of it did not come across as it was.';
  }

  // Resolves "ok" once the dialog is closed and gone.
  function show(doc, info) {
    const i = info || {};
    return new Promise((resolve) => {
      const dialog = doc.createElement('dialog');
      dialog.className = 'qs-close-guard qs-format-loss qs-import-report';
      dialog.setAttribute('aria-labelledby', TITLE_ID);
      dialog.style.maxWidth = '560px';
      const heading = doc.createElement('h2');
      heading.id = TITLE_ID;
      heading.textContent = typeof i.title === 'string' ? i.title : defaultTitle(i.slides);
      const intro = doc.createElement('p');
      intro.textContent = typeof i.intro === 'string' ? i.intro : DEFAULT_INTRO;
      const list = doc.createElement('ul');
      list.className = 'qs-import-report-list';
      for (const line of Array.isArray(i.lines) ? i.lines : []) {
        if (!line) continue;
        const item = doc.createElement('li');
        item.textContent = String(line.text);
        if (line.fate != null) item.setAttribute('data-fate', String(line.fate));
        list.appendChild(item);
      }
      for (const text of Array.isArray(i.skipped) ? i.skipped : []) {
        const item = doc.createElement('li');
        item.textContent = 'The importer could not read ' + text + '.';
        list.appendChild(item);
      }
      const row = doc.createElement('div');
      row.className = 'qs-close-guard-actions';
      const ok = doc.createElement('button');
      ok.type = 'button';
      ok.className = 'qs-close-guard-save';
      ok.textContent = 'OK';
      row.appendChild(ok);
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        try {
          if (dialog.open) dialog.close();
        } catch (_) {
          // Closed already.
        }
        dialog.remove();
        resolve('ok');
      };
      ok.addEventListener('click', finish);
      dialog.addEventListener('cancel', (e) => {
        e.preventDefault();
        finish();
      });
      dialog.append(heading, intro, list, row);
      doc.body.appendChild(dialog);
      if (typeof dialog.showModal === 'function') dialog.showModal();
      ok.focus();
    });
  }

  // The back end's report lines as the report lists them: each distinct text once, in the order first
  // seen, a repeated one as its count, " × " and the text.
  function skippedLines(skipped) {
    const counts = new Map();
    for (const s of Array.isArray(skipped) ? skipped : []) {
      if (typeof s !== 'string' || s === '') continue;
      counts.set(s, (counts.get(s) || 0) + 1);
    }
    return [...counts].map(([text, n]) => (n > 1 ? n + ' \u00d7 ' + text : text));
  }

  const api = { show, skippedLines, defaultTitle };
  if (typeof module === 'object' && module && module.exports) module.exports = api;
  else root.ImportReport = api;
})(typeof window !== 'undefined' ? window : globalThis);
