// The command registry, the generic registry-menu builder and the editor's per-place menus.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['shell/icons.js', 'shell/registry-menu.js', 'deck-commands.js', 'deck-menu.js']);
const R = ctx.get('RegistryMenu');
const C = ctx.get('DeckCommands');
const D = ctx.get('DeckMenu');
const ICONS = ctx.get('ShellIcons').ICONS;

// What a person reads: labels, "/" for a separator, submenus as "Name › (a, b)", marks for state.
function read(items) {
  return Array.from(items, (i) => {
    if (i.separator) return '/';
    let s = i.label;
    if (i.submenu) s += ' › (' + read(i.submenu).join(', ') + ')';
    if (i.shortcut) s += ' [' + i.shortcut + ']';
    if (i.disabled) s += ' {' + i.disabled + '}';
    if (i.checked) s += ' ✓';
    if (i.danger) s += ' !';
    return s;
  });
}

function recorder(extra) {
  const calls = [];
  const names = ['run', 'newSlide', 'duplicate', 'moveUp', 'moveDown', 'addSection', 'remove', 'cut', 'copy', 'paste',
    'selectAll', 'editText', 'selectParent'];
  const act = { calls };
  for (const n of names) act[n] = (...a) => calls.push([n, ...a]);
  return Object.assign(act, extra);
}

test('the registry: 42 commands, each with a control, its places and a drawing of the shared set', () => {
  assert.strictEqual(C.COMMANDS.length, 42);
  assert.deepStrictEqual([...C.CONTEXTS], ['slide', 'shape', 'text', 'table', 'image']);
  assert.deepStrictEqual(Array.from(C.TABS, (t) => t.id), ['home', 'insert', 'arrange', 'format']);
  const ids = new Set();
  for (const c of C.COMMANDS) {
    assert.ok(!ids.has(c.id), c.id);
    ids.add(c.id);
    assert.strictEqual(c.phone, true);
    assert.ok(C.TABS.some((t) => t.id === c.tab), c.id);
    assert.ok(c.contexts.every((p) => C.CONTEXTS.includes(p)), c.id);
    assert.ok(Object.prototype.hasOwnProperty.call(ICONS, c.icon), c.icon);
  }
  const byId = Object.fromEntries(C.COMMANDS.map((c) => [c.id, c]));
  assert.strictEqual(byId.forward.control, 'arr-down');
  assert.strictEqual(byId.backward.control, 'arr-up');
  assert.strictEqual(byId['element-delete'].control, 'insp-delete');
});

const REG = [
  { id: 'paste', label: 'Paste', phone: true, contexts: ['shape', 'table'], icon: 'paste' },
  { id: 'bold', label: 'Bold', phone: true, contexts: ['text'], icon: 'bold' },
  { id: 'row-after', label: 'Add row', phone: true, contexts: ['table'], icon: 'rowBelow' },
  { id: 'everywhere', label: 'Anywhere', phone: true, contexts: ['any'], icon: 'star' },
  { id: 'desk', label: 'Desk only', phone: false, contexts: ['any'], icon: 'star' },
  { id: 'dup', label: 'First', phone: true, contexts: ['text'], icon: 'copy' },
  { id: 'dup', label: 'Second', phone: true, contexts: ['text'], icon: 'cut' },
];

test('sections: commands outside their places drop, empty sections leave no separator', () => {
  const spec = [['paste'], ['bold'], [], ['row-after']];
  const cases = [
    ['table', ['Paste', '/', 'Add row']],
    ['text', ['Bold']],
    ['shape', ['Paste']],
  ];
  for (const [context, want] of cases) assert.deepStrictEqual(read(R.build({ registry: REG, context, spec, act: {} })), want, context);
  assert.deepStrictEqual(read(R.build({ registry: REG, context: 'text', spec: [[null, false, 'paste', 'bold', 'nope']], act: {} })), ['Bold']);
  assert.strictEqual(R.serves(REG[3], 'slide'), true);
  assert.strictEqual(R.serves(REG[0], 'text'), false);
});

