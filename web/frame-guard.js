// FrameGuard: every frame of the page is sandboxed so that slide script never shares the application's
// origin. Loaded first by both pages; refuses script-driven frames and removes frames that arrive otherwise.
(function install(root) {
  'use strict';

  const HTML_SPACE = /[\t\n\f\r ]+/;
  const asciiLower = (s) => s.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));
  const tokens = (value) => String(value).split(HTML_SPACE).filter(Boolean).map(asciiLower);

  // No attribute at all is the worst case, not a reason to skip the check.
  function isSafeSandbox(value) {
    if (value === null || value === undefined) return false;
    return !tokens(value).includes('allow-same-origin');
  }

  // The excepted frame keeps the origin because it runs no script; allowing scripts there would hand the
  // slide the whole application.
  function isScriptFree(value) {
    if (value === null || value === undefined) return false;
    return !tokens(value).includes('allow-scripts');
  }

  const WHY_NONE = 'no sandbox attribute';
  const whyOrigin = (v) => "sandbox allows the application's origin (" + v + ')';
  const whyWouldOrigin = (v) => "sandbox would allow the application's origin (" + v + ')';
  const whyScripts = (v) => "sandbox allows scripts in a frame that keeps the application's origin (" + v + ')';

  const plainGetAttribute = (frame, name) => frame.getAttribute(name);

  function problemOf(frame, excepted, getAttr) {
    const value = getAttr(frame, 'sandbox');
    if (excepted && excepted.has(frame)) {
      if (value === null) return WHY_NONE;
      return isScriptFree(value) ? null : whyScripts(value);
    }
    if (value === null) return WHY_NONE;
    return isSafeSandbox(value) ? null : whyOrigin(value);
  }

  const problemWith = (frame, excepted) => problemOf(frame, excepted, plainGetAttribute);

  const inPage = typeof document !== 'undefined' && typeof root.HTMLIFrameElement === 'function';
  if (!inPage) {
    const offered = Object.freeze({ isSafeSandbox, problemWith });
    if (typeof module === 'object' && module && module.exports) module.exports = offered;
    if (!('FrameGuard' in root)) root.FrameGuard = offered;
    return;
  }
  if ('FrameGuard' in root) return;

  // Originals, taken before any other script can change them.
  const reflectApply = Reflect.apply;
  const FramePrototype = root.HTMLIFrameElement.prototype;
  const ElementPrototype = root.Element.prototype;
  const isPrototypeOf = Object.prototype.isPrototypeOf;
  const origGetAttribute = ElementPrototype.getAttribute;
  const origHasAttribute = ElementPrototype.hasAttribute;
  const origSetAttribute = ElementPrototype.setAttribute;
  const origRemoveAttribute = ElementPrototype.removeAttribute;
  const origQueryAll = ElementPrototype.querySelectorAll;
  const origFragmentQueryAll = root.DocumentFragment.prototype.querySelectorAll;
  const origAttachShadow = ElementPrototype.attachShadow;
  const origRemove = ElementPrototype.remove;
  const isConnected = Object.getOwnPropertyDescriptor(root.Node.prototype, 'isConnected').get;
  const shadowRootOf = Object.getOwnPropertyDescriptor(ElementPrototype, 'shadowRoot').get;
  const idOf = Object.getOwnPropertyDescriptor(ElementPrototype, 'id').get;
  const srcDescriptor = Object.getOwnPropertyDescriptor(FramePrototype, 'src');
  const srcdocDescriptor = Object.getOwnPropertyDescriptor(FramePrototype, 'srcdoc');
  const MO = root.MutationObserver;
  const ShadowRootType = root.ShadowRoot;
  const consoleRef = root.console;

  const isFrame = (node) => node !== null && typeof node === 'object' && reflectApply(isPrototypeOf, FramePrototype, [node]);
  const getAttr = (el, name) => reflectApply(origGetAttribute, el, [name]);
  const hasAttr = (el, name) => reflectApply(origHasAttribute, el, [name]);

  const excepted = new WeakSet();
  const exceptedCount = { n: 0 };
  const records = [];
  const watched = new WeakSet();
  let capability = null;

  const problem = (frame) => problemOf(frame, excepted, getAttr);

  function record(where, why, frame) {
    const id = reflectApply(idOf, frame, []) || '';
    records.push({ where, why, srcdoc: hasAttr(frame, 'srcdoc'), id });
    // A page without a console still gets the record.
    try {
      if (consoleRef && typeof consoleRef.error === 'function') consoleRef.error('[frame-guard] ' + where + ': ' + why);
    } catch (_) { /* nothing more to tell */ }
  }

  const contentError = (why) => new Error(
    "A frame may not be given content without a sandbox that withholds the application's origin: " + why + '.');

  const isEmptyContent = (value, name) => value === '' || value === null || value === undefined
    || (name === 'src' && String(value) === 'about:blank');

  function guardSetter(name, descriptor) {
    Object.defineProperty(FramePrototype, name, {
      configurable: false,
      enumerable: descriptor.enumerable,
      get: descriptor.get,
      set(value) {
        if (!isEmptyContent(value, name) && isFrame(this)) {
          const why = problem(this);
          if (why) {
            record('iframe.' + name, why, this);
            throw contentError(why);
          }
        }
        reflectApply(descriptor.set, this, [value]);
      },
    });
  }
  guardSetter('src', srcDescriptor);
  guardSetter('srcdoc', srcdocDescriptor);

  Object.defineProperty(ElementPrototype, 'setAttribute', {
    configurable: false,
    writable: false,
    enumerable: false,
    value: function setAttribute(name, value) {
      if (isFrame(this)) {
        const key = asciiLower(String(name));
        const text = String(value);
        if (key === 'sandbox') {
          if (excepted.has(this)) {
            if (!isScriptFree(text)) {
              record('setAttribute(sandbox)', whyScripts(text), this);
              throw new Error("A frame that keeps the application's origin may not be allowed scripts.");
            }
          } else if (!isSafeSandbox(text)) {
            record('setAttribute(sandbox)', whyWouldOrigin(text), this);
            throw new Error("A frame's sandbox may not allow the application's origin.");
          }
        } else if ((key === 'src' || key === 'srcdoc') && text !== '' && text !== 'about:blank') {
          const why = problem(this);
          if (why) {
            record('setAttribute(' + key + ')', why, this);
            throw contentError(why);
          }
        }
      }
      return reflectApply(origSetAttribute, this, arguments);
    },
  });

  function examine(frame, where) {
    // A frame already out of the page (removed here, or by its owner) can show nothing.
    if (!reflectApply(isConnected, frame, [])) return;
    const why = problem(frame);
    if (!why) return;
    record(where, why, frame);
    reflectApply(origRemoveAttribute, frame, ['srcdoc']);
    reflectApply(origRemoveAttribute, frame, ['src']);
    reflectApply(origRemove, frame, []);
  }

  function sweep(node, where) {
    if (node === null || typeof node !== 'object') return;
    let all;
    if (reflectApply(isPrototypeOf, ElementPrototype, [node])) {
      all = [node].concat(Array.from(reflectApply(origQueryAll, node, ['*'])));
    } else if (ShadowRootType && reflectApply(isPrototypeOf, ShadowRootType.prototype, [node])) {
      all = Array.from(reflectApply(origFragmentQueryAll, node, ['*']));
    } else {
      return;
    }
    for (const el of all) {
      if (isFrame(el)) examine(el, where);
      const shadow = reflectApply(shadowRootOf, el, []);
      if (shadow) {
        // Swept even when already watched: frames put in while the host was out of the page were passed
        // over then, as a frame out of the page shows nothing.
        observe(shadow, 'shadow root');
        sweep(shadow, where + ' (shadow root)');
      }
    }
  }

  function observe(target, route) {
    if (watched.has(target)) return false;
    watched.add(target);
    const observer = new MO((list) => {
      for (const r of list) {
        if (r.type === 'childList') {
          for (const n of r.addedNodes) sweep(n, route);
          // A shadow root declared in markup is attached by the parser, which then takes the template out
          // of its host: that removal is the only trace it leaves here.
          if (reflectApply(isPrototypeOf, ElementPrototype, [r.target])) {
            const shadow = reflectApply(shadowRootOf, r.target, []);
            if (shadow && observe(shadow, 'shadow root')) sweep(shadow, route + ' (shadow root)');
          }
        } else if (r.type === 'attributes' && isFrame(r.target)) {
          examine(r.target, route + ': attribute changed');
        }
      }
    });
    observer.observe(target, {
      childList: true, subtree: true, attributes: true, attributeFilter: ['sandbox', 'src', 'srcdoc'],
    });
    return true;
  }

  function watch(target, route) {
    if (observe(target, route)) sweep(target === document ? document.documentElement : target, route);
  }

  if (typeof origAttachShadow === 'function') {
    Object.defineProperty(ElementPrototype, 'attachShadow', {
      configurable: false,
      writable: false,
      enumerable: false,
      value: function attachShadow(init) {
        const shadow = reflectApply(origAttachShadow, this, arguments);
        watch(shadow, 'shadow root');
        return shadow;
      },
    });
  }

  capability = function allowPlain(frame) {
    if (!isFrame(frame)) throw new TypeError('Only a frame element can be allowed to keep the origin.');
    if (!excepted.has(frame)) {
      excepted.add(frame);
      exceptedCount.n += 1;
    }
    // Script-free by the engine, not only by the frame's own policy: no sandbox would allow scripts.
    const value = getAttr(frame, 'sandbox');
    const kept = value === null ? ['allow-same-origin']
      : tokens(value).filter((t) => t !== 'allow-scripts');
    if (value === null || kept.length !== tokens(value).length) {
      reflectApply(origSetAttribute, frame, ['sandbox', kept.join(' ')]);
    }
    return frame;
  };

  const FrameGuard = Object.freeze({
    isSafeSandbox,
    problemWith,
    violations: () => records.map((r) => ({ ...r })),
    plainFrames: () => exceptedCount.n,
    takeAllowPlain() {
      const given = capability;
      capability = null;
      return given;
    },
  });
  Object.defineProperty(root, 'FrameGuard', { value: FrameGuard, writable: false, configurable: false, enumerable: false });

  watch(document, 'document');
  // The observer sees what the parser adds as it goes. Once the document is parsed, and again once it has
  // loaded, the whole of it is swept as well: a frame that reached the page past the observer (a record it
  // was never handed) is still taken out, rather than left to show its content.
  const sweepAll = () => sweep(document.documentElement, 'document');
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', sweepAll, { once: true });
  if (document.readyState !== 'complete') root.addEventListener('load', sweepAll, { once: true });
})(typeof globalThis !== 'undefined' ? globalThis : this);
