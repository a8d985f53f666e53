// Canvas: the window's side of the visual canvas. It puts the slide, with the bridge, into the sandboxed
// canvas frame; it takes only the messages the current load of that frame's bridge signed, rebuilt by
// CanvasBridge; it draws the hover and selection outlines on the overlay in the frame's own pixels, keeps
// the breadcrumb, and keeps the selection across the frame's reloads. It never reads the frame's document.
// Needs CanvasBridge, DeckNames, LoopGuard and SlideFrame.
'use strict';

const Canvas = (() => {
  const RESUME_MS = 1500;
  const LABEL_ABOVE_PX = 19;
  const LABEL_INSIDE_PX = 2;
  const LABEL_ROOM_PX = 20;
  // Types a listener may follow, one per message the frame sends and the window's own selection change.
  const EVENTS = ['load', 'select', 'hover', 'ready', 'escape', 'editing', 'typing', 'text-changed', 'save', 'undo',
    'chart-edit', 'diagram-edit', 'present', 'find', 'moved', 'contextmenu', 'wheel', 'edit-result', 'console'];

  const nameOf = (d) => {
    const names = typeof DeckNames !== 'undefined' ? DeckNames : null;
    if (names) return names.friendly(d.tag, d.role);
    return d.role ? d.tag + ' · ' + d.role : d.tag;
  };

  function createCanvas(frame, overlay, options) {
    const o = options || {};
    const doc = frame.ownerDocument;
    const win = doc.defaultView;
    const state = {
      token: null,
      ready: false,
      selections: [],
      editing: false,
      keptPath: null,
      keptPaths: null,
      keptAt: -Infinity,
      pendingEdit: null,
      resume: null,
      // What an adopted frame's bridge has said, played back once the frame has been painted as the canvas
      // (the messages that come meanwhile join them, in order); null when nothing waits.
      waiting: null,
    };
    const listeners = new Map(EVENTS.map((t) => [t, new Set()]));

    function emit(type, payload) {
      for (const fn of [...listeners.get(type)]) {
        try {
          fn(payload);
        } catch (e) {
          console.error('[quorvine] canvas listener for ' + type + ' failed:', e);
        }
      }
    }
    function call(name, payload) {
      const fn = o[name];
      if (typeof fn !== 'function') return;
      try {
        fn(payload);
      } catch (e) {
        console.error('[quorvine] canvas ' + name + ' failed:', e);
      }
    }

    function post(type, fields) {
      const w = frame.contentWindow;
      if (!w) return;
      try {
        w.postMessage({ source: CanvasBridge.FROM_EDITOR, type, ...(fields || {}) }, '*');
      } catch (_) {
        // a frame between documents takes nothing
      }
    }

    // ---- the overlay ----

    const hoverBox = doc.createElement('div');
    hoverBox.className = 'canvas-hover';
    hoverBox.hidden = true;
    const unionBox = doc.createElement('div');
    unionBox.className = 'canvas-select-union';
    unionBox.hidden = true;
    const label = doc.createElement('div');
    label.className = 'canvas-select-label';
    label.hidden = true;
    const boxes = [];
    overlay.append(hoverBox, unionBox, label);
    // Made at once, so the first selection does not change the canvas's layout.
    breadcrumb();

    function place(el, r) {
      if (!r || !(r.w > 0)) {
        el.hidden = true;
        return false;
      }
      el.hidden = false;
      el.style.left = r.x + 'px';
      el.style.top = r.y + 'px';
      el.style.width = r.w + 'px';
      el.style.height = r.h + 'px';
      return true;
    }

    function paint() {
      const list = state.selections;
      const several = list.length > 1;
      while (boxes.length < list.length) {
        const b = doc.createElement('div');
        overlay.insertBefore(b, label);
        boxes.push(b);
      }
      boxes.forEach((b, i) => {
        const d = list[i];
        b.className = several ? 'canvas-select canvas-select-box canvas-select-member member' : 'canvas-select canvas-select-box';
        if (!d) b.hidden = true;
        else place(b, d.rect);
      });
      let union = null;
      if (several) {
        const shown = list.map((d) => d.rect).filter((r) => r && r.w > 0);
        if (shown.length) {
          const x = Math.min(...shown.map((r) => r.x));
          const y = Math.min(...shown.map((r) => r.y));
          const right = Math.max(...shown.map((r) => r.x + r.w));
          const bottom = Math.max(...shown.map((r) => r.y + r.h));
          union = { x, y, w: right - x, h: bottom - y };
        }
      }
      place(unionBox, union);
      const box = several ? union : list[0] && list[0].rect;
      if (!box || !(box.w > 0)) {
        label.hidden = true;
      } else {
        label.hidden = false;
        label.textContent = several ? list.length + ' objects' : nameOf(list[0]);
        label.style.left = box.x + 'px';
        label.style.top = (box.y > LABEL_ROOM_PX ? box.y - LABEL_ABOVE_PX : box.y + LABEL_INSIDE_PX) + 'px';
      }
      paintBreadcrumb();
    }

    // ---- the breadcrumb ----

    function breadcrumb() {
      let el = doc.getElementById('canvas-breadcrumb');
      if (el) return el;
      const stack = doc.getElementById('canvas-stack');
      if (!stack) return null;
      el = doc.createElement('nav');
      el.id = 'canvas-breadcrumb';
      el.className = 'canvas-breadcrumb';
      el.setAttribute('aria-label', 'Selected object');
      stack.appendChild(el);
      return el;
    }

    function paintBreadcrumb() {
      const bar = breadcrumb();
      if (!bar) return;
      bar.textContent = '';
      const d = state.selections[0];
      if (!d) return;
      const steps = [...d.ancestors, { id: d.id, tag: d.tag, role: d.role }];
      steps.forEach((s, i) => {
        if (i > 0) {
          const sep = doc.createElement('span');
          sep.className = 'canvas-crumb-sep';
          sep.textContent = '›';
          bar.appendChild(sep);
        }
        const b = doc.createElement('button');
        b.type = 'button';
        b.className = i === steps.length - 1 ? 'canvas-crumb current' : 'canvas-crumb';
        b.textContent = nameOf(s);
        b.title = '<' + s.tag + '>';
        b.addEventListener('click', () => post('select-id', { id: s.id }));
        bar.appendChild(b);
      });
    }

    // ---- messages ----

    // Runs `fn` once the page has painted what was just changed (or soon, where nothing is painted: a page
    // out of sight gets no frames).
    const PAINT_LATE_MS = 100;
    function afterPaint(fn) {
      let done = false;
      const run = () => {
        if (done) return;
        done = true;
        fn();
      };
      const late = win.setTimeout(run, PAINT_LATE_MS);
      win.requestAnimationFrame(() => win.setTimeout(() => {
        win.clearTimeout(late);
        run();
      }, 0));
    }

    function frameOffset() {
      const r = frame.getBoundingClientRect();
      return { x: r.left + (frame.clientLeft || 0), y: r.top + (frame.clientTop || 0) };
    }

    let releaseListener = null;
    function holdEditForMenu() {
      if (releaseListener) win.removeEventListener('pointerdown', releaseListener, true);
      releaseListener = (e) => {
        if (e.target && e.target.closest && e.target.closest('.context-menu')) return;
        win.removeEventListener('pointerdown', releaseListener, true);
        releaseListener = null;
        post('release-edit');
      };
      win.addEventListener('pointerdown', releaseListener, true);
    }

    function onReady(payload) {
      state.ready = true;
      let restored = false;
      if (state.keptPaths && state.keptPaths.length > 1) {
        post('select-paths', { paths: state.keptPaths });
        state.keptPaths = null;
        state.keptPath = null;
        restored = true;
      }
      // A cell edit asked for when no redraw followed is not opened by some later, unrelated one.
      if (state.pendingEdit && Date.now() - state.pendingEdit.at <= RESUME_MS) {
        state.resume = { path: state.pendingEdit.path, caret: state.pendingEdit.caret, until: Date.now() + RESUME_MS };
      }
      state.pendingEdit = null;
      if (state.resume && Date.now() > state.resume.until) state.resume = null;
      if (state.resume) {
        post('select-path', { path: state.resume.path });
        post('edit-path', { path: state.resume.path, caret: state.resume.caret });
        state.keptPath = null;
      } else if (state.keptPath) {
        post('select-path', { path: state.keptPath });
        state.keptPath = null;
      } else if (!restored) {
        clearSelection();
      }
      state.keptPaths = null;
      call('onReady', payload);
      emit('ready', payload);
    }

    // Frames kept out of sight with a slide the person may open next, each with the token of its own load's
    // bridge and what that bridge has said so far, which is played back when the frame becomes the canvas.
    const spares = new Map();
    const MAX_HELD = 200;

    function onMessage(e) {
      if (!e.source) return;
      // The canvas frame's window, and only the bridge of the document it holds now.
      if (frame.contentWindow && e.source === frame.contentWindow) {
        const m = CanvasBridge.readMessage(e.data, state.token);
        if (m && state.waiting) state.waiting.push(m);
        else if (m) handle(m);
        return;
      }
      for (const [f, s] of spares) {
        if (!f.contentWindow || e.source !== f.contentWindow) continue;
        const m = CanvasBridge.readMessage(e.data, s.token);
        if (!m) return;
        if (m.type === 'ready') s.ready = true;
        if (s.held.length < MAX_HELD || m.type === 'ready') s.held.push(m);
        return;
      }
    }

    function handle(m) {
      const p = m.payload;
      switch (m.type) {
        case 'ready':
          onReady(p);
          return;
        case 'hover':
          place(hoverBox, p && p.rect);
          emit('hover', p);
          return;
        case 'select':
          state.selections = p ? [p, ...(p.also || [])] : [];
          paint();
          call('onSelect', p);
          emit('select', p);
          return;
        case 'editing':
          state.editing = true;
          call('onEditing', p);
          emit('editing', p);
          return;
        case 'typing':
          call('onTyping', p);
          emit('typing', p);
          return;
        case 'text-changed':
          state.editing = false;
          call('onTextChanged', p);
          emit('text-changed', p);
          if (p.next) {
            state.pendingEdit = { path: p.next, caret: 'end', at: Date.now() };
            post('select-path', { path: p.next });
            post('edit-path', { path: p.next, caret: 'end' });
          }
          return;
        case 'contextmenu': {
          const at = frameOffset();
          const q = { x: p.x + at.x, y: p.y + at.y, editable: p.editable, selected: p.selected };
          if (p.editable) holdEditForMenu();
          call('onContextMenu', q);
          emit('contextmenu', q);
          return;
        }
        case 'wheel': {
          const at = frameOffset();
          const q = { deltaY: p.dy, deltaMode: p.mode, clientX: p.x + at.x, clientY: p.y + at.y };
          call('onWheel', q);
          emit('wheel', q);
          return;
        }
        default: {
          const name = 'on' + m.type.replace(/(^|-)([a-z])/g, (_, __, c) => c.toUpperCase());
          call(name, p);
          emit(m.type, p);
        }
      }
    }
    win.addEventListener('message', onMessage);

    // ---- the controller ----

    function clearSelection() {
      state.selections = [];
      place(hoverBox, null);
      paint();
      call('onSelect', null);
      emit('select', null);
    }

    const pathsOf = () => state.selections.map((d) => d.path).filter(Boolean);

    const controller = {
      get selection() {
        return state.selections[0] || null;
      },
      get selections() {
        return state.selections.slice();
      },
      get ready() {
        return state.ready;
      },
      isEditing: () => state.editing,
      // A fresh load of the frame: its bridge gets a token of its own, so nothing the previous document
      // of the frame still posts is taken for this one's. `slide`: the deck slide it is (SlideFrame's).
      show(html, slide) {
        state.token = CanvasBridge.randomToken();
        state.waiting = null;
        state.ready = false;
        state.editing = false;
        const token = state.token;
        const onFlood = (note) => {
          if (state.token === token) emit('console', { level: 'error', text: note });
        };
        const shown = SlideFrame.show(frame, html, { bridge: CanvasBridge.bridgeScript(token), onFlood, slide });
        // A new document: whatever was said about the old one (its console lines, say) is over.
        emit('load', null);
        // A slide whose scripts could not be guarded, or that flooded the window, is shown without them; its
        // console says so.
        Promise.resolve(shown).then((r) => {
          if (!r || !r.scriptsOff || state.token !== token) return;
          emit('console', r.flooded ? { level: 'error', text: SlideFrame.FLOOD_NOTE } : { level: 'warn', text: LoopGuard.NOT_GUARDED });
        });
      },
      // Loads a slide into a frame kept out of sight, so that `adopt` can make it the canvas at once.
      prepare(spare, html, slide) {
        const token = CanvasBridge.randomToken();
        const s = { token, html, held: [], ready: false, said: null };
        spares.set(spare, s);
        const onFlood = (note) => {
          const line = { type: 'console', payload: { level: 'error', text: note } };
          // Shown again with its scripts off: that load says all over again what it says.
          if (spares.get(spare) === s) {
            s.held = [line];
            s.ready = false;
          } else if (state.token === token) {
            emit('console', line.payload);
          }
        };
        s.said = Promise.resolve(SlideFrame.show(spare, html, { bridge: CanvasBridge.bridgeScript(token), onFlood, slide }));
      },
      // The text a prepared frame was given, once its bridge has said it is ready; null before.
      preparedIn(spare) {
        const s = spares.get(spare);
        return s && s.ready ? s.html : null;
      },
      forget(spare) {
        spares.delete(spare);
      },
      // The prepared frame becomes the canvas: what its bridge said while out of sight is taken now, as if
      // it had just loaded. Gives back the frame that was the canvas, or null when `spare` was not ready.
      adopt(spare) {
        const s = spares.get(spare);
        if (!s || !s.ready) return null;
        spares.delete(spare);
        const before = frame;
        frame = spare;
        state.token = s.token;
        state.ready = false;
        state.editing = false;
        place(hoverBox, null);
        emit('load', null);
        // The frame's own paint goes first: what its messages set off (the selection cleared, the ribbon and
        // the outline following it, the slide's size read) waits until the slide is on screen.
        const waiting = s.held.slice();
        state.waiting = waiting;
        afterPaint(() => {
          if (state.waiting !== waiting) return;
          while (waiting.length && state.token === s.token) handle(waiting.shift());
          state.waiting = null;
        });
        s.said.then((r) => {
          if (!r || !r.scriptsOff || state.token !== s.token) return;
          emit('console', r.flooded ? { level: 'error', text: SlideFrame.FLOOD_NOTE } : { level: 'warn', text: LoopGuard.NOT_GUARDED });
        });
        return before;
      },
      get frame() {
        return frame;
      },
      selectId: (id) => post('select-id', { id: String(id) }),
      selectPath: (path) => post('select-path', { path }),
      selectPaths: (paths) => post('select-paths', { paths }),
      selectParent: () => post('select-parent'),
      setEditable: (enabled) => post('set-editable', { enabled: !!enabled }),
      setSelectMode: (enabled) => post('set-select-mode', { enabled: !!enabled }),
      setPainting: (enabled) => post('set-painting', { enabled: !!enabled }),
      resync: () => post('resync'),
      editCommand(command) {
        if (releaseListener) {
          win.removeEventListener('pointerdown', releaseListener, true);
          releaseListener = null;
        }
        post('edit-command', { command });
      },
      editPath: (path) => post('edit-path', { path, caret: 'end' }),
      resumeEditAt(path) {
        state.pendingEdit = { path, caret: 'end', at: Date.now() };
      },
      keepSelection() {
        const paths = pathsOf();
        state.keptPath = paths[0] || null;
        state.keptPaths = paths.length > 1 ? paths : null;
        state.keptAt = Date.now();
      },
      keepPaths(paths) {
        const list = Array.isArray(paths) ? paths.filter(Array.isArray) : [];
        state.keptPath = list[0] || null;
        state.keptPaths = list.length > 1 ? list : null;
        state.keptAt = Date.now();
      },
      keptRecently: (ms) => Date.now() - state.keptAt < ms,
      clear: clearSelection,
      // Follows one kind of canvas event; gives back the function that stops following it.
      on(type, fn) {
        const set = listeners.get(type);
        if (!set || typeof fn !== 'function') throw new Error('no canvas event ' + type);
        set.add(fn);
        return () => set.delete(fn);
      },
      destroy() {
        state.waiting = null;
        win.removeEventListener('message', onMessage);
        spares.clear();
        if (releaseListener) win.removeEventListener('pointerdown', releaseListener, true);
        for (const set of listeners.values()) set.clear();
        overlay.textContent = '';
        state.token = null;
      },
    };
    return controller;
  }

  return Object.freeze({ createCanvas });
})();