test('phone false is left out unless every command is asked for; the later of two ids counts', () => {
  const spec = [['desk', 'everywhere', 'dup']];
  assert.deepStrictEqual(read(R.build({ registry: REG, context: 'text', spec, act: {} })), ['Anywhere', 'Second']);
  assert.deepStrictEqual(read(R.build({ registry: REG, context: 'text', spec, act: {}, all: true })), ['Desk only', 'Anywhere', 'Second']);
});

test('registry items: label and icon from the registry, state from the caller, overrides laid over', () => {
  const act = recorder({
    blocked: (id) => (id === 'paste' ? 'Nothing to paste.' : undefined),
    active: (id) => id === 'row-after',
  });
  const items = R.build({ registry: REG, context: 'table', spec: [['paste', 'row-after', { command: 'everywhere', label: 'Delete table', danger: true }]], act });
  assert.deepStrictEqual(read(items), ['Paste {Nothing to paste.}', 'Add row ✓', 'Delete table !']);
  assert.strictEqual(items[0].icon, 'paste');
  assert.strictEqual(items[1].disabled, false);
  assert.ok(!('checked' in items[0]), 'an inactive command is a plain item');
  assert.ok(!('command' in items[2]));
  items[1].action();
  assert.deepStrictEqual(act.calls, [['run', 'row-after']]);
  // Without blocked and active: enabled plain items.
  const bare = R.build({ registry: REG, context: 'table', spec: [['paste']], act: {} });
  assert.strictEqual(bare[0].disabled, false);
  assert.ok(!('checked' in bare[0]));
  bare[0].action(); // no run: nothing happens
});

test('groups hold only what applies, and vanish when nothing does; own items pass through as they are', () => {
  const own = { label: 'Mine', action() {} };
  const spec = [[{ group: 'Mixed', icon: 'text', commands: ['bold', 'row-after'] }, { group: 'None', icon: 'x', commands: ['row-after'] }, { item: own }]];
  const items = R.build({ registry: REG, context: 'text', spec, act: { active: () => true, blocked: () => 'no' } });
  assert.deepStrictEqual(read(items), ['Mixed › (Bold {no} ✓)', 'Mine']);
  assert.strictEqual(items[0].icon, 'text');
  assert.ok(!items[0].disabled && !items[0].checked, 'a group item is never disabled or ticked itself');
  assert.strictEqual(items[1], own);
});

const build = (facts, act) => D.build(C.COMMANDS, facts, act || recorder());

