// The browser layer itself: web/ is served, plain scripts load in order, the DOM is reachable.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

test('plain scripts share one scope in a real page', async () => {
  const b = await openBrowser();
  try {
    const page = await b.page('test/browser/fixtures/layer.html');
    assert.strictEqual(await page.textContent('#out'), '42');
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await b.close();
  }
});
