// PageErrors: what went wrong while the page loaded and ran (files that did not load, uncaught errors,
// unhandled rejections, console errors), kept for tests to read; a file that did not load is also shown.
(function install(root) {
  'use strict';
  if (typeof document === 'undefined' || root.PageErrors) return;

  const seen = [];
  const missing = [];

  function describe(v) {
    if (typeof v === 'string') return v;
    if (v && typeof v.message === 'string') return v.message;
    try {
      return JSON.stringify(v);
    } catch (_) {
      return String(v);
    }
  }

  function showMissing() {
    const bar = document.getElementById('load-errors');
    if (!bar) return;
    bar.textContent = 'Some files of this page did not load, so parts of Vine will not work: ' + missing.join(', ');
    bar.hidden = false;
  }

  // Capturing: a script or stylesheet that fails to load fires its error on the element, not the window.
  root.addEventListener('error', (e) => {
    const t = e.target;
    if (t && t !== root && (t.tagName === 'SCRIPT' || t.tagName === 'LINK')) {
      const source = t.getAttribute('src') || t.getAttribute('href') || '';
      seen.push({ kind: 'load', message: 'did not load: ' + source, source });
      missing.push(source);
      if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', showMissing, { once: true });
      else showMissing();
      return;
    }
    seen.push({ kind: 'error', message: describe(e.error || e.message), source: e.filename || '', line: e.lineno || 0 });
  }, true);

  root.addEventListener('unhandledrejection', (e) => {
    seen.push({ kind: 'rejection', message: describe(e.reason), source: '', line: 0 });
  });

  const consoleError = root.console && root.console.error;
  if (typeof consoleError === 'function') {
    root.console.error = function error(...args) {
      seen.push({ kind: 'console', message: args.map(describe).join(' '), source: '', line: 0 });
      return consoleError.apply(this, args);
    };
  }

  Object.defineProperty(root, 'PageErrors', {
    value: Object.freeze({
      list: () => seen.map((r) => ({ ...r })),
      missing: () => missing.slice(),
    }),
    enumerable: false,
  });
})(globalThis);
