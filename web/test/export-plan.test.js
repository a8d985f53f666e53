// The export plan and its report lines, on the shapes the exporter hands it.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const page = loadScripts(['slide-size.js', 'animations.js', 'slide-describe.js', 'slide-scan.js', 'export-plan.js']);
const Plan = page.get('ExportPlan');
const SlideScan = page.get('SlideScan');
const plain = (v) => JSON.parse(JSON.stringify(v));
const texts = (lines) => lines.map((l) => l.text);

test('a written slide takes the deck values of its own index, not of its position', () => {
  // Deck slide 3 of 4 was given up on: written are deck slides 0, 1 and 3.
  const slides = [{ index: 0, transition: 'fade' }, { index: 1, transition: null }, { index: 3, transition: 'push-left' }];
  const plan = Plan.build({ storedSize: null, slides, lengths: [1000, 2000, 3000, 4000], hidden: [3],
    sections: ['Intro', 'Intro', 'Middle', 'End'] });
  assert.deepEqual(plain(plan), { slideInches: null, transitions: ['fade', null, 'push-left'], advanceMs: [1000, 2000, 4000] });
  assert.deepEqual(slides.map((s) => [s.hidden, s.section]), [[false, 'Intro'], [false, 'Intro'], [true, 'End']]);
});

test('plan inputs a deck may not have', () => {
  const cases = [
    ['no narration: a null per written slide', { lengths: [] }, [null, null]],
    ['a slide without an index goes by its position', { lengths: [5, 6], slides: [{ transition: 'fade' }, { index: 1 }] }, [5, 6]],
    ['a hidden set works as a list does', { lengths: [1, 2], hidden: new Set([1]) }, [1, 2]],
  ];
  for (const [what, over, advance] of cases) {
    const slides = over.slides || [{ index: 0 }, { index: 1 }];
    const plan = Plan.build({ storedSize: null, slides, hidden: [], sections: [], ...over });
    assert.deepEqual(plain(plan.advanceMs), advance, what);
    assert.ok(slides.every((s) => s.section === null), what);
  }
  const hidden = [{ index: 0 }, { index: 1 }];
  Plan.build({ slides: hidden, hidden: new Set([1]) });
  assert.deepEqual(hidden.map((s) => s.hidden), [false, true]);
});

test('the page in inches comes from the stored size', () => {
  assert.equal(Plan.pageFor(null), null);
  const wide = Plan.pageFor({ mode: 'fixed', preset: 'custom', width: 1024, height: 768 });
  assert.deepEqual(plain(wide), { w: 10, h: 7.5 });
});

test('report lines: one per kind, counts and slide numbers in words', () => {
  const cases = [
    ['one slide given up on', { gaveUp: [2] }, ['Slide 3 could not be read and is not in the file.']],
    ['several', { gaveUp: [1, 4, 6] }, ['Slides 2, 5, 7 could not be read and are not in the file.']],
    ['stopped by the budget', { stopped: { reason: 'budget', at: 3 }, notReached: [3, 4] },
      ['The export stopped (out of time) after 3 slides; slides 4, 5 were not read.']],
    ['cancelled at the last', { stopped: { reason: 'cancelled', at: 1 }, notReached: [] },
      ['The export stopped (cancelled) after 1 slide; nothing was left.']],
    ['objects with their slides', { failed: [{ slide: 1 }, { slide: 1 }, { slide: 4 }] },
      ['3 objects could not be written (slides 2, 5).']],
    ['one object, slide unknown', { failed: [{}] }, ['1 object could not be written.']],
    ['pictured slides', { pictured: [0] }, ['Slide 1 could not be read as objects and is written as one picture each.']],
    ['degraded codes, known and not', { degraded: { 'equation-source': 2, 'rotation-lost': 1, wobble: 3 } }, [
      '2 equations are written as source text, not as maths.',
      '1 rotated object is written upright (skewed, mirrored and SVG objects, and anything inside a rotated group, cannot be turned yet).',
      '3 wobbles written in a plainer form.']],
    ['pictures, whole slides left out', { byReason: { 'svg-picture': 1, 'empty-element': 2, 'slide-picture': 4, blob: 2 } },
      ['Kept as pictures, not editable shapes: 1 drawing, 2 boxes with no text, 2 blobs.']],
    ['dropped', { droppedBy: { audio: 1, 'image-not-loaded': 2, gizmo: 1 } },
      ['Not written at all: 1 audio, 2 pictures that did not load, 1 gizmo.']],
  ];
  for (const [what, stats, want] of cases) assert.deepEqual(texts(Plan.lines(stats)), want, what);
  const all = Plan.lines({ gaveUp: [0], stopped: { reason: 'budget', at: 2 }, notReached: [], failed: [{}], pictured: [1],
    degraded: { x: 1 }, byReason: { 'svg-picture': 1 }, droppedBy: { audio: 1 } });
  assert.deepEqual(all.map((l) => l.id), ['gave-up', 'stopped', 'failed', 'pictured', 'degraded:x', 'pictures', 'dropped']);
});

test('what the slide scan already says is not said twice', () => {
  const scan = SlideScan.emptyTotal();
  SlideScan.add(scan, 1, { rows: { canvas: 2, audio: 1 }, other: {} });
  const lines = Plan.lines({ byReason: { 'canvas-picture': 2, 'svg-picture': 1 }, droppedBy: { audio: 1, 'embedded-frame': 1 }, slideScan: scan });
  const said = texts(lines);
  assert.ok(said.includes('Kept as pictures, not editable shapes: 1 drawing.'), said.join('\n'));
  assert.ok(said.includes('Not written at all: 1 embedded frames.'), said.join('\n'));
  assert.ok(said.some((t) => t.startsWith('Canvases drawn by a script') && t.includes('on slide 1')), said.join('\n'));
  // Without the scan's canvas line the canvases are named among the pictures.
  assert.deepEqual(texts(Plan.lines({ byReason: { 'canvas-picture': 2 } })), ['Kept as pictures, not editable shapes: 2 canvases.']);
});

test('kept animation lines come only from slides whose animations were rewritten', () => {
  const cases = [
    ['losses alone say nothing', { animationsLost: { exits: 2, paths: 1 } }, []],
    ['changed, with losses in order', { animationsChanged: [1], animationsLost: { exits: 2, paths: 1, restarted: 1 } }, [
      'On 1 slide an animation was changed here, so the animations are written from the deck, not as PowerPoint had them.',
      'Not in the file from those slides, since Vine cannot play them: 2 exits and 1 motion path.',
      '1 entrance that waited for a click or came in a paragraph at a time now plays on its own when the slide opens.']],
    ['dropped, every loss', { animationsDropped: [0, 2], animationsLost: { exits: 1, emphasis: 2, paths: 3, other: 1, restarted: 2 } }, [
      'On 2 slides a shape PowerPoint animated was changed, so the animations are written from the deck, not as PowerPoint had them.',
      'Not in the file from those slides, since Vine cannot play them: 1 exit, 2 emphasis effects, 3 motion paths and 1 other effect.',
      '2 entrances that waited for a click or came in a paragraph at a time now play on their own when the slide opens.']],
  ];
  for (const [what, report, want] of cases) assert.deepEqual(texts(Plan.keptAnimationLines(report)), want, what);
});
