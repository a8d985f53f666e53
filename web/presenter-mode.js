// PresenterMode: presenter view, seen from the main window. The main window becomes the room display (the
// viewer, full screen) and a second window, the presenter window, owns the slide number, the hidden-slide
// rules and the clock. The room display only follows it: the presenter window says where it is with
// `presenter-cmd`, and every show key pressed here goes there as `audience-key`, so the two windows never
// disagree about where the show is. Needs Viewer and the shell's window and event services.
'use strict';

const PresenterMode = (() => {
  const LABEL = 'presenter';
  const PAGE = 'presenter.html';
  const TITLE = 'Vine \u2014 Presenter';
  const SIZE = Object.freeze({ width: 1200, height: 700 });

  const log = (...a) => console.log('[quorvine]', ...a);
  const fail = (...a) => console.error('[quorvine]', ...a);

  const state = {
    on: false,
    unlisten: null,
  };

  function shell() {
    const s = globalThis.QuorShell;
    return s && s.event && s.window && s.webviewWindow ? s : null;
  }

  function currentWindow() {
    const s = shell();
    return s ? s.window.getCurrentWindow() : null;
  }

  // Where the room display's keys go: every show key but Escape is the presenter window's to act on. The
  // presenter window also hears when the room has painted a move, and fills its own panes only then.
  function tellPresenter(event, payload, failure) {
    const s = shell();
    if (!s) return;
    Promise.resolve()
      .then(() => s.event.emitTo(LABEL, event, payload))
      .catch((e) => fail(failure, e));
  }
  const relay = Object.freeze({
    key: (action) => tellPresenter('audience-key', { action }, 'audience key failed:'),
    shown: (index) => tellPresenter('room-shown', { index }, 'room display report failed:'),
    exit() {
      exitPresenterMode();
    },
  });

  function onCommand(e) {
    const p = e && e.payload;
    if (!state.on || !p || typeof p !== 'object') return;
    if (p.cmd === 'slide' && Number.isInteger(p.index)) Viewer.followPresenter(p.index);
    else if (p.cmd === 'exit') exitPresenterMode();
  }

  function openWindow(start) {
    const s = shell();
    const w = new s.webviewWindow.WebviewWindow(LABEL, {
      url: PAGE + '?slide=' + start, title: TITLE, width: SIZE.width, height: SIZE.height, resizable: true,
    });
    w.once('quor://created', () => {
      log('presenter window created \u2014 move it to your second monitor and press F to fullscreen');
      // Closed by its own button, killed, or closed by the show: presenter view ends with it.
      Promise.resolve(w.once('quor://destroyed', () => {
        if (state.on) exitPresenterMode();
      })).catch((e) => fail('presenter window cannot be watched:', e));
    });
    w.once('quor://error', (e) => fail('presenter window not created:', e && e.payload));
  }

  async function enterPresenterMode(start) {
    if (state.on || Viewer.on) return false;
    const s = shell();
    if (!s) {
      fail('enterPresenterMode failed:', 'the shell offers no second window here');
      return false;
    }
    const from = Number.isInteger(start) && start >= 0 ? start : 0;
    try {
      state.on = true;
      openWindow(from);
      state.unlisten = await s.event.listen('presenter-cmd', onCommand);
      if (!state.on) {
        stopListening();
        return false;
      }
      Viewer.setPresenterView(true, relay);
      // A field of the editor keeping the focus would hear the show keys instead of the room display.
      const focused = document.activeElement;
      if (focused && focused !== document.body && typeof focused.blur === 'function') focused.blur();
      const started = Viewer.enterViewerFromEditor(from);
      const win = currentWindow();
      if (win) await win.setFullscreen(true);
      if (!(await started) && state.on) exitPresenterMode();
      return state.on;
    } catch (e) {
      fail('enterPresenterMode failed:', e);
      // Half a presenter view is none: the editor comes back and the other window goes.
      if (state.on) await exitPresenterMode();
      return false;
    }
  }

  function stopListening() {
    const off = state.unlisten;
    state.unlisten = null;
    if (typeof off === 'function') {
      try {
        off();
      } catch (_) {
        // the listener ends with the document anyway
      }
    }
  }

  // Window errors are ignored on the way out: the main window always comes back to the editor.
  async function exitPresenterMode() {
    if (!state.on) return;
    state.on = false;
    Viewer.setPresenterView(false);
    stopListening();
    const s = shell();
    const win = currentWindow();
    try {
      if (win) await win.setFullscreen(false);
    } catch (_) {
      // left as it is
    }
    try {
      const other = s ? await s.window.Window.getByLabel(LABEL) : null;
      if (other) await other.close();
    } catch (_) {
      // already gone
    }
    if (Viewer.on) Viewer.leaveToEditor();
  }

  return Object.freeze({
    enterPresenterMode,
    exitPresenterMode,
    get on() { return state.on; },
  });
})();

// The window function the editor's Presenter View button, its View tab tile and F6 call.
function enterPresenterMode(start) {
  return PresenterMode.enterPresenterMode(start);
}
