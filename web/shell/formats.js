// The shared notice before something would be lost: a save that writes over a file which came in with
// losses, or a change to another format. It lists what would be left out and answers "go", "copy" or
// "cancel"; a page or a test can answer in its place (setPrompt). Every text is set as text.
(function (root) {
  'use strict';

  const TITLE_ID = 'qs-format-loss-title';
  let prompt = null;

  function complete(request) {
    const r = request || {};
    return {
      ...r,
      intent: r.intent === 'save' ? 'save' : 'change',
      losses: Array.isArray(r.losses) ? r.losses : [],
      offerCopy: r.offerCopy === true,
    };
  }

  function lossTitle(request) {
    const r = complete(request);
    if (r.intent === 'save') return 'Before this replaces the ' + (r.fileLabel || 'file');
    return 'Before the format changes';
  }

  function lossSentences(losses) {
    return (Array.isArray(losses) ? losses : []).map((loss) => {
      const l = loss || {};
      const count = Number(l.count) > 1 ? ' (' + l.count + ')' : '';
      const reason = String(l.reason == null ? '' : l.reason).replace(/\.$/, '');
      return String(l.label) + count + ': ' + reason + ', so it would be left out.';
    });
  }

  function setPrompt(fn) {
    prompt = typeof fn === 'function' ? fn : null;
  }

  // Asked through the close guard's question, so both notices look and answer alike.
  function draw(r) {
    const doc = root.document;
    const intro = doc.createElement('p');
    intro.textContent = r.intent === 'save'
      ? 'Saving writes this document over the file, and the file as it is now is replaced. About what goes in:'
      : 'Saved as ' + (r.targetLabel || 'the new format') + ', about what goes in:';
    const list = doc.createElement('ul');
    const sentences = Array.isArray(r.sentences) ? r.sentences : lossSentences(r.losses);
    for (const s of sentences) {
      const item = doc.createElement('li');
      item.textContent = String(s);
      list.appendChild(item);
    }
    const buttons = [];
    if (r.offerCopy) buttons.push(['Save as another file', 'qs-close-guard-save', 'copy']);
    buttons.push([r.intent === 'save' ? 'Save over it' : 'Continue', 'qs-close-guard-discard', 'go']);
    buttons.push(['Cancel', 'qs-close-guard-cancel', 'cancel']);
    return root.QuorCloseGuard.question({
      className: 'qs-close-guard qs-format-loss',
      titleId: TITLE_ID,
      title: lossTitle(r),
      body: [intro, list],
      buttons,
    });
  }

  // Resolves "go", "copy" or "cancel".
  async function confirmLoss(request) {
    const r = complete(request);
    if (r.losses.length === 0) return 'go';
    if (prompt) return prompt(r);
    return draw(r);
  }

  const api = { confirmLoss, setPrompt, lossTitle, lossSentences };
  if (typeof module === 'object' && module && module.exports) module.exports = api;
  else root.QuorFormats = api;
})(typeof window !== 'undefined' ? window : globalThis);
