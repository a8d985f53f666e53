// The editing tools on the editor page itself, on the page's in-memory deck: the View tab's switches are
// stored and read back, the notes field moves under the slide and back with its text, and a body edit from
// the tools goes through the body pane as one edit that marks the slide unsaved.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

const settle = (page, ms = 30) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
const DECK = { title: 'Talk', slides: [{ title: 'One', html: '<!DOCTYPE html><html><head></head><body>\n<div class="slide"><h1>One</h1><p>Body</p></div>\n</body></html>' }] };

test('editing tools on the editor page', async () => {
  const b = await openBrowser();
  try {
    const page = await b.page('index.html');
    await settle(page);
    await page.evaluate(async (d) => {
      await Editor.openEditor(DeckIO.seed(d));
      document.getElementById('editor').hidden = false;
    }, DECK);
    await settle(page);
    const first = await page.evaluate(() => ({
      steps: [...document.querySelectorAll('#toast-container .toast')].map((t) => t.textContent).filter((t) => t.includes('could not start')),
      notesIn: document.getElementById('slide-notes').parentNode.id,
      dock: document.getElementById('view-dock').hidden,
      inspector: document.getElementById('inspector-body').textContent,
    }));
    assert.deepStrictEqual(first, { steps: [], notesIn: 'notes-host', dock: false, inspector: 'Click an element in the preview to select it.' });

    const second = await page.evaluate(async () => {
      const view = EditingTools.tools.view;
      document.getElementById('slide-notes').value = 'say this';
      view.setPref('notes', false);
      view.setPref('ruler', true);
      await new Promise((r) => setTimeout(r, 20));
      const stored = JSON.parse(await DeckIO.invoke('get_setting', { key: 'viewPrefs' }));
      return { notesIn: document.getElementById('slide-notes').parentNode.id, text: document.getElementById('slide-notes').value,
        stored: [stored.notes, stored.ruler, stored.sidebar], dock: document.getElementById('view-dock').hidden };
    });
    assert.deepStrictEqual(second, { notesIn: 'notes-home', text: 'say this', stored: [false, true, true], dock: true });

    // A new page reads the stored switches back.
    const again = await b.page('index.html');
    await settle(again);
    const prefs = await again.evaluate(async () => {
      await DeckIO.invoke('set_setting', { key: 'viewPrefs', value: JSON.stringify({ notes: false, grid: true }) });
      await EditingTools.tools.view.loadPrefs();
      return [EditingTools.tools.view.state.prefs.notes, EditingTools.tools.view.state.prefs.grid,
        document.getElementById('canvas-stack').classList.contains('show-grid')];
    });
    assert.deepStrictEqual(prefs, [false, true, true]);

    // Grouping through the tools with a stand-in canvas selection: one edit of the body pane, slide unsaved.
    const grouped = await page.evaluate(async () => {
      const sel = (path) => ({ path, rect: { x: 0, y: 0, width: 10, height: 10 }, slide: { x: 0, y: 0, width: 100, height: 50 }, transform: 'none', vmin: 1 });
      const list = [sel([0, 0]), sel([0, 1])];
      const arrange = ArrangeCommands.create({
        el: (id) => document.getElementById(id), selection: { list: () => list, select: () => {} },
        source: { getBody: () => Editor.getCMValue('body'), setBody: (t) => { Editor.setCMValue('body', t); Editor.markDirty(); } },
        toast: Editor.toast, designWidth: () => 1920, parseBody: (t) => new DOMParser().parseFromString(t, 'text/html').body,
      });
      arrange.group();
      await new Promise((r) => setTimeout(r, 20));
      return { body: Editor.getCMValue('body'), dirty: Editor.isDirty };
    });
    assert.deepStrictEqual(grouped, { body: '<div class="slide"><h1 data-qv-group="g1">One</h1><p data-qv-group="g1">Body</p></div>', dirty: true });
    assert.deepStrictEqual(page.errors, []);
    assert.deepStrictEqual(again.errors, []);
  } finally {
    await b.close();
  }
});
