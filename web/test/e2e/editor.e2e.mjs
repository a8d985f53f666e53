// The editor in the real program: a deck named on the command line shows in the editor, typing in the
// code pane marks it unsaved, Ctrl+S writes the file (as `quorvine --dump` then shows), and Save As writes
// a new file that later saves go to. The native Save As dialog is answered from outside, as a person would:
// xdotool types the path into its name field on the test's X display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, Keys, withSession } from './driver.mjs';
import { answerFileDialog, xWindow } from './native-dialogs.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const SLIDE_ONE = [
  '<!DOCTYPE html>',
  '<html lang="en">',
  '<head>',
  '  <meta charset="utf-8">',
  "  <style data-own='yes'>",
  '    .slide { display: grid; place-items: center; height: 100vh; }',
  '  </style>',
  '</head>',
  '<body class="deck">',
  '  <!-- written by hand -->',
  '  <div class="slide"><h1>Opening slide</h1></div>',
  '  <script>document.body.dataset.ran = "1";</script>',
  '</body>',
  '</html>',
].join('\n');

// An archive deck written by python's zipfile, as any ZIP writer would.
function makeDeck(file) {
  const manifest = {
    version: '1.0.0',
    title: 'Launch',
    slides: [{ index: 0, file: 'slide-0.html', title: 'One' }, { index: 1, file: 'slide-1.html', title: 'Two' }],
  };
  const members = {
    'manifest.json': JSON.stringify(manifest),
    'slide-0.html': SLIDE_ONE,
    'slide-1.html': '<!DOCTYPE html><html><body><h1>Second slide</h1></body></html>',
  };
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });

// Characters typed one by one through the actions API, into whatever has the focus; "\n" is Enter.
async function typeText(s, text) {
  const key = (c) => (c === '\n' ? Keys.Enter : c);
  const actions = [...text].flatMap((c) => [{ type: 'keyDown', value: key(c) }, { type: 'keyUp', value: key(c) }]);
  await s.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

// Answers the native Save As dialog with a full path in its name field.
const answerSaveDialog = (s, file) => answerFileDialog(s, 'Save Presentation', file, { open: false });

const statusWord = (s) => s.execute("return document.getElementById('status-saved').textContent");
const toastShown = (s, text) => s.toastSeen(text, { timeout: 60000 });

// Types at the end of the body pane and waits until the pane shows all of it, as a person would look
// before saving: the driver's key events may still be on their way when its call returns.
async function typeInBodyPane(s, text) {
  await s.click(await s.find('#pane-body .CodeMirror-lines'));
  await s.press('Control+End');
  await typeText(s, text);
  await s.waitFor(() => s.execute("return document.querySelector('#pane-body .CodeMirror').CodeMirror.getValue().endsWith(arguments[0]);", text),
    { what: 'the typed text in the body pane' });
}

test('a deck from the command line is edited, saved, and saved as a new file', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-editor-'));
  try {
    const deck = path.join(dir, 'launch.qvnx');
    const copy = path.join(dir, 'launch copy.qvnx');
    makeDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      // The editor reads and stores slides through the slide commands; a build without them cannot edit.
      await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open' });
      const probe = await s.tryInvoke('get_slide_raw', { index: 0 });
      if (!probe.ok && probe.error === 'Command get_slide_raw not found') {
        t.skip('this build has no slide commands yet');
        return;
      }
      // The deck shows in the editor: slide 1 on the canvas, its body in the body pane once the code is shown.
      await s.waitFor(() => s.execute("return SlideFrame.shownIn(document.getElementById('visual-preview')).includes('Opening slide')"),
        { what: 'slide 1 on the canvas' });
      await xWindow(s, 'Vine — Launch');
      await s.clickControl('view-split');
      const pane = await s.waitFor(() => s.execute("const cm = document.querySelector('#pane-body .CodeMirror'); return cm && cm.CodeMirror.getValue();"),
        { what: 'the body pane' });
      assert.equal(pane, '<!-- written by hand -->\n  <div class="slide"><h1>Opening slide</h1></div>');
      assert.equal(await statusWord(s), 'Saved');
      await s.screenshot('editor-deck-opened');

      // Typing in the code pane marks the deck unsaved.
      await typeInBodyPane(s, '\n<p>Typed in the real program</p>');
      await s.waitFor(async () => (await statusWord(s)) === 'Unsaved', { what: 'the status "Unsaved"' });

      // Ctrl+S commits the slide and writes the file.
      await s.press('Control+S');
      await toastShown(s, 'Saved launch.qvnx');
      assert.equal(await statusWord(s), 'Saved');
      const saved = dump(deck);
      assert.match(saved, /<p>Typed in the real program<\/p>/);
      // Only the body region was rewritten: the head and its own style element are the author's to the byte.
      assert.ok(saved.includes(SLIDE_ONE.slice(0, SLIDE_ONE.indexOf('<body'))), saved);
      await s.screenshot('editor-saved');

      // Save As writes a new file; the deck is now that file, and the next save goes there.
      await s.click(await s.findText('File', { css: '.ribbon-tab' }));
      await s.click(await s.findText('Save', { css: '.bs-nav-item' }));
      await s.click(await s.find('#btn-file-save-qvlg'));
      await answerSaveDialog(s, copy);
      await toastShown(s, 'Saved as launch copy.qvnx');
      assert.equal(await s.invoke('deck_file'), copy);
      assert.match(dump(copy), /title: Launch[\s\S]*<p>Typed in the real program<\/p>/);
      await xWindow(s, 'Vine — Launch');
      await typeInBodyPane(s, '\n<p>After Save As</p>');
      await s.press('Control+S');
      await toastShown(s, 'Saved launch copy.qvnx');
      assert.match(dump(copy), /<p>After Save As<\/p>/);
      assert.doesNotMatch(dump(deck), /After Save As/);
      await s.screenshot('editor-saved-as');
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
