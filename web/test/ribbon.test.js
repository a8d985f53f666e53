// The ribbon's pure parts: the icon set's names and drawing rules, the chart type drawings, which
// contextual tab a selection shows, and the controls that wait for a module; and the page's tab strip.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts, WEB_DIR } = require('./load.js');

const ctx = loadScripts(['shell/icons.js', 'ribbon-icons.js', 'ribbon.js']);
const Icons = ctx.get('Icons');
const Ribbon = ctx.get('Ribbon');

test('the icon set: its 152 names, each drawn in the ribbon\'s one style, and the colour tools\' bars', () => {
  assert.strictEqual(Icons.NAMES.length, 152);
  assert.deepStrictEqual(Object.keys(Icons.ICONS), [...Icons.NAMES]);
  const wrapper = /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">.*<\/svg>$/s;
  for (const name of Icons.NAMES) {
    const drawing = Icons.ICONS[name];
    assert.match(drawing, wrapper, name);
    // Only the current colour, or a colour bar that the tool repaints.
    const colours = [...drawing.matchAll(/(?:fill|stroke)="(#[0-9a-f]+)"/gi)].map((m) => m[0]);
    if (colours.length) assert.ok(/data-colour-bar/.test(drawing), name + ' has a fixed colour: ' + colours);
  }
  for (const name of ['shapeFill', 'shapeOutline']) assert.match(Icons.ICONS[name], /<rect [^>]*data-colour-bar/, name);
  // The shared set's drawing where it has one: the shell and the ribbon never draw one command twice.
  assert.strictEqual(Icons.ICONS.bold, ctx.get('ShellIcons').ICONS.bold);
});

test('chartTypeIcon: the type\'s own drawing, the column family for column and for a type it does not know', () => {
  const rows = [
    ['bar', 'chartTypeBar'], ['line', 'chartTypeLine'], ['area', 'chartTypeArea'], ['pie', 'chartTypePie'],
    ['donut', 'chartTypeDonut'], ['scatter', 'chartTypeScatter'], ['column', 'chartTypes'], ['radar', 'chartTypes'],
    ['', 'chartTypes'], [null, 'chartTypes'], ['Types', 'chartTypes'],
  ];
  for (const [type, name] of rows) assert.strictEqual(Icons.chartTypeIcon(type), Icons.ICONS[name], String(type));
});

test('contextKind: the role first, then a picture or any part of a table', () => {
  const rows = [
    [{ role: 'shape', tagName: 'DIV' }, 'shape'],
    [{ role: 'chart', tagName: 'IMG' }, 'chart'],
    [{ role: 'equation', tagName: 'span' }, 'equation'],
    [{ role: 'table', tagName: 'div' }, 'table'],
    [{ role: 'image', tagName: 'figure' }, 'image'],
    [{ role: 'body', tagName: 'IMG' }, 'image'],
    [{ role: null, tagName: 'TD' }, 'table'],
    ...['th', 'tr', 'thead', 'tbody', 'tfoot', 'caption', 'table'].map((t) => [{ tagName: t }, 'table']),
    [{ role: 'title', tagName: 'H1' }, null],
    [{ tagName: 'div' }, null],
    [{}, null],
    [null, null],
    ['td', null],
  ];
  for (const [selection, kind] of rows) assert.strictEqual(Ribbon.contextKind(selection), kind, JSON.stringify(selection));
});

test('needsMet: every name a control waits for', () => {
  const present = new Set(['DeckCharts', 'DeckTables']);
  const has = (n) => present.has(n);
  const rows = [['', true], ['DeckCharts', true], ['DeckCharts  DeckTables', true], ['DeckCharts DeckScreenshot', false],
    ['DeckScreenshot', false], [undefined, true]];
  for (const [needs, met] of rows) assert.strictEqual(Ribbon.needsMet(needs, has), met, String(needs));
});

test('the buttons given icons name drawings of the set, once each', () => {
  const ids = Ribbon.ICON_BUTTONS.map(([id]) => id);
  assert.strictEqual(new Set(ids).size, ids.length);
  for (const [id, name] of Ribbon.ICON_BUTTONS) assert.ok(Object.prototype.hasOwnProperty.call(Icons.ICONS, name), id + ' → ' + name);
});

test('the page: the tabs in their order with their labels, the contextual tabs hidden with their kinds', () => {
  const html = fs.readFileSync(path.join(WEB_DIR, 'index.html'), 'utf8');
  const tabs = [...html.matchAll(/<button type="button" class="ribbon-tab([^"]*)" data-tab="([^"]+)"([^>]*)>([^<]+)<\/button>/g)]
    .map((m) => [m[2], m[4], /contextual/.test(m[1]) ? (/data-context="([^"]+)"/.exec(m[3]) || [])[1] : null]);
  assert.deepStrictEqual(tabs, [
    ['file', 'File', null], ['home', 'Home', null], ['insert', 'Insert', null], ['design', 'Design', null],
    ['arrange', 'Arrange', null], ['format', 'Format', null], ['animate', 'Animate', null],
    ['transitions', 'Transitions', null], ['show', 'Slide Show', null], ['review', 'Review', null], ['view', 'View', null],
    ['ctx-shape', 'Shape', 'shape'], ['ctx-image', 'Picture', 'image'], ['ctx-table', 'Table', 'table'],
    ['ctx-chart', 'Chart', 'chart'], ['ctx-equation', 'Equation', 'equation'],
  ]);
  // Every tab but File has its panel; ids are unique across the page.
  for (const [tab] of tabs.slice(1)) assert.ok(html.includes(`class="ribbon-panel${tab === 'home' ? ' active' : ''}" data-tab="${tab}"`), tab);
  const ids = [...html.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
  assert.deepStrictEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
});

test('every command the right-click menus share with the ribbon has its control on the page', () => {
  const html = fs.readFileSync(path.join(WEB_DIR, 'index.html'), 'utf8');
  const commands = loadScripts(['deck-commands.js']).get('DeckCommands').COMMANDS;
  // The inspector's controls come with the inspector.
  const missing = Array.from(commands, (c) => c.control).filter((id) => !id.startsWith('insp-') && !html.includes(`id="${id}"`));
  assert.deepStrictEqual(missing, []);
});
