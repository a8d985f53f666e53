// ShowBridge: the script the show runs first in the copy of a slide it displays (never in the stored
// slide). Inside the sandboxed frame it reports trusted keys, pointer movement, clicks and inputs to the
// window, turns a person's click, Enter or Space on an element with a click action into one action
// message, scans once for effects a streamed room cannot see, and plays back a presenter's interactions.
// It signs what it posts with its load's token, which slide script cannot read: the window treats
// everything else a frame posts as noise, and what the bridge posts as untrusted data. Pure text.
'use strict';

const ShowBridge = (() => {
  // Runs inside the slide, before any of the slide's own script. It can only say what happened: a
  // sandboxed slide cannot change slides itself.
  /* eslint-disable no-var */
  function bridgeMain(TOKEN) {
    var W = window;
    var D = document;
    var parentWin = W.parent;
    var apply = Reflect.apply;
    var closest = Element.prototype.closest;
    var getAttribute = Element.prototype.getAttribute;
    var define = Object.defineProperty;
    if (!parentWin || parentWin === W) return;
    var post = function (message) {
      // Defined, not assigned: a setter the slide put on Object.prototype never sees the token.
      define(message, 'token', { value: TOKEN, enumerable: true });
      try {
        parentWin.postMessage(message, '*');
      } catch (e) {
        // a window that went away has nobody to tell
      }
    };
    var replaying = false;
    var root = D.documentElement;

  function editable(t) {
      if (!t || !t.tagName) return false;
      var tag = String(t.tagName).toUpperCase();
      return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || t.isContentEditable === true;
    }

    // The child-element indexes from the root down to the element; null when it hangs elsewhere.
    function pathOf(el) {
      var path = [];
      var node = el;
      while (node && node !== root) {
        var parent = node.parentElement;
        if (!parent) return null;
        path.unshift(Array.prototype.indexOf.call(parent.children, node));
        node = parent;
      }
      return node === root ? path : null;
    }

    function elementAt(path) {
      if (!Array.isArray(path)) return null;
      var node = root;
      for (var i = 0; i < path.length; i += 1) {
        var k = path[i];
        if (!node || typeof k !== 'number' || k < 0 || k >= node.children.length) return null;
        node = node.children[k];
      }
      return node;
    }

    function interact(kind, target, extra) {
      var path = pathOf(target);
      if (path === null) return;
      var m = { type: 'quorvine-interact', kind: kind, path: path };
      for (var key in extra) if (Object.prototype.hasOwnProperty.call(extra, key)) m[key] = extra[key];
      post(m);
    }

    // The element with a click action the event came from, if any.
    function actionOf(e) {
      var t = e.target;
      var el = t && t.nodeType === 1 ? apply(closest, t, ['[data-qv-action]']) : null;
      return el ? apply(getAttribute, el, ['data-qv-action']) : null;
    }

    // On the window, in the capture phase, and first of all listeners: a slide that stops its own events
    // is still mirrored. Only what the person did counts; a slide's own dispatched events do not.
    W.addEventListener('keydown', function (e) {
      if (replaying || !e.isTrusted) return;
      if ((e.key === 'Enter' || e.key === ' ') && !e.repeat && !editable(e.target)) {
        var keyed = actionOf(e);
        if (keyed !== null) {
          e.preventDefault();
          post({ type: 'quorvine-action', action: keyed });
          return;
        }
      }
      post({
        type: 'quorvine-keydown', key: e.key, code: e.code, keyCode: e.keyCode, ctrlKey: e.ctrlKey,
        shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey, editable: editable(e.target),
      });
      interact('keydown', e.target, { key: e.key, code: e.code });
    }, true);
    W.addEventListener('mousemove', function (e) {
      if (e.isTrusted) post({ type: 'quorvine-mousemove' });
    }, true);
    W.addEventListener('click', function (e) {
      if (replaying || !e.isTrusted) return;
      interact('click', e.target, {});
      var action = actionOf(e);
      if (action === null) return;
      e.preventDefault();
      post({ type: 'quorvine-action', action: action });
    }, true);
    ['input', 'change'].forEach(function (kind) {
      W.addEventListener(kind, function (e) {
        if (replaying || !e.isTrusted) return;
        var t = e.target;
        interact(kind, t, { value: t && 'value' in t ? t.value : null, checked: t && 'checked' in t ? t.checked : null });
      }, true);
    });

    var style = D.createElement('style');
    style.textContent = '[data-qv-action] { cursor: pointer; }';
    (D.head || root).appendChild(style);

    // What a streamed room cannot see: pseudo-classes that only real input sets, and pointer handlers.
    var UNCROSSABLE = [':hover', ':active', ':focus-visible', ':focus-within', ':focus'];
    function pseudosIn(selector) {
      var found = [];
      for (var i = 0; i < UNCROSSABLE.length; i += 1) {
        var p = UNCROSSABLE[i];
        if (selector.indexOf(p) < 0) continue;
        if (found.some(function (f) { return f.indexOf(p) === 0; })) continue;
        found.push(p);
      }
      return found;
    }
    function withoutPseudo(selector) {
      var s = selector;
      for (var i = 0; i < UNCROSSABLE.length; i += 1) s = s.split(UNCROSSABLE[i]).join('');
      return s.trim();
    }
    function scan() {
      var found = { hover: 0, active: 0, focus: 0, pointer: 0, selectors: [] };
      function visit(rules) {
        for (var i = 0; i < rules.length; i += 1) {
          var r = rules[i];
          if (r.cssRules && !r.selectorText) {
            visit(r.cssRules);
            continue;
          }
          if (!r.selectorText) continue;
          var pseudos = pseudosIn(r.selectorText);
          if (!pseudos.length) continue;
          var bare = withoutPseudo(r.selectorText);
          var matches = false;
          try {
            matches = bare !== '' && document.querySelector(bare) !== null;
          } catch (e) {
            matches = false;
          }
          if (!matches) continue;
          pseudos.forEach(function (p) {
            if (p === ':hover') found.hover += 1;
            else if (p === ':active') found.active += 1;
            else found.focus += 1;
          });
          if (found.selectors.length < 8) found.selectors.push(r.selectorText);
        }
      }
      for (var s = 0; s < document.styleSheets.length; s += 1) {
        try {
          visit(document.styleSheets[s].cssRules);
        } catch (e) {
          // a sheet that cannot be read is skipped
        }
      }
      var HANDLER = /addEventListener\s*\(\s*(["'`])(mouseenter|mouseover|pointerenter|pointerover)\1/g;
      var scripts = document.getElementsByTagName('script');
      for (var k = 0; k < scripts.length; k += 1) {
        var m = String(scripts[k].textContent || '').match(HANDLER);
        if (m) found.pointer += m.length;
      }
      found.pointer += document.querySelectorAll('[onmouseenter], [onmouseover], [onmousemove], [onpointerenter], [onpointerover]').length;
      return found;
    }
    // The slide's sheets and handlers are there once it is parsed.
    D.addEventListener('DOMContentLoaded', function (e) {
      if (!e.isTrusted) return;
      try {
        post({ type: 'quorvine-effects', found: scan() });
      } catch (err) {
        // a slide whose sheets cannot be scanned reports nothing
      }
    });

    W.addEventListener('message', function (e) {
      if (e.source !== parentWin) return;
      var m = e.data;
      if (!m || typeof m !== 'object' || m.type !== 'quorvine-replay') return;
      var ev = m.event || {};
      var el = elementAt(ev.path);
      if (!el) return;
      replaying = true;
      try {
        if (ev.kind === 'click') {
          el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
        } else if (ev.kind === 'keydown') {
          el.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, key: String(ev.key || ''), code: String(ev.code || '') }));
        } else if (ev.kind === 'input' || ev.kind === 'change') {
          if ('checked' in el && typeof ev.checked === 'boolean') el.checked = ev.checked;
          if ('value' in el && typeof ev.value === 'string') el.value = ev.value;
          el.dispatchEvent(new Event(ev.kind, { bubbles: true }));
        }
      } catch (err) {
        // a replay that fails leaves the slide as it was
      } finally {
        replaying = false;
      }
    });
  }

  /* eslint-enable no-var */

  // The bridge as script text for SlideFrame's first script, signing with `token`.
  const script = (token) => '(' + bridgeMain.toString() + ')(' + JSON.stringify(String(token)) + ');';

  return Object.freeze({ script });
})();
