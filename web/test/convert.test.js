// The conversion runner: page ranges, what each job sends to the editor and the back end, the outcome it
// reports, and the no-backgrounds transform run over a small stand-in document.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadScripts } = require('./load.js');

const ctx = loadScripts(['convert.js']);
const DeckConvert = ctx.get('DeckConvert');
const plain = (v) => JSON.parse(JSON.stringify(v));

test('slideNumbers reads ranges in order without repeats and refuses malformed ones', () => {
  const cases = [
    [null, null], [undefined, null], ['', null],
    ['1-3,5,2', [1, 2, 3, 5]], ['4 - 6', [4, 5, 6]], [' 7 ', [7]], ['2,2,1-2', [2, 1]],
    ['3-1', 'refused'], ['0', 'refused'], ['1,x', 'refused'], ['1,,2', 'refused'],
    ['-1', 'refused'], ['1-', 'refused'], ['1.5', 'refused'], ['1-100002', 'refused'],
  ];
  for (const [text, want] of cases) {
    if (want === 'refused') {
      assert.throws(() => DeckConvert.slideNumbers(text), { message: '"' + text + '" is not a page range' }, text);
    } else {
      assert.deepEqual(plain(DeckConvert.slideNumbers(text)), want, String(text));
    }
  }
  assert.equal(DeckConvert.slideNumbers('1-100001').length, 100001);
});

// A fake editor and back end that record what the runner asks of them.
function fakeApi({ opened = { slides: 12, title: 't' }, openThrows = null, pdf = { pages: 2 }, pptx = true, saved = '/o.qvnx', lost = [], pdfLost = [] } = {}) {
  const calls = [];
  const api = {
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === 'convert_save_deck') return saved;
      return null;
    },
    openFile: async (path, options) => {
      calls.push(['openFile', path, options.convert]);
      for (const what of lost) options.collect.push({ kind: 'lost', what });
      if (openThrows) throw openThrows;
      return opened;
    },
    Editor: {
      convertExportPdf: async (o) => {
        calls.push(['pdf', o]);
        for (const what of pdfLost) o.collect.push({ kind: 'lost', what });
        if (pdf instanceof Error) throw pdf;
        return pdf;
      },
      convertExportPptx: async (o) => {
        calls.push(['pptx', o.path]);
        o.collect.push({ kind: 'changed', what: 'a gradient' });
        return pptx;
      },
    },
  };
  return { api, calls, outcome: () => plain(calls.find((c) => c[0] === 'convert_done')[1].outcome) };
}

const job = (to, more = {}) => ({ version: 1, input: '/in/talk.pptx', output: '/out/talk.' + to, from: 'pptx', to, ...more });

