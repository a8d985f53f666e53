// The equation, model and chart dialogs against stand-ins for the editor: what they insert, what an
// element that moved under them does (nothing but saying so), and the back end's refusals.
import test from 'node:test';
import assert from 'node:assert';
import { openBrowser } from './harness.mjs';

// Installs the dialogs over a body text kept in window.body; sourceAt/replaceAt read and splice it by a
// path of one index into window.parts.
function install() {
  window.toasts = [];
  window.inserted = [];
  window.calls = [];
  window.parts = [];
  window.selection = null;
  window.answers = {};
  const edits = {
    sourceAt: (path) => (window.parts[path[0]] === undefined ? null : window.parts[path[0]]),
    replaceAt: (path, html) => {
      if (window.moved || window.parts[path[0]] === undefined) return false;
      window.parts[path[0]] = html;
      return true;
    },
    insertElement: (html) => { window.inserted.push(html); return true; },
    styleSelection: (prop, value) => window.calls.push(['style', prop, value]),
  };
  window.dialogs = ContentDialogs.create({
    invoke: async (cmd, args) => {
      window.calls.push([cmd, args]);
      const a = window.answers[cmd];
      if (a instanceof Error) throw a.message;
      return typeof a === 'function' ? a(args) : a;
    },
    toast: (m, k) => window.toasts.push([m, k]),
    canvas: () => ({ selection: window.selection }),
    edits: () => edits,
    themeCss: () => ':root { --qv-accent: #112233; }',
  });
  for (const step of ['initEquations', 'initModelPicker', 'initChartModal', 'initContextualPanels']) window.dialogs[step]();
}

