// The describe pass over stand-in render sessions: retries, pictures and give-ups by deck index, cancelling
// and the budget; the frame pump that drives a slide's clock; the cleaning's address test.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load.js');

const page = loadScripts(['animations.js', 'slide-describe.js', 'slide-scan.js', 'pptx-map.js', 'pptx-package.js', 'pptx-passes.js',
  'export-engine.js', 'frame-pump.js', 'describe-pass.js', 'snapshot.js']);
const Pass = page.get('DescribePass');
const Pump = page.get('FramePump');
const Snapshot = page.get('Snapshot');
const plain = (v) => JSON.parse(JSON.stringify(v));

const described = (text) => ({ viewport: { w: 960, h: 540 }, nodes: [{ id: 'e1', tag: 'h1', role: 'title', ancestors: [],
  rect: { x: 10, y: 10, w: 400, h: 60 }, style: { color: 'rgb(0, 0, 0)', fontSize: '32px', opacity: 1 }, text }] });

// `plan[index]` is a list of what each attempt of that slide does: 'ok', or an error text for the step that fails.
function renderer(plan, seen) {
  return {
    isolated: true,
    async open(html) {
      const index = Number(/slide (\d+)/.exec(html)[1]);
      const attempt = seen.filter((s) => s[0] === index).length;
      seen.push([index, 'open']);
      const outcome = (plan[index] || ['ok'])[attempt] || 'ok';
      const fail = (step) => async () => {
        if (outcome === step) throw new Error(step + ' failed');
        return true;
      };
      return {
        isolated: true,
        settle: fail('settle'),
        models: fail('models'),
        describe: async () => {
          if (outcome === 'describe') throw new Error('describe failed');
          if (outcome === 'junk') return 'not a description';
          return described('Slide ' + index);
        },
        scan: async () => { throw new Error('no scan'); },
        inspect: async () => ({ animations: 2, handWrittenAnimations: 1 }),
        document: async () => ({ querySelector: () => null, images: [] }),
        abandon() {},
        close() {},
      };
    },
    async openStatic(html) {
      seen.push([Number(/slide (\d+)/.exec(html)[1]), 'static']);
      return { isolated: true, document: async () => ({ images: [], documentElement: {} }), abandon() {}, close() {} };
    },
  };
}

async function pass(count, plan, more = {}) {
  const seen = [];
  const notes = [];
  const out = await Pass.describeSlides({ count, getSlide: async (i) => '<h1>slide ' + i + '</h1>', renderer: renderer(plan, seen),
    onProgress: (i, n, note) => notes.push([i, n, note || null]), inspect: true, ...more });
  return { out, seen, notes };
}

test('a slide that fails is tried again, then pictured, then given up on, and the next keeps its own index', async () => {
  const { out, seen, notes } = await pass(4, { 1: ['settle', 'ok'], 2: ['describe', 'junk'] });
  assert.deepEqual(out.map((m) => m.index), [0, 1, 3]);
  assert.deepEqual(out.map((m) => m.described.nodes[0].text), ['Slide 0', 'Slide 1', 'Slide 3']);
  assert.deepEqual(plain({ gaveUp: out.gaveUp, retried: out.retried, pictured: out.pictured, stopped: out.stopped }),
    { gaveUp: [2], retried: [1], pictured: [], stopped: null });
  // Without a rasteriser the picture of slide 3 fails: it was tried with its scripts off before giving up.
  assert.deepEqual(seen.filter((s) => s[0] === 2).map((s) => s[1]), ['open', 'open', 'static']);
  assert.deepEqual(notes.filter((n) => n[2]), [[2, 4, 'trying this slide again'], [3, 4, 'trying this slide again'],
    [3, 4, 'writing this slide as a picture'], [3, 4, 'gave up on this slide']]);
  assert.equal(out[0].animations, 2);
  assert.equal(out[0].slideScan, null);
  assert.equal(typeof out.pictureOf, 'function');
});

