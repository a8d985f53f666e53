// DeckIO: the bridge to the shell, and the in-memory deck that answers in a plain browser with the back
// end's results and texts.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts } = require('./load.js');

const SCRIPTS = ['sections.js', 'text-scan.js', 'slide-blocks.js', 'slide-fields.js', 'deckio.js'];
const fresh = (globals) => loadScripts(SCRIPTS, globals);
const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

// A page with its own stand-in deck; `call` answers plain values, `fails` the refusal.
function standIn() {
  const page = fresh();
  const io = page.get('DeckIO');
  const call = async (cmd, args) => plain(await io.invoke(cmd, args));
  const fails = async (cmd, args) => {
    try {
      await io.invoke(cmd, args);
    } catch (e) {
      return e;
    }
    assert.fail(`${cmd} did not fail`);
  };
  const message = async (cmd, args) => {
    const e = await fails(cmd, args);
    return typeof e === 'string' ? e : e.message;
  };
  return { page, io, call, fails, message };
}

const slide = (title, extra = {}) => ({ title, html: `<html><head><style></style></head><body><h1>${title}</h1></body></html>`, ...extra });

test('a name that is not one of its own commands is refused with the stand-in text', async () => {
  const { message, io } = standIn();
  for (const cmd of ['toString', 'constructor', '__proto__', 'hasOwnProperty', 'about_info', 'package_managed',
    'get_facilitator_slide', 'delete_user_template']) {
    assert.strictEqual(await message(cmd, {}), `No browser stand-in for the command ${cmd}. Add one to deckio.js `
      + 'or the control that calls it cannot be tested outside the desktop.');
    assert.ok(!io.COMMANDS.includes(cmd));
  }
  assert.ok(io.COMMANDS.includes('add_slide') && io.COMMANDS.includes('standin_setup'));
});

test('camelCase keys also reach the handler in snake_case, nested records untouched', async () => {
  const { call, io } = standIn();
  io.seed();
  await call('update_manifest_metadata', { authorName: 'Ada' });
  assert.strictEqual((await call('load_presentation', { folder: '/x' })).author, 'Ada');
  await call('update_manifest_metadata', { authorName: 'camel', author_name: 'snake' });
  assert.strictEqual((await call('load_presentation', { folder: '/x' })).author, 'snake');
  // Only top-level keys are decoded: a record keeps the back end's own keys.
  await call('set_deck_fields', { fields: { showSlideNumber: true } });
  assert.strictEqual((await call('get_deck_fields')).show_slide_number, false);
});

test('answers and arguments are copies', async () => {
  const { io } = standIn();
  io.seed({ slides: [slide('A')] });
  const raw = await io.invoke('get_slide_raw', { index: 0 });
  raw.title = 'changed';
  assert.strictEqual((await io.invoke('get_slide_raw', { index: 0 })).title, 'A');
  const fields = { header: 'H', show_slide_number: false };
  await io.invoke('set_deck_fields', { fields });
  fields.header = 'later';
  assert.strictEqual((await io.invoke('get_deck_fields')).header, 'H');
});

