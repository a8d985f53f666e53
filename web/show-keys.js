// ShowKeys: what a key press means in a show. The viewer and the presenter window read their keys through
// this one map, so the two can never disagree. Pure: it reads the event and its target, nothing else.
'use strict';

const ShowKeys = (() => {
  const TABLE = Object.freeze({
    ArrowRight: 'next', ArrowDown: 'next', PageDown: 'next', Enter: 'next', ' ': 'next', Spacebar: 'next',
    ArrowLeft: 'prev', ArrowUp: 'prev', PageUp: 'prev', Backspace: 'prev',
    Home: 'first', End: 'last', Escape: 'exit',
  });
  // The actions one window may ask another to perform.
  const NAVIGATION = Object.freeze(['next', 'prev', 'first', 'last']);

  const tagOf = (node) => (node && typeof node.tagName === 'string' ? node.tagName.toUpperCase() : '');
  const roleOf = (node) => (node && typeof node.getAttribute === 'function' ? String(node.getAttribute('role') || '').toLowerCase() : '');

  function isEditable(node) {
    if (!node) return false;
    const tag = tagOf(node);
    if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
    if (node.isContentEditable === true) return true;
    return ['textbox', 'combobox', 'searchbox'].includes(roleOf(node));
  }

  function pressedByEnter(node) {
    if (!node) return false;
    const tag = tagOf(node);
    if (tag === 'BUTTON' || tag === 'SUMMARY') return true;
    if (tag === 'A' && typeof node.hasAttribute === 'function' && node.hasAttribute('href')) return true;
    return ['button', 'link', 'menuitem', 'tab'].includes(roleOf(node));
  }

  const isSpace = (key) => key === ' ' || key === 'Spacebar';

  function actionFor(event) {
    if (!event || typeof event.key !== 'string') return null;
    if (event.ctrlKey || event.metaKey || event.altKey) return null;
    // Typing in a field never turns a page; Escape there only gives the keys back to the show.
    if (isEditable(event.target)) return event.key === 'Escape' ? 'blur' : null;
    // Enter belongs to the element it presses; Space is not excepted.
    if (event.key === 'Enter' && pressedByEnter(event.target)) return null;
    if (isSpace(event.key)) return event.shiftKey ? 'prev' : 'next';
    return Object.prototype.hasOwnProperty.call(TABLE, event.key) ? TABLE[event.key] : null;
  }

  function handle(event, run) {
    const action = actionFor(event);
    if (action === null) return false;
    if (typeof event.preventDefault === 'function') event.preventDefault();
    if (action === 'blur') {
      if (event.target && typeof event.target.blur === 'function') event.target.blur();
    } else if (typeof run === 'function') {
      run(action);
    }
    return true;
  }

  return Object.freeze({ NAVIGATION, TABLE, actionFor, handle, isEditable, pressedByEnter });
})();
