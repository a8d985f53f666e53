// What a streamed room cannot see, found in rendered slides: one table of slides, scanned by StreamEffects
// and by the show bridge inside the slide's own frame, which must agree with the table and so each other.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const slide = (css, body, script = '') => '<!DOCTYPE html><html><head><style>' + css + '</style></head><body>' + body
  + (script ? '<script>' + script + '</script>' : '') + '</body></html>';
const counts = (hover, active, focus, pointer, selectors) => ({ hover, active, focus, pointer, selectors });

const CASES = [
  ['a hover rule on an element the slide has', slide('.card:hover { color: red }', '<div class="card">x</div>'),
    counts(1, 0, 0, 0, ['.card:hover'])],
  ['a rule for a component the slide does not use', slide('.menu:hover { color: red } .tab:active { color: red }', '<p>x</p>'),
    counts(0, 0, 0, 0, [])],
  ['inside media and supports rules', slide('@media (min-width: 1px) { @supports (display: grid) { .b:active { color: red } } }', '<b class="b">x</b>'),
    counts(0, 1, 0, 0, ['.b:active'])],
  ['the three focus forms, the longer one counted once', slide('input:focus-visible { outline: 0 } form:focus-within { color: red } a:focus { color: red }',
    '<form><input></form><a href="#">x</a>'), counts(0, 0, 3, 0, ['input:focus-visible', 'form:focus-within', 'a:focus'])],
  ['hover and press in one selector', slide('.row:hover .cell:active { color: red }', '<div class="row"><span class="cell">x</span></div>'),
    counts(1, 1, 0, 0, ['.row:hover .cell:active'])],
  ['nothing left, or nothing valid, once stripped', slide(':hover { color: red } p:not(:hover) { color: red }', '<p>x</p>'),
    counts(0, 0, 0, 0, [])],
  ['pointer handlers in scripts and attributes; other events are not', slide('', '<div onmousemove="1">x</div><div onclick="1">y</div>',
    'document.body.addEventListener("mouseenter", () => {}); document.body.addEventListener(`pointerover`, () => {});'
    + ' document.body.addEventListener(\'click\', () => {}); document.body.addEventListener("mouseleave", () => {});'),
  counts(0, 0, 0, 3, [])],
  ['at most eight selectors kept, every rule counted', slide(Array.from({ length: 10 }, (_, i) => `.c${i}:hover { color: red }`).join(' '),
    Array.from({ length: 10 }, (_, i) => `<i class="c${i}">x</i>`).join('')),
  counts(10, 0, 0, 0, Array.from({ length: 8 }, (_, i) => `.c${i}:hover`))],
];

test('StreamEffects and the show bridge find the same effects in the same slides', { timeout: 180000 }, async () => {
  const b = await openBrowser();
  try {
    const page = await b.page('test/browser/fixtures/stream-effects.html');
    await page.waitForFunction(() => typeof window.scanByBridge === 'function' && typeof StreamEffects !== 'undefined');
    for (const [name, html, want] of CASES) {
      const byModule = await page.evaluate((h) => window.scanByModule(h), html);
      const byBridge = await page.evaluate((h) => window.scanByBridge(h), html);
      assert.deepStrictEqual(byModule, want, 'StreamEffects: ' + name);
      assert.deepStrictEqual(byBridge, want, 'bridge: ' + name);
    }
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await b.close();
  }
});