// What a picture of one colour can and cannot be showing: a plain slide is printed plain, a drawing that lost
// the words or marks the description found is drawn again.
test('a one-colour picture lost content only when the slide shows something of another colour', () => {
  const WHITE = [255, 255, 255, 255];
  const CLEAR = [0, 0, 0, 0];
  const node = (extra) => ({ id: 'e1', tag: 'p', role: null, rect: { x: 10, y: 10, w: 100, h: 20 },
    style: { color: 'rgb(0, 0, 0)', opacity: 1 }, ...extra });
  const d = (...nodes) => ({ viewport: { w: 960, h: 540 }, nodes });
  const cases = [
    ['an empty slide', d(), WHITE, false],
    ['black words', d(node({ text: 'Intro' })), WHITE, true],
    ['a small full stop', d(node({ text: '.', rect: { x: 5, y: 5, w: 4, h: 12 } })), WHITE, true],
    ['white words on white', d(node({ text: 'Hidden', style: { color: 'rgb(255, 255, 255)' } })), WHITE, false],
    ['nearly white words', d(node({ text: 'Hidden', style: { color: 'rgb(250, 252, 255)' } })), WHITE, false],
    ['faded-out words', d(node({ text: 'Gone', style: { color: 'rgb(0, 0, 0)', opacity: 0 } })), WHITE, false],
    ['words off the slide', d(node({ text: 'Away', rect: { x: 2000, y: 10, w: 100, h: 20 } })), WHITE, false],
    ['blank words', d(node({ text: '   ' })), WHITE, false],
    ['white runs in a dark box', d(node({ text: 'Growing\nLiberty', runs: [{ text: 'Growing', color: 'rgb(255, 255, 255)' },
      { text: '\n', color: 'rgb(0, 0, 0)' }, { text: 'Liberty', color: 'rgb(255, 255, 255)' }] })), WHITE, false],
    ['one dark run among white ones', d(node({ text: 'a b', runs: [{ text: 'a', color: 'rgb(255, 255, 255)' },
      { text: 'b', color: 'rgb(0, 0, 0)' }] })), WHITE, true],
    ['bullet items', d(node({ role: 'bullets', items: ['', 'One'] })), WHITE, true],
    ['table cells', d(node({ role: 'table', rows: [['', 'North']] })), WHITE, true],
    ['a picture', d(node({ tag: 'img', role: 'image' })), WHITE, true],
    ['a red panel', d(node({ role: 'panel', paint: { fill: 'rgb(200, 0, 0)' } })), WHITE, true],
    ['a white panel', d(node({ role: 'panel', paint: { fill: 'rgb(255, 255, 255)' } })), WHITE, false],
    ['a see-through panel', d(node({ role: 'panel', paint: { fill: 'rgba(200, 0, 0, 0)' } })), WHITE, false],
    ['words on a transparent picture', d(node({ text: 'Intro' })), CLEAR, true],
    ['transparent words', d(node({ text: 'Intro', style: { color: 'transparent' } })), CLEAR, false],
    ['words in a colour not read', d(node({ text: 'Intro', style: { color: 'oklch(0.5 0.1 30)' } })), WHITE, true],
    ['words in srgb colour', d(node({ text: 'Intro', style: { color: 'color(srgb 0 0 0 / 1)' } })), WHITE, true],
  ];
  for (const [what, described, colour, lost] of cases) assert.equal(Pass.lostContent(described, colour), lost, what);
});

test('cancelling and the budget stop before the next slide and say what was not reached', async () => {
  // Cancelled once two slides were opened (the next slides' text is fetched ahead of them).
  const opened = [];
  const cancel = await pass(5, {}, { renderer: renderer({}, opened), shouldCancel: () => opened.length >= 2 });
  assert.deepEqual(plain({ stopped: cancel.out.stopped, notReached: cancel.out.notReached, n: cancel.out.length }),
    { stopped: { reason: 'cancelled', at: 2 }, notReached: [2, 3, 4], n: 2 });
  assert.deepEqual(cancel.notes[cancel.notes.length - 1], [2, 5, 'cancelled']);
  const spent = await pass(3, {}, { budgetMs: -1 });
  assert.deepEqual(plain({ stopped: spent.out.stopped, notReached: spent.out.notReached }),
    { stopped: { reason: 'budget', at: 0 }, notReached: [0, 1, 2] });
  assert.deepEqual(spent.seen, []);
});

test('a person who cancels during a failing slide gets no retry and no picture attempt', async () => {
  let cancelled = false;
  const seen = [];
  const r = renderer({ 0: ['settle'] }, seen);
  const open = r.open;
  r.open = async (html) => { const s = await open(html); cancelled = true; return s; };
  const out = await Pass.describeSlides({ count: 2, getSlide: async (i) => 'slide ' + i, renderer: r, shouldCancel: () => cancelled });
  assert.deepEqual(seen, [[0, 'open']]);
  assert.deepEqual(plain({ gaveUp: out.gaveUp, stopped: out.stopped }), { gaveUp: [0], stopped: { reason: 'cancelled', at: 1 } });
});

test('the whole pass has a budget that grows with the deck, up to half an hour', () => {
  assert.deepEqual([1, 3, 200].map(Pass.defaultBudget), [75000, 105000, 1800000]);
});

