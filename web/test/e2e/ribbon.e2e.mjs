// The ribbon in the real program: every tab shown in turn, light and dark, as screenshots for review; F5
// starts the show and Escape comes back; a transition picked on the Transitions tab and the Header & Footer
// dialog's footer are saved into the file, as `quorvine --dump` shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';

const TABS = ['home', 'insert', 'design', 'arrange', 'format', 'animate', 'transitions', 'show', 'review', 'view'];
// The tabs fade their colours in 0.15 s: a screenshot waits for that.
const TAB_FADE_MS = 500;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });

// An archive deck of two slides written by python's zipfile.
function makeDeck(file) {
  const slide = (title) => '<!DOCTYPE html><html><head><meta charset="utf-8"><title>x</title><style>'
    + 'body { margin: 0; font-family: sans-serif; } h1 { font-size: 8vmin; padding: 10vmin; }</style></head>'
    + `<body><h1>${title}</h1></body></html>`;
  const manifest = { version: '1.0.0', title: 'Ribbon', slides: [
    { index: 0, file: 'slide-0.html', title: 'Opening' }, { index: 1, file: 'slide-1.html', title: 'Close' }] };
  const members = { 'manifest.json': JSON.stringify(manifest), 'slide-0.html': slide('Opening'), 'slide-1.html': slide('Close') };
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

async function withDeck(fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-ribbon-'));
  try {
    const deck = path.join(dir, 'Ribbon.qvnx');
    makeDeck(deck);
    await withSession({ args: [deck] }, async (s) => {
      await s.waitFor(() => s.execute("return typeof Editor !== 'undefined' && currentMode === 'editor' && Editor.totalSlides === 2;"),
        { what: 'the editor on the deck' });
      await s.setWindowRect({ width: 1500, height: 900 });
      await fn(s, deck);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const tab = (s, name) => s.find(`.ribbon-tab[data-tab="${name}"]`);
const shownTab = (s) => s.execute("const t = document.querySelector('.ribbon-tab.active'); return t ? t.dataset.tab : null;");

test('each tab of the ribbon, light and dark, kept as screenshots', () => withDeck(async (s) => {
  for (const theme of ['light', 'dark']) {
    await s.execute('UiTheme.set(arguments[0], { save: false }); return null;', theme);
    await s.waitFor(() => s.execute('return document.documentElement.dataset.theme === arguments[0];', theme), { what: theme });
    for (const name of TABS) {
      await s.click(await tab(s, name));
      assert.equal(await shownTab(s), name);
      const panel = await s.find(`.ribbon-panel[data-tab="${name}"]`);
      assert.equal(await s.displayed(panel), true, name);
      await sleep(TAB_FADE_MS);
      await s.screenshot(`ribbon-${name}-${theme}`);
    }
  }
  // A shape selected on the canvas brings its tab; nothing selected takes it away.
  await s.execute("Ribbon.selectionChanged({ role: 'shape', tagName: 'DIV' }); return null;");
  // Seen as a person sees it: laid out and in the strip (this driver's displayed check misjudges a tab that
  // was hidden when the page loaded).
  const onStrip = () => s.execute("const t = document.querySelector('.ribbon-tab[data-tab=\"ctx-shape\"]');"
    + " return t.getClientRects().length > 0 && getComputedStyle(t).visibility === 'visible';");
  assert.equal(await onStrip(), true);
  await s.click(await tab(s, 'ctx-shape'));
  assert.equal(await shownTab(s), 'ctx-shape');
  await sleep(TAB_FADE_MS);
  await s.screenshot('ribbon-shape-dark');
  await s.execute('Ribbon.selectionChanged(null); return null;');
  assert.equal(await onStrip(), false);
  assert.equal(await shownTab(s), 'home');
  assert.deepEqual(await s.execute('return PageErrors.list();'), []);
}));

test('F5 starts the show from slide 1 and Escape returns to the editor', () => withDeck(async (s) => {
  await s.execute('document.body.focus(); return null;');
  await s.press('F5');
  await s.waitFor(() => s.execute('return Viewer.shownIndex === 0 && Viewer.settled;'), { what: 'the show on slide 1' });
  assert.equal(await s.execute("return document.getElementById('editor').hidden;"), true);
  await s.press('Escape');
  await s.waitFor(() => s.execute("return currentMode === 'editor' && !document.getElementById('editor').hidden;"), { what: 'the editor' });
}));

test('a transition from the Transitions tab and a footer from Header & Footer are saved into the file', () => withDeck(async (s, deck) => {
  await s.click(await tab(s, 'transitions'));
  await s.click(await s.find('#strip-transition-fade'));
  assert.equal(await s.execute("return document.getElementById('slide-transition').value;"), 'fade');
  await s.click(await tab(s, 'insert'));
  await s.click(await s.findText('Header & Footer', { css: '#btn-header-footer span' }));
  const footer = await s.find('#fields-footer');
  await s.sendKeys(footer, 'Quarterly review');
  await s.click(await s.find('#fields-apply'));
  await s.waitFor(() => s.execute("return [...document.querySelectorAll('.toast')].some((t) => t.textContent === 'Applied to every slide');"),
    { what: 'the fields applied' });
  await s.execute('document.body.focus(); return null;');
  await s.press('Control+S');
  await s.waitFor(() => s.execute("return document.getElementById('status-saved').textContent === 'Saved';"), { what: 'the save' });
  const text = dump(deck);
  assert.match(text, /=== slide 1 : Opening \(slide-0.html\) ===\ntransition: "fade"\n/);
  // The slide carries the fade as CSS, and every slide the footer.
  assert.match(text, /@keyframes qv-t-fade/);
  assert.ok(text.split("Quarterly review").length - 1 >= 3, "the footer in the settings and on each slide");
}));
