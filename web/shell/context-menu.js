// ContextMenu: the window's one right-click menu. Draws item records as a menu held inside the window, runs
// it from the pointer and the keyboard, opens submenus beside their items, and gives a text field Cut, Copy,
// Paste and Select All when the page offers nothing of its own there.
'use strict';

const ContextMenu = (() => {
  const GAP = 4; // pixels a menu keeps from every window edge
  const SUB_OVERLAP = 2; // a submenu overlaps its parent item by this much
  const KEY_ANCHOR = 24; // a keyboard-opened menu sits this far into the focused element
  const TEXT_TYPES = ['text', 'search', 'email', 'url', 'tel', 'password', 'number'];
  const MAC_GLYPHS = { Mod: '⌘', Shift: '⇧', Alt: '⌥', Ctrl: '⌃', Delete: '⌫' };
  const NOT_EDITABLE = 'This field cannot be edited.';
  const SECRET = 'A password is not copied out of its field.';

  // ---- pure operations ----

  function isMac() {
    const nav = globalThis.navigator;
    if (!nav) return false;
    const platform = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || '';
    return /mac/i.test(platform);
  }

  function place(x, y, w, h, vw, vh, beside) {
    let left;
    let top;
    if (beside) {
      left = beside.right - SUB_OVERLAP;
      if (left + w > vw - GAP) left = beside.left - w + SUB_OVERLAP;
      top = beside.top - GAP;
    } else {
      left = x;
      top = y;
      if (left + w > vw - GAP) left = x - w;
      if (top + h > vh - GAP) top = y - h;
    }
    left = Math.max(GAP, Math.min(left, vw - w - GAP));
    top = Math.max(GAP, Math.min(top, vh - h - GAP));
    return { left: Math.round(left), top: Math.round(top) };
  }

  const isSeparator = (entry) => !!(entry && (entry.separator || (entry.item && entry.item.separator)));
  const isDisabled = (entry) => !!(entry && entry.item && entry.item.disabled);

  function step(items, from, delta) {
    const n = items ? items.length : 0;
    if (!n) return -1;
    // With no current entry, down starts before the first and up after the last.
    const start = from >= 0 && from < n ? from : delta > 0 ? -1 : n;
    for (let k = 1; k <= n; k++) {
      const i = (((start + k * delta) % n) + n) % n;
      if (!isSeparator(items[i])) return i;
    }
    return -1;
  }

  function firstUsable(items) {
    const list = items || [];
    const usable = list.findIndex((e) => !isSeparator(e) && !isDisabled(e));
    return usable >= 0 ? usable : list.findIndex((e) => !isSeparator(e));
  }

  function shortcut(keys, mac) {
    if (!keys) return '';
    const onMac = mac === undefined ? isMac() : !!mac;
    if (onMac) return String(keys).split('+').map((k) => MAC_GLYPHS[k] || k).join('');
    return String(keys).replace(/\bMod\b/g, 'Ctrl');
  }

  const ariaShortcut = (keys, mac) => String(keys).replace(/\bMod\b/g, mac ? 'Meta' : 'Control');

  // ---- text fields ----

  const isInputLike = (el) => !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');

  function editableFrom(target) {
    if (!target) return null;
    const el = target.nodeType === 3 ? target.parentElement : target;
    if (!el || el.nodeType !== 1 || typeof el.closest !== 'function') return null;
    const input = el.closest('input, textarea');
    if (input) {
      if (input.tagName === 'TEXTAREA') return input;
      // The property reads the type lower-cased, an absent or unknown one as text.
      return TEXT_TYPES.includes(String(input.type || 'text').toLowerCase()) ? input : null;
    }
    for (let e = el.closest('[contenteditable]'); e; e = e.parentElement && e.parentElement.closest('[contenteditable]')) {
      if (e.isContentEditable) return e;
    }
    return null;
  }

  function readSelection(field) {
    try {
      return field.selectionStart !== null && field.selectionStart !== undefined && field.selectionStart !== field.selectionEnd;
    } catch (e) {
      return false; // a field whose selection cannot be read has nothing selected
    }
  }

  function textState(field, doc) {
    if (isInputLike(field)) {
      return {
        writable: !field.disabled && !field.readOnly,
        selected: readSelection(field),
        secret: String(field.type || '').toLowerCase() === 'password',
      };
    }
    const d = doc || (field && field.ownerDocument);
    const sel = d && d.getSelection ? d.getSelection() : null;
    return {
      writable: !!(field && field.isContentEditable),
      selected: !!(sel && sel.rangeCount > 0 && !sel.isCollapsed && field && field.contains(sel.anchorNode)),
      secret: false,
    };
  }

  // The selection the document had at the last right-click an install handled: opening the menu moves the
  // focus, and an editable area loses its selection with it.
  let keptRange = null;

  function putBack(field, doc) {
    try {
      field.focus({ preventScroll: true });
    } catch (e) { /* a field that left the page */ }
    if (!isInputLike(field) && keptRange) {
      const sel = doc.getSelection && doc.getSelection();
      if (sel) {
        sel.removeAllRanges();
        sel.addRange(keptRange);
      }
    }
  }

  function selectedText(field, doc) {
    if (isInputLike(field)) {
      try {
        return String(field.value).slice(field.selectionStart, field.selectionEnd);
      } catch (e) {
        return '';
      }
    }
    const sel = doc.getSelection && doc.getSelection();
    return sel ? String(sel) : '';
  }

  function insertText(field, doc, text) {
    if (isInputLike(field)) {
      try {
        field.setRangeText(text, field.selectionStart, field.selectionEnd, 'end');
      } catch (e) {
        // A number or email field keeps no selection: the text goes at the end.
        field.value = String(field.value) + text;
      }
      const view = doc.defaultView || globalThis;
      const Ev = typeof view.InputEvent === 'function' ? view.InputEvent : view.Event;
      field.dispatchEvent(new Ev('input', { bubbles: true, inputType: 'insertFromPaste', data: text }));
      return;
    }
    doc.execCommand('insertText', false, text);
  }

  function runCommand(doc, name) {
    try {
      return doc.execCommand(name) === true;
    } catch (e) {
      return false;
    }
  }

  function clipboard(doc) {
    const view = (doc && doc.defaultView) || globalThis;
    return view.navigator && view.navigator.clipboard ? view.navigator.clipboard : null;
  }

  function cutOrCopy(field, doc, cut) {
    putBack(field, doc);
    if (runCommand(doc, cut ? 'cut' : 'copy')) return;
    const text = selectedText(field, doc);
    const clip = clipboard(doc);
    if (!clip || typeof clip.writeText !== 'function') return;
    let written;
    try {
      written = clip.writeText(text);
    } catch (e) {
      return;
    }
    Promise.resolve(written).then(() => {
      if (!cut) return;
      putBack(field, doc);
      insertText(field, doc, '');
    }, () => {});
  }

  function paste(field, doc) {
    putBack(field, doc);
    const fallback = () => {
      putBack(field, doc);
      if (!runCommand(doc, 'paste')) announce('This window cannot read the clipboard. Paste with ' + shortcut('Mod+V') + '.');
    };
    const clip = clipboard(doc);
    if (!clip || typeof clip.readText !== 'function') return fallback();
    let reading;
    try {
      reading = clip.readText();
    } catch (e) {
      return fallback();
    }
    Promise.resolve(reading).then((text) => {
      putBack(field, doc);
      insertText(field, doc, String(text));
    }, fallback);
  }

  function selectAll(field, doc) {
    try {
      field.focus({ preventScroll: true });
    } catch (e) { /* gone */ }
    if (isInputLike(field)) {
      field.select();
      return;
    }
    const sel = doc.getSelection && doc.getSelection();
    if (!sel) return;
    const range = doc.createRange();
    range.selectNodeContents(field);
    sel.removeAllRanges();
    sel.addRange(range);
  }

  function textItems(field, doc) {
    const d = doc || field.ownerDocument;
    const st = textState(field, d);
    const cutWhy = !st.writable ? NOT_EDITABLE : st.secret ? SECRET : !st.selected ? 'Select some text to cut it.' : false;
    const copyWhy = st.secret ? SECRET : !st.selected ? 'Select some text to copy it.' : false;
    return [
      { label: 'Cut', icon: 'cut', shortcut: 'Mod+X', disabled: cutWhy, action: () => cutOrCopy(field, d, true) },
      { label: 'Copy', icon: 'copy', shortcut: 'Mod+C', disabled: copyWhy, action: () => cutOrCopy(field, d, false) },
      { label: 'Paste', icon: 'paste', shortcut: 'Mod+V', disabled: st.writable ? false : NOT_EDITABLE, action: () => paste(field, d) },
      { separator: true },
      { label: 'Select All', icon: 'selectAll', shortcut: 'Mod+A', disabled: false, action: () => selectAll(field, d) },
    ];
  }

  // ---- drawing ----

  const doc0 = () => (typeof document === 'undefined' ? null : document);

  function announce(text) {
    const d = doc0();
    if (!d || !d.body) return;
    let live = d.getElementById('context-menu-live');
    if (!live) {
      live = d.createElement('div');
      live.id = 'context-menu-live';
      live.className = 'context-menu-live';
      live.setAttribute('role', 'status');
      live.setAttribute('aria-live', 'polite');
      d.body.appendChild(live);
    }
    live.textContent = '';
    live.textContent = text;
  }

  function iconMarkup(name) {
    // The menus draw the shared set; the general set only stands in on a page without it.
    const set = typeof ShellIcons !== 'undefined' ? ShellIcons : globalThis.Icons;
    const map = set && set.ICONS;
    return map && typeof name === 'string' && Object.prototype.hasOwnProperty.call(map, name) ? map[name] : '';
  }

  function drawItem(d, item, mac) {
    const el = d.createElement('button');
    el.type = 'button';
    el.tabIndex = -1;
    el.className = 'context-menu-item' + (item.danger ? ' danger' : '');
    const hasSub = Array.isArray(item.submenu);
    if (typeof item.checked === 'boolean') {
      el.setAttribute('role', 'menuitemcheckbox');
      el.setAttribute('aria-checked', item.checked ? 'true' : 'false');
    } else {
      el.setAttribute('role', 'menuitem');
    }
    if (hasSub) {
      el.setAttribute('aria-haspopup', 'menu');
      el.setAttribute('aria-expanded', 'false');
    }
    if (item.disabled) {
      el.setAttribute('aria-disabled', 'true');
      if (typeof item.disabled === 'string') {
        el.title = item.disabled;
        el.setAttribute('aria-description', item.disabled);
      }
    }
    if (item.shortcut && !hasSub) el.setAttribute('aria-keyshortcuts', ariaShortcut(item.shortcut, mac));

    const icon = d.createElement('span');
    icon.className = 'context-menu-icon';
    icon.setAttribute('aria-hidden', 'true');
    if (item.swatch) {
      const chip = d.createElement('span');
      chip.className = 'context-menu-swatch';
      // A colour and nothing else: a background could name an image to fetch.
      chip.style.backgroundColor = String(item.swatch);
      icon.appendChild(chip);
    } else {
      // Only the icon set's own constant markup enters a menu as markup.
      icon.innerHTML = iconMarkup(item.checked === true ? 'check' : item.icon);
    }
    const label = d.createElement('span');
    label.className = 'context-menu-label';
    label.textContent = String(item.label === undefined || item.label === null ? '' : item.label);
    const right = d.createElement('span');
    right.setAttribute('aria-hidden', 'true');
    if (hasSub) {
      right.className = 'context-menu-arrow';
      right.textContent = '›';
    } else {
      right.className = 'context-menu-shortcut';
      if (item.shortcut) right.textContent = shortcut(item.shortcut, mac);
      else if (item.swatch && item.checked === true) right.textContent = '✓';
    }
    el.append(icon, label, right);
    return el;
  }

  // Separators never lead, never double and never trail, so a left-out item never shows as a gap.
  function drawMenu(d, items, depth, label) {
    const el = d.createElement('div');
    el.className = 'context-menu';
    el.setAttribute('role', 'menu');
    if (label) el.setAttribute('aria-label', String(label));
    el.dataset.depth = String(depth);
    const mac = isMac();
    const entries = [];
    for (const item of items || []) {
      if (!item) continue;
      if (item.separator) {
        if (!entries.length || entries[entries.length - 1].separator) continue;
        const sep = d.createElement('div');
        sep.className = 'context-menu-separator';
        sep.setAttribute('role', 'separator');
        entries.push({ separator: true, el: sep });
      } else {
        entries.push({ item, el: drawItem(d, item, mac) });
      }
    }
    while (entries.length && entries[entries.length - 1].separator) entries.pop();
    for (const e of entries) el.appendChild(e.el);
    return { el, depth, entries, current: -1, parentEl: null };
  }

  function viewport(d) {
    const root = d.documentElement;
    const view = d.defaultView || globalThis;
    return { vw: root.clientWidth || view.innerWidth, vh: root.clientHeight || view.innerHeight };
  }

  function position(menu, beside, x, y) {
    const d = menu.el.ownerDocument;
    const { vw, vh } = viewport(d);
    const box = menu.el.getBoundingClientRect();
    const at = place(x, y, box.width, box.height, vw, vh, beside);
    menu.el.style.left = at.left + 'px';
    menu.el.style.top = at.top + 'px';
  }

  // ---- the open menu tree ----

  let state = null; // { stack, returnTo, touch, width, off }

  function focusEntry(menu, index) {
    const entry = menu.entries[index];
    if (!entry || entry.separator) return;
    menu.current = index;
    entry.el.focus({ preventScroll: true });
  }

  function closeFrom(depth) {
    if (!state) return;
    while (state.stack.length > depth) {
      const menu = state.stack.pop();
      menu.el.remove();
      if (menu.parentEl) menu.parentEl.setAttribute('aria-expanded', 'false');
    }
  }

  function openSub(menu, index, takeFocus) {
    const entry = menu.entries[index];
    if (!entry || entry.separator || entry.item.disabled || !Array.isArray(entry.item.submenu)) return;
    const depth = menu.depth + 1;
    const open = state.stack[depth];
    if (open && open.parentEl === entry.el) {
      if (takeFocus) focusEntry(open, firstUsable(open.entries));
      return;
    }
    closeFrom(depth);
    const d = menu.el.ownerDocument;
    const sub = drawMenu(d, entry.item.submenu, depth, entry.item.label);
    if (!sub.entries.some((e) => !e.separator)) return;
    sub.parentEl = entry.el;
    wire(sub);
    d.body.appendChild(sub.el);
    position(sub, entry.el.getBoundingClientRect(), 0, 0);
    entry.el.setAttribute('aria-expanded', 'true');
    state.stack.push(sub);
    if (takeFocus) focusEntry(sub, firstUsable(sub.entries));
  }

  function choose(menu, index) {
    const entry = menu.entries[index];
    if (!entry || entry.separator || entry.item.disabled) return;
    if (Array.isArray(entry.item.submenu)) {
      openSub(menu, index, true);
      return;
    }
    close(true);
    // The action runs after the focus is back, so it acts where the focus was.
    if (typeof entry.item.action === 'function') entry.item.action();
  }

  function typeAhead(menu, ch) {
    const n = menu.entries.length;
    const want = ch.toLowerCase();
    for (let k = 1; k <= n; k++) {
      const i = (((menu.current < 0 ? -1 : menu.current) + k) % n + n) % n;
      const e = menu.entries[i];
      if (!e.separator && String(e.item.label || '').toLowerCase().startsWith(want)) {
        focusEntry(menu, i);
        return;
      }
    }
  }

  function onKey(menu, e) {
    // The webview reports Shift+Tab with the key "Unidentified" and keyCode 9.
    const key = e.keyCode === 9 ? 'Tab' : e.key;
    const top = menu.depth === 0;
    const n = menu.entries.length;
    switch (key) {
      case 'ArrowDown':
      case 'ArrowUp':
        focusEntry(menu, step(menu.entries, menu.current, key === 'ArrowDown' ? 1 : -1));
        break;
      case 'Home':
      case 'End': {
        const order = [...menu.entries.keys()];
        if (key === 'End') order.reverse();
        const i = order.find((j) => !menu.entries[j].separator);
        if (i !== undefined) focusEntry(menu, i);
        break;
      }
      case 'Enter':
      case ' ':
      case 'Spacebar':
        choose(menu, menu.current);
        break;
      case 'ArrowRight':
        openSub(menu, menu.current, true);
        break;
      case 'ArrowLeft':
      case 'Escape':
        if (top) {
          if (key === 'Escape') close(true);
        } else {
          const parent = menu.parentEl;
          closeFrom(menu.depth);
          const up = state && state.stack[menu.depth - 1];
          if (up) {
            const i = up.entries.findIndex((x) => x.el === parent);
            if (i >= 0) focusEntry(up, i);
          }
        }
        break;
      case 'Tab':
        close(true);
        break;
      default:
        if (typeof key === 'string' && key.length === 1 && /\S/.test(key) && !e.ctrlKey && !e.metaKey && !e.altKey && n) {
          typeAhead(menu, key);
          break;
        }
        return;
    }
    e.preventDefault();
    e.stopPropagation();
  }

  function wire(menu) {
    menu.el.addEventListener('keydown', (e) => onKey(menu, e));
    menu.entries.forEach((entry, i) => {
      if (entry.separator) return;
      entry.el.addEventListener('focus', () => { menu.current = i; });
      entry.el.addEventListener('pointerenter', () => {
        if (!state || !state.stack.includes(menu)) return;
        focusEntry(menu, i);
        if (!entry.item.disabled && Array.isArray(entry.item.submenu)) openSub(menu, i, false);
        else closeFrom(menu.depth + 1);
      });
      entry.el.addEventListener('click', (e) => {
        e.preventDefault();
        choose(menu, i);
      });
    });
  }

  const insideMenus = (node) => !!state && state.stack.some((m) => node && m.el.contains(node));

  function listen(d) {
    const view = d.defaultView || globalThis;
    const onPress = (e) => {
      if (!insideMenus(e.target)) close(false);
    };
    const onScroll = (e) => {
      if (state && !state.touch && !insideMenus(e.target)) close(false);
    };
    const onResize = () => {
      // A touch menu outlives the on-screen keyboard's height changes, not a turn of the device.
      if (state && (!state.touch || view.innerWidth !== state.width)) close(false);
    };
    const onBlur = () => {
      if (state && !state.touch) close(false);
    };
    d.addEventListener('pointerdown', onPress, true);
    d.addEventListener('scroll', onScroll, true);
    view.addEventListener('resize', onResize);
    view.addEventListener('blur', onBlur);
    return () => {
      d.removeEventListener('pointerdown', onPress, true);
      d.removeEventListener('scroll', onScroll, true);
      view.removeEventListener('resize', onResize);
      view.removeEventListener('blur', onBlur);
    };
  }

  function open(items, options) {
    const o = options || {};
    const d = doc0();
    const returnTo = o.returnFocus || (d && d.activeElement);
    close(false);
    if (!d || !d.body) return undefined;
    const menu = drawMenu(d, items, 0, o.label);
    if (!menu.entries.some((e) => !e.separator)) return undefined;
    const view = d.defaultView || globalThis;
    state = { stack: [menu], returnTo, touch: !!o.touch, width: view.innerWidth, off: null };
    wire(menu);
    d.body.appendChild(menu.el);
    position(menu, null, Number(o.x) || 0, Number(o.y) || 0);
    focusEntry(menu, firstUsable(menu.entries));
    state.off = listen(d);
    return menu.el;
  }

  function close(restore) {
    if (!state) return;
    closeFrom(0);
    const { returnTo, off } = state;
    state = null;
    if (off) off();
    // Back without scrolling: the element has not moved, and a scroll could land after the action moved the page.
    if (restore && returnTo && returnTo.isConnected && typeof returnTo.focus === 'function') {
      try {
        returnTo.focus({ preventScroll: true });
      } catch (e) { /* cannot take the focus */ }
    }
  }

  const isOpen = () => !!state;

  // ---- taking over a document ----

  function keyAnchor(el) {
    const r = el && el.getBoundingClientRect ? el.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    return { x: r.left + Math.min(KEY_ANCHOR, r.width / 2), y: r.top + Math.min(r.height, KEY_ANCHOR) };
  }

  function install(options) {
    const o = options || {};
    const d = o.doc || doc0();
    const frame = o.frame || null;
    let offers = 0;

    const mapPoint = (x, y) => {
      if (!frame) return { x, y };
      const r = frame.getBoundingClientRect();
      const sx = frame.clientWidth ? r.width / frame.clientWidth : 1;
      const sy = frame.clientHeight ? r.height / frame.clientHeight : 1;
      return { x: r.left + x * sx, y: r.top + y * sy };
    };

    function offer(event, target, x, y) {
      const mine = ++offers;
      let answer = null;
      try {
        answer = typeof o.provide === 'function' ? o.provide(event, target) : null;
      } catch (e) {
        answer = null;
      }
      const field = editableFrom(target);
      const sel = d.getSelection ? d.getSelection() : null;
      const range = sel && sel.rangeCount ? sel.getRangeAt(0).cloneRange() : null;
      const focused = d.activeElement;
      const at = mapPoint(x, y);
      const touch = event && event.pointerType === 'touch';
      const show = (list) => {
        if (mine !== offers) return; // a later offer has been made since
        let items = Array.isArray(list) && list.length ? list : null;
        if (!items && field) items = textItems(field, d);
        if (!items) return;
        keptRange = range;
        open(items, { x: at.x, y: at.y, label: o.label, returnFocus: focused, touch });
      };
      if (answer && typeof answer.then === 'function') answer.then(show, () => show(null));
      else show(answer);
    }

    const onContextMenu = (e) => {
      if (e.defaultPrevented) return; // a handler that opened a menu of its own
      e.preventDefault();
      offer(e, e.target, e.clientX, e.clientY);
    };
    const onKeyDown = (e) => {
      if (!((e.key === 'F10' && e.shiftKey) || e.key === 'ContextMenu')) return;
      e.preventDefault();
      const target = d.activeElement || d.body;
      const a = keyAnchor(target);
      offer(e, target, a.x, a.y);
    };
    d.addEventListener('contextmenu', onContextMenu);
    d.addEventListener('keydown', onKeyDown);
    return () => {
      d.removeEventListener('contextmenu', onContextMenu);
      d.removeEventListener('keydown', onKeyDown);
    };
  }

  return Object.freeze({
    GAP, open, close, isOpen, install,
    place, step, firstUsable, shortcut, textItems, textState, editableFrom,
  });
})();