// A window with the few members the pump replaces; timers never fire on their own.
function fakeWindow() {
  return { requestAnimationFrame: () => 0, cancelAnimationFrame() {}, setTimeout: () => 0, setInterval: () => 0,
    clearTimeout() {}, clearInterval() {}, performance: { now: () => 1000 } };
}

// A chart that draws itself over 19 s of frames: the pump runs at most 19.8 s of slide time.
test('the frame pump brings a slide that draws over time to its end, the same on every run', () => {
  const runs = [];
  for (let k = 0; k < 2; k++) {
    const win = fakeWindow();
    const original = win.requestAnimationFrame;
    const pump = Pump.installFramePump(win);
    const Date = page.get('Date');
    const start = Date.now();
    let counter = 0;
    const id = win.setInterval(() => {
      counter = Math.min(100, Math.round((Date.now() - start) / 50));
      if (counter >= 100) win.clearInterval(id);
    }, 40);
    let progress = 0;
    const frame = (t) => {
      progress = Math.min(1, t / 19000);
      if (progress < 1) win.requestAnimationFrame(frame);
    };
    win.requestAnimationFrame(frame);
    win.setTimeout('not a function', 10);
    pump.run();
    pump.restore();
    assert.equal(win.requestAnimationFrame, original);
    runs.push([counter, progress]);
  }
  assert.deepEqual(runs, [[100, 1], [100, 1]]);
});

test('the frame pump stops a slide that queues more work than it does', () => {
  const win = fakeWindow();
  const pump = Pump.installFramePump(win);
  let calls = 0;
  const breed = () => { calls++; win.requestAnimationFrame(breed); win.requestAnimationFrame(breed); };
  win.requestAnimationFrame(breed);
  pump.run();
  pump.restore();
  assert.equal(calls, Pump.PUMP_MAX_CALLBACKS);
  let late = 0;
  const steady = () => { late++; win.requestAnimationFrame(steady); };
  const again = Pump.installFramePump(win);
  win.requestAnimationFrame(steady);
  again.run();
  again.restore();
  assert.equal(late, Pump.PUMP_FRAMES);
});

test('addresses that run script or bring in a document are unsafe', () => {
  const cases = [
    ['javascript:alert(1)', true], ['java\tscript:alert(1)', true], [' JaVaScRiPt:x', true], ['vbscript:x', true],
    ['java\u2028script:x', true], ['data:text/html,<script>x</script>', true], ['data:application/xhtml+xml,x', true],
    ['data:text/xml;base64,AAAA', true], ['data:image/svg+xml;script=1,<svg/>', true],
    ['data:image/png;base64,iVBORw0KGgo=', false], ['data:image/svg+xml,<svg/>', false], ['https://example.com/x.png', false],
    ['#top', false], ['slide-2.html', false],
  ];
  for (const [url, unsafe] of cases) assert.equal(Snapshot.unsafeUrl(url), unsafe, JSON.stringify(url));
});

// Slides drawn on several lanes are handed on in deck order, each slide's text fetched ahead; a caller
// that fails ends the pass with its error.
test('lanes hand slides on in deck order, and the caller\'s failure ends the pass', async () => {
  const seen = [];
  const r = { ...renderer({}, seen), lanes: 3 };
  const order = [];
  const out = await Pass.describeSlides({ count: 7, getSlide: async (i) => 'slide ' + i, renderer: r, onSlide: (m) => { order.push(m.index); } });
  assert.deepEqual(order, [0, 1, 2, 3, 4, 5, 6]);
  assert.deepEqual(out.map((m) => m.index), [0, 1, 2, 3, 4, 5, 6]);
  await assert.rejects(Pass.describeSlides({ count: 7, getSlide: async (i) => 'slide ' + i, renderer: { ...renderer({}, []), lanes: 3 },
    onSlide: (m) => { if (m.index === 2) throw new Error('the writer failed'); } }), /the writer failed/);
});

// A plain picture of a slide whose words the description found is drawn once more; a second plain one is
// the slide as it is (its words under a box of that colour), a page with its text layer.
test('a one-colour drawing that hides words is drawn again, and the second is kept', async () => {
  const seen = [];
  const r = renderer({}, seen);
  const open = r.open;
  r.open = async (html) => ({ ...(await open(html)), picture: async () => ({ picture: 1, width: 960, height: 540, plain: [255, 0, 0, 255] }) });
  const out = await Pass.describeSlides({ count: 1, getSlide: async (i) => 'slide ' + i, renderer: r, captureImages: true });
  assert.deepEqual(plain({ n: out.length, retried: out.retried, opens: seen.length }), { n: 1, retried: [0], opens: 2 });
});