test('without a deck', async () => {
  const { call, message, io } = standIn();
  for (const cmd of ['get_total_slides', 'get_global_css', 'add_slide', 'save_presentation']) {
    assert.strictEqual(await message(cmd, {}), 'No presentation loaded', cmd);
  }
  // The narration commands say it in their own words, as the back end does.
  for (const cmd of ['get_narration', 'clear_narration', 'export_narration']) {
    assert.strictEqual(await message(cmd, {}), 'No presentation is open', cmd);
  }
  assert.deepStrictEqual(await call('narration_slide_lengths'), []);
  assert.deepStrictEqual(await call('get_deck_fields'), { header: null, footer: null, show_slide_number: false,
    show_date: false, date_mode: null, fixed_date: null, skip_first_slide: false, number_only: false });
  assert.deepStrictEqual(await call('get_show_setup'),
    { loop_show: false, advance: 'manual', hidden: [], durations: [], advances: [], default_seconds: null });
  assert.strictEqual(await call('get_slide_size'), null);
  assert.deepStrictEqual(await call('get_comments', { index: 0 }), []);
  assert.strictEqual(await call('get_theme_css'), io.themeCss({ background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8' }));
  assert.strictEqual(io.digest(), 'no deck');
});

test('a new deck is the back end\'s scratch deck', async () => {
  const { call, io, page } = standIn();
  const info = await call('create_scratch_presentation', { title: 'Ignored <b>' });
  assert.deepStrictEqual(info, { title: 'Untitled Presentation', author: 'Unknown', description: '', total_slides: 1,
    theme: { background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8' } });
  const html = await call('get_slide', { index: 0 });
  assert.match(html, /<h1>Title<\/h1>/);
  // The only generated block is the theme, the same text the shared helpers write.
  const SB = page.get('SlideBlocks');
  assert.strictEqual(SB.stripGeneratedBlocks(html).includes('QUORVINE'), false);
  assert.ok(html.includes(SB.themeCss(SB.defaultTheme())));
  assert.deepStrictEqual(await call('get_slide_info', { index: 0 }),
    { title: 'Title', notes: null, transition: 'fade', has_facilitator: false, section: null });
  assert.strictEqual(await call('deck_file'), null);
  assert.match(io.digest(), /"title":"Untitled Presentation"/);
});

test('adding, duplicating, deleting and reordering slides', async () => {
  const { call, message, io } = standIn();
  io.seed({ slides: [slide('A'), slide('B')] });
  assert.strictEqual(await call('add_slide', { afterIndex: 1 }), 2);
  assert.strictEqual((await call('get_slide_info', { index: 2 })).title, 'Slide 3');
  assert.match(await call('get_slide', { index: 2 }), /<h1 class="title">Slide 3<\/h1>/);
  assert.strictEqual(await call('add_slide', { afterIndex: -5, title: 'First' }), 0);
  assert.strictEqual(await call('add_slide', {}), 4);
  assert.strictEqual(await call('add_slide', { afterIndex: 99 }), 5);
  assert.strictEqual(await call('get_total_slides'), 6);
  assert.strictEqual(await message('get_slide', { index: 6 }), 'No such slide: 6');
  assert.strictEqual(await call('duplicate_slide', { index: 1 }), 2);
  assert.strictEqual((await call('get_slide_info', { index: 2 })).title, 'A (copy)');
  assert.strictEqual(await message('reorder_slides', { newOrder: [0, 1] }), 'reorder_slides wants the whole new order');
  assert.strictEqual(await message('reorder_slides', { newOrder: [0, 0, 1, 2, 3, 4, 5] }), 'reorder_slides wants the whole new order');

  const one = standIn();
  one.io.seed({ slides: [slide('Only')] });
  assert.strictEqual(await one.message('delete_slide', { index: 0 }), 'A presentation needs at least one slide');
});

test('sections follow the rules when slides leave or move', async () => {
  const { call, io } = standIn();
  io.seed({ slides: [slide('A', { section: 'Intro' }), slide('B'), slide('C', { section: 'End' }), slide('D')] });
  const sections = async () => {
    const n = await call('get_total_slides');
    const out = [];
    for (let i = 0; i < n; i += 1) out.push((await call('get_slide_info', { index: i })).section);
    return out;
  };
  // A moved opener leaves its section where it was.
  await call('reorder_slides', { newOrder: [1, 2, 0, 3] });
  assert.deepStrictEqual(await sections(), ['Intro', 'End', null, null]);
  // A deleted opener hands its name to the next slide.
  await call('delete_slide', { index: 1 });
  assert.deepStrictEqual(await sections(), ['Intro', 'End', null]);
  assert.strictEqual(await call('set_slide_section', { index: 1, name: '  Middle ' }), 'Middle');
  assert.strictEqual(await call('set_slide_section', { index: 1, name: 42 }), null);
  const s = standIn();
  s.io.seed({ slides: [slide('A')] });
  assert.strictEqual(await s.message('set_slide_section', { index: 0, name: 'x'.repeat(201) }),
    'A section name can be at most 200 characters');
});

test('deleting a slide takes the links to it out of the other slides', async () => {
  const { call, io } = standIn();
  const target = slide('Target', { id: 'ab' });
  const linking = slide('Links', { html: '<body><a class="k" data-qv-action="slide:ab" data-qv-action-tip="Go">x</a>'
    + '<b data-qv-action="slide:abc" data-qv-action-tip="Other">y</b><i data-qv-action="next">z</i></body>' });
  io.seed({ slides: [linking, target] });
  await call('delete_slide', { index: 1 });
  assert.strictEqual(await call('get_slide', { index: 0 }), '<body><a class="k">x</a>'
    + '<b data-qv-action="slide:abc" data-qv-action-tip="Other">y</b><i data-qv-action="next">z</i></body>');
  assert.strictEqual(io.withoutSlideAction('<a data-qv-action="slide:x y">', 'x y'), '<a data-qv-action="slide:x y">');
});

test('the header and footer block follows the deck and every slide count change', async () => {
  const { call, io } = standIn();
  io.seed({ slides: [slide('A'), slide('B'), slide('C')] });
  await call('set_deck_fields', { fields: { footer: 'Acme & Co', show_slide_number: true } });
  const numbers = async () => {
    const n = await call('get_total_slides');
    const out = [];
    for (let i = 0; i < n; i += 1) {
      const m = /data-qv-field="slide-number">([^<]*)</.exec(await call('get_slide', { index: i }));
      out.push(m ? m[1] : null);
    }
    return out;
  };
  assert.deepStrictEqual(await numbers(), ['1 / 3', '2 / 3', '3 / 3']);
  await call('set_slide_hide_fields', { index: 1, hide: true });
  assert.strictEqual(await call('get_slide_hide_fields', { index: 1 }), true);
  assert.deepStrictEqual(await numbers(), ['1 / 3', null, '3 / 3']);
  await call('add_slide', { afterIndex: 0 });
  assert.deepStrictEqual(await numbers(), ['1 / 4', '2 / 4', null, '4 / 4']);
  await call('reorder_slides', { newOrder: [3, 0, 1, 2] });
  assert.deepStrictEqual(await numbers(), ['1 / 4', '2 / 4', '3 / 4', null]);
  // The block a slide carries is the one the shared writer makes, last before </body>.
  const html = await call('get_slide', { index: 0 });
  assert.ok(html.endsWith(io.fieldsBlock(await call('get_deck_fields'), 0, 4) + '</body></html>'));
  assert.strictEqual(html, io.injectFields(html, await call('get_deck_fields'), 0, 4));
  // The raw slide the editor gets has no generated block, and a slide read raw and saved unchanged keeps
  // every byte.
  const roundTrip = async () => {
    const raw = await call('get_slide_raw', { index: 0 });
    assert.ok(!raw.html.includes('QUORVINE'));
    await call('save_slide', { index: 0, html: raw.html, title: raw.title });
    return call('get_slide', { index: 0 });
  };
  const saved = await roundTrip();
  assert.strictEqual(await roundTrip(), saved);
});

test('style blocks: effects kept, replaced or removed; global CSS and a theme reach every slide', async () => {
  const { call, io, page } = standIn();
  const SB = page.get('SlideBlocks');
  io.seed({ slides: [slide('A'), slide('B')] });
  const raw = async (i) => (await call('get_slide_raw', { index: i })).html;
  await call('save_slide', { index: 0, html: await raw(0), title: 'A', effectsCss: '.a { opacity: 0; }' });
  assert.match(await call('get_slide', { index: 0 }), /QUORVINE EFFECTS === \*\/\n\.a \{ opacity: 0; \}/);
  await call('save_slide', { index: 0, html: await raw(0), title: 'A' });
  assert.match(await call('get_slide', { index: 0 }), /\.a \{ opacity: 0; \}/);
  await call('save_slide', { index: 0, html: await raw(0), title: 'A', effectsCss: '' });
  assert.doesNotMatch(await call('get_slide', { index: 0 }), /EFFECTS/);

  await call('save_global_css', { css: 'h1 { color: red; }' });
  const theme = { background: '#000000', foreground: '#ffffff', accent: '#ff8800', secondary: '#00ff88', radius: 'round' };
  await call('update_manifest_metadata', { theme });
  for (const i of [0, 1]) {
    const html = await call('get_slide', { index: i });
    assert.strictEqual(html, SB.applySlideCss(html, 'h1 { color: red; }', theme));
    assert.ok(html.includes(io.themeCss(theme)));
  }
  assert.strictEqual(await call('get_theme_css'), SB.themeCss(theme));
  await call('set_slide_size', { size: { mode: 'fixed', width: 1024, height: 768, preset: '4-3', css: 'html { width: 1024px; }' } });
  assert.match(await call('get_slide', { index: 1 }), /QUORVINE SIZE === \*\/\nhtml \{ width: 1024px; \}\n\/\* === END SIZE/);
  await call('set_slide_size', { size: { mode: 'responsive', width: 0, height: 0 } });
  assert.strictEqual(await call('get_slide_size'), null);
  assert.doesNotMatch(await call('get_slide', { index: 1 }), /SIZE/);
});

test('the facade\'s block writers are the shared ones: the back end\'s fixtures hold for them', () => {
  const io = fresh().get('DeckIO');
  const dir = path.resolve(__dirname, '..', '..', 'tests', 'fixtures', 'slide_blocks');
  const text = (v) => (Array.isArray(v) ? v.join('\n') : v);
  let checked = 0;
  for (const file of ['theme_css.json', 'apply.json']) {
    for (const c of JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8')).cases) {
      const got = c.op === 'theme_css' ? io.themeCss(c.theme)
        : c.op === 'apply' ? io.applySlideCss(text(c.html), text(c.global_css), c.theme,
          'effects' in c ? text(c.effects) : undefined, 'size' in c ? text(c.size) : undefined)
          : null;
      if (got === null) continue;
      assert.strictEqual(got, text(c.expected), `${file}: ${c.name}`);
      checked += 1;
    }
  }
  assert.ok(checked > 0);
});

test('saving, Save As and the one granted export', async () => {
  const { call, message, fails, io } = standIn();
  io.seed({ slides: [slide('A')] });
  assert.strictEqual(await call('save_as_qvlg'), null);
  await call('standin_setup', { saveAsTo: '/home/me/Deck.PPTX' });
  assert.strictEqual(await call('save_as_qvlg'), '/home/me/Deck.PPTX');
  assert.strictEqual(await call('deck_file'), null);
  assert.strictEqual(await call('write_granted_export', { path: '/home/me/Deck.PPTX', data: [1, 2, 3] }), '/home/me/Deck.PPTX');
  assert.strictEqual(await message('write_granted_export', { path: '/home/me/Deck.PPTX', data: [] }),
    'That file was not chosen in a Save As dialog');
  // Refusals other than the three bare texts are error objects (of the page's realm).
  assert.strictEqual(Object.prototype.toString.call(await fails('write_granted_export', { path: '/x', data: [] })),
    '[object Error]');
  assert.deepStrictEqual(await call('standin_written_exports'), [{ path: '/home/me/Deck.PPTX', bytes: 3 }]);

  await call('standin_setup', { save_as_to: '/home/me/deck.qvnx' });
  assert.strictEqual(await call('save_as_qvlg'), '/home/me/deck.qvnx');
  assert.strictEqual(await call('deck_file'), '/home/me/deck.qvnx');
  const image = await call('standin_file_image');
  assert.strictEqual(JSON.parse(image).length, 1);
  // An outside change pending: saving writes nothing until the person keeps the file.
  await call('add_slide', {});
  await call('standin_setup', { changed_on_disk: true });
  await call('save_presentation');
  assert.strictEqual(await call('standin_file_image'), image);
  await call('file_keep', { id: '/home/me/deck.qvnx' });
  await call('save_presentation');
  assert.strictEqual(JSON.parse(await call('standin_file_image')).length, 2);
  assert.deepStrictEqual(await call('standin_file_watch'), [['file_keep', '/home/me/deck.qvnx']]);
  await call('reveal_in_folder');
  assert.deepStrictEqual(await call('standin_revealed'), ['/home/me/deck.qvnx']);
});

test('the PowerPoint origin and the refusals given as bare text', async () => {
  const { call, fails, io } = standIn();
  io.seed();
  assert.strictEqual(await fails('prepare_origin_save'), 'This deck was not opened from a PowerPoint file');
  assert.strictEqual(await fails('reveal_in_folder'), 'Save the deck first. It is not a file on disk yet.');
  assert.strictEqual(await fails('account_exchange', { code: 'c', verifier: 'v' }), 'this needs the desktop app');
  assert.strictEqual((await fails('begin_sign_in')).message, 'Signing in needs the desktop application.');
  await call('standin_setup', { origin: '/in/Talk.PPTX' });
  assert.deepStrictEqual(await call('prepare_origin_save'), { path: '/in/Talk.PPTX', copy: 'Talk.original.pptx' });
  assert.deepStrictEqual(await call('prepare_origin_save'), { path: '/in/Talk.PPTX', copy: null });
  assert.strictEqual(await call('write_granted_export', { path: '/in/Talk.PPTX', data: [] }), '/in/Talk.PPTX');
  assert.strictEqual(await call('deck_origin'), '/in/Talk.PPTX');
  await call('cleanup_scratch');
  assert.strictEqual(await call('deck_origin'), null);
  assert.strictEqual(await call('standin_origin_asked'), 2);
  assert.strictEqual(await call('import_pptx', {}), null);
  await call('standin_setup', { import_as: '/in/b.pptx', import_skipped: ['a video'] });
  const report = await call('import_pptx', { path: '/in/b.pptx' });
  assert.deepStrictEqual([report.slides, report.images, report.skipped, report.info.total_slides], [1, 0, ['a video'], 1]);
  assert.strictEqual(await call('deck_origin'), '/in/b.pptx');
});

test('timings, cues and hidden slides', async () => {
  const { call, message, io } = standIn();
  io.seed({ slides: [slide('A'), slide('B')] });
  const refusals = [
    ['set_slide_advance', { index: 0, mode: 'later' }, 'Unknown advance mode: later'],
    ['set_slide_advance', { index: 0, mode: 'at', seconds: -1 }, 'A timing must be zero or more seconds'],
    ['set_slide_advance', { index: 0, mode: 'after' }, 'A slide has to be held for longer than that'],
    ['set_slide_cue', { index: 0, seconds: -0.5 }, 'A cue is a position in the track, in seconds'],
    ['set_slide_cue_end', { index: 0, seconds: 4 }, 'Give the slide a cue before saying where it ends'],
    ['set_slide_cue_end', { index: 0, seconds: -4 }, 'An end is a position in the track, in seconds'],
  ];
  for (const [cmd, args, text] of refusals) assert.strictEqual(await message(cmd, args), text, JSON.stringify(args));
  await call('set_slide_advance', { index: 0, mode: 'at', seconds: 0 });
  await call('set_slide_duration', { index: 1, seconds: 2.5 });
  await call('set_slide_cue', { index: 0, seconds: 3 });
  assert.strictEqual(await message('set_slide_cue_end', { index: 0, seconds: 3 }), 'A section has to end after it starts');
  await call('set_slide_cue_end', { index: 0, seconds: 7 });
  await call('set_slide_hidden', { index: 1, hidden: true });
  assert.strictEqual(await message('set_slide_hidden', { index: 0, hidden: true }), 'That is the last slide still showing');
  assert.deepStrictEqual(await call('get_show_setup'), { loop_show: false, advance: 'manual', hidden: [1],
    durations: [null, 2.5], advances: [{ mode: 'at', seconds: 0 }, null], default_seconds: null });
  assert.strictEqual(await message('set_narration', { file: 'audio/n.webm' }), 'audio/n.webm is not in this deck');
  const track = await call('save_recording', { bytes: [1], ext: 'webm' });
  await call('set_narration', { file: track, durationSeconds: 'long' });
  const n = await call('get_narration');
  assert.deepStrictEqual(n, { file: track, duration_seconds: null, autoplay: false, cues: [3, null],
    timed: true, untimed: [], ends: [7, null], hidden: [false, true] });
  await call('clear_narration');
  assert.strictEqual(await message('read_narration_bytes'), 'This deck has no narration track');
  assert.deepStrictEqual((await call('get_narration')).cues, [null, null]);
});

test('comments thread to the first comment and go as a thread', async () => {
  const { call, message, io } = standIn();
  io.seed({ slides: [slide('A')] });
  assert.strictEqual(await message('add_comment', { index: 0, author: 'a', text: '   ' }), 'A comment needs some text');
  const first = await call('add_comment', { index: 0, author: 'Ann', text: ' Why? ' });
  assert.deepStrictEqual(Object.keys(first), ['id', 'author', 'text', 'created', 'resolved']);
  assert.strictEqual(first.text, 'Why?');
  const reply = await call('add_comment', { index: 0, author: 'Bo', text: 'Because', replyTo: first.id });
  const again = await call('add_comment', { index: 0, text: 'Still', replyTo: reply.id });
  assert.deepStrictEqual([reply.reply_to, again.reply_to, again.author], [first.id, first.id, '']);
  assert.strictEqual(await message('add_comment', { index: 0, author: 'a', text: 'x', replyTo: 'gone' }),
    'The comment being answered is gone');
  await call('update_comment', { index: 0, id: first.id, resolved: true });
  assert.deepStrictEqual((await call('get_comments', { index: 0 })).map((c) => c.resolved), [true, true, true]);
  assert.strictEqual(await message('update_comment', { index: 0, id: 'nope' }), 'No such comment: nope');
  await call('update_comment', { index: 0, id: first.id, delete: true });
  assert.deepStrictEqual(await call('get_comments', { index: 0 }), []);
});

test('content commands of the stand-in', async () => {
  const { call, message, io } = standIn();
  io.seed({ slides: [slide('A')] });
  assert.strictEqual(await call('write_data_file', { text: 'a,b' }), 'data/chart-1.csv');
  assert.strictEqual(await call('write_data_file', { text: 'c' }), 'data/chart-2.csv');
  for (const name of ['chart.csv', 'data/x/y.csv', 'data/x.txt', '../data/x.csv']) {
    assert.strictEqual(await message('write_data_file', { name, text: '' }), "Chart data has to be a CSV in the deck's data folder");
  }
  assert.strictEqual(await call('read_data_file', { name: 'data/chart-1.csv' }), 'a,b');
  assert.strictEqual(await message('read_data_file', { name: 'data/none.csv' }), 'No such file: data/none.csv');
  const shot = await call('save_screenshot', { dataUrl: 'data:image/png;base64,AP8=' });
  assert.match(shot, /^\.\/images\/screenshot-\d{8}-\d{6}-[a-z0-9]{4}\.png$/);
  assert.strictEqual(await message('save_screenshot', { dataUrl: 'data:image/gif;base64,AA==' }), 'A screenshot must be a PNG or a JPEG');
  // Bytes given as a typed array arrive as the shell would send them: an array of integers.
  const rec = await call('save_recording', { bytes: new Uint8Array([0, 255]), ext: ' .OGG ' });
  assert.match(rec, /^audio\/narration-[a-z0-9]{8}\.ogg$/);
  await call('set_narration', { file: rec });
  assert.deepStrictEqual(await call('read_narration_bytes'), [0, 255]);
  assert.strictEqual(await call('add_library_model', { id: 'torus' }), 'models/torus.glb');
  assert.strictEqual(await message('add_library_model', { id: 'teapot' }), 'No such model: teapot');
  assert.strictEqual((await call('list_model_library')).length, 12);
  assert.strictEqual(await message('save_user_template', { name: ' ', html: '' }), 'Template name cannot be empty');
  const tpl = await call('save_user_template', { name: ' Mine ', html: '<p>' });
  assert.deepStrictEqual([tpl.name, (await call('list_user_templates')).length], ['Mine', 1]);
  for (const [url, ok] of [['https://a.b/c', true], ['MAILTO:x@y', true], ['javascript:alert(1)', false],
    ['https://a b', false], ['http://x/"><', false], ['ftp://x', false]]) {
    if (ok) assert.strictEqual(await call('open_external', { url }), null, url);
    else assert.strictEqual(await message('open_external', { url }), 'That address is not one a link may open', url);
  }
  assert.strictEqual(await message('add_pptx_transitions', { data: [1] }), 'Rewriting a PowerPoint file needs the desktop application.');
  await call('standin_setup', { pptx_rewrite: true });
  assert.deepStrictEqual(await call('add_pptx_comments', { data: [1, 2], comments: [] }), [1, 2]);
  await call('set_setting', { key: 'uiTheme', value: 'dark' });
  assert.strictEqual(await call('get_setting', { key: 'uiTheme' }), 'dark');
  assert.strictEqual(await call('get_setting', { key: 'other' }), null);
  // Settings and templates belong to the page, not the deck.
  await call('create_scratch_presentation');
  assert.strictEqual(await call('get_setting', { key: 'uiTheme' }), 'dark');
  assert.strictEqual((await call('list_user_templates')).length, 1);
});

test('the shell\'s bridge, once seen, takes every call', async () => {
  const calls = [];
  const shell = { core: { invoke: async (cmd, args) => { calls.push([cmd, args]); return 'from shell'; } } };
  const page = fresh();
  const io = page.get('DeckIO');
  assert.strictEqual(io.hasBackend(), false);
  // A global that arrives after load is found by the next call.
  page.QuorShell = shell;
  assert.strictEqual(await io.invoke('toString'), 'from shell');
  assert.strictEqual(await io.invoke('get_slide', { index: 2 }), 'from shell');
  delete page.QuorShell;
  assert.strictEqual(await io.invoke('get_total_slides'), 'from shell');
  assert.strictEqual(io.hasBackend(), true);
  assert.deepStrictEqual(plain(calls), [['toString', {}], ['get_slide', { index: 2 }], ['get_total_slides', {}]]);
  // A shell failure is the caller's rejection, unchanged.
  const failing = fresh({ QuorShell: { core: { invoke: () => Promise.reject('No presentation loaded') } } }).get('DeckIO');
  await assert.rejects(failing.invoke('get_total_slides'), (e) => e === 'No presentation loaded');
  const win = await io.getCurrentWindow().isFullscreen();
  assert.strictEqual(win, false);
});

test('import_source_bytes waits the set-up delay', async () => {
  const { call } = standIn();
  await call('standin_setup', { scan_delay_ms: 30 });
  const start = Date.now();
  assert.strictEqual(await call('import_source_bytes'), null);
  assert.ok(Date.now() - start >= 25);
});

test('saved templates as the back end keeps them: newest first, no blocks, no deck pictures; a JSON-only cache', async () => {
  const { call, message } = standIn();
  const refusal = 'This slide references images from its presentation, which a template cannot carry. Remove the images, '
    + 'or inline them as data URIs, then save it as a template.';
  for (const html of ['<img src="./images/a.png">', '<img src="images/a.png">', "<img src='images/a.png'>",
    '<img src=images/a.png>', '<div style="background: url(images/a.png)">', '<style>b{background:url("images/a.png")}</style>']) {
    assert.strictEqual(await message('save_user_template', { name: 'Pictured', html }), refusal, html);
  }
  await call('save_user_template', { name: 'First', html: '<img src="data:image/png;base64,AA==">' });
  const themed = fresh().get('SlideBlocks').applySlideCss('<html><head><style>h1{}</style></head><body><h1>x</h1></body></html>', '',
    { accent: '#000000' });
  const second = await call('save_user_template', { name: 'Second', html: themed });
  assert.match(second.id, /^[a-z0-9]{8}$/);
  assert.ok(!second.html.includes('QUORVINE THEME') && second.html.includes('h1{}'));
  assert.deepStrictEqual((await call('list_user_templates')).map((t) => t.name), ['Second', 'First']);
  assert.strictEqual(await call('cached_platform_templates'), null);
  assert.match(await message('cache_platform_templates', { payload: '<html>login</html>' }), /^That is not a template catalogue: /);
  assert.strictEqual(await call('cache_platform_templates', { payload: '[]' }), null);
  assert.strictEqual(await call('cached_platform_templates'), '[]');
});
