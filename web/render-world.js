// Render world: the render steps of a slide shown in the shell's render view. It runs in a script world of
// its own: it shares the slide's document, but none of the slide scripts' objects can reach it or change
// what it calls, and it can reach nothing outside the view. The shell calls `run` with a step's name and
// arguments and hands the JSON text it answers to the page, which trusts none of it; a step that fails
// throws its error's message. The frame pump lives in the slide's own world (render-pump.js): this asks it
// to run by an event on the document.
'use strict';

const RenderWorld = (() => {
  const doc = document;
  const PUMP_EVENT = 'qv-render-pump';
  const PUMPED = 'data-qv-pumped';
  const LOOP_STOPPED = "the slide's script looped for too long";

  // What the pump in the slide's world did: the loop guard's stops, and whether it had anything to run.
  function pumped() {
    const root = doc.documentElement;
    const said = root ? root.getAttribute(PUMPED) : null;
    if (root) root.removeAttribute(PUMPED);
    const [stops, used] = String(said || '0 0').split(' ').map(Number);
    return { stops: stops || 0, used: used === 1 };
  }

  // The slide's pictures decoded before it is drawn, so that the engine's drawing has them; one that does
  // not decode (or not soon) is drawn as the engine has it.
  const DECODE_MS = 3000;
  function decodeImages() {
    const images = [...doc.images].filter((img) => img.getAttribute('src'));
    if (!images.length) return Promise.resolve();
    return Promise.race([Promise.all(images.map((img) => img.decode().catch(() => null))),
      new Promise((resolve) => setTimeout(resolve, DECODE_MS))]);
  }

  // A slide shown in place of the one before (both run no script of their own): its markup, parsed here
  // (whose scripts never run), takes the place of the document's, as a load of it would leave it. Nothing
  // of the slide before is left.
  function showInPlace(html) {
    const parsed = new DOMParser().parseFromString(String(html), 'text/html');
    // The document's first script is the loop guard's runtime, which takes itself out as it runs on a load:
    // here nothing runs, so it is taken out as it would be (else it reads as a script of the slide's own).
    const runtime = parsed.querySelector('script');
    if (runtime) runtime.remove();
    doc.replaceChild(doc.adoptNode(parsed.documentElement), doc.documentElement);
    settled = null;
  }

  let settled = null;
  const steps = Object.freeze(Object.assign(Object.create(null), {
    async settle() {
      await FramePump.contentLoaded(doc);
      FramePump.settleDocument(doc);
      await FramePump.queuedTasks();
      doc.dispatchEvent(new CustomEvent(PUMP_EVENT));
      settled = pumped();
      if (settled.stops > 0) throw new Error(LOOP_STOPPED);
      await decodeImages();
      return true;
    },
    async models() {
      if (typeof RenderOps !== 'undefined') await RenderOps.settleModels(doc, null);
      return true;
    },
    describe(args) {
      if (settled && settled.stops > 0) throw new Error(LOOP_STOPPED);
      const a = args && typeof args === 'object' ? args : {};
      return SlideDescribe.describeSlide(doc, { width: Number(a.width) || 0, height: Number(a.height) || 0 });
    },
    scan() {
      return typeof SlideScan !== 'undefined' ? SlideScan.scanDocument(doc) : null;
    },
    animations() {
      return RenderOps.countAnimations(doc);
    },
    snapshot() {
      return RenderOps.snapshotText(doc);
    },
    // The steps a slide is read with, in one call: shown in place (when its markup comes along), settled
    // (and its models drawn, when asked), described, scanned (unless asked not to; null when the scan
    // fails) and its animations counted (when asked).
    async read(args) {
      const a = args && typeof args === 'object' ? args : {};
      if (typeof a.show === 'string') showInPlace(a.show);
      await steps.settle();
      if (a.models) await steps.models();
      const described = steps.describe(a);
      let scan = null;
      if (a.scan !== false) {
        try { scan = steps.scan(); } catch (_) { scan = null; }
      }
      return { described, scan, animations: a.animations ? steps.animations() : null };
    },
  }));

  async function run(op, argsJson) {
    const step = typeof op === 'string' && Object.prototype.hasOwnProperty.call(steps, op) ? steps[op] : null;
    if (!step) throw new Error('no such step: ' + op);
    let args = {};
    try { args = JSON.parse(typeof argsJson === 'string' ? argsJson : '{}'); } catch (_) { args = {}; }
    const result = await step(args);
    return JSON.stringify(result === undefined ? null : result);
  }

  const api = Object.freeze({ run });
  Object.defineProperty(globalThis, '__qvRenderWorld', { value: api });
  return api;
})();
