// Updates in the real program: a copy of it in a temporary folder, a fake update server on 127.0.0.1 and a
// minisign key pair made here, given to the program through the override it honours only with
// --automation. The check offers the new version; "Update and restart" replaces the copy with a signed
// stand-in that records it was started; a bad signature, another key or an older signed package leave the
// copy as it was; an AppImage's file is the one replaced; a package manager's copy sends the server
// nothing; an offer during a show waits for it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { withSession, BINARY } from './driver.mjs';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-updates-'));
const started = path.join(dir, 'started.txt');
const requests = [];
// What the fake server offers now: a manifest, or nothing at all.
let offer = null;
let server;
let base;

function minisign(args) {
  execFileSync('minisign', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

function keyPair(name) {
  minisign(['-G', '-f', '-W', '-p', path.join(dir, `${name}.pub`), '-s', path.join(dir, `${name}.key`)]);
  return fs.readFileSync(path.join(dir, `${name}.pub`), 'utf8');
}

// The package's bytes and its .minisig text, signed by `key` with that trusted comment.
function signed(name, body, key, comment) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, body, { mode: 0o755 });
  minisign(['-S', '-s', path.join(dir, `${key}.key`), '-t', comment, '-m', file]);
  return { body, signature: fs.readFileSync(`${file}.minisig`, 'utf8') };
}

let publicKey;
let packages;

