// DeckCommands: the editor's command registry. Each command the right-click menus share with the ribbon is
// named once, with the ribbon button that carries it out and the places where it applies.
'use strict';

const DeckCommands = (() => {
  const TABS = Object.freeze([
    { id: 'home', label: 'Home' },
    { id: 'insert', label: 'Insert' },
    { id: 'arrange', label: 'Arrange' },
    { id: 'format', label: 'Format' },
  ].map(Object.freeze));

  const CONTEXTS = Object.freeze(['slide', 'shape', 'text', 'table', 'image']);

  const OBJECTS = ['shape', 'image', 'table'];
  // id, label, tab, control, places, icon
  const ROWS = [
    ['cut', 'Cut', 'home', 'btn-cut', OBJECTS, 'cut'],
    ['copy', 'Copy', 'home', 'btn-copy', OBJECTS, 'copy'],
    ['paste', 'Paste', 'home', 'btn-paste', OBJECTS, 'paste'],
    ['bold', 'Bold', 'home', 'btn-bold', ['text'], 'bold'],
    ['italic', 'Italic', 'home', 'btn-italic', ['text'], 'italic'],
    ['underline', 'Underline', 'home', 'btn-underline', ['text'], 'underline'],
    ['strike', 'Strikethrough', 'home', 'btn-strike', ['text'], 'strike'],
    ['font-grow', 'Bigger text', 'home', 'font-grow', ['text'], 'fontGrow'],
    ['font-shrink', 'Smaller text', 'home', 'font-shrink', ['text'], 'fontShrink'],
    ['list-toggle', 'Bulleted or numbered', 'home', 'list-toggle', ['text'], 'numbering'],
    ['indent-less', 'Decrease indent', 'home', 'indent-less', ['text'], 'indentLess'],
    ['indent-more', 'Increase indent', 'home', 'indent-more', ['text'], 'indentMore'],
    ['para-left', 'Align left', 'home', 'para-left', ['text'], 'alignLeft'],
    ['para-center', 'Align centre', 'home', 'para-center', ['text'], 'alignCenter'],
    ['para-right', 'Align right', 'home', 'para-right', ['text'], 'alignRight'],
    ['insert-link', 'Link', 'insert', 'btn-insert-link', ['text'], 'link'],
    ['front', 'Bring to front', 'arrange', 'arr-front', OBJECTS, 'front'],
    // The ribbon's Bring forward and Send backward buttons carry these ids.
    ['forward', 'Bring forward', 'arrange', 'arr-down', OBJECTS, 'bringForward'],
    ['backward', 'Send backward', 'arrange', 'arr-up', OBJECTS, 'sendBackward'],
    ['back', 'Send to back', 'arrange', 'arr-back', OBJECTS, 'back'],
    ['align-left', 'Align left', 'arrange', 'arr-align-left', OBJECTS, 'alignLeft'],
    ['align-center', 'Align centre', 'arrange', 'arr-align-center', OBJECTS, 'alignCenter'],
    ['align-right', 'Align right', 'arrange', 'arr-align-right', OBJECTS, 'alignRight'],
    ['align-top', 'Align top', 'arrange', 'arr-align-top', OBJECTS, 'valignTop'],
    ['align-middle', 'Align middle', 'arrange', 'arr-align-middle', OBJECTS, 'valignMiddle'],
    ['align-bottom', 'Align bottom', 'arrange', 'arr-align-bottom', OBJECTS, 'valignBottom'],
    ['group', 'Group', 'arrange', 'arr-group', OBJECTS, 'groupObjects'],
    ['ungroup', 'Ungroup', 'arrange', 'arr-ungroup', OBJECTS, 'ungroupObjects'],
    ['rotate-left', 'Rotate left', 'arrange', 'arr-rot-left', OBJECTS, 'rotateLeft'],
    ['rotate-right', 'Rotate right', 'arrange', 'arr-rot-right', OBJECTS, 'rotateRight'],
    ['flip-h', 'Flip horizontal', 'arrange', 'arr-flip-h', OBJECTS, 'flipHorizontal'],
    ['flip-v', 'Flip vertical', 'arrange', 'arr-flip-v', OBJECTS, 'flipVertical'],
    ['element-delete', 'Delete', 'home', 'insp-delete', OBJECTS, 'trash'],
    ['shape-action', 'Action…', 'format', 'btn-shape-action', ['shape'], 'arrow'],
    ['pic-replace', 'Replace picture…', 'format', 'pic-replace', ['image'], 'image'],
    ['pic-alt', 'Alt text…', 'format', 'pic-alt', ['image'], 'altText'],
    ['pic-action', 'Action…', 'format', 'btn-pic-action', ['image'], 'arrow'],
    ['row-after', 'Add row', 'format', 'tbl-row-after', ['table'], 'rowBelow'],
    ['col-after', 'Add column', 'format', 'tbl-col-after', ['table'], 'columnRight'],
    ['row-delete', 'Delete last row', 'format', 'tbl-row-del', ['table'], 'deleteRow'],
    ['col-delete', 'Delete last column', 'format', 'tbl-col-del', ['table'], 'deleteColumn'],
    ['header-row', 'Header row', 'format', 'tbl-header', ['table'], 'header'],
  ];

  const COMMANDS = Object.freeze(ROWS.map(([id, label, tab, control, contexts, icon]) => Object.freeze({
    id, label, tab, control, phone: true, contexts: Object.freeze(contexts.slice()), icon,
  })));

  return Object.freeze({ TABS, COMMANDS, CONTEXTS });
})();
