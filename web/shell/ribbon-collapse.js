// QuorRibbonCollapse: a collapsible ribbon. Collapsed, only the tab strip takes room and a tab drops its panel
// over the document as an overlay that leaves the layout flow, so nothing under it reflows. The application
// keeps choosing the active tab; this only decides whether the active panel is in the flow, over the
// document, or away. Toggled with Ctrl+F1, a double click on a tab or the button in the panel's corner.
'use strict';

const QuorRibbonCollapse = (() => {
  // A control that only opens something to choose from leaves the overlay up.
  const CHOOSES = 'summary, select, textarea, input:not([type=checkbox]):not([type=radio]):not([type=button]):not([type=submit]), '
    + '[aria-haspopup]:not([aria-haspopup=false]), [data-keep-ribbon]';
  // A popup still open inside the panels keeps the overlay up after a command.
  const POPUP_OPEN = 'details[open], .ribbon-gallery:not(.hidden), [aria-haspopup]:not([aria-haspopup=false])[aria-expanded=true]';
  const COMMAND = 'button, [role=button], label, input, a, .ribbon-btn';
  const FOCUSABLE = "button, [href], input, select, textarea, summary, [tabindex]:not([tabindex='-1'])";
  const DESTINATION = '[data-destination], [data-tab="file"]';
  const SHORTCUT = ' (Ctrl+F1)';
  const UP = '<svg class="rc-up" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" focusable="false">'
    + '<path d="M3.5 10.5 8 6l4.5 4.5" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/></svg>';
  const PIN = '<svg class="rc-pin" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" focusable="false">'
    + '<path d="M9.8 1.8 14.2 6.2l-1.3.4-2.2 2.2.3 3-.9.9-2.6-2.6-3.7 3.7-.7-.7 3.7-3.7L3.2 6.8l.9-.9 3 .3 2.2-2.2z" fill="none" stroke="currentColor" stroke-width="1.2" stroke-linejoin="round"/></svg>';

  const handles = new WeakMap(); // ribbon element -> its handle, so a second init wires nothing twice

  function pick(spec, scope, fallback) {
    if (spec === undefined || spec === null) return scope ? scope.querySelector(fallback) : null;
    if (typeof spec === 'string') return scope ? scope.querySelector(spec) : null;
    return spec;
  }

  function readStored(key) {
    if (!key) return null;
    try {
      return globalThis.localStorage.getItem(key);
    } catch (e) {
      return null; // private mode: the state is simply not remembered
    }
  }

  function store(key, value) {
    if (!key) return;
    try {
      globalThis.localStorage.setItem(key, value);
    } catch (e) { /* not remembered */ }
  }

  // The innermost open details: the first that contains no other open one.
  function innermost(root) {
    return [...root.querySelectorAll('details[open]')].find((d) => !d.querySelector('details[open]')) || null;
  }

  function init(options) {
    const o = options || {};
    const doc = document;
    const ribbon = pick(o.ribbon, doc, '.ribbon');
    if (!ribbon) return null;
    if (handles.has(ribbon)) return handles.get(ribbon);
    const tabs = pick(o.tabs, ribbon, '.ribbon-tabs');
    const content = pick(o.content, ribbon, '.ribbon-content');
    if (!tabs || !content) return null;
    const destination = o.destination || DESTINATION;
    const view = doc.defaultView;

    if (!content.id) content.id = 'ribbon-content';
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'ribbon-collapse-btn';
    button.setAttribute('aria-controls', content.id);
    button.innerHTML = UP + PIN;
    content.appendChild(button);

    const stored = readStored(o.storageKey);
    let collapsed = stored === '1' ? true : stored === '0' ? false : !!o.collapsed;
    let open = false;
    let returnTo = null;
    let closing = false;

    const isDestination = (tab) => tab.matches(destination);
    const activeTab = () => tabs.querySelector('.ribbon-tab.active');

    function paint() {
      const down = collapsed && !open;
      ribbon.classList.toggle('is-collapsed', collapsed);
      ribbon.classList.toggle('is-open', collapsed && open);
      button.setAttribute('aria-expanded', collapsed ? 'false' : 'true');
      button.setAttribute('aria-label', collapsed ? 'Expand the ribbon' : 'Collapse the ribbon');
      button.title = (collapsed ? 'Keep the ribbon open' : 'Collapse the ribbon') + SHORTCUT;
      content.setAttribute('aria-hidden', down ? 'true' : 'false');
      // Tab never walks through controls nobody can see.
      content.toggleAttribute('inert', down);
    }

    function changed() {
      paint();
      if (typeof o.onChange === 'function') o.onChange({ collapsed, open: collapsed && open });
      const fit = globalThis.RibbonFit;
      if (fit && typeof fit.relayout === 'function') fit.relayout();
    }

    function firstControl() {
      const panel = content.querySelector('.ribbon-panel.active');
      if (!panel) return null;
      for (const el of panel.querySelectorAll(FOCUSABLE)) {
        if (el.disabled || el.tabIndex < 0 || !el.getClientRects().length) continue;
        if (view.getComputedStyle(el).visibility === 'hidden') continue;
        return el;
      }
      return null;
    }

    function openOverlay(viaKeyboard) {
      if (!collapsed) return;
      if (!open) {
        const a = doc.activeElement;
        returnTo = a && a !== doc.body && !ribbon.contains(a) ? a : null;
      }
      open = true;
      changed();
      if (viaKeyboard) {
        const c = firstControl();
        if (c) c.focus();
      }
    }

    function closeOverlay(giveFocusBack) {
      if (!open) return;
      const a = doc.activeElement;
      const focusInside = !!a && ribbon.contains(a) && a !== button;
      for (const d of content.querySelectorAll('details[open]')) d.open = false;
      open = false;
      changed();
      if (giveFocusBack && focusInside) {
        const back = returnTo && returnTo.isConnected ? returnTo : activeTab();
        if (back) back.focus();
      }
      returnTo = null;
    }

    function setCollapsed(next) {
      if (collapsed === next) return;
      const buttonHadFocus = doc.activeElement === button;
      // Lowered first, so expanding never strands focus on a control that has moved.
      if (open) closeOverlay(true);
      collapsed = next;
      open = false;
      store(o.storageKey, next ? '1' : '0');
      changed();
      if (next && buttonHadFocus) {
        // The button lives in the panel, which is now hidden.
        const tab = activeTab();
        if (tab) tab.focus();
      }
    }

    const toggle = () => setCollapsed(!collapsed);

    function handleKey(e) {
      if (e.key === 'F1' && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
        e.preventDefault();
        toggle();
        return true;
      }
      if (e.key === 'Escape' && collapsed && open) {
        const inner = innermost(content);
        e.preventDefault(); // so the fitting's own Escape rule leaves it alone
        if (inner) {
          inner.open = false;
          const summary = inner.querySelector(':scope > summary');
          if (summary) summary.focus();
        } else {
          closeOverlay(true);
        }
        return true;
      }
      return false;
    }

    button.addEventListener('click', toggle);

    // The application's tab handler runs between these two halves and may change the active tab:
    // recording first tells a click on the tab already showing from one that made it active.
    tabs.addEventListener('click', (e) => {
      const tab = e.target.closest && e.target.closest('.ribbon-tab');
      closing = !!tab && tab.classList.contains('active') && collapsed && open && !isDestination(tab);
    }, true);
    tabs.addEventListener('click', (e) => {
      const tab = e.target.closest && e.target.closest('.ribbon-tab');
      if (!tab || !tabs.contains(tab) || !collapsed) return;
      if (isDestination(tab)) closeOverlay(false);
      else if (closing) closeOverlay(true);
      else openOverlay(e.detail === 0); // a click count of 0 is a button pressed with Enter or Space
    });
    tabs.addEventListener('dblclick', (e) => {
      const tab = e.target.closest && e.target.closest('.ribbon-tab');
      if (tab && tabs.contains(tab) && !isDestination(tab)) toggle();
    });

    content.addEventListener('click', (e) => {
      if (!collapsed || !open) return;
      const target = e.target;
      const el = target.closest && target.closest(COMMAND);
      if (!el || !content.contains(el) || el === button || button.contains(el)) return;
      if (target.closest(CHOOSES)) return; // a list inside a label counts as a list
      const details = el.closest('details');
      // After every handler of this click, so the decision sees what the command did.
      setTimeout(() => {
        if (!open) return;
        if (details && content.contains(details)) details.open = false;
        if (content.querySelector(POPUP_OPEN)) return;
        closeOverlay(true);
      }, 0);
    }, true);
    content.addEventListener('change', (e) => {
      if (!collapsed || !open) return;
      const t = e.target;
      if (t && (t.tagName === 'SELECT' || (t.tagName === 'INPUT' && String(t.type).toLowerCase() === 'color'))) {
        setTimeout(() => closeOverlay(true), 0);
      }
    }, true);
    doc.addEventListener('pointerdown', (e) => {
      if (!collapsed || !open) return;
      const t = e.target;
      if (t && ribbon.contains(t)) return;
      if (o.keep && t && t.closest && t.closest(o.keep)) return;
      closeOverlay(false);
    }, true);
    view.addEventListener('blur', () => {
      const active = doc.activeElement;
      if (collapsed && open && active && active.tagName === 'IFRAME') closeOverlay(false);
    });
    doc.addEventListener('keydown', handleKey, true);

    // Nothing is announced or stored at start-up.
    paint();

    const handle = Object.freeze({
      toggle,
      collapse: () => setCollapsed(true),
      expand: () => setCollapsed(false),
      open: () => openOverlay(false),
      close: () => closeOverlay(true),
      isCollapsed: () => collapsed,
      isOpen: () => collapsed && open,
      handleKey,
    });
    handles.set(ribbon, handle);
    return handle;
  }

  return Object.freeze({ init, CHOOSES, POPUP_OPEN });
})();
