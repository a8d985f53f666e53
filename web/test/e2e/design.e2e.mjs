// Design in the real program: new decks made from templates open in the editor and save; a theme preset
// picked in the Design tab recolours every slide and is what the file stores; Reset Theme writes the
// default theme; the account site's catalogue, served from this machine, joins the picker while a login
// page in its place leaves the cache alone. Screenshots of the picker, light and dark.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { BINARY, withSession } from './driver.mjs';
import { answerFileDialog } from './native-dialogs.mjs';

const dump = (file) => execFileSync(BINARY, ['--dump', file], { encoding: 'utf8' });
const themeLine = (file) => (/^theme: (.*)$/m.exec(dump(file)) || [null, null])[1];

// An archive deck written by python's zipfile, as any ZIP writer would.
function makeDeck(file, titles) {
  const manifest = { version: '1.0.0', title: 'Quarterly', slides: titles.map((title, index) => ({ index, file: `s${index}.html`, title })) };
  const members = { 'manifest.json': JSON.stringify(manifest) };
  titles.forEach((title, i) => {
    members[`s${i}.html`] = `<!DOCTYPE html><html><head><style>body { margin: 0; } .slide { height: 100vh; overflow: hidden; padding: 0 6vmin; background: var(--qv-background); color: var(--qv-foreground); } h1 { color: var(--qv-accent); }</style></head><body><div class="slide"><h1>${title}</h1></div></body></html>`;
  });
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.stdin.read()).items():
        z.writestr(name, text)
`, file], { input: JSON.stringify(members) });
}

// Answers the native Save As dialog with a full path in its name field, as a person types it.
const answerSaveDialog = (s, file) => answerFileDialog(s, 'Save Presentation', file, { open: false });

// The window's picture lags the page by a paint or more: let two frames and a moment pass first.
async function screenshot(s, name) {
  await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)))');
  await s.screenshot(name);
}

const toastShown = (s, text) => s.toastSeen(text, { timeout: 60000 });
const canvasHas = (s, text) => s.waitFor(() => s.execute('return SlideFrame.shownIn(document.getElementById("visual-preview")).includes(arguments[0])', text),
  { what: `"${text}" on the canvas`, timeout: 60000 });

async function openFilePageSection(s, name) {
  await s.waitFor(() => s.execute('return !document.getElementById("backstage").classList.contains("hidden")'), { what: 'the File page' });
  await s.click(await s.findText(name, { css: '#backstage .bs-nav-item' }));
}

async function newDeckFrom(s, template, title) {
  await openFilePageSection(s, 'New');
  await s.click(await s.find('#btn-file-new'));
  await s.waitFor(() => s.execute('return !document.getElementById("new-presentation-modal").classList.contains("hidden")'),
    { what: 'the New Presentation dialog' });
  const field = await s.find('#new-pres-title');
  await s.execute('arguments[0].value = ""', field);
  await s.sendKeys(field, title);
  await s.click(await s.find(`#template-grid .template-card[aria-label="${template}"]`));
  // The last save's toast sits over the dialog's corner until it fades.
  await s.waitFor(() => s.execute('return !document.querySelector("#toast-container .toast")'), { what: 'the toasts gone' });
  await s.click(await s.findText('Create', { css: '#new-presentation-modal button' }));
  await toastShown(s, 'Presentation created');
}

