// RenderOps: the render steps that need a slide's live document and belong neither to the application's
// side of a render frame nor to its agents: waiting for 3D models to draw and freezing them into pictures,
// counting the slide's animations, and the slide's document as text for the cleaned snapshot. Runs inside the
// slide's isolated frame, or in the render world of the shell's render view.
'use strict';

const RenderOps = (() => {
  const MODEL_WAIT_MS = 4000;
  const POLL_MS = 100;
  // The draw that follows a viewer's resize lands a moment after its canvas gets its size.
  const AFTER_DRAW_MS = 120;
  const MARKER = 'data-qv-anim';

  function pending(host) {
    if (host.querySelector('[data-qv-model-note="error"]')) return false;
    const canvas = host.querySelector('canvas');
    return !canvas || !(canvas.width > 0);
  }

  async function awaitModels(doc, timeoutMs, log, timer) {
    const later = timer || setTimeout;
    const hosts = doc ? [...doc.querySelectorAll('[data-qv-role="model"]')] : [];
    if (!hosts.length) return;
    const end = Date.now() + (timeoutMs || MODEL_WAIT_MS);
    while (hosts.some(pending)) {
      if (Date.now() >= end) {
        if (typeof log === 'function') log('timed out waiting for a 3D model to draw');
        return;
      }
      await new Promise((r) => later(r, POLL_MS));
    }
    await new Promise((r) => later(r, AFTER_DRAW_MS));
  }

  async function settleModels(doc, log, timer) {
    const viewer = typeof Model3D !== 'undefined' ? Model3D : null;
    if (!viewer || typeof viewer.flattenForCapture !== 'function') return;
    await awaitModels(doc, MODEL_WAIT_MS, log, timer);
    const n = viewer.flattenForCapture(doc);
    if (n > 0 && typeof log === 'function') log('flattened ' + n + ' model canvas(es) for capture');
  }

  function countAnimations(doc, marker) {
    const attr = marker || MARKER;
    const body = doc && doc.body;
    if (!body) return { animations: 0, handWrittenAnimations: 0 };
    const marked = body.querySelectorAll('[' + attr + ']').length + (body.hasAttribute(attr) ? 1 : 0);
    const view = doc.defaultView;
    let hand = 0;
    for (const el of [body, ...body.querySelectorAll('*')]) {
      if (el.hasAttribute(attr)) continue;
      const name = view.getComputedStyle(el).animationName;
      if (name && name !== 'none') hand++;
    }
    return { animations: marked + hand, handWrittenAnimations: hand };
  }

  // The document as text for the application's cleaned snapshot: every live canvas (in document order) becomes
  // a picture of its pixels at the same place, and the scripts are left out (only to keep the text small:
  // the cleaning on the other side is what is relied on).
  function snapshotText(doc) {
    const copy = doc.documentElement.cloneNode(true);
    const live = [...doc.getElementsByTagName('canvas')];
    const copies = [...copy.getElementsByTagName('canvas')];
    live.forEach((c, i) => {
      const twin = copies[i];
      if (!twin) return;
      let data = null;
      try { data = c.toDataURL('image/png'); } catch (_) { data = null; }
      if (!data) return;
      const img = doc.createElement('img');
      img.setAttribute('src', data);
      if (twin.hasAttribute('style')) img.setAttribute('style', twin.getAttribute('style'));
      for (const a of ['width', 'height']) if (c.hasAttribute(a)) img.setAttribute(a, c.getAttribute(a));
      if (twin.hasAttribute('class')) img.setAttribute('class', twin.getAttribute('class'));
      if (twin.hasAttribute('data-qv-export-id')) img.setAttribute('data-qv-export-id', twin.getAttribute('data-qv-export-id'));
      twin.replaceWith(img);
    });
    for (const s of [...copy.getElementsByTagName('script')]) s.remove();
    return '<!DOCTYPE html>' + copy.outerHTML;
  }

  return Object.freeze({ awaitModels, settleModels, countAnimations, snapshotText, MARKER });
})();
