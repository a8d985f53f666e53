// The file-changed bar's logic without a page: what it asks, in which order, and what it tells the back end.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load');

const { QuorFileWatch } = loadScripts(['shell/file-watch.js']);

// A window with documents, a recording back end and a recording bar.
function setup(options = {}) {
  const calls = [];
  const shown = [];
  const docs = new Map();
  const marks = [];
  const log = [];
  const open = (id, extra = {}) => {
    const doc = {
      name: id + '.qvnx',
      dirty: () => false,
      reload: async () => { log.push('reload ' + id); return undefined; },
      markDirty: () => marks.push(id),
      ...extra,
    };
    docs.set(id, doc);
    return doc;
  };
  const c = QuorFileWatch.controller({
    invoke: async (cmd, args) => {
      calls.push(cmd + ' ' + args.id);
      log.push(cmd + ' ' + args.id);
      if (options.failing) throw new Error('no back end');
      return null;
    },
    doc: (id) => docs.get(id) || null,
    ids: options.ids,
    changed: options.changed,
    confirm: options.confirm,
    show: (q) => shown.push(q),
  });
  return { c, calls, shown, docs, marks, log, open, last: () => shown[shown.length - 1] };
}

const flush = () => new Promise((r) => setImmediate(r));

test('describe: the sentence and the buttons for each change', () => {
  const plain = { name: 'Talk.qvnx', dirty: () => false };
  const dirty = { name: 'Talk.qvnx', dirty: () => true };
  const withCopy = { ...dirty, saveCopy: () => {} };
  const rows = [
    ['changed', plain, '\u201CTalk.qvnx\u201D was changed by another program.', ['reload:Reload', 'keep:Keep this version']],
    ['changed', dirty, '\u201CTalk.qvnx\u201D was changed by another program. Reload discards your unsaved changes.',
      ['reload:Reload', 'keep:Keep this version']],
    ['changed', withCopy, '\u201CTalk.qvnx\u201D was changed by another program. Reload discards your unsaved changes.',
      ['reload:Reload', 'keep:Keep this version', 'copy:Save a copy\u2026']],
    ['changed', { name: 'T', dirty: () => { throw new Error('x'); } },
      '\u201CT\u201D was changed by another program. Reload discards your unsaved changes.', ['reload:Reload', 'keep:Keep this version']],
    ['removed', plain, '\u201CTalk.qvnx\u201D was deleted or moved. Your version is still open; Save writes it back.', ['dismiss:OK']],
    ['removed', { ...plain, cannotSave: true },
      '\u201CTalk.qvnx\u201D was deleted or moved. This window shows what it has already read.', ['dismiss:OK']],
  ];
  for (const [change, doc, text, actions] of rows) {
    const d = QuorFileWatch.describe(change, doc);
    assert.strictEqual(d.text, text);
    assert.deepStrictEqual(Array.from(d.actions, (a) => a.key + ":" + a.label), actions);
  }
});

test('a change is shown; a removal marks the document unsaved at once; unknown ids and changes are ignored', () => {
  const t = setup();
  t.open('a');
  t.c.changed('zzz', 'changed');
  t.c.changed('a', 'same');
  assert.strictEqual(t.shown.length, 0);
  t.c.changed('a', 'changed');
  assert.strictEqual(t.last().text, '\u201Ca.qvnx\u201D was changed by another program.');
  t.c.changed('a', 'changed');
  t.c.changed('a', 'removed');
  assert.strictEqual(t.c.pending.size, 1);
  assert.strictEqual(t.last().change, 'removed');
  assert.deepStrictEqual(t.marks, ['a']);
});

test('a removal whose marking throws still shows', () => {
  const t = setup();
  t.open('a', { markDirty: () => { throw new Error('no editor'); } });
  t.c.changed('a', 'removed');
  assert.strictEqual(t.last().change, 'removed');
});

test('Reload reads first and tells the back end only once the read succeeded', async () => {
  const t = setup();
  t.open('a');
  t.c.changed('a', 'changed');
  await t.c.answer('reload');
  assert.deepStrictEqual(t.log, ['reload a', 'file_keep a']);
  assert.strictEqual(t.last(), null);
  assert.strictEqual(await t.c.beforeSave('a'), true);
});

