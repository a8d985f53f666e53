// ShellIcons: the 271 names in the set's order, and every drawing kept to the rules of the set: one wrapper,
// the allowed elements, stroke widths, tints, dashes and tilts, and no colour but the current one.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['shell/icons.js']);
const S = ctx.get('ShellIcons');

const NAMES = `cut copy paste more bold italic underline strike painter clear alignLeft alignCenter alignRight justify
indentMore indentLess bullets numbering lineHeight newSlide duplicate trash image text link table chart shape elements front
back up down chevronDown fileNew fileOpen closeFile folderOpen fileImport folderExport filePdf filePptx recents playFromStart
playFromHere presenterView rehearse narrationAdd narrationRecord narrationStop narrationTime narrationRemove clearTimings
stream streamStop join facilitatorAdd facilitatorEdit facilitatorRemove styleTitle heading1 heading2 heading3 body quote
codeBlock superscript subscript firstLine altText pageBreak pageSetup margins orientation columns header footer pageNumber
footnote ruler spacing hr find replace wordCount zoomIn zoomOut pan zoomLayer fullExtent mapHome map identify select
clearSelection print theme open newDoc exportPdf toc tocPage citation bibliography footnoteMark endnote present save undo
redo refresh check external restore star markRead markUnread tag folder attach rename colour deleteForever emptyTrash
selectAll pastePlain hideRows fillDown rowAbove rowBelow columnLeft tableAdd columnRight deleteRow deleteColumn cellMerge
cellSplit rowHeader sortAsc sortDesc sum fx filter fillColour textColour percent currency decimalMore decimalLess freeze
headings gridlines formulaBar sheetAdd csvExport xlsxExport goToEnd commentAdd trackChanges rejectChange acceptAll rejectAll
comments average countHash minimum maximum fnMath fnLogical fnText fnDate recalcSheet recalcBook help borders valignTop
valignMiddle valignBottom wrapText mergeCentre commaStyle sortFilter filterClear filterOptions dropdownList chartTypes layout
resetSlide fontGrow fontShrink shapes arrange pictureAlignLeft pictureAlignCenter pictureAlignRight pictureEarlier
pictureLater pictureDelete tableDelete keepTogether keepWithNext oddEvenPages marginGuides ribbonBottom spelling language
acceptChange commentPrevious commentNext changePrevious changeNext commentDelete showFinal objLeft objCentre objRight objTop
objMiddle objBottom distributeH distributeV groupObjects ungroupObjects bringForward sendBackward rotateLeft rotateRight
flipHorizontal flipVertical lockAspect selectionPane shapeFill shapeOutline section pageFirst pagePrevious pageNext pageLast
locationBack locationForward hand selectAnnotation fitPage fitWidth actualSize thumbnails bookmark highlighter pen eraser
textBox line arrow rectangle ellipse opacity lineWidth singlePage twoPages pagedScroll continuousScroll readingMode
fullScreen dimPage formFields fieldPrevious fieldNext requiredCheck sign signatures certificate`.split(/\s+/);

const WRAPPER = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="16" height="16" fill="none" '
  + 'stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">';
const ELEMENTS = new Set(['path', 'rect', 'circle', 'ellipse', 'g']);
const ALLOWED = {
  'stroke-width': new Set(['1', '1.4', '1.5', '1.6', '3', '3.5']),
  'fill-opacity': new Set(['0.12', '0.15', '0.25', '0.35']),
  opacity: new Set(['0.4']),
  'stroke-dasharray': new Set(['1 2', '1 3', '2 2', '2 3', '3 2', '3 3']),
  transform: /^rotate\(-?12 [\d.]+ [\d.]+\)$/,
  fill: new Set(['currentColor', 'none']),
  stroke: new Set(['none', 'currentColor']),
};
const SHAPE_ATTRS = new Set(['d', 'x', 'y', 'width', 'height', 'rx', 'ry', 'cx', 'cy', 'r']);

test('271 names, in the set\'s order', () => {
  assert.strictEqual(NAMES.length, 271);
  assert.deepStrictEqual(Object.keys(S.ICONS), NAMES);
  assert.strictEqual(ctx.get('Icons'), S, 'the general name is the shared set until the ribbon set loads');
});

test('every drawing keeps the rules of the set', () => {
  for (const [name, markup] of Object.entries(S.ICONS)) {
    assert.ok(markup.startsWith(WRAPPER) && markup.endsWith('</svg>'), name);
    const body = markup.slice(WRAPPER.length, -'</svg>'.length);
    const tags = [...body.matchAll(/<(\/?)([a-z]+)([^>]*?)(\/?)>/g)];
    assert.ok(tags.length > 0, name);
    assert.strictEqual(body.replace(/<[^>]*>/g, ''), '', name + ': nothing but elements');
    for (const [, , tag, attrs] of tags) {
      assert.ok(ELEMENTS.has(tag), `${name}: <${tag}>`);
      for (const [, key, value] of attrs.matchAll(/([a-z-]+)="([^"]*)"/g)) {
        if (SHAPE_ATTRS.has(key)) continue;
        if (key === 'fill' && value === '#c23049' || key === 'data-colour-bar') {
          assert.ok(name === 'shapeFill' || name === 'shapeOutline', `${name}: fixed colour`);
          continue;
        }
        const rule = ALLOWED[key];
        assert.ok(rule, `${name}: ${key}`);
        assert.ok(rule instanceof RegExp ? rule.test(value) : rule.has(value), `${name}: ${key}="${value}"`);
      }
    }
  }
});

test('the telling drawings, given whole', () => {
  const body = (name) => S.ICONS[name].slice(WRAPPER.length, -'</svg>'.length);
  assert.strictEqual(body('chevronDown'), '<path d="m6 9 6 6 6-6"/>');
  assert.strictEqual(body('check'), '<path d="m5 12 5 5 9-10"/>');
  assert.strictEqual(body('more'), [5, 12, 19].map((x) => `<circle cx="${x}" cy="12" r="1.6" fill="currentColor" stroke="none"/>`).join(''));
  for (const name of ['shapeFill', 'shapeOutline']) {
    assert.ok(body(name).endsWith('<rect x="3" y="20" width="18" height="3" rx="0.5" fill="#c23049" stroke="none" data-colour-bar="true"/>'), name);
  }
});