test('the menus as a person sees them', () => {
  const all = recorder();
  const cases = [
    [{ context: 'slide' }, ['New slide [Mod+M]', 'Duplicate', 'Move Up', 'Move Down', '/', 'Add section here', '/', 'Delete slide !']],
    [{ context: 'slides' }, ['New slide [Mod+M]']],
    [{ context: 'text', selected: true }, ['Cut [Mod+X]', 'Copy [Mod+C]', 'Paste [Mod+V]', '/',
      'Font › (Bold [Mod+B], Italic [Mod+I], Underline [Mod+U], Strikethrough, Bigger text, Smaller text)',
      'Paragraph › (Align left, Align centre, Align right, Bulleted or numbered, Decrease indent, Increase indent)',
      'Link', '/', 'Select All [Mod+A]']],
    [{ context: 'shape', hasSelection: true }, ['Edit text', 'Select parent element', '/', 'Cut', 'Copy', 'Paste', '/',
      'Order › (Bring to front, Bring forward, Send backward, Send to back)',
      'Align › (Align left, Align centre, Align right, Align top, Align middle, Align bottom)',
      'Rotate and flip › (Rotate left, Rotate right, Flip horizontal, Flip vertical)', 'Group', 'Ungroup', '/',
      'Action…', '/', 'Delete shape !']],
    [{ context: 'table', hasSelection: true }, ['Edit text', 'Select parent element', '/', 'Cut', 'Copy', 'Paste', '/',
      'Add row', 'Add column', 'Delete last row', 'Delete last column', 'Header row', '/',
      'Order › (Bring to front, Bring forward, Send backward, Send to back)',
      'Align › (Align left, Align centre, Align right, Align top, Align middle, Align bottom)',
      'Rotate and flip › (Rotate left, Rotate right, Flip horizontal, Flip vertical)', 'Group', 'Ungroup', '/',
      'Delete table !']],
    [{ context: 'image', hasSelection: true }, ['Select parent element', '/', 'Cut', 'Copy', 'Paste', '/',
      'Replace picture…', 'Alt text…', '/',
      'Order › (Bring to front, Bring forward, Send backward, Send to back)',
      'Align › (Align left, Align centre, Align right, Align top, Align middle, Align bottom)',
      'Rotate and flip › (Rotate left, Rotate right, Flip horizontal, Flip vertical)', 'Group', 'Ungroup', '/',
      'Action…', '/', 'Delete picture !']],
  ];
  for (const [facts, want] of cases) assert.deepStrictEqual(read(build(facts, all)), want, facts.context);
  // No context is the shape menu.
  assert.deepStrictEqual(read(build({ hasSelection: true }, all)), read(build({ context: 'shape', hasSelection: true }, all)));
});

test('reasons: a one-slide deck, no text selected, nothing selected on the slide', () => {
  assert.deepStrictEqual(read(build({ context: 'slide', first: true, last: true, hasSection: true })).slice(2, 6),
    ['Move Up {This is the first slide.}', 'Move Down {This is the last slide.}', '/', 'Add section here {This slide already opens a section.}']);
  assert.deepStrictEqual(read(build({ context: 'text', selected: false })).slice(0, 3),
    ['Cut [Mod+X] {Select some text first.}', 'Copy [Mod+C] {Select some text first.}', 'Paste [Mod+V]']);
  assert.deepStrictEqual(read(build({ context: 'shape', hasSelection: false })).slice(0, 2),
    ['Edit text {Click an element on the slide first.}', 'Select parent element {Click an element on the slide first.}']);
});

test('items carry their operations: own items call theirs, registry items click through run', () => {
  const act = recorder();
  const slide = build({ context: 'slide' }, act);
  for (const i of slide) if (i.action) i.action();
  const text = build({ context: 'text', selected: true }, act);
  text[0].action();
  text[text.length - 1].action();
  text[4].submenu[0].action();
  const shape = build({ context: 'shape', hasSelection: true }, act);
  shape[0].action();
  shape[1].action();
  shape[shape.length - 1].action();
  shape[7].submenu[1].action();
  assert.deepStrictEqual(act.calls.map((c) => c.join(':')), [
    'newSlide', 'duplicate', 'moveUp', 'moveDown', 'addSection', 'remove',
    'cut', 'selectAll', 'run:bold',
    'editText', 'selectParent', 'run:element-delete', 'run:forward',
  ]);
  // The editor's own blocked and active answers reach the registry items.
  const blocked = build({ context: 'shape', hasSelection: true }, recorder({ blocked: (id) => (id === 'group' ? 'This is not available here.' : false), active: (id) => id === 'front' }));
  assert.ok(read(blocked).includes('Group {This is not available here.}'));
  assert.strictEqual(blocked[7].submenu[0].checked, true);
});

test('every drawing a menu names is in the shared set', () => {
  const names = [];
  const walk = (items) => items.forEach((i) => { if (i.icon) names.push(i.icon); if (i.submenu) walk(i.submenu); });
  for (const context of ['slide', 'slides', 'text', 'shape', 'table', 'image']) walk(build({ context, hasSelection: true, selected: true }));
  for (const n of names) assert.ok(Object.prototype.hasOwnProperty.call(ICONS, n), n);
});