test('a reload that fails keeps the writes held and the question open', async () => {
  for (const reload of [async () => false, async () => { throw new Error('Failed to open'); }]) {
    const asked = [];
    const t = setup({ confirm: async (name) => { asked.push(name); return false; } });
    t.open('a', { reload });
    t.c.changed('a', 'changed');
    await t.c.answer('reload');
    assert.deepStrictEqual(t.calls, []);
    assert.strictEqual(t.last().id, 'a');
    assert.strictEqual(t.c.pending.get('a'), 'changed');
    assert.strictEqual(await t.c.beforeSave('a'), false);
    assert.deepStrictEqual(asked, ['a.qvnx']);
  }
});

test('Keep this version tells the back end and marks the document unsaved; OK does nothing more', async () => {
  const t = setup();
  t.open('a');
  t.c.changed('a', 'changed');
  await t.c.answer('keep');
  assert.deepStrictEqual(t.calls, ['file_keep a']);
  assert.deepStrictEqual(t.marks, ['a']);
  assert.strictEqual(t.last(), null);
  t.c.changed('a', 'removed');
  t.calls.length = 0;
  await t.c.answer('dismiss');
  assert.deepStrictEqual(t.calls, []);
  assert.strictEqual(t.last(), null);
  await t.c.answer('dismiss');
});

test('changes to two documents are asked one after the other; a closed one is skipped', async () => {
  const t = setup();
  t.open('a');
  t.open('b');
  t.open('c');
  t.c.changed('a', 'changed');
  t.c.changed('b', 'removed');
  t.c.changed('c', 'changed');
  assert.strictEqual(t.last().id, 'a');
  t.docs.delete('b');
  await t.c.answer('dismiss');
  assert.strictEqual(t.last().id, 'c');
  await t.c.answer('dismiss');
  assert.strictEqual(t.last(), null);
  // forget of the question on show moves on.
  t.c.changed('a', 'changed');
  t.c.changed('c', 'changed');
  t.c.forget('a');
  assert.strictEqual(t.last().id, 'c');
  t.c.forget('c');
  assert.strictEqual(t.last(), null);
});

test('beforeSave asks only over an unanswered change', async () => {
  let answer = false;
  const asked = [];
  const t = setup({ confirm: async (name) => { asked.push(name); return answer; } });
  t.open('a');
  assert.strictEqual(await t.c.beforeSave('a'), true);
  t.c.changed('a', 'removed');
  assert.strictEqual(await t.c.beforeSave('a'), true);
  t.c.changed('a', 'changed');
  t.calls.length = 0;
  assert.strictEqual(await t.c.beforeSave('a'), false);
  assert.deepStrictEqual(t.calls, []);
  assert.strictEqual(t.c.pending.get('a'), 'changed');
  answer = true;
  assert.strictEqual(await t.c.beforeSave('a'), true);
  assert.deepStrictEqual(t.calls, ['file_keep a']);
  assert.strictEqual(t.c.pending.size, 0);
  assert.strictEqual(t.last(), null);
  assert.deepStrictEqual(asked, ['a.qvnx', 'a.qvnx']);
});

test('track watches one file at a time and checkAll looks at what is open', async () => {
  const t = setup();
  t.open('a');
  t.open('b');
  await t.c.checkAll();
  assert.deepStrictEqual(t.calls, []);
  await t.c.track('a');
  await t.c.track('a');
  t.c.changed('a', 'changed');
  await t.c.track('b');
  assert.strictEqual(t.c.pending.size, 0);
  await t.c.checkAll();
  await t.c.track(null);
  assert.deepStrictEqual(t.calls, ['file_watch a', 'file_unwatch a', 'file_watch b', 'file_check b', 'file_unwatch b']);

  const many = setup({ ids: () => ['x', 'y'] });
  await many.c.checkAll();
  assert.deepStrictEqual(many.calls, ['file_check x', 'file_check y']);
});

test('a back end that fails breaks nothing', async () => {
  const t = setup({ failing: true });
  t.open('a');
  await t.c.track('a');
  t.c.changed('a', 'changed');
  await t.c.answer('keep');
  assert.deepStrictEqual(t.marks, ['a']);
  t.c.changed('a', 'changed');
  await t.c.answer('reload');
  assert.strictEqual(t.last(), null);
  await flush();
});

test('the application hears every change told', () => {
  const heard = [];
  const t = setup({ changed: (id, change) => heard.push(id + ' ' + change) });
  t.open('a');
  t.c.changed('a', 'changed');
  t.c.changed('a', 'changed');
  t.c.changed('b', 'changed');
  assert.deepStrictEqual(heard, ['a changed', 'a changed']);
});
