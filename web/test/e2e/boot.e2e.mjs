// The program as a person starts it without a deck, driven from outside; and the switch that allows it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withSession, openSession, SessionRefused } from './driver.mjs';

test('without a deck the program starts on the File page', () => withSession({}, async (s) => {
  const start = await s.findText('Start', { css: '.bs-title' });
  assert.equal(await s.displayed(start), true);
  assert.equal(await s.execute('return document.getElementById("boot-notice").hidden;'), true);
  assert.equal(await s.execute('return document.querySelector(".bs-nav-item.active").dataset.section;'), 'start');
  assert.equal(await s.title(), 'Vine');
  const rect = await s.windowRect();
  assert.ok(rect.width >= 720 && rect.height >= 480, `window ${rect.width}x${rect.height}`);
  assert.deepEqual(await s.tryInvoke('get_total_slides'), { ok: false, error: 'No presentation loaded' });
  await s.screenshot('boot-no-deck');

  // Clicks and keys reach the page as a person's do: a field put on the page takes typing and a chord.
  const field = await s.execute(`
    const input = document.createElement('input');
    input.id = 'e2e-field';
    // Above the editor, which fills the window.
    input.style.cssText = 'position: fixed; left: 40px; top: 40px; z-index: 10000;';
    document.body.append(input);
    input.addEventListener('keydown', (e) => { if (e.ctrlKey && e.key === 'a') input.dataset.chord = 'ctrl-a'; });
    return input;`);
  await s.click(field);
  await s.sendKeys(field, 'Vine 1');
  await s.press('Control+a');
  assert.equal(await s.property(field, 'value'), 'Vine 1');
  assert.equal(await s.execute('return document.activeElement.id'), 'e2e-field');
  assert.equal(await s.execute('return document.getElementById("e2e-field").dataset.chord'), 'ctrl-a');
}));

test('without --automation the program refuses to be driven', async () => {
  await assert.rejects(openSession({ automation: false, timeoutMs: 4000 }), (e) => {
    assert.ok(e instanceof SessionRefused, String(e));
    assert.equal(e.programRunning, true, 'the program was up and still refused');
    return true;
  });
});
