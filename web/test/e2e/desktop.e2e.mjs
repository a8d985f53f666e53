// Desktop services in the real program: a deck changed by another program shows the file-changed bar and
// holds our writes until answered; an unsaved window asks before it closes; stay-awake holds one inhibitor
// and leaves none behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';

// An archive deck written by python's zipfile; `replace` writes it beside the target and renames it over,
// as another program's save does.
function writeDeck(file, title, slides, { replace = false } = {}) {
  const manifest = { version: '1.0.0', title, slides: slides.map((t, index) => ({ index, file: `slide-${index}.html`, title: t })) };
  const members = { 'manifest.json': JSON.stringify(manifest) };
  slides.forEach((t, i) => { members[`slide-${i}.html`] = `<!DOCTYPE html><html><body><h1>${t}</h1></body></html>`; });
  execFileSync('python3', ['-c', `
import json, os, sys, zipfile
target, replace = sys.argv[1], sys.argv[2] == '1'
out = target + '.part' if replace else target
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
if replace:
    os.replace(out, target)
`, file, replace ? '1' : '0'], { input: JSON.stringify(members) });
}

const titleOnDisk = (file) => /^title: (.*)$/m.exec(execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' }))[1];

function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^[ZX]$/.test(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0]);
  } catch {
    return false;
  }
}

async function openDeck(s, deck) {
  await s.waitFor(async () => (await s.tryInvoke('deck_file')).value === deck, { what: 'the deck to open' });
  // The bar watches the deck once the page has opened it.
  await s.waitFor(() => s.execute('return !!document.querySelector(".qs-file-bar");'), { what: 'the file-changed bar' });
}

// The window closed from its page, as its close button does. The close can end the program before the driver
// has the script's answer (seen on a loaded run: "unknown error"), so that answer is not waited for; what the
// close did is checked after it.
const closeWindow = (s) => s.execute('setTimeout(() => QuorShell.window.getCurrentWindow().close(), 0); return null;').catch(() => null);