test('run sends one outcome for each kind of job', async () => {
  const cases = [
    ['deck saved', job('qvnx'), {}, { ok: true, pages: 12, notes: [] }],
    ['losses of the import kept as notes', job('qvnx'), { lost: ['2 x chart (not read)'] },
      { ok: true, pages: 12, notes: [{ kind: 'lost', what: '2 x chart (not read)' }] }],
    ['PowerPoint written', job('pptx', { from: 'qvnx' }), {}, { ok: true, pages: 12, notes: [{ kind: 'changed', what: 'a gradient' }] }],
    ['PDF pages', job('pdf'), {}, { ok: true, pages: 2, notes: [] }],
    ['what the PDF lacks kept as notes after the import\'s', job('pdf'), { lost: ['a chart'], pdfLost: ['Slide 3 could not be drawn and is not in the file.'] },
      { ok: true, pages: 2, notes: [{ kind: 'lost', what: 'a chart' }, { kind: 'lost', what: 'Slide 3 could not be drawn and is not in the file.' }] }],
    ['open throws', job('qvnx'), { openThrows: new Error('Error: no such file') },
      { ok: false, error: 'Vine could not open /in/talk.pptx: no such file', code: 'unreadable', notes: [] }],
    ['open throws a text', job('qvnx'), { openThrows: 'gone' },
      { ok: false, error: 'Vine could not open /in/talk.pptx: gone', code: 'unreadable', notes: [] }],
    ['nothing imported', job('qvnx'), { opened: null },
      { ok: false, error: 'Vine read nothing from /in/talk.pptx', code: 'unreadable', notes: [] }],
    ['a deck that answers nothing is still read', job('pdf', { from: 'qvlg' }), { opened: null }, { ok: true, pages: 2, notes: [] }],
    ['bad range', job('pdf', { options: { pages: '3-1' } }), {},
      { ok: false, error: 'Vine could not write /out/talk.pdf: "3-1" is not a page range', code: 'export', notes: [] }],
    ['export fails', job('pdf'), { pdf: new Error('This build cannot write PDF files.') },
      { ok: false, error: 'Vine could not write /out/talk.pdf: This build cannot write PDF files.', code: 'export', notes: [] }],
    ['PowerPoint not written', job('pptx', { from: 'qvnx' }), { pptx: false },
      { ok: false, error: 'Vine could not write /out/talk.pptx: the PowerPoint file was not written', code: 'export',
        notes: [{ kind: 'changed', what: 'a gradient' }] }],
    ['deck not saved', job('qvlg'), { saved: null },
      { ok: false, error: 'Vine could not write /out/talk.qvlg: the deck was not saved', code: 'export', notes: [] }],
  ];
  for (const [what, j, setup, want] of cases) {
    const f = fakeApi(setup);
    await DeckConvert.run(j, f.api);
    assert.deepEqual(f.outcome(), want, what);
    assert.equal(f.calls.filter((c) => c[0] === 'convert_done').length, 1, what);
    assert.deepEqual(f.calls[0], ['openFile', '/in/talk.pptx', true], what);
  }
});

test('a PDF job hands the editor its paper, range, notes and transform', async () => {
  const cases = [
    [{}, [210, 297], null, false, false],
    [{ paper: 'Letter', pages: '2-3', notes: true }, [215.9, 279.4], [2, 3], true, false],
    [{ paper: 'b5', backgrounds: false }, [210, 297], null, false, true],
    [{ paper: 'TABLOID', backgrounds: true, notes: 'yes' }, [279.4, 431.8], null, false, false],
    [{ paper: 'constructor' }, [210, 297], null, false, false],
  ];
  for (const [options, paper, pages, notes, transformed] of cases) {
    const f = fakeApi();
    await DeckConvert.run(job('pdf', { options }), f.api);
    const [, o] = f.calls.find((c) => c[0] === 'pdf');
    assert.deepEqual(plain(o.paperMm), paper, JSON.stringify(options));
    assert.deepEqual(plain(o.pages), pages);
    assert.equal(o.notes, notes);
    assert.equal(o.transformHtml === DeckConvert.plainHtml, transformed);
    assert.equal(o.path, '/out/talk.pdf');
  }
});

// ---- the no-backgrounds transform over a stand-in document ----

const VIEW = [1000, 500];

function node(tag, { box = [100, 20], style = {}, attrs = {}, text = null, kids = [] } = {}) {
  const el = {
    nodeType: 1, localName: tag, box, own: { display: 'block', backgroundImage: 'none', backgroundColor: 'rgba(0, 0, 0, 0)', color: 'rgb(0, 0, 0)', ...style },
    attrs, set: {}, parentElement: null,
    childNodes: [...(text === null ? [] : [{ nodeType: 3, nodeValue: text }]), ...kids],
    style: { setProperty(prop, value, priority) { el.set[prop] = value + (priority ? ' !' + priority : ''); } },
    getAttribute: (n) => (n in attrs ? attrs[n] : null),
    getBoundingClientRect: () => ({ width: el.box[0], height: el.box[1] }),
    get textContent() { return el.childNodes.map((c) => (c.nodeType === 3 ? c.nodeValue : c.textContent)).join(''); },
    querySelectorAll: () => {
      const out = [];
      const walk = (e) => e.childNodes.filter((c) => c.nodeType === 1).forEach((c) => { out.push(c); walk(c); });
      walk(el);
      return out;
    },
  };
  for (const k of kids) k.parentElement = el;
  return el;
}

