// EditorPanes: the four code panes (the slide's body, stylesheet, script and whole source), their code
// editors and completion, and the edits made through them. Part of the editor (editor.js).
'use strict';

const EditorPanes = (() => {
  const { $, isModKey, piece, state } = EditorCore;

  // ---- code panes ----

  const PANES = [
    { key: 'body', area: 'editor-body', mode: 'htmlmixed', hint: 'html' },
    { key: 'css', area: 'editor-css', mode: 'css', hint: 'css' },
    { key: 'js', area: 'editor-js', mode: 'javascript', hint: 'javascript' },
    { key: 'raw', area: 'code-editor', mode: 'htmlmixed', hint: 'html' },
  ];
  const paneOf = (key) => PANES.find((p) => p.key === key);
  const cmInstances = { body: null, css: null, js: null, raw: null };
  let activePane = 'body';
  let slideEnvelope = null;
  let lastRawSync = null;

  function getCMValue(key) {
    const cm = cmInstances[key];
    if (cm) return cm.getValue();
    const area = $(paneOf(key).area);
    return area ? area.value : '';
  }

  // Setting a value records an undo step, so an unchanged value is not written. Loading another slide
  // still empties the history: its steps belong to the slide that was there before.
  function setCMValue(key, value, options) {
    const text = typeof value === 'string' ? value : '';
    const reset = !!(options && options.resetHistory);
    const cm = cmInstances[key];
    if (getCMValue(key) !== text) {
      if (cm) cm.setValue(text);
      else {
        const area = $(paneOf(key).area);
        if (area) area.value = text;
      }
    }
    if (reset && cm) cm.clearHistory();
  }

  const getActiveCM = () => cmInstances[activePane];

  function refreshPaneSoon(key) {
    setTimeout(() => {
      const cm = cmInstances[key || activePane];
      if (cm) cm.refresh();
    }, 10);
  }

  function getEditorContent() {
    if (activePane === 'raw') return getCMValue('raw');
    return SlideDoc.assembleSlideDocument({
      css: getCMValue('css'), js: getCMValue('js'), body: getCMValue('body'), envelope: slideEnvelope,
    });
  }

  // Changes the editor makes to its own panes are not edits.
  function quietly(fn) {
    state.loadingSlide += 1;
    try {
      return fn();
    } finally {
      state.loadingSlide -= 1;
    }
  }

  // The raw pane is filled when its tab is entered (from the three regions), so a slide that is only
  // looked at in the structured panes is not laid out a fourth time.
  let rawStale = false;

  function setEditorContent(html) {
    quietly(() => {
      if (activePane === 'raw') setCMValue('raw', html, { resetHistory: true });
      else if (cmInstances.raw) cmInstances.raw.clearHistory();
      rawStale = activePane !== 'raw';
      const parts = SlideDoc.parseSlideDocument(html);
      slideEnvelope = parts.envelope;
      setCMValue('body', parts.body, { resetHistory: true });
      setCMValue('css', parts.css, { resetHistory: true });
      setCMValue('js', parts.js, { resetHistory: true });
      lastRawSync = html;
    });
    refreshPaneSoon();
  }

  function switchPane(key) {
    if (!paneOf(key) || key === activePane) return;
    quietly(() => {
      if (key === 'raw') {
        // A raw pane still holding an earlier slide's text must not be able to undo back into it.
        setCMValue('raw', getEditorContent(), { resetHistory: rawStale });
        rawStale = false;
        lastRawSync = getCMValue('raw');
      } else if (activePane === 'raw') {
        const raw = getCMValue('raw');
        // An unedited visit changes nothing, so no pane loses its undo history.
        if (raw !== lastRawSync) {
          const parts = SlideDoc.parseSlideDocument(raw);
          slideEnvelope = parts.envelope;
          setCMValue('body', parts.body);
          setCMValue('css', parts.css);
          setCMValue('js', parts.js);
        }
      }
    });
    activePane = key;
    for (const tab of document.querySelectorAll('.struct-tab')) tab.classList.toggle('active', tab.dataset.pane === key);
    for (const p of PANES) {
      const el = $('pane-' + p.key);
      if (el) el.classList.toggle('active', p.key === key);
    }
    for (const tab of document.querySelectorAll('.struct-tab')) tab.setAttribute('aria-selected', String(tab.dataset.pane === key));
    refreshPaneSoon(key);
  }

  function focusActivePane() {
    const cm = getActiveCM();
    if (cm) cm.focus();
    else {
      const area = $(paneOf(activePane).area);
      if (area) area.focus();
    }
  }

  function insertAtCursor(text) {
    const cm = getActiveCM();
    if (cm) {
      cm.replaceSelection(String(text));
      cm.focus();
    } else {
      const area = $(paneOf(activePane).area);
      if (!area) return;
      area.setRangeText(String(text), area.selectionStart, area.selectionEnd, 'end');
      area.focus();
    }
    EditorUnsaved.markDirty();
  }

  function wrapSelection(before, after) {
    const cm = getActiveCM();
    if (cm) {
      cm.replaceSelection(String(before) + cm.getSelection() + String(after));
      cm.focus();
    } else {
      const area = $(paneOf(activePane).area);
      if (!area) return;
      const picked = area.value.slice(area.selectionStart, area.selectionEnd);
      area.setRangeText(String(before) + picked + String(after), area.selectionStart, area.selectionEnd, 'end');
      area.focus();
    }
    EditorUnsaved.markDirty();
  }

  const paneHasFocus = () => {
    const cm = getActiveCM();
    if (cm) return cm.hasFocus();
    const area = $(paneOf(activePane).area);
    return !!area && document.activeElement === area;
  };

  // Without the canvas's own placement, a new element goes inside a template's one wrapper, else at the end
  // of the body.
  function insertElement(html) {
    if (EditorCanvas.edits) {
      EditorCanvas.edits.insertElement(html);
      return;
    }
    if (paneHasFocus()) {
      insertAtCursor(html);
      EditorPreview.updatePreview();
      return;
    }
    const body = getCMValue('body');
    const at = SlideDoc.contentInsertionPoint(body);
    const next = at === null ? body + (body === '' ? '' : '\n') + html : body.slice(0, at) + html + '\n' + body.slice(at);
    setCMValue('body', next);
    EditorUnsaved.markDirty();
    EditorPreview.updatePreview();
  }

  // Completion opens by itself on typed text only (never a paste or an undo): "<" or "/" everywhere, and
  // in the stylesheet and script panes also on a letter or "-".
  function opensCompletion(key, change) {
    if (!change || change.origin !== '+input' || !change.text) return false;
    const typed = change.text[0];
    if (typed === '<' || typed === '/') return true;
    return (key === 'css' || key === 'js') && /[A-Za-z-]/.test(typed);
  }

  function showCompletion(cm, pane) {
    const CM = piece('CodeMirror');
    const hint = CM && CM.hint && CM.hint[pane.hint];
    if (!hint || typeof cm.showHint !== 'function') return;
    cm.showHint({ hint, completeSingle: false });
  }

  function onPaneChange() {
    EditorUnsaved.markDirty();
    if (state.started) EditorPreview.updatePreviewDebounced();
  }

  // A pane whose code editor cannot be made is served by its text area, and the failure is still reported.
  function initCodeMirror() {
    const CM = piece('CodeMirror');
    let failure = null;
    for (const pane of PANES) {
      const area = $(pane.area);
      if (!area) {
        failure = failure || new Error('the text area ' + pane.area + ' is missing');
        continue;
      }
      try {
        if (CM) {
          cmInstances[pane.key] = makeCodeMirror(CM, area, pane);
          continue;
        }
      } catch (e) {
        failure = failure || e;
      }
      area.addEventListener('input', onPaneChange);
    }
    if (failure) throw failure;
  }

  function makeCodeMirror(CM, area, pane) {
    const save = () => {
      EditorKeys.saveKeyPressed(0);
    };
    const cm = CM.fromTextArea(area, {
      mode: pane.mode,
      lineNumbers: true,
      lineWrapping: true,
      indentUnit: 2,
      tabSize: 2,
      indentWithTabs: false,
      extraKeys: {
        'Ctrl-S': save,
        'Cmd-S': save,
        'Ctrl-Space': (c) => showCompletion(c, pane),
        Tab: (c) => {
          if (c.somethingSelected()) c.indentSelection('add');
          else c.replaceSelection('  ');
        },
      },
    });
    cm.on('change', onPaneChange);
    cm.on('inputRead', (c, change) => {
      if (opensCompletion(pane.key, change) && !c.state.completionActive) showCompletion(c, pane);
    });
    return cm;
  }

  function initStructuredTabs() {
    const tabs = document.querySelectorAll('.struct-tab');
    if (!tabs.length) throw new Error('the code pane tabs are missing');
    for (const tab of tabs) tab.addEventListener('click', () => switchPane(tab.dataset.pane));
  }

  // Without the code editor, Ctrl+S or Cmd+S in the raw text area saves the deck.
  function initTextareaShortcuts() {
    if (cmInstances.raw) return;
    const area = $('code-editor');
    if (!area) return;
    area.addEventListener('keydown', (e) => {
      if (isModKey(e) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 's') {
        e.preventDefault();
        EditorKeys.saveKeyPressed(0, e);
      }
    });
  }

  // What the panes give back for a stored slide, without putting it into them.
  function paneContentOf(html) {
    if (activePane === 'raw') return html;
    const parts = SlideDoc.parseSlideDocument(html);
    // The code editors keep line feeds only.
    const lines = (t) => (cmInstances.body && typeof t === 'string' ? t.replace(/\r\n?/g, '\n') : t);
    return SlideDoc.assembleSlideDocument({
      css: lines(parts.css), js: lines(parts.js), body: lines(parts.body), envelope: parts.envelope,
    });
  }

  // The body pane's text written with the smallest change, so the cursor stays and one undo step holds it.
  function setBodyText(text) {
    const before = getCMValue('body');
    if (before === text) return;
    const cm = cmInstances.body;
    const changes = piece('CanvasSource');
    if (!cm || !changes) {
      setCMValue('body', text);
      if (!cm) EditorUnsaved.markDirty();
      return;
    }
    const r = changes.changedRange(before, text);
    cm.replaceRange(r.text, cm.posFromIndex(r.start), cm.posFromIndex(r.end), '+canvas');
  }

  function undoBody(redo) {
    const cm = cmInstances.body;
    if (!cm) return;
    if (redo) cm.redo();
    else cm.undo();
  }

  return Object.freeze({
    getCMValue, setCMValue, getActiveCM, refreshPaneSoon, getEditorContent, setEditorContent, switchPane, insertAtCursor,
    wrapSelection, paneHasFocus, insertElement, initCodeMirror, initStructuredTabs, initTextareaShortcuts, paneContentOf,
    setBodyText, undoBody,
    get activePane() {
      return activePane;
    },
    // The open slide's document around its three regions, once a slide is in the panes.
    get slideEnvelope() {
      return slideEnvelope;
    },
  });
})();
