// Render agent: the last of the program's scripts in a slide's isolated render frame, in ahead of every
// script of the slide. It puts the frame pump in place before the slide's scripts can take a timer, then
// answers the application's requests by running the render steps on the live document. Every failure
// goes back as an error text, never as a thrown value.
'use strict';

(function renderAgent(win) {
  const MARK = 'qv-render';
  if (!win || win.parent === win) return;
  const doc = win.document;
  const realTimeout = win.setTimeout.bind(win);
  const engine = typeof FramePump !== 'undefined' ? FramePump : null;
  const pump = engine ? engine.installFramePump(win) : { run() {}, restore() {} };
  const LOOP_STOPPED = "the slide's script looped for too long";
  // The export's loop guard counts the runs it stopped; a slide stopped part-way is not the slide it draws.
  const loopStops = () => (typeof win.__qvLoopStops === 'number' ? win.__qvLoopStops : 0);
  const checkLoops = () => {
    if (loopStops() > 0) throw new Error(LOOP_STOPPED);
  };

  const steps = Object.freeze(Object.assign(Object.create(null), {
    async settle() {
      if (engine) {
        await engine.contentLoaded(doc, realTimeout);
        engine.settleDocument(doc);
        await engine.queuedTasks(realTimeout);
      }
      try {
        pump.run();
      } finally {
        pump.restore();
      }
      checkLoops();
      return true;
    },
    async models() {
      if (typeof RenderOps !== 'undefined') await RenderOps.settleModels(doc, null, realTimeout);
      return true;
    },
    describe(args) {
      checkLoops();
      if (typeof SlideDescribe === 'undefined') throw new Error('the slide description is not loaded');
      const a = args && typeof args === 'object' ? args : {};
      return SlideDescribe.describeSlide(doc, { width: Number(a.width) || 0, height: Number(a.height) || 0 });
    },
    scan() {
      return typeof SlideScan !== 'undefined' ? SlideScan.scanDocument(doc) : null;
    },
    animations() {
      return typeof RenderOps !== 'undefined' ? RenderOps.countAnimations(doc) : { animations: 0, handWrittenAnimations: 0 };
    },
    snapshot() {
      if (typeof RenderOps === 'undefined') throw new Error('the render steps are not loaded');
      return RenderOps.snapshotText(doc);
    },
  }));

  const reply = (message) => {
    try { win.parent.postMessage(message, '*'); } catch (_) { /* the application went away */ }
  };

  win.addEventListener('message', (e) => {
    const m = e.data;
    if (e.source !== win.parent || !m || typeof m !== 'object' || m.mark !== MARK) return;
    if (typeof m.id !== 'number' || typeof m.op !== 'string') return;
    const id = m.id;
    const step = Object.prototype.hasOwnProperty.call(steps, m.op) ? steps[m.op] : null;
    if (!step) {
      reply({ mark: MARK, id, ok: false, error: 'no such step: ' + m.op });
      return;
    }
    Promise.resolve().then(() => step(m.args)).then(
      (result) => reply({ mark: MARK, id, ok: true, result }),
      (err) => reply({ mark: MARK, id, ok: false, error: String((err && err.message) || err) }),
    );
  });

  const ready = () => reply({ mark: MARK, ready: true });
  if (doc.readyState === 'complete') ready();
  else win.addEventListener('load', ready, { once: true });
})(typeof window !== 'undefined' ? window : null);