before(async () => {
  publicKey = keyPair('ours');
  keyPair('other');
  const standIn = `#!/bin/sh\necho "new version started" > '${started}'\n`;
  const older = '#!/bin/sh\necho "0.8.0" >/dev/null\n';
  packages = {
    good: signed('good', standIn, 'ours', 'vine 0.8.2'),
    foreign: signed('foreign', standIn, 'other', 'vine 0.8.2'),
    older: signed('older', older, 'ours', 'vine 0.8.0'),
  };
  server = http.createServer((req, res) => {
    requests.push(req.url);
    if (req.url === '/updates/vine/linux/x86_64/0.8.1' && offer) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(offer.manifest));
    } else if (req.url.startsWith('/updates/')) {
      res.writeHead(204);
      res.end();
    } else if (req.url === '/package' && offer) {
      res.writeHead(200, { 'Content-Length': Buffer.byteLength(offer.bytes) });
      res.end(offer.bytes);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  if (server) await new Promise((resolve) => server.close(resolve));
  fs.rmSync(dir, { recursive: true, force: true });
});

// Offers version 0.8.2 with the package's bytes and the signature given (that package's own by default).
function offering(pkg, signature = pkg.signature) {
  offer = { bytes: pkg.body, manifest: { version: '0.8.2', url: `${base}/package`, signature, notes: 'Fixes' } };
}

// A one-slide deck written by python's zipfile: the person is at work on it when the offer comes.
function writeDeck() {
  const deck = path.join(dir, 'Talk.qvnx');
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('manifest.json', json.dumps({'version': '1.0.0', 'title': 'Talk',
        'slides': [{'index': 0, 'file': 'slide-0.html', 'title': 'One'}]}))
    z.writestr('slide-0.html', '<!DOCTYPE html><html><head><meta charset="utf-8"><title>x</title></head><body><h1>One</h1></body></html>')
`, deck]);
  return deck;
}

// The program copied into a folder of its own.
function programCopy(name) {
  const folder = path.join(dir, name);
  fs.mkdirSync(folder);
  const copy = path.join(folder, 'quorvine');
  fs.copyFileSync(BINARY, copy);
  fs.chmodSync(copy, 0o755);
  return copy;
}

function session(copy, env, fn) {
  return withSession({
    binary: copy,
    args: [writeDeck()],
    env: {
      QUORVINE_UPDATE_ENDPOINT: `${base}/updates/vine/{{target}}/{{arch}}/{{current_version}}`,
      QUORVINE_UPDATE_KEY: publicKey,
      ...env,
    },
  }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck to open' });
    await s.waitFor(() => s.execute("return typeof checkForUpdates === 'function' && currentMode === 'editor';"),
      { what: 'the editor' });
    await fn(s);
  });
}

// About's interactive check, as the page makes it: the outcomes it reports.
function check(s) {
  return s.executeAsync(`const done = arguments[arguments.length - 1];
    const reports = [];
    checkForUpdates({ interactive: true, report: (kind, detail) => reports.push([kind, detail]) })
      .then(() => done(reports), (e) => done([['threw', String(e)]]));`);
}

test('the check offers the new version, and "Update and restart" starts the signed copy that replaced it', async () => {
  const copy = programCopy('installs');
  offering(packages.good);
  await session(copy, {}, async (s) => {
    assert.equal(await s.invoke('can_update_in_place'), true);
    assert.equal(await s.invoke('package_managed'), false);
    // File > About > Check for updates, which goes back to the deck where the bar shows.
    await s.click(await s.find('.ribbon-tab-file'));
    await s.click(await s.findText('About', { css: '.bs-nav-item' }));
    await s.click(await s.findText('Check for updates'));
    const text = await s.findText('Vine 0.8.2 is available.');
    assert.ok(await s.displayed(text));
    await s.screenshot('update-bar');
    await s.click(await s.findText('Update and restart'));
    await s.waitFor(() => fs.existsSync(started), { timeout: 90000, what: 'the new version to start' });
  });
  assert.equal(fs.readFileSync(copy, 'utf8'), packages.good.body);
  assert.equal(fs.statSync(copy).mode & 0o777, 0o755);
  assert.equal(fs.readFileSync(started, 'utf8').trim(), 'new version started');
  assert.deepEqual(fs.readdirSync(path.dirname(copy)), ['quorvine']);
});

test('run as an AppImage, the file APPIMAGE names is what the update replaces and starts', async () => {
  fs.rmSync(started, { force: true });
  const image = path.join(dir, 'appimage', 'Vine.AppImage');
  fs.mkdirSync(path.dirname(image));
  fs.writeFileSync(image, 'the old image', { mode: 0o755 });
  // The program as the AppImage's runtime would run it: from somewhere else.
  const copy = programCopy('mounted');
  const program = fs.statSync(copy);
  offering(packages.good);
  await session(copy, { APPIMAGE: image }, async (s) => {
    assert.deepEqual(await check(s), [['available', '0.8.2']]);
    await s.click(await s.findText('Update and restart'));
    await s.waitFor(() => fs.existsSync(started), { timeout: 90000, what: 'the new image to start' });
  });
  assert.equal(fs.readFileSync(image, 'utf8'), packages.good.body);
  const now = fs.statSync(copy);
  assert.deepEqual([now.ino, now.mtimeMs], [program.ino, program.mtimeMs]);
});

test('a bad signature, another key, or an older signed package offered as 0.8.2 leave the copy as it was', async () => {
  const copy = programCopy('refuses');
  const before = fs.statSync(copy);
  const tampered = { ...packages.good, body: packages.good.body.replace('new', 'bad') };
  const cases = [
    { name: 'a bad signature', pkg: tampered, signature: packages.good.signature,
      why: "the package's signature does not match" },
    { name: 'another key', pkg: packages.foreign, why: 'the package was signed with another key' },
    { name: 'an older package signed as 0.8.0', pkg: packages.older, why: 'the signed package is not version 0.8.2' },
  ];
  await session(copy, {}, async (s) => {
    await s.execute('window.lines = []; window.__qvLog = (...parts) => window.lines.push(parts.join(" ")); return null;');
    for (const c of cases) {
      offering(c.pkg, c.signature);
      assert.deepEqual(await check(s), [['available', '0.8.2']], c.name);
      await s.click(await s.findText('Update and restart'));
      await s.findText('That update could not be installed.');
      assert.ok((await s.execute('return window.lines.splice(0);')).includes(`[updates] the install failed: ${c.why}`),
        c.name);
      const now = fs.statSync(copy);
      assert.deepEqual([now.ino, now.size, now.mtimeMs], [before.ino, before.size, before.mtimeMs], c.name);
      assert.deepEqual(fs.readdirSync(path.dirname(copy)), ['quorvine'], c.name);
      assert.ok(requests.includes('/package'), c.name);
      requests.length = 0;
    }
  });
});

test('a copy the package manager owns (QUORSTUDIO_PACKAGE_MANAGED " 1 ") sends the update server nothing', async () => {
  offering(packages.good);
  requests.length = 0;
  await session(BINARY, { QUORSTUDIO_PACKAGE_MANAGED: ' 1 ' }, async (s) => {
    assert.equal(await s.invoke('package_managed'), true);
    assert.deepEqual(await check(s), [['managed', "Updates for this copy come from your system's package manager"]]);
    // The shell refuses too, whoever asks it.
    const direct = await s.executeAsync(`const done = arguments[arguments.length - 1];
      QuorShell.updater.check().then(() => done('answered'), (e) => done(String(e)));`);
    assert.equal(direct, "Updates for this copy come from your system's package manager");
  });
  assert.deepEqual(requests, []);
});

test('an offer found while a show runs is shown once the show has ended', async () => {
  offering(packages.good);
  await session(BINARY, {}, async (s) => {
    await s.execute('document.body.focus(); return null;');
    await s.press('F5');
    await s.waitFor(() => s.execute('return Viewer.shownIndex >= 0 && Viewer.settled;'), { what: 'the show' });
    // A person waits a minute for the retry; the test need not.
    await s.execute('QuorUpdates.state.offerRetryMs = 200; return null;');
    assert.deepEqual(await check(s), [['available', '0.8.2']]);
    assert.equal(await s.execute("return document.getElementById('update-bar').hidden;"), true);
    await s.press('Escape');
    await s.waitFor(() => s.execute("return currentMode === 'editor';"), { what: 'the editor' });
    const text = await s.findText('Vine 0.8.2 is available.');
    assert.ok(await s.displayed(text));
  });
});