test('a new deck from each of three templates opens in the editor and saves', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-design-'));
  try {
    await withSession({}, async (s) => {
      const rows = [
        ['Two column', 'Plan', 'Description text goes here.'],
        ['Stat trio', 'Numbers', 'By the numbers'],
        ['Quote', 'Words', 'Something someone said that is worth a whole slide.'],
      ];
      for (const [template, title, text] of rows) {
        // The program starts on the File page; after a save the File tab brings it back.
        if (template !== rows[0][0]) await s.click(await s.find('.ribbon-tab[data-tab="file"]'));
        await newDeckFrom(s, template, title);
        await canvasHas(s, text);
        assert.equal(await s.invoke('get_total_slides'), 1);
        const file = path.join(dir, `${title}.qvnx`);
        await s.click(await s.find('.ribbon-tab[data-tab="file"]'));
        await openFilePageSection(s, 'Save');
        await s.click(await s.find('#btn-file-save-qvlg'));
        await answerSaveDialog(s, file);
        await toastShown(s, `Saved as ${title}.qvnx`);
        const stored = dump(file);
        assert.match(stored, new RegExp(`^title: ${title}$`, 'm'));
        assert.match(stored, new RegExp(`=== slide 1 : ${template} `));
        assert.ok(stored.includes(text), stored);
        // Token-first: the slide is coloured by the deck's theme block, nothing baked in.
        assert.ok(stored.includes('/* === QUORVINE THEME === */'), stored);
      }
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a preset from the Design tab recolours every slide; Reset writes the default theme', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-theme-'));
  try {
    const deck = path.join(dir, 'quarterly.qvnx');
    makeDeck(deck, ['One', 'Two', 'Three']);
    await withSession({ args: [deck] }, async (s) => {
      await canvasHas(s, '<h1>One</h1>');
      await s.click(await s.find('.ribbon-tab[data-tab="design"]'));
      await s.click(await s.find('#strip-theme-midnight'));
      await toastShown(s, 'Theme applied to all slides');
      for (let i = 0; i < 3; i += 1) {
        const html = await s.invoke('get_slide', { index: i });
        assert.ok(html.includes('--qv-background: #0f0c29;') && html.includes('--qv-accent: #e94560;'), `slide ${i + 1}`);
      }
      await canvasHas(s, '--qv-background: #0f0c29;');
      await screenshot(s, 'design-tab-light');
      await s.execute('UiTheme.set("dark", { save: false })');
      await screenshot(s, 'design-tab-dark');
      await s.execute('UiTheme.set("light", { save: false })');
      await s.press('Control+S');
      await toastShown(s, 'Saved quarterly.qvnx');
      assert.deepEqual(JSON.parse(themeLine(deck)),
        { background: '#0f0c29', foreground: '#ffffff', accent: '#e94560', secondary: '#533483' });
      assert.equal((dump(deck).match(/--qv-background: #0f0c29;/g) || []).length, 3);

      await s.click(await s.find('#btn-reset-theme'));
      await toastShown(s, 'Theme applied to all slides');
      await s.press('Control+S');
      await s.waitFor(() => JSON.parse(themeLine(deck)).background === '#ffffff', { what: 'the default theme in the file' });
      assert.deepEqual(JSON.parse(themeLine(deck)),
        { background: '#ffffff', foreground: '#16181d', accent: '#c23049', secondary: '#5b3fa8' });
      assert.equal((dump(deck).match(/--qv-background: #ffffff;/g) || []).length, 3);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the site catalogue from a local site joins the picker; a login page in its place keeps the cache', async () => {
  const catalogue = JSON.stringify({ version: '7', templates: [
    { slug: 'roadmap', name: 'Roadmap from the site', category: 'Layout', description: 'Served by the account site',
      html: '<!DOCTYPE html><html><head></head><body><div class="slide"><h1 style="color: {{accent}}">Site roadmap</h1></div></body></html>' },
  ] });
  let answer = catalogue;
  const asked = [];
  const server = http.createServer((req, res) => {
    asked.push(req.url);
    // The page asks from its own origin, so the site answers as any site serving it would.
    res.writeHead(200, { 'Content-Type': answer.startsWith('{') ? 'application/json' : 'text/html', 'Access-Control-Allow-Origin': '*' });
    res.end(answer);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-site-'));
  const env = { XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'data') };
  try {
    fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, 'dev.quorvine.viewer'), { recursive: true });
    fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, 'dev.quorvine.viewer', 'settings.json'),
      JSON.stringify({ accountSite: `http://127.0.0.1:${server.address().port}/` }));
    const showsSiteTemplate = async (s) => {
      await openFilePageSection(s, 'New');
      await s.click(await s.find('#btn-file-new'));
      await s.find('#template-grid .template-card[aria-label="Roadmap from the site"]', { timeout: 60000 });
    };
    // First run: nothing cached; the site is asked at start-up and its catalogue kept as it was sent.
    await withSession({ env }, async (s) => {
      await s.waitFor(async () => (await s.tryInvoke('cached_platform_templates')).value === catalogue, { what: 'the catalogue cached' });
      assert.deepEqual(asked, ['/api/templates/']);
      await showsSiteTemplate(s);
      await screenshot(s, 'template-picker-light');
      await s.execute('UiTheme.set("dark", { save: false })');
      await screenshot(s, 'template-picker-dark');
    });
    // Next run: the cache is used at once; the site now answers a captive portal's login page, which is
    // refused, and the cached catalogue stays. The site is asked once the editor comes in, at the person's
    // first use of the page: the test's first script counts as that.
    answer = '<!DOCTYPE html><html><body><form>Sign in to this network</form></body></html>';
    await withSession({ env }, async (s) => {
      await s.execute('return null');
      await s.waitFor(() => asked.length === 2, { what: 'the request of the second run' });
      await showsSiteTemplate(s);
      assert.equal(await s.invoke('cached_platform_templates'), catalogue);
    });
  } finally {
    server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});
