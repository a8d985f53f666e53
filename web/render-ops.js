// RenderOps: the render steps that need a slide's live document and belong neither to the application's
// side of a render frame nor to its agent: waiting for 3D models to draw and freezing them into pictures,
// and counting the slide's animations. Runs inside the slide's isolated frame.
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

  return Object.freeze({ awaitModels, settleModels, countAnimations, MARKER });
})();
