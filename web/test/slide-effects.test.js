// SlideEffects: the EFFECTS block of a slide, the preview's decorated copy, the galleries' items, labels of
// stored transitions, the selection's current effect, and Apply to All over the browser's stand-in deck.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const page = loadScripts(['sections.js', 'text-scan.js', 'slide-blocks.js', 'slide-fields.js', 'deckio.js',
  'transitions.js', 'animations.js', 'slide-effects.js']);
const E = page.get('SlideEffects');
const T = page.get('Transitions');
const A = page.get('Animations');
const DeckIO = page.get('DeckIO');
const plain = (v) => JSON.parse(JSON.stringify(v));

test('effectsCssFor: the transition, with the imported duration, then the animations of the body', () => {
  const body = '<h1 data-qv-anim="rise">a</h1><p data-qv-anim="pulse">b</p>';
  assert.strictEqual(E.effectsCssFor('fade', body, null), T.cssFor('fade') + '\n' + A.cssForNames(['rise', 'pulse']));
  assert.strictEqual(E.effectsCssFor('fade', '', { retained: true, durationMs: 700 }), T.cssFor('fade', '0.7s'));
  assert.strictEqual(E.effectsCssFor(null, body, null), A.cssForNames(['rise', 'pulse']));
  assert.strictEqual(E.effectsCssFor('none', '<p>plain</p>', null), '');
});

test('withEffects decorates the preview copy in the one right place', () => {
  const css = 'X';
  const block = '\n/* === QUORVINE EFFECTS === */\nX\n/* === END EFFECTS === */\n';
  const rows = [
    ['<html><head><style id="s">a{}</style><style>b{}</style></head></html>', `<html><head><style id="s">${block}a{}</style><style>b{}</style></head></html>`],
    ['<html><head><title>t</title></head><body></body></html>', `<html><head><title>t</title><style>${block}</style></head><body></body></html>`],
    ['<p>bare</p>', `<style>${block}</style><p>bare</p>`],
    ['<html><head><stylish></stylish></head></html>', `<html><head><stylish></stylish><style>${block}</style></head></html>`],
  ];
  for (const [html, want] of rows) assert.strictEqual(E.withEffects(html, css), want, html);
  assert.strictEqual(E.withEffects('<p>x</p>', ''), '<p>x</p>');
});

test('gallery items: one tile per effect named after its first direction, entrances then emphases', () => {
  const items = plain(E.transitionItems());
  assert.deepStrictEqual(items.map((i) => [i.effect, i.first, i.name]), [
    ['none', 'none', 'None'], ['fade', 'fade', 'Fade'], ['dissolve', 'dissolve', 'Dissolve'], ['push', 'push-left', 'Push'],
    ['wipe', 'wipe-left', 'Wipe'], ['split', 'split-h', 'Split horizontal'], ['blinds', 'blinds-h', 'Blinds horizontal'],
    ['box', 'box', 'Box'], ['zoom', 'zoom-in', 'Zoom in'], ['flip', 'flip', 'Flip']]);
  assert.deepStrictEqual(items.filter((i) => i.approximate).map((i) => [i.first, i.pdfStyle]), [['zoom-in', 'Fly'], ['flip', 'Fade']]);
  const anims = plain(E.animationItems());
  assert.strictEqual(anims.length, 24);
  assert.deepStrictEqual([anims[0], anims[18]], [{ id: 'fade-in', name: 'Fade in', category: 'Entrance', fx: 'a:fade-in' },
    { id: 'pulse', name: 'Pulse', category: 'Emphasis', fx: 'a:pulse' }]);
  const css = E.galleryCss();
  assert.ok(css.includes('[data-qv-fx="t:dissolve"]:hover .transition-demo { animation: qv-t-dissolve 0.9s steps(12, end) both }'));
  assert.ok(css.includes('[data-qv-fx="a:stretch"]:hover .animation-demo { animation: qv-a-stretch 0.9s both; transform-origin: left center }'));
  assert.ok(!css.includes('t:none'));
  assert.strictEqual((css.match(/@keyframes/g) || []).length, 22 + 24);
});

test('a stored transition the select does not offer keeps a label of its own', () => {
  const rows = [['pptx:vortex|fade', 'PowerPoint vortex (imported)'], ['pptx:ripple', 'PowerPoint ripple (imported)'],
    ['slide-left', 'Push from left'], ['cover-top', 'Cover from top (hidden)'], ['uncover', 'uncover (not in this build)']];
  for (const [value, want] of rows) assert.strictEqual(E.storedValueLabel(value), want, value);
  assert.deepStrictEqual([E.isUnplayable('pptx:ripple'), E.isUnplayable('pptx:vortex|fade'), E.isUnplayable('fade')], [true, false, false]);
});

test('the current effect of a selection is read from its start tag', () => {
  const rows = [['<div data-qv-anim="rise" class="x">', 'rise'], ["<p data-qv-anim='SLIDE-IN'>", 'fly-in-left'],
    ['<p class="a qv-anim-bogus qv-anim-zoom-in">', 'zoom-in'], ['<p class="qv-anim-slide-in">', 'fly-in-left'],
    ['<p data-qv-anim="nope" class="qv-anim-rise">', 'rise'], ['<p onclick="animate()">', null], ['<p>', null], [null, null]];
  for (const [tag, want] of rows) assert.strictEqual(E.animationOfTag(tag), want, String(tag));
});

test('Apply to All gives every slide the transition and keeps each slide\'s own animations', async () => {
  const slide = (body) => `<!DOCTYPE html><html><head><style>.a{}</style></head><body>${body}</body></html>`;
  DeckIO.seed({ slides: [
    { title: 'One', html: slide('<h1 data-qv-anim="rise">One</h1>'), notes: 'say hello' },
    { title: 'Two', html: slide('<h1 data-qv-anim="pulse">Two</h1><p data-qv-anim="fade-in">x</p>') },
    { title: 'Three', html: slide('<h1>Three</h1>'), transition: 'pptx:vortex|fade' },
  ] });
  const got = await E.applyToAll(DeckIO.invoke, 'push-bottom');
  assert.deepStrictEqual(plain(got), { ok: true, message: 'Transition applied to all slides' });
  const slides = JSON.parse(DeckIO.digest()).slides;
  assert.deepStrictEqual(slides.map((s) => [s.title, s.notes, s.transition]),
    [['One', 'say hello', 'push-bottom'], ['Two', null, 'push-bottom'], ['Three', null, 'push-bottom']]);
  const push = T.cssFor('push-bottom');
  assert.deepStrictEqual(slides.map((s) => s.effectsCss), [push + '\n' + A.cssForNames(['rise']),
    push + '\n' + A.cssForNames(['fade-in', 'pulse']), push]);

  assert.deepStrictEqual(plain(await E.applyToAll(DeckIO.invoke, 'pptx:vortex|fade')),
    { ok: false, error: 'Choose a supported transition before applying it to all slides.' });
  const failing = async (cmd, args) => {
    if (cmd === 'save_slide' && args.index === 1) throw 'Slide index 1 out of range';
    return DeckIO.invoke(cmd, args);
  };
  assert.deepStrictEqual(plain(await E.applyToAll(failing, 'fade')), { ok: false, error: 'Failed to apply transition: Slide index 1 out of range' });
  assert.strictEqual(JSON.parse(DeckIO.digest()).slides[2].transition, 'push-bottom', 'the loop stops at the failure');
});