test('content dialogs', async (t) => {
  const b = await openBrowser();
  try {
    const page = await b.page('test/browser/fixtures/content.html');
    await page.evaluate(install);

    await t.test('an equation reopens as typed, and one that moved is left alone', async () => {
      const got = await page.evaluate(() => {
        window.parts[0] = Equations.markup('a < b "q" & c').replace('a < b', 'a &lt; b');
        window.selection = { role: 'equation', path: [0] };
        window.dialogs.openEquation();
        const seen = [document.getElementById('eq-source').value, document.getElementById('eq-apply').textContent];
        window.moved = true;
        document.getElementById('eq-apply').click();
        seen.push(window.toasts.pop(), !document.getElementById('equation-modal').classList.contains('hidden'));
        window.moved = false;
        document.getElementById('eq-source').value = '  ';
        document.getElementById('eq-apply').click();
        seen.push(window.toasts.pop());
        document.getElementById('eq-source').value = 'x^{2}';
        document.getElementById('eq-apply').click();
        seen.push(window.toasts.pop(), Equations.texOf(window.parts[0]));
        return seen;
      });
      assert.deepStrictEqual(got, ['a < b "q" & c', 'Update', ['Equation is out of date, click it again', 'error'], true,
        ['Type an equation first', 'info'], ['Equation updated', 'success'], 'x^{2}']);
    });

    await t.test('the chart dialog inserts the new grid, and a moved chart is left alone', async () => {
      const got = await page.evaluate(async () => {
        window.selection = null;
        window.answers = { list_data_files: [], write_data_file: 'data/chart-1.csv' };
        await window.dialogs.openChart();
        const seen = [[...document.querySelectorAll('#chart-grid tr:first-child input')].map((i) => i.value),
          [...document.getElementById('chart-y').selectedOptions].map((o) => o.value), document.getElementById('chart-note').textContent];
        document.getElementById('chart-title').value = 'A < B & C';
        document.getElementById('chart-insert').click();
        await new Promise((r) => setTimeout(r, 50));
        seen.push(window.toasts.pop());
        const html = window.inserted.pop();
        const written = window.calls.find((c) => c[0] === 'write_data_file')[1];
        seen.push(written.text);
        const binding = JSON.parse(ContentDialogs.attributeOf(html, 'data-qv-chart'));
        seen.push(binding);
        // The same chart, selected and edited, but moved before Update.
        window.parts[1] = html;
        window.selection = { role: 'chart', path: [1] };
        window.answers.read_data_file = 'Label,Series 1\nA,10\nB,20\nC,30\n';
        await window.dialogs.openChart();
        seen.push(document.getElementById('chart-title').value, document.getElementById('chart-insert').textContent);
        window.moved = true;
        document.getElementById('chart-insert').click();
        await new Promise((r) => setTimeout(r, 50));
        seen.push(window.toasts.pop(), window.parts[1] === html);
        window.moved = false;
        return seen;
      });
      assert.deepStrictEqual(got, [
        ['Label', 'Series 1'], ['Series 1'], '3 rows.', ['Chart inserted', 'success'], 'Label,Series 1\nA,10\nB,20\nC,30\n',
        { type: 'column', source: 'data/chart-1.csv', x: 'Label', y: ['Series 1'], title: 'A < B & C' },
        'A < B & C', 'Update', ['Chart is out of date, click it again', 'error'], true]);
    });

    await t.test('pasted rows spread out from the cell, adding series named by position', async () => {
      const got = await page.evaluate(async () => {
        window.selection = null;
        await window.dialogs.openChart();
        const cell = document.querySelector('#chart-grid input[data-row="0"][data-col="1"]');
        const dt = new DataTransfer();
        dt.setData('text/plain', '1\t2\t3\t4\n5\t6\t7\t8\n9\t10\t11\t12');
        cell.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
        return [...document.querySelectorAll('#chart-grid tr:first-child input')].map((i) => i.value);
      });
      assert.deepStrictEqual(got, ['Label', 'Series 1', 'Series 2', 'Series 3', 'Series 4']);
    });

    await t.test('updating a line-only scatter chart keeps its lines and its missing markers', async () => {
      const got = await page.evaluate(async () => {
        const binding = { type: 'scatter', source: 'data/xy.csv', x: 'X', y: ['Y'], lines: true, markers: false, xFormat: 'yyyy' };
        const attr = JSON.stringify(binding).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
        window.parts[2] = `<div data-qv-role="chart" data-qv-chart="${attr}" data-qv-chart-series="[]" style="width: 50%;">\n<svg></svg>\n</div>`;
        window.selection = { role: 'chart', path: [2] };
        window.answers = { list_data_files: ['data/xy.csv'], read_data_file: 'X,Y\n1,2\n3,4\n' };
        await window.dialogs.openChart();
        document.getElementById('chart-insert').click();
        await new Promise((r) => setTimeout(r, 50));
        const html = window.parts[2];
        return [window.toasts.pop(), JSON.parse(ContentDialogs.attributeOf(html, 'data-qv-chart')), ContentDialogs.attributeOf(html, 'style'),
          /<circle/.test(html), /<polyline|<path/.test(html)];
      });
      assert.deepStrictEqual(got, [['Chart updated', 'success'],
        { type: 'scatter', source: 'data/xy.csv', x: 'X', y: ['Y'], lines: true, markers: false, xFormat: 'yyyy' }, 'width: 50%;', false, true]);
    });

    await t.test('a data file of 30,000 rows: the grid draws the rows in view, scrolls to the last, and an edit there is kept', async () => {
      const got = await page.evaluate(async () => {
        const lines = ['Month,Rain'];
        for (let i = 0; i < 30000; i++) lines.push(`M${i},${i % 97}`);
        window.selection = null;
        window.answers = { list_data_files: ['data/big.csv'], read_data_file: lines.join('\n'), write_data_file: 'data/big.csv' };
        await window.dialogs.openChart();
        const list = document.getElementById('chart-source');
        list.value = 'data/big.csv';
        list.dispatchEvent(new Event('change'));
        await new Promise((r) => setTimeout(r, 50));
        const drawn = () => document.querySelectorAll('#chart-grid input[data-row]:not([data-row="-1"])').length / 2;
        const seen = [document.getElementById('chart-note').textContent, drawn() < 200];
        const wrap = document.getElementById('chart-grid').parentElement;
        wrap.scrollTop = wrap.scrollHeight;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const last = document.querySelector('#chart-grid input[data-row="29999"][data-col="1"]');
        seen.push(!!last, drawn() < 200, last && last.value);
        // Typed into the last row, then Enter: a new row is added below it and takes the focus.
        last.value = '12345';
        last.dispatchEvent(new Event('input'));
        last.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        seen.push(document.activeElement.dataset.row, document.getElementById('chart-note').textContent);
        // Back to the top: the first row is drawn again and an edit deep down was kept.
        wrap.scrollTop = 0;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        seen.push(document.querySelector('#chart-grid input[data-row="0"][data-col="0"]').value);
        await new Promise((r) => setTimeout(r, 50));
        seen.push(/<svg/.test(document.getElementById('chart-preview').srcdoc));
        document.getElementById('chart-insert').click();
        await new Promise((r) => setTimeout(r, 50));
        const written = window.calls.filter((c) => c[0] === 'write_data_file').pop()[1].text.split('\n');
        seen.push(written[30000], written.length);
        window.inserted = [];
        return seen;
      });
      assert.deepStrictEqual(got, ['30000 rows.', true, true, true, '26', '30000', '30000 rows.', 'M0', true, 'M29999,12345', 30002]);
    });

    await t.test('a library model the back end refuses is said and nothing is inserted', async () => {
      const got = await page.evaluate(async () => {
        window.answers = {
          list_model_library: [{ id: 'cube', name: 'Cube', category: 'Primitives' }],
          add_library_model: new Error('No such model: cube'),
        };
        await window.dialogs.initModelLibrary();
        document.getElementById('btn-models').click();
        const heads = [...document.querySelectorAll('#models-gallery .gallery-group')].map((g) => g.textContent);
        document.getElementById('tile-model-cube').click();
        await new Promise((r) => setTimeout(r, 50));
        return [heads, window.toasts.pop(), window.inserted.length];
      });
      assert.deepStrictEqual(got, [['Primitives'], ['Could not add that model: No such model: cube', 'error'], 0]);
      assert.deepStrictEqual(page.errors, []);
    });
  } finally {
    await b.close();
  }
});
