// DeckNames: objects are named by what they are on the slide, from one table.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const DeckNames = loadScripts(['deck-names.js']).get('DeckNames');

test('objects are named by role first, then by tag', () => {
  const cases = [
    // [tag, role, name]
    ['div', 'chart', 'Chart'],
    ['div', null, 'Box'],
    ['div', '', 'Box'],
    ['img', null, 'Picture'],
    ['H1', null, 'Heading'],
    ['h4', undefined, 'Subheading'],
    ['TD', null, 'Cell'],
    ['canvas', null, '3D view'],
    ['my-widget', null, 'Group'],
    ['x-card', 'eyebrow', 'Small heading'],
    ['div', 'pull_quote', 'Pull quote'],
    ['div', 'call--to---action', 'Call to action'],
    ['div', '_side-note_', 'Side note'],
    ['div', 'KPI-tile', 'KPI tile'],
    // A role of nothing but separators says nothing: the tag names it.
    ['p', '--', 'Text'],
    // Names that are properties of every object are not table entries.
    ['constructor', null, 'Group'],
    ['div', 'toString', 'ToString'],
  ];
  for (const [tag, role, name] of cases) assert.strictEqual(DeckNames.friendly(tag, role), name, `${tag} / ${role}`);
});

