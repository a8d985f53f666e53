// Screenshots in the real program, with a stand-in for the desktop portal on this run's private session bus
// (the tests run under dbus-run-session) and openbox as the window manager. The window is out of the way
// while the desktop's dialog runs and back in front after; a cancelled or otherwise ended dialog gives
// nothing; without a portal the message names why; a "Response" sent by another program on the bus is not
// taken for the portal's. A stored picture carries the producer mark right after its header.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withSession } from './driver.mjs';
import { startPortal, stopPortal } from './fake-portal.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let dir;
let wm = null;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor-e2e-shot-'));
  wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await sleep(500);
});
after(() => {
  if (wm) wm.kill('SIGTERM');
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// A small real PNG, made by python's zlib, with a Software text chunk of its own before the pixels.
function makePng(file) {
  execFileSync('python3', ['-c', `
import struct, sys, zlib
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
raw = b''.join(b'\\x00' + b'\\xff\\x00\\x00' * 4 for _ in range(4))
png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0)) \\
    + chunk(b'tEXt', b'Software\\x00Someone else') + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
`, file]);
}

const activeWindow = () => {
  try {
    return execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim();
  } catch {
    return null;
  }
};
const visibleVine = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vine$'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

test('the portal picture comes back as a PNG data URL, with the window out of the way meanwhile', async () => {
  const picture = path.join(dir, 'my shot.png');
  const forged = path.join(dir, 'forged.png');
  makePng(picture);
  fs.writeFileSync(forged, 'not the picture the person chose');
  const expected = 'data:image/png;base64,' + fs.readFileSync(picture).toString('base64');
  await withSession({}, async (s) => {
    await s.waitFor(() => visibleVine().length > 0, { what: 'the window on screen' });
    const cases = [
      ['answer', expected],
      ['forge', expected],
      ['cancel', null],
      ['ended', null],
    ];
    for (const [mode, want] of cases) {
      const log = path.join(dir, `portal-${mode}.log`);
      const portal = await startPortal({ mode, picture, forged, log });
      try {
        const got = await s.invoke('screenshot_take', { kind: 'portal', id: 0 });
        assert.equal(got, want, mode);
        const lines = fs.readFileSync(log, 'utf8').split('\n');
        assert.ok(lines.includes('called interactive=True'), mode + ': ' + lines);
        assert.ok(lines.includes('hidden=True'), mode + ': the window was not minimised: ' + lines);
        if (mode === 'forge') assert.ok(lines.includes('forged'), lines.join(' '));
        // Back on screen and in front.
        const shown = await s.waitFor(() => visibleVine()[0], { what: 'the window back after ' + mode });
        await s.waitFor(() => activeWindow() === shown, { what: 'the window focused after ' + mode });
      } finally {
        await stopPortal(portal);
      }
    }
    // Other kinds are not this platform's: nothing is minimised.
    const other = await s.tryInvoke('screenshot_take', { kind: 'window', id: 3 });
    assert.deepEqual(other, { ok: false, error: "On Linux the desktop's own screenshot dialog does the choosing" });
    assert.deepEqual(await s.invoke('screenshot_sources'), { mode: 'portal', sources: [] });
    // No portal on the bus: its message, and the window comes back.
    const none = await s.tryInvoke('screenshot_take', { kind: 'portal', id: 0 });
    assert.equal(none.ok, false);
    assert.match(none.error, /^The desktop has no screenshot dialog Quorvine can use: ./);
    await s.waitFor(() => visibleVine().length > 0, { what: 'the window back after no portal' });
  });
});

test('a stored screenshot carries one producer mark right after its header', async (t) => {
  const deck = path.join(dir, 'deck');
  fs.mkdirSync(path.join(deck, 'images'), { recursive: true });
  fs.writeFileSync(path.join(deck, 'manifest.json'), JSON.stringify({ version: '1.0.0', title: 'Shots', slides: [{ index: 0, file: 'slide-0.html', title: 'One' }] }));
  fs.writeFileSync(path.join(deck, 'slide-0.html'), '<!DOCTYPE html><html><body><h1>One</h1></body></html>');
  const picture = path.join(dir, 'stored.png');
  makePng(picture);
  await withSession({ args: [deck] }, async (s) => {
    await s.waitFor(async () => (await s.tryInvoke('get_total_slides')).ok, { what: 'the deck' });
    const dataUrl = 'data:image/png;base64,' + fs.readFileSync(picture).toString('base64');
    const first = await s.invoke('save_screenshot', { dataUrl });
    const second = await s.invoke('save_screenshot', { dataUrl });
    assert.match(first, /^\.\/images\/screenshot-\d{8}-\d{6}\.png$/);
    assert.notEqual(first, second);
    const stored = path.join(deck, first.slice(2));
    const check = execFileSync('pngcheck', ['-vt', stored], { encoding: 'utf8' });
    const chunks = [...check.matchAll(/chunk (\w{4}) at offset/g)].map((m) => m[1]);
    assert.deepEqual(chunks.slice(0, 2), ['IHDR', 'tEXt'], check);
    assert.equal(chunks.filter((c) => c === 'tEXt').length, 1, check);
    assert.match(check, /keyword: Software\n\s+Quorstudio Vine \S+\n/);
    assert.doesNotMatch(check, /Someone else/);
    assert.match(check, /No errors detected/);
    const manifest = JSON.parse(fs.readFileSync(path.join(deck, 'manifest.json'), 'utf8'));
    assert.deepEqual(manifest.images, [first.slice(2), second.slice(2)]);
  });
});