// Runs the script plainHtml adds, in a scope whose document is `body` inside a root of the view's size.
function runPlain(body) {
  const html = DeckConvert.plainHtml('<html><body><p>x</p></body></html>');
  assert.match(html, /<\/style><script>[\s\S]*<\/script><\/body><\/html>$/);
  const script = html.slice(html.indexOf('<script>') + 8, html.lastIndexOf('</script>'));
  const root = node('html', { box: VIEW, kids: [body] });
  root.clientWidth = VIEW[0];
  root.clientHeight = VIEW[1];
  // Styles set by the transform count from then on, as in a page.
  const computed = (el) => {
    const s = { ...el.own };
    if (el.set.display) s.display = el.set.display.split(' ')[0];
    return s;
  };
  vm.runInContext(script, vm.createContext({ document: { readyState: 'complete', documentElement: root, body }, getComputedStyle: computed, addEventListener() {} }));
  return root;
}

test('plainHtml darkens pale text only where it stands on a known pale colour', () => {
  const PALE = 'rgb(238, 238, 238)';
  const cases = [
    ['pale text on the page', {}, PALE, true],
    ['yellow text on the page', {}, 'rgb(255, 255, 0)', true],
    ['pale text on a near-white box', { backgroundColor: 'rgb(250, 250, 250)' }, 'rgb(200, 200, 200)', true],
    ['pale text on a dark box', { backgroundColor: 'rgb(20, 20, 20)' }, PALE, false],
    ['pale text on a see-through dark box', { backgroundColor: 'rgba(0, 0, 0, 0.4)' }, PALE, true],
    ['pale text on a picture', { backgroundImage: 'url(x.png)' }, PALE, false],
    ['dark text on the page', {}, 'rgb(30, 30, 30)', false],
    ['mid grey on the page keeps its contrast', {}, 'rgb(118, 118, 118)', false],
    ['pale text on light blue', { backgroundColor: 'rgb(220, 235, 255)' }, 'rgba(255, 255, 255, 1)', true],
  ];
  for (const [what, boxStyle, colour, darkened] of cases) {
    const p = node('p', { style: { color: colour }, text: 'Hello' });
    const box = node('div', { style: boxStyle, kids: [p] });
    const body = node('body', { box: VIEW, kids: [box] });
    runPlain(body);
    assert.equal(p.set.color, darkened ? '#1a1a1a !important' : undefined, what);
    assert.equal(body.set.background, '#fff !important');
  }
});

test('plainHtml hides full-slide pictures and imported backgrounds and clears covering boxes', () => {
  const cases = [
    ['a picture over the slide', () => node('img', { box: [950, 480] }), 'hidden'],
    ['a painted box over the slide', () => node('div', { box: VIEW, style: { backgroundColor: 'rgb(0, 0, 80)' } }), 'hidden'],
    ['a small imported background', () => node('div', { attrs: { 'data-pptx': 'd1/3/bg' } }), 'hidden'],
    ['a shape of an imported slide', () => node('div', { attrs: { 'data-pptx': 'd1/3/4' }, style: { backgroundColor: 'red' } }), 'kept'],
    ['a text box over the slide', () => node('div', { box: VIEW, text: 'Title', style: { backgroundColor: 'rgb(0, 0, 80)' } }), 'cleared'],
    ['an empty wrapper over the slide', () => node('div', { box: VIEW }), 'cleared'],
    ['a small picture', () => node('img', { box: [400, 300] }), 'kept'],
    ['a picture nearly over the slide', () => node('svg', { box: [899, 500] }), 'kept'],
  ];
  for (const [what, make, want] of cases) {
    const el = make();
    runPlain(node('body', { box: VIEW, kids: [el] }));
    const got = el.set.display === 'none !important' ? 'hidden' : el.set.background === 'none !important' ? 'cleared' : 'kept';
    assert.equal(got, want, what);
  }
});
