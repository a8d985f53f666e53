// Render pump: the frame pump of a slide shown in the shell's render view, installed in the slide's own
// script world ahead of its first script. The shell wraps this file with frame-pump.js in one function, so
// neither adds a name the slide's scripts could meet. The render steps, in a world of their own, ask it to
// run by an event on the document and read what it did from an attribute of the root element: the runs the
// loop guard stopped, and whether the slide asked for a frame or a timer at all.
'use strict';

(function renderPump(win) {
  if (!win || typeof FramePump === 'undefined') return;
  const doc = win.document;
  const pump = FramePump.installFramePump(win);
  doc.addEventListener('qv-render-pump', () => {
    try {
      pump.run();
    } finally {
      pump.restore();
    }
    const stops = typeof win.__qvLoopStops === 'number' ? win.__qvLoopStops : 0;
    doc.documentElement.setAttribute('data-qv-pumped', stops + ' ' + (pump.used() ? 1 : 0));
  });
})(typeof window !== 'undefined' ? window : null);