test('a deck changed by another program: the bar, held writes, and Keep this version then a save writes ours', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-watch-'));
  try {
    const deck = path.join(dir, 'Quarterly review.qvnx');
    writeDeck(deck, 'Ours', ['One', 'Two']);
    await withSession({ args: [deck] }, async (s) => {
      await openDeck(s, deck);
      // Give the watch a moment to be in place before the other program writes.
      await s.waitFor(async () => (await s.tryInvoke('file_check', { id: deck })).ok, { what: 'the watch' });
      writeDeck(deck, 'Theirs', ['A', 'B', 'C'], { replace: true });

      const text = await s.find('.qs-file-bar-text');
      await s.waitFor(async () => (await s.text(text)) !== '', { what: 'the bar to show', timeout: 60000 });
      assert.equal(await s.text(text), '\u201CQuarterly review.qvnx\u201D was changed by another program.');
      const buttons = await s.execute('return [...document.querySelectorAll(".qs-file-bar-actions button")].map((b) => b.textContent);');
      assert.deepEqual(buttons, ['Reload', 'Keep this version']);
      await s.screenshot('file-changed-bar');

      // While the change is unanswered our save writes nothing and says so.
      assert.equal(await s.invoke('save_presentation'), null);
      await s.findText('Not written to the file: it changed on disk. Your edits are kept here. Choose Reload or Keep this version in the bar.');
      assert.equal(titleOnDisk(deck), 'Theirs');

      await s.click(await s.findText('Keep this version', { css: '.qs-file-bar button' }));
      await s.waitFor(() => s.execute('return document.querySelector(".qs-file-bar").hidden;'), { what: 'the bar to go' });
      // The editor's own save (Ctrl+S) now writes our version over theirs.
      await s.press('Control+S');
      await s.toastSeen('Saved Quarterly review.qvnx');
      assert.equal(titleOnDisk(deck), 'Ours');
      // Our own save is never reported back as a change.
      await new Promise((r) => setTimeout(r, 1200));
      assert.equal(await s.execute('return document.querySelector(".qs-file-bar").hidden;'), true);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('after our own save another program touching the deck is no change, and rewriting it is', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-touch-'));
  try {
    const deck = path.join(dir, 'Touched.qvnx');
    writeDeck(deck, 'Ours', ['One', 'Two']);
    await withSession({ args: [deck] }, async (s) => {
      await openDeck(s, deck);
      await s.waitFor(async () => (await s.tryInvoke('file_check', { id: deck })).ok, { what: 'the watch' });
      // Our save: the watcher's baseline is what it wrote.
      assert.equal(await s.invoke('save_presentation'), null);
      assert.equal(titleOnDisk(deck), 'Ours');
      // Touched: the file's times move, its bytes are the ones we wrote. A check compares them at once, and
      // any report it makes is sent before its answer.
      const later = new Date(Date.now() + 5000);
      fs.utimesSync(deck, later, later);
      assert.equal(await s.invoke('file_check', { id: deck }), null);
      assert.equal(await s.invoke('deck_file'), deck);
      assert.equal(await s.execute('return document.querySelector(".qs-file-bar").hidden;'), true);
      // Rewritten in place with other contents: reported.
      writeDeck(deck, 'Theirs', ['A', 'B']);
      const text = await s.find('.qs-file-bar-text');
      await s.waitFor(async () => (await s.text(text)) !== '', { what: 'the bar to show', timeout: 15000 });
      assert.equal(await s.text(text), '\u201CTouched.qvnx\u201D was changed by another program.');
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('Reload shows what the other program wrote', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-reload-'));
  try {
    const deck = path.join(dir, 'Notes.qvnx');
    writeDeck(deck, 'Ours', ['One', 'Two']);
    await withSession({ args: [deck] }, async (s) => {
      await openDeck(s, deck);
      await s.waitFor(() => s.execute("return SlideFrame.shownIn(document.getElementById('visual-preview')).includes('<h1>One</h1>');"),
        { what: 'our first slide on the canvas' });
      await s.waitFor(async () => (await s.tryInvoke('file_check', { id: deck })).ok, { what: 'the watch' });
      writeDeck(deck, 'Theirs', ['Alpha', 'Beta', 'Gamma'], { replace: true });

      await s.click(await s.findText('Reload', { css: '.qs-file-bar button', timeout: 60000 }));
      await s.waitFor(() => s.execute("return SlideFrame.shownIn(document.getElementById('visual-preview')).includes('<h1>Alpha</h1>');"),
        { what: 'their first slide on the canvas' });
      assert.equal(await s.invoke('get_total_slides'), 3);
      assert.equal(await s.execute('return document.querySelector(".qs-file-bar").hidden;'), true);
      assert.equal(titleOnDisk(deck), 'Theirs');
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a window with unsaved work asks before it closes, and Don\'t save closes it', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-close-'));
  try {
    const deck = path.join(dir, 'Talk.qvnx');
    writeDeck(deck, 'Ours', ['One']);
    await withSession({ args: [deck] }, async (s) => {
      await openDeck(s, deck);
      // Kept this version over an outside change: the window now holds work the file does not.
      writeDeck(deck, 'Theirs', ['A'], { replace: true });
      await s.click(await s.findText('Keep this version', { css: '.qs-file-bar button', timeout: 60000 }));
      await s.waitFor(() => s.execute('return document.querySelector(".qs-file-bar").hidden;'), { what: 'the bar to go' });

      // The close button's way: a close request to the window.
      await closeWindow(s);
      const heading = await s.findText('Unsaved changes', { css: 'dialog.qs-close-guard h2' });
      assert.ok(heading);
      assert.equal(await s.execute('return document.querySelector("dialog.qs-close-guard p").textContent;'),
        'This presentation has changes that are not saved. Save them before closing?');
      assert.equal(await s.execute('return document.activeElement.textContent;'), 'Save');
      await s.screenshot('close-guard');
      // Cancel keeps the window and the work.
      await s.click(await s.findText('Cancel', { css: 'dialog.qs-close-guard button' }));
      await s.waitFor(async () => (await s.findAll('dialog.qs-close-guard')).length === 0, { what: 'the question to go' });
      assert.equal(s.programPids().length, 1);

      await closeWindow(s);
      // The window goes during the click, so the driver's answer to it may be an error.
      await s.click(await s.findText("Don't save", { css: 'dialog.qs-close-guard button' })).catch(() => {});
      await s.waitFor(() => s.programPids().length === 0, { what: 'the program to end', timeout: 60000 });
      // Nothing was written.
      assert.equal(titleOnDisk(deck), 'Theirs');
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('stay awake: on twice is one inhibitor, off ends it, and the program\'s end ends it', async () => {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-bin-'));
  try {
    const log = path.join(bin, 'starts');
    fs.writeFileSync(path.join(bin, 'systemd-inhibit'), `#!/bin/sh\necho "$$ $*" >> '${log}'\nexec sleep 600\n`, { mode: 0o755 });
    const starts = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n') : []);
    const pidOf = (line) => Number(line.split(' ')[0]);
    await withSession({ env: { PATH: `${bin}:${process.env.PATH}` } }, async (s) => {
      // The start page turns stay-awake off as it opens the File page, so that cannot fall between the ons.
      await s.waitFor(() => s.execute('return Backstage.isOpen();'), { what: 'the start page' });
      assert.equal(await s.invoke('set_stay_awake', { on: true }), true);
      assert.equal(await s.invoke('set_stay_awake', { on: true }), true);
      assert.equal(starts().length, 1);
      assert.equal(starts()[0].split(' ').slice(1).join(' '),
        '--what=idle:sleep --who=Quorvine --why=Presenting --mode=block sleep infinity');
      const first = pidOf(starts()[0]);
      assert.ok(running(first));
      assert.equal(await s.invoke('set_stay_awake', { on: false }), false);
      await s.waitFor(() => !running(first), { what: 'the inhibitor to end' });

      assert.equal(await s.invoke('set_stay_awake', { on: true }), true);
      const second = pidOf(starts()[1]);
      assert.ok(running(second));
      // Nothing unsaved: the window closes at once and the program ends.
      await closeWindow(s);
      await s.waitFor(() => s.programPids().length === 0, { what: 'the program to end', timeout: 60000 });
      await s.waitFor(() => !running(second), { what: 'the inhibitor to end with the program' });
    });
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
});

test('About, the settings file and the recent list in the real program', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-files-'));
  try {
    const deck = path.join(dir, 'Talk.qvnx');
    writeDeck(deck, 'Talk', ['One']);
    await withSession({ args: [deck] }, async (s) => {
      await openDeck(s, deck);
      const about = await s.invoke('about_info');
      assert.deepEqual([about.app, about.version, about.suiteVersion], ['Vine', '0.8.1', '0.8.1']);
      assert.match(about.shellVersion, /^\d+\.\d+\.\d+$/);
      assert.match(about.built, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);

      assert.equal(await s.invoke('set_setting', { key: 'uiTheme', value: 'dark' }), null);
      const settings = path.join(s.env.XDG_CONFIG_HOME, 'dev.quorvine.viewer', 'settings.json');
      assert.equal(fs.statSync(settings).mode & 0o777, 0o600);
      assert.deepEqual(JSON.parse(fs.readFileSync(settings, 'utf8')), { uiTheme: 'dark' });
      assert.equal((await s.tryInvoke('get_setting', { key: 'accountToken' })).error,
        'That setting is not available to the window.');

      // The boot page recorded the opened deck.
      const recent = await s.waitFor(async () => {
        const list = await s.invoke('get_recent_files');
        return list.length ? list : null;
      }, { what: 'the recent list' });
      assert.deepEqual(recent.map((e) => [e.path, e.title]), [[deck, 'Talk']]);
      assert.ok(fs.existsSync(path.join(s.env.XDG_DATA_HOME, 'dev.quorvine.viewer', 'recent_files.json')));
      assert.ok(fs.existsSync(path.join(s.env.XDG_STATE_HOME, 'quorstudio', 'recent', 'vine.jsonl')));
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
