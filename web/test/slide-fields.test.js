// SlideFields against the shared fixtures of tests/fixtures/slide_fields (one expected text for the back
// end's inject_fields and the page's), and the whole-deck redraw.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts } = require('./load.js');

const page = loadScripts(['slide-blocks.js', 'slide-fields.js']);
const F = page.get('SlideFields');
const FIXTURES = path.resolve(__dirname, '..', '..', 'tests', 'fixtures', 'slide_fields');
const text = (v) => (Array.isArray(v) ? v.join('\n') : v);
// A clock that fails the case when a fixture without `today` reads it.
const noClock = { getUTCDate() { throw new Error('read the clock'); } };

for (const file of fs.readdirSync(FIXTURES).filter((f) => f.endsWith('.json')).sort()) {
  const { cases } = JSON.parse(fs.readFileSync(path.join(FIXTURES, file), 'utf8'));
  test(file, () => {
    for (const c of cases) {
      const now = c.today ? new Date(c.today) : noClock;
      assert.strictEqual(F.injectFields(text(c.html), c.fields, c.index, c.total, now), text(c.expected), c.name);
    }
  });
}

test('a slide read back without its block is the slide it was', () => {
  const html = '<html><body>\n<p>x</p>\n</body></html>';
  const withBlock = F.injectFields(html, { header: 'H', show_slide_number: true }, 1, 3);
  assert.notStrictEqual(withBlock, html);
  assert.strictEqual(F.injectFields(withBlock, null, 1, 3), html);
});

test('refreshAll numbers every slide, skips those that hide the fields, and leaves a deck without fields alone', () => {
  const fields = { show_slide_number: true };
  const slides = [{ html: '<body></body>' }, { html: '<body></body>', hide_fields: true }, { html: '<body></body>' }];
  const out = Array.from(F.refreshAll(slides, fields));
  assert.match(out[0], /"slide-number">1 \/ 3</);
  assert.strictEqual(out[1], '<body></body>');
  assert.match(out[2], /"slide-number">3 \/ 3</);
  const kept = [{ html: out[0] }];
  assert.deepStrictEqual(Array.from(F.refreshAll(kept, null)), [out[0]]);
});

test('the script of a date form writes each form on the viewing device\'s clock, as the back end writes it in UTC', () => {
  const vm = require('node:vm');
  const at = new Date(2026, 0, 5, 0, 5, 9);  // local time, a Monday
  const utcSame = new Date(Date.UTC(2026, 0, 5, 0, 5, 9));
  for (const pattern of F.DATE_PATTERNS) {
    const block = F.fieldsBlock({ show_date: true, date_mode: 'today', date_format: pattern }, 0, 1, utcSame);
    const script = /<script data-qv-generated="fields">(.*)<\/script>/.exec(block)[1];
    const span = { textContent: '', getAttribute: (name) => (name === 'data-qv-date-format' ? pattern : null) };
    class Clock extends Date { constructor() { super(at.getTime()); } }
    vm.runInNewContext(script, { document: { querySelectorAll: () => [span] }, Date: Clock });
    assert.strictEqual(span.textContent, F.patternDate(pattern, utcSame), pattern);
  }
});
